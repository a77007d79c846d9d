// The terminal window: live sessions against a stand-in terminal service on loopback, the
// command console against the stand-in router, and closing windows mid-session; then the same
// window against the router simulator's own terminal service.
#include "frame_fixture.h"
#include "net_test_support.h"
#include "win_test_support.h"
#include "ws_peer.h"

#include <algorithm>
#include <chrono>

#include "app/messages.h"
#include "frame/frame_win32.h"
#include "net/signin.h"
#include "net/transport.h"
#include "terminal/terminal_window_win32.h"
#include "views/view_ids.h"

namespace {

using namespace frametest;

// Compared with the pane's whole text, so the breaks are CR LF pairs, as a multi-line edit control
// holds them.
constexpr const char* kCannotConnect =
    "Cannot connect to live PTY engine (port 8291).\r\nVerify port 8291 is reachable on your router.\r\n";
constexpr const char* kBanner = "Router command console. Enter /help for supported commands.\r\n";

// Dereferences the state unchecked: call it only with a terminal window that has opened, and drop
// the reference before the window is destroyed.
TerminalState& terminalOf(HWND view) { return *terminalState(view); }

// Tests pick the kind of window before opening it. With the session's allowUnencrypted set to
// false it comes up as the command console, with an input line, a Run button and no link;
// otherwise it is a live session whose link talks to the service on port 8291.
class Terminal : public SignedInFrame {
protected:
    HWND openTerminal() {
        // The frame may be gone: closing by Switch Router destroys it and leaves the pointer null,
        // so the next round gets a new one here.
        if (!frame) openFrame();
        return openView("Terminal", "terminal", 760, 460);
    }
    static HWND pane(HWND view) { return terminalOf(view).output; }
    static std::string paneText(HWND view) {
        HWND edit = pane(view);
        // One character more than the text, for the terminator GetWindowTextA writes; the resize
        // to the returned count cuts it off again. An empty pane goes from size 1 to 0. The text
        // is in the test's code page, so wider characters need GetWindowTextW.
        std::string text(size_t(GetWindowTextLengthA(edit)) + 1, '\0');
        text.resize(size_t(GetWindowTextA(edit, text.data(), int(text.size()))));
        return text;
    }
    // What the pane receives for a key press: the key, then the character it translates to.
    static void press(HWND view, WPARAM key, char character) {
        // A sent message goes straight to the window procedure and skips the message loop, so
        // nothing translates the key into a character; press has to send WM_CHAR itself.
        SendMessageA(pane(view), WM_KEYDOWN, key, 1);
        // Zero means a key without a character, such as an arrow. The cast through uint8_t keeps
        // char(0xE9) at 0xE9; a signed char would otherwise widen to a huge WPARAM.
        if (character) SendMessageA(pane(view), WM_CHAR, WPARAM(uint8_t(character)), 1);
        SendMessageA(pane(view), WM_KEYUP, key, 1);
    }
    // Characters alone, as typed text reaches the pane after translation.
    static void typeText(HWND view, std::string_view text) {
        for (char c : text) SendMessageA(pane(view), WM_CHAR, WPARAM(uint8_t(c)), 1);
    }
    static void pressWithCtrl(HWND view, WPARAM key, char character) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        const BYTE saved = keys[VK_CONTROL];
        // The high bit marks a key as down in the thread's key table, which GetKeyState reads. The
        // old value goes back after the press, or later keys would still look like Ctrl
        // combinations.
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        press(view, key, character);
        keys[VK_CONTROL] = saved;
        SetKeyboardState(keys);
    }
    // The three ways a person ends a session window: its close box, Close All, Switch Router.
    void closeMidSession(HWND view, int way) {
        // Callers pass their round number, so consecutive rounds take the three ways in turn: 0
        // the close box, 1 Close All, 2 Switch Router, 3 the close box again.
        switch (way % 3) {
            case 0: SendMessageA(view, WM_CLOSE, 0, 0); break;
            case 1: closeAll(); break;
            default:
                command(433);
                EXPECT_FALSE(IsWindow(frame));
                // Switch Router takes down the whole frame, not just the view. Clearing the
                // pointer makes the next round open a new frame, and resetting the flag keeps this
                // request from carrying over into it.
                frame = nullptr;
                switchRouter = false;
        }
        EXPECT_FALSE(IsWindow(view));
    }
    // The console's command runs on a worker: waits until its answer is shown.
    bool answered(HWND view) { return pumpUntil([&] { return terminalOf(view).commandTicket == 0; }); }
    static std::vector<std::string> payloads(WsPeer& peer) {
        std::vector<std::string> out;
        for (const auto& f : peer.frames()) out.push_back(f.payload);
        return out;
    }
};

