// Login window arithmetic and texts that need no window (portable).
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include "login/discovery.h"

struct LoginRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const LoginRect&) const = default;
};

// Where the right-hand column goes for a client area of width x height pixels.
// The left column never moves.
struct LoginLayout {
    LoginRect list, discoveryLabel, listHeading, detailsHeading, details, status;
    bool statusVisible = false;
};
LoginLayout computeLoginLayout(int width, int height, bool hasStatus, int dpi);

// Minimum tracking size for a work area of the given size.
struct LoginSize {
    int w = 0, h = 0;
};
LoginSize loginMinTrackSize(int workWidth, int workHeight, int dpi);

// One shown row: Identity, IP address, MAC address, Version, Platform, Board.
using NeighborRow = std::array<std::string, 6>;
constexpr std::array<const char*, 6> kNeighborColumnTitles = {"Identity", "IP address", "MAC address",
                                                              "Version",  "Platform",   "Board"};
constexpr std::array<int, 6> kNeighborColumnWidths = {108, 108, 132, 100, 102, 112};
constexpr size_t kNeighborIpColumn = 1;

std::vector<NeighborRow> neighborRows(const std::vector<Neighbor>& list);
std::string neighborDetailsText(const NeighborRow& row);
std::string neighborCountText(size_t count);

// Auto-sized width w1 against the current width w0: grows up to a cap, never shrinks.
int grownColumnWidth(int currentWidth, int autoWidth, int dpi);

// Spaces, tabs, carriage returns and line feeds cut from both ends.
std::string trimPinText(std::string_view text);

constexpr const char* kNoNeighborSelectedText = "Select a neighbor to see its full details.";
constexpr const char* kDiscoveryUnavailableText = "Discovery unavailable. Enter the router address to connect.";
constexpr const char* kDiscoveryListeningText = "Listening for LAN neighbors on UDP 5678";
constexpr const char* kMissingInputText = "Enter the router address and username.";
constexpr const char* kBadPinText =
    "Enter a SHA-256 public-key pin beginning with sha256//, or clear the field to use Windows "
    "certificate validation.";
constexpr const char* kConnectionFailedPrefix = "Connection failed.\r\n\r\n";
