/*
 * Holds one document, created on the first call and null until assigned.
 */
#include "frame/telemetry.h"

JsonDocument& lastTelemetry() {
    static JsonDocument document;
    return document;
}
