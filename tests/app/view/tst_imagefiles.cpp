// Opening image files (with the TIFF strip fallback), trigger-image names and
// writes, and the quick-save and About texts.
#include "FakeViewHost.h"

#include "app/view/ImageFiles.h"
#include "app/view/ZvImageView.h"
#include "tests/support/KillDuringSave.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <QtEndian>

namespace {

// A little-endian TIFF of one strip holding the given bytes as they stand.
QByteArray tiffWithStrip(const QByteArray& strip, int width, int height, int samples, int compression,
                         quint32 claimedStripBytes = 0)
{
    QByteArray out;
    const auto u16 = [&](quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](quint32 v) { u16(quint16(v & 0xFFFF)); u16(quint16(v >> 16)); };
    const quint16 entries = 10;
    // The header takes 8 bytes, the entry count 2, ten entries 120 and the closing offset 4, so
    // data starts at byte 134: three 16-bit depths, then the strip at 140. Both offsets hold only
    // while exactly ten entries are written below.
    const quint32 dataAt = 8 + 2 + entries * 12 + 4;
    const quint32 bpsAt = dataAt, stripAt = dataAt + 6;
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        u16(tag); u16(type); u32(count);
        // A single 16-bit value sits in the low half of the four-byte field and is padded with
        // zeros. With a count of 3 the values need six bytes and do not fit, so the field holds
        // their file offset instead.
        if (type == 3 && count == 1) { u16(quint16(value)); u16(0); } else u32(value);
    };
    out.append("II");
    u16(42);
    u32(8);
    u16(entries);
    // TIFF wants the tags in ascending order, so a new entry goes at its sorted place and raises
    // the entry count above.
    entry(256, 4, 1, quint32(width));
    entry(257, 4, 1, quint32(height));
    if (samples == 1)
        entry(258, 3, 1, 8);
    else
        entry(258, 3, 3, bpsAt);
    entry(259, 3, 1, quint32(compression));
    entry(262, 3, 1, samples == 1 ? 1 : 2);
    entry(273, 4, 1, stripAt);
    entry(277, 3, 1, quint32(samples));
    entry(278, 4, 1, quint32(height));
    // Zero means the true length. Any other value makes the directory disagree with the bytes that
    // follow.
    entry(279, 4, 1, claimedStripBytes ? claimedStripBytes : quint32(strip.size()));
    entry(284, 3, 1, 1);
    u32(0);
    // Written for one sample per pixel too, where nothing refers to them, so that the strip stays
    // at the same offset in both cases.
    u16(8); u16(8); u16(8);
    out.append(strip);
    return out;
}

// JPEG is lossy even at quality 95, so callers compare the decoded colours with a tolerance.
QByteArray jpegOf(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 95);
    return bytes;
}

// Stands in for the tab bar and owns every view it creates. The pointers it hands out stay valid
// while the vector grows, because only the unique_ptrs move, and they die with this object.
struct FakeTabs final : ZvImageTabs {
    QStringList titles;
    std::vector<std::unique_ptr<ZvImageView>> views;
    QString selected;
    bool selectTabByTitle(const QString& title) override
    {
        if (!titles.contains(title))
            return false;
        // Changed only on a hit, so a test can tell a switch to an existing tab from a refused
        // file.
        selected = title;
        return true;
    }
    ZvImageView* createImageView(int kind) override
    {
        views.push_back(std::make_unique<ZvImageView>(kind == 1));
        return views.back().get();
    }
    void addViewTab(ZvView* view, const QString& name, int w, int h, double, bool) override
    {
        titles << name;
        // Zoom and the last flag are ignored; only the title and the canvas size have an effect
        // here.
        view->resetCanvas(w, h);
    }
};

} // namespace

class TestImageFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString at(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    // Replaces what the file held. The bytes reach the disk when the QFile closes on return, so
    // callers may read the path at once. An empty string means that the file could not be opened.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(at(name));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(bytes);
        return f.fileName();
    }

