/*
 * Turns a client size, a DPI and a view-maximized flag into control rectangles, and session or
 * update facts into the strings shown to the user. It keeps no state and touches no window, so
 * results depend on the arguments alone. The frame's onSize passes in its measurements and moves
 * the controls to the rectangles it gets back. The constants are in 96-DPI units and are scaled
 * one by one, so sums of scaled parts must be formed the same way wherever they have to meet.
 */
#include "frame/frame_layout.h"

#include <algorithm>

#include "app/dpi.h"
#include "frame/status_report.h"

namespace {
constexpr int kHeaderHeight = 38;
constexpr int kTreeBand = 172;
constexpr int kStatusHeight = 26;
constexpr int kHeaderControlFloor = 480;
constexpr int kViewButton = 22;
constexpr int kViewButtonsBand = 60;  // both buttons and the gap before Settings
}  // namespace

FrameLayout computeFrameLayout(int width, int height, int dpi, bool viewMaximized) {
    auto s = [dpi](int n) { return scaleForDpi(n, dpi); };
    const int header = s(kHeaderHeight);
    // Negative when the client is shorter than header plus status line, hence the clamps below. At
    // 96 DPI a height of 600 leaves 600 - 38 - 26 = 536, and the tree gets 532.
    const int available = height - header - s(kStatusHeight);
    const int floor = s(kHeaderControlFloor);
    FrameLayout layout;
    layout.tree = {s(4), header + s(2), s(164), std::max(0, available - s(4))};
    layout.mdiClient = {s(kTreeBand), header, std::max(width - s(kTreeBand), s(100)), std::max(available, s(100))};
    layout.status = {0, std::max(height - s(kStatusHeight), header), width, s(kStatusHeight)};
    const int right = width - (viewMaximized ? s(kViewButtonsBand) : 0);
    layout.settings = {std::max(right - s(84), floor), s(6), s(76), s(26)};
    layout.safeMode = {std::max(right - s(186), floor), s(6), s(96), s(26)};
    layout.badge = {std::max(right - s(410), floor), s(6), s(215), s(26)};
    // Otherwise both rectangles stay all zero, and onSize hides the buttons.
    if (viewMaximized) {
        const int top = s(6) + (s(26) - s(kViewButton)) / 2;
        // At 96 DPI and width 1065, Settings starts at 1065 - 60 - 84 = 921 and both operands give
        // 1035. Once the floor holds Settings at 480, the second operand wins with 594, leaving
        // room for Restore at 568.
        layout.viewClose = {std::max(width - s(8) - s(kViewButton), layout.settings.x + s(84) + s(30)), top,
                            s(kViewButton), s(kViewButton)};
        layout.viewRestore = {layout.viewClose.x - s(4) - s(kViewButton), top, s(kViewButton), s(kViewButton)};
    }
    return layout;
}

std::string connectedText(std::string_view host, bool secure, bool pinned) {
    std::string text = "   Connected to ";
    text += host;
    if (!secure)
        text += "   |   HTTP compatibility";
    else if (pinned)
        text += "   |   HTTPS (router key)";
    else
        text += "   |   HTTPS";
    return text;
}

std::string updateBadgeText(std::string_view latestVersion) {
    std::string text = "TessalyOS ";
    text += latestVersion;
    text += " available";
    return text;
}

std::string updateFoundText(const UpdateInfo& info) {
    return "New update available: TessalyOS " + info.latestVersion + "\n\n" + info.notes;
}

std::string upToDateText(std::string_view currentVersion) {
    return "Router is up to date (TessalyOS " + std::string(currentVersion) + ").";
}

std::string downloadOfferText(const UpdateInfo& info) {
    return "New version available: TessalyOS " + info.latestVersion + "\n\n" + info.notes +
           "\n\nOpen download URL in browser?";
}

std::string webPanelUrl(bool secure, std::string_view host, int port) {
    return std::string(secure ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port) +
           "/cgi-bin/luci/";
}

std::string aboutText(int dpi, int scaledHundred, std::string_view host) {
    return "Tessaly Desktop 3.4.15\nDisplay DPI: " + std::to_string(dpi) + " (" + std::to_string(scaledHundred) +
           "%)\nConnected to: " + std::string(host);
}
