#pragma once
#include <windows.h>

// The MDI client of the current frame window (null when no frame exists).
HWND frameMdiClient();
#include <string>

struct GraphRequest;

// Opens a new data view in the frame (sizes at 96 DPI); null when there is no frame.
HWND openView(const char* title, const char* viewKey, int width, int height);
// Opens a new MDI child: a data view of viewKey, or the graph when one is given.
HWND openChild(const std::string& title, const char* viewKey, int width, int height, const GraphRequest* graph);
// Makes theme index current: brushes, frame, tree and every open list, then saves it.
void selectTheme(int index);

// The frame's keyboard for a message of its loop: the header accelerators, the active view's own keys
// and the MDI system keys. True when the message was taken.
bool translateFrameKeys(MSG& msg);
// A view window changed its placement (or went away); the frame's header follows.
void noteChildPlaced();
