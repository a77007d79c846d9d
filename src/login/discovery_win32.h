#pragma once
#include <windows.h>
#include <atomic>

constexpr UINT WM_NEIGHBORS_CHANGED = WM_APP + 1;

extern std::atomic<bool> discoveryRunning;
extern std::atomic<HWND> discoveryTarget;

void startDiscoveryThread();
// Clears the running flag and the target, joins the listener (about 500 ms at most).
void stopDiscoveryThread();
