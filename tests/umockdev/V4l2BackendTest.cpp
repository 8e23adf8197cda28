// The UVC layer's V4L2 back-end against the simulated UVC cameras, bridged as
// V4L2 nodes under umockdev: listing with USB ids, formats, streaming through
// the buffer ring (mapped buffers refused, user buffers taken), frames equal
// to those the simulated bus delivers, controls, extension units, unplug, and
// the answers of a misbehaving device.
#include "app/camera/directshow/UvcVendorProtocol.h"
#include "platform/debugout/DebugOutput.h"
#include "platform/time/Clock.h"
#include "platform/uvc/V4l2Bus.h"
#include "platform/uvc/V4l2Capture.h"
#include "sim/bus/UvcHub.h"
#include "sim/uvc/SimUvcCamera.h"
#include "sim/uvc/SimUvcFirmware.h"
#include "sim/uvc/SimUvcXuCamera.h"
#include "tests/umockdev/V4l2Bridge.h"
#include <sys/ioctl.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zedra::test {
namespace {

using namespace plat::uvc;

// Frames as a host takes them, with a wait for a number of them.
struct Frames {
    // Guards got, which the stream's callback fills while the test waits.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::vector<uint8_t>> got;
    SampleCallback callback()
    {
        return [this](const uint8_t* d, uint32_t n) {
            std::lock_guard lock(mutex);
            // Only 16 frames are kept; from the 17th on, each overwrites the last, so a long
            // stream does not grow memory. A waitFor above 16 could therefore not succeed.
            if (got.size() < 16)
                got.emplace_back(d, d + n);
            else
                got.back().assign(d, d + n);
            cv.notify_all();
        };
    }
    // The wait's limit only ends a run that has failed already.
    bool waitFor(size_t n)
    {
        std::unique_lock lock(mutex);
        // The count is checked before sleeping, so frames that came before the call are included.
        // The result is false if the time runs out first.
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return got.size() >= n; });
    }
};

// As members are destroyed in reverse order, bus_ goes before bridge_ and bridge_ before the bed_
// it refers to.
class V4l2Backend : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::setDebugOutputSink([this](std::string_view line) {
            std::lock_guard lock(traceMutex_);
            trace_ += line;
        });
    }
    void TearDown() override { plat::setDebugOutputSink({}); }
    std::string trace()
    {
        std::lock_guard lock(traceMutex_);
        return trace_;
    }
    static std::shared_ptr<sim::SimUvcCamera> camera()
    {
        auto c = std::make_shared<sim::SimUvcCamera>(sim::SimUvcCamera::Options{});
        c->setPacing(false);
        return c;
    }
    std::unique_ptr<UvcCapture> open(const V4l2Bridge::Plugged& p)
    {
        // Starts as a failure, so the check passes only if open itself reports success. A null
        // capture is returned to the caller, which has to assert on it.
        HResult hr = kFail;
        auto c = bus_->open(p.path, &hr);
        EXPECT_EQ(hr, kOk) << p.path;
        return c;
    }

    std::mutex traceMutex_;
    std::string trace_;
    UmockdevBed bed_;
    V4l2Bridge bridge_{bed_};
    std::unique_ptr<UvcBus> bus_ = makeV4l2Bus();
};

TEST_F(V4l2Backend, ListsCamerasWithTheirUsbIdsNamesAndFormats)
{
    auto plain = camera();
    auto xu = std::make_shared<sim::SimUvcXuCamera>(3);
    // The plain camera is plugged first, and the listing is expected in that order.
    const auto a = bridge_.plug(plain), b = bridge_.plug(xu);
    const std::vector<UvcDeviceEntry> list = bus_->devices();
    ASSERT_EQ(list.size(), 2u) << "the faked nodes are not reached: " << trace();
    EXPECT_EQ(list[0].path, a.path);
    EXPECT_NE(list[0].path.find("vid_0ac8&pid_3420"), std::string::npos);
    EXPECT_EQ(list[0].friendlyName, "Zedra UVC Camera");
    EXPECT_NE(list[1].path.find("vid_0a47&pid_310a"), std::string::npos);
    EXPECT_EQ(list[1].friendlyName, "Zedra XU Camera 3");

    // Runs the same checks on both cameras through their common gadget type.
    for (auto [gadget, plugged] : {std::pair{std::shared_ptr<UvcGadget>(plain), a}, {xu, b}}) {
        auto c = open(plugged);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->streamCaps(), gadget->formats()) << "the same capabilities as the simulated bus lists";
        VideoFormat f;
        ASSERT_EQ(c->getFormat(f), kOk);
        // With no format set, the first listed one is current.
        EXPECT_EQ(f, gadget->formats().front());
        VideoFormat odd = f;
        // Two pixels wider, for the plain camera 642 instead of 640, matches no listed format, and
        // the layer must refuse it instead of picking a near one.
        odd.width += 2;
        EXPECT_EQ(c->setFormat(odd), kInvalidArg);
    }
}

