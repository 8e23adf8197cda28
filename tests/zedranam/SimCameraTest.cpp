// The simulated cameras through the camera entries: listing by ZEDRA_SIM,
// open, streaming with events, pull, parameters, own recording and close.
#include "zedranam/zedranam.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

// Drives the simulated cameras through the library's camera calls, each test following one stretch
// of use from listing to close. The fixture names the cameras in ZEDRA_SIM, starts the library
// with an event callback and fills the device records that the tests open. Frames are announced on
// the library's event thread, which counts them here under a mutex; a test waits for a count and
// then pulls the picture itself. Init has to come before streaming starts, and the counters have
// to outlive the shutdown in TearDown.
struct Events {
    // Guards the three fields below: the event thread writes them while the test thread reads.
    std::mutex m;
    std::condition_variable cv;
    int frames = 0;
    std::vector<uint32_t> changedParams;
    void* lastCtx = nullptr;

    static void callback(uint32_t event, uint32_t param, void* ctx)
    {
        // The context is the pointer given when streaming started, so one static function can
        // serve several Events objects, a separate one for each camera.
        auto* self = static_cast<Events*>(ctx);
        if (!self)
            return; // the device-list event carries _Init's context
        std::lock_guard lk(self->m);
        if (event == ZN_EVENT_IMAGE)
            ++self->frames;
        if (event == ZN_EVENT_PARAMETER)
            self->changedParams.push_back(param);
        self->lastCtx = ctx;
        self->cv.notify_all();
    }
    // Waits for the n-th frame event; the bound only guards against a hang.
    bool waitFrames(int n)
    {
        // The count runs from the object's creation, not from this call, so waitFrames(2) returns
        // at once when two frames are already counted. A test that needs fresh frames adds the
        // current count: with 40 seen, it waits for 50. False means the ten seconds ran out.
        std::unique_lock lk(m);
        return cv.wait_for(lk, std::chrono::seconds(10), [&] { return frames >= n; });
    }
};

class SimCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ZEDRA_SIM", "usb:5, nam:2,gige:1,pattern:stripes", 1);
        Zedranam_Init(&Events::callback, nullptr);
        // Only nam:2 counts towards the result; the usb and gige entries name cameras of other
        // kinds, and the space before nam does no harm.
        ASSERT_EQ(Zedranam_Enum(devices, ZN_MAX_DEVICES), 2);
    }
    void TearDown() override
    {
        Zedranam_Fini();
        unsetenv("ZEDRA_SIM");
    }
    ZnDevice devices[ZN_MAX_DEVICES];
    // Owned by the fixture so they outlive TearDown, which ends the event
    // thread, even when a test stops half-way.
    Events events;
    // A second receiver, so that an event of a closed camera can be told from those of the camera
    // opened after it.
    Events otherEvents;
};

TEST(SimCameraList, ListsOnlyWhatZedraSimNames)
{
    ZnDevice list[ZN_MAX_DEVICES];
    unsetenv("ZEDRA_SIM");
    EXPECT_EQ(Zedranam_Enum(list, ZN_MAX_DEVICES), 0);
    // A missing or non-numeric count lists nothing, a count that is too large is cut to
    // ZN_MAX_DEVICES, and the key must match whole: "namx" is not "nam".
    struct Case {
        const char* sim;
        int count;
    } cases[] = {{"usb:5", 0}, {"nam:3", 3}, {"usb:5,nam:1", 1}, {"nam:x", 0}, {"nam:", 0},
                 {"nam:500", ZN_MAX_DEVICES}, {"namx:2", 0}};
    for (const auto& c : cases) {
        setenv("ZEDRA_SIM", c.sim, 1);
        EXPECT_EQ(Zedranam_Enum(list, ZN_MAX_DEVICES), c.count) << c.sim;
    }
    setenv("ZEDRA_SIM", "nam:3", 1);
    EXPECT_EQ(Zedranam_Enum(list, 2), 2); // never more than the caller's room
    EXPECT_EQ(Zedranam_Enum(nullptr, 64), 0);
    unsetenv("ZEDRA_SIM");
}

