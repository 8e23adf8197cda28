// Automatic file names: naming and sub-folder rules, folders made, clashes.
#include "app/shell/ZvSavePanel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives a ZvSavePanel its naming rules and compares the paths that buildFileName() returns, along
// with the folders it makes on the way. Names are built from a prefix, then a date or a running
// number, and a suffix in brackets when the file is already there. The panel's counter moves on
// with each numbered name, so the order of calls inside a test matters. This fixed moment is
// handed to panels through setClock(), which makes the dated names repeatable.
const QDateTime kWhen(QDate(2025, 5, 29), QTime(14, 3, 7));

// Creates an empty file, which is closed when f goes out of scope. QVERIFY returns from this
// helper only, so after a failure the calling test is marked failed but runs on.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Fills the image and the video set alike. Sub-folder rule 0 means none, 1 a single folder such as
// 250529, and 2 nested folders such as 25/05/29. Naming rules 0 to 3 are date formats and 4 is the
// counter.
SaveNamingRules rulesIn(const QString& folder, int sub, const QString& prefix, int naming, int type)
{
    SaveNamingRules r;
    r.image = {folder, sub, prefix, naming, type};
    r.video = {folder, sub, prefix, naming, type};
    return r;
}

} // namespace

class TestSavePanel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Removes the folder with its contents before making it again, so files from an earlier data
    // row cannot cause a clash suffix. The parent folder is shared by the tests, so each passes
    // its own name.
    QString base(const char* name)
    {
        const QString p = m_dir.filePath(name);
        QDir(p).removeRecursively();
        QDir().mkpath(p);
        return p;
    }

