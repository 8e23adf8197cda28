// The panel base with its header bar, the camera list's labels and the
// plain capture panel, on their own.
#include "app/panels/ZvCamListPanel.h"
#include "app/panels/ZvNCapturePanel.h"
#include "app/panels/ZvNavBar.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/UiStrings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

namespace {

// A panel whose collapsing is counted; with or without a content box.
class CountingPanel : public ZvPanel {
public:
    // setUp() runs here and not in the base constructor, because during base construction a
    // virtual call would not reach the overrides below. m_withContent is already set when the body
    // starts, so initUi() can read it.
    explicit CountingPanel(bool withContent) : m_withContent(withContent) { setUp(); }
    void initHeader() override { makeHeader(QStringLiteral(":/images/wb.png"), "ids_cameralist", nullptr); }
    void initUi() override
    {
        if (m_withContent)
            contentBox = new QGroupBox;
    }
    // Replaces the base version without calling it, so the counter shows how often the panel
    // reported a change.
    void notifyHideStatusChanged() override { ++notified; }
    int notified = 0;

private:
    bool m_withContent;
};

} // namespace

class TestPanels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initUiStringMap();
        applyScreenDpi(192); // twice 96 dpi: scaled sizes double, the title button does not
    }

    void headerClickCollapsesOnceAndNarrowModeRefuses()
    {
        CountingPanel panel(true);
        // The panel has to be on screen, since isVisible() on its children is false while the
        // window is hidden.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.navBar->titleButton->width(), 300);
        // The title button is disabled, so its icon is looked up in the Disabled mode. Qt passes
        // mouse events of a disabled widget on to its parent, so a click on the title ends up at
        // the bar.
        QVERIFY(!panel.navBar->titleButton->isEnabled());
        QVERIFY(!panel.navBar->titleButton->icon().pixmap(16, QIcon::Disabled).isNull());

        // One release on the title, on the bar or on the collapse button is one toggle.
        for (QWidget* target : {static_cast<QWidget*>(panel.navBar->titleButton),
                                static_cast<QWidget*>(panel.navBar),
                                static_cast<QWidget*>(panel.navBar->collapseButton)}) {
            // The content must be visible afterwards exactly when the panel was collapsed before.
            // Three toggles from the expanded state give collapsed, expanded, collapsed.
            const bool before = panel.hideStatus();
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
            QCOMPARE(panel.hideStatus(), !before);
            QCOMPARE(panel.contentBox->isVisible(), before);
        }
        QCOMPARE(panel.notified, 3);
        QVERIFY(panel.hideStatus());

        // This mode shows the content although hideStatus() stays true. The collapsed state is
        // remembered, not cleared.
        panel.setDockBarHidden(true);
        QCOMPARE(panel.maximumWidth(), 640);
        QVERIFY(panel.contentBox->isVisible());
        QVERIFY(!panel.navBar->collapseButton->isVisible());
        QVERIFY(panel.navBar->titleButton->icon().isNull());
        // Neither the direct call nor a click on the bar may toggle in this mode, so the state is
        // unchanged and the counter stays at 3.
        panel.hideGroupBox();
        QTest::mouseClick(panel.navBar, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(panel.hideStatus());
        QCOMPARE(panel.notified, 3);

        panel.toggleDockBarHidden();
        QVERIFY(!panel.isDockBarHidden() && !panel.navBar->hidden);
        QVERIFY(!panel.contentBox->isVisible()); // collapsed as it was
        QVERIFY(panel.navBar->collapseButton->isVisible());
        QVERIFY(!panel.navBar->titleButton->icon().isNull());
        QCOMPARE(panel.maximumWidth(), 1280);
    }

    void panelWithoutContentStillToggles()
    {
        CountingPanel panel(false);
        // Despite its name, hideGroupBox() toggles: the first call collapses and the second
        // expands. The state has to change even when there is no box to hide.
        panel.hideGroupBox();
        QVERIFY(panel.hideStatus());
        panel.setContentEnabled(false); // nothing to disable, nothing breaks
        panel.hideGroupBox();
        QVERIFY(!panel.hideStatus());
    }

    void listLabelsClickOnlyWhenTheyAreCameras()
    {
        ZvCamListPanel list(nullptr);
        QList<ZVCamList> clicked;
        connect(&list, &ZvCamListPanel::camClicked, this, [&clicked](ZVCamList e) { clicked.append(e); });
        // Kind 0 marks a line that is not a camera. It is listed and has a label, but clicking it
        // must not emit camClicked.
        list.addCamera(QStringLiteral("none"), 0, 0);
        list.addCamera(QStringLiteral("Cam"), 1, 4);
        // The index plays no part in the comparison, so the first entry stays with its index 4,
        // which the click below reports.
        list.addCamera(QStringLiteral("Cam"), 1, 5); // same kind and name: not listed
        list.addCamera(QStringLiteral("Cam"), 2, 0); // another kind: listed
        QCOMPARE(list.entries().size(), 3);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(list.label(i), Qt::LeftButton);
        QTest::mouseClick(list.label(1), Qt::RightButton);
        // Of the three left clicks, the one on the kind 0 label emits nothing, and neither does
        // the right click on a camera, which leaves two signals.
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked[0].index, 4);
        QCOMPARE(clicked[1].kind, 2);

        list.clear();
        QVERIFY(list.entries().isEmpty());
        // After clear() an index that was valid before gives a null label.
        QVERIFY(!list.label(0));
    }

    void captureBlockListsResolutionsAndKeepsItsKeys()
    {
        ZvNCapturePanel panel(nullptr);
        QList<int> preview, still;
        connect(&panel, &ZvCapturePanel::curPrevResIndexChanged, this, [&preview](int i) { preview.append(i); });
        connect(&panel, &ZvCapturePanel::curSnapResIndexChanged, this, [&still](int i) { still.append(i); });
        // The first entry in each empty list selects itself and signals 0, while the second
        // changes nothing. Clearing the selection signals -1, the explicit choice signals 1 for
        // preview and 0 for still, and emptying the lists signals -1 again.
        for (const char* r : {"640 x 480", "320 x 240"}) {
            panel.addStillResolution(QString::fromLatin1(r));
            panel.addPreviewResolution(QString::fromLatin1(r));
        }
        panel.clearResolutionSelection();
        panel.setPreviewResolutionIndex(1);
        panel.setStillResolutionIndex(0);
        panel.clearResolutions();
        QCOMPARE(preview, (QList<int>{0, -1, 1, -1}));
        QCOMPARE(still, (QList<int>{0, -1, 0, -1}));

        QCOMPARE(panel.captureButton()->shortcut(), QKeySequence(Qt::Key_F8));
        QCOMPARE(panel.captureButton()->height(), g_captureButtonSize);
        for (int id : {0, 1, 2, 3})
            panel.setControlEnabled(id, true);
        // An unknown id has to be ignored, leaving the four controls enabled just before as they
        // are.
        panel.setControlEnabled(7, false); // not a control of this panel
        QVERIFY(panel.captureButton()->isEnabled() && panel.recordButton()->isEnabled());
        QVERIFY(panel.stillList()->isEnabled() && panel.previewList()->isEnabled());

        panel.setRecording(true);
        QCOMPARE(panel.recordButton()->text(), stringForId(g_uiStrings, "ids_stop"));
        // Setting a button's text in Qt also resets its shortcut, so F9 has to be assigned again
        // after each change of the label, in both directions.
        QCOMPARE(panel.recordButton()->shortcut(), QKeySequence(Qt::Key_F9));
        panel.setRecording(false);
        QCOMPARE(panel.recordButton()->text(), stringForId(g_uiStrings, "ids_reco"));
        QCOMPARE(panel.recordButton()->shortcut(), QKeySequence(Qt::Key_F9));

    }
};

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
