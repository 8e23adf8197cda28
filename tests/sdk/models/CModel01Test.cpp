// The 2048 x 1534 sensor: start sequence, exposure with line-length doubling,
// gain codes, clocks per speed, the still path and the frame read.
#include "ModelTestSupport.h"
#include "sdk/usb/models/CModel01.h"
#include <algorithm>

namespace zedra::test {
namespace {

// Runs the CModel01 driver against a simulated USB camera and compares the register traffic with
// fixed lists or single register values. A test opens the driver by table row, puts settings such
// as speed and exposure in host_, calls the driver, then looks at the write log or the sensor's
// registers. Settings go in before the start because the start sequence already programs clock and
// exposure from them. The log keeps growing, so tests clear it before a step they want to see
// alone. Frame reads are tested through a subclass that replaces the transfer itself.
constexpr int kRowUsb3 = 5, kRowUsb2 = 6;

TEST_F(ModelTest, Model01StartWritesInitListFrameFormatLineLengthAndClock) {
    auto& d = open<CModel01>(kRowUsb2);
    host_.speed = 2;
    host_.expo = 5000;
    ASSERT_EQ(d.startCamera(1), 0);
    // The whole log is compared, so an extra, missing or reordered write fails. The exposure adds
    // half a line before dividing: 5000 * 98 + 1500 = 491500, and 491500 / 3000 gives 163 with the
    // rest dropped.
    const RegWrites expected = {
        {0x301A, 0x00D8}, {0x3021, 0x0100}, {0x301A, 0x10D8}, {0x30B0, 0x0000}, {0x3064, 0x1902}, {0x31AC, 0x0C0C},
        {0x3082, 0x0009}, {0x30BA, 0x06EC}, {0x3064, 0x1802}, {0x31AE, 0x0301}, {0x301A, 0x10D0}, {0x301E, 0x0000},
        {0x302A, 0x0006}, {0x302E, 0x000A}, {0x3030, 0x0093}, {0x302C, 0x0001},
        // frame format at resolution 1
        {0x30A2, 3}, {0x30A6, 3}, {0x3004, 134}, {0x3008, 2179}, {0x3002, 6}, {0x3006, 1543}, {0x300A, 800}, {0x3040, 0},
        {0x301A, 0x10DE},
        // line length of a USB 2.0 link at resolution 1
        {0x300C, 1500},
        // clock of speed 2, then the exposure: (5000 * 98 + 1500) / 3000 = 163 lines, line length 3000 doubled
        {0x301A, 0x10D8}, {0x3030, 147}, {0x301A, 0x10DC}, {0x300C, 1500}, {0x3012, 163}};
    EXPECT_EQ(writes(), expected);
    EXPECT_TRUE(d.grabExtraByte()) << "the simulated device reports USB revision 0x100";
}

TEST_F(ModelTest, Model01ExposureDoublesTheLineLengthOnlyWhileNeeded) {
    auto& d = open<CModel01>(kRowUsb3);
    host_.resolution = 0;
    d.setLineLength(); // 1150 on a USB 3.0 link: line length 2300
    host_.speed = 2;
    // Seeding the length last written keeps 0x300C out of the first case, which expects an
    // exposure write alone.
    d.lineLengthWritten = 2300;
    clearWrites();
    struct Case {
        uint32_t us;
        RegWrites expect;
    } cases[] = {
        {0, {{0x3012, 0}}},
        {1642857, {{0x300C, 2300}, {0x3012, 35000}}}, // 70000 lines: halved, line length doubled
        {1000, {{0x300C, 1150}, {0x3012, 43}}},       // back to the undoubled length
        {1000, {{0x3012, 43}}},                       // unchanged length is not rewritten
    };
    // The cases share one device and depend on their order: the two 1000 us cases differ only
    // because the first has to undo the doubling. For 1642857 us, (1642857 * 98 + 1150) / 2300 is
    // 70000 lines, written as 35000 lines of twice the length.
    for (const Case& c : cases) {
        clearWrites();
        EXPECT_EQ(d.put_ExpoTime(c.us), 0);
        EXPECT_EQ(writes(), c.expect) << c.us << " us";
    }
}

TEST_F(ModelTest, Model01GainCodes) {
    auto& d = open<CModel01>(kRowUsb3);
    // The pairs sit on both sides of several steps, such as 103 and 104 or 288 and 289. The code
    // can jump by two, as from 18 to 20, and 500 still gives 30.
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 6},    {103, 6},  {104, 7},  {112, 8},  {129, 11}, {130, 12},
                                                   {185, 18}, {186, 20}, {216, 22}, {288, 28}, {289, 30}, {500, 30}};
    for (auto [gain, code] : cases) {
        EXPECT_EQ(d.put_ExpoAGain(gain), 0);
        EXPECT_EQ(sensor().reg(0x3060), code) << "gain " << gain;
    }
}

