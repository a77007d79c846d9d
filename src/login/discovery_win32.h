#pragma once
#include <windows.h>
#include <atomic>

#include "app/messages.h"

extern std::atomic<bool> discoveryRunning;
extern std::atomic<HWND> discoveryTarget;

void startDiscoveryThread();
// Clears the running flag and the target, joins the listener (about 500 ms at most).
void stopDiscoveryThread();
