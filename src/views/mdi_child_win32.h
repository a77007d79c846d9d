// The MDI child class serves two kinds of window, chosen once at creation from the view key:
// data views (views/) and terminals (terminal/). Each keeps its own state in GWLP_USERDATA,
// both starting with this header.
#pragma once
#include <windows.h>

struct AppSession;
struct GraphRequest;

enum class ChildKind { View, Terminal, Graph };

struct MdiChildState {
    explicit MdiChildState(ChildKind k) : kind(k) {}
    virtual ~MdiChildState() = default;
    const ChildKind kind;
    int dpi = 96;  // the DPI the window is laid out at
};

// What openView hands to a new child (the MDI creation parameter).
struct ViewCreation {
    const char* viewKey;  // null for a graph
    AppSession* session;
    const GraphRequest* graph = nullptr;
};

MdiChildState* mdiChildState(HWND window);

// The part of a DPI change every kind shares: the new DPI kept, the children's fonts, the window's
// place (the suggested one, or its own scaled); returns the DPI it was laid out at.
int applyChildDpi(MdiChildState& state, HWND window, WPARAM wParam, LPARAM suggested);
