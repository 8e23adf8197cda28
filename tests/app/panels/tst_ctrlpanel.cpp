// The control panel in a main window over a table of fake library entries
// and a fake camera: the list, clicks, the open and close sequences, hot-plug
// by identity, error events, snapshots and time-lapse files.
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvAutoCaptureDlg.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvStatusBarItem.h"
#include "app/shell/ZvSavePanel.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvAdvBar.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvPresentWidget.h"
#include "app/view/ZvVideoView.h"

#include <QAction>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Both texts are UTF-16 because they are copied byte for byte into the two-byte characters of the
// library's record.
struct FakeDevice {
    std::u16string name;
    std::u16string id;
};
// These lists play the part of the bus. The enumeration functions read them at call time, so a
// test plugs or unplugs a camera by editing a list and then causing a re-listing.
std::vector<FakeDevice> g_usb;
std::vector<std::pair<std::string, std::string>> g_nam; // identity, name
QStringList g_prompts;

// Takes the place of the message box: it notes the text and answers OK at once, so no modal dialog
// stops the run. Tests compare g_prompts to see what the user would have been told.
int answer(QWidget*, const QString& text, int, int)
{
    g_prompts.append(text);
    return ZvMsgOk;
}

// Fills in just the two enumeration entries. The other members of SdkApi keep their defaults, so
// opening a real library camera through this table fails, which one of the tests relies on.
SdkApi fakeApi()
{
    SdkApi api;
    api.DllEnumCamera = [](DeviceRecordV2* out) -> unsigned {
        for (std::size_t i = 0; i < g_usb.size(); ++i) {
            // The copies below leave out the terminating zero, so clearing the record first is
            // what ends both strings. The texts must be shorter than their fields, since memcpy
            // does not check the length.
            std::memset(&out[i], 0, sizeof out[i]);
            std::memcpy(out[i].displayname, g_usb[i].name.c_str(), g_usb[i].name.size() * 2);
            std::memcpy(out[i].id, g_usb[i].id.c_str(), g_usb[i].id.size() * 2);
        }
        return unsigned(g_usb.size());
    };
    // This entry is given a capacity and stops there, returning the number of records written. The
    // one above has no such limit, so its caller's array must hold the whole of g_usb.
    api.nam_Enum = [](ZnDevice* out, int32_t capacity) -> int32_t {
        int32_t n = 0;
        for (; n < capacity && std::size_t(n) < g_nam.size(); ++n) {
            std::memset(&out[n], 0, sizeof out[n]);
            // Copying at most one byte less than the field keeps the last zero from the memset, so
            // even an overlong identity stays terminated.
            std::strncpy(out[n].id, g_nam[std::size_t(n)].first.c_str(), sizeof out[n].id - 1);
            std::strncpy(out[n].name, g_nam[std::size_t(n)].second.c_str(), sizeof out[n].name - 1);
        }
        return n;
    };
    return api;
}

// A camera that opens at once with one 64 x 48 resolution.
class FakeCamera : public ZvCamera {
public:
    explicit FakeCamera(int kind) : m_kind(kind)
    {
        bmi.width = 64;
        bmi.height = 48;
        // Index 0 is the full size and index 1 half of it, which must agree with resolutionRatio:
        // 32 / 64 = 0.5. The preview list of the capture panel gets one entry for each.
        resolutions = {QSize(64, 48), QSize(32, 24)};
    }
    int cameraKind() const override { return m_kind; }
    QString displayName() const override { return QStringLiteral("Fake"); }
    int open() override { return openResult; }
    // Counted and not just flagged, so that a test can tell one close from two.
    void close() override { ++closes; }
    double resolutionRatio(int index) override { return index == 0 ? 1.0 : 0.5; }

    // Reports an error the way a camera does, and tells whether it outlived its own signal.
    bool reportErrorAndSurvive(int code)
    {
        // The QPointer lives on the stack and turns null if a slot deletes this object. After the
        // emit only that local is read, so the answer is valid even when the camera is gone.
        QPointer<FakeCamera> self(this);
        emit sendEvent(EVT_ERROR, code);
        return !self.isNull();
    }

    int openResult = 0;
    int closes = 0;

private:
    int m_kind;
};

// Builds a record that carries nothing but the identity, because that is what a hot-plug compares.
// The rest, including the end of the string, is zero.
DeviceRecordV2 usbRecord(const std::u16string& id)
{
    DeviceRecordV2 r{};
    std::memcpy(r.id, id.c_str(), id.size() * 2);
    return r;
}

