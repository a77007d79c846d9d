/*
 * Reads an update answer: reportsUpdate needs both flags true, and setUpdateInfo overwrites all
 * three texts, a missing one with an empty string.
 */
#include "frame/status_report.h"

void setUpdateInfo(UpdateInfo& info, const JsonValue& answer) {
    info.latestVersion = answer.get("latest_version").asString("");
    info.downloadUrl = answer.get("download_url").asString("");
    info.notes = answer.get("notes").asString("");
}

bool reportsUpdate(const JsonValue& answer) {
    return answer.get("ok").asBool(false) && answer.get("update_available").asBool(false);
}