TEST_F(Terminal, LiveKeystrokesAreFramesAndOutputAppears) {
    // The greeting carries colour escape sequences, while the expected pane text is just the
    // prompt: they must be taken out, not shown.
    WsPeer peer(WsPeer::Mode::Answer, "\x1B[32mrouter\x1B[0m> ");
    ASSERT_TRUE(peer.listening());
    HWND view = openTerminal();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return paneText(view) == "router> "; })) << paneText(view);
    // Compared whole, so the order and spelling of the headers count too. That works because the
    // Sec-WebSocket-Key is the same for each connection.
    EXPECT_EQ(peer.request(),
              "GET /api/terminal/ws HTTP/1.1\r\nAuthorization: Bearer test-token\r\nHost: 127.0.0.1:8291\r\n"
              "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGVzc2FseS10ZXJtaW5hbA==\r\n"
              "Sec-WebSocket-Version: 13\r\n\r\n");
    EXPECT_EQ(GetFocus(), pane(view));
    EXPECT_EQ(GetDlgItem(view, kTerminalRunId), nullptr);

    press(view, 'L', 'l');
    press(view, 'S', 's');
    press(view, VK_RETURN, '\r');
    ASSERT_TRUE(pumpUntil([&] { return peer.frames().size() >= 3; }));
    // Three frames are already there; the extra pumping gives a surplus one time to arrive before
    // the exact comparison.
    pump(100);
    auto frames = peer.frames();
    ASSERT_EQ(payloads(peer), (std::vector<std::string>{"l", "s", "\r"}));
    for (const auto& f : frames) {
        EXPECT_EQ(f.opcode, 1);
        EXPECT_TRUE(f.masked);
    }
    // Fails only if all three masking keys are equal, so a single chance repeat among random keys
    // does no harm.
    EXPECT_FALSE(frames[0].key == frames[1].key && frames[1].key == frames[2].key) << "a fresh key per frame";
    EXPECT_EQ(paneText(view), "router> ") << "typing goes to the router, not into the pane";

    pressWithCtrl(view, 'C', '\x03');
    // An arrow has no character and leaves as an escape sequence, here ESC [ A. Page Up must add
    // no frame, and Backspace leaves as 0x7F, not as the 0x08 that was typed.
    press(view, VK_UP, 0);
    press(view, VK_PRIOR, 0);  // Page Up stays with the pane
    press(view, VK_BACK, '\b');
    // Any character goes to the router, as UTF-8: é (typed as 0xE9 in the test's code page), ü,
    // and an emoji that arrives as two UTF-16 units but leaves as one character.
    press(view, 'E', char(0xE9));
    SendMessageW(pane(view), WM_CHAR, 0x00FC, 1);
    // The first half alone must send nothing. Together 0xD83D and 0xDCF6 make U+1F4F6, which is F0
    // 9F 93 B6 in UTF-8 and must arrive as one frame.
    SendMessageW(pane(view), WM_CHAR, 0xD83D, 1);
    SendMessageW(pane(view), WM_CHAR, 0xDCF6, 1);
    // Three frames from before plus six: Ctrl+C, Up, Backspace, é, ü and the emoji. Page Up is not
    // among them.
    ASSERT_TRUE(pumpUntil([&] { return peer.frames().size() >= 9; }));
    pump(100);
    EXPECT_EQ(payloads(peer), (std::vector<std::string>{"l", "s", "\r", "\x03", "\x1B[A", "\x7F", "\xC3\xA9",
                                                        "\xC3\xBC", "\xF0\x9F\x93\xB6"}));

    // Mixes both line endings: the CR LF after ls must stay single, while the bare line feed after
    // file2 has to become CR LF for the edit control. The tab passes unchanged.
    peer.sendOutput("ls\r\nfile1\tfile2\nrouter> ");
    EXPECT_TRUE(pumpUntil([&] { return paneText(view) == "router> ls\r\nfile1\tfile2\r\nrouter> "; }))
        << paneText(view);
    SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(view), 0);
}

