// Texts the views and the status line build from router numbers. Portable.
// Each result fits the fixed buffer it is written into (64 or 96 bytes); a value
// too long for it is cut, never written past the end.
#pragma once
#include <cstdint>
#include <string>

// Decimal thresholds: bps, kbps, Mbps, Gbps.
std::string rateText(double bitsPerSecond);
// Binary thresholds: B, KiB, MiB.
std::string sizeText(double bytes);
// "Dd HH:MM:SS"; a negative count shows as 0.
std::string uptimeText(int64_t seconds);
// "U MiB / T MiB" from two kibibyte counts.
std::string memoryPairText(double usedKib, double totalKib);

// A router number as a whole 64-bit value, truncated toward zero. NaN, the
// infinities and values outside the 64-bit range give 0.
int64_t wholeNumber(double value);