TEST_F(SimCamera, RecordsDescribeTheCameras)
{
    EXPECT_STREQ(devices[0].name, "ZN Sim 1");
    EXPECT_STRNE(devices[0].id, devices[1].id);
    EXPECT_TRUE(devices[0].flags & ZN_FLAG_WB_RECT);
    EXPECT_EQ(devices[0].desc[0].notSupported, 0); // exposure time
    EXPECT_LE(devices[0].desc[0].minimum, devices[0].desc[0].defValue);
    EXPECT_NE(devices[0].desc[11].notSupported, 0);
    // The two cameras differ here on purpose: the one with 0 takes ZN_PARA_VFLIP and the other
    // ZN_PARA_VFLIP2, which ParametersKeepTheirRanges relies on.
    EXPECT_EQ(devices[0].vflipAlt, 0);
    EXPECT_NE(devices[1].vflipAlt, 0);

    // Widths start at index 0 and heights at index 64, so resolution 2 is table[2] by table[66],
    // here 160 by 120.
    int32_t table[128] = {};
    const int n = Zedranam_get_Resolution(&devices[0], table);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(table[0], 640);
    EXPECT_EQ(table[64], 480);
    EXPECT_EQ(table[2], 160);
    EXPECT_EQ(table[66], 120);
    ZnDevice unknown{};
    EXPECT_EQ(Zedranam_get_Resolution(&unknown, table), 0);
}

TEST_F(SimCamera, StreamsFramesAsEventsAndPullsThemBottomUp)
{
    void* h = Zedranam_Open(&devices[0]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Zedranam_Open(&devices[0]), nullptr) << "one host at a time";
    int32_t w = 0, hgt = 0;
    ASSERT_EQ(Zedranam_get_Size(h, &w, &hgt), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(hgt, 480);

    ASSERT_EQ(Zedranam_StartPullModeWithCallback(h, &events), 0);
    ASSERT_TRUE(events.waitFrames(2));
    // Stopping first keeps newer frames from arriving. The last one can still be pulled once, and
    // the pull after that has to fail.
    ASSERT_EQ(Zedranam_Stop(h), 0);
    {
        std::lock_guard lk(events.m);
        EXPECT_EQ(events.lastCtx, &events);
    }

    // Rounds a row up to a multiple of 4 bytes: 640 pixels give 1920, which stays, while 5 pixels
    // would give 15 and become 16.
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    std::vector<uint8_t> buf(size_t(stride) * size_t(hgt));
    int32_t pw = 0, ph = 0;
    // The refused call must leave the waiting frame in place, because the next pull expects to get
    // it.
    EXPECT_NE(Zedranam_PullImage(h, buf.data(), 32, &pw, &ph), 0) << "only 24 bits";
    ASSERT_EQ(Zedranam_PullImage(h, buf.data(), 24, &pw, &ph), 0);
    EXPECT_EQ(pw, w);
    EXPECT_EQ(ph, hgt);
    EXPECT_NE(Zedranam_PullImage(h, buf.data(), 24, &pw, &ph), 0) << "no new frame after stop";

    // The picture's top-left has neither red nor green; its bottom-right both.
    // The picture's top row is the buffer's last row.
    const uint8_t* topLeft = buf.data() + size_t(hgt - 1) * stride;
    // Last pixel of the buffer's first row, at byte 639 * 3 = 1917. Pixels are stored blue, green,
    // red, so index 2 is red and 1 is green.
    const uint8_t* bottomRight = buf.data() + size_t(w - 1) * 3;
    EXPECT_LT(topLeft[2], 16);
    EXPECT_LT(topLeft[1], 16);
    EXPECT_GT(bottomRight[2], 240);
    EXPECT_GT(bottomRight[1], 240);

    Zedranam_Close(h);
    EXPECT_NE(Zedranam_PullImage(h, buf.data(), 24, &pw, &ph), 0) << "closed handle refused";
    EXPECT_NE(Zedranam_get_Size(h, &w, &hgt), 0);
    // The camera can be opened again once closed.
    void* again = Zedranam_Open(&devices[0]);
    EXPECT_NE(again, nullptr);
    Zedranam_Close(again);
}

TEST_F(SimCamera, CloseStopsAStreamingCamera)
{
    void* h = Zedranam_Open(&devices[1]);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Zedranam_StartPullModeWithCallback(h, &events), 0);
    ASSERT_TRUE(events.waitFrames(1));
    // There is no Stop before this: Close alone has to end the stream.
    Zedranam_Close(h);
    // Close waited for any event on its way; nothing arrives for it afterwards.
    int seen;
    {
        std::lock_guard lk(events.m);
        seen = events.frames;
    }
    void* other = Zedranam_Open(&devices[0]);
    ASSERT_EQ(Zedranam_StartPullModeWithCallback(other, &otherEvents), 0);
    // Three frames from the other camera give a late event of the closed one time to show up. The
    // result is kept rather than asserted here, so that Close runs even when the wait fails.
    const bool more = otherEvents.waitFrames(3);
    Zedranam_Close(other); // before otherEvents goes out of scope
    ASSERT_TRUE(more);
    std::lock_guard lk(events.m);
    EXPECT_EQ(events.frames, seen);
}

