// White and black balance in the engine: storing a measured result and the
// per-colour sums a measurement hands over. The measurements themselves and
// AwbDue/ReportWhiteBalance are frame-path stages (PlStages.h).
#pragma once
#include "sdk/pipeline/PlEngine.h"

namespace zedra {

// Takes the gains (256 = 1.0) of a white-balance measurement: in
// temperature/tint mode converted to a temperature and tint (clamped into
// their ranges, the gains recomputed, when they fall outside), in RGB mode
// scaled so the largest is 128; stores them, rebuilds the tables and writes
// the configuration keys.
template <typename T>
void PL_PutWBGain(PlEngineT<T>* e, const WbGain& result);

// Sums and pixel counts per colour, red, green, blue.
template <typename T>
void BBInitApply(PlEngineT<T>* e, const double sums[3], const uint32_t counts[3]);
template <typename T>
void WBInitApply(PlEngineT<T>* e, const double sums[3], const uint32_t counts[3]);

} // namespace zedra
