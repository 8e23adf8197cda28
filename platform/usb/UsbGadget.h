// The device side of a USB connection: what a device plugged into the bus
// answers. Simulated devices implement it; the bus calls it.
#pragma once
#include "platform/usb/UsbTypes.h"
#include <array>
#include <cstdint>
#include <functional>

namespace zedra::plat {

// How a device answers a control request.
struct GadgetReply {
    // Garbled: the transfer fails and the back-end reports no error code.
    enum Kind { Ack, Stall, NoAnswer, Garbled } kind = Ack;
    uint32_t length = 0; // bytes delivered (IN) or accepted (OUT)
    static GadgetReply ack(uint32_t n) { return {Ack, n}; }
    static GadgetReply stall() { return {Stall, 0}; }
    static GadgetReply noAnswer() { return {NoAnswer, 0}; }
    static GadgetReply garbled() { return {Garbled, 0}; }
};

class UsbGadget {
public:
    virtual ~UsbGadget() = default;
    // data holds setup.length bytes: filled by the device for IN, read for OUT.
    virtual GadgetReply control(const UsbSetup& setup, uint8_t* data) = 0;
    virtual std::array<uint8_t, 18> deviceDescriptor() const = 0;
    // Bulk IN on an endpoint (bit 7 set). Returns the bytes delivered, or
    // -1 while the device has nothing to send on that endpoint.
    virtual int32_t bulkIn(uint8_t endpoint, uint8_t* data, uint32_t length) = 0;
    // Bulk OUT; returns the bytes accepted or -1 for a stall.
    virtual int32_t bulkOut(uint8_t endpoint, const uint8_t* data, uint32_t length) = 0;
    // The host opened or released the device file (exclusive-open bookkeeping).
    virtual void hostOpened() {}
    virtual void hostClosed() {}
    // Another process holds the device: opening it is refused.
    virtual bool heldElsewhere() const { return false; }
    // Pipe reset on an endpoint, as seen by the device.
    virtual void pipeReset(uint8_t /*endpoint*/) {}
    // The bus hands the device a function to call when it has new bulk data.
    virtual void connectHost(std::function<void()> /*dataReady*/) {}
};

} // namespace zedra::plat