TEST_F(Terminal, ServerEndingTheSessionShowsSessionClosedAndKeysStop) {
    // The session can end with a WebSocket close frame or without one; the pane must read the same
    // in both cases.
    for (bool withCloseFrame : {true, false}) {
        WsPeer peer(WsPeer::Mode::Answer, "prompt> ");
        ASSERT_TRUE(peer.listening());
        HWND view = openTerminal();
        ASSERT_TRUE(pumpUntil([&] { return paneText(view) == "prompt> "; })) << withCloseFrame;
        peer.closeSession(withCloseFrame);
        // The notice begins with its own line break, so it does not run on from the unfinished
        // prompt line.
        EXPECT_TRUE(pumpUntil([&] { return paneText(view) == "prompt> \r\n[Session closed]\r\n"; }))
            << withCloseFrame << ": " << paneText(view);
        // The link object outlives the session: it is still there to be asked, but no longer
        // running.
        EXPECT_FALSE(terminalOf(view).link->running());
        press(view, 'X', 'x');
        press(view, VK_RETURN, '\r');
        pump(100);
        EXPECT_EQ(paneText(view), "prompt> \r\n[Session closed]\r\n");
        EXPECT_TRUE(peer.frames().empty());
        EXPECT_TRUE(IsWindow(view));
        SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(view), 0);
    }
}

TEST_F(Terminal, OversizedFrameEndsTheSession) {
    WsPeer peer(WsPeer::Mode::Answer, "p> ");
    HWND view = openTerminal();
    ASSERT_TRUE(pumpUntil([&] { return paneText(view) == "p> "; }));
    // 0x82 is a final binary frame and 0x7F announces a 64-bit length, here 0x400000 or 4 MiB.
    // Only four payload bytes follow, so the session has to end on the header instead of waiting
    // for the rest. The explicit 10 is needed because the header contains zero bytes, at which a
    // plain C string would stop.
    peer.sendRaw(std::string("\x82\x7F\x00\x00\x00\x00\x00\x40\x00\x00", 10) + "some");
    EXPECT_TRUE(pumpUntil([&] { return paneText(view) == "p> \r\n[Session closed]\r\n"; })) << paneText(view);
    SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(view), 0);
}

TEST_F(Terminal, UnreachableOrStalledServiceFailsWithinTheDeadline) {
    // The mode counts only where peer is true; the first case creates no service at all.
    const struct {
        const char* name;
        bool peer;
        WsPeer::Mode mode;
    } cases[] = {
        {"nothing listening", false, WsPeer::Mode::Answer},
        {"never answers", true, WsPeer::Mode::Silent},
        {"trickles its answer", true, WsPeer::Mode::Trickle},
    };
    openFrame();
    for (const auto& c : cases) {
        // Scoped to one round, so each service is gone and its port free before the next case
        // starts its own.
        std::unique_ptr<WsPeer> peer;
        if (c.peer) peer = std::make_unique<WsPeer>(c.mode);
        const auto start = std::chrono::steady_clock::now();
        HWND view = openTerminal();
        ASSERT_NE(view, nullptr) << c.name;
        // The connect runs on the session's thread: the pane says so until it ends.
        EXPECT_EQ(paneText(view), "Connecting...") << c.name;
        // Waits longer than the 12 seconds allowed below, so a late failure is measured and
        // reported as too slow. The result is not checked here because the pane text is compared
        // right after.
        pumpUntil([&] { return paneText(view) != "Connecting..."; }, 15000);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(12)) << c.name;
        EXPECT_EQ(paneText(view), kCannotConnect) << c.name;
        EXPECT_EQ(GetDlgItem(view, kTerminalRunId), nullptr) << c.name;
        // The window and the frame still answer, and keys stay with the read-only pane.
        DWORD_PTR answer = 0;
        EXPECT_TRUE(SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer)) << c.name;
        press(view, 'A', 'a');
        EXPECT_EQ(paneText(view), kCannotConnect) << c.name;
        RECT area;
        GetClientRect(view, &area);
        // Without a command line the pane reaches the bottom of the window; no row is kept free
        // for input.
        EXPECT_EQ(logintest::childRect(pane(view)).bottom, area.bottom) << c.name;
        SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(view), 0);
    }
}

