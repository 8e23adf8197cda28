// Closing views through the tab widget: save prompts, standing answers,
// cancel, the title mark, and the tab bar's double click.
#include "FakeView.h"

#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"

#include <QPointer>
#include <QTabBar>
#include <QtTest>

namespace {

// Answers prompts from a queue and records the button sets offered.
QList<int> g_answers;
// Gets one entry per prompt, so its size counts the prompts and each value is the button mask
// passed in.
QList<int> g_offered;

// Replaces the message box once initTestCase has installed it. With the queue empty it answers
// cancel, so a prompt that a test did not plan for keeps the view open instead of waiting for a
// user.
int answer(QWidget*, const QString&, int buttons, int)
{
    g_offered.append(buttons);
    return g_answers.isEmpty() ? ZvMsgCancel : g_answers.takeFirst();
}

} // namespace

class TestTabWidget : public QObject {
    Q_OBJECT

    QStringList log;

    // Views named v0..v(n-1); modified where the mask has a 1.
    ZvTabWidget* make(const QString& modifiedMask)
    {
        // The widget has no parent, so the caller must own it; the tests put it in a unique_ptr.
        // The views get a pointer to the shared log, and each tab's text equals the name its view
        // writes there.
        auto* tabs = new ZvTabWidget;
        for (int i = 0; i < modifiedMask.size(); ++i) {
            const QString name = QStringLiteral("v%1").arg(i);
            tabs->addTab(new FakeView(&log, name, modifiedMask[i] == QLatin1Char('1'), tabs), name);
        }
        return tabs;
    }

private slots:
    void initTestCase()
    {
        initUiStringMap();
        // Installed once for the whole class; init only empties the log and the two queues between
        // tests and data rows.
        setMessagePrompt(&answer);
    }

    void init()
    {
        log.clear();
        g_answers.clear();
        g_offered.clear();
    }

    void closingOneModifiedView_data()
    {
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("logged");
        QTest::newRow("cancel keeps it") << int(ZvMsgCancel) << false << QString();
        QTest::newRow("box closed keeps it") << 64 << false << QString();
        QTest::newRow("no closes without saving") << int(ZvMsgNo) << true << "v0:close";
        // Only the save is logged, though the tab goes too: after a yes there is no separate close
        // entry.
        QTest::newRow("yes saves first") << int(ZvMsgYes) << true << "v0:save";
    }

    void closingOneModifiedView()
    {
        QFETCH(int, reply);
        QFETCH(bool, closed);
        QFETCH(QString, logged);
        std::unique_ptr<ZvTabWidget> tabs(make("1"));
        g_answers = {reply};
        tabs->closeWidgetAt(0);
        QCOMPARE(g_offered, QList<int>{ZvMsgYes | ZvMsgNo | ZvMsgCancel});
        QCOMPARE(tabs->count(), closed ? 0 : 1);
        QCOMPARE(log.join(','), logged);
    }

    void unmodifiedViewClosesWithoutPrompt()
    {
        std::unique_ptr<ZvTabWidget> tabs(make("0"));
        // A QPointer turns null when its object is destroyed. No event loop runs before the check,
        // so a deletion put off with deleteLater would fail here.
        QPointer<QWidget> view = tabs->widget(0);
        tabs->closeWidgetAt(0);
        QVERIFY(g_offered.isEmpty());
        QVERIFY(view.isNull()); // deleted, not only removed
        QCOMPARE(log, QStringList{"v0:close"});
    }

    void noToAllClosesEveryViewWithOnePrompt()
    {
        std::unique_ptr<ZvTabWidget> tabs(make("11111"));
        g_answers = {ZvMsgNoToAll};
        // -1 matches no tab index, so no view is spared.
        QVERIFY(tabs->closeAllViews(-1));
        QCOMPARE(g_offered.size(), 1);
        QCOMPARE(g_offered[0], 0x4F); // above index 0: the "to all" answers too
        QCOMPARE(tabs->count(), 0);
        // Views close from the last index down, so removing one does not shift those still to be
        // visited.
        QCOMPARE(log.join(','), QString("v4:close,v3:close,v2:close,v1:close,v0:close"));
    }