TEST_F(V4l2Backend, StreamsTheSameFramesAsTheSimulatedBusThroughUserBuffers)
{
    // Two cameras alike, one on the simulated bus and one behind V4L2: their
    // first frames match byte for byte (the scene held still on the manual clock).
    plat::ManualClock clock(1000);
    // Declared outside the loop so that the node of the last pass can still be asked for its
    // request count.
    V4l2Bridge::Plugged p;
    for (const SampleOutput output : {SampleOutput::Native, SampleOutput::Rgb24}) {
        SCOPED_TRACE(output == SampleOutput::Native ? "native" : "rgb24");
        auto direct = camera(), bridged = camera();
        const int port = uvcHub().plug(direct);
        p = bridge_.plug(bridged);
        // The camera just plugged into the hub is the last of its ports.
        auto reference = uvcHub().open(uvcHub().ports().back().path, nullptr);
        auto c = open(p);
        ASSERT_TRUE(c && reference);
        Frames want, got;
        ASSERT_EQ(reference->start(output, want.callback()), kOk);
        ASSERT_TRUE(want.waitFor(1));
        // The reference needs only its first frame. It is stopped and unplugged before the bridged
        // camera starts, as the hub is shared by the process.
        reference->stop();
        uvcHub().unplug(port);
        ASSERT_EQ(c->start(output, got.callback()), kOk) << trace();
        EXPECT_TRUE(c->streaming());
        EXPECT_EQ(c->start(output, got.callback()), kFalse) << "already streaming";
        // Only the first frame is compared; waiting for three shows that the stream goes on after
        // it.
        ASSERT_TRUE(got.waitFor(3)) << trace();
        EXPECT_EQ(c->stop(), kOk);
        EXPECT_EQ(c->stop(), kFalse) << "stopped already";
        EXPECT_FALSE(c->streaming());
        // A native frame has two bytes per pixel: 640 * 480 * 2 = 614400.
        ASSERT_EQ(got.got[0].size(), output == SampleOutput::Native ? 640u * 480 * 2 : rgb24Stride(640) * 480);
        EXPECT_TRUE(got.got[0] == want.got[0]) << "frame differs from the simulated bus's";
        // Which kind of buffer was taken is not part of the general capture interface, hence the
        // cast.
        auto* capture = dynamic_cast<V4l2Capture*>(c.get());
        ASSERT_TRUE(capture);
        EXPECT_FALSE(capture->mappedBuffers()) << "the bridge refuses mapped buffers";
    }
    // Counts the second pass only, because each pass plugs a new node. The repeated start and
    // stop, both answered kFalse, must not add requests.
    EXPECT_EQ(bridge_.count(p, VIDIOC_REQBUFS), 3) << "mapped (refused), user buffers, and their release";
}

TEST_F(V4l2Backend, CompressedFormatsStreamAsTheyAreAndCannotBeConverted)
{
    auto g = camera();
    auto c = open(bridge_.plug(g));
    ASSERT_TRUE(c);
    // The position in the camera's list is an assumption, so the next line checks it before the
    // test relies on it.
    const VideoFormat mjpeg = g->formats()[3];
    ASSERT_EQ(mjpeg.fourcc, kFourccMjpg);
    ASSERT_EQ(c->setFormat(mjpeg), kOk);
    Frames got;
    // The conversion is refused at the start. The native start that follows must still succeed, so
    // the refused one may leave nothing half open.
    EXPECT_EQ(c->start(SampleOutput::Rgb24, got.callback()), kCannotConnect);
    EXPECT_FALSE(c->streaming());
    ASSERT_EQ(c->start(SampleOutput::Native, got.callback()), kOk);
    ASSERT_TRUE(got.waitFor(2));
    EXPECT_EQ(c->setFormat(g->formats()[0]), kFail) << "no format change while streaming";
    c->stop();
    // Guards the two byte reads below. Every JPEG picture begins with the marker FF D8.
    ASSERT_GE(got.got[0].size(), 4u);
    EXPECT_EQ(got.got[0][0], 0xFF);
    EXPECT_EQ(got.got[0][1], 0xD8) << "a JPEG picture";
    EXPECT_EQ(g->streamFormat(), std::nullopt) << "the device's stream ended with the stop";
}

