// Software dark field: averaging, hot pixels, correction.
#include "app/camera/ZvDfc.h"
#include "app/shell/FrameUtils.h"

#include <QtTest>

#include <vector>

namespace {

struct Progress {
    std::vector<std::pair<int, int>> steps;
    std::vector<uint8_t> dark;
    static void cb(void* ctx, int a, int b, const uint8_t* frame)
    {
        auto* p = static_cast<Progress*>(ctx);
        if (frame)
            p->dark.assign(frame, frame + std::size_t(a) * b * 3);
        else
            p->steps.emplace_back(a, b);
    }
};

// A padded 24-bit frame of w x h with every byte = value.
std::vector<uint8_t> flat(int w, int h, uint8_t value)
{
    std::vector<uint8_t> f(rgbRowStride(uint32_t(w)) * std::size_t(h), 0xAB);
    for (int y = 0; y < h; ++y)
        std::fill_n(f.begin() + std::ptrdiff_t(rgbRowStride(uint32_t(w)) * y), w * 3, value);
    return f;
}

uint8_t* px(std::vector<uint8_t>& f, int w, int x, int y) { return f.data() + rgbRowStride(uint32_t(w)) * y + 3 * x; }

} // namespace

class TestDarkField : public QObject {
    Q_OBJECT
private slots:
    void gathersAveragesAndReportsProgress()
    {
        ZvDfc dfc;
        Progress p;
        QVERIFY(dfc.start(5, 3, 10, &Progress::cb, &p));
        for (int i = 0; i < 10; ++i) {
            auto f = flat(5, 3, uint8_t(i)); // 0..9: average 4 (integer division of 45 / 10)
            QVERIFY(!dfc.addFrame(f.data()));
        }
        QCOMPARE(int(p.steps.size()), 9);
        QCOMPARE(p.steps.front(), std::make_pair(1, 10));
        QCOMPARE(p.steps.back(), std::make_pair(9, 10));
        QCOMPARE(int(p.dark.size()), 5 * 3 * 3);
        QVERIFY(std::all_of(p.dark.begin(), p.dark.end(), [](uint8_t b) { return b == 4; })); // fill bytes skipped
        QVERIFY(dfc.isReady());
        auto f = flat(5, 3, 9);
        QVERIFY(dfc.addFrame(f.data())); // no capture runs: the caller corrects
    }

    void secondStartEndsEarlyWithFramesSoFar()
    {
        ZvDfc dfc;
        Progress p;
        QVERIFY(dfc.start(4, 4, 10, &Progress::cb, &p));
        auto a = flat(4, 4, 10), b = flat(4, 4, 20);
        dfc.addFrame(a.data());
        dfc.addFrame(b.data());
        QVERIFY(!dfc.start(4, 4, 10, &Progress::cb, &p));
        QVERIFY(dfc.isReady());
        QCOMPARE(int(p.dark[0]), 15);
        QVERIFY(!dfc.isCapturing());
    }

    void refusesEmptySizeAndKeepsOldDarkFrameWhenEndedBeforeFirstFrame()
    {
        ZvDfc dfc;
        QVERIFY(!dfc.start(0, 3, 10, nullptr, nullptr));
        QVERIFY(!dfc.start(3, -1, 10, nullptr, nullptr));
        QVERIFY(dfc.start(3, 3, 1, nullptr, nullptr));
        auto f = flat(3, 3, 7);
        dfc.addFrame(f.data());
        QVERIFY(dfc.start(3, 3, 5, nullptr, nullptr));
        QVERIFY(!dfc.start(3, 3, 5, nullptr, nullptr)); // ended with no frame
        QCOMPARE(int(dfc.dark()[0]), 7);
    }