TEST_F(Terminal, ConsoleSendsCommandsAndShowsAnswersOnSeparateLines) {
    // Has to come before the window opens, since this decides that it becomes the console and not
    // a live session.
    routerSession().allowUnencrypted = false;
    // In the raw string \n stays a backslash and an n, which is JSON's escape for a line feed. The
    // pane must show it as CR LF, putting the two lines apart.
    router.answer("terminal", R"({"ok":true,"output":"line one\nline two"})");
    HWND view = openTerminal();
    ASSERT_NE(view, nullptr);
    TerminalState& state = terminalOf(view);
    ASSERT_NE(state.input, nullptr);
    EXPECT_EQ(state.link, nullptr);
    EXPECT_EQ(paneText(view), kBanner);

    // An empty command line sends nothing.
    SendMessageA(view, WM_COMMAND, MAKEWPARAM(kTerminalRunId, BN_CLICKED), 0);
    EXPECT_EQ(router.requests("terminal"), 0);

    SetWindowTextA(state.input, "/help");
    SendMessageA(view, WM_COMMAND, MAKEWPARAM(kTerminalRunId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(view, kTerminalRunId)));
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(router.lastBody("terminal"), R"({"cmd":"/help"})");
    EXPECT_EQ(paneText(view), std::string(kBanner) + "> /help\r\nline one\r\nline two\r\n");
    EXPECT_EQ(logintest::textOf(state.input), "");
    EXPECT_EQ(GetFocus(), state.input);

    // Enter in the command line runs it too; a refusal shows the router's reason.
    router.answer("terminal", R"({"ok":false,"error":"bad command name"})");
    SetWindowTextA(state.input, "/nope");
    SendMessageA(state.input, WM_KEYDOWN, VK_RETURN, 1);
    SendMessageA(state.input, WM_CHAR, '\r', 1);
    ASSERT_TRUE(answered(view));
    // Enter reaches the input as a key and as a character, yet the count grows only from 1 to 2:
    // the pair must run the command once.
    EXPECT_EQ(router.requests("terminal"), 2);
    EXPECT_EQ(paneText(view),
              std::string(kBanner) + "> /help\r\nline one\r\nline two\r\n> /nope\r\nbad command name\r\n");

    // An answer that cannot be parsed has no reason to show, so the pane falls back to a general
    // sentence.
    router.answer("terminal", "not json");
    SetWindowTextA(state.input, "/x");
    SendMessageA(view, WM_COMMAND, MAKEWPARAM(kTerminalRunId, BN_CLICKED), 0);
    ASSERT_TRUE(answered(view));
    EXPECT_TRUE(paneText(view).ends_with("> /x\r\nThe command could not be completed.\r\n"));

    // Layout: the pane above the command line and Run.
    SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(view), 0);
    SetWindowPos(view, nullptr, 0, 0, 700, 400, SWP_NOMOVE | SWP_NOZORDER);
    RECT area;
    GetClientRect(view, &area);
    const RECT output = logintest::childRect(pane(view));
    const RECT line = logintest::childRect(state.input);
    const RECT run = logintest::childRect(GetDlgItem(view, kTerminalRunId));
    // In unscaled units, for a client area W wide and H high: the pane ends at H-40 and the line
    // starts at H-34, a gap of 6. The line spans 8 to W-76 and Run spans W-67 to W-8, leaving 9
    // between them and a margin of 8 on the right.
    EXPECT_EQ(output.bottom, area.bottom - dpiScale(40));
    EXPECT_EQ(line.left, dpiScale(8));
    EXPECT_EQ(line.top, area.bottom - dpiScale(34));
    EXPECT_EQ(line.right - line.left, area.right - dpiScale(84));
    EXPECT_EQ(run.left, area.right - dpiScale(67));
    EXPECT_EQ(run.right - run.left, dpiScale(59));
}

