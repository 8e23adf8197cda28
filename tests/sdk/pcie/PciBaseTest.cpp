// The register protocol from the host's side: device ids, the exact bytes of
// requests and controller commands, acknowledge waits, and the checks on a
// board's response (a short or foreign response is a failure and hands on
// only what arrived).
#include "PcieTestSupport.h"
#include "sdk/net/pcie/PcieProtocol.h"
#include <vector>

namespace zedra::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A register file that records what is written and answers acknowledge
// reads with a fixed word.
class RecordingFile : public plat::PcieFile {
public:
    // A read at the response offset succeeds with no bytes, as if no response had come. Other
    // reads hand out at most the 4 bytes of ack. Both kinds add to reads.
    uint32_t readAt(uint64_t offset, void* data, uint32_t length, uint32_t& done) override
    {
        ++reads;
        done = offset == pcieproto::kResponseOffset ? 0 : std::min<uint32_t>(length, 4);
        std::memcpy(data, ack, done);
        return 0;
    }
    uint32_t writeAt(uint64_t, const void* data, uint32_t length, uint32_t& done) override
    {
        // The bytes are copied, so a test can inspect a request after the caller's buffer is gone.
        // The offset is not recorded.
        written.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        done = length;
        return 0;
    }
    uint32_t ioControl(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t& returned) override
    {
        returned = 0;
        return 0;
    }
    std::vector<Bytes> written;
    // All zeros until a test sets it, which matches no acknowledge, so requests run into their
    // timeout.
    uint8_t ack[4] = {};
    int reads = 0;
};

struct Fixture : PcieTest {
    // Borrowed pointer: base owns the file, so it is valid only while base lives. A new PciBase
    // for each test also makes the first request carry id 1.
    RecordingFile* file = nullptr;
    std::unique_ptr<PciBase> base;
    void SetUp() override
    {
        PcieTest::SetUp();
        auto f = std::make_unique<RecordingFile>();
        file = f.get();
        base = std::make_unique<PciBase>("dev", std::move(f), u"path");
    }
};
using PciBaseTest = Fixture;

// The prefix, the ven_, dev_, subsys_ and rev_ labels and the closing interface GUID go; the
// values and their separators stay.
TEST(PcieDeviceId, FixedPartsOfTheInterfacePathAreTakenOut)
{
    EXPECT_EQ(pcieDeviceId(u"\\\\?\\pci#ven_1234&dev_5678&subsys_9abc0000&rev_01#4&1a2b3c4d&0&0008#"
                           u"{a8af2540-e35c-458a-b92c-7236b55ec8d9}"),
              "1234&5678&9abc0000&01#4&1a2b3c4d&0&0008");
    // The system error code goes into the low half of an HRESULT: 2 becomes 0x80070002.
    EXPECT_EQ(pcieFileError(2), int32_t(0x80070002));
}

TEST_F(PciBaseTest, ReadRequestCarriesItsIdAndChecksums)
{
    uint8_t data[8];
    uint32_t length = 8;
    EXPECT_EQ(base->ReadMem(0x1D0, data, length, 50), int32_t(0x8001011F)) << "no acknowledge from this file";
    // Words are big-endian. The header checksum at byte 2 is the complement of 4001 + 0800 + 000C
    // + 0001 = 480E, which is B7F1. The one at byte 4 carries that sum on over the address and
    // length: 480E + 01D0 + 0008 = 49E6, giving B619.
    const Bytes want = {0x01, 0x00, 0xB7, 0xF1, 0xB6, 0x19, 0x00, 0x00, 0x40, 0x01, 0x08, 0x00, 0x00, 0x0C,
                        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xD0, 0x00, 0x00, 0x00, 0x08};
    ASSERT_EQ(file->written.size(), 1u);
    EXPECT_EQ(file->written[0], want);
}

TEST_F(PciBaseTest, WriteOfAnOddByteCountPadsItsChecksum)
{
    const uint8_t data[3] = {0xAB, 0xCD, 0xEF};
    base->WriteMem(0x20000, data, 3);
    ASSERT_EQ(file->written.size(), 1u);
    const Bytes& w = file->written[0];
    // 16 header bytes, 8 address bytes and 3 data bytes. The zero that pads the checksum is not
    // sent.
    ASSERT_EQ(w.size(), 27u);
    EXPECT_EQ(pcieproto::rd16(&w[10]), 0x0802);
    // The length field counts the address and the data, 8 + 3, but not the header.
    EXPECT_EQ(pcieproto::rd16(&w[12]), 11);
    EXPECT_EQ(pcieproto::rd16(&w[14]), 1) << "the device's first request";
    EXPECT_TRUE(pcieproto::packetSealed(w.data(), w.size()));
    // Payload checksum by hand: the header sum, then 0000 0000 0002 0000 ABCD EF00.
    uint32_t sum = 0x4001 + 0x0802 + 0x000B + 0x0001 + 0x0002 + 0xABCD + 0xEF00;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    // The sum is 1E2DE; folding the carry back in gives E2DF, whose complement is 1D20.
    EXPECT_EQ(pcieproto::rd16(&w[4]), uint16_t(~sum));
}

