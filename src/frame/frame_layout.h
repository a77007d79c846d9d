// Frame arithmetic and texts that need no window. Portable.
#pragma once
#include <string>
#include <string_view>

struct FrameBounds {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const FrameBounds&) const = default;
};

// Where the resizable frame controls go for a client area of width x height pixels;
// every 96-DPI constant is scaled on its own. While a view is maximized its restore and close
// buttons take the header's right end and the other header controls move left of them.
struct FrameLayout {
    FrameBounds tree, mdiClient, status, settings, safeMode, badge, viewRestore, viewClose;
};
FrameLayout computeFrameLayout(int width, int height, int dpi, bool viewMaximized = false);

// The status line's first text: host and how the session is secured.
std::string connectedText(std::string_view host, bool secure, bool pinned);
// The update badge's caption.
std::string updateBadgeText(std::string_view latestVersion);

// Texts of the frame's router commands.
struct UpdateInfo;
std::string updateFoundText(const UpdateInfo& info);  // after a manual check
std::string upToDateText(std::string_view currentVersion);
std::string downloadOfferText(const UpdateInfo& info);  // the badge's question
std::string webPanelUrl(bool secure, std::string_view host, int port);
std::string aboutText(int dpi, int scaledHundred, std::string_view host);
