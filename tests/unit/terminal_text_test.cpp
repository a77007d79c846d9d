/*
 * Checks how terminal text is turned into what the window shows and what is sent to the device.
 * Received bytes are filtered and appended to one transcript, which console exchanges share and
 * which is cut at the front when it grows too long. A payload can end inside a character, so a
 * decoder kept between calls holds the unfinished bytes; without one, each payload is decoded on
 * its own. In the other direction, special keys go through a table and typed UTF-16 units through
 * a joiner that holds half a pair.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "terminal/terminal_text.h"

namespace {

// Uses the form without a decoder, so the transcript is the one thing carried from payload to
// payload. An escape sequence cut by the end of a payload is not resumed: after ESC [ 1, the m of
// the next payload shows as text.
std::string shown(std::initializer_list<std::string> payloads, std::string transcript = "") {
    for (const std::string& payload : payloads) appendTerminalOutput(transcript, payload);
    return transcript;
}

TEST(TerminalText, OutputFilter) {
    // LF alone becomes CR LF and CR is dropped, so a line end split over two payloads comes out
    // the same. A sequence runs from ESC [ to the first letter, or to the end of the payload if
    // none comes. Some literals are split because a hex escape would take a following b or a as
    // another digit, and those with a NUL inside need an explicit length.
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
        {"tab and DEL kept, bytes that are not UTF-8 shown as U+FFFD",
         {std::string("\t\x7F\x80\xFF", 4)},
         "",
         "\t\x7F\uFFFD\uFFFD"},
        {"UTF-8 kept", {"Gr\u00FC\u00DFe \u6771 \U0001F4F6"}, "", "Gr\u00FC\u00DFe \u6771 \U0001F4F6"},
        {"backspace removes a character", {"Gr\u00FC\u00DF\b\b|\u6771\u4EAC\b|\U0001F4F6\b"}, "", "Gr|\u6771|"},
        {"backspace reaches an earlier character", {"\b"}, "a\u00E9", "a"},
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
    // Up to 64000 bytes nothing is cut; at 64001 only the last 48000 stay. The gap leaves room for
    // 16000 more bytes before the next cut.
    const struct {
        size_t size;
        size_t kept;
    } cases[] = {{64000, 64000}, {64001, 48000}, {48000, 48000}, {200000, 48000}, {0, 0}};
    for (const auto& c : cases) {
        std::string transcript;
        // Changing letters make a cut that is off by one byte visible, which a single repeated
        // letter would not.
        for (size_t i = 0; i < c.size; ++i) transcript.push_back(char('a' + i % 26));
        const std::string tail = transcript.substr(c.size - c.kept);
        capTranscript(transcript);
        EXPECT_EQ(transcript, tail) << c.size;
    }
    // Output and the console both apply it.
    std::string transcript(63990, 'x');
    // 63990 + 11 is 64001, one byte over the limit.
    appendTerminalOutput(transcript, std::string(11, 'y'));
    EXPECT_EQ(transcript.size(), 48000u);
    EXPECT_TRUE(transcript.ends_with(std::string(11, 'y')));
    // Exactly at the limit, so the 11 bytes of the exchange push it over.
    transcript.assign(64000, 'x');
    appendConsoleExchange(transcript, "/help", "");
    EXPECT_EQ(transcript.size(), 48000u);
    EXPECT_TRUE(transcript.ends_with("> /help\r\n\r\n"));
}

// The window keeps one decoder beside its transcript for the whole session.
std::string shownAcross(std::initializer_list<std::string> payloads) {
    std::string transcript;
    // Declared outside the loop: a new decoder for each payload would forget the bytes held from
    // the one before.
    Utf8StreamDecoder pending;
    for (const std::string& payload : payloads) appendTerminalOutput(transcript, pending, payload);
    return transcript;
}

TEST(TerminalText, CharacterSplitBetweenPayloadsShowsOnce) {
    const std::string text = "Gr\u00FC\u00DFe \U0001F4F6!";  // Grüße 📶!
    // Tries each pair of cuts in the 13 bytes, equal ones included, so empty payloads between two
    // halves of a character are covered too.
    for (size_t first = 0; first <= text.size(); ++first)
        for (size_t second = first; second <= text.size(); ++second)
            ASSERT_EQ(shownAcross({text.substr(0, first), text.substr(first, second - first), text.substr(second)}),
                      text)
                << first << ' ' << second;
    // The held part waits: nothing of the character shows until its last byte arrives, and a
    // backspace in the next payload removes the whole of it.
    const std::string emoji = "\U0001F4F6";
    for (size_t cut = 1; cut < 4; ++cut) {
        std::string transcript;
        Utf8StreamDecoder pending;
        appendTerminalOutput(transcript, pending, "a" + emoji.substr(0, cut));
        EXPECT_EQ(transcript, "a") << cut;
        // The decoder joins its held bytes with the rest, so the character is added once and
        // whole.
        appendTerminalOutput(transcript, pending, emoji.substr(cut));
        EXPECT_EQ(transcript, "a" + emoji) << cut;
        appendTerminalOutput(transcript, pending, "\b");
        EXPECT_EQ(transcript, "a") << cut;
    }
    // Colours and line ends around a split character; a start the next payload breaks is U+FFFD.
    EXPECT_EQ(shownAcross({"\x1B[32mB\xC3", "\xBCro\x1B[0m\r", "\n\xE6\x9D", "x"}), "B\u00FCro\r\n\uFFFDx");
    // A payload filtered on its own shows a character cut at its end as U+FFFD.
    EXPECT_EQ(shown({"a\xC3", "\xBC"}), "a\uFFFD\uFFFD");
}

TEST(TerminalText, CapCutsWhereACharacterStarts) {
    const struct {
        std::string character;
        const char* after;  // shifts where the cut falls
        size_t kept;
    } cases[] = {
        {"a", "", 48000},          {"\u00E9", "", 48000},  // the cut falls on a first byte
        {"\u00E9", "y", 47999},                            // on a continuation byte
        {"\U0001F4F6", "", 48000}, {"\U0001F4F6", "y", 47997},
    };
    for (const auto& c : cases) {
        // The single x in front makes the size exactly 64001 for each character here, so the plain
        // cut at 16001 falls on a first byte. The y added afterwards moves it to 16002, inside a
        // character; the cut then goes on to the next start: 16003 for two bytes, keeping 47999,
        // and 16005 for four, keeping 47997.
        std::string full = "x";
        while (full.size() < 64001) full += c.character;
        full += c.after;
        std::string transcript = full;
        capTranscript(transcript);
        EXPECT_EQ(transcript, full.substr(full.size() - c.kept)) << c.character << c.after;
        EXPECT_TRUE(isValidUtf8(transcript));
    }
}

TEST(TerminalText, ConsoleAnswers) {
    // Only a JSON true in ok counts as success, so the string yes fails. The error text is used
    // when there is one; a reply that lacks it or does not parse gets the general sentence.
    // Success without output is an empty answer, not an error.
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
    // The answer is closed with CR LF even when empty, which leaves a blank line. Unlike device
    // output, ESC, tab and DEL stay as they are; CR and NUL are dropped and LF becomes CR LF.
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
        {"UTF-8 kept", "\u00FC", "\u6771\U0001F4F6", "> \u00FC\r\n\u6771\U0001F4F6\r\n"},
        {"invalid UTF-8 shown as U+FFFD", "\xFF", "a\xE6\x9D\nb\xC3", "> \uFFFD\r\na\uFFFD\r\nb\uFFFD\r\n"},
    };
    for (const auto& c : cases) {
        // Text already there shows that the exchange is appended and leaves earlier lines alone.
        std::string transcript = "start\r\n";
        appendConsoleExchange(transcript, c.command, c.answer);
        EXPECT_EQ(transcript, "start\r\n" + c.appended) << c.name;
    }
    EXPECT_EQ(consoleRequestBody("/help"), R"({"cmd":"/help"})");
    // Quotes in the command are escaped, or they would end the JSON string early.
    EXPECT_EQ(consoleRequestBody("say \"hi\""), R"({"cmd":"say \"hi\""})");
}

TEST(TerminalText, KeyTable) {
    // Ctrl decides for the letters: C with it sends 0x03, without it the table gives nothing. The
    // codes 0x25 to 0x28 end in D, A, C, B, so the letter cannot be computed from the code.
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
            // The optional must hold a value before it is dereferenced below.
            ASSERT_TRUE(bytes) << c.key;
            EXPECT_EQ(*bytes, c.bytes) << c.key;
        }
    }
    // Controls below 0x20 and DEL are refused here; Enter, Tab and Backspace send their bytes
    // through the key table above, so they do not go out twice.
    const struct {
        unsigned character;
        bool sent;
    } typed[] = {{0x1F, false}, {0x20, true}, {'l', true},  {0x7E, true},   {0x7F, false},
                 {0x03, false}, {0xE9, true}, {0x80, true}, {0x6771, true}, {0x1F4F6, true}};
    for (const auto& t : typed) EXPECT_EQ(sentAsTyped(t.character), t.sent) << t.character;
}

TEST(TerminalText, TypedUnitsJoinedIntoUtf8) {
    // Each unit has its own expected result, empty while a high half is held or when a unit is
    // dropped. A control also discards the held half, so the low half after it is alone and gives
    // nothing.
    const struct {
        const char* name;
        std::u16string units;
        std::vector<std::string> sent;  // per unit
    } cases[] = {
        {"ASCII", u"ls", {"l", "s"}},
        {"two- and three-byte", u"\u00FC\u6771", {"\u00FC", "\u6771"}},
        {"pair", u"\U0001F4F6", {"", "\U0001F4F6"}},
        {"controls and DEL swallowed", u"\r\x03\x7F\x1B", {"", "", "", ""}},
        {"lone low half dropped",
         u"\xDCF6"
         u"a",
         {"", "a"}},
        {"high half then a letter: the half is dropped",
         u"\xD83D"
         u"a",
         {"", "a"}},
        {"high half then a control: dropped", u"\xD83D\r\xDCF6", {"", "", ""}},
        {"second high half replaces the first", u"\xD83D\xD83D\xDE00", {"", "", "\U0001F600"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One joiner serves the whole case, because the high half has to survive until the next
        // call.
        TypedTextJoiner joiner;
        std::vector<std::string> sent;
        for (char16_t unit : c.units) sent.push_back(joiner.take(unit));
        EXPECT_EQ(sent, c.sent);
    }
}

}  // namespace
