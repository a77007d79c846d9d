/*
 * Turns fault texts into Fault records, keeps them in a shared table and works out what they mean
 * for one request. Text goes through parseFault, which checks it against kKinds and stores a
 * normalised copy; applyFaultControl does this for a whole control message before it touches the
 * table. planFaults then folds the entries that match a request key into one FaultPlan, where
 * delays combine and a single answer-changing fault survives. The functions that take a FaultTable
 * lock its mutex themselves, so a caller must not already hold it.
 */
#include "faults.h"

#include <algorithm>
#include <cctype>

namespace {

// needsValue refuses a bare kind, allowsValue decides whether "=VALUE" may follow, and
// defaultValue fills in when it is left out: "*:garbage" gets 256, while "*:delay" is refused. A
// row that needs a value must also allow one, or no text could pass parseFault.
struct KindName {
    const char* name;
    FaultKind kind;
    bool needsValue;
    bool allowsValue;
    long defaultValue;
};

// A new kind needs a row here to be parsed. If it replaces the answer it must also be listed in
// changesAnswer, or planFaults passes over it.
constexpr KindName kKinds[] = {
    {"delay", FaultKind::Delay, true, true, 0},
    {"status", FaultKind::Status, true, true, 0},
    {"redirect", FaultKind::Redirect, false, false, 0},
    {"html", FaultKind::Html, false, false, 0},
    {"empty", FaultKind::Empty, false, false, 0},
    {"garbage", FaultKind::Garbage, false, true, 256},
    {"raw-garbage", FaultKind::RawGarbage, false, true, 256},
    {"truncate", FaultKind::Truncate, false, false, 0},
    {"huge", FaultKind::Huge, true, true, 0},
    {"drop", FaultKind::Drop, false, false, 0},
    {"telemetry-slow", FaultKind::TelemetrySlow, true, true, 0},
    {"ws-close", FaultKind::WsClose, false, false, 0},
    {"ws-oversized", FaultKind::WsOversized, false, false, 0},
    {"chunked-cut", FaultKind::ChunkedCut, false, false, 0},
    {"comma-flood", FaultKind::CommaFlood, false, true, 47000000},
    {"ws-flood", FaultKind::WsFlood, false, true, 200000},
};

// Returns a view into the same characters, so the result lives only as long as the text behind s.
// Text made only of blanks becomes empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool parseNumber(std::string_view text, long& value) {
    // Twelve digits at most, so the largest result is 999999999999 and a 64-bit long cannot
    // overflow in the loop. Signs and blanks are refused as non-digits.
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Picks out the kinds that compete for the one answer slot in FaultPlan. The others only add a
// delay or act on the websocket, so they can apply side by side.
bool changesAnswer(FaultKind kind) {
    switch (kind) {
        case FaultKind::Status:
        case FaultKind::Redirect:
        case FaultKind::Html:
        case FaultKind::Empty:
        case FaultKind::Garbage:
        case FaultKind::RawGarbage:
        case FaultKind::Truncate:
        case FaultKind::ChunkedCut:
        case FaultKind::CommaFlood:
        case FaultKind::Huge:
        case FaultKind::Drop: return true;
        default: return false;
    }
}

}  // namespace

// Writes to fault only after every check has passed, so a refused text leaves it as it was and
// sets error instead.
bool parseFault(std::string_view text, Fault& fault, std::string& error) {
    text = trim(text);
    // Splits at the last colon. In "a:b:drop" the key is then "a:b", which the character check
    // below refuses, so a key can't hold a colon.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        error = "fault needs KEY:KIND[=VALUE]: " + std::string(text);
        return false;
    }
    std::string_view key = text.substr(0, colon), kindText = text.substr(colon + 1), valueText;
    size_t eq = kindText.find('=');
    bool hasValue = eq != std::string_view::npos;
    if (hasValue) {
        valueText = kindText.substr(eq + 1);
        kindText = kindText.substr(0, eq);
    }
    // Blanks inside the text are not trimmed: "ws :drop" fails here because its key ends in a
    // space. A '*' is accepted in any position, but planFaults compares keys whole and does not
    // treat it as a pattern.
    for (char c : key)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '*')) {
            error = "bad fault key: " + std::string(key);
            return false;
        }
    const KindName* found = nullptr;
    for (const KindName& k : kKinds)
        if (kindText == k.name) found = &k;
    if (!found) {
        error = "unknown fault kind: " + std::string(kindText);
        return false;
    }
    // Starts from the default, which parseNumber overwrites only when a value was given.
    // "k:drop=1" fails because drop allows no value, and "k:delay=" fails because the number is
    // empty.
    long value = found->defaultValue;
    if ((found->needsValue && !hasValue) || (hasValue && !found->allowsValue) ||
        (hasValue && !parseNumber(valueText, value))) {
        error = "bad value for fault " + std::string(text);
        return false;
    }
    // Keeps the code at three digits.
    if (found->kind == FaultKind::Status && (value < 100 || value > 999)) {
        error = "status must be 100 to 999";
        return false;
    }
    if ((found->kind == FaultKind::Garbage || found->kind == FaultKind::RawGarbage) && value > 64L * 1024 * 1024) {
        error = "garbage is limited to 64 MiB";
        return false;
    }
    if ((found->kind == FaultKind::Huge || found->kind == FaultKind::CommaFlood) && value > 1024L * 1024 * 1024) {
        error = std::string(found->name) + " is limited to 1 GiB";
        return false;
    }
    if (found->kind == FaultKind::WsFlood && value > 10000000) {
        error = "ws-flood is limited to 10,000,000 frames";
        return false;
    }
    fault.key = key;
    fault.kind = found->kind;
    fault.value = value;
    fault.text.assign(key);
    fault.text.append(":").append(found->name);
    // Spells out the value in use, default included: "k:garbage" is listed as "k:garbage=256". An
    // explicit zero is kept too, so "k:delay=0" stays as written.
    if (found->allowsValue && (hasValue || value)) fault.text.append("=").append(std::to_string(value));
    return true;
}

