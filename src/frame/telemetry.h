// The latest telemetry document the frame received; it outlives the frame.
// GUI thread only.
#pragma once
#include "json/json.h"

JsonDocument& lastTelemetry();
