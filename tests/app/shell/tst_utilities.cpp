// Frame, time, unit, file-name and measurement-text helpers.
#include "app/shell/FrameUtils.h"
#include "app/shell/MeasureTexts.h"
#include "app/shell/TextUtils.h"
#include "app/shell/UiStrings.h"

#include <QtTest>

#include <cmath>
#include <numeric>
#include <vector>

// QtTest runs initTestCase before and cleanupTestCase after the other slots, so the shared map
// g_uiStrings is filled once and the tests that expect texts from it can run in any order. The
// tests change only their own local buffers.
class TestUtilities : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initUiStringMap();
        g_uiStrings->insert("ids_abbrum", "um");
        g_uiStrings->insert("ids_line", "Line");
        g_uiStrings->insert("ids_rect", "Rectangle");
        // Each of these ids maps to "T:" plus itself, so a title such as "T:ids_text" shows which
        // id it came from. columnTitlesAndKinds relies on this form.
        for (const char* id : {"ids_layer0", "ids_lock", "ids_label", "ids_linewidth", "ids_linecolor",
                               "ids_linestyle", "ids_text", "ids_type", "ids_name", "ids_sheet5", "ids_sheet2",
                               "ids_sheet7", "ids_sheet8", "ids_sheet3"})
            g_uiStrings->insert(id, QString("T:") + id);
    }
    void cleanupTestCase() { releaseUiStringMap(); }

    void swapRedBlueTouchesWholeGroupsOnly()
    {
        uint8_t b[7] = {1, 2, 3, 4, 5, 6, 7};
        // Seven bytes are two whole groups of three and one byte over. Bytes 0 and 2 of each group
        // change places, and the odd seventh byte must stay.
        swapRedBlue(b, 7);
        const uint8_t want[7] = {3, 2, 1, 6, 5, 4, 7};
        QVERIFY(std::equal(b, b + 7, want));
        uint8_t two[2] = {1, 2};
        // Two bytes are less than one group, so nothing may be swapped or read beyond them.
        swapRedBlue(two, 2);
        QCOMPARE(two[0], uint8_t(1));
    }

    void mirrorKeepsMiddlePixelAndPadding()
    {
        // Width 5: 15 bytes of pixels in a 16-byte row.
        QCOMPARE(rgbRowStride(5), 16u);
        std::vector<uint8_t> f(32);
        std::iota(f.begin(), f.end(), 0);
        const std::vector<uint8_t> before = f;
        mirrorRgbRows(f.data(), 5, 2);
        for (int row = 0; row < 2; ++row) {
            const int o = row * 16;
            // Pixel px must hold what pixel 4 - px held, with its channels in the same order:
            // bytes 0 to 2 come from 12 to 14, and pixel 2 maps to itself.
            for (int px = 0; px < 5; ++px)
                for (int c = 0; c < 3; ++c)
                    QCOMPARE(f[o + px * 3 + c], before[o + (4 - px) * 3 + c]);
            QCOMPARE(f[o + 15], before[o + 15]);
        }
        // A single pixel is its own mirror image, and the 9 is the padding byte of its 4-byte row.
        std::vector<uint8_t> one = {1, 2, 3, 9};
        mirrorRgbRows(one.data(), 1, 1);
        QCOMPARE(one, (std::vector<uint8_t>{1, 2, 3, 9}));
    }

    void flipLeavesTheMiddleRowOfAnOddHeight()
    {
        std::vector<uint8_t> f(3 * 4); // width 1: stride 4, three rows
        std::iota(f.begin(), f.end(), 0);
        // Rows 0 and 2 change places as whole strides, padding included. Row 1 is its own partner
        // and stays.
        flipRgbRows(f.data(), 1, 3);
        QCOMPARE(f, (std::vector<uint8_t>{8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3}));
    }

    void splitsMicroseconds()
    {
        // 3723 s are 3600 + 120 + 3, that is 1 h, 2 min and 3 s. The remaining 4005 µs split into
        // 4 ms and 5 µs.
        const SplitTime t = splitMicroseconds(3723004005ull);
        QCOMPARE(t.hours, 1u);
        QCOMPARE(t.minutes, 2u);
        QCOMPARE(t.seconds, 3u);
        QCOMPARE(t.milliseconds, 4u);
        QCOMPARE(t.microseconds, 5u);
        QCOMPARE(splitMicroseconds(100ull * 3600000000ull).hours, 100u); // beyond 32 bits of microseconds
    }

    void exposureLogSteps_data()
    {
        QTest::addColumn<int>("us");
        QTest::addColumn<int>("step");
        // log2(0.3) is about -1.74. Truncating gives -1, where rounding down would give -2.
        QTest::newRow("0.3 s truncates toward zero") << 300000 << -1;
        QTest::newRow("1 s") << 1000000 << 0;
        QTest::newRow("8 s") << 8000000 << 3;
        // -19 is also the truncated logarithm of 1 µs, as log2(0.000001) is about -19.93.
        QTest::newRow("no time has no logarithm") << 0 << -19;
    }

    void exposureLogSteps()
    {
        QFETCH(int, us);
        QFETCH(int, step);
        int v = us;
        // The step is both returned and written back through the pointer, so the caller's time is
        // overwritten.
        QCOMPARE(expTimeToLog2(&v), step);
        QCOMPARE(v, step);
        int back = -1;
        // The way back starts from a step: 2^-1 s is 500000 µs.
        QCOMPARE(log2ToExpTime(&back), 500000);
        // 2^40 s in microseconds does not fit an int, so the result stops at the largest int
        // instead of wrapping.
        int huge = 40;
        QCOMPARE(log2ToExpTime(&huge), 2147483647);
    }

    void unitsAndFactors()
    {
        // The result is units per pixel: 2000000 pixels per metre make 0.5 um for one pixel.
        QCOMPARE(pixelsPerMeter(2000000, 2), 0.5);
        // Units 0 and 9 ignore the resolution and give the neutral factor 1.0.
        QCOMPARE(pixelsPerMeter(12345, 0), 1.0);
        QCOMPARE(pixelsPerMeter(12345, 9), 1.0);
        QCOMPARE(pixelsPerMeter(1000, 3), 1.0);
        // 100 pixels per metre make 1 cm per pixel, which is 1 / 2.54 inch. The quotient is not
        // exact in binary, hence the tolerance.
        QVERIFY(std::fabs(pixelsPerMeter(100, 6) - 1.0 / 2.54) < 1e-12);
        QCOMPARE(unitName(2), QString("um"));
        QCOMPARE(unitName(6), QString("inch"));
        QCOMPARE(unitName(-1), QString("px"));
    }

    void imageSuffixes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("filter");
        QTest::newRow("jpeg") << "a/b.jpeg" << true << "keep";
        QTest::newRow("tif") << "x.tif" << true << "keep";
        // The comparison is case-sensitive, and the filter keeps the suffix as it was written.
        QTest::newRow("upper case") << "x.JPG" << false << "*.JPG";
        // The dot in the folder name must not count. Only the file's own suffix makes the filter.
        QTest::newRow("fits") << "dir.v2/x.fits" << false << "*.fits";
        QTest::newRow("no dot") << "name" << false << "keep";
        QTest::newRow("dot first") << ".png" << false << "keep";
    }

    void imageSuffixes()
    {
        QFETCH(QString, path);
        QFETCH(bool, image);
        QFETCH(QString, filter);
        // The starting text shows whether isImageSuffix wrote to the filter. It does so only for a
        // suffix it finds but does not take as an image.
        QString f = "keep";
        QCOMPARE(isImageSuffix(path, f), image);
        QCOMPARE(f, filter);
    }

    void halfWidthDigitsAndSpaces()
    {
        QCOMPARE(toHalfWidth(QString::fromUtf8("１２．５\u3000ｍｍ")), QString("12.5 mm"));
        // U+FFE5 lies outside U+FF01 to U+FF5E, the range that sits at a fixed distance above
        // ASCII, so it stays. The escape takes four hex digits, and "100" is plain text after it.
        QCOMPARE(toHalfWidth(QString::fromUtf8("\uFFE5100")), QString::fromUtf8("\uFFE5100"));
        QCOMPARE(toHalfWidth(QString::fromUtf8("é€😀")), QString::fromUtf8("é€😀"));
    }

    void shapeNamesAndColours()
    {
        QCOMPARE(shapeNamePrefix(2), QString("Py"));
        QCOMPARE(shapeNamePrefix(26), QString("L"));
        QVERIFY(shapeNamePrefix(24).isEmpty());
        QCOMPARE(shapeTypeName(25), QString("Line"));
        QVERIFY(shapeTypeName(24).isEmpty());
        QVERIFY(shapeTypeName(27).isEmpty());
        QVERIFY(shapeTypeName(-1).isEmpty());
        QCOMPARE(shapeFullTypeName(0), QString("Rectangle"));
        QVERIFY(shapeFullTypeName(25).isEmpty());
        QCOMPARE(defaultShapeColour(0), QColor(Qt::blue));
        QCOMPARE(defaultShapeColour(12), QColor("orangered"));
        QVERIFY(defaultShapeColour(25).isValid() == false);
        // Type 24 has a colour although its prefix and type name are empty. 25 is the first type
        // without one.
        for (int t = 0; t < 25; ++t)
            QVERIFY(defaultShapeColour(t).isValid());
    }

    void columnTitlesAndKinds()
    {
        const QStringList plain = measureColumnTitles(false);
        QCOMPARE(plain.size(), 19);
        QCOMPARE(measureColumnTitles(true).size(), 19);
        QCOMPARE(plain.first(), QString("Visible"));
        QCOMPARE(plain[10], QString("Perimeter"));
        QCOMPARE(plain.last(), QString("LineStyle"));
        QCOMPARE(csvHeaderTitles(false).size(), 14);
        // The kind is found from the displayed title, not from the id, so it depends on the texts
        // now in g_uiStrings.
        QCOMPARE(measureColumnKind("T:ids_layer0"), 0);
        QCOMPARE(measureColumnKind("T:ids_text"), 7);
        QCOMPARE(measureColumnKind("T:ids_sheet5"), 6);
        QCOMPARE(measureColumnKind("T:ids_sheet8"), 9);
        QCOMPARE(measureColumnKind("T:ids_sheet3"), 8);
    }

    void csvFields()
    {
        // A negative number means no value and leaves the field empty, while zero is a value and
        // is written.
        QVERIFY(csvNumberField(-1).isEmpty());
        QCOMPARE(csvNumberField(0), QString("0.00"));
        QCOMPARE(csvNumberField(1234.567), QString("1234.57"));
        // -0.0 equals 0.0, so this is the origin, which stands for no point. One coordinate other
        // than zero is enough to write the field.
        QVERIFY(csvPointField(QPointF(-0.0, 0.0)).isEmpty());
        // The quotes keep the comma inside the point from splitting the CSV field.
        QCOMPARE(csvPointField(QPointF(0, 5)), QString("\"(0.00,5.00)\""));
        QCOMPARE(csvPointField(QPointF(-1.5, 2)), QString("\"(-1.50,2.00)\""));
        QVERIFY(!nonNullText(QString()).isNull());
    }
};

QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