TEST_F(V4l2Backend, StandardControlsReachTheDeviceInTheLayersUnits)
{
    auto g = camera();
    auto c = open(bridge_.plug(g));
    // The capture is tested before its control sets, and both sets must exist before references to
    // them are taken.
    ASSERT_TRUE(c && c->procAmp() && c->cameraControl());
    PropertySet& pa = *c->procAmp();
    PropertySet& cc = *c->cameraControl();
    PropertyRange r;
    ASSERT_EQ(pa.getRange(kPaBrightness, r), kOk);
    EXPECT_EQ(r.minimum, -64);
    EXPECT_EQ(r.maximum, 64);
    EXPECT_EQ(r.defaultValue, 0);
    EXPECT_EQ(pa.set(kPaBrightness, 12, kFlagsManual), kOk);
    // Read from the simulated camera itself, so the value is known to have crossed the bridge; the
    // get below then tests the way back.
    EXPECT_EQ(g->value(Unit::ProcAmp, kPaBrightness), 12);
    int32_t v = 0, flags = 0;
    ASSERT_EQ(pa.get(kPaBrightness, v, flags), kOk);
    EXPECT_EQ(v, 12);
    // One above the maximum of 64: refused, not clamped.
    EXPECT_EQ(pa.set(kPaBrightness, 65, kFlagsManual), kInvalidArg);
    EXPECT_EQ(pa.set(kPaPowerlineFrequency, 2, kFlagsManual), kOk);
    EXPECT_EQ(g->value(Unit::ProcAmp, kPaPowerlineFrequency), 2);

    // White balance: automatic at first, a value set by hand makes it manual, and back.
    ASSERT_EQ(pa.getRange(kPaWhiteBalance, r), kOk);
    EXPECT_EQ(r.capsFlags, kFlagsAuto | kFlagsManual);
    ASSERT_EQ(pa.get(kPaWhiteBalance, v, flags), kOk);
    EXPECT_EQ(flags, kFlagsAuto);
    // One call both writes the value and ends automatic mode, as the device's flags show below.
    EXPECT_EQ(pa.set(kPaWhiteBalance, 3200, kFlagsManual), kOk);
    EXPECT_EQ(g->value(Unit::ProcAmp, kPaWhiteBalance), 3200);
    EXPECT_EQ(g->flags(Unit::ProcAmp, kPaWhiteBalance), kFlagsManual);
    EXPECT_EQ(pa.set(kPaWhiteBalance, 0, kFlagsAuto), kOk);
    EXPECT_EQ(g->flags(Unit::ProcAmp, kPaWhiteBalance), kFlagsAuto);

    // Exposure: a base-2 exponent of seconds here, 100 us units on the wire.
    ASSERT_EQ(cc.getRange(kCcExposure, r), kOk);
    // The limits are powers of two: -13 is about 122 us, little more than one wire unit, and -1 is
    // half a second.
    EXPECT_EQ(r.minimum, -13);
    EXPECT_EQ(r.maximum, -1);
    EXPECT_EQ(r.defaultValue, -6);
    // 2^-5 s is 31.25 ms, or 312.5 wire units. The wire holds whole units, so the value read back
    // is slightly off a power of two and must be rounded to give -5 again.
    EXPECT_EQ(cc.set(kCcExposure, -5, kFlagsManual), kOk);
    EXPECT_EQ(g->value(Unit::CameraControl, kCcExposure), -5);
    EXPECT_EQ(g->flags(Unit::CameraControl, kCcExposure), kFlagsManual);
    ASSERT_EQ(cc.get(kCcExposure, v, flags), kOk);
    EXPECT_EQ(v, -5);
    EXPECT_EQ(flags, kFlagsManual);
    EXPECT_EQ(cc.set(kCcExposure, 0, kFlagsAuto), kOk);
    EXPECT_EQ(g->flags(Unit::CameraControl, kCcExposure), kFlagsAuto);

    // A missing control has its own error, distinct from the kInvalidArg of a value out of range.
    EXPECT_EQ(cc.getRange(kCcFocus, r), kPropNotFound) << "a control the camera does not have";
    EXPECT_EQ(pa.set(kPaColorEnable, 1, kFlagsManual), kPropNotFound);
}

