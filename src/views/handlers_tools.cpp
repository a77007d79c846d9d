// Views of the tools answers: netwatch, IP scan and torch.
#include "views/view_handlers.h"

namespace {

constexpr CellField kNetwatchCells[] = {{"host"}, {"status"}, {"rtt_ms"}, {"interval"}, {"comment"}};
constexpr CellField kScanCells[] = {{"ip"}, {"mac"}, {"dev"}, {"state"}};
constexpr CellField kTorchCells[] = {{"proto"}, {"src"}, {"dst"}, {"sport"}, {"dport"}, {"bytes"}};

}  // namespace

const ArrayRows kNetwatchList{"items", kNetwatchCells};

const ArrayRows kIpScanList{"hosts", kScanCells};

const ArrayRows kTorchList{"flows", kTorchCells};
