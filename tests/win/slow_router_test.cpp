// A router that answers late, or a very large table: every request runs on a worker, so the frame
// keeps answering while it waits; answers that are no longer wanted are dropped unseen.
#include "frame_fixture.h"
#include "modal_steps.h"
#include "net_test_support.h"
#include "win_test_support.h"
#include "ws_peer.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <thread>

#include "app/messages.h"
#include "json/alloc_fault.h"
#include "frame/frame_internal_win32.h"
#include "terminal/terminal_window_win32.h"
#include "views/view_ids.h"

namespace {

using namespace frametest;

constexpr int kSlowMs = 7000;
// Generous for a loaded 2-core machine; an idle frame answers in well under 100 ms.
constexpr DWORD kAnswerWithinMs = 500;

constexpr const char* kRoutesAnswer =
    R"({"ok":true,"routes":[{"dst":"10.0.0.0/8","gateway":"10.1.1.1","dev":"ether1","protocol":"static","metric":1},)"
    R"({"dst":"192.168.0.0/16","dev":"bridge","protocol":"kernel"}]})";
constexpr const char* kFilesAnswer =
    R"({"ok":true,"items":[{"name":"notes.txt","type":"file","size":12,"path":"/flash/notes.txt","removable":true},)"
    R"({"name":"nightly.backup","type":"backup","size":900,"path":"/flash/nightly.backup","removable":true,)"
    R"("restorable":true}]})";

// Sends WM_NULL to the frame from its own thread every 50 ms and keeps the longest wait for an answer.
class FrameProbe {
public:
    explicit FrameProbe(HWND frame) : frame_(frame), thread_([this] { run(); }) {}
    ~FrameProbe() { stop(); }
    // Called on the frame's thread, which keeps answering until the probe has ended: a send that
    // arrives after the last pump would otherwise wait out its whole time-out.
    DWORD stop() {
        stopping_ = true;
        if (thread_.joinable()) {
            logintest::pumpUntil(nullptr, [this] { return ended_.load(); }, 20000);
            thread_.join();
            // The figure, for the run's log: the bound below is generous, the aim is far lower.
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::printf("  longest frame wait %lu ms (%s)\n", static_cast<unsigned long>(longest_.load()),
                        test ? test->name() : "");
        }
        return longest_;
    }
    DWORD longest() const { return longest_; }

private:
    void run() {
        while (!stopping_) {
            const ULONGLONG start = GetTickCount64();
            DWORD_PTR answer = 0;
            const bool answered = SendMessageTimeoutA(frame_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
            const DWORD error = answered ? 0 : GetLastError();
            // The time it took either way: a send that fails at once for another reason than
            // the timeout says nothing about the frame, so it is logged, not counted.
            const DWORD took = DWORD(GetTickCount64() - start);
            if (answered || error == ERROR_TIMEOUT || took >= 10000)
                longest_ = std::max<DWORD>(longest_, took);
            else
                std::printf("  probe: the send failed after %lu ms (error %lu)\n", static_cast<unsigned long>(took),
                            static_cast<unsigned long>(error));
            Sleep(50);
        }
        ended_ = true;
    }
    HWND frame_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    std::atomic<DWORD> longest_{0};
    std::thread thread_;
};

class SlowRouter : public SignedInFrame {
protected:
    void SetUp() override {
        SignedInFrame::SetUp();
        openFrame();
        SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
        closeAll();
    }
    void TearDown() override {
        closeAll();
        SignedInFrame::TearDown();
        // Requests still out end on their own; the next test must not meet them.
        waitForWorkers(30000);
    }
    // Opens a view without waiting for its rows.
    HWND openUnsettled(int commandId) {
        SendMessageA(frame, WM_COMMAND, WPARAM(commandId), 0);
        return newestView();
    }
    static std::string status(HWND view) { return logintest::textOf(stateOf(view).statusLabel); }
    static bool enabled(HWND view, int id) { return IsWindowEnabled(GetDlgItem(view, id)); }
    static void click(HWND view, int id) { SendMessageA(view, WM_COMMAND, id, 0); }
    static void select(HWND view, int item) { wintest::selectItem(stateOf(view).listView, item); }
    std::string tempFile(const std::string& name, const std::string& bytes) {
        char folder[MAX_PATH] = {};
        GetTempPathA(sizeof folder, folder);
        std::string path = std::string(folder) + "tes-slow-" + std::to_string(GetCurrentProcessId()) + "-" + name;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(file);
        made_.push_back(path);
        return path;
    }
    ~SlowRouter() override {
        for (const std::string& path : made_) DeleteFileA(path.c_str());
    }

private:
    std::vector<std::string> made_;
};

TEST_F(SlowRouter, EveryRequestLeavesTheFrameAnswering) {
    router.answer("ip", kRoutesAnswer, kSlowMs);
    FrameProbe probe(frame);

    // A view opens at once, says it is loading, and fills when the answer comes.
    HWND routes = openUnsettled(406);
    ASSERT_NE(routes, nullptr);
    EXPECT_EQ(columnCount(routes), 5);
    EXPECT_EQ(status(routes), "Loading...");
    EXPECT_FALSE(enabled(routes, kViewAddId));
    EXPECT_TRUE(enabled(routes, kViewRefreshId));
    ASSERT_TRUE(settle(kSlowMs + 8000));
    EXPECT_EQ(status(routes), "2 of 2 records");
    EXPECT_TRUE(enabled(routes, kViewAddId));

    // "+ New" and "Remove": the buttons wait for the answer and the label says what runs.
    router.answer("ip", kRoutesAnswer);
    router.answer("ip_route_add", R"({"ok":true})", kSlowMs);
    ASSERT_TRUE(drive([&] { click(routes, kViewAddId); }, {answerPrompt("Add router record", {"10.9.0.0/16"})}, false));
    EXPECT_EQ(status(routes), "Adding...");
    EXPECT_FALSE(enabled(routes, kViewAddId) || enabled(routes, kViewRemoveId));
    ASSERT_TRUE(settle(kSlowMs + 8000));
    EXPECT_EQ(router.requests("ip_route_add"), 1);
    EXPECT_EQ(status(routes), "2 of 2 records");

    router.answer("ip_route_del", R"({"ok":true})", kSlowMs);
    select(routes, 0);
    ASSERT_TRUE(drive([&] { click(routes, kViewRemoveId); }, {pressBox("Remove record", IDYES)}, false));
    EXPECT_EQ(status(routes), "Removing...");
    ASSERT_TRUE(settle(kSlowMs + 8000));
    EXPECT_EQ(router.lastBody("ip_route_del"), R"({"dst":"10.0.0.0/8","gateway":"10.1.1.1"})");

    // Upload and Download in the Files view.
    router.answer("files", kFilesAnswer);
    router.answer("file_upload", R"({"ok":true})", kSlowMs);
    HWND files = openUnsettled(315);
    ASSERT_TRUE(settle());
    const std::string upload = tempFile("up.bin", std::string(300, 'u'));
    ASSERT_TRUE(drive([&] { click(files, kViewUploadId); }, {chooseFile("Open", upload)}, false));
    EXPECT_EQ(status(files), "Uploading...");
    ASSERT_TRUE(settle(kSlowMs + 8000));
    EXPECT_EQ(router.requests("file_upload"), 1);

    router.answer("file_download", R"({"ok":true,"name":"notes.txt","content_b64":"aGVsbG8="})", kSlowMs);
    select(files, 0);
    click(files, kViewDownloadId);
    EXPECT_EQ(status(files), "Downloading...");
    const std::string target = tempFile("down.txt", "");
    DeleteFileA(target.c_str());
    // The save dialog comes with the answer.
    Step saveWhenAsked = [&] {
        Sleep(kSlowMs - 2000);
        return chooseFile("Save As", target)();
    };
    ASSERT_TRUE(drive([] {}, {saveWhenAsked}));
    EXPECT_EQ(frametest::readFile(target), "hello");

    // Reboot: the command's answer comes late and the frame does not wait for it.
    router.answer("sys_power", R"({"ok":true})", kSlowMs);
    ASSERT_TRUE(drive([&] { command(412); }, {pressBox("System Reboot", IDYES)}, false));
    EXPECT_TRUE(pumpUntil([&] { return router.requests("sys_power") == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return frameState(frame)->rebootTicket == 0; }, kSlowMs + 8000));

    EXPECT_LT(probe.stop(), kAnswerWithinMs);
}

TEST_F(SlowRouter, ConsoleRunWaitsForItsAnswerOnAWorker) {
    routerSession().allowUnencrypted = false;
    router.answer("terminal", R"({"ok":true,"output":"done"})", kSlowMs);
    HWND console = openUnsettled(414);
    TerminalState& state = *terminalState(console);
    FrameProbe probe(frame);
    SetWindowTextA(state.input, "/help");
    click(console, kTerminalRunId);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(console, kTerminalRunId)));
    // A second Run while the first waits sends nothing.
    click(console, kTerminalRunId);
    ASSERT_TRUE(pumpUntil([&] { return state.commandTicket == 0; }, kSlowMs + 8000));
    EXPECT_EQ(router.requests("terminal"), 1);
    EXPECT_TRUE(logintest::textOf(state.output).ends_with("> /help\r\ndone\r\n"));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(console, kTerminalRunId)));
    EXPECT_LT(probe.stop(), kAnswerWithinMs);
}

