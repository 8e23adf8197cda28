// Firmware update: the package is read and checked against the camera (model,
// hardware version, image sizes) before anything is erased; then sensor data,
// firmware and FPGA image are erased, written and verified block by block,
// with one more attempt after a failure, and the device is reset.
#include "sdk/usb/FirmwareUpdate.h"
#include "platform/text/TextCodec.h"
#include "platform/time/Clock.h"
#include "sdk/core/ICam.h"
#include "sdk/core/ISerialNumber.h"
#include "sdk/core/IUpdate.h"
#include "sdk/core/IVersion.h"
#include "sdk/core/OptionIds.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/FwPackage.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zedra {

namespace {

namespace up = usbproto;

constexpr uint32_t kSectorBytes = up::kUpdateSectorBytes;
constexpr uint32_t kMaxSectors = 256; // the erase request numbers sectors in a byte
constexpr int32_t kMaxBlockBytes = 0x10000;
constexpr uint32_t kBusyDeadlineMs = 5000;
constexpr uint32_t kWriteTries = 5;
constexpr uint32_t kAttempts = 2;
constexpr uint32_t kRetryPauseMs = 5000;
constexpr uint32_t kReloadWaitSeconds = 60;
constexpr uint16_t kLedBlink = 2;

template <class I>
I* query(ICam* cam, const Guid& iid)
{
    void* p = nullptr;
    return cam->QueryInterface(iid, &p) < 0 ? nullptr : static_cast<I*>(p);
}

// The running progress; every report is truncated and limited to 100.
class Progress {
public:
    Progress(progressCallback fn, void* ctx) : fn_(fn), ctx_(ctx) {}
    void set(double v)
    {
        value_ = v;
        report();
    }
    void add(double d) { set(value_ + d); }
    double value() const { return value_; }

private:
    void report() const
    {
        if (fn_) fn_(int32_t(std::clamp(value_, 0.0, 100.0)), ctx_);
    }
    progressCallback fn_;
    void* ctx_;
    double value_ = 0;
};

// Waits until the flash is idle; a failed query counts as busy. The device
// gets a deadline: one that never finishes must not hang the caller.
HRESULT waitIdle(IUpdate& update, uint32_t area)
{
    const uint64_t begun = plat::nowMs();
    while (update.FlashBusy(area) != ZC_S_OK) {
        if (plat::nowMs() - begun >= kBusyDeadlineMs) return ZC_E_TIMEOUT;
        plat::sleepMs(10);
    }
    return ZC_S_OK;
}

// USB devices answer a read with the byte count (0: it failed), network
// devices with an HRESULT.
bool readFailed(int32_t got, bool network) { return got < 0 || (got == 0 && !network); }

bool isNetwork(ICam& cam)
{
    const ModelInfoV2* model = cam.query_Model();
    return model && (model->flag & mflag::kNetwork);
}

HRESULT writeBlockTo(IUpdate& update, bool network, bool noVerify, uint32_t area, const void* data, int32_t length,
                     int32_t address, int32_t blockSize)
{
    if (!data) return ZC_E_POINTER;
    if (length <= 0 || blockSize <= 0 || length > blockSize || blockSize > kMaxBlockBytes || address < 0)
        return ZC_E_INVALIDARG;
    std::vector<uint8_t> block(static_cast<size_t>(blockSize), 0xFF);
    std::vector<uint8_t> back(block.size());
    std::memcpy(block.data(), data, size_t(length));
    for (uint32_t i = 0; i < kWriteTries; ++i) {
        if (const HRESULT hr = update.FlashWrite(area, block.data(), uint32_t(blockSize), uint32_t(address)); hr < 0) return hr;
        plat::sleepMs(10);
        if (const HRESULT hr = waitIdle(update, area); hr < 0) return hr;
        if (noVerify) return ZC_S_OK;
        std::fill(back.begin(), back.end(), 0);
        const int32_t got = update.FlashRead(area, back.data(), uint32_t(blockSize), uint32_t(address));
        if (readFailed(got, network)) return got < 0 ? got : ZC_E_FAIL;
        if (std::memcmp(back.data(), block.data(), size_t(length)) == 0) return ZC_S_OK;
    }
    return ZC_E_WRITE_VERIFY;
}

// Turns the LED off however the sequence ends.
struct LedOff {
    ICam& cam;
    ~LedOff() { cam.put_LEDState(0, 0, 0); }
};

class Updater {
public:
    Updater(ICam& cam, IUpdate& update, const FwPackage& pkg, progressCallback fn, void* ctx)
        : cam_(cam), update_(update), pkg_(pkg), fn_(fn), ctx_(ctx), progress_(fn, ctx)
    {
        network_ = isNetwork(cam);
        block_ = network_ ? 1024 : 4096;
        step_ = network_ ? 1024 : 16; // ordinary models address 256-byte units
    }

