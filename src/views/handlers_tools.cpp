// Views of the tools answers: netwatch, IP scan and torch.
#include "views/view_handlers.h"

namespace {

constexpr CellField kNetwatchCells[] = {{"host"}, {"status"}, {"rtt_ms"}, {"interval"}, {"comment"}};
constexpr CellField kScanCells[] = {{"ip"}, {"mac"}, {"dev"}, {"state"}};
constexpr CellField kTorchCells[] = {{"proto"}, {"src"}, {"dst"}, {"sport"}, {"dport"}, {"bytes"}};

}  // namespace

void netwatchRows(const JsonValue& answer, ViewTable& table) {
    appendArrayRows(answer, "items", kNetwatchCells, table);
}

void ipScanRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, "hosts", kScanCells, table); }

void torchRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, "flows", kTorchCells, table); }
