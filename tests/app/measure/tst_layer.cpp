// The measurement layer: every stored shape through PNG, JPEG and TIFF files
// and back, the bytes as the exiv2 program reads them, the record's format,
// records that are damaged or not ours, and layers too large for a file.
#include "FakeMeasureHost.h"

#include "app/measure/layer/ExifMakerNote.h"
#include "app/measure/layer/LayerFormat.h"
#include "app/measure/layer/ZvLayerIo.h"
#include "app/measure/manager/ZvCommands.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/shapes/ZvAnnotationShapes.h"
#include "app/view/ViewGlobals.h"
#include "app/view/ZvImageView.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>

using Points = QList<QPointF>;

namespace {

// Returns a shape that the caller owns. The cast is valid because createShape gives a ZvScaleBar
// for that type, and 37 is a whole number, so it would survive being stored as whole pixels too.
ZvShape* make(int type, const Points& points)
{
    ZvShape* s = ZvMeasureManager::createShape(type);
    if (type == SHAPE_SCALE_BAR)
        static_cast<ZvScaleBar*>(s)->pixelLength = 37;
    for (int i = 0; i < points.size(); ++i)
        s->setPoint(i, points[i]);
    return s;
}

// One shape of every stored type, with points that keep their constraints,
// pens that are not the defaults and a label moved off its place.
QList<ZvShape*> everyStoredShape()
{
    // The coordinates are whole numbers because the record stores them as 32-bit integers;
    // fractions would not come back equal. The text and the scale bar must stay the last two
    // entries, since the lines after the loop reach them by position.
    const QList<QPair<int, Points>> table = {
        {SHAPE_RECT, {{10, 12}, {50, 40}}},
        {SHAPE_ELLIPSE, {{60, 12}, {90, 40}}},
        {SHAPE_POLYGON, {{5, 5}, {30, 5}, {30, 25}, {8, 30}}},
        {SHAPE_HLINE, {{10, 20}, {50, 20}}},
        {SHAPE_VLINE, {{10, 20}, {10, 60}}},
        {SHAPE_LINE, {{3, 4}, {40, 44}}},
        {SHAPE_ARROW, {{5, 50}, {60, 30}}},
        {SHAPE_POINT, {{33, 44}}},
        {SHAPE_ANGLE, {{50, 10}, {20, 20}, {40, 50}}},
        {SHAPE_ANGLE4, {{0, 0}, {40, 0}, {10, 10}, {30, 40}}},
        {SHAPE_PARALLEL, {{10, 10}, {50, 10}, {10, 30}, {50, 30}}},
        {SHAPE_TWO_PARALLELS, {{0, 0}, {40, 0}, {0, 4}, {40, 4}, {0, 20}, {40, 20}, {0, 30}, {40, 30}}},
        {SHAPE_VERTICAL, {{0, 5}, {40, 5}, {13, 30}}},
        {SHAPE_VERTICAL4, {{0, 0}, {40, 0}, {20, 5}, {20, 30}}},
        {SHAPE_CIRCLE, {{30, 30}, {33, 34}}},
        {SHAPE_CIRCLE2, {{20, 20}, {26, 28}}},
        {SHAPE_CIRCLE3, {{10, 10}, {30, 10}, {10, 30}}},
        {SHAPE_CURVE, {{1, 1}, {4, 5}, {9, 9}, {15, 2}}},
        {SHAPE_ANNULUS, {{30, 30}, {35, 30}, {30, 40}}},
        {SHAPE_TWO_CIRCLES, {{10, 10}, {15, 10}, {40, 10}, {40, 13}}},
        {SHAPE_TWO_CIRCLES3, {{0, 0}, {2, 0}, {0, 2}, {10, 0}, {14, 0}, {10, 4}}},
        {SHAPE_ARC, {{30, 20}, {20, 10}, {10, 20}}},
        {SHAPE_TEXT, {{5, 5}, {60, 25}}},
        {SHAPE_SCALE_BAR, {{32, 24}}},
    };
    QList<ZvShape*> out;
    int n = 0;
    for (const auto& [type, points] : table) {
        ZvShape* s = make(type, points);
        s->penWidth = 1 + n % 4;
        // With 24 entries n ends at 23, which gives (230, 140, 69), so each component stays within
        // 0 to 255 and each shape has a colour of its own.
        s->penColor = QColor(10 * n, 255 - 5 * n, 3 * n);
        // Opposite signs reveal swapped coordinates or a lost sign, for example (5, -5) read as
        // (-5, 5).
        s->labelOffset = QPointF(n, -n);
        ++n;
        out.append(s);
    }
    out.last() /* scale bar */->penColor = Qt::blue;
    // The arrow lies outside Latin-1, so the text comes back intact only if full UTF-16 units are
    // stored.
    out[out.size() - 2]->setText(QStringLiteral("Zellkern \u00B5m \u2192 ok"));
    return out;
}

// The expected value of the maker note: the 16 identifier bytes of the layer, then the record.
// Tests compare whole files' notes with it, so shapes and resolution must be the ones that were
// written.
QByteArray layerValue(const QList<ZvShape*>& shapes, double resolution)
{
    return QByteArray(reinterpret_cast<const char*>(kLayerId), 16)
           + ZvLayerIo::instance().buildLayerRecord(shapes, resolution);
}

int32_t i32(const QByteArray& b, int offset) { return qFromLittleEndian<int32_t>(b.constData() + offset); }
// Overwrites four bytes in place and leaves the rest alone, including the MD5 at offset 16. There
// is no bounds check: offset + 4 must not exceed the size.
void setI32(QByteArray& b, int offset, int32_t v) { qToLittleEndian(v, b.data() + offset); }

// Owns the shapes of a test and frees them at the end of the scope, also when a failed QVERIFY or
// QCOMPARE returns early. A copy would delete the same shapes twice.
struct Deleter {
    QList<ZvShape*> list;
    ~Deleter() { qDeleteAll(list); }
};

} // namespace