private slots:
    void tiffStripsRefusedByQtAreDecodedAsJpeg()
    {
        QImage src(40, 30, QImage::Format_RGB888);
        src.fill(QColor(200, 40, 40));
        // A compression code no TIFF reader knows: Qt refuses, the strip is a JPEG stream.
        const QString path = write("jpeg.tif", tiffWithStrip(jpegOf(src), 40, 30, 3, 65000));
        // Qt has to fail first, or the image below could come from its own reader and the strip
        // fallback would go untested.
        QVERIFY(QImageReader(path).read().isNull());
        const OpenedImage opened = loadImageFile(path);
        QCOMPARE(opened.image.size(), QSize(40, 30));
        const QColor c = opened.image.pixelColor(20, 15);
        QVERIFY(std::abs(c.red() - 200) < 8 && std::abs(c.green() - 40) < 8);
        QVERIFY(opened.shapes.isEmpty());
        QCOMPARE(opened.resolution, 0.0);
    }

    void unreadableFilesOpenNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QImage src(8, 8, QImage::Format_RGB888);
        src.fill(Qt::white);
        const QByteArray jpeg = jpegOf(src);
        QTest::newRow("one sample per pixel") << tiffWithStrip(jpeg, 8, 8, 1, 65000);
        // 192 bytes are exactly 8 x 8 x 3, a full strip of raw pixels, so the length is plausible
        // and only the content is wrong.
        QTest::newRow("strip not JPEG") << tiffWithStrip(QByteArray(192, 'x'), 8, 8, 3, 65000);
        // The JPEG itself is good, so the byte count alone must cause the refusal. At 2147483632
        // it fits a signed 32-bit integer, but adding the strip's offset of 140 no longer does.
        QTest::newRow("strip counts beyond the file") << tiffWithStrip(jpeg, 8, 8, 3, 65000, 0x7FFFFFF0u);
        // 43 stands where TIFF has 42. The explicit length of 8 is needed because the text
        // contains zero bytes, which would otherwise end it early.
        QTest::newRow("wrong TIFF number") << QByteArray("II\x2b\x00\x08\x00\x00\x00", 8) + QByteArray(64, '\0');
        QTest::newRow("not TIFF") << QByteArray("just some text that is no image");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("FITS header") << QByteArray("SIMPLE  =                    T").leftJustified(2880, ' ');
    }
    void unreadableFilesOpenNothing()
    {
        QFETCH(QByteArray, bytes);
        const QString path = write("bad.tif", bytes);
        // The fallback is asked on its own as well as through the loader, so each row must be
        // refused on both ways in.
        QVERIFY(readTiffStripsAsJpeg(path).isNull());
        QVERIFY(loadImageFile(path).image.isNull());
    }

    void showingAFileOpensOneTabPerName()
    {
        FakeViewHost host;
        FakeTabs tabs;
        QImage src(12, 9, QImage::Format_RGB888);
        src.fill(QColor(10, 20, 30));
        QVERIFY(QDir().mkpath(at("one")) && QDir().mkpath(at("two")));
        QVERIFY(src.save(at("one/s.png")) && src.save(at("two/s.png")));

        ZvImageView* view = showImageFile(at("one/s.png"), tabs);
        QVERIFY(view);
        QCOMPARE(tabs.titles, QStringList{"s.png"});
        QCOMPARE(view->filePath(), at("one/s.png"));
        QVERIFY(!view->isModified());
        QCOMPARE(view->imageSize(), QSize(12, 9));
        // PNG is lossless, so the pixel must match exactly, with no tolerance as for the JPEG
        // strip.
        QCOMPARE(view->image().pixel(4, 4), src.pixel(4, 4));
        QCOMPARE(host.workDir, at("one"));

        // Another file of the same name only switches to the first one's tab.
        QVERIFY(!showImageFile(at("two/s.png"), tabs));
        QCOMPARE(tabs.selected, QStringLiteral("s.png"));
        QCOMPARE(tabs.views.size(), size_t(1));
        QCOMPARE(host.workDir, at("one"));

        // Nothing decodes FITS, text or a missing file: no tab, no message.
        write("f.fits", QByteArray("SIMPLE  =                    T").leftJustified(2880, ' '));
        // The empty path goes through the same check as the missing file and the undecodable one.
        for (const QString& path : {at("f.fits"), at("nope.png"), QString()})
            QVERIFY(!showImageFile(path, tabs));
        QCOMPARE(tabs.views.size(), size_t(1));
        QVERIFY(host.boxTexts.isEmpty());
    }

    void triggeredImagesTakeTheNextFreeName()
    {
        FakeViewHost host;
        QImage img(4, 4, QImage::Format_RGB888);
        img.fill(Qt::gray);
        write("trig.fits", "taken");
        // The number goes before the extension, so the new name still selects the FITS writer.
        QCOMPARE(saveTriggeredImage(img, at("trig.fits")), at("trig(0).fits"));
        QFile f(at("trig(0).fits"));
        QVERIFY(f.open(QIODevice::ReadOnly) && f.read(6) == "SIMPLE");
        QCOMPARE(saveTriggeredImage(img, QString()), QString());
        // Comparing the whole list also proves that the successful save above raised no message.
        QCOMPARE(host.boxTexts, QStringList{"Failed to make path"});
    }

    void missingFileOpensNothing() { QVERIFY(loadImageFile(at("nope.png")).image.isNull()); }

    void nextFreeFileName()
    {
        // The leading :: is needed, since this slot has the same name and would hide the free
        // function.
        QCOMPARE(::nextFreeFileName(at("x.png")), at("x.png"));
        write("x.png", "1");
        QCOMPARE(::nextFreeFileName(at("x.png")), at("x(0).png"));
        write("x(0).png", "1");
        QCOMPARE(::nextFreeFileName(at("x.png")), at("x(1).png"));
        // The dot in the folder name must not be taken for the start of an extension: the number
        // belongs at the end of noext.
        QVERIFY(QDir().mkpath(at("d.e")));
        write("d.e/noext", "1");
        QCOMPARE(::nextFreeFileName(at("d.e/noext")), at("d.e/noext(0)"));
    }

    void triggerImagesByExtension()
    {
        QImage img(7, 5, QImage::Format_RGB32);
        img.fill(QColor(1, 2, 3));
        QVERIFY(saveTriggerImage(img, at("t.fits")));
        QFile f(at("t.fits"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(9) == "SIMPLE  =");
        QVERIFY(saveTriggerImage(img, at("t.png")));
        QCOMPARE(QImage(at("t.png")).pixel(3, 3), img.pixel(3, 3));
        // Extensions are matched with their case, so .FITS differs from .fits.
        QVERIFY(!saveTriggerImage(img, at("t.FITS"))); // no writer: reported, not pretended
        QVERIFY(!saveTriggerImage(QImage(), at("n.png")));
    }

    // Saved again and again and killed at random moments, an image file is
    // one whole save (the one before or the new one), whichever writer.
    void aSaveCutOffByAKillLeavesTheOldOrTheNewFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("bmp") << "kill.bmp";
        QTest::newRow("fits") << "kill.fits";
    }
    void aSaveCutOffByAKillLeavesTheOldOrTheNewFile()
    {
        QFETCH(QString, name);
        QImage versions[2];
        QByteArray bytes[2];
        for (int v = 0; v < 2; ++v) {
            versions[v] = QImage(2000, 1500, QImage::Format_RGB888); // 9 MB: the kills land in the writing
            // Red is 0 in the first version and 200 in the second.
            versions[v].fill(QColor(v * 200, 50, 100));
            QVERIFY(saveTriggerImage(versions[v], at(name)));
            QFile f(at(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The bytes of each finished save are the reference for the rounds below. Version 1 is
            // on disk when they start.
            bytes[v] = f.readAll();
        }
        // With equal references a file mixed from both saves would pass unnoticed.
        QVERIFY(bytes[0] != bytes[1]);
        const bool ran = zedra::test::killDuringSave(
            10, [&](unsigned k) { saveTriggerImage(versions[k % 2], at(name)); },
            [&](int round) {
                QFile f(at(name));
                // A file that cannot be opened counts as empty and so matches neither version,
                // which fails the round.
                const QByteArray file = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                if (file != bytes[0] && file != bytes[1])
                    QFAIL(qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(file.size())));
            });
        QVERIFY(ran);
    }

    void quickSaveMessageElidesTheMiddle()
    {
        const QFontMetrics fm(QFont(QStringLiteral("Sans"), 9));
        const QString shortPath = QStringLiteral("/a/b.png");
        QVERIFY(quickSaveMessage(shortPath, fm).endsWith(QStringLiteral(": /a/b.png")));
        // 7 + 200 + 8 = 215 characters, too wide for 300 pixels in this font, so the middle has to
        // go.
        const QString longPath = QStringLiteral("/start/") + QString(200, QLatin1Char('x')) + QStringLiteral("/end.png");
        const QString msg = quickSaveMessage(longPath, fm);
        // Cuts off the words before the path, because the 300-pixel limit applies to the path
        // alone.
        const QString shown = msg.mid(msg.indexOf(QStringLiteral(": ")) + 2);
        QVERIFY(shown.startsWith(QStringLiteral("/start/")));
        QVERIFY(shown.endsWith(QStringLiteral("end.png")));
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(fm.horizontalAdvance(shown) <= 300);
    }

    void aboutTextLinksOnlyARealAddress()
    {
        QVERIFY(aboutText(QStringLiteral("www.zedrafeld.example"))
                    .endsWith(QStringLiteral("<p><a href = www.zedrafeld.example >www.zedrafeld.example</a>")));
        QVERIFY(!aboutText(QString()).contains(QStringLiteral("<a href")));
        // A text that is merely not empty gets no link either.
        QVERIFY(!aboutText(QStringLiteral("x")).contains(QStringLiteral("<a href")));
        QVERIFY(aboutText(QString()).startsWith(QStringLiteral("<p>ZEDRA&FELD ")));
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(TestImageFiles)
#include "tst_imagefiles.moc"
