// A frame's trailer read by the camera's description: each item where the
// description puts it, only inside the frame, and the time stamp scaled by the
// description's clock, left out when the quotient cannot be a time stamp.
#include "sdk/net/GDesc.h"
#include "sdk/net/GigeProtocol.h"
#include <gtest/gtest.h>
#include <vector>

namespace zedra::test {
namespace {

TEST(GigeTrailer, ItemsAreReadInsideTheFrameByTheDescriptionsClock)
{
    GDesc d;
    d.trailer = {{0, 4}, {1, 12}, {13, 200}}; // sequence number, time stamp, a GPS record reaching past the frame
    std::vector<uint8_t> frame(64, 0);
    gige::wr32(&frame[60], 77);
    gige::wr64(&frame[52], 1000000);
    const struct {
        double clock;
        uint32_t flag;
        uint64_t timestamp;
    } cases[] = {
        {0, 0x3, 1000000},      // no clock: the count as it came
        {100.0, 0x3, 10000},    // ticks per microsecond
        {1e-300, 0x1, 0},       // too fine: no time stamp rather than an overflow
        {-1.0, 0x3, 1000000},
    };
    for (const auto& c : cases) {
        d.tsclock = c.clock;
        FrameInfo info{};
        readGigeTrailer(d, frame.data(), uint32_t(frame.size()), info);
        EXPECT_EQ(info.flag, c.flag) << c.clock;
        EXPECT_EQ(info.seq, 77u) << c.clock;
        EXPECT_EQ(info.timestamp, c.timestamp) << c.clock;
    }
}

} // namespace
} // namespace zedra::test