void addFault(FaultTable& table, Fault fault) {
    std::lock_guard<std::mutex> guard(table.lock);
    table.faults.push_back(std::move(fault));
}

void clearFaults(FaultTable& table) {
    std::lock_guard<std::mutex> guard(table.lock);
    table.faults.clear();
}

// Copies the texts under the lock, so the caller can use them while other threads change the
// table.
std::vector<std::string> listFaults(FaultTable& table) {
    std::lock_guard<std::mutex> guard(table.lock);
    std::vector<std::string> texts;
    for (const Fault& f : table.faults) texts.push_back(f.text);
    return texts;
}

// Walks the table in insertion order, which decides ties between faults. With no match the plan
// keeps its defaults: no delay and no replaced answer.
FaultPlan planFaults(FaultTable& table, const std::string& requestKey) {
    std::lock_guard<std::mutex> guard(table.lock);
    FaultPlan plan;
    bool answerIsExact = false;
    for (const Fault& f : table.faults) {
        bool exact = f.key == requestKey;
        if (!exact && f.key != "*") continue;
        switch (f.kind) {
            // The longest delay wins rather than the sum: "*:delay=100" with "login:delay=300"
            // gives 300 for login and 100 for the other keys.
            case FaultKind::Delay: plan.delayMs = std::max(plan.delayMs, f.value); break;
            case FaultKind::TelemetrySlow:
                // The request key is tested as well as the fault's own key, so "*:telemetry-slow"
                // slows telemetry and nothing else. The ws kinds below follow the same pattern.
                if (requestKey == "telemetry") plan.delayMs = std::max(plan.delayMs, f.value);
                break;
            case FaultKind::WsClose:
                if (requestKey == "ws") plan.wsClose = true;
                break;
            case FaultKind::WsOversized:
                if (requestKey == "ws") plan.wsOversized = true;
                break;
            case FaultKind::WsFlood:
                if (requestKey == "ws") plan.wsFloodFrames = f.value;
                break;
            // With "*:drop", "login:status=500" and "*:empty" in that order, login gets the 500,
            // since the later "*" entry can't replace an exact one; another key gets the empty
            // answer.
            default:
                // Later faults win; a fault for this exact key wins over "*".
                if (changesAnswer(f.kind) && (exact || !answerIsExact)) {
                    plan.hasAnswer = true;
                    plan.answer = f;
                    answerIsExact = exact;
                }
        }
    }
    return plan;
}

// "a:drop,clear,b:empty" leaves just b:empty in the table. Items ahead of a "clear" must still
// parse, or the whole text is refused.
bool applyFaultControl(FaultTable& table, std::string_view text, std::string& error) {
    // Parse everything first so a bad item changes nothing.
    std::vector<Fault> parsed;
    bool clearFirst = false, any = false;
    while (!text.empty()) {
        size_t end = text.find_first_of(",\n");
        std::string_view one = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank items are skipped, so a trailing newline or a doubled comma does no harm; text
        // with nothing else in it ends in "no fault given".
        if (one.empty()) continue;
        any = true;
        if (one == "clear") {
            clearFirst = true;
            parsed.clear();  // "clear" drops what came before it too
            continue;
        }
        Fault f;
        if (!parseFault(one, f, error)) return false;
        parsed.push_back(std::move(f));
    }
    if (!any) {
        error = "no fault given";
        return false;
    }
    // One lock covers both the clearing and the adding, so planFaults sees either the old set or
    // the new one, never a half-filled table.
    std::lock_guard<std::mutex> guard(table.lock);
    if (clearFirst) table.faults.clear();
    for (Fault& f : parsed) table.faults.push_back(std::move(f));
    return true;
}
