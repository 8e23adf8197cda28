// The I/O lines end to end: the USB I/O-line object against the simulated
// camera logic's registers, the camera's checks and saved settings, and
// hardware triggers from a simulated input line.
#include "tests/sdk/stream/StreamTestSupport.h"
#include "sdk/core/Implcfg.h"
#include "sdk/usb/CIoUsb.h"
#include "sdk/usb/CUsb.h"
#include "sim/usb/SimIoLines.h"
#include <zedracam.h>
#include <atomic>
#include <thread>

namespace zedra::test {
namespace {

constexpr double kClock = 49.005;     // ticks per µs of the cameras with I/O lines
constexpr uint16_t kIoPid = 0x3E09;   // row 9 with four I/O lines and both trigger kinds
constexpr uint16_t kRegRead = 0x0A;

// No registered row has I/O lines: a copy of row 9 with four, opening as the
// generic camera, and a simulated camera with the same lines.
uint16_t ioRowPid()
{
    static const bool done = [] {
        ModelEntry e = *findModelByPid(usbproto::kVendorId, usbproto::kRowPids[9][0]);
        e.pid[0] = kIoPid;
        e.pid[1] = e.pid[2] = 0;
        e.info.ioctrol = 4;
        e.info.flag |= 0x180000; // software and external trigger
        e.factory = &GenericCamera::create;
        registerModelRow(e);
        return true;
    }();
    (void)done;
    return kIoPid;
}

class IoLines : public StreamTest {
protected:
    void openIo()
    {
        sim::SimUsbCamera::Options o;
        o.serial = "ZS0009999";
        o.folderBase = dir_.string();
        o.productId = ioRowPid();
        o.sensorModel = false;
        o.ioLines = 4;
        sim_ = std::make_shared<sim::SimUsbCamera>(9, o);
        sim_->stream().setStripes(true);
        openPlugged();
    }
    sim::SimIoLines& lines() { return *sim_->ioLines(); }
    uint16_t written(uint16_t reg) { return lines().written(reg); }
    // Frames the simulated camera sent since it was plugged.
    uint32_t sent() { return sim_->stream().framesSent(); }
    // A pull that waits ms of clock time. Nothing sleeps while the camera
    // waits for a trigger, so the test moves the manual clock itself.
    HRESULT pullWithin(uint32_t ms, std::vector<uint8_t>& buf)
    {
        std::atomic<bool> done{false};
        std::thread ticker([&] {
            while (!done) {
                clock_->advance(5);
                std::this_thread::yield();
            }
        });
        FrameInfo info{};
        const HRESULT hr = cam_->WaitImage(ms, buf.data(), 24, 0, &info);
        done = true;
        ticker.join();
        return hr;
    }
};

// Every type of the table reaches its register (and bit) through the USB
// I/O-line object, and what it sets reads back through its get type.
TEST_F(IoLines, EveryTypeReachesItsRegister)
{
    openIo();
    CIoUsb io(*static_cast<CUsb*>(obj_), kClock, true);
    int32_t v = -1;
    auto get = [&](uint32_t line, uint32_t type) {
        v = -1;
        EXPECT_GE(io.IoControl(line, type, 0, &v), 0) << "type " << type << " line " << line;
        return v;
    };

    // Plain settings: the value in the register, and back through the get type.
    struct Plain {
        uint32_t setType, line;
        int32_t value;
        uint16_t reg, want;
    } plain[] = {
        {10, 0, 3, 0xEC02, 3},     {12, 0, 250, 0xEC0B, 250}, {12, 2, 500, 0xEC0D, 500}, {12, 3, 750, 0xEC0F, 750},
        {14, 0, 3, 0xEC01, 3},     {18, 0, 4, 0xEC03, 4},     {20, 0, 2, 0xEC07, 2},     {22, 0, 9, 0xEC08, 9},
        {30, 0, 1, 0xEC09, 1},     {32, 1, 2, 0xEC19, 2},     {32, 3, 5, 0xEC1B, 5},     {40, 0, 5, 0xEC23, 5},
        {42, 0, 1, 0xEC56, 1},     {44, 0, 4, 0xEC55, 4},     {48, 0, 7, 0xEC61, 1},     {50, 0, 999, 0xEC67, 999},
        {52, 0, 16384, 0xEC68, 16384}, {54, 0, 3, 0xEC77, 1}, {56, 0, 0x1234, 0xEC37, 0x1234}, {58, 0, 2, 0xEC70, 1},
        {62, 1, 11, 0xEC75, 11},   {64, 2, 12, 0xEC79, 12},   {66, 3, 13, 0xEC7D, 13},
    };
    for (const Plain& p : plain) {
        ASSERT_GE(io.IoControl(p.line, p.setType, p.value, nullptr), 0) << "type " << p.setType;
        EXPECT_EQ(written(p.reg), p.want) << "type " << p.setType << " line " << p.line;
        if (p.setType == 58) continue; // no get type
        if (p.setType == 56) {
            EXPECT_EQ(io.IoControl(0, 55, 0, nullptr), 0x1234) << "type 55 answers the value as its result";
            continue;
        }
        EXPECT_EQ(get(p.line, p.setType - 1), int32_t(p.want)) << "type " << p.setType - 1;
    }
    EXPECT_EQ(written(0xEC04), 0) << "type 42 clears the direction register first";
    EXPECT_EQ(get(1, 11), 0) << "line 1 has no value of type 11";
    EXPECT_EQ(io.IoControl(0, 18, 0, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(io.IoControl(0, 22, 0, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(io.IoControl(0, 32, 1, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(io.IoControl(0, 62, 1, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(written(0xEC03), 4) << "a refused count writes nothing";

    ASSERT_GE(io.IoControl(0, 46, 1, nullptr), 0);
    EXPECT_EQ(written(0xEC57), 1);
    EXPECT_EQ(written(0xEC59), 0);
    ASSERT_GE(io.IoControl(0, 46, 0, nullptr), 0);
    EXPECT_EQ(written(0xEC57), 0);
    EXPECT_EQ(written(0xEC59), 1);

    // Directions of lines 2 and 3 share one register; lines 0 and 1 are fixed.
    EXPECT_EQ(io.IoControl(0, 4, 1, nullptr), ZC_S_FALSE);
    ASSERT_GE(io.IoControl(3, 4, 1, nullptr), 0);
    EXPECT_EQ(written(0xEC04), 2);
    ASSERT_GE(io.IoControl(2, 4, 1, nullptr), 0);
    EXPECT_EQ(written(0xEC04), 3) << "line 3 stays an output";
    EXPECT_EQ(get(2, 3), 1);
    EXPECT_EQ(get(1, 3), 1);
    EXPECT_EQ(get(0, 3), 0);
    EXPECT_EQ(get(2, 1), 3);
    EXPECT_EQ(get(1, 5), 5);

    // Output level 1 on line 2 clears its (inverted) bit; the camera mirrors it.
    ASSERT_GE(io.IoControl(2, 8, 1, nullptr), 0);
    EXPECT_EQ(written(0xEC22), 0b101);
    EXPECT_EQ(get(2, 7), 1);
    EXPECT_EQ(get(3, 7), 0);

    // Times: µs times the clock in ticks, high and low halves.
    ASSERT_GE(io.IoControl(0, 14, 0, nullptr), 0);
    ASSERT_GE(io.IoControl(0, 16, 100000, nullptr), 0);
    const uint32_t ticks = uint32_t(100000 * kClock);
    EXPECT_EQ(written(0xEC11), ticks >> 16);
    EXPECT_EQ(written(0xEC12), ticks & 0xFFFF);
    EXPECT_EQ(get(4, 15), 100000);
    ASSERT_GE(io.IoControl(0, 14, 5, nullptr), 0);
    ASSERT_GE(io.IoControl(0, 16, 20, nullptr), 0);
    EXPECT_EQ(written(0xEC18), uint16_t(20 * kClock)) << "the software source has the fourth time";
    EXPECT_EQ(written(0xEC12), ticks & 0xFFFF);
    // Source 3 with a selector naming no time stores nothing but rewrites all eight.
    ASSERT_GE(io.IoControl(0, 20, 3, nullptr), 0);
    ASSERT_GE(io.IoControl(0, 14, 3, nullptr), 0);
    sim_->clearRequests();
    ASSERT_GE(io.IoControl(0, 16, 7, nullptr), 0);
    EXPECT_EQ(sim_->requests().size(), 8u);
    EXPECT_EQ(written(0xEC12), ticks & 0xFFFF);
    EXPECT_EQ(get(0, 15), 0);
    ASSERT_GE(io.IoControl(0, 20, 0, nullptr), 0);
    EXPECT_EQ(get(0, 15), 100000) << "selector 0 names line 0's time";

    // Strobe delay: the primary or the alternate timer, the other pair 0.
    ASSERT_GE(io.IoControl(1, 36, 300, nullptr), 0);
    EXPECT_EQ(written(0xEC1D), uint16_t(300 * kClock));
    EXPECT_EQ(written(0xEC21), 0);
    ASSERT_GE(io.IoControl(1, 34, 1, nullptr), 0);
    EXPECT_EQ(get(1, 33), 1);
    ASSERT_GE(io.IoControl(1, 36, 400, nullptr), 0);
    EXPECT_EQ(written(0xEC21), uint16_t(400 * kClock));
    EXPECT_EQ(written(0xEC1D), 0);
    EXPECT_EQ(get(1, 35), 400);
    ASSERT_GE(io.IoControl(1, 38, 1500, nullptr), 0);
    EXPECT_EQ(get(1, 37), 1500);

    // Per-line values, and the types the table does not list.
    EXPECT_EQ(get(2, 63), 12);
    EXPECT_EQ(get(0, 61), 0);
    for (uint32_t t : {2u, 6u, 23u, 25u, 26u, 27u, 28u, 57u, 60u, 68u, 70u, 72u, 100u})
        EXPECT_EQ(io.IoControl(0, t, 0, &v), ZC_E_NOTIMPL) << t;
}

// The line states and counters come from the outside world through the
// camera logic; a register read that fails answers its error, not a 0.
TEST_F(IoLines, InputsCountersAndFailedReads)
{
    openIo();
    CIoUsb io(*static_cast<CUsb*>(obj_), kClock, true);
    int32_t v = -1;
    auto get = [&](uint32_t line, uint32_t type) {
        v = -1;
        EXPECT_GE(io.IoControl(line, type, 0, &v), 0) << "type " << type << " line " << line;
        return v;
    };
    ASSERT_GE(io.IoControl(2, 12, 200, nullptr), 0); // line 2 debounces 200 µs
    sim_->ioPulse(0, 5);
    sim_->ioPulse(2, 50);  // shorter than the debounce time
    sim_->ioPulse(2, 500);
    sim_->ioPulse(1, 500); // an output: no input
    sim_->ioInput(3, true);
    EXPECT_EQ(get(0, 67), 1);
    EXPECT_EQ(get(2, 67), 2);
    EXPECT_EQ(get(3, 67), 1);
    EXPECT_EQ(get(0, 69), 1);
    EXPECT_EQ(get(2, 69), 1);
    EXPECT_EQ(get(3, 69), 1);
    EXPECT_EQ(get(0, 71), 0) << "nothing triggers outside trigger mode";
    EXPECT_EQ(get(3, 59), 1);
    EXPECT_EQ(get(0, 59), 0);
    EXPECT_EQ(io.IoControl(1, 59, 0, &v), ZC_E_INVALIDARG);
    EXPECT_EQ(get(3, 7), 1) << "an input line's level";
    ASSERT_GE(io.IoControl(0, 24, 0, nullptr), 0);
    EXPECT_EQ(written(0xEC27), 0);
    EXPECT_EQ(get(2, 67), 0) << "the counters were reset";
    EXPECT_EQ(get(2, 69), 0);

    sim_->faults().stallRequest = kRegRead;
    struct Read {
        uint32_t line, type;
    } reads[] = {{2, 3}, {1, 7}, {0, 9}, {0, 11}, {0, 13}, {4, 15}, {0, 17}, {1, 31}, {1, 35},
                 {1, 37}, {0, 39}, {0, 41}, {0, 59}, {0, 67}, {2, 69}, {0, 71}};
    for (const Read& r : reads) {
        v = 77;
        EXPECT_LT(io.IoControl(r.line, r.type, 0, &v), 0) << "type " << r.type;
        EXPECT_EQ(v, 0) << "type " << r.type;
    }
    EXPECT_LT(io.IoControl(0, 55, 0, nullptr), 0);
    EXPECT_LT(io.IoControl(3, 4, 1, nullptr), 0) << "a direction is not written over a failed read";
    EXPECT_EQ(written(0xEC04), 0);
    sim_->faults().stallRequest = -1;
}

// The camera's own checks before the I/O-line object, and the settings it keeps.
TEST_F(IoLines, CameraChecksAndKeepsSettings)
{
    openIo();
    int32_t v = 0;
    sim_->clearRequests();
    struct Refused {
        uint32_t line, type;
        int32_t value;
        HRESULT hr;
    } refused[] = {
        {4, 10, 1, ZC_E_INVALIDARG},        // beyond the model's lines
        {0, 18, 0, ZC_E_INVALIDARG},        // below the row's minimum
        {0, 12, -1, ZC_E_INVALIDARG},       // compared unsigned
        {0, 14, 6, ZC_E_INVALIDARG},        // no such trigger source
        {0, 16, 5000001, ZC_E_INVALIDARG},  // beyond the row's maximum
        {0, 42, 1, ZC_E_NOTIMPL},           // the device lacks the capability
        {0, 48, 1, ZC_E_NOTIMPL},
    };
    for (const Refused& r : refused) EXPECT_EQ(cam_->IoControl(r.line, r.type, r.value, nullptr), r.hr) << r.type;
    uint32_t maxTime = 0;
    ASSERT_EQ(cam_->get_ExpTimeRange(nullptr, &maxTime, nullptr), ZC_S_OK);
    if (maxTime && maxTime < 5000000) {
        EXPECT_EQ(cam_->IoControl(1, 38, int32_t(maxTime + 1), nullptr), ZC_E_INVALIDARG);
    }
    EXPECT_EQ(cam_->IoControl(0, 9, 0, nullptr), ZC_E_POINTER);
    for (const sim::SimRequest& r : sim_->requests()) EXPECT_NE(r.request, 0x0B) << "nothing refused reached the device";

    // Line 4 is open to the source times only, on any model.
    EXPECT_GE(cam_->IoControl(4, 16, 1000, nullptr), 0);
    EXPECT_GE(cam_->IoControl(4, 15, 0, &v), 0);
    EXPECT_EQ(v, 1000);

    // A camera-wide type acts on line 0 and is kept there; type 58 is never kept.
    ASSERT_GE(cam_->IoControl(2, 10, 2, nullptr), 0);
    ASSERT_GE(cam_->IoControl(2, 12, 700, nullptr), 0);
    ASSERT_GE(cam_->IoControl(1, 32, 2, nullptr), 0);
    ASSERT_GE(cam_->IoControl(0, 58, 1, nullptr), 0);
    ASSERT_GE(cam_->IoControl(0, 14, 2, nullptr), 0);
    Implcfg& store = *obj_->BaseImpl::store();
    EXPECT_EQ(store.getInt("Io0x10", -1), 2);
    EXPECT_EQ(store.getInt("Io2x10", -1), -1);
    EXPECT_EQ(store.getInt("Io2x12", -1), 700);
    EXPECT_EQ(store.getInt("Io0x58", -1), -1);
    EXPECT_EQ(store.getInt("Io0x14", -1), 2);

    // Reopened, the camera gives the lines their settings back.
    ASSERT_EQ(cam_->export_Cfg((dir_ / "c.ini").c_str()), ZC_S_OK);
    cam_->close();
    cam_ = nullptr;
    sim_->ioLines()->write(0xEC02, 0);
    sim_->ioLines()->write(0xEC0D, 0);
    const auto list = enumerateDevices(EnumForm::V2);
    ASSERT_FALSE(list.empty());
    const std::string ini = (dir_ / "c.ini").string();
    cam_ = openCamera((std::u16string(list[0].id) + u";ini=" + std::u16string(ini.begin(), ini.end())).c_str());
    ASSERT_NE(cam_, nullptr);
    EXPECT_EQ(written(0xEC02), 2);
    EXPECT_EQ(written(0xEC0D), 700);
    EXPECT_EQ(written(0xEC19), 2);
    ASSERT_GE(cam_->IoControl(0, 16, 40, nullptr), 0);
    EXPECT_EQ(written(0xEC16), uint16_t(40 * kClock)) << "the kept trigger source (line 3) chose the time";
}

// A trigger edge on the source's input line gives exactly one frame; a pulse
// shorter than the debounce time gives none; software triggers give their count.
TEST_F(IoLines, HardwareTriggerEdgeGivesOneFrame)
{
    openIo();
    ASSERT_EQ(cam_->put_Option(11, 2), ZC_S_OK); // external trigger
    ASSERT_GE(cam_->IoControl(0, 14, 0, nullptr), 0); // input line 0
    ASSERT_GE(cam_->IoControl(0, 12, 300, nullptr), 0); // debounce 300 µs
    ASSERT_GE(cam_->IoControl(1, 32, 2, nullptr), 0); // strobe on line 1
    EventLog log;
    const auto stopFirst = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    EXPECT_EQ(written(0xEC00), 1);
    EXPECT_EQ(written(0xEC01), 0);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    FrameInfo info{};
    EXPECT_EQ(pullWithin(200, buf), ZC_E_TIMEOUT) << "no frame without a trigger";
    EXPECT_EQ(sent(), 0u);

    sim_->ioPulse(0, 1000);
    ASSERT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK);
    EXPECT_EQ(pullWithin(500, buf), ZC_E_TIMEOUT);
    EXPECT_EQ(sent(), 1u);
    EXPECT_EQ(lines().outputPulses(1), 1u);

    sim_->ioPulse(0, 100); // bounces away
    EXPECT_EQ(pullWithin(500, buf), ZC_E_TIMEOUT);
    EXPECT_EQ(sent(), 1u);
    int32_t n = 0;
    ASSERT_GE(cam_->IoControl(0, 67, 0, &n), 0);
    EXPECT_EQ(n, 2);
    ASSERT_GE(cam_->IoControl(0, 69, 0, &n), 0);
    EXPECT_EQ(n, 1);
    ASSERT_GE(cam_->IoControl(0, 71, 0, &n), 0);
    EXPECT_EQ(n, 1);

    // Software triggers: the camera logic takes the count and sends that many.
    ASSERT_EQ(cam_->put_Option(11, 1), ZC_S_OK);
    EXPECT_EQ(written(0xEC01), 5);
    ASSERT_EQ(cam_->trigger(2), ZC_S_OK);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK) << i;
    EXPECT_EQ(pullWithin(500, buf), ZC_E_TIMEOUT);
    EXPECT_EQ(sent(), 3u);
    EXPECT_TRUE(log.has(4));
}

} // namespace
} // namespace zedra::test
