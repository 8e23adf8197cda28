// A PCIe camera through the flat interface and its device part: the first
// open's set-up written to the camera, features, one holder per board, the
// stream (mode, start and stop commands, frames of the scene, zero-length
// reads), and the read loop waiting while every buffer is taken.
#include "PcieTestSupport.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/net/pcie/PciCam.h"
#include "sdk/net/pcie/PciEng.h"
#include "sdk/net/pcie/PciImpl.h"
#include "sdk/net/pcie/PcieProtocol.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

// The context pointer given at the start of the stream is the log's own address, so a log has to
// stay alive until the stream is stopped. The mutex lets the callback append from another thread.
struct EventLog {
    std::mutex m;
    std::vector<uint32_t> codes;
    static void fn(uint32_t code, void* ctx)
    {
        auto* self = static_cast<EventLog*>(ctx);
        std::lock_guard lock(self->m);
        self->codes.push_back(code);
    }
};

class PciCameraTest : public PcieTest {
protected:
    // Plugging comes before start() because the manager picks up the boards present at that
    // moment, and the camera is listed after a probe pass, not at start. h_ is stored before the
    // cast below, so TearDown still closes the camera if the cast check fails.
    void open(int preset)
    {
        path_ = plug(preset);
        board_ = sim::pcieBoard(path_);
        start();
        ASSERT_TRUE(probe());
        ASSERT_EQ(cameras().size(), 1u);
        id_ = idOf(cameras()[0]);
        h_ = Zedracam_Open(id_.c_str());
        ASSERT_NE(h_, nullptr);
        // The handle is an opaque type unrelated to the classes, so it is first turned back into
        // the ICam pointer it stands for. The dynamic cast then checks that a PCIe device is
        // behind it and gives null for anything else.
        dev_ = dynamic_cast<PciImpl*>(reinterpret_cast<ICam*>(h_));
        ASSERT_NE(dev_, nullptr);
    }
    // The camera is closed before the base class releases the manager, unplugs the boards and
    // destroys the clock. Tests that close the handle themselves set h_ to null so that it is not
    // closed twice here.
    void TearDown() override
    {
        if (h_) Zedracam_Close(h_);
        h_ = nullptr;
        PcieTest::TearDown();
    }
    std::vector<uint8_t> commandCodes()
    {
        std::vector<uint8_t> out;
        for (const auto& c : board_->commands()) out.push_back(c.code);
        return out;
    }

    std::u16string path_, id_;
    std::shared_ptr<sim::SimPcieBoard> board_;
    HZedracam h_ = nullptr;
    PciImpl* dev_ = nullptr;
};

// Does not use open(), because the features must hold other values before the first open. Width
// goes in as 320 and has to come out as 1280, which shows that the open wrote it rather than found
// it.
TEST_F(PciCameraTest, FirstOpenSetsTheCameraUpAndFeaturesReachIt)
{
    board_ = nullptr;
    path_ = plug(1);
    auto board = sim::pcieBoard(path_);
    board->setFeature("Width", 320);
    board->setFeature("PixelFormat", 0x01100011);
    start();
    ASSERT_TRUE(probe());
    h_ = Zedracam_Open(idOf(cameras()[0]).c_str());
    ASSERT_NE(h_, nullptr);
    dev_ = dynamic_cast<PciImpl*>(reinterpret_cast<ICam*>(h_));
    EXPECT_EQ(board->feature("Width"), 1280u) << "the full frame";
    EXPECT_EQ(board->feature("Height"), 960u);
    EXPECT_EQ(board->feature("PixelFormat"), 0x01080009u) << "BayerRG8, the default format";
    EXPECT_EQ(board->feature("Binning"), 1u);

    int16_t t = 0;
    EXPECT_EQ(Zedracam_get_Temperature(h_, &t), ZC_S_OK);
    EXPECT_EQ(t, 235);
    // The cast carries a negative reading through the unsigned feature value. The getter answers
    // it with a failure instead of a temperature.
    board->setFeature("SensorTemperature", uint32_t(-2731));
    EXPECT_EQ(dev_->get_Temperature(&t), ZC_E_FAIL);

    char text[32];
    // The filler makes an untouched buffer visible: "revision" returns 0 and still leaves the
    // first byte as 'x'. It also means the string comparison further down passes only if the
    // terminating zero was written.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(dev_->GetProperty("revision", text, sizeof text), 0);
    EXPECT_EQ(text[0], 'x') << "nothing copied";
    EXPECT_EQ(dev_->GetProperty("ctipath", text, sizeof text), ZC_E_NOTIMPL);
    EXPECT_EQ(dev_->GetProperty("fpgaversion", text, sizeof text), 0);
    EXPECT_STREQ(text, "1.2.03040506");
    // The length 8 counts the seven characters of "scope-1" and the terminating zero.
    EXPECT_EQ(dev_->PutProperty("name", "scope-1", 8), 0);
    EXPECT_EQ(board->userId(), "scope-1");

    EXPECT_EQ(dev_->IoControl(0, 14, 1, nullptr), 0);
    EXPECT_EQ(board->feature("TriggerSource"), 1u);
    EXPECT_EQ(dev_->IoControl(2, 26, 1, nullptr), ZC_E_NOTIMPL) << "no such line feature in this description";
    EXPECT_EQ(dev_->IoControl(0, 2, 1, nullptr), ZC_E_INVALIDARG);
    EXPECT_EQ(dev_->DdrFlush(), ZC_E_NOTIMPL) << "not streaming: only the Flush feature, which it lacks";
    EXPECT_EQ(board->flushes(), 0u);
}

