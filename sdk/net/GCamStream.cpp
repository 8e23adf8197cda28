// Starting and stopping a channel's stream engine, and giving front buffers
// back to the packet driver.
#include "sdk/net/GCam.h"
#include "platform/time/Clock.h"
#include "sdk/net/GEng.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"

namespace zedra {

int32_t GCam::start(const GStreamSetup& setup)
{
    std::shared_ptr<GEng> eng = engine();
    int32_t hr = 0;
    if (!eng) {
        eng = std::make_shared<GEng>(*this, setup);
        hr = eng->result();
        if (hr < 0) {
            ZTRACE_DEBUG("%s: hr = 0x%08x", "start", uint32_t(hr));
            return hr;
        }
        std::lock_guard lock(engM_);
        eng_ = eng;
    }
    ++engGen_; // the watchdog starts over with this stream
    hr = eng->driverPath() ? 1 : 0;
    if (processConfig().drvTime && eng->driverPath()) eng->putDriver(gige::kStreamTiming, 1);
    ZTRACE_DEBUG("%s: hr = 0x%08x", "start", uint32_t(hr));
    return hr;
}

int32_t GCam::stop()
{
    std::shared_ptr<GEng> eng;
    {
        std::lock_guard lock(engM_);
        eng.swap(eng_);
    }
    if (!eng) {
        ZTRACE_DEBUG("%s: sfalse", "stop");
        return ZC_S_FALSE;
    }
    ZTRACE_DEBUG("%s: %p", "stop", static_cast<void*>(eng.get()));
    StreamStats s;
    eng->statistics(s);
    {
        std::lock_guard lock(engM_);
        saved_ = s;
    }
    return 0; // the engine goes with its last holder
}

int32_t GCam::cycle(FrontBuffer* const* buffers, uint32_t count)
{
    const std::shared_ptr<GEng> eng = engine();
    if (!eng) return ZC_E_UNEXPECTED;
    return eng->cycle(buffers, count);
}

} // namespace zedra