TEST_F(SlowRouter, SupersededAndAbandonedLoadsShowNothing) {
    FrameProbe probe(frame);
    // The first answer is the slowest: Refresh twice supersedes it, and only the newest rows show.
    router.answer("ip", R"({"ok":true,"routes":[{"dst":"old"}]})", 3000);
    HWND routes = openUnsettled(406);
    pump(300);
    router.answer("ip", R"({"ok":true,"routes":[{"dst":"middle"}]})", 2000);
    click(routes, kViewRefreshId);
    pump(300);
    router.answer("ip", R"({"ok":true,"routes":[{"dst":"new"},{"dst":"newer"}]})", 200);
    click(routes, kViewRefreshId);
    ASSERT_TRUE(settle());
    EXPECT_EQ(listCell(routes, 0, 0), "new");
    pump(3500);  // past the older answers
    EXPECT_EQ(itemCount(routes), 2);
    EXPECT_EQ(listCell(routes, 0, 0), "new");
    EXPECT_EQ(status(routes), "2 of 2 records");

    // Refresh twice and close before either answer: nothing reaches a window that is gone.
    router.answer("ip", kRoutesAnswer, 1000);
    click(routes, kViewRefreshId);
    click(routes, kViewRefreshId);
    SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(routes), 0);
    EXPECT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 10000));
    MSG stray;
    EXPECT_FALSE(PeekMessageA(&stray, nullptr, WM_VIEW_ROWS, WM_VIEW_ROWS, PM_NOREMOVE));
    EXPECT_LT(probe.stop(), kAnswerWithinMs);
}

