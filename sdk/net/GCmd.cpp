/*
 * Hands a request's result to its waiter and sets up each queue's time-out and retry limit from
 * the process configuration.
 */
#include "sdk/net/GCmd.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"

namespace zedra {

void GRes::finish(int32_t code)
{
    if (code < 0) ZTRACE_DEBUG("%s: result = 0x%08x", "gres_res", uint32_t(code));
    // Stored before the event is set, so a woken waiter reads the final code.
    result_ = code;
    done_.set();
}

GQueue::GQueue()
{
    const ProcessConfig& c = processConfig();
    timeout_ = c.gvcpTimeout ? c.gvcpTimeout : 15;
    const uint16_t r = c.gvcpRetry.load();
    // A configured 0 or 1 gives 4.
    retry_ = r >= 2 ? r : 4;
}

GQueue::~GQueue() = default;

uint32_t gigeFactor() { return (traceFlags() & kTraceMaintenance) ? 2 : 1; }

} // namespace zedra
