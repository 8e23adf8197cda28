// The compiled-in pictures: every name the code refers to, at its size.
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <QtTest>

// Walks the ":/images" resource tree and opens what it finds there, so a picture that is missing,
// renamed or resized fails here. One test counts the files, one loads each listed PNG and compares
// its size, and one parses each SVG and compares its view box. The expected counts are tied
// together, so adding or removing a picture means changing them along with the lists.
class TestResources : public QObject {
    Q_OBJECT
private slots:
    void bundleHoldsNinetyThreeFiles()
    {
        int n = 0;
        for (QDirIterator it(":/images", QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++n;
        // 93 is the 47 PNG rows listed below (27 of 64 by 64 and 20 others) plus the 46 drawings
        // counted in drawingsAreValid().
        QCOMPARE(n, 93);
        QVERIFY(QFile::exists(":images/set.svg")); // the tool bar's spelling
    }

    void picturesHaveTheirSizes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        for (const char* n : {"advance", "bb", "bitdepth", "blacklevel", "camera", "capture", "cg", "color",
                              "cooling", "dfc", "exposure", "ffc", "flip", "fpnc", "heat", "histogram", "icon",
                              "light", "misc", "mode", "record_start", "record_stop", "res", "sample", "show",
                              "speed", "wb"})
            QTest::newRow(n) << QString(":/images/%1.png").arg(n) << QSize(64, 64);
        const struct { const char* name; int w, h; } others[] = {
            {"logo", 128, 128}, {"list", 73, 64}, {"lock", 40, 48}, {"unlock", 40, 48}, {"collapse", 32, 32},
            {"expansion", 32, 32}, {"hide", 32, 32}, {"visible", 32, 32}, {"dragMoveCursor", 32, 32},
            {"labelMoveCursor", 32, 32}, {"unvisible", 32, 24}, {"up", 22, 31}, {"left", 18, 41},
            {"right", 18, 41}, {"folderx", 20, 15}, {"line_solid", 92, 4}, {"line_dashed", 92, 4},
            {"line_dotted", 94, 4}, {"line_dash_dot", 94, 4}, {"line_dash_dot_dot", 94, 4}};
        for (const auto& o : others)
            QTest::newRow(o.name) << QString(":/images/%1.png").arg(o.name) << QSize(o.w, o.h);
    }

    void picturesHaveTheirSizes()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        // Checked before the size, so that a picture that fails to load is reported by its path.
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
    }

    void drawingsAreValid()
    {
        const QMap<QString, QSize> boxes = {{":/images/close.svg", {1024, 1024}}, {":/images/edf.svg", {80, 80}}};
        int n = 0;
        // The loop header has no step, because the body needs the path that next() returns.
        for (QDirIterator it(":/images", {"*.svg"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            QSvgRenderer svg(path);
            QVERIFY2(svg.isValid(), qPrintable(path));
            // The two listed drawings have boxes of their own, and the keys must match the
            // iterator's path exactly. Paths containing "vorel" are only checked for being valid;
            // the rest must be 64 by 64.
            if (boxes.contains(path))
                QCOMPARE(svg.viewBox().size(), boxes[path]);
            else if (!path.contains("vorel"))
                QCOMPARE(svg.viewBox().size(), QSize(64, 64));
            ++n;
        }
        QCOMPARE(n, 12 + 34);
        QVERIFY(QFile::exists(":/images/measure/twoParallel.svg"));
    }
};

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
