// The content of a "terminal" view window: a live session or the command console.
#pragma once
#include <windows.h>

struct ViewState;

// Creates the output pane and, by the session's settings, connects or offers the command line.
void buildTerminal(ViewState& state);
// The terminal's messages (output, session end, Run, pane colours, layout); false when the
// window's usual handling applies (WM_SIZE is laid out here and still passed on).
bool handleTerminalMessage(ViewState& state, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
void layoutTerminal(ViewState& state, int width, int height);
// Before the state is freed: unhooks the pane, ends the session and frees queued output.
void destroyTerminal(ViewState& state);
