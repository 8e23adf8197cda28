#pragma once
// The UI-string table: every text of the user interface, looked up by id
// ("ids_..." or a dialog item key: dialog id, "." and item id), loaded from one XML
// file per language with "en.xml" filling the ids the chosen file lacks.

#include <QMap>
#include <QString>
#include <QStringList>

using UiStringMap = QMap<QString, QString>;

extern UiStringMap* g_uiStrings;

struct LanguageEntry {
    const char* code;
    const wchar_t* name;
};

extern const LanguageEntry g_languages[21];

// Creates the process's map and publishes it in g_uiStrings.
UiStringMap* initUiStringMap();
// Releases the map made by initUiStringMap.
void releaseUiStringMap();

// Folder of the language files: "i18n" beside the program's folder.
QString uiStringFolder();

// Fills the map for a language code ("def" follows the system's locale).
void loadUiStrings(UiStringMap* map, const QString& language);
void loadUiStringsFrom(UiStringMap* map, const QString& folder, const QString& language);

// Reads one file. fallback false: entries replace what the map holds;
// fallback true: entries only fill ids the map lacks.
void loadStringTable(UiStringMap* map, const QString& path, bool fallback);

// The language code that "def" stands for, for the system's or a given locale.
QString systemLanguageCode();
class QLocale;
QString languageCodeFor(const QLocale& locale);

// The text of an id, or one shared empty text when the map has none.
const QString& stringForId(const UiStringMap* map, const char* id);

// Puts the values, already formatted by the caller, in place of the text's
// printf-style conversions ("%s", "%d", "%.0f" ...) in order; "%%" becomes
// "%", a conversion without a value becomes empty. Texts come from language
// files, so they are never handed to printf: anything else ("%n") stays.
QString fillUiText(const QString& text, const QStringList& values);
