// The one session object of the process: owned by the session loop, handed to the login window
// and each frame as a creation parameter, and from the frame to its views. Portable.
#pragma once
#include <string>

#include "frame/live_history.h"
#include "frame/status_report.h"
#include "json/json.h"
#include "net/session.h"

struct AppSession {
    // Filled by the sign-in; the frame, its views and their workers read it (workers through
    // a RouterCall copy).
    RouterSession router;
    // The latest telemetry the frame received; it outlives the frame. GUI thread only.
    JsonDocument lastTelemetry;
    // The last ten minutes of the status poll, for the live graphs; a new frame starts it empty.
    // GUI thread only.
    LiveHistory liveHistory;
    // What the last update check that found an update reported; outlives the frame. GUI thread only.
    UpdateInfo updateInfo;
    // The pin last accepted in the login window; a later login window starts with it.
    std::string pinnedKeyText;
};
