// The live-handle registry under concurrent open, use and close.
#include "FakeCam.h"
#include <zedracam.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Each thread opens and closes a camera of its own, so the registry is what the threads contend
// for.
TEST(CameraRegistry, ConcurrentOpenUseAndClose) {
    constexpr int kThreads = 4, kRounds = 200;
    // Sized once and never grown, because the handles are the addresses of these elements.
    std::vector<FakeCam> cams(kThreads);
    std::atomic<int> refusedWhileClosed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            FakeCam& cam = cams[t];
            HZedracam h = zedra::toHandle(&cam);
            for (int i = 0; i < kRounds; ++i) {
                zedra::registerCamera(&cam);
                EXPECT_EQ(zedra::findCamera(h), &cam);
                Zedracam_Close(h);
                // Close has removed the handle, so Flush must be refused before it reaches the
                // camera. With 4 threads of 200 rounds that makes 800 refusals.
                if (Zedracam_Flush(h) == ZC_E_INVALIDARG) ++refusedWhileClosed;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(refusedWhileClosed, kThreads * kRounds);
    for (const FakeCam& cam : cams) {
        // The call lists are read without a lock, which the joins above make possible.
        int closes = 0;
        for (const auto& c : cam.calls) closes += c == "close";
        EXPECT_EQ(closes, kRounds);
        EXPECT_FALSE(cam.called("Flush"));
    }
}

TEST(CameraRegistry, UnknownAndNullHandles) {
    FakeCam cam;
    EXPECT_EQ(zedra::findCamera(nullptr), nullptr);
    // A valid object that was never registered is not found: the lookup goes by registration, not
    // by address alone.
    EXPECT_EQ(zedra::findCamera(&cam), nullptr);
    EXPECT_FALSE(zedra::unregisterCamera(&cam));
    zedra::registerCamera(&cam);
    EXPECT_TRUE(zedra::unregisterCamera(&cam));
    EXPECT_FALSE(zedra::unregisterCamera(&cam)) << "a second close of the same handle finds nothing";
}