TEST_F(SlowRouter, MillionRoutesLoadWhileTheFrameAnswers) {
    std::string answer = R"({"ok":true,"routes":[)";
    answer.reserve(100 << 20);
    for (int i = 0; i < 1000000; ++i) {
        if (i) answer += ',';
        answer += R"({"dst":"10.)" + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                  std::to_string(i & 255) + R"(/32","gateway":"192.0.2.1","dev":"ether1","protocol":"bgp","metric":20})";
    }
    answer += "]}";
    router.answer("ip", std::move(answer));
    FrameProbe probe(frame);
    HWND routes = openUnsettled(406);
    EXPECT_EQ(status(routes), "Loading...");
    ASSERT_TRUE(settle(120000));
    EXPECT_EQ(status(routes), "1000000 of 1000000 records");
    EXPECT_EQ(listCell(routes, 999999, 0), "10.15.66.63/32");
    SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(routes), 0);
    pump(100);
    EXPECT_LT(probe.stop(), kAnswerWithinMs);
}

TEST_F(SlowRouter, HandlesStayPutOverTwentyAbandonedLoads) {
    router.answer("ip", kRoutesAnswer, 150);
    auto cycle = [&] {
        HWND routes = openUnsettled(406);
        click(routes, kViewRefreshId);
        SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(routes), 0);
        return pumpUntil([] { return runningWorkers() == 0; }, 10000);
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cycle());
    pump(200);
    const int before = processHandleCount();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(cycle()) << i;
    pump(200);
    EXPECT_TRUE(noHandlesLeftOver(before + 3));
}