ZnDevice namRecord(const char* id)
{
    ZnDevice d{};
    std::strncpy(d.id, id, sizeof d.id - 1);
    return d;
}

// g_sdkApi points at this object for the whole run, so it is a global and outlives the windows
// that use it.
SdkApi g_api;

} // namespace

// Every test runs on a main window of its own over freshly reset lists: init() fills the lists and
// builds the window, cleanup() destroys it. The usual path is to set the device record, call
// openFake(), change the lists, call hotPlug() and then check the panel.
class TestCtrlPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> w;
    // Owned by the window. It dangles after cleanup() until the next init() sets it again.
    ZvCtrlPanel* ctrl = nullptr;

    // Reduces the list to the kinds of its rows: 1 for the first library, 2 for the second and 0
    // for the row that says there is no device.
    QList<int> kinds() const
    {
        QList<int> out;
        for (const ZVCamList& e : ctrl->camListPanel->entries())
            out.append(e.kind);
        return out;
    }

    void hotPlug()
    {
        // Emitting the signal may only post work to the panel. Delivering those events here means
        // a test can check the new list on its next line without running an event loop.
        emit ctrl->eventHotPlug();
        QCoreApplication::sendPostedEvents(ctrl);
    }

    // Opens a fake camera as a click would, with the record it was listed by.
    FakeCamera* openFake(int kind)
    {
        // The panel takes over the camera and later disposes of it, so tests must not delete it.
        // Set sdkDevice or secondDevice before this call when the test depends on which listed
        // camera is open.
        auto* camera = new FakeCamera(kind);
        ctrl->camera = camera;
        ctrl->openCamera();
        return camera;
    }