    void hotPixels_data()
    {
        QTest::addColumn<int>("background");
        QTest::addColumn<int>("spot");
        QTest::addColumn<int>("hotCount");
        // Grey v has luminance int(v*.299)+int(v*.587)+int(v*.114).
        // 6x6 frame, interior 4x4 = 16 pixels; mean = interior sum / 36.
        // background 23 (luma 21): 16*21/36 = 9; +16 = 25; spot 40 (luma 38) is hot.
        QTest::newRow("dark frame, one hot pixel") << 23 << 40 << 1;
        // spot 26 has luma 24 (mean still 9): not above 25.
        QTest::newRow("below the threshold is not hot") << 23 << 26 << 0;
        // background 160 (luma 158): 16*158/36 = 70 > 64: not a dark frame.
        QTest::newRow("bright frame has none") << 160 << 255 << 0;
    }
    void hotPixels()
    {
        QFETCH(int, background);
        QFETCH(int, spot);
        QFETCH(int, hotCount);
        ZvDfc dfc;
        QVERIFY(dfc.start(6, 6, 1, nullptr, nullptr));
        auto f = flat(6, 6, uint8_t(background));
        std::fill_n(px(f, 6, 2, 3), 3, uint8_t(spot));
        // Bright border pixels never count.
        std::fill_n(px(f, 6, 0, 0), 3, uint8_t(255));
        std::fill_n(px(f, 6, 5, 2), 3, uint8_t(255));
        dfc.addFrame(f.data());
        QCOMPARE(int(dfc.hot().size()), hotCount);
        if (hotCount)
            QCOMPARE(dfc.hot().front(), std::make_pair(2, 3));
    }

    void hotPixelLuminanceFollowsTheByteOrder()
    {
        // 3x3, one interior pixel of red 80 (luma 23: mean 2, hot) or blue 80 (luma 9: not hot).
        for (bool redFirst : {false, true}) {
            for (int at : {0, 2}) {
                ZvDfc dfc;
                dfc.redFirst = redFirst;
                dfc.start(3, 3, 1, nullptr, nullptr);
                auto f = flat(3, 3, 0);
                px(f, 3, 1, 1)[at] = 80;
                dfc.addFrame(f.data());
                const bool red = (at == 0) == redFirst;
                QCOMPARE(int(dfc.hot().size()), red ? 1 : 0);
            }
        }
    }

    void meanUsesWholeImageAndThreshold()
    {
        // 3x3: one interior pixel. Its luma L gives mean L/9; it is hot when L > L/9 + 16.
        ZvDfc dfc;
        dfc.start(3, 3, 1, nullptr, nullptr);
        auto f = flat(3, 3, 0);
        std::fill_n(px(f, 3, 1, 1), 3, uint8_t(20)); // luma 18: mean 2, 18 > 18? no
        dfc.addFrame(f.data());
        QCOMPARE(int(dfc.hot().size()), 0);
        dfc.start(3, 3, 1, nullptr, nullptr);
        std::fill_n(px(f, 3, 1, 1), 3, uint8_t(21)); // luma 19: mean 2, 19 > 18
        dfc.addFrame(f.data());
        QCOMPARE(int(dfc.hot().size()), 1);
    }

    void correctionSubtractsWithoutWrapAndRepairsHotPixels()
    {
        ZvDfc dfc;
        dfc.start(5, 4, 1, nullptr, nullptr);
        auto dark = flat(5, 4, 10);
        std::fill_n(px(dark, 5, 2, 1), 3, uint8_t(60)); // hot
        dfc.addFrame(dark.data());
        QCOMPARE(int(dfc.hot().size()), 1);

        auto frame = flat(5, 4, 100);
        px(frame, 5, 0, 0)[0] = 5;                      // darker than the dark frame
        px(frame, 5, 1, 1)[1] = 50, px(frame, 5, 3, 1)[1] = 70; // neighbours of the hot pixel
        auto untouched = frame;
        dfc.correct(frame.data());
        QCOMPARE(frame, untouched); // correction off: unchanged
        dfc.enabled = true;
        dfc.correct(frame.data());
        QCOMPARE(int(px(frame, 5, 0, 0)[0]), 0); // clamped, never wrapped
        QCOMPARE(int(px(frame, 5, 4, 3)[2]), 90);
        // Hot pixel: mean of left, right, above, below after subtraction: (40 + 60 + 90 + 90) / 4.
        QCOMPARE(int(px(frame, 5, 2, 1)[1]), 70);
        QCOMPARE(int(px(frame, 5, 2, 1)[0]), 90);
        QCOMPARE(int(frame[15]), 0xAB); // the row's fill byte stays
    }
};

QTEST_APPLESS_MAIN(TestDarkField)
#include "tst_darkfield.moc"