// Memory that runs out in a load, an operation or the status poll fails that action with its
// failure text; the program goes on.
TEST_F(SlowRouter, MemoryRunningOutFailsTheActionNotTheProgram) {
    router.answer("ip", kRoutesAnswer);
    failAllocation(AllocSite::RowStore, 1);
    HWND routes = openUnsettled(406);
    ASSERT_TRUE(settle());
    EXPECT_EQ(status(routes), "Unable to load router data.");
    EXPECT_EQ(itemCount(routes), 0);
    click(routes, kViewRefreshId);
    ASSERT_TRUE(settle());
    EXPECT_EQ(status(routes), "2 of 2 records");

    router.answer("ip_route_add", R"({"ok":true})");
    failAllocation(AllocSite::JsonReader, 1);
    std::string box;
    ASSERT_TRUE(drive([&] { click(routes, kViewAddId); },
                      {answerPrompt("Add router record", {"10.9.0.0/16"}), pressBox("Router operation", IDOK, &box)}));
    // The router may have made it: the answer could not be read.
    EXPECT_EQ(box, "The router did not confirm the change.\nRefresh the view to see whether it was made.");
    failAllocation(AllocSite::JsonReader, 0);

    // The status line keeps its text while the poll's answers cannot be read, then moves on.
    TestRouter telemetry(8291);
    telemetry.answer("", R"({"ok":true,"hostname":"gw1","cpu_pct":7,"mem_used_kb":1,"mem_total_kb":2,"uptime_sec":1})");
    HWND line = frameState(frame)->status;
    ASSERT_TRUE(pumpUntil([&] { return logintest::textOf(line).find("gw1") != std::string::npos; }, 8000));
    SetWindowTextA(line, "held");
    const int polls = telemetry.requests("");
    failAllocation(AllocSite::JsonReader, 1);
    ASSERT_TRUE(pumpUntil([&] { return telemetry.requests("") > polls; }, 8000));
    pump(500);
    EXPECT_EQ(logintest::textOf(line), "held");
    EXPECT_TRUE(pumpUntil([&] { return logintest::textOf(line).find("gw1") != std::string::npos; }, 8000));
    EXPECT_TRUE(IsWindow(frame));
}

// The terminal's connect and its keys never hold the frame: a service that accepts and never
// answers, and one that stops reading while a flood of keys is typed.
TEST_F(SlowRouter, TerminalServiceThatNeverAnswersOrReads) {
    {
        WsPeer silent(WsPeer::Mode::Silent);
        FrameProbe probe(frame);
        HWND view = openUnsettled(317);
        HWND pane = terminalState(view)->output;
        EXPECT_EQ(logintest::textOf(pane), "Connecting...");
        EXPECT_TRUE(pumpUntil([&] { return logintest::textOf(pane) != "Connecting..."; }, 15000));
        EXPECT_TRUE(logintest::textOf(pane).starts_with("Cannot connect to live PTY engine"));
        SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(view), 0);
        EXPECT_LT(probe.stop(), kAnswerWithinMs);
    }
    WsPeer deaf(WsPeer::Mode::NoRead, "p> ");
    FrameProbe probe(frame);
    HWND view = openUnsettled(317);
    TerminalState& state = *terminalState(view);
    ASSERT_TRUE(pumpUntil([&] { return logintest::textOf(state.output) == "p> "; }, 15000));
    // More than 1 MiB of keys, then as many as it takes: the kernel's buffers take some, the
    // session's queue 1 MiB more, and then the session ends rather than hold the window.
    const auto closed = [&] { return logintest::textOf(state.output).ends_with("[Session closed]\r\n"); };
    size_t typed = 0;
    for (; typed < 2000000 && (typed < 160000 || !closed()); ++typed) {
        SendMessageA(state.output, WM_CHAR, WPARAM('a' + typed % 26), 1);
        if (typed % 200 == 0) pump(1);  // the probe is answered only while this thread pumps
    }
    EXPECT_TRUE(pumpUntil(closed)) << typed << " keys typed";
    SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(view), 0);
    EXPECT_LT(probe.stop(), kAnswerWithinMs);
}

}  // namespace