private slots:
    void initTestCase()
    {
        // Otherwise the end of one test's window could count as the last one closed and quit the
        // application while further tests are still to run.
        QApplication::setQuitOnLastWindowClosed(false);
        initUiStringMap();
        applyScreenDpi(96);
        setMessagePrompt(&answer);
        // The table has to be in place before the first MainWindow exists, because the window
        // already has its cameras listed when init() is done.
        g_api = fakeApi();
        g_sdkApi = &g_api;
    }

    void init()
    {
        // Filled before the window is made for the same reason: the first test finds both USB
        // cameras without any hot-plug.
        g_usb = {{u"Cam A", u"usb-a"}, {u"Cam B", u"usb-b"}};
        g_nam = {{"zn-0", "ZN 1"}};
        g_prompts.clear();
        w = std::make_unique<MainWindow>();
        ctrl = w->ctrlPanel;
    }

    void cleanup()
    {
        w.reset();
        // Objects released with deleteLater() wait for an event loop, which does not run between
        // tests. Flushing them here keeps one test's leftovers out of the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void listShowsEachLibraryOnceAndTheSecondAfterARelisting()
    {
        QCOMPARE(kinds(), (QList<int>{1, 1})); // the second library waits for a re-listing
        g_usb.push_back({u"Cam A", u"usb-c"});  // same name and kind: listed once
        hotPlug();
        QCOMPARE(kinds(), (QList<int>{1, 1, 2}));
        QCOMPARE(ctrl->camListPanel->entries()[2].name, QString("ZN 1"));
        // The index counts within the camera's own library: this is row 2 of the list but device 0
        // of the second library.
        QCOMPARE(ctrl->camListPanel->entries()[2].index, 0);

        g_usb.clear();
        g_nam.clear();
        hotPlug();
        // An empty bus still gives one row, of kind 0, and a click on it must not open anything.
        QCOMPARE(kinds(), (QList<int>{0}));
        QCOMPARE(ctrl->camListPanel->entries()[0].name, stringForId(g_uiStrings, "ids_nodevice"));
        QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
        QVERIFY(!ctrl->camera);
    }

    void openAndCloseThroughTheListAndTheLiveTab()
    {
        FakeCamera* camera = openFake(1);
        QCOMPARE(w->tabWidget->count(), 1);
        QVERIFY(qobject_cast<ZvVideoView*>(w->curView));
        QCOMPARE(ctrl->capturePanel->previewList()->count(), 2);
        QCOMPARE(ctrl->capturePanel->previewList()->itemText(1), QString("32 x 24"));
        QVERIFY(ctrl->capturePanel->captureButton()->isEnabled());
        QVERIFY(ctrl->infoTimer && ctrl->infoTimer->isActive());

        // A click on another camera while one is open opens nothing and says why.
        QTest::mouseClick(ctrl->camListPanel->label(1), Qt::LeftButton);
        QCOMPARE(ctrl->camera, camera);
        QCOMPARE(w->tabWidget->count(), 1);
        QCOMPARE(g_prompts, QStringList{stringForId(g_uiStrings, "ids_onecameraopen")});
        g_prompts.clear();

        QPointer<FakeCamera> watch(camera);
        QVERIFY(w->tabWidget->closeWidgetAt(0));
        QVERIFY(!ctrl->camera);
        // Reading the closed camera is still valid here because its deletion is deferred. It goes
        // only when the deferred deletes are flushed below, and the QPointer confirms that.
        QCOMPARE(camera->closes, 1);
        QCOMPARE(ctrl->capturePanel->previewList()->count(), 0);
        QVERIFY(!ctrl->capturePanel->captureButton()->isEnabled());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());

        // Clicking again opens a library camera; this library cannot open it,
        // so the preview failure is reported and nothing stays open.
        QList<int> errors;
        // Connected only now, so the list holds nothing from the first open and close.
        connect(ctrl, &ZvCtrlPanel::errorOccured, this, [&errors](eErrors e) { errors.append(e); });
        QTest::mouseClick(ctrl->camListPanel->label(1), Qt::LeftButton);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0], ERROR_PREVIEW);
        QVERIFY(!ctrl->camera);
        QCOMPARE(w->tabWidget->count(), 0);
        QCOMPARE(g_prompts, QStringList{stringForId(g_uiStrings, "ids_previewfail")});
    }

    void clickingTheOpenCameraShowsItsLiveView()
    {
        // The click is matched by identity. With the record of "usb-b" set, row 1 counts as the
        // open camera; in the test before, where no record was set, the same click gave the "one
        // camera open" prompt.
        ctrl->sdkDevice = usbRecord(u"usb-b");
        FakeCamera* camera = openFake(1);
        ZvView* live = w->curView;
        emit camera->imageCaptured(QImage(8, 8, QImage::Format_RGB888));
        QCOMPARE(w->tabWidget->count(), 2);
        // Moves away from the live tab first, so that the click has something to switch back from.
        w->tabWidget->setCurrentIndex(1);
        QTest::mouseClick(ctrl->camListPanel->label(1), Qt::LeftButton);
        QCOMPARE(w->curView, live);
        QVERIFY(g_prompts.isEmpty());
    }

    void withoutACameraNothingLooksUsable()
    {
        QPushButton* snap = ctrl->capturePanel->captureButton();
        QPushButton* record = ctrl->capturePanel->recordButton();
        QVERIFY(!snap->isEnabled() && !record->isEnabled());
        QVERIFY(!w->quickSaveAction->isEnabled());
        // A disabled button must look disabled: its text is drawn lighter.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto darkestText = [](QPushButton* b) {
            const QImage img = b->grab().toImage();
            int darkest = 255;
            for (int y = 0; y < img.height(); ++y)
                for (int x = img.width() / 2; x < img.width() - 4; ++x)
                    darkest = std::min(darkest, qGray(img.pixel(x, y)));
            return darkest;
        };
        // Measured before a camera is opened, since afterwards the same button is enabled.
        const int disabledText = darkestText(record);
        openFake(1);
        QVERIFY(record->isEnabled());
        QVERIFY(w->quickSaveAction->isEnabled());
        // Lower grey values are darker. If the disabled text measures 160, for example, the
        // enabled text must come out below 100, so a slight difference in drawing is not enough.
        QVERIFY2(darkestText(record) + 60 < disabledText,
                 qPrintable(QStringLiteral("%1 / %2").arg(darkestText(record)).arg(disabledText)));
        // The camera goes away with its live tab current.
        hotPlug();
        g_usb.clear();
        hotPlug();
        QVERIFY(!ctrl->camera);
        QVERIFY(!record->isEnabled());
        QVERIFY(!w->quickSaveAction->isEnabled());
    }

    void resolutionChangeResizesTheLiveView()
    {
        FakeCamera* camera = openFake(1);
        auto* live = qobject_cast<ZvVideoView*>(w->curView);
        QVERIFY(live);
        QCOMPARE(live->imageSize(), QSize(64, 48));
        // The new size and the chosen index are stored before the signal, because the event
        // carries only 0 and the panel has to find them in the camera.
        camera->bmi.width = 32;
        camera->bmi.height = 24;
        camera->currentParams[P_PreviewResolution].value = 1;
        emit camera->sendEvent(EVT_RESOLUTION_CHANGED, 0);
        QCOMPARE(live->imageSize(), QSize(32, 24));
        QCOMPARE(ctrl->capturePanel->stillList()->currentIndex(), 1); // the still follows the preview
        QCOMPARE(w->sizeLabel->text(), QString("32 x 24"));
        // Frames of the new size are shown.
        camera->frameBuffer.allocate(32, 24);
        uint8_t* frame = camera->frameBuffer.bits();
        // A frame has three bytes per pixel, so 32 x 24 takes 2304 bytes. Setting the first byte
        // of each triple must show as pure red, which also checks the channel order.
        for (std::size_t i = 0; i + 2 < camera->frameBuffer.size(); i += 3)
            frame[i] = 250;
        camera->deliverFrame();
        QCOMPARE(live->canvas()->image().pixelColor(10, 10), QColor(250, 0, 0));
    }

    void aLiveTabWhoseCameraWentAwayClosesNothingElse()
    {
        ctrl->sdkDevice = usbRecord(u"usb-a");
        FakeCamera* first = openFake(1);
        QPointer<ZvVideoView> lost = qobject_cast<ZvVideoView*>(w->curView);
        g_usb = {{u"Cam B", u"usb-b"}};
        hotPlug(); // the open camera is unplugged
        QVERIFY(!ctrl->camera);
        QCOMPARE(first->closes, 1);
        // Its tab stays and says so; it is no longer live.
        QCOMPARE(w->tabWidget->count(), 1);
        QVERIFY(lost && !lost->isLive());
        QCOMPARE(lost->canvas()->notice(), stringForId(g_uiStrings, "ids_surpriseremoval"));
        // The dead tab is still in the tab widget, yet it does not count as the window's video
        // view.
        QVERIFY(!w->videoView());

        // Another camera opens in a tab of its own; the dead tab goes.
        ctrl->sdkDevice = usbRecord(u"usb-b");
        FakeCamera* second = openFake(1);
        // The old tab is gone as soon as the second camera is open, with no flush of deferred
        // deletes. The tab count therefore stays at 1.
        QVERIFY(lost.isNull());
        QCOMPARE(w->tabWidget->count(), 1);
        auto* live = qobject_cast<ZvVideoView*>(w->curView);
        QVERIFY(live && live->isLive());
        QCOMPARE(w->videoView(), static_cast<ZvView*>(live));

        // A dead live tab closing (here: one left over) leaves the open camera alone.
        auto* stray = w->createVideoView();
        w->addViewTab(stray, QStringLiteral("old"), 8, 8, 0, false);
        // Detaching is what makes the tab dead. Closing it must then not be taken for closing the
        // live view, which would close the second camera.
        stray->detachCamera(QString());
        QVERIFY(w->tabWidget->closeWidgetAt(1));
        QCOMPARE(ctrl->camera, static_cast<ZvCamera*>(second));
        QCOMPARE(second->closes, 0);
        QVERIFY(w->tabWidget->closeWidgetAt(0));
        QVERIFY(!ctrl->camera);
        QCOMPARE(second->closes, 1);
    }

    void processingButtonsMakeOneTabPerRun()
    {
        openFake(1);
        QAction* stitch = w->advBar->stitchAction();
        QVERIFY(stitch->isEnabled());
        stitch->trigger(); // a run starts in a tab of its own
        QCOMPARE(w->tabWidget->count(), 2);
        QVERIFY(stitch->isChecked());
        QVERIFY(ctrl->camera->isProcessing());
        stitch->trigger(); // and stops; its tab stays
        QVERIFY(!stitch->isChecked());
        QVERIFY(!ctrl->camera->isProcessing());
        QCOMPARE(w->tabWidget->count(), 2);
        stitch->trigger(); // a second run, a second tab
        QCOMPARE(w->tabWidget->count(), 3);
        // Tab 0 is the live view, 1 the finished first run and 2 the running second one, so this
        // closes the run that is still active.
        QVERIFY(w->tabWidget->closeWidgetAt(2)); // closing its tab ends the run
        QVERIFY(!stitch->isChecked());
        QVERIFY(!ctrl->camera->isProcessing());
        stitch->trigger();
        QCOMPARE(w->tabWidget->count(), 3);
        // The camera going away ends the run without another tab.
        g_usb.clear();
        hotPlug();
        QVERIFY(!ctrl->camera);
        QVERIFY(!stitch->isChecked());
        // What remains is the dead live tab, the first run and the run that was just ended.
        QCOMPARE(w->tabWidget->count(), 3);
        // Empty processing tabs close without asking to be saved.
        g_prompts.clear();
        // With -1 no tab is spared, and the result tells whether all of them could be closed.
        QVERIFY(w->tabWidget->closeAllViews(-1));
        QVERIFY(g_prompts.isEmpty());
        QCOMPARE(w->tabWidget->count(), 0);
    }

    void hotPlugClosesOnlyAVanishedCamera_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("openId");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("closed");
        QTest::newRow("another usb camera unplugged") << 1 << "usb-a" << QStringList{"usb-a"} << false;
        QTest::newRow("the open usb camera unplugged") << 1 << "usb-b" << QStringList{"usb-a"} << true;
        // Two cameras are listed before and after, so comparing counts would miss this change. The
        // case passes only when identities are compared.
        QTest::newRow("unplug and plug between listings") << 1 << "usb-b" << QStringList{"usb-a", "usb-c"} << true;
        QTest::newRow("the only camera gone") << 1 << "usb-a" << QStringList{} << true;
        QTest::newRow("a camera plugged in") << 1 << "usb-a" << QStringList{"usb-a", "usb-b", "usb-c"} << false;
        // The USB list shrinks, but the open camera belongs to the other library and is still
        // listed there.
        QTest::newRow("second library camera stays") << 2 << "zn-0" << QStringList{"usb-a"} << false;
    }

    void hotPlugClosesOnlyAVanishedCamera()
    {
        QFETCH(int, kind);
        QFETCH(QString, openId);
        QFETCH(QStringList, after);
        QFETCH(bool, closed);
        hotPlug(); // lists the second library too
        // Each library has its own record field, and the hot-plug looks for the open camera by the
        // one that matches its kind.
        if (kind == 1)
            ctrl->sdkDevice = usbRecord(openId.toStdU16String());
        else
            ctrl->secondDevice = namRecord(openId.toLatin1().constData());
        FakeCamera* camera = openFake(kind);
        QList<int> errors;
        connect(ctrl, &ZvCtrlPanel::errorOccured, this, [&errors](eErrors e) { errors.append(e); });

        g_usb.clear();
        for (const QString& id : after)
            g_usb.push_back({u"Cam " + id.toStdU16String(), id.toStdU16String()});
        hotPlug();
        QCOMPARE(ctrl->camera == nullptr, closed);
        QCOMPARE(errors.size(), closed ? 1 : 0);
        if (closed) {
            QCOMPARE(errors[0], ERROR_SURPRISE_REMOVAL);
            // The camera has been closed but not yet deleted, so its counter can still be read.
            QCOMPARE(camera->closes, 1);
            QCOMPARE(g_prompts, QStringList{stringForId(g_uiStrings, "ids_surpriseremoval")});
        }
        // The extra row is the second library's camera, which stays listed throughout. With no USB
        // camera left, 0 + 1 gives that single row.
        QCOMPARE(ctrl->camListPanel->entries().size(), qMax(1, int(after.size()) + 1));
    }

    void secondLibraryListEventClosesItsVanishedCamera()
    {
        hotPlug();
        ctrl->secondDevice = namRecord("zn-0");
        openFake(2);
        ctrl->onLibraryEvent(ZN_EVENT_IMAGE, 0); // passed on to the camera, nothing else
        QVERIFY(ctrl->camera);
        // The second library again has one camera, but with another identity, so the open one
        // counts as gone while the list keeps its length.
        g_nam = {{"zn-1", "ZN 2"}};
        // The event re-lists and closes directly: no hotPlug() is needed before the checks.
        ctrl->onLibraryEvent(ZN_EVENT_DEVICES, 0);
        QVERIFY(!ctrl->camera);
        QCOMPARE(kinds(), (QList<int>{1, 1, 2}));
    }

    void errorEventClosesTheCameraAfterItsSignal()
    {
        FakeCamera* camera = openFake(1);
        QPointer<FakeCamera> watch(camera);
        QList<int> errors;
        connect(ctrl, &ZvCtrlPanel::errorOccured, this, [&errors](eErrors e) { errors.append(e); });
        // The panel lets go of the camera while the camera's own signal is still running. Deleting
        // it there would pull the object from under its emit, so it must survive until the
        // deferred deletes are flushed.
        QVERIFY(camera->reportErrorAndSurvive(ERROR_CAMERA));
        QVERIFY(!ctrl->camera);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0], ERROR_CAMERA);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());
    }

    void snapshotOpensATabBehindTheLiveView()
    {
        FakeCamera* camera = openFake(1);
        ZvView* live = w->curView;
        // Set before the capture, because the new tab takes the watermark from the live view.
        live->setWatermark(QStringLiteral("lab 3"));
        QImage img(64, 48, QImage::Format_RGB888);
        img.fill(QColor(10, 200, 30));
        emit camera->imageCaptured(img);
        QCOMPARE(w->tabWidget->count(), 2);
        QCOMPARE(w->curView, live);
        auto* still = qobject_cast<ZvImageView*>(w->tabWidget->widget(1));
        QVERIFY(still);
        // Converted first, since QImage compares unequal when the formats differ even if the
        // colours are the same.
        QCOMPARE(still->image().convertToFormat(QImage::Format_RGB888), img);
        QCOMPARE(still->watermark(), QString("lab 3"));
    }

    void timeLapseImagesAreWrittenUnderTheirAutomaticNames_data()
    {
        QTest::addColumn<int>("fileType");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("png") << 1 << "png";
        QTest::newRow("fits") << 3 << "fits";
    }

    void timeLapseImagesAreWrittenUnderTheirAutomaticNames()
    {
        QFETCH(int, fileType);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        SaveNamingRules rules;
        rules.image.folder = dir.path();
        rules.image.prefix = QStringLiteral("tl");
        rules.image.fileType = fileType;
        // The names come from the save panel of the time-lapse dialog, so the rules must be in
        // place before the image arrives.
        w->autoCaptureDlg->savePanel()->setRules(rules);
        FakeCamera* camera = openFake(1);
        QImage img(64, 48, QImage::Format_RGB888);
        img.fill(QColor(200, 20, 40));
        emit camera->imageAutoCaptured(img);
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files[0].endsWith("." + suffix), qPrintable(files[0]));
        // PNG is lossless, so the exact colour must come back. FITS pads header and data to blocks
        // of 2880 bytes each, so a file with both has at least 5760.
        if (suffix == "png")
            QCOMPARE(QImage(dir.filePath(files[0])).pixelColor(5, 5), QColor(200, 20, 40));
        else
            QVERIFY(QFileInfo(dir.filePath(files[0])).size() >= 2880 * 2); // header and data blocks

        // A null image ends a running series once; without one it does nothing.
        QSignalSpy finished(ctrl, &ZvCtrlPanel::autoCaptureFinished);
        emit camera->imageAutoCaptured(QImage());
        QCOMPARE(finished.count(), 0);
        // The flag is what tells a running series from a stray null image: the same signal is
        // ignored without it and ends the series with it.
        camera->timeLapseRunning = true;
        emit camera->imageAutoCaptured(QImage());
        QCOMPARE(finished.count(), 1);
    }

    void recordingStateReachesTheCapturePanel()
    {
        FakeCamera* camera = openFake(1);
        QList<int> errors;
        connect(ctrl, &ZvCtrlPanel::errorOccured, this, [&errors](eErrors e) { errors.append(e); });
        // A value other than 0 means that recording did not start: one error is reported and the
        // button keeps its record text.
        emit camera->startedRecVideo(1);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(ctrl->capturePanel->recordButton()->text(), stringForId(g_uiStrings, "ids_reco"));
        emit camera->startedRecVideo(0);
        QCOMPARE(ctrl->capturePanel->recordButton()->text(), stringForId(g_uiStrings, "ids_stop"));
        // The preview size is locked while recording runs and freed again when it stops.
        QVERIFY(!ctrl->capturePanel->previewList()->isEnabled());
        emit camera->stopedRecVideo(0, QStringLiteral("/tmp/v.mp4"));
        QCOMPARE(ctrl->capturePanel->recordButton()->text(), stringForId(g_uiStrings, "ids_reco"));
        QVERIFY(ctrl->capturePanel->previewList()->isEnabled());
        // Still the one error from the failed start, so neither the good start nor the normal stop
        // added another.
        QCOMPARE(errors.size(), 1);
    }
};

QTEST_MAIN(TestCtrlPanel)
#include "tst_ctrlpanel.moc"
