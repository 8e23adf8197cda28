// Saving still views: PNG, JPEG and TIFF round trips, the watermark, the
// layer and burn modes, and the dialog, quick-save and close flows.
#include "FakeViewHost.h"

#include "app/measure/layer/ZvLayerIo.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/manager/ZvCommands.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/shell/UiStrings.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvVideoView.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QComboBox>
#include <QFileDialog>
#include <QtTest>

// The type must be known to QVariant before value<eViewType>() can read it from the spied signal
// arguments in liveViewCloseAnnouncesItself. The macro has to stand at global scope, so it cannot
// move into the unnamed namespace below.
Q_DECLARE_METATYPE(eViewType)

namespace {

// changedPixels compares with a literal 100 per channel, so the two must change together.
const QRgb kGrey = qRgb(100, 100, 100);

// One flat colour, so that whatever a view draws on it shows up as a difference. The size matches
// the canvas set in snapshot() and the quarters below.
QImage greyImage()
{
    QImage img(200, 100, QImage::Format_RGB888);
    img.fill(kGrey);
    return img;
}

// Pixels of the quarter that differ from grey by more than tol in any channel.
int changedPixels(const QImage& img, QRect quarter, int tol)
{
    int n = 0;
    // QRect::bottom() and right() are inclusive, hence <=. For kBottomRight this visits x 100 to
    // 199 and y 50 to 99, the last pixel of the 200 x 100 image included.
    for (int y = quarter.top(); y <= quarter.bottom(); ++y)
        for (int x = quarter.left(); x <= quarter.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            // A difference equal to tol still counts as unchanged: with tol 12, channel values
            // from 88 to 112 pass.
            if (std::abs(qRed(c) - 100) > tol || std::abs(qGreen(c) - 100) > tol || std::abs(qBlue(c) - 100) > tol)
                ++n;
        }
    return n;
}

const QRect kTopLeft(0, 0, 100, 50), kBottomRight(100, 50, 100, 50);

} // namespace

