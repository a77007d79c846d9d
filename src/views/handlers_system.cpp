// Views of the system answers: resources, clock, quick set, users, packages,
// files, partitions and the log.
#include <string>

#include "views/view_format.h"
#include "views/view_handlers.h"

namespace {

// The percent sign is joined on after the fallback, so an answer without a load reads "0%" instead
// of a lone sign.
std::string cpuLoad(const JsonValue& answer) { return answer.get("cpu_pct").asString("0") + "%"; }

// Both counts are kilobytes and default to 0, so the pair is built even when the answer lacks one
// of them. storagePair reuses the same formatter for disk counts.
std::string memoryPair(const JsonValue& answer) {
    return memoryPairText(answer.get("mem_used_kb").asNumber(0), answer.get("mem_total_kb").asNumber(0));
}

std::string storagePair(const JsonValue& answer) {
    return memoryPairText(answer.get("disk_used_kb").asNumber(0), answer.get("disk_total_kb").asNumber(0));
}

std::string uptime(const JsonValue& answer) { return uptimeText(wholeNumber(answer.get("uptime_sec").asNumber(0))); }

std::string ntpState(const JsonValue& answer) {
    return std::string(flagText(answer.get("ntp_enabled"), "Enabled", "Disabled"));
}

// A row either names the answer key its value comes from, with an optional fallback text, or
// leaves both as {} and names a function. The function gets the whole answer because it may need
// two fields, as memoryPair does with mem_used_kb and mem_total_kb.
constexpr PropertyRow kResourceRows[] = {
    {"Hostname", "hostname", "TessalyOS"},
    {"Version", "version", "3.4.15"},
    {"Board / Hardware", "board"},
    {"Architecture", "arch", "x86_64"},
    {"Kernel", "kernel"},
    {"Primary MAC", "mac"},
    {"CPU Load", {}, {}, cpuLoad},
    {"Memory Used / Total", {}, {}, memoryPair},
    {"Storage Used / Total", {}, {}, storagePair},
    {"Uptime", {}, {}, uptime},
    {"System Clock", "clock"},
    {"Device ID", "device_id"},
};

constexpr PropertyRow kClockRows[] = {
    {"Clock", "clock"},
    {"Time zone", "zonename"},
    {"NTP", {}, {}, ntpState},
    {"NTP servers", "ntp_servers"},
};

// The hostname fallback repeats the one in kResourceRows; change both together or the two views
// will name the same router differently.
constexpr PropertyRow kQuicksetRows[] = {
    {"Hostname", "hostname", "TessalyOS"},
    {"Management address", "mgmt_ip"},
    {"Uplink interface", "uplink_dev"},
    {"Uplink gateway", "uplink_gw"},
    {"LAN IP", "lan_ip"},
    {"DNS Servers", "dns"},
};

// Five keys for six columns: userRows writes the flag cell first, so username lands in cell 1. A
// user without a group shows "read".
constexpr CellField kUserCells[] = {{"username"}, {"group", "read"}, {"allowed_address"}, {"comment"}, {"shell"}};
constexpr CellField kPackageCells[] = {{"name"}, {"version"}};
constexpr CellField kPartitionCells[] = {{"device"}, {"mount"}, {"size"}, {"used"}, {"avail"}, {"pct"}};

}  // namespace

void resourceRows(const JsonValue& answer, ViewTable& table) { appendPropertyRows(answer, kResourceRows, table); }
void clockRows(const JsonValue& answer, ViewTable& table) { appendPropertyRows(answer, kClockRows, table); }
void quicksetRows(const JsonValue& answer, ViewTable& table) { appendPropertyRows(answer, kQuicksetRows, table); }

void userRows(const JsonValue& answer, ViewTable& table) {
    const JsonValue& users = answer.get("users");
    for (size_t i = 0; i < users.size(); ++i) {
        const JsonValue& user = users.at(i);
        RowBuilder row(table);
        // The flag must come before appendCells, which adds the remaining cells to the same row.
        row.cell(flagText(user.get("disabled"), "X", ""));
        appendCells(row, user, kUserCells);
    }
}

const ArrayRows kPackageList{"packages", kPackageCells};

// Rows and file entries stay in step: entry i belongs to row i.
void fileRows(const JsonValue& answer, ViewTable& table) {
    const JsonValue& items = answer.get("items");
    for (size_t i = 0; i < items.size(); ++i) {
        const JsonValue& item = items.at(i);
        RowBuilder(table)
            .cell(item.get("name"))
            .cell(item.get("type"))
            .cell(sizeText(item.get("size").asNumber(0)))
            .cell(item.get("modified"))
            .cell(item.get("dir"));
        // A flag missing from the answer counts as false, so the entry is marked neither removable
        // nor restorable.
        table.addFileEntry(
            {item.get("path").asString(""), item.get("removable").asBool(false), item.get("restorable").asBool(false)});
    }
}

const ArrayRows kPartitionList{"partitions", kPartitionCells};

// Empty lines are skipped and do not take a number.
void logRows(const JsonValue& answer, ViewTable& table) {
    const JsonValue& lines = answer.get("lines");
    size_t number = 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The text may point into scratch, so scratch is declared first and has to live until the
        // cell is added.
        JsonScratch scratch;
        std::string_view text = lines.at(i).textView("", scratch);
        // Skipping before number++ keeps the count unbroken: "a", "", "b" become 1 a and 2 b.
        if (text.empty()) continue;
        RowBuilder(table).cell(std::to_string(number++)).cell(text);
    }
}