TEST_F(SimCamera, ParametersKeepTheirRanges)
{
    void* h = Zedranam_Open(&devices[0]);
    ASSERT_NE(h, nullptr);
    int32_t v = 0;
    ASSERT_EQ(Zedranam_get_Para(h, ZN_PARA_EXPOTIME, &v), 0);
    EXPECT_EQ(v, devices[0].desc[0].defValue);
    EXPECT_EQ(Zedranam_put_Para(h, ZN_PARA_EXPOTIME, 20000), 0);
    ASSERT_EQ(Zedranam_get_Para(h, ZN_PARA_EXPOTIME, &v), 0);
    EXPECT_EQ(v, 20000);
    // One step past the maximum is refused with an error, not clamped.
    EXPECT_NE(Zedranam_put_Para(h, ZN_PARA_EXPOTIME, devices[0].desc[0].maximum + 1), 0);
    EXPECT_NE(Zedranam_put_Para(h, ZN_PARA_GAIN, -5), 0);
    EXPECT_NE(Zedranam_get_Para(h, 999, &v), 0);
    EXPECT_NE(Zedranam_get_Para(h, ZN_PARA_EXPOTIME, nullptr), 0);
    // This camera answers its flips under 36 and 37 only.
    EXPECT_EQ(Zedranam_put_Para(h, ZN_PARA_VFLIP, 1), 0);
    EXPECT_NE(Zedranam_put_Para(h, ZN_PARA_VFLIP2, 1), 0);

    // A new resolution takes effect at the next open.
    EXPECT_EQ(Zedranam_put_Para(h, ZN_PARA_RESOLUTION, 2), 0);
    Zedranam_Close(h);
    h = Zedranam_Open(&devices[0]);
    int32_t w = 0, hgt = 0;
    ASSERT_EQ(Zedranam_get_Size(h, &w, &hgt), 0);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(hgt, 120);
    // Settings outlast the handle, as the reopened 160 by 120 camera has just shown, so the first
    // resolution and the unflipped picture are put back.
    EXPECT_EQ(Zedranam_put_Para(h, ZN_PARA_RESOLUTION, 0), 0);
    EXPECT_EQ(Zedranam_put_Para(h, ZN_PARA_VFLIP, 0), 0);
    Zedranam_Close(h);

    void* other = Zedranam_Open(&devices[1]);
    EXPECT_EQ(Zedranam_put_Para(other, ZN_PARA_VFLIP2, 1), 0);
    EXPECT_NE(Zedranam_put_Para(other, ZN_PARA_VFLIP, 1), 0);
    EXPECT_EQ(Zedranam_put_Para(other, ZN_PARA_VFLIP2, 0), 0);
    Zedranam_Close(other);
}