TEST_F(Terminal, ConsoleRecallsItsCommandsWithUpAndDown) {
    routerSession().allowUnencrypted = false;
    router.answer("terminal", R"({"ok":true,"output":""})");
    HWND view = openTerminal();
    TerminalState& state = terminalOf(view);
    for (const char* command : {"/help", "/ip route print"}) {
        SetWindowTextA(state.input, command);
        SendMessageA(state.input, WM_KEYDOWN, VK_RETURN, 1);
        ASSERT_TRUE(answered(view));
    }
    // Typed but not run: this draft must survive the walk through the history and come back below
    // the newest command.
    SetWindowTextA(state.input, "/sys");
    const auto key = [&](WPARAM vk) {
        SendMessageA(state.input, WM_KEYDOWN, vk, 1);
        return logintest::textOf(state.input);
    };
    EXPECT_EQ(key(VK_UP), "/ip route print");
    EXPECT_EQ(key(VK_UP), "/help");
    // The oldest command is the end of the list: a further Up stays on it and neither wraps round
    // nor clears the line. The two Downs then pass the newer command and reach the draft.
    EXPECT_EQ(key(VK_UP), "/help");
    EXPECT_EQ(key(VK_DOWN), "/ip route print");
    EXPECT_EQ(key(VK_DOWN), "/sys");
}

TEST_F(Terminal, PaneColours) {
    routerSession().allowUnencrypted = false;
    HWND view = openTerminal();
    HDC dc = GetDC(pane(view));
    // A read-only edit control asks its parent for colours with WM_CTLCOLORSTATIC, not
    // WM_CTLCOLOREDIT. The handler sets the text colours on the device context passed in, so they
    // are read back from that same one.
    LRESULT brush = SendMessageA(view, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), LPARAM(pane(view)));
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(whiteBrush));
    EXPECT_EQ(GetTextColor(dc), RGB(17, 24, 39));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    ReleaseDC(pane(view), dc);
    // The command line is an editable control and asks by the other message; it must not be given
    // the pane's brush.
    EXPECT_EQ(SendMessageA(view, WM_CTLCOLOREDIT, 0, LPARAM(terminalOf(view).input)) ==
                  reinterpret_cast<LRESULT>(whiteBrush),
              false);
}

// Closing by the close box, Close All and Switch Router while output streams in.
TEST_F(Terminal, ClosingMidSessionJoinsWithoutLeaks) {
    // Returns a bool because gtest's ASSERT macros return from the enclosing function without a
    // value; the callers assert on the result.
    auto cycle = [&](int i) {
        WsPeer peer(WsPeer::Mode::Answer, "p> ");
        if (!frame) openFrame();
        HWND view = openTerminal();
        if (!pumpUntil([&] { return peer.sessions() == 1; })) return false;
        // About 50 KB in 50 pieces, sent without pumping in between, so the window closes while
        // output is still on its way.
        for (int n = 0; n < 50; ++n) peer.sendOutput(std::string(1000, char('a' + n % 26)) + "\n");
        closeMidSession(view, i);
        return pumpUntil([&] { return peer.endedSessions() == 1; });
    };
    // One warm-up round for each way of closing, so that handles the process creates once and
    // keeps are already in the count taken next.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cycle(i));
    pump(200);
    const int before = processHandleCount();
    ASSERT_GT(before, 0) << "no handle count";
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(cycle(i)) << i;
    pump(200);
    // Three handles of slack cover unrelated changes, while a single handle lost per session would
    // add 20.
    EXPECT_TRUE(noHandlesLeftOver(before + 3)) << "before " << before;
}

