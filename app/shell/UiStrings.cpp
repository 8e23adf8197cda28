/*
 * Loads the user interface texts from XML files into a map keyed by string id, and looks them up
 * and fills in their values. A language choice becomes a code, the code names a file in the i18n
 * folder, and English then fills the gaps. The shared map g_uiStrings is created and deleted here,
 * but the loading and look-up functions work on whichever map they are given. Loading reports no
 * failure: an unreadable file simply adds nothing.
 */
#include "app/shell/UiStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

UiStringMap* g_uiStrings = nullptr;

// Each code except "def" is also the stem of its XML file name. Every code that languageCodeFor
// can return appears here, so the two must be changed together.
const LanguageEntry g_languages[21] = {
    {"def", L"Default"},
    {"en", L"English"},
    {"ar", L"Arabic (العربية)"},
    {"bg", L"Bulgarian (Български)"},
    {"ca", L"Catalan (Català)"},
    {"fr", L"French (Français)"},
    {"de", L"German (Deutsch)"},
    {"id", L"Indonesian (Bahasa Indonesia)"},
    {"it", L"Italian (Italiano)"},
    {"ja", L"Japanese (日本語)"},
    {"ko", L"Korean (한국어)"},
    {"pl", L"Polish (Polski)"},
    {"pt", L"Portuguese (Português)"},
    {"ptbr", L"Portuguese Brazil (Português (Brasil))"},
    {"ru", L"Russian (Русский)"},
    {"hans", L"Simplified Chinese (简体中文)"},
    {"es", L"Spanish (Español)"},
    {"th", L"Thai (ไทย)"},
    {"hant", L"Traditional Chinese (繁體中文)"},
    {"tr", L"Turkish (Türkçe)"},
    {"uk", L"Ukrainian (Українська)"},
};

UiStringMap* initUiStringMap()
{
    // Deleting the old map invalidates earlier pointers to it and references obtained from
    // stringForId.
    delete g_uiStrings;
    g_uiStrings = new UiStringMap;
    return g_uiStrings;
}

void releaseUiStringMap()
{
    delete g_uiStrings;
    g_uiStrings = nullptr;
}

QString uiStringFolder()
{
    // The build folder keeps "i18n" beside the program's folder; an installed
    // tree keeps it in the program's data folder.
    const QString appDir = QCoreApplication::applicationDirPath();
    // The build folder's i18n takes precedence when both exist.
    const QDir installed(appDir + QStringLiteral("/" ZORVISTA_DATADIR_FROM_BINDIR "/zorvista/i18n"));
    if (!QFileInfo::exists(appDir + QStringLiteral("/../i18n")) && installed.exists())
        return installed.absolutePath();
    // A step whose folder does not exist leaves the path where it was.
    QDir dir(appDir);
    // For a program in /opt/app/bin this gives /opt/app/i18n, or /opt/app if there is no such
    // folder.
    dir.cdUp();
    dir.cd(QStringLiteral("i18n"));
    return dir.path();
}

void loadUiStrings(UiStringMap* map, const QString& language)
{
    loadUiStringsFrom(map, uiStringFolder(), language);
}

// Entries already in the map survive unless the chosen language overwrites them, and the English
// pass never replaces them. To switch language without leftovers, start from a new map.
void loadUiStringsFrom(UiStringMap* map, const QString& folder, const QString& language)
{
    // "def" is a request for the system language, not a file name.
    const QString code = language == QLatin1String("def") ? systemLanguageCode() : language;
    const QDir dir(folder);
    loadStringTable(map, dir.filePath(code + QStringLiteral(".xml")), false);
    if (code != QLatin1String("en"))
        loadStringTable(map, dir.filePath(QStringLiteral("en.xml")), true);
}

namespace {

// A fallback entry only fills a missing key. When a key occurs in two sections, a normal load
// therefore keeps the last text and a fallback load the first.
void putEntry(UiStringMap* map, const QString& key, const QString& text, bool fallback)
{
    if (!fallback)
        map->insert(key, text);
    else if (!map->contains(key))
        map->insert(key, text);
}

} // namespace