// The mean luminance of a pulled frame (bottom-up BGR, rows padded to 4 bytes).
double meanLevel(void* h)
{
    // Returns -1 when the size or a new frame cannot be had; a real mean lies between 0 and 255. A
    // successful call uses up the frame, so the next one needs a newer frame.
    int32_t w = 0, hgt = 0;
    if (Zedranam_get_Size(h, &w, &hgt) != 0)
        return -1;
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    std::vector<uint8_t> buf(size_t(stride) * size_t(hgt));
    int32_t pw = 0, ph = 0;
    if (Zedranam_PullImage(h, buf.data(), 24, &pw, &ph) != 0)
        return -1;
    double sum = 0;
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &buf[size_t(y) * stride + size_t(x) * 3];
            // The weights add up to 1, so a grey pixel of 120 counts as 120.
            sum += 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
        }
    return sum / (double(w) * hgt);
}

TEST_F(SimCamera, AutoExposureBringsThePictureToItsTarget)
{
    // The scene, not the test picture: only the scene follows the exposure.
    const auto control = zntest::scratchDir("ae-knobs") / "control";
    std::ofstream(control) << "pattern:scene\n";
    setenv("ZEDRA_SIM_CONTROL", control.c_str(), 1);
    // A failed ASSERT only returns from the test body, so this destructor still runs then.
    struct Restore {
        std::filesystem::path file;
        // The next frame drawn reads the emptied file: the knob returns to
        // ZEDRA_SIM's value for the tests after this one.
        ~Restore() { std::ofstream(file) << "\n"; }
    } restore{control};

    void* h = Zedranam_Open(&devices[0]);
    ASSERT_NE(h, nullptr);
    // Automatic exposure goes off first, or it could change the time set by hand on the next line.
    ASSERT_EQ(Zedranam_put_Para(h, ZN_PARA_AUTOEXPO, 0), 0);
    ASSERT_EQ(Zedranam_put_Para(h, ZN_PARA_EXPOTIME, 30000), 0);
    ASSERT_EQ(Zedranam_StartPullModeWithCallback(h, &events), 0);
    ASSERT_TRUE(events.waitFrames(2));
    const double bright = meanLevel(h);
    EXPECT_GT(bright, 200) << "30 ms overexposes the slide";

    // Target 120 from far above and then 200 from below: each is reached and held.
    for (int32_t target : {120, 200}) {
        ASSERT_EQ(Zedranam_put_Para(h, ZN_PARA_AETARGET, target), 0);
        ASSERT_EQ(Zedranam_put_Para(h, ZN_PARA_AUTOEXPO, 1), 0);
        double level = -1;
        int seen = 0;
        for (int tries = 0; tries < 60; ++tries) {
            { std::lock_guard lk(events.m); seen = events.frames; }
            // Ten further frames let the exposure move on and make sure there is a new one to
            // pull. With 60 tries, a target gets up to 600 frames.
            ASSERT_TRUE(events.waitFrames(seen + 10));
            level = meanLevel(h);
            // Within 8 percent: 110.4 to 129.6 for target 120, and 184 to 216 for 200. A failed
            // pull gives -1, which is far outside, so the loop tries again.
            if (std::abs(level - target) < target * 0.08)
                break;
        }
        EXPECT_NEAR(level, target, target * 0.08) << "target " << target;
    }
    {
        std::lock_guard lk(events.m);
        ASSERT_FALSE(events.changedParams.empty());
        // The exposure times that the automatic control picks are reported as parameter events.
        EXPECT_EQ(events.changedParams.front(), uint32_t(ZN_PARA_EXPOTIME));
    }

    // Switched off, it leaves a time set by hand alone, across opens.
    ASSERT_EQ(Zedranam_put_Para(h, ZN_PARA_AUTOEXPO, 0), 0);
    ASSERT_EQ(Zedranam_put_Para(h, ZN_PARA_EXPOTIME, 70000), 0);
    // The lambda releases the mutex before waitFrames locks it again; holding it across that call
    // would deadlock. The 25 frames that follow would give a control still running time to
    // overwrite the 70000.
    const int before = [&] { std::lock_guard lk(events.m); return events.frames; }();
    ASSERT_TRUE(events.waitFrames(before + 25));
    Zedranam_Close(h);
    int32_t t = 0;
    ASSERT_EQ(Zedranam_get_Para(h, ZN_PARA_EXPOTIME, &t), -2) << "closed handle";
    void* again = Zedranam_Open(&devices[0]);
    ASSERT_EQ(Zedranam_get_Para(again, ZN_PARA_EXPOTIME, &t), 0);
    EXPECT_EQ(t, 70000);
    Zedranam_Close(again);
}

