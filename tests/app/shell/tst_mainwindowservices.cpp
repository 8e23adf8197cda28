// The main window against a table of fake library entries: construction,
// the close order with save prompts, settings and "_Fini" once, errors,
// view tabs, device changes and library callbacks from other threads.
#include "FakeView.h"

#include "app/measure/ui/ZvMeasureBar.h"
#include "app/measure/ui/ZvMeasureInfo.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/manager/ZvCommands.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/view/ZvImageView.h"
#include "app/panels/ZvAutoCaptureDlg.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvDockBar.h"
#include "app/panels/ZvPanel.h"
#include "app/shell/AppSettings.h"
#include "app/shell/DeviceChangeSource.h"
#include "app/shell/MainWindow.h"
#include "app/panels/ZvTriggerOptionDlg.h"
#include "app/shell/ZvSavePanel.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvSavePanel.h"
#include "app/shell/ZvSetDlg.h"
#include "app/shell/ZvSetPages.h"
#include "app/shell/ZvStatusBarItem.h"
#include "app/shell/ZvTabWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <thread>

namespace {

// What the fake libraries saw and will answer.
struct Fake {
    // Callback and context as the window passed them to cam_GigeEnable; tests call the pair from
    // another thread to play a library event.
    void (*gigeFn)(void*) = nullptr;
    void* gigeCtx = nullptr;
    int gigeCalls = 0;
    ZnEventCallback namFn = nullptr;
    void* namCtx = nullptr;
    int initCalls = 0;
    int finiCalls = 0;
    // 99 is a value the construction test does not expect, so finding 0 and 1 there proves that
    // nam_PriFlag was really called.
    uint32_t priSet = 99, priClear = 99;
    // How many cameras the next enumeration reports; tests change it before they trigger a
    // refresh.
    unsigned devices = 2;
} g_fake;

// One message as the prompt hook received it, kept so that a test can check both its text and its
// button set.
struct Prompt {
    QString text;
    int buttons;
};
QList<Prompt> g_prompts;
// Replies for coming prompts, taken from the front. A test fills it before the action that asks.
QList<int> g_answers;

// Stands in for the modal message box, which would block the test run. Each call is recorded, then
// gets the next queued answer, or ZvMsgOk once the queue is empty, so tests that expect a plain
// notice need not queue anything.
int answer(QWidget*, const QString& text, int buttons, int)
{
    g_prompts.append({text, buttons});
    return g_answers.isEmpty() ? ZvMsgOk : g_answers.takeFirst();
}

// Builds the table of library entries. The lambdas capture nothing and keep what they see in
// g_fake, so resetting that one object resets the whole fake.
SdkApi fakeApi()
{
    SdkApi api;
    api.cam_GigeEnable = [](auto fn, void* ctx) {
        g_fake.gigeFn = fn;
        g_fake.gigeCtx = ctx;
        ++g_fake.gigeCalls;
        return 0;
    };
    api.nam_Init = [](ZnEventCallback fn, void* ctx) {
        g_fake.namFn = fn;
        g_fake.namCtx = ctx;
        ++g_fake.initCalls;
    };
    api.nam_Fini = [] { ++g_fake.finiCalls; };
    api.nam_PriFlag = [](uint32_t set, uint32_t clear) -> uint32_t {
        g_fake.priSet = set;
        g_fake.priClear = clear;
        return 0;
    };
    // Takes the list as the window passes it. A null list is not written to, but the count is
    // still returned, so a caller can ask for the number alone.
    api.DllEnumCamera = [](auto* out) -> unsigned {
        auto* list = static_cast<DeviceRecordV2*>(static_cast<void*>(out));
        for (unsigned i = 0; i < g_fake.devices && list; ++i) {
            // The index picks the letter: 0 gives "Cam A", 2 gives "Cam C".
            const std::u16string name = u"Cam " + std::u16string(1, char16_t(u'A' + i));
            // Zeroing the whole field first ends the name, because the copy below takes
            // name.size() characters and leaves out the terminator.
            std::memset(list[i].displayname, 0, sizeof list[i].displayname);
            std::memcpy(list[i].displayname, name.c_str(), name.size() * sizeof(char16_t));
        }
        return g_fake.devices;
    };
    return api;
}

// Lives at namespace scope because g_sdkApi keeps pointing at it for as long as windows are built
// and destroyed.
SdkApi g_api;

// Delivers posted events without running an event loop. Callers join their worker thread first, so
// everything it posted is already queued when this starts.
void drainEvents()
{
    // A posted device change, then the queued hot-plug signal it emits.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

// Camera names in the order the panel holds them, which shows that a refresh took over the new
// enumeration and did not just count up.
QStringList listed(const MainWindow& w)
{
    QStringList out;
    for (const ZVCamList& e : w.ctrlPanel->camListPanel->entries())
        out.append(e.name);
    return out;
}

// Opens the settings anew on each call. QSettings objects with the same organization and
// application names in one process share their data, so a test sees at once what the window wrote.
QSettings store() { return QSettings(QStringLiteral("ZEDRA&FELD"), QStringLiteral("Zorvista")); }

} // namespace

// Each test function, and each row of a data-driven one, gets its own window over a freshly reset
// fake. The log collects what the fake views report and is shared by all views of a test.
class TestMainWindowServices : public QObject {
    Q_OBJECT

