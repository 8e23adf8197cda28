// The GenTL camera's open and release, its stream slots, its named
// properties, the camera object ImplCti and new_cticam.
#include "sdk/net/gentl/CtiImpl.h"
#include "platform/text/TextCodec.h"
#include "sdk/core/DefectTable.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/Implcfg.h"
#include "sdk/net/genicam/TLCamXml.h"
#include "sdk/net/gentl/CtiEng.h"
#include "sdk/net/gentl/CtiMngr.h"
#include "sdk/net/gentl/CtiModule.h"
#include "sdk/runtime/Trace.h"
#include <cstring>

namespace zedra {

namespace tl = plat::gentl;

namespace {
constexpr uint32_t kPermitWaitMs = 3000;
}

CtiImpl::CtiImpl(std::shared_ptr<CtiModule> module, std::shared_ptr<CtiCam> cam, const ModelInfoV2* model,
                 Implcfg* store)
    : PlBase(model, store), cam_(std::move(cam)), module_(std::move(module)) {
    Cam::model = model;
    resolutionIndex = &resolution;
    bindDevice(this);
}

CtiImpl::~CtiImpl() {
    front_ = nullptr;
    done_ = nullptr;
    {
        std::lock_guard lock(engM_);
        eng_.reset();
    }
    cam_.reset();
}

uint32_t CtiImpl::GetCaps() const {
    const uint64_t flags = Cam::model ? Cam::model->flag : 0;
    const TLCamXml* x = cam_ ? cam_->description.get() : nullptr;
    // Bit 56 of the model flags comes out as 0x10000, since shifting right by 40 moves it to bit
    // 16; featureBits adds what the description offers. Without a camera or description that
    // second part is 0.
    return uint32_t((flags >> 40) & 0x10000) | (x ? featureBits(*x) : 0);
}

int32_t CtiImpl::OpenCam(FrontFn front, FrameDoneFn done) {
    if (!cam_) return ZC_E_UNEXPECTED;
    const bool got = cam_->iface->permit.take(kPermitWaitMs);
    ZTRACE_DEBUG("%s: %s, id = %s", "acquire", got ? "ok" : "busy", cam_->id.c_str());
    if (!got) return ZC_E_BUSY; // a scan or another open of this interface holds it
    // Noted at once, because a failure further down returns with the permit still held; release
    // gives it back.
    permitHeld_ = true;
    // The search starts at 1 to pass over a leading '^': "^A^B" finds the second one at index 2
    // and opens "B". An id without a second one is used whole.
    const size_t second = cam_->id.find('^', 1);
    const std::string deviceId = second == std::string::npos ? cam_->id : cam_->id.substr(second + 1);
    const tl::Functions& fn = module_->fn;
    tl::Status st = fn.IFOpenDevice(cam_->iface->handle, deviceId.c_str(), tl::kDeviceAccessExclusive, &device_);
    // A success code with a null handle counts as failure too, and is reported as ZC_E_FAIL since
    // there is no error to translate.
    if (st < 0 || !device_) {
        ZTRACE_DEBUG("%s: IFOpenDevice, err = %d, id = %s", "OpenCam", st, cam_->id.c_str());
        device_ = nullptr;
        return st < 0 ? cticam_hresult(st) : ZC_E_FAIL;
    }
    if ((st = fn.DevGetPort(device_, &port_)) < 0) {
        ZTRACE_DEBUG("%s: DevGetPort, err = %d, id = %s", "OpenCam", st, cam_->id.c_str());
        port_ = nullptr;
        return cticam_hresult(st);
    }
    if (module_->cameraLink && cam_->iface->tlType == "CXP") cam_->fixConnectionConfig(port_);
    // The callbacks are taken over only once the device and its port are open.
    front_ = std::move(front);
    done_ = std::move(done);
    return ZC_S_OK;
}

// Also cleans up after an OpenCam that failed half-way, as each part is checked first. The stream
// goes before the device it belongs to, the permit is given back after the device is closed, and
// permitHeld_ keeps a second call from giving it twice.
void CtiImpl::release() {
    StopStream();
    if (device_) {
        port_ = nullptr;
        module_->fn.DevClose(device_);
        device_ = nullptr;
    }
    if (cam_) {
        if (permitHeld_) cam_->iface->permit.give();
        permitHeld_ = false;
        module_->release(cam_->id);
    }
    front_ = nullptr;
    done_ = nullptr;
}

int32_t CtiImpl::StartAcquisition(FrontBuffer* const* buffers, uint32_t count) {
    if (count == 0) {
        StopStream();
        return ZC_S_OK;
    }
    std::lock_guard lock(engM_);
    // While a stream exists, a further call opens nothing and ignores buffers; it just reports
    // that stream's status again.
    if (!eng_) {
        // A CoaXPress camera is told first, before its stream is opened.
        if (cam_ && cam_->iface->tlType == "CXP")
            if (const int32_t hr = writeCommand("AcquisitionStart"); hr < 0) return hr;
        if (!cam_ || !device_) return ZC_E_UNEXPECTED;
        eng_ = std::make_shared<CtiEng>(*this, module_, buffers, count);
    }
    // A CtiEng that failed to start stays in eng_, so its error is returned until StopStream drops
    // it.
    const int32_t hr = eng_->status();
    ZTRACE_DEBUG("%s: hr = 0x%08x", "bEng", uint32_t(hr));
    // 1: every delivered buffer comes back through AnnounceBuffers.
    return hr < 0 ? hr : 1;
}

int32_t CtiImpl::AnnounceBuffers(FrontBuffer* const* buffers, uint32_t count) {
    std::shared_ptr<CtiEng> eng;
    {
        // The lock covers just the copy. The copy keeps the stream alive during requeue even if
        // StopStream drops eng_ meanwhile.
        std::lock_guard lock(engM_);
        eng = eng_;
    }
    return eng ? eng->requeue(buffers, count) : ZC_E_UNEXPECTED;
}

void CtiImpl::StopStream() {
    if (cam_ && cam_->iface->tlType == "CXP" && device_) writeCommand("AcquisitionStop");
    std::shared_ptr<CtiEng> eng;
    {
        std::lock_guard lock(engM_);
        // Taken out under the lock but destroyed after the lock is freed: the destructor may wait
        // for the event thread, which could itself be in AnnounceBuffers waiting for engM_.
        eng.swap(eng_);
    }
    if (eng) ZTRACE_DEBUG("%s: %p", "StopCamera", static_cast<void*>(eng.get()));
    ZTRACE_DEBUG("%s: sfalse", "StopCamera");
    // Dropping the last reference stops the thread and closes the stream.
}

// Runs on the CtiEng event thread. front_ goes first, then the size is entered, the exposure step
// is made on the buffer, and done_ passes it on last.
void CtiImpl::onframe(FrontBuffer* fb) {
    const uint32_t n = ++frames_;
    if (front_) front_(fb);
    // The frame as the camera sent it: the region when one is set, else the full frame.
    int32_t w, h;
    fullFrame(w, h);
    // One side being smaller is enough: with a 4000 by 3000 frame, a window of 4000 by 2000 sets
    // the size to 4000 by 2000.
    if (!window.empty() && (window.right - window.left < w || window.bottom - window.top < h)) {
        w = window.right - window.left;
        h = window.bottom - window.top;
    }
    fb->info.width = uint32_t(w);
    fb->info.height = uint32_t(h);
    if (traceVerboseOn()) {
        const FrameInfo& i = fb->info;
        if (i.flag & 0x3) ZTRACE_VERBOSE("%s: %u, seq = %u, ts = %llu", "onframe", n, i.seq,
                                         static_cast<unsigned long long>(i.timestamp));
        else if (n % 100 == 0) ZTRACE_VERBOSE("%s: %u", "onframe", n);
    }
    AutoExposureStep(fb);
    if (done_) done_(fb, true);
}

int32_t CtiImpl::GetProperty(const char* key, void* out, int32_t length) {
    if (!key) return ZC_E_INVALIDARG;
    const TLCamXml* x = xml();
    auto copyText = [&](const std::string& s) {
        if (!x) return ZC_E_UNEXPECTED;
        if (!out || length <= 0) return ZC_E_POINTER;
        // One byte is kept for the terminator, so an 8-byte buffer takes at most 7 characters and
        // longer text is cut.
        const size_t n = std::min(s.size(), size_t(length) - 1);
        std::memcpy(out, s.data(), n);
        static_cast<char*>(out)[n] = 0;
        return ZC_S_OK;
    };
    // The empty string merely stands in while x is null; copyText then returns ZC_E_UNEXPECTED
    // without copying it.
    if (!std::strcmp(key, "productiondate")) return copyText(x ? x->productionDate : "");
    if (!std::strcmp(key, "hwversion")) return copyText(x ? x->hardwareVersion : "");
    if (!std::strcmp(key, "fpgaversion")) return copyText(x ? x->fpgaVersion : "");
    if (!std::strcmp(key, "revision")) return ZC_S_OK;
    if (!std::strcmp(key, "ctipath")) {
        if (!out || length <= 0) return ZC_E_POINTER;
        const std::u16string wide = plat::utf8ToUtf16(module_->path);
        // length counts bytes, so 9 bytes give room for 4 units: 3 of text and the terminator. One
        // byte gives none and is refused.
        const size_t room = size_t(length) / sizeof(char16_t);
        if (room == 0) return ZC_E_INVALIDARG;
        const size_t n = std::min(wide.size(), room - 1);
        std::memcpy(out, wide.data(), n * sizeof(char16_t));
        static_cast<char16_t*>(out)[n] = 0;
        return ZC_S_OK;
    }
    if (!std::strcmp(key, "cti")) return ZC_S_FALSE; // tells the caller the camera is a GenTL camera
    return ZC_E_NOTIMPL;
}

int32_t CtiImpl::PutProperty(const char* key, const void* value, int32_t) {
    if (!key || std::strcmp(key, "name") != 0) return ZC_E_NOTIMPL;
    return TLWriteString(camWriter(), xml(), static_cast<const char*>(value));
}

// ---- The camera object ------------------------------------------------------

ImplCti::ImplCti(std::shared_ptr<CtiModule> module, std::shared_ptr<CtiCam> cam, const ModelInfoV2* model,
                 Implcfg* store)
    : BaseImpl(model, store), CtiImpl(std::move(module), std::move(cam), model, store) {
    bindParts(static_cast<CtiImpl*>(this), nullptr, static_cast<PlBase*>(this), static_cast<CtiImpl*>(this));
}

// Called here, while the CtiImpl and BaseImpl parts are still whole, since base destructors run
// after this body.
ImplCti::~ImplCti() { PlbDeleteEngines(); }

int32_t ImplCti::StartCamera(uint32_t resolution) {
    InitPipeLineStep1(uint8_t(resolution));
    // The device core changes the format of a stopped camera only in its own
    // record: the camera hears of it here, before its stream opens.
    if (const int32_t hr = setupPixelFormat(); hr < 0) return hr;
    put_TriggerMode(0);
    return ZC_S_OK;
}

int32_t ImplCti::StopCamera() {
    StopStream();
    return ZC_S_OK;
}

ICam* new_cticam(const zwchar* id, const zwchar* options) {
    if (!id || id[0] != u'^') return nullptr;
    const std::shared_ptr<CtiMngr> m = ctiManager();
    if (!m) return nullptr;
    const std::string text = plat::utf16ToUtf8(id);
    if (text.size() > 271) return nullptr; // no device id is that long
    const std::shared_ptr<CtiCam> cam = m->find(text);
    if (!cam) return nullptr;
    std::shared_ptr<CtiModule> module;
    // The camera refers to its module by plain pointer; looking it up in the list yields the
    // shared pointer that keeps the module alive for the new object.
    for (const auto& mod : m->modules())
        if (mod.get() == cam->module) module = mod;
    if (!module) return nullptr;
    const ModelInfoV2* model = cam->model;
    ZTRACE_DEBUG("%s: sn = %s, model = %s", "new_cticam", cam->description->deviceId.c_str(),
                 plat::utf16ToUtf8(model->name ? model->name : u"").c_str());
    auto* store = new Implcfg(model->name, options ? options : u"");
    auto* obj = new ImplCti(module, cam, model, store);
    const std::string& sn = cam->description->deviceId;
    // A serial longer than 31 bytes, or an empty one, is left unset.
    if (!sn.empty() && sn.size() <= 31) obj->defects().setSerial(sn);
    obj->FirstOpen();
    // The first open ends with the camera's own set-up: grabber type, pixel
    // format, binning and region as the restored settings have them.
    if (obj->devicePart()->openStatus >= 0) obj->put_CLCameraType(0);
    ZTRACE_DEBUG("%s: h = %p", "new_cticam", static_cast<void*>(static_cast<ICam*>(obj)));
    if (obj->devicePart()->openStatus < 0) {
        // A camera whose open failed (busy, refused) gives no handle.
        static_cast<ICam*>(obj)->close();
        return nullptr;
    }
    return static_cast<ICam*>(obj);
}

} // namespace zedra
