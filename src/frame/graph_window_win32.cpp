/*
 * Opens, paints and ends the live graph windows, which keep no samples of their own. openGraph
 * reuses a child with the same kind and interface name, or has one created; createGraphWindow then
 * ties a GraphState to the window, and graphWindowProc works on it until WM_DESTROY frees it. A
 * new poll reaches a graph only as a repaint: showNewSamples invalidates the window, and the paint
 * reads the session's liveHistory afresh, makes a Plot of it and draws the axes and then the
 * curves.
 */
#include "frame/graph_window_win32.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app_session.h"
#include "app/app_win32.h"
#include "app/gui_win32.h"
#include "app/handle_win32.h"
#include "app/theme.h"
#include "app/utf8.h"
#include "frame/frame_win32.h"
#include "frame/graph_scale.h"

namespace {

// Layout at 96 DPI: the values line on top, the value labels on the left, the time labels below.
constexpr int kMargin = 10;
constexpr int kTextLine = 20;
constexpr int kValueLabels = 86;
constexpr int kTimeLabels = 22;
constexpr int kMinTimeLabelSpacing = 70;

// Curves that read on both the light and the dark themes.
constexpr COLORREF kRxColour = RGB(37, 99, 235);
constexpr COLORREF kTxColour = RGB(234, 88, 12);
constexpr COLORREF kCpuColour = RGB(22, 163, 74);
constexpr COLORREF kMemoryColour = RGB(147, 51, 234);

// Must stay the clock that onStatusReport stamps samples with; a wall clock time here would make
// every age meaningless.
int64_t nowMs() { return int64_t(GetTickCount64()); }

// The area is a copy because DrawTextW takes a pointer it may write through. DT_NOPREFIX prints an
// ampersand as itself instead of underlining the next character.
void drawText(HDC dc, std::string_view text, RECT area, UINT format) {
    const std::wstring wide = utf8ToUtf16<wchar_t>(text);
    DrawTextW(dc, wide.c_str(), int(wide.size()), &area, format | DT_NOPREFIX);
}

struct Curve {
    std::vector<TimedValue> values;
    COLORREF colour;
};

// What one paint shows, gathered before drawing starts. The curves share the one axis, and a later
// curve is drawn over an earlier one.
struct Plot {
    ValueAxis axis;
    std::vector<Curve> curves;
    std::string valuesText;
};

Plot plotOf(const GraphState& state, const LiveHistory& history, int64_t now) {
    Plot plot;
    if (state.kind == GraphKind::Traffic) {
        // A name the history doesn't know gives no samples: the plot then has the smallest rate
        // axis, no lines and the text "No values yet."
        const std::vector<TrafficSample> samples = history.traffic(state.interfaceName, now);
        plot.axis = rateAxis(largestRate(samples));
        plot.curves = {{rxValues(samples), kRxColour}, {txValues(samples), kTxColour}};
        plot.valuesText = trafficValuesText(samples);
    } else {
        // CPU and memory share the plot: CPU on its percent axis, memory scaled to the same height.
        const std::vector<ResourceSample> samples = history.resources(now);
        plot.axis = cpuAxis();
        // Only the top of this axis is used; its ticks are not drawn, as the labels on the left
        // are the CPU's.
        const ValueAxis memory = memoryAxis(largestMemory(samples), history.memoryTotalKib());
        std::vector<TimedValue> used = memoryValues(samples);
        // Turns KiB into a share of the percent axis: 262,144 of a top of 1,048,576 becomes 25. A
        // missing value stays NaN through the division, so the curve still breaks there.
        for (TimedValue& v : used) v.value = memory.top > 0 ? v.value / memory.top * plot.axis.top : 0;
        plot.curves = {{cpuValues(samples), kCpuColour}, {std::move(used), kMemoryColour}};
        plot.valuesText = resourceValuesText(samples, history.memoryTotalKib());
    }
    return plot;
}

void drawCurves(HDC dc, const Plot& plot, const RECT& area, int64_t now, int dpi) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    for (const Curve& curve : plot.curves) {
        GdiHandle<HPEN> pen(CreatePen(PS_SOLID, std::max(1, dpiScale(2, dpi)), curve.colour));
        HGDIOBJ previous = SelectObject(dc, pen.get());
        for (const std::vector<PlotPoint>& line : plotLines(curve.values, now, plot.axis.top, width, height)) {
            std::vector<POINT> points;
            for (const PlotPoint& p : line) points.push_back({area.left + p.x, area.top + p.y});
            // Polyline needs two points. The second stands one pixel to the right, so a lone
            // sample shows as a dot.
            if (points.size() == 1) points.push_back({points[0].x + 1, points[0].y});
            Polyline(dc, points.data(), int(points.size()));
        }
        // The pen has to leave the DC before its handle goes out of scope, since GDI doesn't
        // delete a selected pen properly.
        SelectObject(dc, previous);
    }
}

