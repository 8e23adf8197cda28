/*
 * Backs the device interface with event forwarding, which runs the owner's callback on the raising
 * thread and drops the event when none is set.
 */
#include "sdk/usb/Cam.h"
#include "sdk/runtime/Trace.h"

namespace zedra {

Cam::Cam() = default;

Cam::~Cam() { ZTRACE_VERBOSE("%s", "~Cam"); }

void Cam::EvtCallback(uint32_t code) {
    ZTRACE_DEBUG("%s: evt = 0x%x", "EvtCallback", code);
    if (eventCallback) eventCallback(code, 0, nullptr);
}

void Cam::EvtCallback(uint32_t code, uint32_t length, const void* data) {
    ZTRACE_DEBUG("%s: evt = 0x%x, len = %u", "EvtCallback", code, length);
    if (eventCallback) eventCallback(code, length, data);
}

// Bit 56 of the model flag becomes bit 16 of the answer (56 - 40 = 16).
uint32_t Cam::GetCaps() const { return model ? uint32_t((model->flag >> 40) & 0x10000) : 0; }

} // namespace zedra
