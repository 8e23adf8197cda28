// The message box: buttons in their order, the default button and results.
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Reads the buttons from left to right as laid out. findChildren returns them in child order,
// which need not be the order on screen, so they are sorted by x; the box must have been shown for
// x to mean anything.
QStringList buttonTexts(const ZvMessageBox& box)
{
    QStringList texts;
    QList<ZvMessageButton*> buttons = box.findChildren<ZvMessageButton*>();
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    for (auto* b : buttons)
        texts << b->text();
    return texts;
}

// Runs the box and acts on it once it is shown.
int runWith(ZvMessageBox& box, std::function<void(ZvMessageBox&)> act)
{
    // The timer fires inside the event loop of run(), when the box is up. Capturing by reference
    // holds because run() does not return before the box is finished.
    QTimer::singleShot(0, &box, [&] { act(box); });
    return box.run();
}

} // namespace

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The map must exist before the fixed texts go in. They replace its entries, so the
        // expected labels do not depend on the language of the machine.
        initUiStringMap();
        const char* ids[][2] = {{"ids_yes", "Yes"}, {"ids_no", "No"}, {"IDD_PROMTSAVE.yes", "Yes to all"},
                                {"IDD_PROMTSAVE.no", "No to all"}, {"IDD_SFT.con", "Convert"},
                                {"ids_cancel", "Cancel"}, {"ids_ok", "OK"}, {"IDD_SFT.res", "Keep"}};
        for (auto& p : ids)
            g_uiStrings->insert(p[0], p[1]);
    }
    void cleanupTestCase() { releaseUiStringMap(); }

    void buttonsFollowTheirFixedOrder_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("texts");
        // Each button is one bit: 0x43 is 0x01 for Yes, 0x02 for No and 0x40 for Cancel. The next
        // row adds 0x04 and 0x08 for the two "to all" buttons.
        QTest::newRow("yes no cancel") << 0x43 << QStringList{"Yes", "No", "Cancel"};
        QTest::newRow("save prompt with all") << 0x4F << QStringList{"Yes", "No", "Yes to all", "No to all", "Cancel"};
        // The order on screen is fixed by the box and is not simply that of the labels asked for:
        // Cancel stands between Convert and Keep here, but before OK in the next row.
        QTest::newRow("file type question") << 0x70 << QStringList{"Convert", "Cancel", "Keep"};
        QTest::newRow("ok cancel") << 0xC0 << QStringList{"Cancel", "OK"};
        // 0x780 is 0x80 plus 0x700; only the 0x80 part gives a button, the OK.
        QTest::newRow("high bits make no button") << 0x780 << QStringList{"OK"};
        QTest::newRow("none") << 0 << QStringList{};
    }

    void buttonsFollowTheirFixedOrder()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, texts);
        ZvMessageBox box(nullptr, "text", buttons, 0x02);
        box.show();
        QCOMPARE(buttonTexts(box), texts);
        QCOMPARE(box.windowTitle(), QString("Zorvista"));
        QVERIFY(!(box.windowFlags() & Qt::WindowContextHelpButtonHint));
        box.hide();
    }

    void enterPressesTheDefaultButton()
    {
        ZvMessageBox box(nullptr, "Save?", 0x43, 0x02);
        QCOMPARE(runWith(box, [](ZvMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }), 0x02);
    }

    void clickedButtonGivesItsFlag()
    {
        ZvMessageBox box(nullptr, "Save?", 0x43, 0x02);
        const int r = runWith(box, [](ZvMessageBox& b) {
            // The button is found by its flag and not by its label, since the flag is also what
            // run() must return.
            for (auto* btn : b.findChildren<ZvMessageButton*>())
                if (btn->flag == 0x01)
                    QTest::mouseClick(btn, Qt::LeftButton);
        });
        QCOMPARE(r, 0x01);
    }

    // 64 is 0x40, the flag of Cancel. It is the result even when the box has no Cancel button, so
    // callers can treat every dismissal as a cancel.
    void closingWithoutAButtonGivesSixtyFour_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::newRow("ok only") << 0x80;
        QTest::newRow("no buttons") << 0;
    }

    void closingWithoutAButtonGivesSixtyFour()
    {
        QFETCH(int, buttons);
        ZvMessageBox escaped(nullptr, "text", buttons, 0x80);
        QCOMPARE(runWith(escaped, [](ZvMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }), 64);
        ZvMessageBox closed(nullptr, "text", buttons, 0x80);
        QCOMPARE(runWith(closed, [](ZvMessageBox& b) { b.close(); }), 64);
    }

    void aDefaultOutsideTheSetLeavesNoDefaultButton()
    {
        // 0x80 is not part of 0x03, so no button may react to Enter by default. QDialog would
        // otherwise make its push buttons auto-default, and Enter could answer a question by
        // accident.
        ZvMessageBox box(nullptr, "Calibrate?", 0x03, 0x80);
        for (auto* b : box.findChildren<ZvMessageButton*>()) {
            QVERIFY(!b->autoDefault());
            QVERIFY(!b->isDefault());
        }
        // The counterpart: with a default inside the set, that button alone is auto-default.
        ZvMessageBox withDefault(nullptr, "Save?", 0x43, 0x02);
        for (auto* b : withDefault.findChildren<ZvMessageButton*>())
            QCOMPARE(b->autoDefault(), b->flag == 0x02);
    }

    void longTextWrapsInsteadOfWidening()
    {
        // About 2000 characters, far too many for one line within the 1000 pixels allowed below.
        ZvMessageBox box(nullptr, QString("word ").repeated(400), 0x80, 0x80);
        auto* label = box.findChild<QLabel*>();
        QVERIFY(label);
        QVERIFY(label->wordWrap());
        QVERIFY(box.sizeHint().width() < 1000);
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
