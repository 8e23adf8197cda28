// A simulated UVC camera, written from the device's side: a processing unit
// and a camera terminal with the standard properties (ranges, values,
// automatic and manual flags), stream formats, and frames of the scene as
// its exposure, gain, white balance and image controls make them, paced on
// the platform clock. This base is a plain camera with standard controls
// (the application's kind 3); the vendor families override the property
// answers and where the picture settings come from (SimUvcFirmware,
// SimUvcXuCamera). docs/simulation.md lists the devices and their words.
#pragma once
#include "platform/uvc/UvcGadget.h"
#include "sim/isp/SimIspPicture.h"
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zedra::sim {

class SimUvcCamera : public plat::uvc::UvcGadget {
public:
    using HResult = plat::uvc::HResult;
    using Unit = plat::uvc::Unit;
    using VideoFormat = plat::uvc::VideoFormat;

    struct Options {
        uint16_t vendorId = 0x0ac8;
        uint16_t productId = 0x3420;
        std::optional<std::string> name = std::string("Zedra UVC Camera");
        std::vector<VideoFormat> formats; // empty: YUY2 then MJPEG at 640x480, 1280x720, 320x240
        bool softwareSource = false;
        bool procAmp = true;
        bool cameraControl = true;
        bool standardControls = true; // false: the family adds its own properties
    };

    // One request of the host to a standard unit, in arrival order.
    struct Request {
        Unit unit;
        char op; // 'r' range, 'g' get, 's' set
        int32_t property;
        int32_t value;
        int32_t flags;
        friend bool operator==(const Request&, const Request&) = default;
    };

    explicit SimUvcCamera(Options options);
    ~SimUvcCamera() override;

    plat::uvc::UvcGadgetInfo info() const override;
    std::vector<VideoFormat> formats() const override { return options_.formats; }
    bool hasUnit(Unit unit) const override;
    HResult range(Unit unit, int32_t property, plat::uvc::PropertyRange& out) override;
    HResult get(Unit unit, int32_t property, int32_t& value, int32_t& flags) override;
    HResult set(Unit unit, int32_t property, int32_t value, int32_t flags) override;
    HResult startStream(const VideoFormat& format) override;
    void stopStream() override;
    uint32_t msUntilFrame() override;
    bool takeFrame(std::vector<uint8_t>& out) override;

    // ---- test knobs and what the device holds ----------------------------------
    struct Faults {
        bool refuseStart = false;  // the stream does not start
        uint32_t truncateBy = 0;   // every frame goes out this many bytes short
    };
    void setFaults(const Faults& f);
    // The orientation picture instead of the scene (null: the knob "pattern:stripes").
    void setTestPicture(std::optional<bool> on);
    // Frames at their interval, or as fast as taken (null: the knob "pace").
    void setPacing(std::optional<bool> on);
    uint64_t framesSent() const { return frames_.load(); }
    bool isStreaming() const;
    std::optional<VideoFormat> streamFormat() const;
    // The picture settings the next frame uses.
    IspPicture picture() const;
    // A standard property's value and flags as the device holds them (0 when absent).
    int32_t value(Unit unit, int32_t property) const;
    int32_t flags(Unit unit, int32_t property) const;
    std::vector<Request> requests() const;
    void clearRequests();

protected:
    struct Control {
        plat::uvc::PropertyRange range;
        int32_t value = 0;
        int32_t flags = 0;
    };
    // A standard property with its range; its value starts at the default.
    void addControl(Unit unit, int32_t property, plat::uvc::PropertyRange range, int32_t flags = plat::uvc::kFlagsManual);
    Control* control(Unit unit, int32_t property);
    const Control* control(Unit unit, int32_t property) const;

    // The standard answers; families override them (mutex_ held).
    virtual HResult rangeLocked(Unit unit, int32_t property, plat::uvc::PropertyRange& out);
    virtual HResult getLocked(Unit unit, int32_t property, int32_t& value, int32_t& flags);
    virtual HResult setLocked(Unit unit, int32_t property, int32_t value, int32_t flags);
    // The picture settings from the controls or registers (mutex_ held).
    virtual IspPicture pictureLocked() const;
    // After every frame: automatic exposure and white balance act on what the
    // frame showed, in the camera's own units (mutex_ held).
    virtual void adjustLocked(const std::vector<uint8_t>& rgb, int width, int height);

    // Colour gains that make grey look grey under a lamp of this temperature.
    static std::array<double, 3> balanceFor(double kelvin);
    // The lamp's colour temperature the scene is lit with now.
    static double lampKelvin();
    // The exposure the automatic exposure chooses next, from the current one
    // and the picture's level against the target (8-bit units).
    static double nextAutoExposure(double exposureUs, double level, double target);
    // Grey-world gains that would balance this picture, relative to the ones it was made with.
    static std::array<double, 3> greyWorld(const std::array<double, 3>& gains, const std::array<double, 3>& means);
    int fullWidth() const;
    int fullHeight() const;

    mutable std::mutex mutex_;
    const Options options_;

private:
    void logRequest(const Request& r);

    std::map<std::pair<int, int32_t>, Control> controls_; // guarded by mutex_
    std::vector<Request> requests_;                       // guarded by mutex_
    std::optional<VideoFormat> streaming_;                // guarded by mutex_
    uint64_t dueMs_ = 0;                                  // guarded by mutex_
    Faults faults_;                                       // guarded by mutex_
    std::optional<bool> testPicture_, pacing_;            // guarded by mutex_
    std::atomic<uint64_t> frames_{0};
};

} // namespace zedra::sim
