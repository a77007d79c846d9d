#pragma once
#include <windows.h>
#include <atomic>

#include "app/messages.h"

extern std::atomic<bool> discoveryRunning;
extern std::atomic<HWND> discoveryTarget;
// Set by the listener when it posts an update notice, cleared by the window as it
// handles one: a datagram flood queues one notice, not thousands.
extern std::atomic<bool> neighborsNoticePending;

void startDiscoveryThread();
// Clears the running flag and the target, joins the listener (about 500 ms at most).
void stopDiscoveryThread();
