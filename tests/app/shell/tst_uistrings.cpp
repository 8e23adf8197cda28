// The UI-string table: file format, language choice and fall-back, lookups,
// and the shipped language files.
#include "app/shell/UiStrings.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests how UI strings are loaded into a map and looked up, how placeholders are filled and how a
// locale picks a language. initTestCase writes small XML files to a temporary folder; the loading
// tests read them into maps of their own, so they share the files but no results.
// loadUiStringsFrom takes the chosen language and lets English fill the gaps, while
// loadStringTable reads a single file and, with true as its last argument, keeps entries already
// in the map. The last test turns to the source tree and holds the shipped files and the ids
// quoted in the code against the English table.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // On failure QVERIFY returns from this helper only: the test is marked as failed, but
    // initTestCase goes on to the next file.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// ids_twice has two values to show which entry wins, and ids_close is absent from the French text,
// so it can only come from here.
const char* kEnglish = R"(<?xml version="1.0" encoding="utf-8"?>
<lang>
  <string>
    <str id="ids_open" val="Open"/>
    <str id="ids_close" val="Close"/>
    <str id="ids_twice" val="first"/>
    <str id="ids_twice" val="second"/>
  </string>
  <dialog>
    <dlg id="IDD_AUTO"><str id="dir" val="Folder"/></dlg>
  </dialog>
</lang>)";

// Each oddity pins one loader rule: a "string" element is found even inside a wrapper, a second
// one is skipped, elements other than "str" are ignored, and entries of a "dlg" get its id and a
// dot as prefix.
const char* kFrench = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <all><str id="ids_open" val="from all"/><str id="ids_only_all" val="tout"/></all>
  <wrapper>
    <string>
      <str id="ids_open" val="Ouvrir"/>
      <str id="ids_twice" val="un"/>
      <str id="ids_twice" val="deux"/>
      <str val="no id"/>
      <other id="ids_other" val="ignored"/>
    </string>
  </wrapper>
  <string><str id="ids_late" val="ignored"/></string>
  <dialog>
    <str id="ids_in_dialog" val="dans dialog"/>
    <dlg id="IDD_AUTO"><str id="dir" val="Dossier"/><str id="base" val="Base"/></dlg>
    <dlg><str id="x" val="sans id"/></dlg>
  </dialog>
  <menu><str id="ids_menu" val="Menu"/></menu>
</root>)";

} // namespace

