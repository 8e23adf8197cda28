// FITS files written here, read back through CFITSIO's own reading calls.
#include "app/view/FitsWriter.h"
#include "app/view/ZvImageView.h"

#include <fitsio.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <vector>

namespace {

// ok stays false unless the whole read succeeded, so check it before the other fields. naxes holds
// width, height and, for colour, the number of planes.
struct FitsImage {
    int bitpix = 0;
    int naxis = 0;
    long naxes[3] = {0, 0, 0};
    std::vector<double> values; // plane after plane, as FITS stores them
    bool ok = false;
};

// Reads every sample type as double, so one comparison serves all bitpix values. CFITSIO calls do
// nothing once status is set, so a single check at the end covers them.
FitsImage readBack(const QString& path)
{
    FitsImage img;
    int status = 0;
    fitsfile* f = nullptr;
    // The diskfile variant takes the name literally. The usual open call would read brackets or
    // "+1" in it as CFITSIO's extended syntax.
    fits_open_diskfile(&f, path.toUtf8().constData(), READONLY, &status);
    if (status)
        return img;
    fits_get_img_param(f, 3, &img.bitpix, &img.naxis, img.naxes, &status);
    long n = 1;
    for (int i = 0; i < img.naxis; ++i)
        n *= img.naxes[i];
    img.values.resize(size_t(n));
    // FITS counts pixels from 1 on each axis.
    long first[3] = {1, 1, 1};
    int anyNull = 0;
    // The null pointer for the null value turns off the check for undefined pixels, so samples
    // arrive as stored.
    fits_read_pix(f, TDOUBLE, first, n, nullptr, img.values.data(), &anyNull, &status);
    fits_close_file(f, &status);
    img.ok = status == 0;
    return img;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The tests share one temporary folder, and cleanup empties it after each of them. That is why a
// test may demand that the folder holds exactly its own file, or none.
class TestFitsWriter : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString at(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    // Hidden files are listed as well, so a temporary file whose name starts with a dot would also
    // be found.
    QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void cleanup()
    {
        for (const QString& f : leftovers())
            QFile::remove(at(f));
    }

    void rgbBytesBecomeThreePlanes()
    {
        // 3 x 2 pixels, sample k of pixel i = 10 * i + k.
        std::vector<uint8_t> px(18);
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 3; ++k)
                px[size_t(i * 3 + k)] = uint8_t(10 * i + k);
        QVERIFY(saveFitsImage(at("rgb.fits").toUtf8().constData(), 3, 2, px.data(), 3, 8));
        const FitsImage img = readBack(at("rgb.fits"));
        QVERIFY(img.ok);
        QCOMPARE(img.bitpix, 8);
        QCOMPARE(img.naxis, 3);
        QCOMPARE(img.naxes[0], 3L);
        QCOMPARE(img.naxes[1], 2L);
        QCOMPARE(img.naxes[2], 3L);
        // The buffer interleaves the channels while the file holds plane after plane of 6 samples.
        // The third channel of pixel 4 is 42 and must be found at 2 * 6 + 4 = 16.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 6; ++i)
                QCOMPARE(img.values[size_t(k * 6 + i)], double(10 * i + k));
    }

    void sampleTypes_data()
    {
        QTest::addColumn<int>("bitpix");
        QTest::addColumn<int>("channels");
        // The sign of bitpix tells the kind of sample, as in FITS itself: positive for integers,
        // negative for floating point.
        QTest::newRow("16-bit signed, one plane") << 16 << 1;
        QTest::newRow("32-bit signed, rgb") << 32 << 3;
        QTest::newRow("64-bit signed") << 64 << 1;
        QTest::newRow("float, rgba") << -32 << 4;
        QTest::newRow("double") << -64 << 1;
    }
    void sampleTypes()
    {
        QFETCH(int, bitpix);
        QFETCH(int, channels);
        const int w = 4, h = 3, n = w * h * channels;
        const int bytes = std::abs(bitpix) / 8;
        std::vector<uint8_t> buf(size_t(n * bytes));
        // The values stay within -50 to 50, so each type holds them exactly. 37 and 101 share no
        // factor, so the at most 48 samples all differ and a misplaced one shows.
        const auto valueAt = [](int i) { return double(i * 37 % 101 - 50); }; // negatives included
        for (int i = 0; i < n; ++i) {
            const double v = valueAt(i);
            switch (bitpix) {
            // The buffer is made of bytes, so memcpy puts each sample there in the machine's own
            // byte order without an unaligned or mistyped access.
            case 16: { const int16_t s = int16_t(v); std::memcpy(&buf[size_t(i * 2)], &s, 2); break; }
            case 32: { const int32_t s = int32_t(v); std::memcpy(&buf[size_t(i * 4)], &s, 4); break; }
            case 64: { const int64_t s = int64_t(v); std::memcpy(&buf[size_t(i * 8)], &s, 8); break; }
            case -32: { const float s = float(v); std::memcpy(&buf[size_t(i * 4)], &s, 4); break; }
            default: std::memcpy(&buf[size_t(i * 8)], &v, 8); break;
            }
        }
        QVERIFY(saveFitsImage(at("t.fits").toUtf8().constData(), w, h, buf.data(), channels, bitpix));
        const FitsImage img = readBack(at("t.fits"));
        QVERIFY(img.ok);
        QCOMPARE(img.bitpix, bitpix);
        // One channel makes a plain two-axis image. Three or four channels add a third axis that
        // counts the planes.
        QCOMPARE(img.naxis, channels > 2 ? 3 : 2);
        for (int k = 0; k < channels; ++k)
            for (int i = 0; i < w * h; ++i)
                QCOMPARE(img.values[size_t(k * w * h + i)], valueAt(i * channels + k));
    }

    void paddedRowsArePacked()
    {
        // 5 RGB pixels a row: 15 bytes of samples in rows 16 bytes apart.
        const int w = 5, h = 2, stride = 16;
        // The padding is 0xEE, or 238, while the largest sample is 50 + 14 = 64, so a padding byte
        // taken for a sample cannot pass unnoticed.
        std::vector<uint8_t> buf(size_t(stride * h), 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                buf[size_t(y * stride + x)] = uint8_t(y * 50 + x);
        QVERIFY(saveFitsImage(at("pad.fits").toUtf8().constData(), w, h, buf.data(), 3, 8, stride));
        const FitsImage img = readBack(at("pad.fits"));
        QVERIFY(img.ok);
        // Pixel (1, 1) has 50 + 3 + 2 = 55 in its third channel, which belongs at 2 * 10 + 5 + 1 =
        // 26.
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    QCOMPARE(img.values[size_t(k * w * h + y * w + x)], double(y * 50 + x * 3 + k));
        // A row distance shorter than a row is refused.
        QVERIFY(!saveFitsImage(at("short.fits").toUtf8().constData(), w, h, buf.data(), 3, 8, 14));
    }

    void refusedInputsWriteNothing_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bitpix");
        QTest::addColumn<int>("width");
        QTest::newRow("two channels") << 2 << 8 << 4;
        QTest::newRow("five channels") << 5 << 8 << 4;
        QTest::newRow("no channels") << 0 << 8 << 4;
        QTest::newRow("bitpix 12, refused by CFITSIO") << 3 << 12 << 4;
        QTest::newRow("no width") << 3 << 8 << 0;
    }
    void refusedInputsWriteNothing()
    {
        QFETCH(int, channels);
        QFETCH(int, bitpix);
        QFETCH(int, width);
        // 128 bytes are more than the largest row asks for (4 x 4 pixels of five bytes, 80), so a
        // case accepted by mistake would fail the test without reading past the end.
        std::vector<uint8_t> buf(4 * 4 * 8);
        QVERIFY(!saveFitsImage(at("x.fits").toUtf8().constData(), width, 4, buf.data(), channels, bitpix));
        // The folder must be empty, so a half-written temporary file counts as a failure too.
        QVERIFY(leftovers().isEmpty());
    }

    void nullDataAndMissingFolderFail()
    {
        uint8_t px[3] = {1, 2, 3};
        QVERIFY(!saveFitsImage(at("n.fits").toUtf8().constData(), 1, 1, nullptr, 3, 8));
        QVERIFY(!saveFitsImage(at("no/such/dir/n.fits").toUtf8().constData(), 1, 1, px, 3, 8));
        QVERIFY(leftovers().isEmpty());
    }

    void namesAreTakenLiterally_data()
    {
        QTest::addColumn<QString>("name");
        // In CFITSIO's extended names, "[1]" picks a part of the file, a leading "!" means
        // overwrite and "+1" picks an extension. Here they must all end up in the file name.
        QTest::newRow("brackets") << "shot[1].fits";
        QTest::newRow("filter syntax") << "img.fits[compress]";
        QTest::newRow("leading bang") << "!bang.fits";
        QTest::newRow("plus") << "a.fits+1";
        QTest::newRow("spaces and unicode") << "Probe 1 – ü.fits";
    }
    void namesAreTakenLiterally()
    {
        QFETCH(QString, name);
        const uint8_t px[6] = {1, 2, 3, 4, 5, 6};
        QVERIFY(saveFitsImage(at(name).toUtf8().constData(), 2, 1, px, 3, 8));
        // Comparing the whole listing proves both that the name was kept exactly and that nothing
        // else was left beside it.
        QCOMPARE(leftovers(), QStringList{name});
        const FitsImage img = readBack(at(name));
        QVERIFY(img.ok);
        QCOMPARE(img.naxes[0], 2L);
        // Each plane has two samples, so index 1 is the first channel of the second pixel, which
        // is 4.
        QCOMPARE(img.values[1], 4.0);
    }

    void replacesAnExistingFileOnlyOnceWritten()
    {
        const QString path = at("keep.fits");
        {
            // The inner block closes the file, so its text is on disk before the writer is tried
            // on the same path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("older file");
        }
        const uint8_t px[3] = {7, 8, 9};
        // A failed write leaves the older file as it was.
        QVERIFY(!saveFitsImage(path.toUtf8().constData(), 1, 1, px, 3, 12));
        QCOMPARE(fileBytes(path), QByteArray("older file"));
        QVERIFY(saveFitsImage(path.toUtf8().constData(), 1, 1, px, 3, 8));
        // The new file has taken the old one's place, and no temporary file remains.
        QCOMPARE(leftovers(), QStringList{"keep.fits"});
        const FitsImage img = readBack(path);
        QVERIFY(img.ok);
        QCOMPARE(img.values, (std::vector<double>{7, 8, 9}));
    }

    void greyImagesAreOnePlaneBottomRowFirst()
    {
        // A monochrome camera's frame: grey RGB, each row one level.
        QImage grey(4, 3, QImage::Format_RGB888);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                grey.setPixel(x, y, qRgb(10 + 100 * y, 10 + 100 * y, 10 + 100 * y));
        ZvImageView view(true);
        view.resetCanvas(4, 3);
        view.setImage(grey);
        QVERIFY(view.saveToFile(at("mono.fits"), true));
        const FitsImage img = readBack(at("mono.fits"));
        QVERIFY(img.ok);
        // The image came in as RGB, but with equal channels in every pixel only one plane is
        // written.
        QCOMPARE(img.naxis, 2);
        QCOMPARE(img.naxes[0], 4L);
        QCOMPARE(img.naxes[1], 3L);
        QCOMPARE(img.values.size(), size_t(12));
        // The rows have the levels 10, 110 and 210 from the top, so the file must begin with 210.
        for (int row = 0; row < 3; ++row) // FITS row 1 = the picture's bottom row
            QCOMPARE(img.values[size_t(row * 4)], double(10 + 100 * (2 - row)));

        // One pixel off grey keeps the three planes.
        grey.setPixel(3, 2, qRgb(1, 2, 3));
        // The changed pixel is the last one of the last row, so a grey check that stops early
        // would miss it.
        view.setImage(grey);
        QVERIFY(view.saveToFile(at("colour.fits"), true));
        QCOMPARE(readBack(at("colour.fits")).naxis, 3);
    }

    void viewSavesItsImageWithoutWatermark()
    {
        // 5 pixels wide: the image's rows are padded; a green watermark stays out of the file.
        QImage src(5, 3, QImage::Format_RGB888);
        // Red grows with x and green with y, so a row or column out of place changes the values.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                src.setPixel(x, y, qRgb(x * 40, y * 60, 200 - x * 10 - y));
        ZvImageView view(true);
        view.resetCanvas(5, 3);
        view.setImage(src);
        view.setWatermark(QStringLiteral("WATERMARK"));
        QVERIFY(view.saveToFile(at("view.fits"), true));
        // A successful save leaves the view unmodified.
        QVERIFY(!view.isModified());
        const FitsImage img = readBack(at("view.fits"));
        QVERIFY(img.ok);
        QCOMPARE(img.naxes[0], 5L);
        QCOMPARE(img.naxes[1], 3L);
        QCOMPARE(img.naxis, 3);
        // FITS row 1 is the picture's bottom row, as FITS viewers show it.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const QRgb c = src.pixel(x, y);
                // The row is counted from the bottom: picture pixel (1, 0) is at 2 * 5 + 1 = 11. A
                // plane has 15 samples, so its green is at 26 and its blue at 41.
                const size_t i = size_t((2 - y) * 5 + x);
                QCOMPARE(img.values[i], double(qRed(c)));
                QCOMPARE(img.values[15 + i], double(qGreen(c)));
                QCOMPARE(img.values[30 + i], double(qBlue(c)));
            }
        // A 32-bit image is converted first.
        view.setImage(src.convertToFormat(QImage::Format_ARGB32));
        QVERIFY(view.saveToFile(at("argb.fits"), true));
        // The same picture in another pixel format must give the same samples, with no plane for
        // alpha.
        QCOMPARE(readBack(at("argb.fits")).values, img.values);
        QVERIFY(!view.allowsMeasurement()); // the view now stands for a FITS file
    }
};

QTEST_MAIN(TestFitsWriter)
#include "tst_fitswriter.moc"
