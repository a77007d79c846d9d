// What the frame's tree and menus open. Portable: no Windows headers.
#pragma once
#include <span>
#include <string>
#include <string_view>

struct NavEntry {
    const char* label;
    const char* viewKey;  // a view key, a menu key ("ip_menu", ...) or "supout"
    bool hasSubmenu;
};

constexpr int kNavFirstCommand = 300;  // the row at index i has command 300 + i
std::span<const NavEntry> navigationTable();
// Tree text of a row: its label, with "  >" after rows that open a menu.
std::string_view navLabelSuffix(const NavEntry& entry);

struct MenuItem {
    const char* text;
    int command;
};
// Items of "ip_menu", "sys_menu" or "tools_menu"; empty for any other key.
std::span<const MenuItem> submenuItems(std::string_view menuKey);
// A menu item's text as a menu takes it: "&" doubled, so it shows instead of marking a key.
std::string menuLabel(std::string_view text);

// A view a command opens: title, key and size in 96-DPI pixels (from the view definitions).
struct ViewCommand {
    int command;
    const char* title;
    const char* viewKey;
    int width, height;
};
constexpr int kCmdRebootRouter = 412;
// The view of a menu command (401-422 but 412), or null.
const ViewCommand* viewCommand(int command);
// The view a navigation row opens (a row that opens no view gives an empty title).
ViewCommand navigationView(const NavEntry& entry);