void loadStringTable(UiStringMap* map, const QString& path, bool fallback)
{
    if (!map)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDomDocument doc;
    // The whole document is parsed before the first insert, so malformed XML leaves the map
    // untouched.
    if (!doc.setContent(&file))
        return;
    file.close();

    const QString str = QStringLiteral("str");
    const QString id = QStringLiteral("id");
    const QString val = QStringLiteral("val");
    // Only the first element of each section name is read, in this order whatever their order in
    // the file.
    for (const char* section : {"all", "string", "dialog", "menu"}) {
        const QDomNodeList found = doc.elementsByTagName(QLatin1String(section));
        if (found.isEmpty())
            continue;
        const bool dialogSection = qstrcmp(section, "dialog") == 0;
        for (QDomElement e = found.at(0).firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.tagName() == str) {
                putEntry(map, e.attribute(id), e.attribute(val), fallback);
            } else if (dialogSection && e.tagName() == QLatin1String("dlg")) {
                // Ids inside a dialog get the dialog's id in front, so different dialogs can reuse
                // them: str "7" in dlg "12" is stored as "12.7".
                const QString dialogId = e.attribute(id);
                for (QDomElement item = e.firstChildElement(str); !item.isNull();
                     item = item.nextSiblingElement(str))
                    putEntry(map, dialogId + QLatin1Char('.') + item.attribute(id), item.attribute(val), fallback);
            }
        }
    }
}

// Languages without a table entry fall back to "en". The result is never "def", so resolving "def"
// takes a single step.
QString languageCodeFor(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Arabic: return QStringLiteral("ar");
    case QLocale::Bulgarian: return QStringLiteral("bg");
    case QLocale::Catalan: return QStringLiteral("ca");
    case QLocale::French: return QStringLiteral("fr");
    case QLocale::German: return QStringLiteral("de");
    case QLocale::Indonesian: return QStringLiteral("id");
    case QLocale::Italian: return QStringLiteral("it");
    case QLocale::Japanese: return QStringLiteral("ja");
    case QLocale::Korean: return QStringLiteral("ko");
    case QLocale::Polish: return QStringLiteral("pl");
    case QLocale::Russian: return QStringLiteral("ru");
    case QLocale::Spanish: return QStringLiteral("es");
    case QLocale::Thai: return QStringLiteral("th");
    case QLocale::Turkish: return QStringLiteral("tr");
    case QLocale::Ukrainian: return QStringLiteral("uk");
    // The country alone decides the script: Taiwan gives "hant", Singapore "hans".
    case QLocale::Chinese:
        switch (locale.country()) {
        case QLocale::HongKong:
        case QLocale::Macau:
        case QLocale::Taiwan: return QStringLiteral("hant");
        default: return QStringLiteral("hans");
        }
    case QLocale::Portuguese:
        return locale.country() == QLocale::Brazil ? QStringLiteral("ptbr") : QStringLiteral("pt");
    default: return QStringLiteral("en");
    }
}

QString systemLanguageCode() { return languageCodeFor(QLocale::system()); }

// Returns a reference into the map, or to one static empty string when the map, the id or the
// entry is missing. It holds only while the map and that entry stay unchanged.
const QString& stringForId(const UiStringMap* map, const char* id)
{
    static const QString empty;
    if (!map || !id)
        return empty;
    const auto it = map->constFind(QString::fromUtf8(id));
    return it == map->constEnd() ? empty : it.value();
}

// Values are inserted as they stand; width and precision are matched but not applied. "%d/%.1f%%"
// with "3" and "7.5" becomes "3/7.5%". A conversion without a value disappears, and surplus values
// are ignored. A space is a valid flag, so a literal percent sign must be doubled: in "50% done"
// the "% d" would count as a conversion.
QString fillUiText(const QString& text, const QStringList& values)
{
    // A conversion is "%", optional flags, width, precision and length, then
    // one of d i u x X f F e E g G s c. Each takes the next value as text.
    static const QRegularExpression conversion(
        QStringLiteral("%(%|[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:hh|h|ll|l|L|z)?[diuxXfFeEgGsc])"));
    QString out;
    out.reserve(text.size());
    int next = 0;
    int pos = 0;
    // Matching runs over the original text, so a percent sign inside an inserted value is not
    // expanded again.
    for (auto it = conversion.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.midRef(pos, m.capturedStart() - pos);
        // "%%" uses up no value.
        if (m.captured(1) == QLatin1String("%"))
            out += QLatin1Char('%');
        else if (next < values.size())
            out += values[next++];
        else
            ++next;
        pos = m.capturedEnd();
    }
    // Copies what follows the last conversion, or the whole text when there was none.
    out += text.midRef(pos);
    return out;
}