    // Whether every image fits what the erase and write requests can address.
    bool fits() const
    {
        if (network_) return true;
        for (const FwImage* im : {&pkg_.sensor, &pkg_.firmware, &pkg_.fpga})
            if ((uint64_t(im->length) + kSectorBytes - 1) / kSectorBytes > kMaxSectors) return false;
        return true;
    }

    HRESULT run()
    {
        LedOff led{cam_};
        HRESULT hr = ZC_E_FAIL;
        for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
            if (attempt) plat::sleepMs(kRetryPauseMs);
            bool final = false;
            hr = once(final);
            if (hr >= 0 || final) break;
            ZTRACE_ERROR("%s: attempt %u, hr = 0x%08x", "update", attempt + 1, uint32_t(hr));
        }
        return hr;
    }

private:
    HRESULT once(bool& final)
    {
        progress_.set(0);
        bool firmwareWritten = false;
        if (const uint32_t L = pkg_.sensor.length) {
            const double scale = 10.0 / L;
            if (const HRESULT hr = eraseArea(up::kUpdateAreaSensor, L, scale); hr < 0) return hr;
            plat::sleepMs(10);
            if (const HRESULT hr = writeImage(false, up::kUpdateAreaSensor, pkg_.data(pkg_.sensor), L, scale); hr < 0) return hr;
        } else {
            progress_.set(10);
        }

        if (const uint32_t L = pkg_.firmware.length) {
            const double scale = 20.0 / L;
            const uint8_t* image = pkg_.data(pkg_.firmware);
            HRESULT hr;
            if (pkg_.gige) {
                cam_.put_LEDState(0, kLedBlink, 500);
                hr = writeNamedImage(image, L, scale);
            } else if (pkg_.iic) {
                hr = writeSerialImage(image, L, scale);
            } else {
                hr = setMode(up::kUpdateModeFirmware);
                if (hr >= 0) {
                    plat::sleepMs(10);
                    hr = eraseArea(up::kUpdateAreaMain, L, scale);
                }
                if (hr >= 0) {
                    plat::sleepMs(10);
                    cam_.put_LEDState(0, kLedBlink, 500);
                    hr = writeImage(false, up::kUpdateAreaMain, image, L, scale);
                }
            }
            if (hr < 0) return hr;
            firmwareWritten = true;
        } else {
            progress_.add(20);
        }

        if (const uint32_t L = pkg_.fpga.length) {
            const uint8_t* image = pkg_.data(pkg_.fpga);
            if (!pkg_.mpfspi) {
                HRESULT hr = setMode(up::kUpdateModeFpga);
                if (hr < 0) return hr;
                cam_.put_LEDState(0, kLedBlink, 1500);
                if ((hr = eraseArea(up::kUpdateAreaMain, L, 10.0 / L)) < 0) return hr;
                plat::sleepMs(10);
                cam_.put_LEDState(0, kLedBlink, 500);
                if ((hr = writeImage(pkg_.spi, up::kUpdateAreaMain, image, L, 58.0 / L)) < 0) return hr;
                if ((hr = setMode(up::kUpdateModeFirmware)) < 0) return hr;
                plat::sleepMs(10);
                if ((hr = update_.RequestFE()) < 0 && hr != ZC_E_NOTIMPL) return hr;
            } else {
                cam_.put_LEDState(0, kLedBlink, 500);
                // Programming over the JTAG bridge is not repeated: a second
                // run over a half-programmed FPGA does no good.
                if (const HRESULT hr = update_.ProgramFpga(4, image, L, fn_, ctx_); hr < 0) {
                    final = true;
                    return hr;
                }
                // The engine reports its own percentages; the running value
                // takes the FPGA's share afterwards, so the update ends at 100.
                progress_.add(68);
            }
        } else {
            progress_.add(68);
        }

        plat::sleepMs(2000);
        if (firmwareWritten) {
            plat::sleepMs(10);
            update_.DeviceReset(0, 0, 0);
        }
        progress_.add(2);
        return ZC_S_OK;
    }

