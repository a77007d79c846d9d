// Results the frame's workers hand to it. Portable.
#pragma once
#include <string>

#include "json/json.h"

// Posted with WM_STATUS_REPORT: the status line and the telemetry it came from.
struct StatusReport {
    std::string text;
    JsonDocument document;
};

// What the last update check that found an update reported; outlives the frame.
struct UpdateInfo {
    std::string latestVersion;
    std::string downloadUrl;
    std::string notes;
};
// Copies the three texts from an update answer.
void setUpdateInfo(UpdateInfo& info, const JsonValue& answer);
// Whether an update answer reports an update.
bool reportsUpdate(const JsonValue& answer);