// Router text in the pane exactly: a character split between two frames shows once, Backspace
// takes a whole character back.
TEST_F(Terminal, OutputIsUtf8AcrossFrames) {
    WsPeer peer(WsPeer::Mode::Answer, "> ");
    HWND view = openTerminal();
    ASSERT_TRUE(pumpUntil([&] { return paneText(view) == "> "; }));
    peer.sendOutput("Gr\xC3");
    // Completes the ü begun in the frame before (C3, then BC) and leaves the last character cut
    // after E4 BA. The literal is split before the e because \x9Fe would be read as one longer hex
    // escape.
    peer.sendOutput("\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA");
    // Finishes 京 with AC, then sends the emoji and an x that the backspace removes, so the
    // expected text ends with the emoji.
    peer.sendOutput("\xAC\xF0\x9F\x93\xB6x\b");
    const std::wstring expected = L"> Gr\u00FC\u00DFe \u6771\u4EAC\U0001F4F6";
    EXPECT_TRUE(pumpUntil([&] {
        wchar_t text[64] = {};
        // Read as UTF-16, since the test's code page need not hold all of these characters.
        GetWindowTextW(pane(view), text, 64);
        return text == expected;
    }));
    SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(view), 0);
}

// A peer that sends a flood of tiny frames: the window stays free (one output notice queued at a
// time), shows the flood's end, then the session's end, and closes at once.
TEST_F(Terminal, FrameFloodLeavesTheWindowFree) {
    WsPeer peer(WsPeer::Mode::Answer, "> ");
    HWND view = openTerminal();
    ASSERT_TRUE(pumpUntil([&] { return paneText(view) == "> "; }));
    std::string flood, tail;
    for (int i = 0; i < 200000; ++i) {
        flood += WsPeer::frame(1, std::string(1, char('a' + i % 26)));
        // Keeps the last three letters, those for 199997 to 199999, which are f, g and h. With the
        // line below, the pane must finally end in "fghEND".
        if (i >= 200000 - 3) tail += char('a' + i % 26);
    }
    tail += "END";
    for (char c : std::string("END")) flood += WsPeer::frame(1, std::string(1, c));
    peer.sendRaw(flood);
    // Not pumping while the frames arrive: whatever was posted meanwhile is still queued.
    Sleep(1500);
    int notices = 0;
    // Collected first and posted back afterwards: reposting inside the peek loop would hand it the
    // same message again and again.
    std::vector<MSG> queued;
    MSG msg;
    while (PeekMessageW(&msg, view, WM_TERMINAL_OUTPUT, WM_TERMINAL_OUTPUT, PM_REMOVE)) queued.push_back(msg);
    notices = int(queued.size());
    // The notices must go back into the queue, or the window would miss the one that tells it to
    // fetch its output.
    for (const MSG& m : queued) PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
    EXPECT_LE(notices, 1);
    EXPECT_TRUE(pumpUntil([&] { return paneText(view).ends_with(tail); }, 20000)) << paneText(view).size();
    // The flood and the prompt come to 200,005 characters, so the pane has to drop old text and
    // keep the end.
    EXPECT_LE(paneText(view).size(), 64000u);
    peer.closeSession(true);
    EXPECT_TRUE(pumpUntil([&] { return paneText(view).ends_with("END\r\n[Session closed]\r\n"); }));
    const ULONGLONG start = GetTickCount64();
    PostMessageW(view, WM_CLOSE, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(view); }, 5000));
    EXPECT_LT(GetTickCount64() - start, 1000u);
}

// Against the simulator's terminal service on 8291 (tests/net/wine-sim-tests terminal), signed in
// over its plain-HTTP API with the test account; fails without it (the plain wintests run leaves
// this suite out by its filter).
class TerminalSim : public Terminal {
protected:
    static constexpr const char* kPrompt = "[admin@tessaly-office] > ";

