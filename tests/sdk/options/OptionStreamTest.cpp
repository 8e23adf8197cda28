// Options through the flat interface on a streaming simulated camera: the
// pause and restart of the camera's threads around a change of format or
// trigger mode, the options refused while started, and the refusal of a
// restarting change from the camera's own event callback.
#include "OptionStreamSupport.h"
#include "sdk/usb/UsbProtocol.h"
#include <atomic>
#include <chrono>
#include <future>

namespace zedra::test {
namespace {

TEST_F(OptionStreamTest, RestartingChangesKeepFramesComing)
{
    openExport(kColourRow);
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, ignoreEvent, nullptr), ZC_S_OK);
    FrameInfoV4 info{};
    ASSERT_EQ(waitFrame(&info), ZC_S_OK);
    EXPECT_EQ(int32_t(info.width), w_);

    // Binning by 2: the threads restart and the frames come half as wide.
    ASSERT_EQ(Zedracam_put_Option(h_, 23, 0x82), ZC_S_OK);
    ASSERT_EQ(waitFrame(&info), ZC_S_OK);
    EXPECT_LT(int32_t(info.width), w_);
    EXPECT_EQ(option(23), 0x82);

    // Byte order: restart again, frames keep arriving.
    ASSERT_EQ(Zedracam_put_Option(h_, 42, 0), ZC_S_OK);
    ASSERT_EQ(waitFrame(&info), ZC_S_OK);
    EXPECT_EQ(option(42), 0);

    // Trigger mode with simulated software trigger: a frame per trigger.
    ASSERT_EQ(Zedracam_put_Option(h_, 11, 1), ZC_S_OK);
    EXPECT_EQ(option(11), 1);
    ASSERT_EQ(Zedracam_Trigger(h_, 1), ZC_S_OK);
    ASSERT_EQ(waitFrame(&info), ZC_S_OK);
    ASSERT_EQ(Zedracam_put_Option(h_, 11, 0), ZC_S_OK);
    ASSERT_EQ(waitFrame(&info), ZC_S_OK);
}

TEST_F(OptionStreamTest, NotWhileStarted)
{
    openExport(kColourRow);
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, ignoreEvent, nullptr), ZC_S_OK);
    const struct {
        uint32_t id;
        int32_t value;
        HRESULT expected;
    } cases[] = {
        {12, 2, ZC_E_UNEXPECTED},  // output layout
        {49, 8, ZC_E_UNEXPECTED},  // front queue length
        {65, 3, ZC_S_FALSE},       // unchanged: S_FALSE comes first
        {48, 1, ZC_E_UNEXPECTED},  // callback thread
        {22, 0, ZC_E_UNEXPECTED},  // multithread
        {35, 0, ZC_E_UNEXPECTED},  // upside down
        {4, 1, ZC_E_UNEXPECTED},   // raw output on
        {17, 20, ZC_S_OK},         // the frame-rate limit applies at once
    };
    for (const auto& c : cases)
        EXPECT_EQ(Zedracam_put_Option(h_, c.id, c.value), c.expected) << "put " << c.id << " with " << c.value;
    FrameInfoV4 info{};
    EXPECT_EQ(waitFrame(&info), ZC_S_OK);
    // Queue counts and overflow counters are readable while frames flow.
    for (uint32_t id : {62u, 69u, 70u, 132u, 133u}) EXPECT_GE(option(id), 0) << "get " << id;
    EXPECT_LE(option(69), 4);
    EXPECT_LE(option(70), 3);
}

TEST_F(OptionStreamTest, RawVariantChangesWhileStarted)
{
    openExport(kColourRow);
    ASSERT_EQ(Zedracam_put_Option(h_, 4, 1), ZC_S_OK);
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, ignoreEvent, nullptr), ZC_S_OK);
    EXPECT_EQ(Zedracam_put_Option(h_, 4, -1), ZC_S_OK);
    EXPECT_EQ(Zedracam_put_Option(h_, 4, 0), ZC_E_UNEXPECTED);
    EXPECT_EQ(option(4), -1);
}