void drawAxes(HDC dc, const Plot& plot, const RECT& area, const Theme& theme, int dpi) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    GdiHandle<HPEN> grid(CreatePen(PS_SOLID, 1, theme.separator));
    HGDIOBJ previous = SelectObject(dc, grid.get());
    for (const AxisTick& tick : plot.axis.ticks) {
        // The scale of plotLines, with 0 on the last row and top on the first: in a plot 201 high,
        // 25 of 100 is 150 rows down. A top of 0 would divide by zero, so its ticks go to the
        // bottom row.
        const int y = area.top + (plot.axis.top > 0 ? int((height - 1) * (1 - tick.value / plot.axis.top)) : height - 1);
        MoveToEx(dc, area.left, y, nullptr);
        LineTo(dc, area.right, y);
        // The box reaches equally far above and below the grid line, so the centred text stands
        // level with it.
        RECT label{area.left - dpiScale(kValueLabels, dpi), y - dpiScale(8, dpi), area.left - dpiScale(6, dpi),
                   y + dpiScale(8, dpi)};
        drawText(dc, tick.label, label, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    }
    // The spacing is scaled first because timeAxis works in device pixels, like width.
    for (const TimeTick& tick : timeAxis(width, dpiScale(kMinTimeLabelSpacing, dpi))) {
        const int x = area.left + tick.x;
        MoveToEx(dc, x, area.top, nullptr);
        LineTo(dc, x, area.bottom);
        RECT label{x - dpiScale(40, dpi), area.bottom + dpiScale(3, dpi), x + dpiScale(40, dpi),
                   area.bottom + dpiScale(kTimeLabels, dpi)};
        drawText(dc, tick.label, label, DT_CENTER | DT_SINGLELINE);
    }
    SelectObject(dc, previous);
}

