// A USB camera's bulk frame stream from the host's side: the blocks a device
// sends (any length, any bytes, failed or cut-off transfers) read into one
// frame by the plain block accounting or the bridge chip's, and the trailer
// of a frame that arrived read as the Sony-sensor models read it. The input:
// a byte of set-up (framing, slot count), the block and frame sizes, then one
// record per transfer: a status byte, a length and the bytes sent.
#include "fuzz/FuzzInput.h"
#include "platform/time/Clock.h"
#include "platform/usb/UsbBus.h"
#include "sdk/usb/SensorFamilies.h"
#include "sdk/usb/models/CModel25.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace zedra;

class Transfer : public plat::UsbTransfer {
public:
    explicit Transfer(plat::UsbResult r) : r_(r) { done_.set(); }
    plat::Event& completion() override { return done_; }
    plat::UsbResult result() const override { return r_; }

private:
    plat::Event done_{true, false};
    plat::UsbResult r_;
};

// Answers each bulk read with the input's next record; once the input is
// used up the device is gone, which ends every read.
class Device : public plat::UsbDevice {
public:
    explicit Device(fuzz::Input& in) : in_(in) {}
    plat::UsbAttach attach() const override { return plat::UsbAttach::WinUsb; }
    plat::UsbDeviceInfo info() const override { return {}; }
    bool gone() const override { return in_.restSize() == 0; }
    plat::UsbResult control(const plat::UsbSetup&, uint8_t*) override { return plat::UsbResult::success(0); }
    void setControlTimeout(uint32_t) override {}
    void setRawIo(uint8_t, bool) override {}
    plat::UsbResult deviceDescriptor(uint8_t*) override { return plat::UsbResult::failure(plat::kErrGenFailure); }
    std::shared_ptr<plat::UsbTransfer> submitBulkIn(uint8_t, uint8_t* buf, uint32_t len) override
    {
        if (in_.restSize() == 0) return std::make_shared<Transfer>(plat::UsbResult::failure(plat::kErrDeviceNotConnected));
        const uint8_t status = in_.byte();
        if (status >= 0xF0) return std::make_shared<Transfer>(plat::UsbResult::failure(status == 0xFF ? plat::kErrOperationAborted : plat::kErrGenFailure));
        // Mostly whole blocks; otherwise the length the input gives, never more than asked.
        const uint32_t n = status < 0x80 ? len : std::min<uint32_t>(len, in_.u16());
        const uint32_t have = uint32_t(std::min<size_t>(n, in_.restSize()));
        if (have) std::memcpy(buf, in_.rest(), have);
        for (uint32_t i = 0; i < have; ++i) in_.byte();
        std::memset(buf + have, 0x5A, n - have);
        return std::make_shared<Transfer>(plat::UsbResult::success(n));
    }
    plat::UsbResult writePipe(uint8_t, const uint8_t*, uint32_t len) override { return plat::UsbResult::success(len); }
    plat::UsbResult abortPipe(uint8_t) override { return plat::UsbResult::success(0); }
    plat::UsbResult resetPipe(uint8_t) override { return plat::UsbResult::success(0); }
    plat::UsbResult ioctl(uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t) override
    {
        return plat::UsbResult::failure(plat::kErrInvalidFunction);
    }

private:
    fuzz::Input& in_;
};

// A camera's device class on the fuzzed device, its slot buffers set up as
// an open would.
template <class Base>
class Camera : public Base {
public:
    template <class... Args>
    Camera(std::shared_ptr<plat::UsbDevice> device, uint32_t blockSize, Args... args) : Base(args...)
    {
        this->blockSize_ = blockSize;
        this->dev_ = std::move(device);
        for (uint32_t i = 0; i < this->slots_; ++i)
            this->buffers_[i] = static_cast<uint8_t*>(std::aligned_alloc(256, (blockSize + 255) / 256 * 256));
    }
    ~Camera() override
    {
        this->dev_.reset(); // never in the handle map
        for (auto& b : this->buffers_) {
            std::free(b);
            b = nullptr;
        }
    }
};

const uint8_t kResolution = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static plat::ManualClock clock; // the pauses of a restart pass at once
    fuzz::Input in(data, size);
    const uint8_t setup = in.byte();
    const bool bridge = setup & 1;
    const uint32_t slots = 1 + ((setup >> 1) & 3);
    const uint32_t blockSize = 1 + in.u16() % 4096;
    const uint32_t frameSize = 1 + in.u16();
    auto device = std::make_shared<Device>(in);
    std::vector<uint8_t> frame(frameSize + 64, 0xEE); // 64 bytes of guard after the frame
    plat::Event stop(true, false);
    int32_t r;
    if (bridge) {
        Camera<C2630> cam(device, blockSize, &kResolution, uint8_t(2), nullptr, nullptr, u"fuzz", slots);
        r = cam.UsbGrabFrame(frame.data(), &stop, frameSize, 1000);
    } else {
        Camera<CModel25> cam(device, blockSize, &kResolution, nullptr, nullptr, u"fuzz");
        r = cam.UsbGrabFrame(frame.data(), &stop, frameSize, 1000);
        if (r == 1) {
            TrailerInfo t;
            cam.readTrailer(frame.data(), frameSize, t);
        }
    }
    if (r > 1 || r < -3) __builtin_trap();
    for (size_t i = frameSize; i < frame.size(); ++i)
        if (frame[i] != 0xEE) __builtin_trap(); // never past the frame
    return 0;
}
