/*
 * Pure arithmetic and text helpers for the login window. computeLoginLayout stacks the right-hand
 * column from the window height, and neighborRows, neighborDetailsText and neighborCountText turn
 * neighbours into display text. Nothing here keeps state, so results depend on the arguments
 * alone.
 */
#include "login/login_layout.h"

#include <algorithm>
#include "app/dpi.h"

LoginLayout computeLoginLayout(int width, int height, bool hasStatus, int dpi) {
    auto s = [dpi](int n) { return scaleForDpi(n, dpi); };
    const int x = s(357);
    const int rightWidth = std::max(s(140), width - s(357) - s(29));
    const int m = hasStatus ? s(110) : 0;
    // The details box gets its height first and the list takes what remains. At 96 DPI and height
    // 526 without a status, d is 118, t is 363 and l is 185; with a status, m is 110, t drops to
    // 253 and l to 75.
    const int d = std::min(s(118), std::max(s(72), height - s(280) - m));
    const int t = height - s(45) - d - m;
    const int l = std::max(s(48), t - s(178));

    LoginLayout out;
    out.list = {x, s(150), rightWidth, l};
    out.discoveryLabel = {x, s(150) + l + s(4), rightWidth, s(23)};
    out.listHeading = {x, s(110), rightWidth, s(24)};
    out.detailsHeading = {x, t + s(8), rightWidth, s(21)};
    out.details = {x, t + s(31), rightWidth, d};
    out.statusVisible = m > 0;
    out.status =
        m > 0 ? LoginRect{x, height - s(14) - m, rightWidth, m - s(8)} : LoginRect{x, height - s(14), rightWidth, 0};
    return out;
}

LoginSize loginMinTrackSize(int workWidth, int workHeight, int dpi) {
    return {std::min(scaleForDpi(710, dpi), workWidth), std::min(scaleForDpi(526, dpi), workHeight)};
}

std::vector<NeighborRow> neighborRows(const std::vector<Neighbor>& list) {
    std::vector<NeighborRow> rows;
    rows.reserve(list.size());
    // The field order must match kNeighborColumnTitles, which neighborDetailsText pairs with it by
    // index.
    for (const Neighbor& n : list) rows.push_back({n.identity, n.ip, n.mac, n.version, n.platform, n.board});
    return rows;
}

std::string neighborDetailsText(const NeighborRow& row) {
    std::string text;
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += kNeighborColumnTitles[i];
        text += ": ";
        text += row[i].empty() ? std::string("(not reported)") : row[i];
    }
    return text;
}

std::string neighborCountText(size_t count) {
    return std::to_string(count) + (count == 1 ? " neighbor" : " neighbors") + "  |  Double-click to use its address";
}

int grownColumnWidth(int currentWidth, int autoWidth, int dpi) {
    // At 96 DPI, 108 with an automatic width of 120 becomes 134; a column already at 500 stays
    // there despite the 450 cap.
    return std::max(currentWidth, std::min(scaleForDpi(450, dpi), autoWidth + scaleForDpi(14, dpi)));
}

std::string trimPinText(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}
