// The dock title bar and the side dock bar that stands in for the folded dock.
#include "app/panels/ZvDockBar.h"
#include "app/panels/ZvDockTitle.h"
#include "app/panels/ZvGainPanel.h"
#include "app/panels/ZvHeatPanel.h"
#include "app/panels/ZvPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/UiStrings.h"

#include <QAction>
#include <QDockWidget>
#include <QGroupBox>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A panel that reports its histogram feed like the histogram panel does.
class FeedPanel : public ZvPanel {
    Q_OBJECT
public:
    // setUp() is called here and not left to the base constructor, where the overrides of this
    // class would not be reached yet.
    FeedPanel() { setUp(); }
    void initHeader() override { makeHeader(QStringLiteral(":/images/hist.png"), "ids_hist", nullptr); }
    void initUi() override
    {
        contentBox = new QGroupBox;
        auto* box = new QVBoxLayout(contentBox);
        box->addWidget(new QPushButton(QStringLiteral("tall")));
        // Together with the header this nearly fills the window of 450 pixels in
        // aTallPanelStaysInsideTheBar.
        contentBox->setMinimumHeight(400);
    }
signals:
    // Nothing in this class emits it; the test counts what arrives while the bar opens and closes
    // the panel.
    void histPanelHideStatusChanged(int code);
};

} // namespace

// Each test gets a new window, bar and set of panels from init(), so no open panel carries over.
// bar and panels are plain pointers that are valid only until cleanup() deletes the window.
class TestDockBar : public QObject {
    Q_OBJECT

    std::unique_ptr<QMainWindow> window;
    ZvDockBar* bar = nullptr;
    std::vector<ZvPanel*> panels;

private slots:
    void initTestCase()
    {
        initUiStringMap();
        loadUiStringsFrom(g_uiStrings, QStringLiteral(ZEDRA_SOURCE_DIR "/app/i18n"), QStringLiteral("en"));
        applyScreenDpi(96);
    }
    void cleanupTestCase() { releaseUiStringMap(); }

    void init()
    {
        window = std::make_unique<QMainWindow>();
        window->resize(800, 600);
        bar = new ZvDockBar(window.get());
        window->addToolBar(Qt::LeftToolBarArea, bar);
        panels = {new ZvHeatPanel(nullptr), new ZvGainPanel(nullptr), new FeedPanel};
        for (ZvPanel* p : panels) {
            // The panels are created without a parent; the window takes them over before the bar
            // gets them.
            p->setParent(window.get());
            bar->addPanel(p);
        }
        bar->addPanel(nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void buttonsFollowThePanels()
    {
        const QList<QAction*> actions = bar->panelActions();
        QCOMPARE(actions.size(), 3); // the null panel adds nothing
        QCOMPARE(actions[0]->text(), panels[0]->title());
        // The show button and its separator stay first.
        QCOMPARE(bar->actions().first(), bar->showAction());
        // Index 0 is the show button and 1 its separator, so panel buttons start at 2.
        QVERIFY(bar->actions().indexOf(actions[0]) > 1);

        // Opens a panel first, so that clearPanels() has one to close.
        actions[1]->trigger();
        bar->clearPanels();
        QVERIFY(bar->container->isHidden());
        QVERIFY(!bar->currentPanel);
        // Clearing drops the buttons but not the panels: the same objects are added again, and
        // their new buttons must start unchecked.
        for (ZvPanel* p : panels)
            bar->addPanel(p);
        QCOMPARE(bar->panelActions().size(), 3);
        for (QAction* a : bar->panelActions())
            QVERIFY(!a->isChecked());
        QCOMPARE(bar->panelActions()[2]->text(), panels[2]->title());
    }

    void aButtonOpensAndClosesItsPanelBesideTheBar()
    {
        const QList<QAction*> actions = bar->panelActions();
        actions[0]->trigger();
        QCOMPARE(bar->currentPanel, panels[0]);
        QVERIFY(actions[0]->isChecked());
        QVERIFY(bar->container->isVisible() && panels[0]->isVisible());
        // The container stands 2 pixels right of the bar, so the bar's position is mapped to
        // window coordinates before the two are compared.
        QCOMPARE(bar->container->x(), bar->mapTo(window.get(), QPoint(bar->width() + 2, 0)).x());

        actions[1]->trigger(); // another panel: the first goes
        QCOMPARE(bar->currentPanel, panels[1]);
        QVERIFY(!panels[0]->isVisible() && panels[1]->isVisible());
        QVERIFY(actions[1]->isChecked() && !actions[0]->isChecked());

        actions[1]->trigger(); // the same again: closed
        QVERIFY(!bar->currentPanel);
        QVERIFY(!actions[1]->isChecked());
        QVERIFY(!panels[1]->isVisible() && bar->container->isHidden());
    }

    void aTallPanelStaysInsideTheBar()
    {
        auto* feed = static_cast<FeedPanel*>(panels[2]);
        QSignalSpy feeds(feed, &FeedPanel::histPanelHideStatusChanged);
        window->resize(800, 450);
        // Lets the new window size reach the bar before the panel opens and the positions are
        // read.
        QCoreApplication::processEvents();
        bar->panelActions()[2]->trigger();
        QVERIFY(feed->isVisible());
        const int bottom = bar->mapTo(window.get(), QPoint(0, bar->height())).y();
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the 1
        // added to get the edge that the bar's height gives.
        QCOMPARE(bar->container->geometry().bottom() + 1, bottom);
        bar->panelActions()[2]->trigger();
        // One opening and one closing make two reports, the first with code 9.
        QCOMPARE(feeds.size(), 2);
        QCOMPARE(feeds[0][0].toInt(), 9);
    }

    void showButtonUnfolds()
    {
        QSignalSpy unfold(bar, &ZvDockBar::sideBarHidden);
        // A panel is open when the dock unfolds, so the test also shows that it is closed and its
        // button unchecked.
        bar->panelActions()[0]->trigger();
        bar->showAction()->trigger();
        QCOMPARE(unfold.size(), 1);
        // The argument tells whether the dock stays folded away: false asks for it to be shown,
        // while the bar hides itself.
        QCOMPARE(unfold[0][0].toBool(), false);
        QVERIFY(bar->isHidden());
        QVERIFY(!bar->currentPanel);
        QVERIFY(!bar->panelActions()[0]->isChecked());
    }

    void titleBarButtons()
    {
        QDockWidget dock;
        // The 1 comes back as the argument of closeDock, which tells the receiver whose title bar
        // was used.
        auto* title = new ZvDockTitle(1, &dock);
        dock.setTitleBarWidget(title);
        QCOMPARE(title->sizeHint(), QSize(250, 20));
        QSignalSpy hide(title, &ZvDockTitle::hideDock);
        QSignalSpy close(title, &ZvDockTitle::closeDock);
        title->hideButton->click();
        QCOMPARE(hide.size(), 1);
        // A dock never shown already counts as hidden, so without this the check after
        // onClickClose() would pass for nothing.
        dock.show();
        title->onClickClose();
        QVERIFY(dock.isHidden());
        QCOMPARE(close[0][0].toInt(), 1);
    }
};

QTEST_MAIN(TestDockBar)
#include "tst_dockbar.moc"
