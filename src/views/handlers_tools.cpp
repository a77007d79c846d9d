// Views of the tools answers: netwatch, IP scan and torch.
#include "views/view_handlers.h"

namespace {

constexpr CellField kNetwatchCells[] = {{"host"}, {"status"}, {"rtt_ms"}, {"interval"}, {"comment"}};
constexpr CellField kScanCells[] = {{"ip"}, {"mac"}, {"dev"}, {"state"}};
constexpr CellField kTorchCells[] = {{"proto"}, {"src"}, {"dst"}, {"sport"}, {"dport"}, {"bytes"}};

}  // namespace

const ArrayRows kNetwatchList{"items", kNetwatchCells};
void netwatchRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, kNetwatchList, table); }

const ArrayRows kIpScanList{"hosts", kScanCells};
void ipScanRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, kIpScanList, table); }

const ArrayRows kTorchList{"flows", kTorchCells};
void torchRows(const JsonValue& answer, ViewTable& table) { appendArrayRows(answer, kTorchList, table); }