class TestUiStrings : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        writeFile(m_dir.filePath("en.xml"), kEnglish);
        writeFile(m_dir.filePath("fr.xml"), kFrench);
        // Only the closing root tag is missing, so ids_open is there to be read by a loader that
        // accepts partial files.
        writeFile(m_dir.filePath("de.xml"), "<lang><string><str id='ids_open' val='Offnen'/>"); // not well-formed
    }

    void chosenLanguageWinsAndEnglishFillsTheRest()
    {
        UiStringMap map;
        loadUiStringsFrom(&map, m_dir.path(), "fr");
        QCOMPARE(stringForId(&map, "ids_open"), QString("Ouvrir")); // "string" replaces "all"
        QCOMPARE(stringForId(&map, "ids_close"), QString("Close")); // from en.xml
        QCOMPARE(stringForId(&map, "ids_twice"), QString("deux"));  // later entry of the chosen file wins
        QCOMPARE(stringForId(&map, "ids_only_all"), QString("tout"));
        QCOMPARE(stringForId(&map, "ids_in_dialog"), QString("dans dialog"));
        QCOMPARE(stringForId(&map, "IDD_AUTO.dir"), QString("Dossier"));
        QCOMPARE(stringForId(&map, "IDD_AUTO.base"), QString("Base"));
        // A "dlg" without an id leaves an empty prefix, but the dot stays in the key.
        QCOMPARE(stringForId(&map, ".x"), QString("sans id"));
        QCOMPARE(stringForId(&map, "ids_menu"), QString("Menu"));
        QVERIFY(!map.contains("ids_late")); // only the first "string" element counts
        QVERIFY(!map.contains("ids_other"));
        // An entry without an id is not dropped; it is stored under the empty key.
        QCOMPARE(stringForId(&map, ""), QString("no id"));
    }

    void englishAloneKeepsItsFirstEntryOnlyWhenFilling()
    {
        UiStringMap en;
        // English is the chosen language here, so it is read in replacing mode and the later entry
        // wins.
        loadUiStringsFrom(&en, m_dir.path(), "en");
        QCOMPARE(stringForId(&en, "ids_twice"), QString("second")); // read once, replacing
        UiStringMap filled;
        // The map starts empty, so "first" goes in, and the second entry then finds its id taken.
        loadStringTable(&filled, m_dir.filePath("en.xml"), true);
        QCOMPARE(stringForId(&filled, "ids_twice"), QString("first"));
    }

    void brokenOrMissingFilesLoadNothing()
    {
        UiStringMap map;
        loadUiStringsFrom(&map, m_dir.path(), "de");
        // The broken file gives nothing, not even the ids_open it contains, and English fills in.
        QCOMPARE(stringForId(&map, "ids_open"), QString("Open"));
        UiStringMap none;
        // Neither fr.xml nor en.xml exists under this path, so the map stays empty and lookups
        // give empty text.
        loadUiStringsFrom(&none, m_dir.filePath("missing"), "fr");
        QVERIFY(none.isEmpty());
        QVERIFY(stringForId(&none, "ids_open").isEmpty());
    }

    void missingIdsShareOneEmptyText()
    {
        UiStringMap map;
        // Held as references because the addresses are compared below; copies would each have
        // their own. The second lookup also shows that a null map is accepted.
        const QString& a = stringForId(&map, "ids_nothing");
        const QString& b = stringForId(nullptr, "ids_else");
        QVERIFY(a.isEmpty());
        QCOMPARE(&a, &b);
    }

    void placeholdersAreFilledWithoutFormatting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("result");
        QTest::newRow("two in order") << "from %s to %s" << QStringList{"1 ms", "2 s"} << "from 1 ms to 2 s";
        // %n and %p are copied as they stand and use up no value, so %s gets "a" and %d gets "5";
        // %% becomes a single percent sign.
        QTest::newRow("no printf behind it") << "%n %p %s %d%%" << QStringList{"a", "5"} << "%n %p a 5%";
        QTest::newRow("numbers formatted by the caller") << "%d x %d, %.0f%%" << QStringList{"640", "480", "150"}
                                                         << "640 x 480, 150%";
        // Placeholders left without a value become empty text, and surplus values, as in the last
        // row, are ignored.
        QTest::newRow("more placeholders than values") << "%s-%s-%s" << QStringList{"a"} << "a--";
        // Inserted text is not scanned again: the "%s" put in first stays, and "b" goes to the
        // second placeholder.
        QTest::newRow("values with specifiers") << "%s %s" << QStringList{"%s", "b"} << "%s b";
        QTest::newRow("no placeholder") << "plain" << QStringList{"x"} << "plain";
    }

    void placeholdersAreFilledWithoutFormatting()
    {
        // Language files are outside input: their texts never reach printf.
        QFETCH(QString, text);
        QFETCH(QStringList, args);
        QFETCH(QString, result);
        QCOMPARE(fillUiText(text, args), result);
    }

    void defaultFollowsTheSystemLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("code");
        QTest::newRow("Portuguese Brazil") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "ptbr";
        QTest::newRow("Portuguese") << QLocale(QLocale::Portuguese, QLocale::Portugal) << "pt";
        QTest::newRow("Chinese Taiwan") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "hant";
        QTest::newRow("Chinese Hong Kong") << QLocale(QLocale::Chinese, QLocale::HongKong) << "hant";
        QTest::newRow("Chinese China") << QLocale(QLocale::Chinese, QLocale::China) << "hans";
        // A language without a table of its own falls back to English.
        QTest::newRow("Dutch") << QLocale(QLocale::Dutch, QLocale::Netherlands) << "en";
        // The territory does not matter for German, unlike for Portuguese and Chinese above.
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Austria) << "de";
        QTest::newRow("Ukrainian") << QLocale(QLocale::Ukrainian, QLocale::Ukraine) << "uk";
    }

    void defaultFollowsTheSystemLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, code);
        QCOMPARE(languageCodeFor(locale), code);
    }

    void defaultReadsTheSystemLanguagesFile()
    {
        UiStringMap byDefault, bySystem;
        loadUiStringsFrom(&byDefault, m_dir.path(), "def");
        // The system language differs between machines, so two loads are compared instead of fixed
        // texts. If the folder has no file for it, English still fills both maps.
        loadUiStringsFrom(&bySystem, m_dir.path(), systemLanguageCode());
        QCOMPARE(byDefault, bySystem);
        // Two empty maps would be equal as well, so the comparison alone proves little.
        QVERIFY(!byDefault.isEmpty());
    }

    void shippedFilesAreCompleteAndWellFormed()
    {
        const QString folder = QStringLiteral(ZEDRA_SOURCE_DIR "/app/i18n");
        UiStringMap en;
        loadStringTable(&en, folder + "/en.xml", false);
        // The load itself reports nothing here, so the size shows whether en.xml was read.
        QVERIFY(en.size() > 300);

        // Every code of the language table but "def" has a file that parses,
        // with no id that English lacks.
        QCOMPARE(int(std::size(g_languages)), 21);
        for (const LanguageEntry& lang : g_languages) {
            if (qstrcmp(lang.code, "def") == 0)
                continue;
            QFile f(folder + "/" + lang.code + ".xml");
            QVERIFY2(f.open(QIODevice::ReadOnly), lang.code);
            QDomDocument doc;
            // Parsed separately because the loader takes nothing from a broken file: the map would
            // be empty and the loop below would pass without checking an id.
            QVERIFY2(doc.setContent(&f), lang.code);
            UiStringMap m;
            loadStringTable(&m, f.fileName(), false);
            // Checked in one direction only: an id that a language lacks is filled from English at
            // load time, but one that English lacks has no fall-back.
            for (auto it = m.cbegin(); it != m.cend(); ++it)
                QVERIFY2(en.contains(it.key()), qPrintable(QString(lang.code) + ": " + it.key()));
        }

        // Every id the application's sources quote has an English text.
        const QRegularExpression quoted(QStringLiteral("\"((ids_[A-Za-z0-9_]+)|(IDD_[A-Z0-9_]+\\.[A-Za-z0-9_]+))\""));
        QDirIterator it(QStringLiteral(ZEDRA_SOURCE_DIR "/app"), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList missing;
        while (it.hasNext()) {
            QFile src(it.next());
            QVERIFY(src.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(src.readAll());
            // Capture 1 is the id without its quotes. "IDD_AUTO.dir" matches, but a bare
            // "IDD_AUTO" does not, because a dialog id needs a dot and an entry name.
            for (auto m = quoted.globalMatch(text); m.hasNext();) {
                const QString id = m.next().captured(1);
                // Ids are gathered without duplicates and checked after all files are read, so one
                // failure lists every missing id.
                if (!en.contains(id) && !missing.contains(id))
                    missing << id;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }
};

QTEST_GUILESS_MAIN(TestUiStrings)
#include "tst_uistrings.moc"