    void SetUp() override {
        Terminal::SetUp();
        httpPort_ = std::atoi(environmentText("TESSALY_SIM_HTTP_PORT").c_str());
        // The window connects to port 8291, so a simulator on another port is no use here. A
        // missing or non-numeric HTTP port becomes 0 through atoi and fails as well.
        ASSERT_TRUE(httpPort_ > 0 && environmentText("TESSALY_SIM_TELEMETRY_PORT") == "8291")
            << "no simulator on 8291: run through tests/net/wine-sim-tests terminal";
        const std::string log = environmentText("TESSALY_SIM_LOG");
        // Widens byte by byte, so the log's path has to be plain ASCII.
        log_.assign(log.begin(), log.end());
        std::string message;
        ASSERT_TRUE(signIn(routerSession(), "http://127.0.0.1:" + std::to_string(httpPort_),
                           environmentText("TESSALY_SIM_USER"), environmentText("TESSALY_SIM_PASSWORD"), true, "",
                           message))
            << message;
    }
    void TearDown() override {
        // A fault stays set in the simulator beyond this test, so it is cleared here, while the
        // session is still signed in and before the base class tears down.
        if (faulted_) setFault("clear");
        Terminal::TearDown();
    }

    bool setFault(const std::string& items) {
        // Set before the request, so TearDown clears the fault even if the simulator took it but
        // its answer was lost.
        faulted_ = true;
        uint32_t error = 0;
        return routerRequest(routerSession(), "127.0.0.1", httpPort_, false, "POST", "/sim/fault", items, 5000, &error)
                   .find("\"ok\":true") != std::string::npos;
    }
    // Request log lines of the simulator that contain every one of the texts.
    int loggedLines(std::initializer_list<std::string_view> texts) {
        const std::string log = readWholeFile(log_);
        int count = 0;
        // Counts only lines that already end in a line feed; one still being written is left for
        // the next call, which reads the whole log afresh. Tests poll this for that reason.
        for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line(log.data() + start, end - start);
            if (std::all_of(texts.begin(), texts.end(), [&](std::string_view t) { return line.find(t) != line.npos; }))
                ++count;
        }
        return count;
    }
    // Terminal sessions the simulator accepted and saw end (it logs one when it closes).
    int endedSessions() { return loggedLines({"\"action\":\"ws\"", "\"status\":101"}); }

private:
    int httpPort_ = 0;
    std::wstring log_;
    bool faulted_ = false;
};

TEST_F(TerminalSim, LiveSessionRunsCommandsUntilExit) {
    // The log keeps lines from earlier sessions, so tests compare with a count taken beforehand,
    // not with a fixed number.
    const int ended = endedSessions();
    HWND view = openTerminal();
    ASSERT_NE(view, nullptr);
    const std::string prompt = kPrompt;
    ASSERT_TRUE(pumpUntil([&] { return paneText(view) == prompt; })) << paneText(view);

    // The router echoes what is typed and erases what Backspace takes back, on its line and in the pane.
    typeText(view, "/system identity printx");
    press(view, VK_BACK, '\b');
    press(view, VK_RETURN, '\r');
    std::string shown = prompt + "/system identity print\r\n  name: tessaly-office\r\n" + prompt;
    EXPECT_TRUE(pumpUntil([&] { return paneText(view) == shown; })) << paneText(view);

    // Ctrl+C drops the line: the Enter after it runs nothing.
    typeText(view, "abc");
    pressWithCtrl(view, 'C', '\x03');
    press(view, VK_RETURN, '\r');
    // The dropped line leaves its echo and ^C, then a new prompt; the Enter on that empty line
    // adds only a line break and another prompt.
    shown += "abc^C\r\n" + prompt + "\r\n" + prompt;
    EXPECT_TRUE(pumpUntil([&] { return paneText(view) == shown; })) << paneText(view);

    typeText(view, "exit");
    press(view, VK_RETURN, '\r');
    // The blank line comes from the notice's own leading line break, following the one that
    // already ends "logout".
    shown += "exit\r\nlogout\r\n\r\n[Session closed]\r\n";
    EXPECT_TRUE(pumpUntil([&] { return paneText(view) == shown; })) << paneText(view);
    EXPECT_FALSE(terminalOf(view).link->running());
    EXPECT_TRUE(pumpUntil([&] { return endedSessions() == ended + 1; }));
    typeText(view, "x");
    press(view, VK_RETURN, '\r');
    pump(200);
    EXPECT_EQ(paneText(view), shown) << "keys stop with the session";
    EXPECT_TRUE(IsWindow(view));
    SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(view), 0);
}

