// The simulated HID guide adapter (device side).
#include "sim/hid/SimHidGuide.h"
#include "platform/hid/HidReports.h"
#include "platform/time/Clock.h"
#include "sim/bus/UsbHub.h"
#include "sdk/usb/St4Protocol.h"
#include "sdk/usb/UsbProtocol.h"

namespace zedra::sim {

namespace sp = st4proto;
using plat::GadgetReply;

// Copied under the lock, so the caller's list stays as it is while control adds pulses.
std::vector<SimHidGuide::Pulse> SimHidGuide::pulses() const
{
    std::lock_guard lock(mutex_);
    return pulses_;
}

uint32_t SimHidGuide::stateQueries() const
{
    std::lock_guard lock(mutex_);
    return stateQueries_;
}

void SimHidGuide::setStalled(bool on)
{
    std::lock_guard lock(mutex_);
    stalled_ = on;
}

// Serves two reports and stalls all other requests. The setup value holds the report type in its
// high byte and the report ID in its low byte, so 0x0203 is type 2, ID 3.
GadgetReply SimHidGuide::control(const plat::UsbSetup& s, uint8_t* d)
{
    std::lock_guard lock(mutex_);
    if (stalled_) return GadgetReply::stall();
    const uint8_t type = uint8_t(s.value >> 8), id = uint8_t(s.value);
    if (s.requestType == plat::hid::kRequestTypeOut && s.request == plat::hid::kSetReport && type == plat::hid::kOutputReport &&
        id == sp::kPulseReportId) {
        if (s.length != sp::kPulseReportBytes || d[0] != id) return GadgetReply::stall();
        // The duration comes low byte first: 0xF4, 0x01 is 500 ms.
        const Pulse p{d[1], uint16_t(d[2] | d[3] << 8)};
        pulses_.push_back(p);
        // A new pulse replaces the end time of a running one. After 500 ms sent at 1000, a pulse
        // of 100 ms sent at 1200 ends at 1300, not at 1600.
        runningUntilMs_ = plat::nowMs() + p.durationMs;
        return GadgetReply::ack(s.length);
    }
    if (s.requestType == plat::hid::kRequestTypeIn && s.request == plat::hid::kGetReport && type == plat::hid::kInputReport &&
        id == sp::kStateReportId) {
        if (s.length < sp::kStateReportBytes) return GadgetReply::stall();
        ++stateQueries_;
        d[0] = id;
        d[1] = plat::nowMs() < runningUntilMs_ ? 1 : 0;
        return GadgetReply::ack(sp::kStateReportBytes);
    }
    return GadgetReply::stall();
}

std::array<uint8_t, 18> SimHidGuide::deviceDescriptor() const
{
    // Two-byte fields are low byte first, so 0x00, 0x02 reads as USB 2.00.
    return {18, 1, 0x00, 0x02, 0, 0, 0, 64, uint8_t(sp::kHidVendorId), uint8_t(sp::kHidVendorId >> 8), uint8_t(sp::kHidProductId),
            uint8_t(sp::kHidProductId >> 8), 0x00, 0x01, 1, 2, 0, 1};
}

int plugHidGuide(std::shared_ptr<SimHidGuide> adapter)
{
    plat::UsbDeviceInfo info;
    info.vid = sp::kHidVendorId;
    info.pid = sp::kHidProductId;
    info.interfaceClasses.push_back(usbproto::kWinUsbClassGuid);
    return plat::usbHub().plug(std::move(adapter), info);
}

} // namespace zedra::sim