TEST_F(V4l2Backend, FirmwareCarriersWithoutStandardControlsAreMappedAtOpen)
{
    // Kind 6 reaches its registers through roll (select) and zoom (value), and
    // reports a register's range on the digital multiplier and its limit.
    auto g = std::make_shared<sim::SimUvcFirmwareCamera>(6);
    auto c = open(bridge_.plug(g));
    ASSERT_TRUE(c && c->cameraControl() && c->procAmp());
    namespace k56 = uvcvendor::k56;
    // Selecting comes first: the zoom write goes to whichever register roll selected last, so the
    // two calls cannot be swapped.
    ASSERT_EQ(c->cameraControl()->set(kCcRoll, k56::kSaturation, 0), kOk);
    ASSERT_EQ(c->cameraControl()->set(kCcZoom, 150, 0), kOk);
    EXPECT_EQ(g->reg(k56::kSaturation), 150);
    int32_t v = 0, flags = 0;
    // The saturation register is still selected, so this and the next read describe it. Its
    // maximum of 200 and default of 100 differ from the 150 just written, which tells the three
    // apart.
    ASSERT_EQ(c->procAmp()->get(kPaDigitalMultiplier, v, flags), kOk);
    EXPECT_EQ(v, 200) << "the register's maximum";
    ASSERT_EQ(c->procAmp()->get(kPaWhiteBalanceComponent, v, flags), kOk);
    EXPECT_EQ(v, 100) << "the register's default";

    // Kind 4 has no camera terminal; its carriers are the processing unit's gamma and hue.
    auto k4 = std::make_shared<sim::SimUvcFirmwareCamera>(4);
    auto c4 = open(bridge_.plug(k4));
    ASSERT_TRUE(c4 && c4->procAmp());
    // A missing terminal shows as a null control set, so callers must test the pointer.
    EXPECT_EQ(c4->cameraControl(), nullptr);
    // The same select-then-write pair as on kind 6: gamma picks the gain register, hue writes 40
    // into it.
    ASSERT_EQ(c4->procAmp()->set(kPaGamma, uvcvendor::k4::kGain, 0), kOk);
    ASSERT_EQ(c4->procAmp()->set(kPaHue, 40, 0), kOk);
    EXPECT_EQ(k4->reg(uvcvendor::k4::kGain), 40);
}

TEST_F(V4l2Backend, ExtensionUnitRequestsReachTheVendorNodes)
{
    auto g = std::make_shared<sim::SimUvcXuCamera>(3);
    auto c = open(bridge_.plug(g));
    ASSERT_TRUE(c);
    std::vector<Guid> nodes;
    ASSERT_TRUE(c->topology(nodes));
    EXPECT_EQ(nodes, g->topology());

    // Sends one node request. The flag get picks the direction, and returned receives the byte
    // count the layer reports.
    auto request = [&](const Guid& set, uint32_t id, uint32_t node, bool get, void* data, uint32_t length, uint32_t& returned) {
        KsNodeProperty p;
        p.set = set;
        p.id = id;
        p.node = node;
        p.flags = kKsTopology | (get ? kKsGet : kKsSet);
        return c->ksProperty(p, data, length, returned);
    };
    const uint32_t control = sim::SimUvcXuCamera::kControlNode, registers = sim::SimUvcXuCamera::kRegisterNode;
    uint8_t target[2] = {60, 0};
    uint32_t returned = 0;
    ASSERT_EQ(request(uvcvendor::kXuControlSet, uvcvendor::kXuAeTarget, control, false, target, 2, returned), kOk);
    // Both bytes must arrive unchanged and in order.
    EXPECT_EQ(g->xuControl(uvcvendor::kXuAeTarget), (std::vector<uint8_t>{60, 0}));
    uint8_t gains[6] = {};
    ASSERT_EQ(request(uvcvendor::kXuControlSet, uvcvendor::kXuWbGains, control, true, gains, 6, returned), kOk);
    EXPECT_EQ(returned, 6u);
    EXPECT_EQ(std::vector<uint8_t>(gains, gains + 6), g->xuControl(uvcvendor::kXuWbGains));
    EXPECT_EQ(request(uvcvendor::kXuControlSet, uvcvendor::kXuWbGains, control, true, gains, 4, returned), kInvalidArg);
    EXPECT_EQ(returned, 6u) << "a short buffer learns the control's size";

    // The register window: an address, then the value at it.
    const uint8_t address[2] = {0x12, 0x30};
    // The address goes low byte first, so 0x12, 0x30 selects 0x3012. The cast drops const because
    // ksProperty takes one writable pointer for both directions.
    ASSERT_EQ(request(uvcvendor::kXuRegisterSet, uvcvendor::kXuReg16Address, registers, false, (void*)address, 2, returned), kOk);
    uint8_t value[2] = {};
    // Reads at the address written just before, so the two requests must keep this order. The
    // value also comes low byte first: 0x34, 0x12 would be 0x1234.
    ASSERT_EQ(request(uvcvendor::kXuRegisterSet, uvcvendor::kXuReg16Value, registers, true, value, 2, returned), kOk);
    EXPECT_EQ(value[0] | value[1] << 8, g->reg16(0x3012));

    EXPECT_EQ(request(uvcvendor::kXuRegisterSet, uvcvendor::kXuAeTarget, control, true, value, 2, returned), kPropNotFound)
        << "the node holds the other set";
    // The set is right for this node, but it has no control with id 99.
    EXPECT_EQ(request(uvcvendor::kXuControlSet, 99, control, true, value, 2, returned), kPropNotFound);
    EXPECT_EQ(request(uvcvendor::kXuControlSet, uvcvendor::kXuAeTarget, 0, true, value, 2, returned), kPropNotFound)
        << "the camera terminal is no extension unit";

    // A plain camera reports no topology, as on the simulated bus.
    auto plain = open(bridge_.plug(camera()));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->topology(nodes));
}

