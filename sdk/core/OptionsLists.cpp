// Options over the lists the processing settings keep for the indexed
// families: the sequencer's exposure and gain steps, motor positions and the
// timed-trigger times.
#include "sdk/core/OptionTable.h"
#include "sdk/core/BaseImpl.h"

namespace zedra {

struct ListOptions {
    static constexpr OptionRow rows[] = {
        {51, notWiredPut, notWiredGet},
        {52, notWiredPut, notWiredGet},
        {98, notWiredPut, notWiredGet},
        {124, notWiredPut, notWiredGet},
        {opt::kSequencerExpoTime, notWiredPut, notWiredGet},
        {opt::kSequencerGain, notWiredPut, notWiredGet},
        {opt::kMotorPos, notWiredPut, notWiredGet},
        {opt::kTimedTriggerLow, notWiredPut, notWiredGet},
        {opt::kTimedTriggerHigh, notWiredPut, notWiredGet},
    };
};

std::span<const OptionRow> listOptionRows() { return ListOptions::rows; }

} // namespace zedra