// Draws the whole client area into the DC it is given, be it the bitmap's or the window's own, and
// puts the previous font back on both ways out.
void paint(const GraphState& state, HDC dc, const RECT& client) {
    const Theme& theme = currentTheme();
    GdiHandle<HBRUSH> background(CreateSolidBrush(theme.listBackground));
    FillRect(dc, &client, background.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, theme.listText);
    const int dpi = state.dpi;
    HGDIOBJ previousFont = SelectObject(dc, fontsAt(dpi).ui);
    RECT top{dpiScale(kMargin, dpi), dpiScale(kMargin, dpi) / 2, client.right - dpiScale(kMargin, dpi),
             dpiScale(kMargin, dpi) / 2 + dpiScale(kTextLine, dpi)};
    // The graphs come from the telemetry service, which only runs with the operator's consent.
    if (!state.session || !state.session->router.allowUnencrypted) {
        drawText(dc, kLiveValuesNeedUnencrypted, top, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        SelectObject(dc, previousFont);
        return;
    }
    // One reading of the clock serves both the choice of samples and their x, so the two can't
    // disagree about a sample's age.
    const int64_t now = nowMs();
    const Plot plot = plotOf(state, state.session->liveHistory, now);
    drawText(dc, plot.valuesText, top, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    // At 96 DPI a client area of 620 by 360 leaves a plot from (96, 35) to (610, 328).
    const RECT area{dpiScale(kMargin, dpi) + dpiScale(kValueLabels, dpi), top.bottom + dpiScale(kMargin, dpi),
                    client.right - dpiScale(kMargin, dpi),
                    client.bottom - dpiScale(kTimeLabels, dpi) - dpiScale(kMargin, dpi)};
    // In a very small window the sides can even cross; then only the values line is drawn.
    if (area.right - area.left > 10 && area.bottom - area.top > 10) {
        // The grid goes first so that the curves lie on top of it.
        drawAxes(dc, plot, area, theme, dpi);
        drawCurves(dc, plot, area, now, dpi);
    }
    SelectObject(dc, previousFont);
}

// Drawn into a bitmap first: each poll's repaint shows no flicker.
void onPaint(const GraphState& state) {
    PAINTSTRUCT ps;
    // Paired with EndPaint on both paths: without the pair the window would stay invalid and
    // WM_PAINT would keep coming.
    HDC dc = BeginPaint(state.window, &ps);
    RECT client;
    GetClientRect(state.window, &client);
    HDC memory = CreateCompatibleDC(dc);
    // Made from the window's DC, as a new memory DC holds a monochrome bitmap and would yield
    // another one. An empty client area still asks for 1 by 1.
    GdiHandle<HBITMAP> bitmap(CreateCompatibleBitmap(dc, std::max(1L, client.right), std::max(1L, client.bottom)));
    if (memory && bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap.get());
        paint(state, memory, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
    } else {
        // Without a bitmap the graph is drawn straight to the window, which may flicker but isn't
        // blank.
        paint(state, dc, client);
    }
    if (memory) DeleteDC(memory);
    EndPaint(state.window, &ps);
}

std::string titleOf(const GraphRequest& request) {
    return request.kind == GraphKind::Traffic ? trafficGraphTitle(request.interfaceName) : kResourceGraphTitle;
}

}  // namespace

// The kind is checked before the cast, so a data view gives null, as does a window with no state.
GraphState* graphState(HWND window) {
    MdiChildState* state = mdiChildState(window);
    return state && state->kind == ChildKind::Graph ? static_cast<GraphState*>(state) : nullptr;
}

HWND openGraph(const GraphRequest& request) {
    HWND client = frameMdiClient();
    if (!client) return nullptr;
    // Looks through the children of the MDI client; those that aren't graphs give null and are
    // passed over.
    for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const GraphState* state = graphState(child);
        if (state && state->kind == request.kind && state->interfaceName == request.interfaceName) {
            SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
            return child;
        }
    }
    // The request goes along by pointer and has to last until the window is created;
    // createGraphWindow copies its fields.
    return openChild(titleOf(request), nullptr, 620, 360, &request);
}

LRESULT createGraphWindow(HWND window, AppSession* session, const GraphRequest& request) {
    auto owned = std::make_unique<GraphState>();
    owned->window = window;
    owned->session = session;
    owned->kind = request.kind;
    owned->interfaceName = request.interfaceName;
    owned->dpi = windowDpi(window);
    // Stored as the base pointer, the type mdiChildState hands back, so the cast comes before the
    // conversion to an integer. From here the window owns the state, until WM_DESTROY.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<MdiChildState*>(owned.release())));
    return 0;
}

LRESULT graphWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GraphState* state = graphState(window);
    // The case before the state is attached and again after WM_DESTROY has cleared it.
    if (!state) return DefMDIChildProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT: onPaint(*state); return 0;
        case WM_ERASEBKGND: return 1;  // the paint covers everything
        // All of the plot scales with the window, so all of it is redrawn. DefMDIChildProcW must
        // still see WM_SIZE, hence the break.
        case WM_SIZE: InvalidateRect(window, nullptr, FALSE); break;
        case kDpiChangedMessage:
            applyChildDpi(*state, window, wParam, lParam);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_DESTROY: {
            // Takes ownership back from the window. The stored pointer is cleared before the state
            // is freed at the end of this block, so later messages find none.
            std::unique_ptr<GraphState> owned(state);
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        }
    }
    return DefMDIChildProcW(window, message, wParam, lParam);
}

// May be called for any MDI child, as one that isn't a graph is left alone.
void showNewSamples(HWND child) {
    if (graphState(child)) InvalidateRect(child, nullptr, FALSE);
}
