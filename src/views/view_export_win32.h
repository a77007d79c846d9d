// A view list's context menu and its Export CSV.
#pragma once
#include <windows.h>

#include <string>

struct ViewState;

// The menu's items: Copy Row, Copy All, Export CSV..., Refresh (the view's command ids).
HMENU createListMenu();
// WM_CONTEXTMENU from the list: at the pointer, or below the selected row for the keyboard (-1).
void showListMenu(ViewState& state, LPARAM position);
// The shown rows in display order and the columns in header order, as the CSV file holds them.
std::string shownRowsCsv(const ViewState& state);
// Asks where to save and writes the file through a temporary one.
void exportCsv(ViewState& state);
