// A live graph: an MDI child that draws the last ten minutes of the status poll for one interface
// ("Traffic: <name>", Rx and Tx) or for the router ("CPU and Memory").
#pragma once
#include <windows.h>

#include <string>

#include "views/mdi_child_win32.h"

struct AppSession;

enum class GraphKind { Traffic, Resources };

struct GraphRequest {
    GraphKind kind;
    std::string interfaceName;  // Traffic only
};

struct GraphState : MdiChildState {
    GraphState() : MdiChildState(ChildKind::Graph) {}
    AppSession* session = nullptr;
    HWND window = nullptr;
    GraphKind kind = GraphKind::Traffic;
    std::string interfaceName;
};

GraphState* graphState(HWND window);

// Opens the graph in the frame (an existing one of the same kind and name is brought forward).
HWND openGraph(const GraphRequest& request);

// WM_CREATE of a graph window, and its procedure afterwards (the MDI child class hands them over).
LRESULT createGraphWindow(HWND window, AppSession* session, const GraphRequest& request);
LRESULT graphWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A new poll arrived: graph windows draw it.
void showNewSamples(HWND child);
