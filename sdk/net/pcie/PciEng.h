// The stream of a PCIe camera while it acquires: programs the board's
// controller (mode, start) and runs the read thread that reads each frame
// from the board's stream file straight into a front buffer of the device
// core; its destructor ends the thread and stops the board.
#pragma once
#include "platform/pcie/PcieBus.h"
#include "sdk/usb/Cam.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace zedra {

class PciCam;

class PciEng {
public:
    // bits: bits per pixel of the camera's current pixel format; the reader
    // reads the tap geometry and link configuration when the description
    // leaves them open.
    PciEng(std::shared_ptr<PciCam> cam, uint8_t bits, Cam::FrontFn getBuffer, Cam::FrameDoneFn frameDone);
    ~PciEng();
    PciEng(const PciEng&) = delete;
    PciEng& operator=(const PciEng&) = delete;

    // The start's result: 28 (the start command's bytes) or a failure.
    int32_t status() const { return status_; }
    // Flushes the board's stream (I/O control on the stream file).
    int32_t flush();

private:
    void loop();

    std::shared_ptr<PciCam> cam_;
    Cam::FrontFn getBuffer_;
    Cam::FrameDoneFn frameDone_;
    int32_t status_ = 0;
    std::atomic<bool> running_{true};
    std::unique_ptr<plat::PcieFile> stream_;
    std::thread thread_;
};

} // namespace zedra
