#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "terminal/terminal_text.h"

namespace {

std::string shown(std::initializer_list<std::string> payloads, std::string transcript = "") {
    for (const std::string& payload : payloads) appendTerminalOutput(transcript, payload);
    return transcript;
}

TEST(TerminalText, OutputFilter) {
    const struct {
        const char* name;
        std::initializer_list<std::string> payloads;
        std::string before;
        std::string after;
    } cases[] = {
        {"colours", {"\x1B[32mhello\x1B[0m"}, "", "hello"},
        {"sequence split across payloads", {"ab\x1B[1", "mcd"}, "", "abmcd"},
        {"unfinished sequence drops the rest", {"x\x1B[12;3 4 5"}, "", "x"},
        {"lone ESC dropped",
         {"a\x1B"
          "b\x1B"},
         "",
         "ab"},
        {"ESC not followed by [", {"a\x1B]0;title\x07z"}, "", "a]0;titlez"},
        {"backspaces", {"abc\b\bx"}, "", "ax"},
        {"backspace on empty transcript", {"\b\bq"}, "", "q"},
        {"backspace reaches earlier output", {"\b"}, "kept!", "kept"},
        {"lone CR dropped", {"a\rb"}, "", "ab"},
        {"LF", {"a\nb"}, "", "a\r\nb"},
        {"CR LF", {"a\r\nb"}, "", "a\r\nb"},
        {"CR at the end, LF in the next payload", {"a\r", "\nb"}, "", "a\r\nb"},
        {"tab, DEL and high bytes kept", {std::string("\t\x7F\x80\xFF", 4)}, "", std::string("\t\x7F\x80\xFF", 4)},
        {"other controls dropped",
         {std::string("a\x00\x01\x07\x0B\x0C\x1F"
                      "b",
                      8)},
         "",
         "ab"},
        {"sequence letter ends at first letter", {"\x1B[?25lvisible"}, "", "visible"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.payloads, c.before), c.after) << c.name;
}

TEST(TerminalText, TranscriptCap) {
    const struct {
        size_t size;
        size_t kept;
    } cases[] = {{64000, 64000}, {64001, 48000}, {48000, 48000}, {200000, 48000}, {0, 0}};
    for (const auto& c : cases) {
        std::string transcript;
        for (size_t i = 0; i < c.size; ++i) transcript.push_back(char('a' + i % 26));
        const std::string tail = transcript.substr(c.size - c.kept);
        capTranscript(transcript);
        EXPECT_EQ(transcript, tail) << c.size;
    }
    // Output and the console both apply it.
    std::string transcript(63990, 'x');
    appendTerminalOutput(transcript, std::string(11, 'y'));
    EXPECT_EQ(transcript.size(), 48000u);
    EXPECT_TRUE(transcript.ends_with(std::string(11, 'y')));
    transcript.assign(64000, 'x');
    appendConsoleExchange(transcript, "/help", "");
    EXPECT_EQ(transcript.size(), 48000u);
    EXPECT_TRUE(transcript.ends_with("> /help\r\n\r\n"));
}

TEST(TerminalText, ConsoleAnswers) {
    const struct {
        const char* reply;
        const char* answer;
    } cases[] = {
        {R"({"ok":true,"output":"line one\nline two"})", "line one\nline two"},
        {R"({"ok":true})", ""},
        {R"({"ok":false,"error":"bad command name"})", "bad command name"},
        {R"({"ok":false})", "The command could not be completed."},
        {R"({"output":"no ok"})", "The command could not be completed."},
        {"", "The command could not be completed."},
        {"<html>", "The command could not be completed."},
        {R"({"ok":"yes","output":"x"})", "The command could not be completed."},
    };
    for (const auto& c : cases) EXPECT_EQ(consoleAnswer(parseJson(c.reply).root()), c.answer) << c.reply;
}

TEST(TerminalText, ConsoleExchange) {
    const struct {
        const char* name;
        std::string command;
        std::string answer;
        std::string appended;
    } cases[] = {
        {"two lines", "/help", "a\nb", "> /help\r\na\r\nb\r\n"},
        {"CR dropped", "x", "a\r\nb\r", "> x\r\na\r\nb\r\n"},
        {"empty answer", "x", "", "> x\r\n\r\n"},
        {"NUL dropped, later text kept", "x", std::string("a\0b", 3), "> x\r\nab\r\n"},
        {"other bytes kept", "x", "\x1B[1m\t\x7F", "> x\r\n\x1B[1m\t\x7F\r\n"},
    };
    for (const auto& c : cases) {
        std::string transcript = "start\r\n";
        appendConsoleExchange(transcript, c.command, c.answer);
        EXPECT_EQ(transcript, "start\r\n" + c.appended) << c.name;
    }
    EXPECT_EQ(consoleRequestBody("/help"), R"({"cmd":"/help"})");
    EXPECT_EQ(consoleRequestBody("say \"hi\""), R"({"cmd":"say \"hi\""})");
}

TEST(TerminalText, KeyTable) {
    const struct {
        unsigned key;
        bool ctrl;
        const char* bytes;  // null: the pane's own key
    } cases[] = {
        {'C', true, "\x03"},     {'D', true, "\x04"},     {'L', true, "\x0C"},     {'C', false, nullptr},
        {'A', true, nullptr},    {0x08, false, "\x7F"},   {0x08, true, "\x7F"},    {0x09, false, "\t"},
        {0x0D, false, "\r"},     {0x25, false, "\x1B[D"}, {0x26, false, "\x1B[A"}, {0x27, false, "\x1B[C"},
        {0x28, false, "\x1B[B"}, {0x21, false, nullptr},  {0x2E, false, nullptr},
    };
    for (const auto& c : cases) {
        auto bytes = terminalKeyBytes(c.key, c.ctrl);
        if (!c.bytes) {
            EXPECT_FALSE(bytes) << c.key;
        } else {
            ASSERT_TRUE(bytes) << c.key;
            EXPECT_EQ(*bytes, c.bytes) << c.key;
        }
    }
    const struct {
        unsigned character;
        bool sent;
    } typed[] = {{0x1F, false}, {0x20, true}, {'l', true}, {0x7E, true}, {0x7F, false}, {0x03, false}, {0xE9, false}};
    for (const auto& t : typed) EXPECT_EQ(sentAsTyped(t.character), t.sent) << t.character;
}

}  // namespace