TEST_F(ModelTest, Model01StillUsesTheSlowestClockWhateverTheSpeed) {
    for (int row : {kRowUsb3, kRowUsb2}) {
        auto& d = open<CModel01>(row);
        host_.speed = 2;
        host_.expo = 3000;
        ASSERT_EQ(d.startCamera(0), 0);
        clearWrites();
        d.stillCapture(1, true, false);
        const uint16_t half = row == kRowUsb3 ? 1150 : 1500;
        const auto w = writes();
        ASSERT_GE(w.size(), 5u);
        EXPECT_EQ(w[0], std::make_pair(uint16_t(0x300C), half));
        EXPECT_EQ(w[2], std::make_pair(uint16_t(0x3030), uint16_t(120)));
        // exposure at 80 clocks per microsecond: (3000 * 80 + L / 2) / L
        const uint32_t L = 2u * half;
        // 3000 * 80 = 240000 clocks: L = 2300 gives 104 lines, L = 3000 gives 80.
        EXPECT_EQ(sensor().reg(0x3012), (3000u * 80 + L / 2) / L);
        EXPECT_EQ(sensor().reg(0x3008), 2179) << "frame format of the still resolution";
        clearWrites();
        d.stillCapture(0, false, false);
        EXPECT_EQ(sensor().reg(0x3030), 147) << "leaving restores the clock of the speed level";
        EXPECT_EQ(sensor().reg(0x3008), 2181);
        sim::unplugAll();
    }
}

TEST_F(ModelTest, Model01FailedStartListWriteEndsTheStart) {
    auto& d = open<CModel01>(kRowUsb3);
    // Armed after the open, so that the fault hits the start sequence and not the opening.
    sim_->faults().failNext = 1;
    EXPECT_EQ(d.startCamera(0), int32_t(0x8007001F));
    EXPECT_FALSE(sensor().written(0x3004)) << "no frame format after a failed start list";
    EXPECT_FALSE(sensor().written(0x3030));
}

// Counts the frame reads and answers them from a script.
class CountingModel01 : public CModel01 {
public:
    using CModel01::CModel01;
    std::vector<int32_t> answers;
    std::vector<uint32_t> bytes, timeouts;
    void setExtra(bool on) { grabExtraByte_ = on; }

protected:
    // Never touches the buffer, so the four bytes in the test are enough. An empty script answers
    // 1, a frame received.
    int32_t readFrame(uint8_t*, plat::Event*, uint32_t n, uint32_t timeout) override {
        bytes.push_back(n);
        timeouts.push_back(timeout);
        const int32_t r = answers.empty() ? 1 : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return r;
    }
};

TEST_F(ModelTest, Model01FrameReadBytesAttemptsAndTimeout) {
    auto& d = open<CountingModel01>(kRowUsb3);
    uint8_t buf[4];
    host_.maxExpo = 2000000;
    struct Case {
        bool extra, discard;
        std::vector<int32_t> answers;
        size_t reads;
        uint32_t bytes;
    } cases[] = {
        {false, false, {1}, 1, 2048u * 1534},
        {true, false, {1}, 1, 2048u * 1534 + 1},
        {false, true, {1, 1}, 2, 2048u * 1534},  // the second frame replaces the first
        {false, true, {0, 1}, 1, 2048u * 1534},  // the first timed out: no second read
        {false, true, {-5, 1}, 1, 2048u * 1534}, // a failure ends it too
    };
    for (const Case& c : cases) {
        d.bytes.clear();
        d.setExtra(c.extra);
        d.answers = c.answers;
        const int32_t r = d.grabOne({buf, c.discard}, 2048, 1534, nullptr);
        // After two reads the result is the second answer, otherwise it is the first one,
        // including 0 and -5.
        EXPECT_EQ(r, c.reads == 2 ? 1 : c.answers[0]);
        ASSERT_EQ(d.bytes.size(), c.reads);
        EXPECT_EQ(d.bytes[0], c.bytes);
        // A longest exposure of 2000000 us is 2000 ms, to which 3000 ms are added.
        EXPECT_EQ(d.timeouts[0], 2000u + 3000u);
    }
    d.triggerMode = 1;
    d.grabOne({buf, false}, 2048, 1534, nullptr);
    EXPECT_EQ(d.timeouts.back(), 0xFFFFFFFFu) << "a triggered camera waits for ever";
}

TEST_F(ModelTest, Model01StopsTheStreamThenTheSensor) {
    auto& d = open<CModel01>(kRowUsb3);
    ASSERT_EQ(d.startCamera(0), 0);
    sim_->clearRequests();
    d.stopCamera();
    const auto reqs = sim_->requests();
    // The count rules out extra traffic: request 0x01 with value 0 comes first, and the other one
    // leaves 0x10C8 in 0x301A.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].request, 0x01);
    EXPECT_EQ(reqs[0].value, 0);
    EXPECT_EQ(sensor().reg(0x301A), 0x10C8);
}

} // namespace
} // namespace zedra::test
