// A view's column widths and order, kept per view key in the settings file.
#pragma once

struct ViewState;

// Saves what the list shows now under the view's key (before its columns are replaced or it closes).
void rememberColumnLayout(const ViewState& state);
// Puts back what was saved for the view's key, scaled to the screen's DPI.
void restoreColumnLayout(ViewState& state);
