// The scale-bar dialog: its unit choice, how it reads the typed length, and
// the lengths OK refuses.
#include "app/measure/ui/ZvScaleBarDlg.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Texts of the prompts raised so far. The list outlives a single test row, so lengths() clears it
// before each dialog.
QStringList g_prompts;

// Answers a prompt at once with OK and records its text, so a refused length does not leave the
// test waiting for a click.
int answer(QWidget*, const QString& text, int, int)
{
    g_prompts.append(text);
    return ZvMsgOk;
}

// Matches by the translated caption, so the string table must be loaded first. The first match
// wins, and null comes back when no caption fits.
QPushButton* button(QWidget& dialog, const char* id)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == stringForId(g_uiStrings, id))
            return b;
    return nullptr;
}

} // namespace

class TestScaleBarDlg : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        loadUiStringsFrom(initUiStringMap(), ZEDRA_SOURCE_DIR "/app/i18n", QStringLiteral("en"));
        setMessagePrompt(&answer);
    }

    void unitChoice()
    {
        ZvScaleBarDlg withUnit(true, 2, nullptr);
        auto* combo = withUnit.findChild<QComboBox*>();
        QVERIFY(combo);
        QCOMPARE(combo->count(), 7);
        QCOMPARE(combo->itemText(0), stringForId(g_uiStrings, "IDD_CALIBRATE.pi"));
        QCOMPARE(combo->itemText(2), stringForId(g_uiStrings, "ids_um") + QString::fromUtf8("(\u00B5m)"));
        QCOMPARE(withUnit.unitIndex(), 2);
        // Without a unit choice the index passed in is dropped: 3 goes in and unitIndex() gives 0,
        // the pixel entry.
        ZvScaleBarDlg pixels(false, 3, nullptr);
        QVERIFY(!pixels.findChild<QComboBox*>());
        QCOMPARE(pixels.findChild<QLabel*>()->text(), stringForId(g_uiStrings, "IDD_CALIBRATE.pi"));
        QCOMPARE(pixels.unitIndex(), 0);
    }

    void lengths_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<float>("length");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("whole") << "50" << 50.0f << true;
        QTest::newRow("fraction") << "12.5" << 12.5f << true;
        // The escapes are the full-width forms of 1, 2, the full stop and 5, which must read as
        // 12.5.
        QTest::newRow("full-width digits") << QStringLiteral("\uFF11\uFF12\uFF0E\uFF15") << 12.5f << true;
        QTest::newRow("zero") << "0" << 0.0f << false;
        QTest::newRow("negative") << "-3" << -3.0f << false;
        QTest::newRow("no number") << "abc" << 0.0f << false;
        // Infinity is greater than zero, so a plain sign check would let it through.
        QTest::newRow("infinite") << "inf" << std::numeric_limits<float>::infinity() << false;
    }
    void lengths()
    {
        QFETCH(QString, typed);
        QFETCH(float, length);
        QFETCH(bool, accepted);
        g_prompts.clear();
        ZvScaleBarDlg dialog(true, 0, nullptr);
        dialog.findChild<QLineEdit*>()->setText(typed);
        // Read before the click, so the parsed value is checked even for lengths that OK refuses.
        QCOMPARE(dialog.length(), length);
        dialog.show();
        QTest::mouseClick(button(dialog, "ids_ok"), Qt::LeftButton);
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(dialog.isVisible(), !accepted);
        // A refusal raises exactly one prompt and leaves the dialog open; an accepted length
        // raises none.
        QCOMPARE(g_prompts, accepted ? QStringList() : QStringList{stringForId(g_uiStrings, "ids_inputv")});
    }
};

QTEST_MAIN(TestScaleBarDlg)
#include "tst_scalebardlg.moc"
