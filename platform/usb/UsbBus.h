// Host side of the USB layer: the bus lists device interfaces and driver
// device names and opens device files; an open device carries control
// transfers, bulk transfers and (kernel-driver files) I/O control requests.
// The process uses one bus, chosen by platform/backend/Backends.h: libusb, or
// the simulated hub in a simulated run (ZEDRA_SIM), unless a test sets another.
#pragma once
#include "platform/sync/Event.h"
#include "platform/usb/UsbTypes.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zedra::plat {

inline constexpr uint32_t kUsbInfinite = 0xFFFFFFFFu;

// One submitted bulk transfer. Its completion event is set once it is done,
// so callers can wait for several transfers and their own events at once.
class UsbTransfer {
public:
    virtual ~UsbTransfer() = default;
    virtual Event& completion() = 0;
    bool done() { return completion().isSet(); }
    virtual UsbResult result() const = 0; // valid once done
};

// Waits until the transfer is done, the abort event is set or the time-out
// passes. Returns the transfer's result, ERROR_OPERATION_ABORTED for an abort,
// or ERROR_IO_PENDING when the time ran out with the transfer still pending.
UsbResult usbWait(UsbTransfer& t, uint32_t timeoutMs, Event* abort = nullptr);

class UsbDevice {
public:
    virtual ~UsbDevice() = default;
    virtual UsbAttach attach() const = 0;
    virtual UsbDeviceInfo info() const = 0;
    virtual bool gone() const = 0;

    // WinUSB-style operations.
    virtual UsbResult control(const UsbSetup& setup, uint8_t* data) = 0;
    virtual void setControlTimeout(uint32_t ms) = 0;
    virtual void setRawIo(uint8_t endpoint, bool on) = 0;
    virtual UsbResult deviceDescriptor(uint8_t out[18]) = 0;
    virtual std::shared_ptr<UsbTransfer> submitBulkIn(uint8_t endpoint, uint8_t* buf, uint32_t len) = 0;
    virtual UsbResult writePipe(uint8_t endpoint, const uint8_t* data, uint32_t len) = 0;
    virtual UsbResult abortPipe(uint8_t endpoint) = 0;
    virtual UsbResult resetPipe(uint8_t endpoint) = 0;

    // Kernel-driver device files: device I/O control.
    virtual UsbResult ioctl(uint32_t code, const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t outLen) = 0;
};

class UsbBus {
public:
    virtual ~UsbBus() = default;
    // Interface paths of present devices in a device interface class
    // ("{guid}"), in enumeration order.
    virtual std::vector<std::u16string> interfacePaths(const std::u16string& classGuid) = 0;
    // Whether a kernel-driver device name ("orvocam-N-pppp") exists.
    virtual bool driverNameExists(const std::u16string& name) = 0;
    // Opens a device file exclusively: an interface path, or "\\.\<driver name>".
    // On failure returns null and sets the Windows error.
    virtual std::shared_ptr<UsbDevice> open(const std::u16string& file, uint32_t* error) = 0;
};

UsbBus& usbBus();
// Replaces the process's bus (tests); null restores the chosen back-end.
void setUsbBus(UsbBus* bus);

// Kernel-driver I/O control codes.
enum : uint32_t {
    kIoctlVendorRequest = 0x222059,
    kIoctlReadPipe = 0x22204E,
    kIoctlWritePipe = 0x222051,
    kIoctlAbortPipe = 0x22203D,
    kIoctlResetPipe = 0x222035,
    kIoctlResetPort = 0x222031,
    kIoctlIsGone = 0x2220AC,
    kIoctlDeviceDescriptor = 0x222004,
    kIoctlInterfaceState = 0x2220A0,
    kIoctlSetInterface = 0x222040,
    kIoctlInterfaceCommit = 0x2220A4,
};

} // namespace zedra::plat