class TestLayer : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<FakeMeasureHost> host;
    const ZvLayerIo& io = ZvLayerIo::instance();

    QString at(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    static void writeImage(const QString& path)
    {
        QImage img(80, 60, QImage::Format_RGB888);
        img.fill(Qt::gray);
        // The suffix of the path picks the format. Quality 100 keeps the JPEG's grey close enough
        // for the pixel check in roundTrip.
        QVERIFY(img.save(path, nullptr, 100));
    }

    void compareShapes(const QList<ZvShape*>& read, const QList<ZvShape*>& written)
    {
        // On a mismatch this returns from the helper, so the loop below can index both lists with
        // the same i.
        QCOMPARE(read.size(), written.size());
        QHash<QString, int> counts;
        for (int i = 0; i < read.size(); ++i) {
            const ZvShape* r = read[i];
            const ZvShape* w = written[i];
            const QByteArray what = QByteArray::number(w->type);
            QVERIFY2(r->type == w->type, what);
            QVERIFY2(r->points == w->points, what);
            QVERIFY2(r->penWidth == w->penWidth, what);
            QVERIFY2(r->penColor == w->penColor, what);
            QVERIFY2(r->text() == w->text(), what);
            // The width matters just for the scale bar, whose length is not given by its points;
            // for other types the second condition makes the check pass.
            QVERIFY2(r->width() == w->width() || w->type != SHAPE_SCALE_BAR, what);
            // The text record keeps its first point where the others keep the
            // label offset: that is no offset of a text's (it has no label).
            const QPointF offset = w->type == SHAPE_TEXT ? QPointF() : w->labelOffset;
            QVERIFY2(r->labelOffset == offset, what);
            // No names are stored: each comes back as drawing names it, counted in record order.
            const QString prefix = shapeNamePrefix(w->type);
            QVERIFY2(r->name == prefix + QString::number(++counts[prefix]) && r->visible, what + r->name.toUtf8());
        }
    }

private slots:
    void init()
    {
        // A new host and a reset image size before each test and data row, so nothing carries over
        // from the one before.
        host = std::make_unique<FakeMeasureHost>();
        g_imageSize = QSizeF(80, 60);
    }
    void cleanup()
    {
        // The host goes first so that shapes it may hold are not counted. By now the test's own
        // Deleters have run too, so a count above 0 means a shape was leaked.
        host.reset();
        QCOMPARE(ZvShape::instances(), 0);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "layer.png";
        QTest::newRow("jpeg") << "layer.jpg";
        QTest::newRow("tiff") << "layer.tif";
    }
    void roundTrip()
    {
        QFETCH(QString, name);
        const QString path = at(name);
        writeImage(path);
        Deleter written{everyStoredShape()};
        Deleter cross{{make(SHAPE_CROSS_HLINE, {{0, 30}, {80, 30}}), make(SHAPE_CROSS_VLINE, {{40, 0}, {40, 60}})}};
        QList<ZvShape*> all = written.list;
        // One cross line goes into the middle and one to the end, so a skipped shape that
        // disturbed the record count or the shapes after it would show.
        all.insert(3, cross.list[0]);
        all.append(cross.list[1]);
        QVERIFY(io.writeLayerToImageMetadata(path, 2e6, all));

        // Starts at a value no test writes, so a reader that leaves it untouched is noticed.
        double resolution = -1;
        Deleter read{io.readLayerFromImageMetadata(path, &resolution)};
        QCOMPARE(resolution, 2e6);
        compareShapes(read.list, written.list); // the cross lines are not stored
        // The pixels are still the image's.
        const QImage back(path);
        QCOMPARE(back.size(), QSize(80, 60));
        // JPEG is lossy, hence a tolerance of 2 grey levels.
        QVERIFY(qAbs(qGray(back.pixel(40, 30)) - qGray(QColor(Qt::gray).rgb())) <= 2);
        // The file carries nothing but the layer.
        QCOMPARE(readMakerNote(path).value(), layerValue(written.list, 2e6));
    }

    // Qt Test finds the rows by the name with _data at its end, so this slot is needed to reuse
    // those of roundTrip.
    void exiv2ProgramReadsTheSameBytes_data() { roundTrip_data(); }
    void exiv2ProgramReadsTheSameBytes()
    {
        QFETCH(QString, name);
        const QString exiv2 = QStandardPaths::findExecutable(QStringLiteral("exiv2"));
        // A missing program fails the test instead of skipping it.
        QVERIFY2(!exiv2.isEmpty(), "the exiv2 program is missing: run scripts/deps.sh");
        // The prefix keeps these files apart from those of roundTrip, which uses the same folder.
        const QString path = at(QStringLiteral("cli-") + name);
        writeImage(path);
        Deleter shapes{everyStoredShape()};
        QVERIFY(io.writeLayerToImageMetadata(path, 123456.5, shapes.list));
        QProcess p;
        // Prints just the value of this one key, as decimal byte values with spaces between them.
        p.start(exiv2, {QStringLiteral("-Pv"), QStringLiteral("-K"), QStringLiteral("Exif.Photo.MakerNote"), path});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QByteArray bytes;
        // Each word is one byte, for example "200" becomes 0xC8. simplified() comes first because
        // doubled spaces or a line end would give empty words, which toInt() reads as extra zero
        // bytes.
        for (const QByteArray& word : p.readAllStandardOutput().simplified().split(' '))
            bytes.append(char(word.toInt()));
        QCOMPARE(bytes, layerValue(shapes.list, 123456.5));
    }

    void recordFormat()
    {
        // Identifier, MD5 of the total length and the payload, the total length.
        Deleter one{{make(SHAPE_POINT, {{7, 9}})}};
        const QByteArray rec = io.buildLayerRecord(one.list, 0);
        QCOMPARE(rec.left(16), QByteArray(reinterpret_cast<const char*>(kRecordId), 16));
        // The total counts the whole record: 16 bytes of identifier, 16 of MD5 and the 4 of this
        // field make the 36 ahead of the payload.
        QCOMPARE(i32(rec, 32), rec.size()); // payload + 36
        // The digest starts at the length field, so it has to be computed after the length is
        // filled in.
        QCOMPARE(rec.mid(16, 16), QCryptographicHash::hash(rec.mid(32), QCryptographicHash::Md5));
        QCOMPARE(i32(rec, 36), 1);
        QCOMPARE(i32(rec, 40), -1);
        QCOMPARE(i32(rec, kCountOffset), 1);
        QCOMPARE(i32(rec, kShapesOffset), 201);           // a point's record
        QCOMPARE(i32(rec, kShapesOffset + 8), 7);         // x0
        QCOMPARE(i32(rec, kShapesOffset + 16), 7);        // the first point twice
        QCOMPARE(rec.size(), kShapesOffset + 201);

        // A text of n code units: 303 + 2n bytes and n + 1 in its count field.
        Deleter text{{make(SHAPE_TEXT, {{1, 1}, {20, 20}})}};
        text.list[0]->setText(QStringLiteral("abcde"));
        const QByteArray t = io.buildLayerRecord(text.list, 0);
        QCOMPARE(i32(t, kShapesOffset), 303 + 10);
        // The count field at 297 ends at 301, and 6 units of 2 bytes from there reach 313, exactly
        // the record's length.
        QCOMPARE(i32(t, kShapesOffset + 297), 6);
    }

    void resolutionWithoutShapes()
    {
        const QString with = at("res.png"), without = at("none.png");
        writeImage(with);
        writeImage(without);
        // An empty list with a resolution is still worth a tag, as the resolution alone has to
        // come back.
        QVERIFY(io.writeLayerToImageMetadata(with, 5e5, {}));
        double resolution = 0;
        Deleter read{io.readLayerFromImageMetadata(with, &resolution)};
        QVERIFY(read.list.isEmpty());
        QCOMPARE(resolution, 5e5);
        // No shapes and no resolution: no tag at all.
        QVERIFY(io.writeLayerToImageMetadata(without, 0, {}));
        QVERIFY(!readMakerNote(without).has_value());
    }

    void scaleBarLength()
    {
        Deleter bar{{make(SHAPE_SCALE_BAR, {{30, 30}})}};
        static_cast<ZvScaleBar*>(bar.list[0])->pixelLength = 42.75;
        double resolution = 0;
        // Without a resolution the whole pixels are kept ...
        QByteArray rec = io.buildLayerRecord(bar.list, 0);
        Deleter plain{io.parseLayerRecord(rec.constData(), rec.size(), &resolution)};
        // The fraction is cut off, not rounded: 42.75 gives 42, where rounding would give 43.
        QCOMPARE(plain.list.at(0)->width(), 42.0);
        // ... with one, the length in metres, read back through the resolution.
        rec = io.buildLayerRecord(bar.list, 4000);
        // With a resolution this field holds -1 instead of a pixel count, and the length comes
        // from the stored metres.
        QCOMPARE(i32(rec, kShapesOffset + 197 + 20), -1);
        Deleter scaled{io.parseLayerRecord(rec.constData(), rec.size(), &resolution)};
        QCOMPARE(resolution, 4000.0);
        // The length went through the resolution and back in floating point, so it is compared
        // with a tolerance.
        QVERIFY(qAbs(scaled.list.at(0)->width() - 42.75) < 1e-9);
    }

    void notOurMakerNote()
    {
        const QString path = at("camera.jpg");
        writeImage(path);
        QVERIFY(writeMakerNote(path, QByteArray("Nikon\0\2\0\0\0MM\0*\0\0\0\x08", 20)));
        // Starts at 1 so that the check below proves the reader sets 0 when the note is not a
        // layer.
        double resolution = 1;
        QVERIFY(io.readLayerFromImageMetadata(path, &resolution).isEmpty());
        QCOMPARE(resolution, 0.0);
        QVERIFY(io.readLayerFromImageMetadata(at("missing.jpg"), &resolution).isEmpty());
        writeImage(at("plain.png"));
        QVERIFY(io.readLayerFromImageMetadata(at("plain.png"), &resolution).isEmpty());
    }

    void damagedRecords_data()
    {
        // The record holds a polygon of three points and a point, at resolution 100; each row damages it.
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<double>("resolution");
        // The rows fall into two groups. Damage inside one shape loses that shape, since its
        // length still leads to the next; damage to the lengths, the count or the size loses the
        // whole record, resolution included.
        const QList<int> both = {SHAPE_POLYGON, SHAPE_POINT}, point = {SHAPE_POINT}, none;
        QTest::newRow("intact") << "" << qint64(0) << both << 100.0;
        QTest::newRow("polygon count against its length") << "n" << qint64(5) << point << 100.0;
        // 8 * 0x20000003 + 4 is 0x10000001C. Cut to 32 bits that is 28, the same as 8 * 3 + 4 for
        // the true three points, so a 32-bit length check would let it through.
        QTest::newRow("point count that overflows 8n + 4") << "n" << qint64(0x20000003) << point << 100.0;
        QTest::newRow("negative point count") << "n" << qint64(-1) << point << 100.0;
        QTest::newRow("unknown kind") << "kind" << qint64(2) << point << 100.0;
        // The number still fits a signed 32-bit integer, so it takes a range check on coordinates
        // to refuse it.
        QTest::newRow("coordinate no image reaches") << "x" << qint64(2000000000) << point << 100.0;
        // A length of 0 would never move on to the next record, and a negative one would step
        // backwards.
        QTest::newRow("record length 0") << "length" << qint64(0) << none << 0.0;
        QTest::newRow("negative record length") << "length" << qint64(-201) << none << 0.0;
        QTest::newRow("record length past the end") << "length" << qint64(100000) << none << 0.0;
        QTest::newRow("more records counted than held") << "count" << qint64(3) << none << 0.0;
        QTest::newRow("huge count") << "count" << qint64(0x7fffffff) << none << 0.0;
        // A count of 0 is a valid empty layer: the resolution is kept and the bytes that follow
        // are not read as shapes.
        QTest::newRow("no records") << "count" << qint64(0) << none << 100.0;
        QTest::newRow("cut inside the second header") << "size" << qint64(kShapesOffset + 300) << none << 0.0;
        QTest::newRow("shorter than the payload block") << "size" << qint64(100) << none << 0.0;
        // A resolution that is not a number is read as 0 and the shapes still come back; the value
        // column is not used here.
        QTest::newRow("resolution not a number") << "resolution" << qint64(0) << both << 0.0;
    }
    void damagedRecords()
    {
        QFETCH(QString, field);
        QFETCH(qint64, value);
        QFETCH(QList<int>, types);
        QFETCH(double, resolution);
        Deleter shapes{{make(SHAPE_POLYGON, {{1, 1}, {20, 1}, {20, 20}}), make(SHAPE_POINT, {{5, 5}})}};
        QByteArray rec = io.buildLayerRecord(shapes.list, 100);
        // The body follows the fixed header. For a polygon it starts with the point count, and the
        // vertices begin 4 bytes later.
        const int polygon = kShapesOffset, body = polygon + kShapeHeaderSize;
        const auto v = int32_t(value);
        // None of these changes updates the MD5, yet rows such as the unknown kind still expect
        // the point, so the parser must carry on when the digest no longer matches.
        if (field == "n")
            setI32(rec, body, v);
        else if (field == "kind")
            setI32(rec, polygon + 4, v);
        else if (field == "x")
            setI32(rec, body + 4, v); // the first vertex
        else if (field == "length")
            setI32(rec, polygon, v);
        else if (field == "count")
            setI32(rec, kCountOffset, v);
        else if (field == "size")
            rec.truncate(v);
        else if (field == "resolution") {
            char nan[8];
            qToLittleEndian(std::nan(""), nan);
            // Eight bytes replace eight, so the offsets behind the resolution do not move.
            rec.replace(kResolutionOffset, 8, nan, 8);
        }
        double read = -1;
        Deleter shapesRead{io.parseLayerRecord(rec.constData(), rec.size(), &read)};
        QList<int> got;
        for (const ZvShape* s : shapesRead.list)
            got.append(s->type);
        QCOMPARE(got, types);
        QCOMPARE(read, resolution);
    }

    void twoPointRecordOfNoKnownSubtype()
    {
        Deleter shapes{{make(SHAPE_RECT, {{1, 1}, {9, 9}}), make(SHAPE_POINT, {{5, 5}})}};
        QByteArray rec = io.buildLayerRecord(shapes.list, 0);
        // The first field after the header tells the two-point shapes apart. A value of 1 stands
        // for none of them, so the rectangle is dropped and reading goes on with the point.
        setI32(rec, kShapesOffset + kShapeHeaderSize, 1);
        Deleter read{io.parseLayerRecord(rec.constData(), rec.size(), nullptr)};
        QCOMPARE(read.list.size(), 1);
        QCOMPARE(read.list[0]->type, int(SHAPE_POINT));
    }

    void layerTooLargeForTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        // A JPEG metadata segment has a 16-bit length, at most 65535 bytes, and 9000 vertices of 8
        // bytes already take 72000.
        QTest::newRow("jpeg") << "big.jpg" << false;
        QTest::newRow("png") << "big.png" << false;
        QTest::newRow("tiff") << "big.tif" << true;
    }
    void layerTooLargeForTheFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, kept);
        // A polygon of 9000 vertices: a record of about 72 KB.
        ZvImageView view(true);
        view.resetCanvas(80, 60);
        QImage img(80, 60, QImage::Format_RGB888);
        img.fill(Qt::gray);
        view.setImage(img);
        ZvMeasureManager* m = view.measureManager();
        ZvShape* poly = ZvMeasureManager::createShape(SHAPE_POLYGON);
        // Runs through the image row by row, so 79 is (79, 0) and 80 is (0, 1). After 80 * 60 =
        // 4800 points it starts over, which keeps all vertices inside the image.
        for (int i = 0; i < 9000; ++i)
            poly->setPoint(i, QPointF(i % 80, (i / 80) % 60));
        // push() runs the command's redo at once, which adds the polygon; it is not deleted here.
        m->undoStack()->push(new AddShapeCommand(m, poly));
        const QString path = at(name);
        QCOMPARE(view.saveToFile(path, true), kept);
        // A save that lost the layer keeps the shapes' undo steps, so the view stays modified.
        QCOMPARE(m->undoStack()->canUndo(), !kept);
        if (kept) {
            Deleter read{io.readLayerFromImageMetadata(path, nullptr)};
            QCOMPARE(read.list.size(), 1);
            QCOMPARE(read.list[0]->points.size(), 9000);
        }
    }

    void watermark()
    {
        QImage img(200, 100, QImage::Format_RGB888);
        img.fill(Qt::white);
        io.drawWatermarkText(QStringLiteral("ZV"), &img);
        int changed = 0;
        for (int y = 50; y < 80; ++y)
            for (int x = 150; x < 180; ++x)
                changed += img.pixel(x, y) != qRgb(255, 255, 255);
        // Asks for a few of the 30 * 30 pixels near the right edge, so the check does not hang on
        // the font in use.
        QVERIFY(changed > 10);
        for (int y = 0; y < 100; ++y)
            for (int x = 180; x < 200; ++x)
                QCOMPARE(img.pixel(x, y), qRgb(255, 255, 255)); // 20 pixels from the right
        // An empty text and a null image must be accepted without a crash; nothing is compared
        // afterwards.
        io.drawWatermarkText(QString(), &img);
        io.drawWatermarkText(QStringLiteral("x"), nullptr);
    }
};

// Runs the test slots in the order they are declared, with init() and cleanup() around each data
// row.
QTEST_MAIN(TestLayer)
#include "tst_layer.moc"