// Each slot builds its own view, but all of them write into the one temporary folder, which lasts
// as long as the test object. Files of an earlier slot are therefore still there in later ones.
class TestViewSave : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Only joins the strings and creates nothing. A name such as "missing/a.png" thus gives a path
    // in a folder that does not exist, which the tests use to make a write fail.
    QString at(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    std::unique_ptr<ZvImageView> snapshot()
    {
        // Built with true, the view counts as modified even without a shape, until it is saved;
        // closingKeepsTheImageUnlessSaved depends on that. openedImageSavesInPlace passes false
        // and starts unmodified.
        auto v = std::make_unique<ZvImageView>(true);
        v->resetCanvas(200, 100);
        v->setImage(greyImage());
        return v;
    }
    static void addLine(ZvImageView& v)
    {
        ZvMeasureManager* m = v.measureManager();
        ZvShape* line = ZvMeasureManager::createShape(SHAPE_LINE);
        // The line runs along y = 20 from x = 10 to 190. It passes through pixel (100, 20), which
        // the burn test reads, and stays above y = 50, clear of the quarter that holds the
        // watermark.
        line->setPoint(0, QPointF(10, 20));
        line->setPoint(1, QPointF(190, 20));
        line->penColor = Qt::red;
        line->penWidth = 3; // covers whole pixel rows, antialiased or not
        // Going through the undo stack matters: push() takes ownership of the command and runs its
        // redo() at once, and the tests then check canUndo() and isModified().
        m->undoStack()->push(new AddShapeCommand(m, line));
    }

private slots:
    // The tolerance is the channel error allowed after reading the file back. JPEG is lossy and
    // gets 12; the other rows must return the exact pixels.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("png") << "a.png" << 0;
        QTest::newRow("jpeg") << "a.jpg" << 12;
        QTest::newRow("tif") << "a.tif" << 0;
        QTest::newRow("tiff") << "a.tiff" << 0;
    }
    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(int, tolerance);
        auto view = snapshot();
        view->setWatermark(QStringLiteral("ZORVISTA"));
        const QString path = at(name);
        QVERIFY(view->saveToFile(path, true));
        const QImage first(path);
        QCOMPARE(first.size(), QSize(200, 100));
        // The watermark is in the file at the bottom right and nowhere else.
        QCOMPARE(changedPixels(first, kTopLeft, tolerance), 0);
        // The limit of 40 lies well above the JPEG tolerance of 12, so compression noise cannot
        // pass for the watermark.
        QVERIFY(changedPixels(first, kBottomRight, 40) > 20);
        // ... but never in the shown image, so saving again does not stack it.
        QCOMPARE(changedPixels(view->image(), QRect(0, 0, 200, 100), 0), 0);
        QVERIFY(view->saveToFile(path, true));
        const QImage second(path);
        if (tolerance == 0)
            QCOMPARE(second, first);
        QCOMPARE(view->filePath(), path);
    }

    void layerModeKeepsShapesAndClearsUndo()
    {
        // The layer carries the image's own resolution, whatever view the
        // main window shows (the close prompt saves every tab from the current one).
        FakeViewHost host;
        // The two resolutions differ on purpose: 4e6 in the file would mean that the host's value
        // was stored instead of the view's own 2e6.
        host.resolution = 4e6;
        auto view = snapshot();
        view->measureManager()->resolution = 2e6;
        addLine(*view);
        QVERIFY(view->isModified());
        QVERIFY(view->saveToFile(at("layer.png"), true));
        // Starts at 0 so that a read which leaves it untouched fails the comparison below.
        double stored = 0;
        // The shapes read back belong to the caller. Only the resolution is of interest here, so
        // they are deleted at once.
        qDeleteAll(ZvLayerIo::instance().readLayerFromImageMetadata(at("layer.png"), &stored));
        QCOMPARE(stored, 2e6);
        QCOMPARE(view->measureManager()->shapes().size(), 1);
        QVERIFY(!view->measureManager()->undoStack()->canUndo());
        QVERIFY(!view->isModified());
        QCOMPARE(changedPixels(QImage(at("layer.png")), QRect(0, 0, 200, 100), 0), 0); // not burnt in
        addLine(*view);
        QVERIFY(view->isModified()); // a new shape makes it modified again
    }

    void layerWriteFailureIsNoSave()
    {
        // BMP holds no metadata: the pixels are written but the layer is not.
        auto view = snapshot();
        addLine(*view);
        // The result covers pixels and layer together. After false the view must look as it did
        // before the call: still modified, undo available and no file path taken over.
        QVERIFY(!view->saveToFile(at("x.bmp"), true));
        QVERIFY(view->isModified());
        QVERIFY(view->measureManager()->undoStack()->canUndo());
        QVERIFY(view->filePath().isEmpty());
    }

    void burnModeBurnsOnlyOnceWritten()
    {
        auto view = snapshot();
        view->setWatermark(QStringLiteral("WM"));
        addLine(*view);
        QVERIFY(view->saveToFile(at("burn.png"), false));
        const QImage file(at("burn.png"));
        // The exact red can be expected because PNG is lossless and the 3 pixel wide line covers
        // row 20 fully.
        QCOMPARE(file.pixel(100, 20), qRgb(255, 0, 0));
        // The line is now part of the pixels, so the shape must go, or it would be drawn twice.
        // The undo history that refers to it goes as well.
        QVERIFY(view->measureManager()->shapes().isEmpty());
        QVERIFY(!view->measureManager()->undoStack()->canUndo());
        // The shown image keeps the burnt line, not the watermark.
        const QImage shown = view->image();
        QCOMPARE(shown.pixel(100, 20), qRgb(255, 0, 0));
        QCOMPARE(changedPixels(shown, kBottomRight, 0), 0);
    }

    void burnModeFailureKeepsShapesAndImage()
    {
        auto view = snapshot();
        view->setWatermark(QStringLiteral("WM"));
        addLine(*view);
        // No writer for an upper-case FITS suffix; no such folder.
        for (const QString& path : {at("a.FITS"), at("missing/b.png")}) {
            // Both paths run on the same view, so the second pass also starts from whatever the
            // first failure left behind.
            QVERIFY(!view->saveToFile(path, false));
            QCOMPARE(view->measureManager()->shapes().size(), 1);
            QVERIFY(view->measureManager()->undoStack()->canUndo());
            QCOMPARE(changedPixels(view->image(), QRect(0, 0, 200, 100), 0), 0);
        }
    }

    void quickSave()
    {
        FakeViewHost host;
        auto view = snapshot();
        host.quickName = at("quick.png");
        // A quick save returns the full path, while a save through the dialog returns the bare
        // file name.
        QCOMPARE(view->saveImage(true, true), at("quick.png"));
        QVERIFY(QFile::exists(at("quick.png")));
        QVERIFY(host.boxTexts.isEmpty());

        // A quick save that cannot write reports failure, not its path.
        host.quickName = at("missing/quick.png");
        QCOMPARE(view->saveImage(true, true), QString());
        QCOMPARE(host.boxTexts.size(), 1);
        QVERIFY(host.boxTexts[0].contains(host.quickName));

        host.quickName.clear(); // no name could be made
        QCOMPARE(view->saveImage(true, true), QString());
        // The count is still 1 from the failed write above: without a name the save gives up and
        // shows no further message.
        QCOMPARE(host.boxTexts.size(), 1);
    }

    void dialogSaveReturnsTheFileName()
    {
        FakeViewHost host;
        auto view = snapshot();
        host.workDir = QStringLiteral("/start");
        host.dialogPaths = QStringList{at("missing/a.png")};
        // The message's "%s" takes the path; any other "%" stays as written.
        initUiStringMap()->insert(QStringLiteral("ids_savefilefail2"), QStringLiteral("Not saved: %s (100%d %n)"));
        QCOMPARE(view->saveImage(false, true), QString());
        releaseUiStringMap();
        QCOMPARE(host.boxTexts, QStringList{"Not saved: " + at("missing/a.png") + " (100%d %n)"});
        QCOMPARE(host.workDir, QStringLiteral("/start")); // unchanged by a failure

        host.dialogPaths = QStringList{at("a.png")};
        QCOMPARE(view->saveImage(false, true), QStringLiteral("a.png"));
        // Only a successful save moves the working folder to that of the chosen file, here from
        // "/start" to the temporary folder.
        QCOMPARE(host.workDir, dir.path());
        QCOMPARE(host.imgFmt, QStringLiteral("*.png"));
    }

    void saveDialogListsNamedFileTypes()
    {
        // The dialog hides the patterns: every entry must keep a name.
        initUiStringMap()->insert(QStringLiteral("ids_allsupported"), QStringLiteral("All supported files "));
        const QString filter = ZvView::saveDialogFilter();
        releaseUiStringMap();
        QFileDialog dialog(nullptr, QString(), QString(), filter);
        // The combo box looked up below by its object name exists only in Qt's own dialog, not in
        // a native one.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QCOMPARE(types->count(), 5);
        for (int i = 0; i < types->count(); ++i)
            QVERIFY2(!types->itemText(i).trimmed().isEmpty(), qPrintable(QString::number(i)));

        // The stored choice stays a pattern: preselected by its entry, stored back as a pattern.
        FakeViewHost host;
        host.imgFmt = QStringLiteral("*.jpg");
        host.chooseEntry = QStringLiteral("TIFF (*.tif *.tiff)");
        host.dialogPaths = QStringList{at("named.tif")};
        auto view = snapshot();
        QCOMPARE(view->saveImage(false, true), QStringLiteral("named.tif"));
        // Qt separates filter entries with ";;". The preselected text must equal one whole entry,
        // not just the stored "*.jpg".
        QVERIFY(host.lastFilter.split(";;").contains(host.lastPreselected));
        QVERIFY(host.lastPreselected.contains("*.jpg"));
        // The chosen entry lists two patterns, but a single one is stored.
        QCOMPARE(host.imgFmt, QStringLiteral("*.tif"));
    }

    // Each row gives the paths picked in successive dialogs and the answers to successive
    // questions, then the expected return value, stored filter, number of dialogs and number of
    // questions. The shapes column decides whether a line is drawn first.
    void otherSuffixAsksFirst_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QVector<int>>("answers");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<bool>("shapes");
        QTest::addColumn<int>("questions");
        QTest::newRow("continue") << QStringList{"x.bmp"} << QVector<int>{ZV_BTN_CONTINUE} << "x.bmp" << "*.bmp" << 1
                                  << true << 1;
        // The answer reopens the dialog, and y.png is then accepted without another question: two
        // dialogs, one question.
        QTest::newRow("choose again") << QStringList{"x.bmp", "y.png"} << QVector<int>{ZV_BTN_RESTORE} << "y.png"
                                      << "*.jpg" << 2 << true << 1;
        QTest::newRow("cancel") << QStringList{"x.bmp"} << QVector<int>{ZV_BTN_CANCEL} << "" << "*.jpg" << 1 << true
                                << 1;
        // Closing the box must end like the cancel row: an empty result and the stored filter left
        // at "*.jpg".
        QTest::newRow("closed") << QStringList{"x.bmp"} << QVector<int>{64} << "" << "*.jpg" << 1 << true << 1;
        QTest::newRow("fits asks too") << QStringList{"x.fits"} << QVector<int>{ZV_BTN_CONTINUE} << "x.fits"
                                       << "*.fits" << 1 << true << 1;
        // The question is about measurements: an image without shapes just saves.
        QTest::newRow("fits without shapes") << QStringList{"x.fits"} << QVector<int>{} << "x.fits" << "*.fits" << 1
                                             << false << 0;
        QTest::newRow("bmp without shapes") << QStringList{"x.bmp"} << QVector<int>{} << "x.bmp" << "*.bmp" << 1
                                            << false << 0;
    }
    void otherSuffixAsksFirst()
    {
        QFETCH(QStringList, paths);
        QFETCH(QVector<int>, answers);
        QFETCH(QString, result);
        QFETCH(QString, filter);
        QFETCH(int, dialogs);
        QFETCH(bool, shapes);
        QFETCH(int, questions);
        FakeViewHost host;
        host.imgFmt = QStringLiteral("*.jpg");
        // The rows hold bare names, which get their folder here. The expected result stays bare,
        // since that is what a dialog save returns.
        for (QString& p : paths)
            p = at(p);
        host.dialogPaths = paths;
        host.boxAnswers = answers;
        auto view = snapshot();
        if (shapes)
            addLine(*view);
        // Burn mode: a BMP cannot carry a layer, and this is about the question.
        QCOMPARE(view->saveImage(false, false), result);
        QCOMPARE(host.dialogs, dialogs);
        QCOMPARE(host.boxTexts.size(), questions);
        QCOMPARE(host.imgFmt, filter);
        if (!result.isEmpty())
            QVERIFY(QFile::exists(at(result)));
    }

    void openedImageSavesInPlace()
    {
        FakeViewHost host;
        ZvImageView view(false);
        view.resetCanvas(200, 100);
        view.setImage(greyImage());
        QVERIFY(!view.isModified());
        view.setFilePath(at("in place.jpg"));
        QCOMPARE(view.saveImage(false, true), QStringLiteral("in place.jpg"));
        QCOMPARE(host.dialogs, 0);
        QVERIFY(QFile::exists(at("in place.jpg")));

        // Unlike the .jpg path above, a .bmp path is not written in place: the same call now opens
        // the dialog.
        view.setFilePath(at("old.bmp"));
        QCOMPARE(view.saveImage(false, true), QString()); // the dialog opened and was cancelled
        QCOMPARE(host.dialogs, 1);
    }

    void closingKeepsTheImageUnlessSaved()
    {
        FakeViewHost host;
        auto view = snapshot();
        // Three attempts on one view: cancelled, failed, written. The first two must refuse to
        // close and keep the image, so that the third still has something to save.
        QVERIFY(view->closeView(true) == false); // dialog cancelled
        host.dialogPaths = QStringList{at("missing/c.png")};
        QVERIFY(!view->closeView(true)); // write failed
        QVERIFY(view->isModified());
        QCOMPARE(view->image().pixel(0, 0), kGrey);
        host.dialogPaths = QStringList{at("c.png")};
        QVERIFY(view->closeView(true));
        QVERIFY(QFile::exists(at("c.png")));
        QVERIFY(snapshot()->closeView(false)); // closing without saving is the user's choice

        ZvProView pro;
        pro.setProcessing(true);
        // Closing without saving ends the processing but does not mark the result as saved.
        QVERIFY(pro.closeView(false));
        QVERIFY(!pro.isProcessing());
        QVERIFY(pro.isModified());
    }

    void liveViewCloseAnnouncesItself()
    {
        // Registered under the name used in the signal's signature, and before the spy is created,
        // so that the spy can record the argument.
        qRegisterMetaType<eViewType>("eViewType");
        ZvVideoView live;
        QSignalSpy spy(&live, &ZvView::close);
        // Closing succeeds even with saving requested, although a live view has no still image to
        // write, as the last check shows.
        QVERIFY(live.closeView(true));
        QCOMPARE(spy.count(), 1);
        // The first at(0) picks the emission, the second its first argument.
        QCOMPARE(spy.at(0).at(0).value<eViewType>(), VIEW_LIVE);
        QVERIFY(!live.saveToFile(at("live.png"), true));
    }

    void measurementAndResolutionTexts()
    {
        ZvImageView view(false);
        QVERIFY(view.allowsMeasurement());
        view.setFilePath(QStringLiteral("/d/a.fits"));
        QVERIFY(!view.allowsMeasurement());
        view.setFilePath(QStringLiteral("/d/a.FITS"));
        QVERIFY(view.allowsMeasurement()); // the suffix compare is case-sensitive
        // No resolution has been set yet, which gives the "NA" text.
        QCOMPARE(view.resolutionText(), QStringLiteral(": NA "));
        // 0.125 is exact in binary and lies halfway between 0.12 and 0.13, so the check fixes both
        // the two decimals and the rounding upwards.
        view.measureManager()->resolution = 0.125;
        QCOMPARE(view.resolutionText(), QStringLiteral(": 0.13 "));
    }
};

QTEST_MAIN(TestViewSave)
#include "tst_viewsave.moc"