TEST_F(TerminalSim, ConsoleSendsCommandsUnchangedAndShowsAnswerLines) {
    routerSession().allowUnencrypted = false;
    HWND view = openTerminal();
    ASSERT_NE(view, nullptr);
    TerminalState& state = terminalOf(view);
    ASSERT_NE(state.input, nullptr);
    const std::string terminal = "\"action\":\"terminal\"";
    const int helps = loggedLines({terminal, "\"body\":{\"cmd\":\"/help\"}"});
    // Counts each terminal command, /help included, so the three runs below must raise it by
    // exactly 3.
    const int commands = loggedLines({terminal});
    const auto run = [&](const char* command) {
        SetWindowTextA(state.input, command);
        SendMessageA(view, WM_COMMAND, MAKEWPARAM(kTerminalRunId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(view, kTerminalRunId)));
        answered(view);
    };
    run("/help");
    EXPECT_TRUE(pumpUntil([&] { return loggedLines({terminal, "\"body\":{\"cmd\":\"/help\"}"}) == helps + 1; }));
    std::string text = paneText(view);
    EXPECT_TRUE(text.starts_with(std::string(kBanner) + "> /help\r\nCommands:\r\n  /help ")) << text;
    EXPECT_NE(text.find("\r\n  /system identity print         router name\r\n"), text.npos) << text;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ(text[at - 1], '\r') << "a bare line feed at " << at;

    run("/system identity print");
    EXPECT_TRUE(paneText(view).ends_with("\r\n> /system identity print\r\n  name: tessaly-office\r\n\r\n"))
        << paneText(view);
    run("/nope");
    EXPECT_TRUE(
        paneText(view).ends_with("\r\n> /nope\r\nbad command name: nope (enter /help for the supported commands)\r\n"))
        << paneText(view);
    EXPECT_TRUE(pumpUntil([&] { return loggedLines({terminal}) == commands + 3; }));
}

TEST_F(TerminalSim, ServiceFaultsEndTheSessionCleanly) {
    openFrame();
    for (const char* fault : {"ws:ws-close", "ws:ws-oversized"}) {
        // The leading "clear" removes the previous round's fault, so just one is active, as in
        // "clear,ws:ws-oversized". It must be set before the window opens and connects.
        ASSERT_TRUE(setFault(std::string("clear,") + fault)) << fault;
        HWND view = openTerminal();
        ASSERT_NE(view, nullptr) << fault;
        // The session ends before any prompt is shown, so the pane holds the notice alone and no
        // "Connecting..." is left behind.
        EXPECT_TRUE(pumpUntil([&] { return paneText(view) == "\r\n[Session closed]\r\n"; }))
            << fault << ": " << paneText(view);
        EXPECT_FALSE(terminalOf(view).link->running()) << fault;
        typeText(view, "a");
        EXPECT_EQ(paneText(view), "\r\n[Session closed]\r\n") << fault;
        DWORD_PTR answer = 0;
        EXPECT_TRUE(SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer)) << fault;
        SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(view), 0);
    }
}

// Closed by the close box, Close All and Switch Router while a command's answer streams in.
TEST_F(TerminalSim, ClosingMidSessionJoinsWithoutLeaks) {
    auto cycle = [&](int i) {
        if (!frame) openFrame();
        const int ended = endedSessions();
        HWND view = openTerminal();
        // Waits for the prompt, so the command goes into a session that is up; closing then
        // follows without pumping for the answer.
        if (!pumpUntil([&] { return paneText(view) == kPrompt; })) return false;
        typeText(view, "/log print");
        press(view, VK_RETURN, '\r');
        closeMidSession(view, i);
        return pumpUntil([&] { return endedSessions() == ended + 1; });
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cycle(i));
    pump(200);
    const int before = processHandleCount();
    ASSERT_GT(before, 0) << "no handle count";
    // Nine rounds are three for each way of closing. One handle lost per session would add 9, well
    // over the slack of 3.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(cycle(i)) << i;
    pump(200);
    EXPECT_TRUE(noHandlesLeftOver(before + 3)) << "before " << before;
}

}  // namespace