    // Network devices have no update mode: their flash areas are named by bank.
    HRESULT setMode(uint16_t mode)
    {
        const HRESULT hr = update_.SetUpdateMode(mode);
        return hr == ZC_E_NOTIMPL ? ZC_S_OK : hr;
    }

    HRESULT eraseArea(uint32_t area, uint32_t length, double scale)
    {
        if (network_) {
            const HRESULT hr = update_.FlashErase(area, 0);
            if (hr >= 0) progress_.add(length * scale);
            return hr;
        }
        // Every sector, the first included, adds its share, so a whole update
        // reaches 100 however small its images are.
        const uint32_t sectors = (length + kSectorBytes - 1) / kSectorBytes;
        for (uint32_t i = 0; i < sectors; ++i) {
            if (i) plat::sleepMs(10);
            if (const HRESULT hr = update_.FlashErase(area, i & 0xFF); hr < 0) return hr;
            progress_.add(length * scale / sectors);
        }
        return ZC_S_OK;
    }

    HRESULT writeImage(bool noVerify, uint32_t area, const uint8_t* data, uint32_t length, double scale)
    {
        const double share = noVerify ? 1.0 : 0.5;
        const uint32_t blocks = length / block_, tail = length % block_;
        for (uint32_t i = 0; i <= blocks; ++i) {
            const uint32_t n = i < blocks ? block_ : tail;
            if (!n) break;
            if (const HRESULT hr = writeBlockTo(update_, network_, noVerify, area, data + size_t(block_) * i, int32_t(n), int32_t(step_ * i),
                                                int32_t(block_));
                hr < 0)
                return hr;
            progress_.add(n * scale * share);
        }
        if (noVerify) {
            // The camera loads the new image itself; without the request it
            // is not waited for.
            if (cam_.WritePtr("reloadflash", nullptr, 0) < 0) return ZC_S_OK;
            for (uint32_t s = 0; s < kReloadWaitSeconds; ++s) {
                plat::sleepMs(1000);
                progress_.add(1.0 / kReloadWaitSeconds);
            }
            return ZC_S_OK;
        }
        std::vector<uint8_t> back(size_t(length) + block_, 0);
        for (uint32_t j = 0; size_t(j) * block_ < length; ++j) {
            const int32_t got = update_.FlashRead(area, back.data() + size_t(block_) * j, block_, step_ * j);
            if (readFailed(got, network_)) return got < 0 ? got : ZC_E_FAIL;
            plat::sleepMs(10);
            progress_.add(std::min(block_, length - block_ * j) * scale * share);
        }
        return std::memcmp(back.data(), data, length) == 0 ? ZC_S_OK : ZC_E_WRITE_VERIFY;
    }

    HRESULT writeNamedImage(const uint8_t* data, uint32_t length, double scale)
    {
        if (const HRESULT hr = cam_.WritePtr("enum", data, length); hr < 0) return hr;
        progress_.add(length * scale * 0.5);
        std::vector<uint8_t> back(length, 0);
        const HRESULT got = cam_.ReadPtr("enum", back.data(), length);
        if (got < 0) return got;
        if (uint32_t(got) < length) return ZC_E_FAIL;
        progress_.add(length * scale * 0.5);
        return std::memcmp(back.data(), data, length) == 0 ? ZC_S_OK : ZC_E_WRITE_VERIFY;
    }

    HRESULT writeSerialImage(const uint8_t* data, uint32_t length, double scale)
    {
        if (const int32_t n = update_.bFWWrite(length, data); n < 0) return n;
        else if (uint32_t(n) != length) return ZC_E_FAIL;
        progress_.add(length * scale * 0.5);
        std::vector<uint8_t> back(length, 0);
        const int32_t got = update_.bFWRead(length, back.data());
        if (got < 0) return got;
        if (uint32_t(got) != length) return ZC_E_FAIL;
        progress_.add(length * scale * 0.5);
        return std::memcmp(back.data(), data, length) == 0 ? ZC_S_OK : ZC_E_WRITE_VERIFY;
    }

