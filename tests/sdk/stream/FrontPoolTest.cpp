// The front-buffer pool on its own: the free-list order, dropping older
// frames in real-time mode, and a cyclic device that fills the buffers in turn.
#include "platform/sync/Event.h"
#include "sdk/core/FrameBuffers.h"
#include <gtest/gtest.h>
#include <deque>
#include <vector>

namespace zedra::test {
namespace {

struct Pool {
    explicit Pool(uint32_t count, uint32_t frontLength = 0)
    {
        pool.bindEvents(&freed, &grabbed);
        pool.init(count, 64, frontLength);
        freed.reset();
    }
    std::vector<FrontBuffer*> takeAll()
    {
        std::vector<FrontBuffer*> out;
        while (FrontBuffer* b = pool.takeFree()) out.push_back(b);
        return out;
    }
    plat::Event freed{false, false}, grabbed{false, false};
    FrontBufferPool pool;
};

// Where a returned buffer lands: a front length of at most 4 reuses the
// buffers in turn, more reuses the one just returned; empty and failed grabs
// always come back first.
TEST(FrontPool, ReturnOrderFollowsTheFrontLength)
{
    const struct {
        uint32_t count, frontLength;
        bool failed, reusedFirst;
    } cases[] = {
        {4, 4, false, false}, {5, 5, false, true}, {4, 4, true, true},
        {5, 5, true, true},   {7, 4, false, false}, // raw mode: more buffers than the front length
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << "/" << c.frontLength << " failed " << c.failed);
        Pool p(c.count, c.frontLength);
        FrontBuffer* first = p.pool.takeFree();
        ASSERT_NE(first, nullptr);
        p.pool.returnFree(first, c.failed);
        EXPECT_TRUE(p.freed.wait(0)) << "a freed buffer wakes the grab";
        EXPECT_EQ(p.pool.takeFree() == first, c.reusedFirst);
        EXPECT_EQ(p.pool.freeCount(), c.count - 1);
    }
}

TEST(FrontPool, RealTimeDeliveryDropsTheOlderFrames)
{
    Pool p(6, 6);
    auto bufs = p.takeAll();
    ASSERT_EQ(bufs.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.pool.deliver(bufs[i]), 0u);
    EXPECT_EQ(p.pool.readyCount(), 3u);
    EXPECT_TRUE(p.grabbed.wait(0));
    EXPECT_EQ(p.pool.deliver(bufs[3], true), 3u);
    EXPECT_EQ(p.pool.readyCount(), 1u);
    EXPECT_TRUE(p.freed.wait(0));
    // Dropped oldest first to the front: the newest dropped is taken next.
    EXPECT_EQ(p.pool.takeFree(), bufs[2]);
    EXPECT_EQ(p.pool.takeFree(), bufs[1]);
    EXPECT_EQ(p.pool.takeFree(), bufs[0]);
    EXPECT_EQ(p.pool.takeReady(), bufs[3]);
}

TEST(FrontPool, TakeNewestLeavesNothingOlderWaiting)
{
    Pool p(4, 4);
    auto bufs = p.takeAll();
    EXPECT_EQ(p.pool.takeNewest(), nullptr);
    for (int i = 0; i < 3; ++i) p.pool.deliver(bufs[i]);
    p.freed.reset();
    EXPECT_EQ(p.pool.takeNewest(), bufs[2]);
    EXPECT_EQ(p.pool.readyCount(), 0u);
    EXPECT_EQ(p.pool.freeCount(), 2u);
    EXPECT_TRUE(p.freed.wait(0));
    // A frame the pipeline could not place goes back first in line.
    p.pool.deliver(bufs[3]);
    p.pool.putBackFirst(bufs[2]);
    EXPECT_EQ(p.pool.takeReady(), bufs[2]);
    EXPECT_EQ(p.pool.readyCount(), 1u);
    EXPECT_EQ(p.pool.readyToFree(), 1u);
    EXPECT_EQ(p.pool.readyCount(), 0u);
}

// A device that owns the whole buffer array and fills it in turn: the host
// names the buffer it filled (taking it off the free list) and hands it over;
// freed buffers come straight back to the device, header reset.
struct CyclicDevice {
    explicit CyclicDevice(FrontBufferPool& pool) : pool(pool)
    {
        pool.setCyclic([this](FrontBuffer* const* bufs, uint32_t n) {
            ++announcements;
            for (uint32_t i = 0; i < n; ++i) {
                EXPECT_EQ(bufs[i]->pixelFormat, 20) << "header reset before it goes back";
                owned.push_back(bufs[i]);
            }
        });
        for (uint32_t i = 0; i < pool.count(); ++i) owned.push_back(pool.buffer(i));
    }
    // One frame into the oldest buffer the device holds; false when none.
    bool fill(uint32_t seq)
    {
        if (owned.empty()) return false;
        FrontBuffer* b = owned.front();
        owned.pop_front();
        EXPECT_TRUE(pool.unlink(b)) << "a buffer the device holds is on the free list";
        b->pixelFormat = 0;
        b->info.seq = seq;
        b->block[0] = uint8_t(seq);
        pool.deliver(b, dropOlder);
        return true;
    }
    FrontBufferPool& pool;
    std::deque<FrontBuffer*> owned;
    int announcements = 0;
    bool dropOlder = false;
};

TEST(FrontPool, CyclicDeviceGetsEveryFreedBufferBack)
{
    Pool p(4, 4);
    CyclicDevice dev(p.pool);
    EXPECT_TRUE(p.pool.cyclic());
    // Frames come in order and every buffer is reused in turn.
    for (uint32_t seq = 0; seq < 10; ++seq) {
        ASSERT_TRUE(dev.fill(seq));
        FrontBuffer* b = p.pool.takeReady();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->info.seq, seq);
        EXPECT_EQ(b->block[0], uint8_t(seq));
        p.pool.returnFree(b, false);
    }
    EXPECT_EQ(dev.announcements, 10);
    EXPECT_FALSE(p.freed.wait(0)) << "a cyclic device is told, not signalled";
    // A slow pipeline in real-time mode: older frames go back to the device together.
    dev.dropOlder = true;
    for (uint32_t seq = 10; seq < 13; ++seq) ASSERT_TRUE(dev.fill(seq));
    EXPECT_EQ(p.pool.readyCount(), 1u);
    EXPECT_EQ(dev.owned.size(), 3u);
    EXPECT_EQ(dev.announcements, 12) << "one announcement per dropping delivery";
    FrontBuffer* b = p.pool.takeNewest();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->info.seq, 12u);
    p.pool.returnFree(b, false);
    EXPECT_EQ(dev.owned.size(), 4u);
    // Leaving cyclic mode: freed buffers wake the grab again.
    p.pool.setCyclic(nullptr);
    FrontBuffer* f = p.pool.takeFree();
    ASSERT_NE(f, nullptr);
    p.pool.returnFree(f, true);
    EXPECT_TRUE(p.freed.wait(0));
}

} // namespace
} // namespace zedra::test