    void yesToAllAsksEarlierUnmodifiedViewsToSave()
    {
        std::unique_ptr<ZvTabWidget> tabs(make("001"));
        // Only v2 is modified and prompts. Its standing yes then also applies to v1 and v0, which
        // log a save although they have no changes.
        g_answers = {ZvMsgYesToAll};
        QVERIFY(tabs->closeAllViews(-1));
        QCOMPARE(log.join(','), QString("v2:save,v1:save,v0:save"));
    }

    void cancelAtSecondPromptLeavesTheRestOpen()
    {
        std::unique_ptr<ZvTabWidget> tabs(make("111"));
        // v2 takes the no and closes, v1 takes the cancel and ends the run with false, and v0 is
        // never asked.
        g_answers = {ZvMsgNo, ZvMsgCancel};
        QVERIFY(!tabs->closeAllViews(-1));
        QCOMPARE(log, QStringList{"v2:close"});
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QString("v0"));
        QCOMPARE(tabs->tabText(1), QString("v1"));
    }

    void lastPromptAtIndexZeroOffersNoStandingAnswer()
    {
        std::unique_ptr<ZvTabWidget> tabs(make("1"));
        g_answers = {ZvMsgNo};
        QVERIFY(tabs->closeAllViews(-1));
        // This is 0x4F without the 0x0C of the two "to all" answers, which have no use when no
        // view is left to ask about.
        QCOMPARE(g_offered, QList<int>{0x43});
    }

    void closeOthersKeepsTheExceptedView()
    {
        std::unique_ptr<ZvTabWidget> tabs(make("000"));
        // The current tab is the one spared. The middle one is chosen so that tabs on both sides
        // must close; v1 then moves from index 1 to 0.
        tabs->setCurrentIndex(1);
        tabs->onCloseOtherAct();
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QString("v1"));
    }

    void viewThatFailsToSaveKeepsItsTabAndStopsTheClose()
    {
        std::unique_ptr<ZvTabWidget> tabs(make("11"));
        // The cast holds because make adds nothing but FakeView pages. The flag must be set before
        // closing starts, and on v1, which is visited first: v0 then stays out of the log because
        // the failed save ended the loop.
        static_cast<FakeView*>(tabs->widget(1))->closes = false; // the save was cancelled
        g_answers = {ZvMsgYes};
        QVERIFY(!tabs->closeAllViews(-1));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(log, QStringList{"v1:save"});
    }

    void pagesThatAreNoViewsAreLeftAlone()
    {
        ZvTabWidget tabs;
        tabs.addTab(new QWidget, QStringLiteral("plain"));
        // True means that no view refused to close, not that the widget is empty: the plain page
        // is still there.
        QVERIFY(tabs.closeAllViews(-1));
        tabs.closeWidgetAt(0);
        QCOMPARE(tabs.count(), 1);
    }

    void titleMark_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("expected");
        QTest::newRow("marks") << "3" << true << "3*";
        QTest::newRow("not twice") << "3*" << true << "3*";
        QTest::newRow("unmark removes every star") << "a*b*" << false << "ab";
        QTest::newRow("empty title untouched") << "" << true << "";
    }

    void titleMark()
    {
        QFETCH(QString, title);
        QFETCH(bool, modified);
        QFETCH(QString, expected);
        ZvTabWidget tabs;
        tabs.addTab(new QWidget, title);
        // Acts on the current tab; QTabWidget makes the first page added current, so no index has
        // to be set.
        tabs.setCurrentTabModified(modified);
        QCOMPARE(tabs.tabText(0), expected);
    }

    void doubleClickClosesTheTabUnderThePointerOnly()
    {
        std::unique_ptr<ZvTabWidget> tabs(make("00"));
        // Wide enough to leave bare bar to the right of two short tabs, where the first double
        // click has to land. The widget must also be shown before tabRect is read, so that the bar
        // is laid out.
        tabs->resize(600, 300);
        tabs->show();
        QVERIFY(QTest::qWaitForWindowExposed(tabs.get()));
        QTabBar* bar = tabs->tabBar();
        const QPoint empty(bar->tabRect(1).right() + 20, bar->height() / 2); // past the last tab
        QCOMPARE(bar->tabAt(empty), -1);
        QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, empty);
        // Checked before the second click, so a close caused by the empty area cannot be mistaken
        // for the one on v1.
        QCOMPARE(tabs->count(), 2);
        QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(log, QStringList{"v1:close"});
    }
};

QTEST_MAIN(TestTabWidget)
#include "tst_tabwidget.moc"
