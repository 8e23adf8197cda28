// The hardware-event thread: reads the packets the camera sends on its event
// pipe (exposure start and stop, trigger ready, trigger input, focus changes)
// and raises them as camera events.
#include "platform/time/Clock.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/StreamState.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

namespace {
constexpr uint8_t kEventPipe = 2;
constexpr uint32_t kPacketMax = 256;
constexpr uint64_t kFocusMotor = mflag::bit(37);

uint32_t le32(const uint8_t* p, uint32_t length, uint32_t offset)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4 && offset + i < length; ++i) v |= uint32_t(p[offset + i]) << (8 * i);
    return v;
}
} // namespace

bool BaseImpl::wantsEventThread() const
{
    return !isRemote() && hwEvents_ && (model_->flag & mflag::kHwEvent);
}

void BaseImpl::hwEventPacket(const uint8_t* p, uint32_t length)
{
    if (length == 0) return;
    const uint8_t type = p[0];
    if (type == 0xFF) return; // filler, as a fed pipe sends
    // Motor and focus-value reports belong to the lens controller.
    if ((type == 3 || type == 4) && lensControl()) {
        LensEvent(p, length);
        return;
    }
    if (model_->flag & kFocusMotor) {
        // Any report of a focus-motor camera means: look at the position again.
        const int32_t pos = dev_ ? dev_->get_FocusPos() : 0;
        ZTRACE_DEBUG("%s: CheckFocusPos, %hu", "thread_event", uint16_t(pos));
        if (pos != st_->lastFocus) {
            st_->lastFocus = pos;
            EvtCallback(0x84);
        }
        return;
    }
    const uint32_t value = le32(p, length, 1);
    switch (type) {
    case 1:
        ZTRACE_VERBOSE("%s: expo start, %u", "thread_event", value);
        EvtCallback(0x4000);
        break;
    case 2:
        ZTRACE_VERBOSE("%s: expo stop, %u", "thread_event", value);
        EvtCallback(0x4001);
        break;
    case 3:
        ZTRACE_VERBOSE("%s: trigger allow", "thread_event");
        EvtCallback(0x4002);
        break;
    case 4:
        ZTRACE_VERBOSE("%s: trigger in", "thread_event");
        EvtCallback(0x4004);
        break;
    case 0xEE: EvtCallback(0x4003); break;
    default: ZTRACE_DEBUG("%s: 0x%hhx", "thread_event", type); break;
    }
}

void BaseImpl::threadEvent()
{
    ZTRACE_DEBUG("%s: <--", "thread_event");
    StreamState& s = *st_;
    s.eventId = std::this_thread::get_id();
    uint8_t packet[kPacketMax];
    while (s.eventRunning.load()) {
        int32_t hr = EnsureOpen();
        if (hr >= 0) hr = dev_ ? dev_->ReadPipe(kEventPipe, packet, kPacketMax, &s.stopEvent) : ZC_E_INVALIDARG;
        if (hr < 0) {
            if (!s.eventRunning.load()) break; // the stop aborted the read
            ZTRACE_ERROR("%s: hr = 0x%08x", "thread_event", uint32_t(hr));
            if (hr == ZC_E_INVALIDARG) break;
            plat::sleepMs(2);
            continue;
        }
        hwEventPacket(packet, uint32_t(hr));
    }
    ZTRACE_DEBUG("%s: -->", "thread_event");
}

} // namespace zedra
