// Live graphs: opened from a row, one window per interface, drawn from the status poll's history.
#include <algorithm>
#include <string>

#include "app/app_session.h"
#include "frame/graph_window_win32.h"
#include "frame_fixture.h"
#include "json/json.h"
#include "win_test_support.h"

using namespace frametest;

namespace {

// Checks that activating a list row opens a graph as an MDI child, that activating it again reuses
// that child, and that the curves come from the session's liveHistory. The fixture opens a view by
// a frame command, hands it the notification of a double click, and finds the graphs among the MDI
// client's children. Window titles tell the graphs apart, and counting the pixels of a curve's
// colour tells whether the curve was drawn. The traffic test empties the shared history first,
// since samples left in it could draw a curve before the test adds its own.
class Graph : public SignedInFrame {
protected:
    HWND openInterfaces() {
        openFrame();
        closeAll();
        command(302);
        return newestView();
    }
    // The view gets the NM_DBLCLK notification that a list view sends its parent for a real double
    // click, so no mouse input is needed. The row is selected first, as a real click would do. The
    // pump afterwards lets messages posted by the handler run.
    void activate(HWND view, int row) {
        logintest::selectItem(stateOf(view).listView, row);
        NMITEMACTIVATE activation = {};
        activation.hdr = {stateOf(view).listView, UINT_PTR(GetDlgCtrlID(stateOf(view).listView)), UINT(NM_DBLCLK)};
        activation.iItem = row;
        SendMessageA(view, WM_NOTIFY, activation.hdr.idFrom, reinterpret_cast<LPARAM>(&activation));
        pump(50);
    }
    // The walk follows the z-order from the top, so graphs()[0] is the graph that was activated
    // last.
    std::vector<HWND> graphs() const {
        std::vector<HWND> found;
        for (HWND child = GetWindow(client(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (graphState(child)) found.push_back(child);
        return found;
    }
};

std::wstring titleOf(HWND window) {
    wchar_t buffer[128] = {};
    GetWindowTextW(window, buffer, 128);
    return buffer;
}

// Pixels of one colour in a window's client area, as drawn on the screen.
int pixelsOf(HWND window, COLORREF colour) {
    RECT client;
    GetClientRect(window, &client);
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = client.right;
    // The negative height makes the bitmap top-down. At 32 bits a pixel its rows need no padding,
    // so the pixels form one run of width times height DWORDs.
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    // GDI may hold the copy back in a batch; it has to be finished before the bits are read
    // through the pointer.
    GdiFlush();
    // A COLORREF keeps red in its low byte, a 32-bit DIB pixel keeps blue there. RGB(37, 99, 235)
    // therefore becomes 0x2563EB, and the unused top byte is masked off when comparing.
    const DWORD wanted = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    const auto* pixel = static_cast<const DWORD*>(bits);
    const int count = int(std::count_if(pixel, pixel + client.right * client.bottom,
                                        [&](DWORD p) { return (p & 0xFFFFFF) == wanted; }));
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return count;
}

TEST_F(Graph, RowOpensOneTrafficGraphPerInterfaceDrawnFromThePoll) {
    HWND view = openInterfaces();
    ASSERT_NE(view, nullptr);
    testSession().liveHistory.reset();
    activate(view, 0);
    ASSERT_EQ(graphs().size(), 1u);
    HWND graph = graphs()[0];
    EXPECT_EQ(titleOf(graph), L"Traffic: ether1");
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(client(), WM_MDIGETACTIVE, 0, 0)), graph);

    // Activating the same row again brings the same window forward; another row opens its own.
    SendMessageA(client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view), 0);
    activate(view, 0);
    EXPECT_EQ(graphs().size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(client(), WM_MDIGETACTIVE, 0, 0)), graph);
    SendMessageA(client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(view), 0);
    activate(view, 2);
    ASSERT_EQ(graphs().size(), 2u);
    EXPECT_EQ(titleOf(graphs()[0]), L"Traffic: bridge");

    // No samples: no curve. Polls over the last five minutes draw the Rx curve (blue) and Tx (orange).
    SendMessageA(client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(graph), 0);
    RedrawWindow(graph, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const COLORREF rx = RGB(37, 99, 235), tx = RGB(234, 88, 12);
    EXPECT_EQ(pixelsOf(graph, rx), 0);
    const int64_t now = int64_t(GetTickCount64());
    // From now - 300000 up to, but not including, now in steps of 3000: 100 samples, the newest 3
    // seconds old.
    for (int64_t at = now - 300000; at < now; at += 3000) {
        JsonDocument poll = parseJson(
            R"({"ok":true,"cpu_pct":12,"mem_used_kb":1000,"mem_total_kb":4000,)"
            R"("interfaces":[{"name":"ether1","rx_bps":800000,"tx_bps":200000}]})");
        ASSERT_TRUE(testSession().liveHistory.add(poll.root(), at));
    }
    showNewSamples(graph);
    UpdateWindow(graph);
    EXPECT_GT(pixelsOf(graph, rx), 100);
    EXPECT_GT(pixelsOf(graph, tx), 100);

    // Closing the graphs leaves the view.
    for (HWND g : graphs()) SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(g), 0);
    pump(20);
    EXPECT_TRUE(graphs().empty());
    EXPECT_TRUE(IsWindow(view));
}

TEST_F(Graph, ResourcesRowOpensTheCpuAndMemoryGraph) {
    openFrame();
    closeAll();
    command(413);  // Resources
    HWND view = newestView();
    ASSERT_NE(view, nullptr);
    activate(view, 0);
    ASSERT_EQ(graphs().size(), 1u);
    EXPECT_EQ(titleOf(graphs()[0]), L"CPU and Memory");
}

}  // namespace