    QStringList log;
    std::unique_ptr<MainWindow> w;

    // Adds a fake view of 100 by 80 as a new tab. The type is set before addViewTab, because the
    // window sets its actions by the current view's type while the tab is added. An empty title
    // lets the window number the tab.
    FakeView* addView(const QString& name, bool modified, eViewType type = VIEW_STILL, const QString& title = {})
    {
        auto* v = new FakeView(&log, name, modified, w->tabWidget);
        v->type = type;
        w->addViewTab(v, title, 100, 80, 0.0, true);
        return v;
    }

private slots:
    void initTestCase()
    {
        // Several tests close the window; without this, closing the last one would ask the
        // application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        // The strings, the prompt hook and the library table must be in place before the first
        // window, whose constructor already calls the libraries.
        initUiStringMap();
        setMessagePrompt(&answer);
        g_api = fakeApi();
        g_sdkApi = &g_api;
    }

    void init()
    {
        store().clear();
        // The fake is reset before the window is built. Done afterwards, it would wipe the
        // callbacks and call counts that the constructor has just left in it.
        g_fake = Fake();
        g_prompts.clear();
        g_answers.clear();
        log.clear();
        w = std::make_unique<MainWindow>();
    }

    // Destroys the window before the next reset of the fake. A test that has already destroyed it
    // leaves a null pointer, for which this does nothing.
    void cleanup() { w.reset(); }

    void constructionLeavesTheWindowInItsStartState()
    {
        QCOMPARE(g_mainWindow, w.get());
        QCOMPARE(w->sizeHint(), QSize(1000, 800));
        QVERIFY(!w->saveAction->isEnabled());
        QVERIFY(!w->quickSaveAction->isEnabled());
        QVERIFY(!w->timeLapseAction->isEnabled());
        QVERIFY(w->openAction->isEnabled() && w->optionAction->isEnabled() && w->aboutAction->isEnabled());
        // The window is never shown here, so isVisible() would be false for every child.
        // isHidden() tells whether a widget itself was hidden.
        for (auto* item : {w->recordLabel, w->fpsLabel, w->tempLabel, w->sizeLabel, w->resLabel, w->autoCapLabel,
                           w->messageLabel})
            QVERIFY(item->isHidden());
        QVERIFY(w->measureDock->isHidden());
        QVERIFY(w->dockBar->isHidden());
        QVERIFY(!w->ctrlPanel->panels.isEmpty());
        for (ZvPanel* p : w->ctrlPanel->panels)
            QVERIFY(!p->isHidden() && !p->isDockBarHidden());
        QCOMPARE(w->dockBar->panels(), w->ctrlPanel->panels);
        // Both libraries were started once, the second with its flag set.
        QCOMPARE(g_fake.gigeCalls, 1);
        QVERIFY(g_fake.gigeFn);
        QCOMPARE(g_fake.initCalls, 1);
        QCOMPARE(g_fake.priSet, 0u);
        QCOMPARE(g_fake.priClear, 1u);
        QCOMPARE(g_fake.finiCalls, 0);
        // The constructor has already listed the two default devices, so later tests compare
        // refresh counts with a starting value and not with zero.
        QCOMPARE(listed(*w), (QStringList{"Cam A", "Cam B"}));
    }

