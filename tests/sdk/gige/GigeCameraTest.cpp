// The Ethernet camera object through the flat interface and its device part:
// one open at a time, the heartbeat, options of the network settings,
// status readings, I/O lines, memories and properties, events, and the
// reports of a stalled or failed stream.
#include "GigeTestSupport.h"
#include "sdk/net/GImpl.h"
#include "sdk/net/GigeProtocol.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

using namespace gige;

// Drives one simulated camera from both ends: h_ is the handle a host program would hold, dev_ the
// same object seen as its device class, and sim_ the camera side, whose command log and switches
// the tests use.
class GigeCameraTest : public GigeTest {
protected:
    // A failed assertion returns from this helper only, leaving the later members null; TearDown
    // checks sim_ and h_ before it uses them.
    void open(int preset)
    {
        sim_ = plugAndFind(preset);
        ASSERT_TRUE(sim_);
        id_ = idOf(cameras().back());
        h_ = Zedracam_Open(id_.c_str());
        ASSERT_NE(h_, nullptr);
        // The handle is the ICam pointer itself, so it is cast back to that type first. The
        // dynamic_cast then gives null if another kind of camera was opened. dev_ does not own the
        // object: it is valid only until Zedracam_Close.
        dev_ = dynamic_cast<GImpl*>(reinterpret_cast<ICam*>(h_));
        ASSERT_NE(dev_, nullptr);
    }
    void TearDown() override
    {
        // A test that fails between setStall(true) and setStall(false) leaves the camera stalled.
        // Both switches are turned back before the close, which needs a camera that behaves
        // normally.
        if (sim_) {
            sim_->setSilent(false);
            sim_->setStall(false);
        }
        if (h_) Zedracam_Close(h_);
        h_ = nullptr;
        GigeTest::TearDown();
    }
    // Picks the commands with this id out of the camera's log, in log order, so back() is the
    // latest. Tests that count them clear the log first, or commands sent earlier would be counted
    // too.
    std::vector<sim::SimGigeCamera::Command> sent(uint32_t id)
    {
        std::vector<sim::SimGigeCamera::Command> out;
        for (auto& c : sim_->commands())
            if (c.id == id && (c.kind == 'P' || c.kind == 'G')) out.push_back(c);
        return out;
    }

    std::shared_ptr<sim::SimGigeCamera> sim_;
    std::u16string id_;
    HZedracam h_ = nullptr;
    GImpl* dev_ = nullptr;
};

TEST_F(GigeCameraTest, OneOpenAtATimeAndTheHeartbeatKeepsItAlive)
{
    open(3);
    EXPECT_EQ(Zedracam_Open(id_.c_str()), nullptr) << "the camera is held";
    EXPECT_EQ(sim_->parameter(kParaHeartbeatTimeout), 0) << "no debugger: the short heartbeat time-out";
    // The count is taken before the clock moves, so only a heartbeat sent after this point can
    // satisfy the wait.
    const uint32_t beats = sim_->heartbeats();
    clock_->advance(501);
    ASSERT_TRUE(waitUntil([&] { return sim_->heartbeats() > beats; }));
    Zedracam_Close(h_);
    h_ = nullptr;
    h_ = Zedracam_Open(id_.c_str());
    EXPECT_NE(h_, nullptr) << "free again after the close";
}

TEST_F(GigeCameraTest, NetworkOptionsReachTheChannelAndStream)
{
    open(3);
    struct Case {
        uint32_t option;
        int32_t good, below, above;
    };
    // Each row has a value that is accepted and one refused on either side of it: option 113 takes
    // 40 but neither 2 nor 76.
    for (const Case c : {Case{113, 40, 2, 76}, Case{114, 6, 1, 9}, Case{115, 50, -1, 101}, Case{0x1007, 300, -1, 10001},
                         Case{0x1008, 200, -1, 10001}}) {
        EXPECT_EQ(Zedracam_put_Option(h_, c.option, c.below), ZC_E_INVALIDARG) << c.option;
        EXPECT_EQ(Zedracam_put_Option(h_, c.option, c.above), ZC_E_INVALIDARG) << c.option;
        EXPECT_EQ(Zedracam_put_Option(h_, c.option, c.good), ZC_S_OK) << c.option;
        // No row uses -5 as its good value, so an output that was never written cannot pass for a
        // value read back.
        int32_t v = -5;
        if (c.option == 0x1007) continue; // the stream's loss reads back only while it runs
        EXPECT_EQ(Zedracam_get_Option(h_, c.option, &v), ZC_S_OK) << c.option;
        EXPECT_EQ(v, c.good) << c.option;
    }
    // The command loss back to none: a lost reply waits for the clock, which stands still here.
    EXPECT_EQ(Zedracam_put_Option(h_, 0x1008, 0), ZC_S_OK);
    // Option 113 ends up in this camera's own channel, option 114 in the configuration that the
    // whole process shares. Both still hold the good values from the loop, 40 and 6.
    EXPECT_EQ(dev_->channel()->timeoutMs(), 40);
    EXPECT_EQ(processConfig().gvcpRetry.load(), 6);
    Events ev;
    // Option 0x1007 can be read back only from a running stream, so its round trip is made here
    // instead of in the loop.
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &Events::fn, &ev), ZC_S_OK);
    int32_t v = 0;
    EXPECT_EQ(Zedracam_put_Option(h_, 0x1007, 300), ZC_S_OK);
    EXPECT_EQ(Zedracam_get_Option(h_, 0x1007, &v), ZC_S_OK);
    EXPECT_EQ(v, 300);
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