    ICam& cam_;
    IUpdate& update_;
    const FwPackage& pkg_;
    progressCallback fn_;
    void* ctx_;
    Progress progress_;
    bool network_ = false;
    uint32_t block_ = 4096, step_ = 16;
};

// The display name without blanks and the USB suffixes, as packages name models.
std::string packageModelName(const char* display)
{
    std::string s(display);
    for (const char* cut : {"(USB2.0)", "(USB3.0)"})
        for (size_t at; (at = s.find(cut)) != std::string::npos;) s.erase(at, std::strlen(cut));
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

bool modelMatches(ICam& cam, const FwPackage& pkg)
{
    auto* sn = query<ISerialNumber>(&cam, IID_ISerialNumber);
    char display[ZEDRACAM_MAX_NAME] = {};
    if (!sn || sn->get_DisplayName(display) < 0) return false;
    const std::string name = packageModelName(display);
    return std::any_of(pkg.models.begin(), pkg.models.end(), [&](const std::string& m) { return m == "*" || m == name; });
}

bool hardwareMatches(ICam& cam, const FwPackage& pkg)
{
    const uint32_t* lo = pkg.hardwareLow;
    const uint32_t* hi = pkg.hardwareHigh;
    if (!(lo[0] | lo[1] | hi[0] | hi[1])) return true;
    auto* version = query<IVersion>(&cam, IID_IVersion);
    char text[ZEDRACAM_MAX_VERSION + 1] = {};
    unsigned major = 0, minor = 0;
    if (!version || version->get_HwVersion(text) < 0 || std::sscanf(text, "%u.%u", &major, &minor) != 2) return false;
    const auto pair = [](uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; };
    const uint64_t v = pair(major, minor);
    return v >= pair(lo[0], lo[1]) && v <= pair(hi[0], hi[1]);
}

// Closes the camera the update opened on every path.
struct CloseCamera {
    ICam* cam;
    ~CloseCamera() { cam->close(); }
};

} // namespace

HRESULT updateFirmware(const zwchar* bareIdText, const zwchar* packagePath, progressCallback fn, void* ctx)
{
    if (!bareIdText || !packagePath) return ZC_E_POINTER;
    FwPackage pkg;
    if (!pkg.load(plat::utf16ToUtf8(packagePath))) return ZC_E_INVALIDARG;

    const std::u16string open = std::u16string(bareIdText) + u";updatefw=";
    ZTRACE_DEBUG("%s: %s", "Orvocam_Open", plat::utf16ToUtf8(open).c_str());
    ICam* cam = OpenInternal(open);
    if (!cam) return ZC_E_INVALIDARG;
    CloseCamera closer{cam};

    return updateOpenedCamera(*cam, pkg, fn, ctx);
}

HRESULT updateOpenedCamera(ICam& cam, const FwPackage& pkg, progressCallback fn, void* ctx)
{
    int32_t status = 0;
    if (cam.get_Option(opt::kOpenResult, &status) >= 0 && status < 0) {
        ZTRACE_ERROR("%s: hr = 0x%08x", "update", uint32_t(status));
        return status;
    }
    if (!modelMatches(cam, pkg) || !hardwareMatches(cam, pkg)) return ZC_E_INVALIDARG;
    auto* update = query<IUpdate>(&cam, IID_IUpdate);
    if (!update) return ZC_E_NOTIMPL;
    Updater updater(cam, *update, pkg, fn, ctx);
    if (!updater.fits()) return ZC_E_INVALIDARG;
    return updater.run();
}

HRESULT writeFlashBlock(ICam* cam, bool noVerify, uint32_t area, const void* data, int32_t length, int32_t address,
                        int32_t blockSize)
{
    auto* update = cam ? query<IUpdate>(cam, IID_IUpdate) : nullptr;
    if (!update) return ZC_E_NOTIMPL;
    return writeBlockTo(*update, isNetwork(*cam), noVerify, area, data, length, address, blockSize);
}

} // namespace zedra
