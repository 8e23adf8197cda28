// The PCIe stream: mode and start commands, the read loop, the stop.
#include "sdk/net/pcie/PciEng.h"
#include "platform/time/Clock.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/pcie/PciBase.h"
#include "sdk/net/pcie/PciCam.h"
#include "sdk/net/pcie/PcieProtocol.h"
#include "sdk/runtime/Trace.h"

namespace zedra {

namespace {

// An Enumeration's value: its only entry's, else the camera's current one; 0 when neither can be had.
uint32_t enumValue(const PciCam& cam, const char* name)
{
    const TLCamXml* desc = cam.desc();
    const TLNode* node = desc ? desc->findNode(name) : nullptr;
    if (!node) return 0;
    if (node->enumeration.count() == 1) return uint32_t(node->enumeration.values[0]);
    uint32_t v = 0;
    return TLReadIntegral(cam.reader(), desc, name, v) < 0 ? 0 : v;
}

} // namespace

PciEng::PciEng(std::shared_ptr<PciCam> cam, uint8_t bits, Cam::FrontFn getBuffer, Cam::FrameDoneFn frameDone)
    : cam_(std::move(cam)), getBuffer_(std::move(getBuffer)), frameDone_(std::move(frameDone))
{
    PciBase& base = *cam_->base();
    ZTRACE_DEBUG("%s: id = %s", "PciEng", base.id().c_str());
    uint32_t err = 0;
    stream_ = plat::openPcieFile(base.path() + u"\\c2h_0", err);
    if (!stream_) {
        ZTRACE_ERROR("%s: errno = %u, %s", "PciEng", err, base.id().c_str());
        status_ = pcieFileError(err);
    }
    if (cam_->desc()) {
        const uint32_t tap = enumValue(*cam_, "DeviceTapGeometry");
        const uint8_t cl = uint8_t(enumValue(*cam_, "ClConfiguration"));
        uint8_t payload[12] = {4, cl, bits};
        pcieproto::wr32(payload + 3, tap);
        const int32_t hr = base.writeController(pcieproto::kCtrlMode, payload);
        ZTRACE_DEBUG("%s: tap = 0x%08x, bits = %hhu, cl = %hhu, hr = 0x%08x", "WriteMode", tap, bits, cl, uint32_t(hr));
    }
    const int32_t hr = base.WriteFPGA(pcieproto::kCtrlStart);
    if (status_ >= 0) status_ = hr;
    if (status_ >= 0) thread_ = std::thread([this] { loop(); });
}

PciEng::~PciEng()
{
    ZTRACE_DEBUG("%s: id = %s", "~PciEng", cam_->base()->id().c_str());
    if (thread_.joinable()) {
        running_ = false;
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            // A board that waits for a trigger keeps the read blocked: cancel it.
            stream_->cancel();
            thread_.join();
        }
    }
    cam_->base()->WriteFPGA(pcieproto::kCtrlStop);
    stream_.reset();
    getBuffer_ = nullptr;
    frameDone_ = nullptr;
}

int32_t PciEng::flush()
{
    if (!stream_) return int32_t(0x8000FFFF);
    uint32_t returned = 0;
    const uint32_t err = stream_->ioControl(plat::kIoctlPcieFlush, nullptr, 0, nullptr, 0, returned);
    return err ? pcieFileError(err) : 0;
}

void PciEng::loop()
{
    ZTRACE_DEBUG("%s: <--", "loop");
    while (running_) {
        FrontBuffer* fb = getBuffer_(nullptr);
        if (!fb) {
            // Every buffer is with the pipeline: wait for one to come back
            // rather than spin a core asking.
            plat::sleepMs(1);
            continue;
        }
        uint32_t got = 0;
        const uint32_t err = stream_->readAt(0, fb->block.get(), uint32_t(fb->size), got);
        if (err) {
            if (running_) ZTRACE_ERROR("%s: errno = %u", "loop", err);
            frameDone_(fb, false);
            // A board that fails every read (gone from the bus) would otherwise spin.
            if (running_) plat::sleepMs(1);
            continue;
        }
        frameDone_(fb, got != 0);
    }
    ZTRACE_DEBUG("%s: -->", "loop");
}

} // namespace zedra
