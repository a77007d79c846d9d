// What other windows reach of a data view window.
#pragma once
#include <windows.h>

// The list view of a view window, or null (another window, a terminal, or a view going away).
HWND viewListOf(HWND window);
// Extended list styles from the grid-line setting; list colours from the current theme.
void styleViewList(HWND list);
void colourViewList(HWND list);
// Writes telemetry rates into the shown rows of an "interfaces" view in place: no reload, no re-filter.
class JsonValue;
void showLiveRates(HWND window, const JsonValue& telemetry);