// The handle from open(1) stays open through the refused opens, the unplugging and the first
// probe. Closing it is what lets the next probe drop the entry.
TEST_F(PciCameraTest, AHeldBoardAnswersBusyAndKeepsItsEntry)
{
    open(1);
    // Taken from the manual clock, so the wait is measured in simulated milliseconds and costs
    // little real time.
    const uint64_t t0 = clock_->now();
    EXPECT_EQ(Zedracam_Open(id_.c_str()), nullptr);
    EXPECT_GE(clock_->now() - t0, PciImpl::kAcquireMs) << "waited for the holder";
    EXPECT_EQ(Zedracam_Open(id_.c_str()), nullptr) << "the refused open gave back no token of the holder's";
    // The board goes away while its camera is still open, so the entry that remains after the next
    // probe is there because of the holder, not the hardware.
    sim::unplugPcieBoard(path_);
    ASSERT_TRUE(probe());
    EXPECT_EQ(cameras().size(), 1u) << "the probe skips a held board";
    Zedracam_Close(h_);
    h_ = nullptr;
    ASSERT_TRUE(probe());
    EXPECT_TRUE(cameras().empty()) << "released, probed, gone";
}

TEST_F(PciCameraTest, StreamsTheSceneThroughTheBoardsCommands)
{
    open(1);
    board_->faults().zeroFrames = 2; // handed back unfilled; the loop goes on
    ASSERT_EQ(Zedracam_put_Option(h_, 4, 1), ZC_S_OK); // raw samples
    EventLog log;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &EventLog::fn, &log), ZC_S_OK);
    ASSERT_TRUE(dev_->streaming());
    EXPECT_EQ(dev_->put_ExpoTime(5000), 0);
    EXPECT_EQ(board_->feature("ExposureTime"), 5000u);
    // One byte per pixel is enough because raw output was chosen before the start and the stream
    // runs at 8 bits.
    std::vector<uint8_t> frame(1280 * 960);
    for (int i = 0; i < 3; ++i) {
        FrameInfoV4 info{};
        ASSERT_EQ(Zedracam_WaitImageV4(h_, 60000, frame.data(), 0, 0, 0, &info), ZC_S_OK) << "frame " << i;
    }
    // The buffer is reused for each wait, so this looks at the last of the three frames.
    EXPECT_GT(*std::max_element(frame.begin(), frame.end()), 0) << "the scene, not an empty buffer";

    // A second start while streaming reports the engine already there and sends nothing: the
    // command list below still has three entries.
    EXPECT_EQ(dev_->StartAcquisition(nullptr, 4), 28) << "the running engine's status";
    // The return value is the same as when not streaming, but the board now counts one flush. The
    // count is what tells the two cases apart.
    EXPECT_EQ(dev_->DdrFlush(), ZC_E_NOTIMPL);
    EXPECT_EQ(board_->flushes(), 1u);
    dev_->put_PixelFormat(0);
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
    EXPECT_FALSE(board_->streaming());

    // The list is copied after the stop, and its size is asserted before the first element is
    // read. The codes are compared in sending order: mode, start, stop.
    const auto cmds = board_->commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(commandCodes(), (std::vector<uint8_t>{0, 14, 12}));
    const uint8_t mode[12] = {4, 3, 8, 0x12, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(cmds[0].payload, mode, 12), 0) << "tap geometry read from the camera, link 3, 8 bits";
    EXPECT_EQ(dev_->StartAcquisition(nullptr, 0), 0) << "stopping a stopped camera";
}

// A start runs the first pipeline step the USB cameras run, and the frame
// grabber gets its precise frame rate again (whatever the camera held).
TEST_F(PciCameraTest, StartSendsThePreciseFrameRate)
{
    open(1);
    // The option is set before the start and the camera is then given a different rate, 30.
    // Reading 25 afterwards shows that the start itself sent the rate.
    ASSERT_EQ(Zedracam_put_Option(h_, 45, 25), ZC_S_OK);
    board_->setFeature("AcquisitionFrameRate", 30);
    EventLog log;
    ASSERT_EQ(Zedracam_StartPullModeWithCallback(h_, &EventLog::fn, &log), ZC_S_OK);
    EXPECT_EQ(board_->feature("AcquisitionFrameRate"), 25u);
    EXPECT_EQ(Zedracam_Stop(h_), ZC_S_OK);
}

// Builds the read engine directly on the manager's camera, without opening a handle, so that the
// test can supply the buffer callbacks itself.
TEST_F(PcieTest, TheReadLoopWaitsWhileEveryBufferIsTaken)
{
    const std::u16string path = plug(1);
    start();
    ASSERT_TRUE(probe());
    std::shared_ptr<PciCam> cam = mngr_->find("|" + pcieDeviceId(path));
    ASSERT_TRUE(cam);
    // Atomic because the read loop counts up while the test thread polls. It is declared before
    // the engine, which keeps a reference to it.
    std::atomic<int> asked{0};
    const uint64_t t0 = clock_->now();
    auto eng = std::make_unique<PciEng>(
        cam, 8, [&](FrontBuffer*) -> FrontBuffer* { ++asked; return nullptr; }, [](FrontBuffer*, bool) {});
    EXPECT_EQ(eng->status(), 28);
    ASSERT_TRUE(waitUntil([&] { return asked >= 50; }));
    // Destroying the engine ends the loop, so the count no longer changes when it is compared
    // below, and it makes the stop the last command on the board.
    eng.reset();
    // The last refusal may not have been followed by a full wait, hence one less: 50 refusals
    // prove at least 49 ms.
    EXPECT_GE(clock_->now() - t0, uint64_t(asked - 1)) << "a millisecond's wait after each refusal";
    const auto cmds = sim::pcieBoard(path)->commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back().code, pcieproto::kCtrlStop);
}

} // namespace
} // namespace zedra::test