TEST_F(PciBaseTest, ControllerCommandHasNoIdAndNoChecksum)
{
    // The command number 14 appears as the 0E in byte 11, and the result is the count of bytes
    // written.
    EXPECT_EQ(base->WriteFPGA(14), 28);
    const Bytes want = {0x05, 0x05, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0xA0, 0x0E, 0x00, 0x0C,
                        0,    0,    1, 8, 0x0A, 8, 0, 8, 0,    0,    0,    0,    0,    0};
    ASSERT_EQ(file->written.size(), 1u);
    EXPECT_EQ(file->written[0], want);
}

TEST_F(PciBaseTest, AnAcknowledgeOfAnotherRequestIsWaitedOutInTenthsOfTheTimeout)
{
    // An acknowledge is AAAA followed by the big-endian request id, here 2, so a wait for request
    // 1 must not accept it.
    const uint8_t other[4] = {0xAA, 0xAA, 0x00, 0x02};
    std::memcpy(file->ack, other, 4);
    for (uint32_t timeout : {50u, 250u}) {
        file->reads = 0;
        const uint64_t t0 = clock_->now();
        EXPECT_EQ(base->WaitAck(1, pcieproto::kReadAckOffset, timeout), int32_t(0x8001011F));
        // The manual clock makes this exact: ten polls with sleeps of 5 ms or 25 ms add up to the
        // full 50 or 250.
        EXPECT_EQ(clock_->now() - t0, timeout) << "sleeps of " << timeout / 10 << " ms";
        EXPECT_EQ(file->reads, 10);
    }
    const uint8_t mine[4] = {0xAA, 0xAA, 0x00, 0x02};
    std::memcpy(file->ack, mine, 4);
    // The same bytes as before now match, since the wait is for request 2.
    EXPECT_EQ(base->WaitAck(2, pcieproto::kReadAckOffset, 50), 0);
}

// Against the simulated board: a good read, then the board's faults.
TEST_F(PcieTest, ResponsesMustBeWholeAndTheRequestsOwn)
{
    const std::u16string path = plug(1);
    auto board = sim::pcieBoard(path);
    uint32_t err = 0;
    PciBase base(pcieDeviceId(path), plat::openPcieFile(path + u"\\user", err), path);
    const uint32_t width = board->feature("SensorWidth");

    // A response is a 16-byte header plus data, so a whole one returns 16 + 4 = 20. Cut to 18
    // bytes it still hands on 2 data bytes; cut to 10 it has no complete header and hands on none.
    // A size of -1 leaves the response uncut.
    struct Case {
        const char* what;
        int32_t responseBytes;
        bool foreign;
        int32_t hr;
        uint32_t copied;
    } cases[] = {
        {"whole", -1, false, 20, 4},
        {"header cut", 10, false, int32_t(0x800700EA), 0},
        {"data cut", 18, false, int32_t(0x800700EA), 2},
        {"another request's", -1, true, int32_t(0x80004005), 0},
    };
    for (const Case& c : cases) {
        board->faults().responseBytes = c.responseBytes;
        board->faults().badResponseId = c.foreign;
        uint8_t data[4] = {0x11, 0x11, 0x11, 0x11};
        uint32_t length = 4;
        std::lock_guard lock(base.portMutex);
        EXPECT_EQ(base.ReadMem(0x20100, data, length, 50), c.hr) << c.what;
        EXPECT_EQ(length, c.copied) << c.what;
        const uint8_t be[4] = {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width)};
        // The register arrives big-endian, and bytes beyond the copied count must keep their 0x11
        // fill.
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(data[i], i < c.copied ? be[i] : 0x11) << c.what << ", byte " << i;
    }
}

// A read of no bytes needs no buffer: nothing is copied (under the undefined
// behaviour sanitizer a copy to no buffer stops the test).
TEST_F(PcieTest, AReadOfNoBytesTakesNoBuffer)
{
    const std::u16string path = plug(1);
    uint32_t err = 0;
    PciBase base(pcieDeviceId(path), plat::openPcieFile(path + u"\\user", err), path);
    uint32_t length = 0;
    std::lock_guard lock(base.portMutex);
    EXPECT_GE(base.ReadMem(0x20100, nullptr, length, 50), 0);
    EXPECT_EQ(length, 0u);
}

TEST_F(PcieTest, ADamagedRequestIsNeverAcknowledged)
{
    const std::u16string path = plug(1);
    auto board = sim::pcieBoard(path);
    uint32_t err = 0;
    auto file = plat::openPcieFile(path + u"\\user", err);
    // The checksum fields stay zero while preamble, command and length are filled in. Writing
    // straight to the file avoids PciBase, which would add the checksums.
    uint8_t req[28] = {};
    pcieproto::wr16(req, pcieproto::kPreamble);
    pcieproto::wr16(req + 10, pcieproto::kCmdRead);
    pcieproto::wr16(req + 12, 12);
    uint32_t done = 0;
    file->writeAt(pcieproto::kRequestWindow, req, sizeof req, done);
    EXPECT_EQ(board->badChecksums(), 1u);
    EXPECT_EQ(board->acknowledged(), 0u);
}

} // namespace
} // namespace zedra::test