private slots:
    void dateAndTimeNames_data()
    {
        QTest::addColumn<int>("naming");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("yyMMddHHmmss jpg") << 0 << 0 << "img_250529140307.jpg";
        QTest::newRow("yyyyMMddHHmmss png") << 1 << 1 << "img_20250529140307.png";
        QTest::newRow("yy-MM-dd-HH-mm-ss tif") << 2 << 2 << "img_25-05-29-14-03-07.tif";
        QTest::newRow("yyyy-MM-dd-HH-mm-ss fits") << 3 << 3 << "img_2025-05-29-14-03-07.fits";
        QTest::newRow("unknown type is jpg") << 0 << 9 << "img_250529140307.jpg";
        QTest::newRow("unknown rule names by prefix alone") << 7 << 0 << "img_.jpg";
    }

    void dateAndTimeNames()
    {
        QFETCH(int, naming);
        QFETCH(int, type);
        QFETCH(QString, name);
        const QString folder = base("dates");
        ZvSavePanel panel(1);
        panel.setClock([] { return kWhen; });
        panel.setRules(rulesIn(folder, 0, "img_", naming, type));
        QCOMPARE(panel.buildFileName(false), folder + "/" + name);
    }

    void subFolderRulesMakeTheirFolders()
    {
        const QString folder = base("sub");
        ZvSavePanel panel(1);
        panel.setClock([] { return kWhen; });
        panel.setRules(rulesIn(folder, 2, "", 4, 0));
        QCOMPARE(panel.buildFileName(false), folder + "/25/05/29/0001.jpg");
        QVERIFY(QDir(folder + "/25/05/29").exists());
        // New rules do not restart the counter: the name built before took 0001, so this one is
        // 0002 although the folder has changed.
        panel.setRules(rulesIn(folder, 1, "", 4, 0));
        QCOMPARE(panel.buildFileName(false), folder + "/250529/0002.jpg");
    }

    void counterIsSharedAndRunsPastFourDigits()
    {
        const QString folder = base("counter");
        ZvSavePanel panel(1);
        panel.setRules(rulesIn(folder, 0, "", 4, 0));
        QCOMPARE(panel.buildFileName(false), folder + "/0001.jpg");
        // Pictures and videos draw on the same counter, so the video gets 0002.
        QCOMPARE(panel.buildFileName(true), folder + "/0002.mp4");
        // Uses up the numbers 3 to 9999. The next one, 10000, shows that four digits are a least
        // width and not a limit.
        for (int i = 3; i < 10000; ++i)
            panel.buildFileName(true);
        QCOMPARE(panel.buildFileName(false), folder + "/10000.jpg");
        ZvSavePanel other(0);
        other.setRules(rulesIn(folder, 0, "", 4, 0));
        QCOMPARE(other.buildFileName(false), folder + "/0001.jpg"); // each panel counts for itself
    }

    void existingFilesAreNeverOverwritten()
    {
        const QString folder = base("clash");
        touch(folder + "/0001.jpg");
        ZvSavePanel panel(1);
        panel.setRules(rulesIn(folder, 0, "", 4, 0));
        QCOMPARE(panel.buildFileName(false), folder + "/0001(1).jpg");
        touch(folder + "/0001(1).jpg");
        // A fresh panel counts from 0001 again and now meets both 0001.jpg and 0001(1).jpg, so the
        // suffix goes up to (2).
        ZvSavePanel again(1);
        again.setRules(rulesIn(folder, 0, "", 4, 0));
        QCOMPARE(again.buildFileName(false), folder + "/0001(2).jpg");

        // Two names within one second differ by the suffix once the first exists.
        ZvSavePanel dated(1);
        dated.setClock([] { return kWhen; });
        dated.setRules(rulesIn(folder, 0, "", 0, 0));
        const QString first = dated.buildFileName(false);
        touch(first);
        // The clock has not moved, so the rule gives the same name again. Only the file made by
        // touch() brings the suffix.
        QCOMPARE(dated.buildFileName(false), folder + "/250529140307(1).jpg");
    }

    void videoTypesAndExtensions()
    {
        const QString folder = base("video");
        ZvSavePanel panel(1);
        SaveNamingRules r = rulesIn(folder, 0, "v", 4, 0);
        // Only the video type differs, so the .ser extension must come from the video set.
        r.video.fileType = 1;
        panel.setRules(r);
        QCOMPARE(panel.buildFileName(true), folder + "/v0001.ser");
        QCOMPARE(panel.rules().video.fileType, 1); // the one-entry combo box leaves it alone
    }

    void noFolderMeansNoName_data()
    {
        QTest::addColumn<int>("sub");
        QTest::newRow("no sub-folder") << 0;
        QTest::newRow("date sub-folder") << 1;
        QTest::newRow("nested date sub-folders") << 2;
    }

    void noFolderMeansNoName()
    {
        // An empty folder never turns into folders at the root of the file system.
        QFETCH(int, sub);
        ZvSavePanel panel(1);
        panel.setClock([] { return kWhen; });
        panel.setRules(rulesIn("", sub, "", 4, 0));
        QVERIFY(panel.buildFileName(false).isEmpty());
        QVERIFY(!QDir("/250529").exists());
        QVERIFY(!QDir("/25/05/29").exists());
    }

    void aFolderThatCannotBeMadeGivesNoName()
    {
        const QString folder = base("blocked");
        // A plain file stands where the folder should be, so the date sub-folder below it cannot
        // be created.
        touch(folder + "/file");
        ZvSavePanel panel(1);
        panel.setRules(rulesIn(folder + "/file", 1, "", 4, 0));
        QVERIFY(panel.buildFileName(false).isEmpty());
    }

    void editsGoIntoTheShownSet()
    {
        ZvSavePanel panel(1);
        panel.setClock([] { return kWhen; });
        panel.setRules(rulesIn("/pics", 0, "", 4, 0));
        auto combos = panel.findChildren<QComboBox*>();
        QComboBox* naming = nullptr;
        // The naming list is known by its five entries, one for each of the rules 0 to 4. Another
        // box with five entries would be picked up here too, the last one found winning.
        for (auto* c : combos)
            if (c->count() == 5)
                naming = c;
        QVERIFY(naming);
        // The image set is the one shown at first, so the change must reach image.naming and leave
        // the video set at 4.
        naming->setCurrentIndex(1);
        QCOMPARE(panel.rules().image.naming, 1);
        QCOMPARE(panel.rules().video.naming, 4);
        QCOMPARE(panel.previewText(), QDir::toNativeSeparators("/pics/20250529140307.jpg"));
        auto radios = panel.findChildren<QRadioButton*>();
        QCOMPARE(radios.size(), 2);
        // Switching sets brings back the video set's own rule, the counter, so the preview turns
        // from a date to 0001.
        radios[1]->click(); // the video set
        QCOMPARE(panel.previewText(), QDir::toNativeSeparators("/pics/0001.mp4"));
    }
};

QTEST_MAIN(TestSavePanel)
#include "tst_savepanel.moc"