TEST_F(SimCamera, RecordsItsOwnStream)
{
    const auto path = (zntest::scratchDir("own-record") / "own.ser").string();
    void* h = Zedranam_Open(&devices[0]);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Zedranam_StartPullModeWithCallback(h, &events), 0);
    ASSERT_EQ(Zedranam_Record(h, path.c_str()), 0);
    const int before = [&] { std::lock_guard lk(events.m); return events.frames; }();
    ASSERT_TRUE(events.waitFrames(before + 3));
    // A null path ends the recording, so the file is complete before it is read below.
    ASSERT_EQ(Zedranam_Record(h, nullptr), 0);
    Zedranam_Close(h);

    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 178u);
    int32_t count = 0, w = 0, hgt = 0;
    // The fields sit at offsets 26, 30 and 38, which are not aligned for a 32-bit integer, hence
    // the copies.
    std::memcpy(&w, &file[26], 4);
    std::memcpy(&hgt, &file[30], 4);
    std::memcpy(&count, &file[38], 4);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(hgt, 480);
    EXPECT_GE(count, 2);
    // A 178-byte header, then 921600 pixel bytes and an 8-byte time stamp per frame: 3 frames make
    // 2765002 bytes.
    EXPECT_EQ(file.size(), 178u + size_t(count) * (640u * 480u * 3u + 8u));
}

TEST(SimCameraLifecycle, StartNeedsInitAndBadHandlesAreRefused)
{
    setenv("ZEDRA_SIM", "nam:1", 1);
    ZnDevice list[ZN_MAX_DEVICES];
    ASSERT_EQ(Zedranam_Enum(list, ZN_MAX_DEVICES), 1);
    void* h = Zedranam_Open(&list[0]);
    ASSERT_NE(h, nullptr);
    // This test does without the fixture, so Init has not run: listing and opening work, but
    // streaming is refused.
    EXPECT_NE(Zedranam_StartPullModeWithCallback(h, nullptr), 0) << "no event thread before init";
    Zedranam_Close(h);

    // A valid address that Open never returned: the calls must recognise it as foreign instead of
    // reading a camera through it.
    int notAHandle = 0;
    int32_t v;
    EXPECT_NE(Zedranam_get_Para(&notAHandle, ZN_PARA_GAIN, &v), 0);
    EXPECT_NE(Zedranam_StartPullModeWithCallback(nullptr, nullptr), 0);
    EXPECT_NE(Zedranam_Record(&notAHandle, "x.ser"), 0);
    Zedranam_Close(&notAHandle);
    Zedranam_Close(nullptr);
    EXPECT_EQ(Zedranam_Open(nullptr), nullptr);
    ZnDevice unknown{};
    EXPECT_EQ(Zedranam_Open(&unknown), nullptr);

    // The first argument sets bits and the second clears them, and the flags persist between
    // calls: 0x5 is set, clearing bit 0 leaves 0x4, and the last call clears the rest.
    EXPECT_EQ(Zedranam_PriFlag(0x5, 0), 0x5u);
    EXPECT_EQ(Zedranam_PriFlag(0, 1), 0x4u);
    Zedranam_PriFlag(0, 0xFFFFFFFFu);
    unsetenv("ZEDRA_SIM");
}

} // namespace