// Puts restarting options from inside the event callback, on the pipeline thread.
struct CallbackProbe {
    HZedracam h = nullptr;
    std::atomic<bool> done{false};
    std::promise<void> ready;
    HRESULT binning = 0, byteOrder = 0, trigger = 0, limit = 0;
    static void fn(uint32_t code, void* ctx)
    {
        auto* self = static_cast<CallbackProbe*>(ctx);
        if (code != 4 || self->done.exchange(true)) return;
        self->binning = Zedracam_put_Option(self->h, 23, 0x82);
        self->byteOrder = Zedracam_put_Option(self->h, 42, 0);
        self->trigger = Zedracam_put_Option(self->h, 11, 1);
        self->limit = Zedracam_put_Option(self->h, 17, 5); // needs no restart
        self->ready.set_value();
    }
};

TEST_F(OptionStreamTest, WrongThreadFromTheEventCallback)
{
    openExport(kColourRow);
    CallbackProbe probe;
    probe.h = h_;
    auto ready = probe.ready.get_future();
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, CallbackProbe::fn, &probe), ZC_S_OK);
    ASSERT_EQ(ready.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(probe.binning, ZC_E_WRONG_THREAD);
    EXPECT_EQ(probe.byteOrder, ZC_E_WRONG_THREAD);
    EXPECT_EQ(probe.trigger, ZC_E_WRONG_THREAD);
    EXPECT_EQ(probe.limit, ZC_S_OK);
    EXPECT_EQ(option(23), 1) << "nothing changed";
    EXPECT_EQ(option(42), 1);
    EXPECT_EQ(option(11), 0);
    FrameInfoV4 info{};
    EXPECT_EQ(waitFrame(&info), ZC_S_OK);
}

TEST_F(OptionStreamTest, HardwareEventThreadOnlyWhileStopped)
{
    openExport(kEventRow);
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, ignoreEvent, nullptr), ZC_S_OK);
    EXPECT_EQ(Zedracam_put_Option(h_, 0x04000000, 1), ZC_E_UNEXPECTED);
    EXPECT_EQ(option(0x04000000), 0);
    ASSERT_EQ(Zedracam_Stop(h_), ZC_S_OK);
    EXPECT_EQ(Zedracam_put_Option(h_, 0x04000000, 1), ZC_S_OK);
}

TEST_F(OptionStreamTest, StopWritesTheEepromOnlyWhenTheStoreChanged)
{
    sim::SimUsbCamera::Options o;
    o.folderBase = dir_.string();
    sim_ = std::make_shared<sim::SimUsbCamera>(kColourRow, o);
    sim::plugUsb(sim_);
    const auto list = enumerateDevices(EnumForm::V2);
    ASSERT_FALSE(list.empty());
    h_ = Zedracam_Open((std::u16string(list[0].id) + u";eeprom=1024").c_str());
    ASSERT_NE(h_, nullptr);
    auto eepromWrites = [this] {
        size_t n = 0;
        for (const sim::SimRequest& r : sim_->requests()) n += r.request == usbproto::kReqEepromWrite;
        return n;
    };
    auto startStop = [this] {
        ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, ignoreEvent, nullptr), ZC_S_OK);
        ASSERT_EQ(Zedracam_Stop(h_), ZC_S_OK);
    };
    startStop();
    const size_t first = eepromWrites();
    EXPECT_GT(first, 0u) << "the settings went to the EEPROM";
    startStop();
    EXPECT_EQ(eepromWrites(), first) << "nothing changed: nothing written";
    ASSERT_EQ(Zedracam_put_eSize(h_, 1), ZC_S_OK); // saved at stop
    sim_->stream().setGeometry(1296, 972, 1);
    startStop();
    EXPECT_GT(eepromWrites(), first);
}

} // namespace
} // namespace zedra::test