// The bandwidth of a precise-frame-rate camera changes its line time: with
// apply the frame rate is sent again after it, without apply it is not.
TEST_F(GigeCameraTest, BandwidthSendsThePreciseFrameRateAgain)
{
    // open() cannot be used here: the model has to be changed before the simulated camera is built
    // from it.
    const uint32_t slot = sim::nextGigeSlot();
    sim::SimGigeModel model = sim::simGigePreset(3, int(slot));
    model.flags |= uint64_t(1) << 38;
    model.sensorclock = 74250000; // what the frame-rate limits are worked out from
    model.vminmargin = 16;
    model.vminmax = 65535;
    // Both counts are taken before the camera is plugged in, so the waits below see this camera's
    // arrival and not an earlier one.
    const size_t before = cameras().size();
    const int reported = hotplugs();
    const int n = sim::plugGige(std::make_shared<sim::SimGigeCamera>(model, slot));
    sim_ = sim::gigeCamera(n);
    ASSERT_TRUE(discover(before + 1));
    ASSERT_TRUE(waitUntil([&] { return hotplugs_ > reported; }));
    id_ = idOf(cameras().back());
    h_ = Zedracam_Open(id_.c_str());
    ASSERT_NE(h_, nullptr);
    dev_ = dynamic_cast<GImpl*>(reinterpret_cast<ICam*>(h_));
    ASSERT_NE(dev_, nullptr);

    // The rate is written straight into the object, at the lowest value it allows, so that there
    // is a rate to send again.
    dev_->precise = dev_->PreciseMin();
    // Keeps the log order, so comparing with {4112, 4113} also checks that the bandwidth goes out
    // before the frame rate that depends on it.
    const auto ids = [&] {
        std::vector<uint32_t> out;
        for (auto& c : sim_->commands())
            if (c.kind == 'P' && (c.id == 4112 || c.id == 4113)) out.push_back(c.id);
        return out;
    };
    sim_->clearCommands();
    EXPECT_EQ(dev_->put_Bandwidth(50, true), 0);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{4112, 4113}));
    sim_->clearCommands();
    EXPECT_EQ(dev_->put_Bandwidth(60, false), 0);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{4112}));
    // The bandwidth option applies.
    sim_->clearCommands();
    EXPECT_EQ(Zedracam_put_Option(h_, 46, 70), ZC_S_OK);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{4112, 4113}));
}