TEST_F(V4l2Backend, UnplugMidStreamEndsTheStreamAndEveryLaterCall)
{
    auto g = camera();
    const auto p = bridge_.plug(g);
    auto c = open(p);
    ASSERT_TRUE(c);
    Frames got;
    ASSERT_EQ(c->start(SampleOutput::Native, got.callback()), kOk);
    ASSERT_TRUE(got.waitFor(2));
    // Pulled out while the stream is running and without a stop, so the capture has to find out by
    // itself.
    bridge_.unplug(p);
    EXPECT_TRUE(c->gone());
    // The caller had not stopped this stream yet, so the answer is kOk and not the kFalse of a
    // stop without a stream.
    EXPECT_EQ(c->stop(), kOk) << "the thread is joined however it ended";
    EXPECT_EQ(c->start(SampleOutput::Native, got.callback()), kDeviceGone);
    VideoFormat f;
    EXPECT_EQ(c->getFormat(f), kDeviceGone);
    int32_t v, flags;
    EXPECT_EQ(c->procAmp()->get(kPaBrightness, v, flags), kDeviceGone);
    EXPECT_TRUE(bus_->devices().empty());
    // Starts as success, so the error checked below must have been written by open.
    HResult hr = kOk;
    EXPECT_EQ(bus_->open(p.path, &hr), nullptr);
    EXPECT_EQ(hr, kDeviceGone);

    // Plugged again, it is a new device that streams.
    auto again = open(bridge_.plug(g));
    ASSERT_TRUE(again);
    Frames more;
    ASSERT_EQ(again->start(SampleOutput::Native, more.callback()), kOk);
    EXPECT_TRUE(more.waitFor(2));
}