    void closeCancelledAtAPromptKeepsEverything()
    {
        addView("live", false, VIEW_LIVE);
        addView("still", true);
        // Only the modified view asks. It is the last tab and closing starts there, so the cancel
        // comes before any view has been closed.
        g_answers = {ZvMsgCancel};
        QVERIFY(!w->close());
        QCOMPARE(w->tabWidget->count(), 2);
        QVERIFY(log.isEmpty());
        QCOMPARE(g_fake.finiCalls, 0);
        QVERIFY(!store().contains("PanelWidth")); // settings not written
        QCOMPARE(g_prompts.size(), 1);
        QCOMPARE(g_prompts[0].text, stringForId(g_uiStrings, "IDD_PROMTSAVE.com"));
    }

    void acceptedCloseRunsLastTabFirstThenSettingsThenFiniOnce()
    {
        addView("live", false, VIEW_LIVE);
        addView("still", true);
        // "No" drops the changes and lets the close go on, unlike the cancel in the test above.
        g_answers = {ZvMsgNo};
        QVERIFY(w->close());
        QCOMPARE(log, (QStringList{"still:close", "live:close"}));
        QCOMPARE(w->tabWidget->count(), 0);
        QCOMPARE(g_fake.finiCalls, 1);
        QVERIFY(store().contains("PanelWidth"));

        // A further close event (quit, session end) writes nothing and ends nothing again.
        store().setValue("PanelWidth", 12345);
        // The event goes straight to the window that has already closed. The 12345 stored above
        // would be overwritten if the settings were written a second time.
        QCloseEvent again;
        QCoreApplication::sendEvent(w.get(), &again);
        QVERIFY(again.isAccepted());
        QCOMPARE(store().value("PanelWidth").toInt(), 12345);
        QCOMPARE(g_fake.finiCalls, 1);
    }

    // Pairs each error code with the id of its text. Codes 0 and 3 share one text; an empty id
    // means that no prompt may appear.
    void errorsShowTheirTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("id");
        QTest::newRow("0 preview") << 0 << "ids_previewfail";
        QTest::newRow("2 removal") << 2 << "ids_surpriseremoval";
        QTest::newRow("3 camera") << 3 << "ids_previewfail";
        QTest::newRow("4 capture") << 4 << "ids_captureerror";
        QTest::newRow("6 record") << 6 << "ids_recordfail1";
        QTest::newRow("7 none") << 7 << "";
    }