TEST_F(GigeCameraTest, StatusTemperatureAndIoLines)
{
    open(2);
    int16_t t = 0;
    sim_->sendStatus(4131, 235);
    ASSERT_TRUE(waitUntil([&] { return Zedracam_get_Temperature(h_, &t) == ZC_S_OK; }));
    EXPECT_EQ(t, 235);
    sim_->sendStatus(4131, -2731);
    // The value -2731 marks a missing reading and must come back as a failure, not as a
    // temperature. The status packet arrives on its own time, so the call is repeated until the
    // result turns.
    ASSERT_TRUE(waitUntil([&] { return dev_->get_Temperature(&t) == ZC_E_FAIL; })) << "no sensor reading";
    // Line settings are (line, value) pairs; camera-wide ones one value.
    EXPECT_EQ(Zedracam_IoControl(h_, 1, 14, 3, nullptr), ZC_S_OK);
    EXPECT_EQ(Zedracam_IoControl(h_, 0, 10, 2, nullptr), ZC_S_OK);
    EXPECT_EQ(dev_->IoControl(0, 23, 0, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(dev_->IoControl(0, 60, 0, nullptr), ZC_E_INVALIDARG);
    const auto line = sent(8286), wide = sent(8284);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back().val[0], 1);
    EXPECT_EQ(line.back().val[1], 3);
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(wide.back().val[0], 2);
}

TEST_F(GigeCameraTest, MemoriesAndRepliesIntoCallerBuffers)
{
    open(2);
    // EEPROM: reads in pieces, clipped at the end; writes in pieces.
    std::vector<uint8_t> buf(2000);
    // Address 8192 is the first one past the memory and is refused. A read that starts inside is
    // clipped instead: from 7000 there are 8192 - 7000 = 1192 bytes left, and that count is the
    // result.
    EXPECT_EQ(Zedracam_read_EEPROM(h_, 8192, buf.data(), 4), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_read_EEPROM(h_, 7000, buf.data(), 2000), 1192) << "up to the end of the memory";
    sim_->clearCommands();
    // One byte more than 1024 no longer fits one command, so the log must show two writes, while
    // the caller gets the total of 1025.
    std::vector<uint8_t> data(1025, 0x5A);
    EXPECT_EQ(Zedracam_write_EEPROM(h_, 0, data.data(), 1025), 1025);
    EXPECT_EQ(sent(kParaEepromWrite).size(), 2u);
    EXPECT_EQ(dev_->WriteEEPROM(0, data.data(), 0), 0);
    // Flash: whole 1024-byte pieces of a listed zone; the count copied.
    std::vector<uint8_t> page(1024);
    // The top byte of the first argument is the zone, the low part the action. Sizes 1000 and 0
    // are not whole pieces of 1024 and are refused before the one good size is tried.
    EXPECT_EQ(dev_->RwcFlash(1u << 24 | 4, 1024, 1000, page.data()), ZC_E_INVALIDARG);
    EXPECT_EQ(dev_->RwcFlash(1u << 24 | 4, 1024, 0, page.data()), ZC_E_INVALIDARG);
    EXPECT_EQ(dev_->RwcFlash(1u << 24 | 4, 1024, 1024, page.data()), 1024);
    EXPECT_EQ(dev_->RwcFlash(9u << 24 | 4, 0, 1024, page.data()), ZC_E_INVALIDARG) << "no such zone";
    // Action 0 needs no buffer: its answer is the return value itself.
    EXPECT_EQ(dev_->RwcFlash(1u << 24, 0, 0, nullptr), 131072);
    sim_->clearCommands();
    EXPECT_EQ(dev_->RwcFlash(3u << 24 | 3, 0, 0, nullptr), 0);
    EXPECT_EQ(sent(kParaFlashBusy).size(), 1u) << "zone 3 asks with parameter 7";
    // Replies copied into a caller's buffer report what was copied.
    ASSERT_EQ(dev_->PutProperty("name", "Bench-Camera-7", -1), 0);
    // The 14-character name is cut to the 4 bytes that fit, and the count says so. The "ip"
    // property below does not cut: a buffer too small for it gets 0x800700EA, the HRESULT form of
    // ERROR_MORE_DATA.
    char small[4];
    EXPECT_EQ(dev_->GetProperty("~name", small, sizeof small), 4);
    const uint8_t text[6] = {'h', 'e', 'l', 'l', 'o', '!'};
    ASSERT_EQ(dev_->write_UART(text, 6), 0);
    uint8_t two[2];
    EXPECT_EQ(dev_->read_UART(two, 2), 2);
    char ip[8];
    EXPECT_EQ(dev_->GetProperty("ip", ip, sizeof ip), int32_t(0x800700EA)) << "a 15-character address";
    char date[16];
    EXPECT_EQ(dev_->GetProperty("productiondate", date, sizeof date), ZC_S_OK);
    EXPECT_STREQ(date, "20250529");
}

TEST_F(GigeCameraTest, EveryIdFormOpensTheCamera)
{
    sim_ = plugAndFind(1);
    sim_->setName("Bench-B");
    // The manager learns the new name only from the camera's later replies, so time is stepped
    // until it can find the name; opening by name before that would fail.
    ASSERT_TRUE(stepUntil(1000, [&] { return mngr_->findByName("Bench-B") != nullptr; }));
    const std::string sn = sim_->sn(), ip = sim_->ip();
    for (const std::string& id : std::vector<std::string>{"~" + mngr_->findBySn(sn)->info().sid, "sn:" + sn, "ip:" + ip, "name:Bench-B"}) {
        const std::u16string wid(id.begin(), id.end());
        HZedracam h = Zedracam_Open(wid.c_str());
        EXPECT_NE(h, nullptr) << id;
        // The camera allows one open at a time, so each handle must be closed before the next form
        // of the id is tried.
        if (h) Zedracam_Close(h);
    }
    EXPECT_EQ(Zedracam_Open(u"ip:127.0.0.99"), nullptr);
    // The identity calls also take the bare serial number.
    uint8_t mac[6];
    EXPECT_EQ(gige_read_id(std::u16string(sn.begin(), sn.end()).c_str(), "mac", 6, mac), 6);
}

TEST_F(GigeCameraTest, SoftwareTriggerTakesOneFramePerTrigger)
{
    open(2);
    ASSERT_EQ(Zedracam_put_Option(h_, 11, 1), ZC_S_OK); // software trigger
    Events ev;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &Events::fn, &ev), ZC_S_OK);
    std::vector<uint8_t> buf(1024 * 768);
    int32_t w = 0, hh = 0;
    // Without a trigger no frame comes, and the pull returns at once with ZC_E_PENDING. The buffer
    // holds one 1024 x 768 frame at 8 bits per pixel.
    EXPECT_EQ(Zedracam_PullImage(h_, buf.data(), 8, &w, &hh), ZC_E_PENDING);
    ASSERT_EQ(Zedracam_Trigger(h_, 2), ZC_S_OK);
    for (int i = 0; i < 2; ++i) {
        FrameInfoV4 info{};
        // The 60 seconds are only an upper limit; the wait ends as soon as a frame is there.
        ASSERT_EQ(Zedracam_WaitImageV4(h_, 60000, buf.data(), 0, 8, 0, &info), ZC_S_OK) << i;
    }
    // The camera counts a frame after its last packet, which the host may have taken already.
    EXPECT_TRUE(waitUntil([&] { return sim_->framesSent() >= 2u; }));
    // The wait above is satisfied by two or more frames; this check also fails on a third. The two
    // triggers travel as one command whose value is the count 2.
    EXPECT_EQ(sim_->framesSent(), 2u);
    ASSERT_FALSE(sent(0x2029).empty());
    EXPECT_EQ(sent(0x2029).back().val[0], 2);
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeCameraTest, CameraEventsReachTheHost)
{
    open(3);
    Events ev;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &Events::fn, &ev), ZC_S_OK);
    // The event carries no data and must reach the callback under its own number, 0x4001.
    sim_->sendEvent(0x4001, {});
    EXPECT_TRUE(waitUntil([&] { return ev.count(0x4001) == 1; }));
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeCameraTest, AStalledStreamIsReportedOnce)
{
    open(3);
    Events ev;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &Events::fn, &ev), ZC_S_OK);
    std::vector<uint8_t> buf(640 * 480 * 3);
    FrameInfoV4 info{};
    // A first frame proves that the stream runs, so the report that follows comes from the stall
    // and not from a slow start.
    ASSERT_EQ(Zedracam_WaitImageV4(h_, 60000, buf.data(), 0, 24, 0, &info), ZC_S_OK);
    sim_->setStall(true); // no frames, no status packets
    // The watchdog compares the stream's acknowledgements every 1.5 s.
    ASSERT_TRUE(stepUntil(1501, [&] { return ev.count(0x81) > 0; }));
    // Two more watchdog periods pass with the stream still stalled. The wait after them has a
    // condition that is never true: it only gives a second report time to arrive before the count
    // is checked.
    clock_->advance(1501);
    clock_->advance(1501);
    waitUntil([] { return false; }, 30);
    EXPECT_EQ(ev.count(0x81), 1u);
    sim_->setStall(false);
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

TEST_F(GigeCameraTest, OversizedDatagramsFailTheStream)
{
    // The fixture has already started a manager with the former MTU. It lets go of its reference
    // and shuts that manager down first, so that the new one starts on a network with jumbo
    // payloads.
    mngr_.reset();
    gigeManagerShutdown();
    gigeForgetStart();
    sim::SimGigeNetwork::instance().setMtu(9000); // jumbo payloads
    // The same hotplug callback is passed again, because the fixture's count of arrivals depends
    // on it.
    ASSERT_EQ(gige_init([this] { onHotplug(); }), 0);
    mngr_ = gigeManager();
    open(3);
    // Set after the open and before the start, so the camera opens normally and only the stream
    // meets the bad path. The failure must reach the host as event 0x80000002.
    sim_->setOversize(200); // a path that cuts jumbo datagrams short
    Events ev;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &Events::fn, &ev), ZC_S_OK);
    EXPECT_TRUE(waitUntil([&] { return ev.count(0x80000002) == 1; }));
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

} // namespace
} // namespace zedra::test