TEST_F(V4l2Backend, MisbehavingDevicesGiveClearErrorsAndTraces)
{
    // One row per fault: the fault set on the node, the results expected from open and start, and
    // a text the trace must contain. start is looked at only if open gave a capture, so its kOk in
    // the QUERYCAP row is not checked.
    const struct Case {
        const char* name;
        V4l2Bridge::Faults faults;
        HResult open, start;
        const char* traced;
    } cases[] = {
        {"STREAMON fails with EIO", {VIDIOC_STREAMON, EIO}, kOk, kFail, "VIDIOC_STREAMON failed: Input/output error"},
        {"STREAMON finds the device gone", {VIDIOC_STREAMON, ENODEV}, kOk, kDeviceGone, "No such device"},
        {"QUERYCAP fails: no capture device", {VIDIOC_QUERYCAP, ENODEV}, kDeviceGone, kOk, "no capture device at"},
        {"the driver answers another size", {.otherSize = true}, kOk, kFail, "the driver changed the format"},
        {"an unknown format is listed", {.unknownFormat = true}, kOk, kOk, "format H264 is not one the layer takes"},
        {"no buffers of either kind", {VIDIOC_REQBUFS, EINVAL}, kOk, kFail, "neither mapped nor user buffers"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto g = camera();
        const auto p = bridge_.plug(g);
        // Set before the open, because some of the faults, such as QUERYCAP, already strike there.
        bridge_.setFaults(p, k.faults);
        HResult hr = kFail;
        auto c = bus_->open(p.path, &hr);
        EXPECT_EQ(hr, k.open);
        if (c) {
            // Also holds for the row with the unknown format: H264 is left out of the list and
            // only traced.
            EXPECT_EQ(c->streamCaps(), g->formats());
            Frames got;
            EXPECT_EQ(c->start(SampleOutput::Native, got.callback()), k.start);
            // A start that failed must not leave the capture marked as streaming.
            EXPECT_EQ(c->streaming(), k.start == kOk);
            if (k.start == kOk) {
                EXPECT_TRUE(got.waitFor(1));
            }
            // Closes the capture while got still exists, since the callback points to it. It also
            // ends a running stream ahead of the isStreaming check.
            c.reset();
        }
        EXPECT_NE(trace().find(k.traced), std::string::npos) << trace();
        // Covers the failed starts too: whatever they had begun on the device must be undone.
        EXPECT_FALSE(g->isStreaming());
    }
}

TEST_F(V4l2Backend, FramesClaimingMoreThanTheirBufferAreCutToIt)
{
    auto g = camera();
    const auto p = bridge_.plug(g);
    bridge_.setFaults(p, {.oversized = true});
    auto c = open(p);
    ASSERT_TRUE(c);
    Frames got;
    ASSERT_EQ(c->start(SampleOutput::Native, got.callback()), kOk);
    ASSERT_TRUE(got.waitFor(2));
    c->stop();
    // The frame size rounded up to whole pages. Here 614400 is exactly 150 pages of 4096, so the
    // rounding adds nothing and the buffer is as long as a normal frame.
    const size_t page = 4096, ring = (640 * 480 * 2 + page - 1) / page * page;
    EXPECT_EQ(got.got[0].size(), ring) << "never past the buffer";
    EXPECT_NE(trace().find("claimed more bytes than their buffer"), std::string::npos);
}

TEST_F(V4l2Backend, ADeviceThatLeavesBetweenListingAndOpenIsReportedGone)
{
    const auto p = bridge_.plug(camera());
    // Shows that the node was listed before it is pulled out, so the open below uses a path that
    // was good a moment ago.
    ASSERT_EQ(bus_->devices().size(), 1u);
    bridge_.unplug(p);
    HResult hr = kOk;
    EXPECT_EQ(bus_->open(p.path, &hr), nullptr);
    EXPECT_EQ(hr, kDeviceGone);
    // The trace names the path, which tells the maintainer which device was lost.
    EXPECT_NE(trace().find("no capture device at " + p.path), std::string::npos);
}

TEST_F(V4l2Backend, ExtensionUnitFailuresAreTheLayersErrors)
{
    auto g = std::make_shared<sim::SimUvcXuCamera>(5);
    const auto p = bridge_.plug(g);
    auto c = open(p);
    ASSERT_TRUE(c);
    // Set only after the open, so the capture is built normally and just the later requests fail.
    bridge_.setFaults(p, {UVCIOC_CTRL_QUERY, EIO});
    KsNodeProperty q;
    q.set = uvcvendor::kXuControlSet;
    q.id = uvcvendor::kXuAutoExposure;
    q.node = sim::SimUvcXuCamera::kControlNode;
    q.flags = kKsTopology | kKsGet;
    uint8_t b[8];
    // An arbitrary non-zero start, so the 0 expected below proves that a failed request resets the
    // count.
    uint32_t returned = 7;
    EXPECT_EQ(c->ksProperty(q, b, sizeof b, returned), kFail);
    EXPECT_EQ(returned, 0u);
    EXPECT_NE(trace().find("UVCIOC_CTRL_QUERY failed: Input/output error"), std::string::npos);
    // The node still fails with EIO, yet the answer is kPointer: the null buffer is refused before
    // the device is asked.
    EXPECT_EQ(c->ksProperty(q, nullptr, 8, returned), kPointer);
}

} // namespace
} // namespace zedra::test