    void errorsShowTheirTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, id);
        // The signal and the window live in one thread, so the prompt is already recorded when
        // emit returns.
        emit w->ctrlPanel->errorOccured(eErrors(code));
        if (id.isEmpty()) {
            QVERIFY(g_prompts.isEmpty());
            return;
        }
        QCOMPARE(g_prompts.size(), 1);
        // Checked on its own, since two empty texts would pass the comparison that follows.
        QVERIFY(!g_prompts[0].text.isEmpty());
        QCOMPARE(g_prompts[0].text, stringForId(g_uiStrings, id.toLatin1().constData()));
        QCOMPARE(g_prompts[0].buttons, int(ZvMsgOk));
    }

    void triggeredImagesFollowTheShowMode()
    {
        QImage img(8, 6, QImage::Format_RGB888);
        img.fill(Qt::red);
        const int tabs = w->tabWidget->count();
        w->triggerShowMode = 1; // a tab of its own
        // The slot is called by name, and invokeMethod returns false if no such slot takes a
        // QImage. In the same thread the call is direct, so the new tab can be checked on the next
        // line.
        QVERIFY(QMetaObject::invokeMethod(w.get(), "onMultiTrigger", Q_ARG(QImage, img)));
        QCOMPARE(w->tabWidget->count(), tabs + 1);

        QTemporaryDir dir;
        // Starts from the dialog's current rules and changes just the folder, subfolder and file
        // type, so that the image lands directly in the temporary folder.
        SaveNamingRules rules = w->triggerDlg->savePanel()->rules();
        rules.image.folder = dir.path();
        rules.image.subFolder = 0;
        rules.image.fileType = 1; // png
        w->triggerDlg->savePanel()->setRules(rules);
        w->triggerShowMode = 2; // saved by the trigger dialog's rules
        QVERIFY(QMetaObject::invokeMethod(w.get(), "onMultiTrigger", Q_ARG(QImage, img)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        QVERIFY(g_prompts.isEmpty());

        // A write that fails is told, never silently dropped.
        QVERIFY(QMetaObject::invokeMethod(w.get(), "onMultiTrigger", Q_ARG(QImage, QImage())));
        // A null image cannot be written: mode 2 is still set, so one prompt appears and the
        // folder keeps its single file from before.
        QCOMPARE(g_prompts.size(), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    // This text is fixed in the code and does not come from the string table, so it is compared
    // with a literal.
    void warningMakePathIsLiteral()
    {
        emit w->ctrlPanel->warnOccured(WARNING_MAKE_PATH);
        QCOMPARE(g_prompts.size(), 1);
        QCOMPARE(g_prompts[0].text, QString("Failed to make path"));
    }

    // With plain text between the place holders, the first takes the lower and the second the
    // upper limit. With tags around them, both take the lower one. A text without place holders
    // comes back unchanged.
    void exposureRangeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "From %s to %s." << "From 1 ms to 5 s.";
        QTest::newRow("markup between") << "<b>%s</b> to <b>%s</b>" << "<b>1 ms</b> to <b>1 ms</b>";
        QTest::newRow("no place holder") << "Out of range." << "Out of range.";
    }

    void exposureRangeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(expTimeRangeMessage(text, "1 ms", "5 s"), expected);
        // A backslash in the range text stays a backslash.
        QCOMPARE(expTimeRangeMessage("%s", "a\\1", "b"), QString("a\\1"));
    }

    // The number comes from a running count, not from the number of open tabs. After 1, 2, 3 and
    // the closing of 2, the next view is 4, where counting tabs would give a second 3. The star
    // marks the modified view.
    void tabTitlesCountAndNeverRepeat()
    {
        addView("a", false);
        addView("b", false);
        addView("c", false);
        QCOMPARE(w->tabWidget->tabText(2), QString("3"));
        w->tabWidget->closeWidgetAt(1);
        addView("d", true);
        QCOMPARE(w->tabWidget->tabText(2), QString("4*"));
        const QString edf = stringForId(g_uiStrings, "ids_edf");
        // A given title gets a count of its own: the two views become the text with 1 at index 3
        // and with 2 at index 4, unaffected by the plain numbers.
        addView("e1", false, VIEW_PROCESSING, edf);
        addView("e2", false, VIEW_PROCESSING, edf);
        QCOMPARE(w->tabWidget->tabText(4), edf + "2");

        // A title already open selects that tab and adds nothing.
        w->tabWidget->setCurrentIndex(0);
        auto* dup = new FakeView(&log, "dup", false, w->tabWidget);
        w->addViewTab(dup, edf + "1", 10, 10, 0, true);
        // The current tab was moved to 0 beforehand, so index 3 shows that the call itself
        // selected the tab already holding this title.
        QCOMPARE(w->tabWidget->count(), 5);
        QCOMPARE(w->tabWidget->currentIndex(), 3);
        QCOMPARE(w->tabWidget->indexOf(dup), -1);
    }

    void currentTabDrivesActionsZoomAndStatus()
    {
        // The two view types enable opposite actions: a live view allows quick save but not save,
        // a still view the reverse. Each added tab becomes current, so adding one is enough to
        // switch.
        FakeView* live = addView("live", false, VIEW_LIVE);
        QCOMPARE(w->curView, live);
        QVERIFY(w->quickSaveAction->isEnabled());
        QVERIFY(!w->saveAction->isEnabled());
        QVERIFY(w->zoomCombo->isEnabled());
        // Thirteen steps, so the valid zoom indexes run from 0 to 12; the wheel test relies on
        // these ends.
        QCOMPARE(w->zoomCombo->count(), 13);
        QCOMPARE(w->zoomCombo->itemText(0), QString("10%"));
        QVERIFY(!w->ctrlPanel->capturePanel->captureButton()->isEnabled()); // no camera to snap with

        addView("still", true);
        QVERIFY(w->saveAction->isEnabled());
        QVERIFY(!w->quickSaveAction->isEnabled());
        QVERIFY(!w->ctrlPanel->capturePanel->captureButton()->isEnabled());

        // The still view is modified and asks on closing; this answer lets it go unsaved so that
        // no view remains.
        g_answers = {ZvMsgNo};
        w->tabWidget->closeAllViews(-1);
        QCOMPARE(w->curView, nullptr);
        QVERIFY(!w->saveAction->isEnabled() && !w->quickSaveAction->isEnabled() && !w->zoomCombo->isEnabled());
        QVERIFY(!w->ctrlPanel->capturePanel->captureButton()->isEnabled());
        QVERIFY(w->sizeLabel->isHidden() && w->fpsLabel->isHidden());
    }

    void wheelOverTheTabsStepsTheZoomWithinItsEnds()
    {
        addView("live", false, VIEW_LIVE);
        // Hands the event straight to the window's filter and returns whether it was consumed. A
        // delta of 120 is one notch of an ordinary wheel.
        auto wheel = [this](int delta) {
            QWheelEvent ev(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
            return w->eventFilter(w->tabWidget, &ev);
        };
        w->zoomCombo->setCurrentIndex(0);
        // At either end the index stays put, yet the event is still consumed and does not go on to
        // the tab widget.
        QVERIFY(wheel(-120));
        QCOMPARE(w->zoomCombo->currentIndex(), 0);
        QVERIFY(wheel(120));
        QCOMPARE(w->zoomCombo->currentIndex(), 1);
        w->zoomCombo->setCurrentIndex(12);
        QVERIFY(wheel(120));
        QCOMPARE(w->zoomCombo->currentIndex(), 12);
        QVERIFY(!w->eventFilter(w->ctrlPanel, new QEvent(QEvent::Enter)) ); // others pass through
    }

    void deviceNodeChangeRefreshesTheCameraList()
    {
        auto source = std::make_unique<PostedDeviceChangeSource>();
        // The window takes ownership below; this plain pointer stays usable only while the window
        // lives.
        PostedDeviceChangeSource* raw = source.get();
        QVERIFY(w->addDeviceChangeSource(std::move(source)));
        const int before = w->ctrlPanel->listRefreshCount();

        g_fake.devices = 3;
        // join() guarantees that the event is posted before the queue is drained, so an unchanged
        // count means the event was ignored and not merely late.
        std::thread([raw] { raw->post(DEVICE_ARRIVAL); }).join();
        drainEvents();
        QCOMPARE(w->ctrlPanel->listRefreshCount(), before); // only a node change counts

        std::thread([raw] { raw->deviceArrived(); }).join();
        drainEvents();
        QCOMPARE(w->ctrlPanel->listRefreshCount(), before + 1);
        QCOMPARE(listed(*w), (QStringList{"Cam A", "Cam B", "Cam C"}));
    }

    void libraryCallbacksFromOtherThreadsReachThePanel()
    {
        const int before = w->ctrlPanel->listRefreshCount();
        g_fake.devices = 1;
        // The callback runs on the worker thread, but the panel must be touched only on the GUI
        // thread, so the refresh happens when the main thread delivers the posted events.
        std::thread([] { g_fake.gigeFn(g_fake.gigeCtx); }).join();
        drainEvents();
        QCOMPARE(w->ctrlPanel->listRefreshCount(), before + 1);
        std::thread([] { g_fake.namFn(1, 0, g_fake.namCtx); }).join(); // the second library's list changed
        drainEvents();
        // The device number is the same for both callbacks, so the list alone could not show the
        // second refresh; the count does.
        QCOMPARE(w->ctrlPanel->listRefreshCount(), before + 2);
        QCOMPARE(listed(*w), QStringList{"Cam A"});
    }

    void callbacksAfterTheWindowIsGoneDoNothing()
    {
        auto source = std::make_unique<PostedDeviceChangeSource>();
        PostedDeviceChangeSource* raw = source.get();
        w->addDeviceChangeSource(std::move(source));
        (void)raw;
        w.reset();
        QCOMPARE(g_mainWindow, nullptr);
        // The libraries still hold their context; a late call must not reach freed memory.
        std::thread([] {
            g_fake.gigeFn(g_fake.gigeCtx);
            g_fake.namFn(1, 0, g_fake.namCtx);
        }).join();
        // Delivers whatever the late calls may have posted. There is no value to compare: the test
        // passes by getting here without a crash.
        drainEvents();
    }

    void preferencesWriteBackOnlyOnAccept()
    {
        w->language = "de";
        const QList<bool> states = w->measureStates;
        QString shownAtOpen;
        // Opens the preferences, edits three pages and closes them with the given result. The
        // timer must be set before trigger(), which returns only after the dialog has closed; the
        // edits therefore run inside the dialog's own event loop.
        auto run = [&](bool accept) {
            QTimer::singleShot(0, w.get(), [&, accept] {
                // Read before the edit, to catch what the dialog was filled with on opening.
                shownAtOpen = w->setDlg->languagePage()->language();
                w->setDlg->languagePage()->setLanguage("fr");
                w->setDlg->penPage()->onDefBtnClicked();
                QListWidget* list = w->setDlg->columnPage()->list();
                w->setDlg->columnPage()->onItemClicked(list->item(list->count() - 1));
                accept ? w->setDlg->accept() : w->setDlg->reject();
            });
            w->optionAction->trigger();
        };
        run(false);
        QCOMPARE(shownAtOpen, QString("de"));
        QCOMPARE(w->language, QString("de"));
        QCOMPARE(w->measureStates, states);
        // The rejected run left "fr" in the dialog's page. Seeing "de" again shows that each
        // opening reloads the pages from the window.
        run(false);
        QCOMPARE(shownAtOpen, QString("de")); // the next opening shows the window's values again
        run(true);
        QCOMPARE(w->language, QString("fr"));
        QVERIFY(w->measureStates != states);
        QCOMPARE(w->defaultPens.size(), 25);
        QCOMPARE(w->defaultPens[0].width, 0);
    }

    void servicesWithoutAViewOrCalibration()
    {
        // Delete and the arrow keys count as handled even without a view, and Delete then asks
        // nothing. A key with no meaning here is passed on.
        QVERIFY(w->handleKey(Qt::Key_Delete));
        QVERIFY(w->handleKey(Qt::Key_Left));
        QVERIFY(!w->handleKey(Qt::Key_A));
        QVERIFY(g_prompts.isEmpty());

        w->calibrations = {Calibration{"100X", 2e6, 2}};
        w->measureBar->setCalibrations(w->calibrations);
        // Entry 0 means no calibration, so the list is shifted by one: entry 1 is calibrations[0].
        // With entry 0 the resolution is 0 and the unit is 0, even though unit 3 is chosen next.
        w->measureBar->setCurMagnify(0);
        w->measureBar->setCurUnit(3);
        QCOMPARE(w->currentCalibration().magnification, QString());
        QCOMPARE(w->currentResolution(), 0.0);
        QCOMPARE(w->currentUnitIndex(), 0);
        w->measureBar->setCurMagnify(1);
        QCOMPARE(w->currentResolution(), 2e6);
        QCOMPARE(w->currentUnitIndex(), 2); // choosing a magnification chooses its unit
        // The unit can still be changed after the magnification; it is the later choice that
        // counts.
        w->measureBar->setCurUnit(3);
        QCOMPARE(w->currentUnitIndex(), 3);

        w->autoCaptureDlg->countSwitch()->setChecked(false);
        QCOMPARE(w->autoCaptureCount(), 0);
        QCOMPARE(w->autoCaptureInterval(), 5.0);
        QCOMPARE(w->autoCaptureTotalTime(), -1);
        QCOMPARE(w->autoCaptureLightCompensation(), -1);
    }

    void keysActOnTheSelectedShapesOfTheCurrentView()
    {
        ZvImageView* view = w->createImageView(0);
        ZvMeasureManager* manager = view->measureManager();
        for (const QLineF& l : {QLineF(10, 10, 20, 10), QLineF(30, 30, 40, 30)}) {
            ZvShape* line = ZvMeasureManager::createShape(SHAPE_LINE);
            line->setPoint(0, l.p1());
            line->setPoint(1, l.p2());
            // push() runs the command at once, which puts the line into the manager and leaves it
            // undoable.
            manager->undoStack()->push(new AddShapeCommand(manager, line));
        }
        // Starts the key checks with no shape selected, whatever adding the lines did to the
        // selection.
        manager->deselectAll();
        w->addViewTab(view, QString(), 64, 48, 0.0, true);
        QCOMPARE(w->measureInfo->rowCount(), 2); // one row per shape of the new current view

        QVERIFY(w->handleKey(Qt::Key_Right)); // nothing selected: nothing moves
        QCOMPARE(manager->shapes()[0]->points[0], QPointF(10, 10));

        manager->shapes()[0]->selected = true;
        QVERIFY(w->handleKey(Qt::Key_Right));
        QVERIFY(w->handleKey(Qt::Key_Up));
        // One key press moves by one pixel, and up lowers y: (10, 10) goes right to (11, 10), then
        // up to (11, 9). The unselected line stays where it was.
        QCOMPARE(manager->shapes()[0]->points[0], QPointF(11, 9));
        QCOMPARE(manager->shapes()[1]->points[0], QPointF(30, 30));

        g_answers = {ZvMsgCancel};
        // Delete asks first. Cancel keeps both lines and the selection, so the same key answered
        // with OK then removes just the selected one.
        QVERIFY(w->handleKey(Qt::Key_Delete));
        QCOMPARE(manager->shapes().size(), 2);
        g_answers = {ZvMsgOk};
        QVERIFY(w->handleKey(Qt::Key_Delete));
        QCOMPARE(manager->shapes().size(), 1);
        QCOMPARE(manager->shapes()[0]->points[0], QPointF(30, 30));
        QCOMPARE(g_prompts.size(), 2);
        QCOMPARE(g_prompts[0].text, stringForId(g_uiStrings, "ids_deleteitem"));
        QCOMPARE(g_prompts[0].buttons, ZvMsgOk | ZvMsgCancel);
    }

    void quickSaveNameThatCannotBeMadeSaysSo()
    {
        SaveNamingRules rules;
        // No folder can be created under /proc, whatever rights the test has, so making the path
        // is certain to fail.
        rules.image.folder = "/proc/no-such-folder";
        w->setDlg->savePage()->setRules(rules);
        // A failed path gives an empty name as well as the prompt, so callers have to check for
        // empty before saving.
        QVERIFY(w->quickSaveFileName(0).isEmpty());
        QCOMPARE(g_prompts.size(), 1);
        QCOMPARE(g_prompts[0].text, QString("Failed to make path"));
    }

    void hidingTheDockShowsTheSideBarAndBack()
    {
        w->findChild<QWidget*>("hideButton")->metaObject(); // the title's button exists
        // Dock and side bar take turns: one is hidden while the other shows, and the panels' own
        // dock bar flag must follow both ways.
        QMetaObject::invokeMethod(w.get(), "onHideSideDocks");
        QVERIFY(w->cameraDock->isHidden());
        QVERIFY(!w->dockBar->isHidden());
        QVERIFY(w->ctrlPanel->panels[0]->isDockBarHidden());
        QMetaObject::invokeMethod(w.get(), "onShowSideDocks", Q_ARG(bool, true));
        QVERIFY(!w->cameraDock->isHidden());
        QVERIFY(w->dockBar->isHidden());
        QVERIFY(!w->ctrlPanel->panels[0]->isDockBarHidden());
    }
};

// Creates a QApplication, which the widgets need, and runs the slots in the order of their
// declaration.
QTEST_MAIN(TestMainWindowServices)
#include "tst_mainwindowservices.moc"
