/*
 * Keeps a working copy of the naming rules in m_rules and lets the widgets edit one of its two
 * sets at a time. Each edit goes through a slot that writes one field of the shown set and redraws
 * the example path; showRuleSet runs the other way, from the record to the widgets. buildFileName
 * joins base folder, date folder, prefix, name and extension, makes the folder and steps past
 * existing files. Callers put rules in with setRules and read the edited copy back with rules().
 */
#include "app/shell/ZvSavePanel.h"

#include "app/shell/UiStrings.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString& ui(const char* id) { return stringForId(g_uiStrings, id); }

// The index is both the naming value and the row in m_naming, so the order must stay. Qt reads MM
// as month and mm as minutes, while the labels in the combo box write them the other way round.
const char* const kDatePatterns[] = {"yyMMddHHmmss", "yyyyMMddHHmmss", "yy-MM-dd-HH-mm-ss", "yyyy-MM-dd-HH-mm-ss"};

QString datePattern(int naming)
{
    return naming >= 0 && naming < 4 ? QString::fromLatin1(kDatePatterns[naming]) : QString();
}

} // namespace

ZvSavePanel::ZvSavePanel(int kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    m_browse = new QPushButton(QStringLiteral("..."));
    m_browse->setFocusPolicy(Qt::NoFocus);
    m_folder = new QLineEdit(QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
    // The field is display only: the folder changes through onBrowsePath or setRules, so no edit
    // signal is connected for it.
    m_folder->setEnabled(false);
    m_prefix = new QLineEdit;
    m_fileType = new QComboBox;
    m_subFolder = new QComboBox;
    m_naming = new QComboBox;
    m_preview = new QLabel(QStringLiteral("0001.png"));
    m_preview->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_imageRadio = new QRadioButton(ui("ids_quicksave"));
    m_videoRadio = new QRadioButton(ui("ids_record"));
    m_imageRadio->setChecked(true);

    const QString sep = QDir::separator();
    m_subFolder->addItem(ui("ids_none"));
    m_subFolder->addItem(ui("ids_date") + QStringLiteral("(YYMMDD)"));
    m_subFolder->addItem(ui("ids_year") + QStringLiteral("(YYYY)") + sep + ui("ids_month") + QStringLiteral("(MM)") +
                         sep + ui("ids_day") + QStringLiteral("(DD)"));
    // Four date rows in the order of kDatePatterns, then the running number as row 4, the value
    // buildFileName tests for.
    for (const char* e : {"yymmddHHMMSS", "yyyymmddHHMMSS", "yy-mm-dd-HH-MM-SS", "yyyy-mm-dd-HH-MM-SS"})
        m_naming->addItem(QString::fromLatin1(e));
    m_naming->addItem(ui("ids_nameformatnnnn"));
    m_naming->setCurrentIndex(4);

    auto* folderBox = new QGroupBox(ui("IDD_AUTO.dir"));
    auto* folderGrid = new QGridLayout(folderBox);
    folderGrid->setContentsMargins(10, 10, 10, 10);
    folderGrid->addWidget(new QLabel(ui("IDD_AUTO.base")), 1, 0);
    folderGrid->addWidget(m_folder, 1, 1, 1, 6);
    folderGrid->addWidget(m_browse, 1, 7);
    folderGrid->addWidget(new QLabel(ui("IDD_AUTO.sub")), 2, 0);
    folderGrid->addWidget(m_subFolder, 2, 1, 1, 7);

    auto* fileBox = new QGroupBox(ui("ids_file"));
    auto* fileGrid = new QGridLayout(fileBox);
    fileGrid->setContentsMargins(10, 10, 10, 10);
    fileGrid->addWidget(new QLabel(ui("IDD_AUTO.for")), 1, 0);
    fileGrid->addWidget(m_naming, 1, 1, 1, 7);
    fileGrid->addWidget(new QLabel(ui("IDD_AUTO.pre")), 2, 0);
    fileGrid->addWidget(m_prefix, 2, 1, 1, 7);
    fileGrid->addWidget(new QLabel(ui("ids_ftype")), 3, 0);
    fileGrid->addWidget(m_fileType, 3, 1, 1, 7);

    auto* layout = new QVBoxLayout(this);
    if (m_kind != 0) {
        layout->addSpacing(1);
        layout->addWidget(m_imageRadio);
        layout->addWidget(m_videoRadio);
    } else {
        m_imageRadio->hide();
        m_videoRadio->hide();
    }
    layout->addSpacing(1);
    layout->addWidget(folderBox);
    layout->addSpacing(2);
    layout->addWidget(fileBox);
    layout->addSpacing(2);
    layout->addWidget(m_preview);
    layout->addStretch(1);

    // Fills the widgets before the signals are connected, so setting up writes nothing into
    // m_rules.
    showRuleSet(true);

    connect(m_subFolder, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ZvSavePanel::onCurSubPathChanged);
    connect(m_naming, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ZvSavePanel::onCurRulesChanged);
    connect(m_fileType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ZvSavePanel::onCurTypeChanged);
    connect(m_prefix, &QLineEdit::textChanged, this, &ZvSavePanel::onCurPrefixChanged);
    connect(m_browse, &QPushButton::clicked, this, &ZvSavePanel::onBrowsePath);
    connect(m_imageRadio, &QRadioButton::clicked, this, &ZvSavePanel::onImageClicked);
    connect(m_videoRadio, &QRadioButton::clicked, this, &ZvSavePanel::onVideoClicked);
}

bool ZvSavePanel::imageShown() const { return m_kind == 0 || m_imageRadio->isChecked(); }

// Returns a reference into m_rules, so the slots change the record itself.
SaveRuleSet& ZvSavePanel::shownSet() { return imageShown() ? m_rules.image : m_rules.video; }

void ZvSavePanel::setRules(const SaveNamingRules& rules)
{
    m_rules = rules;
    showRuleSet(imageShown());
}

SaveNamingRules ZvSavePanel::rules() const { return m_rules; }

// The result starts with a slash so that it can be appended to a base folder; rule 0 or an unknown
// rule gives an empty text. Rule 1 makes one folder, rule 2 three nested ones.
QString ZvSavePanel::subFolderName(const SaveRuleSet& s) const
{
    const QDate date = now().date();
    switch (s.subFolder) {
    case 1: return QLatin1Char('/') + date.toString(QStringLiteral("yyMMdd"));
    case 2:
        return QLatin1Char('/') + date.toString(QStringLiteral("yy")) + QLatin1Char('/') +
               date.toString(QStringLiteral("MM")) + QLatin1Char('/') + date.toString(QStringLiteral("dd"));
    default: return {};
    }
}

QString ZvSavePanel::folderPath(bool video) const { return set(video).folder + subFolderName(set(video)); }

QString ZvSavePanel::exampleName(int naming) const
{
    const QString pattern = datePattern(naming);
    return pattern.isEmpty() ? QStringLiteral("0001") : now().toString(pattern);
}

// Type 0 and unknown image types give .jpg. For video any type but 0 gives .ser; the combo box
// offers only row 0, so such a value comes from the record.
QString ZvSavePanel::appendExtension(bool video, const QString& base) const
{
    const int type = set(video).fileType;
    if (video)
        return base + (type == 0 ? QStringLiteral(".mp4") : QStringLiteral(".ser"));
    switch (type) {
    case 1: return base + QStringLiteral(".png");
    case 2: return base + QStringLiteral(".tif");
    case 3: return base + QStringLiteral(".fits");
    default: return base + QStringLiteral(".jpg");
    }
}

// Tries the plain name, then a number in brackets before the extension: a.png, a(1).png, a(2).png.
// Nothing is created here, so the same name comes back until the caller has written the file.
QString ZvSavePanel::uniqueFileName(bool video, const QString& base) const
{
    QString candidate = appendExtension(video, base);
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = appendExtension(video, base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')'));
    return candidate;
}

// Example: folder /img, subfolder rule 0, prefix a_, naming 4, image type 1 and m_counter 6 give
// /img/a_0007.png, or /img/a_0007(1).png if that exists.
QString ZvSavePanel::buildFileName(bool video)
{
    shownSet().subFolder = m_subFolder->currentIndex();
    updatePreview();

    const SaveRuleSet& s = set(video);
    // Without a base folder a date rule would put its folders at the root of
    // the file system: there is no folder to make.
    if (s.folder.trimmed().isEmpty())
        return {};
    const QString folder = folderPath(video);
    // mkpath makes missing parents too and succeeds if the folder is already there. Leaving here,
    // before the name is made, uses up no running number.
    if (!QDir().mkpath(folder))
        return {};

    // Both sets share the counter, which moves only for naming 4. The number has at least four
    // digits, so 9999 is followed by 10000.
    QString name;
    if (s.naming >= 0 && s.naming < 4)
        name = now().toString(datePattern(s.naming));
    else if (s.naming == 4)
        name = QString::asprintf("%04d", ++m_counter);
    return uniqueFileName(video, folder + QLatin1Char('/') + s.prefix + name);
}

QString ZvSavePanel::previewText() const { return m_preview->text(); }

// Takes the same folder and extension steps as buildFileName but makes no folder and leaves the
// counter alone, so it can run on each edit.
void ZvSavePanel::updatePreview()
{
    const bool video = m_kind != 0 && m_videoRadio->isChecked();
    const SaveRuleSet& s = set(video);
    const QString text = appendExtension(video, folderPath(video) + QLatin1Char('/') + s.prefix + exampleName(s.naming));
    m_preview->setText(QDir::toNativeSeparators(text));
}

void ZvSavePanel::showRuleSet(bool image)
{
    const SaveRuleSet& s = image ? m_rules.image : m_rules.video;
    // Filling the widgets must not write back into the set half-way.
    const SaveRuleSet copy = s;
    {
        const QSignalBlocker b1(m_prefix), b2(m_subFolder), b3(m_naming), b4(m_fileType);
        m_folder->setText(QDir::toNativeSeparators(copy.folder));
        m_prefix->setText(copy.prefix);
        m_subFolder->setCurrentIndex(copy.subFolder >= 0 && copy.subFolder < m_subFolder->count() ? copy.subFolder : 0);
        m_naming->setCurrentIndex(copy.naming >= 0 && copy.naming < m_naming->count() ? copy.naming : -1);
        // Clearing moves the current row to -1 and adding items moves it to 0, so the stored type
        // is selected afterwards. With live signals these moves would overwrite the set's
        // fileType.
        m_fileType->clear();
        if (image)
            m_fileType->addItems({QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("tif"), QStringLiteral("fits")});
        else
            m_fileType->addItem(QStringLiteral("mp4"));
        m_fileType->setCurrentIndex(copy.fileType >= 0 && copy.fileType < m_fileType->count() ? copy.fileType : 0);
        m_fileType->setEnabled(m_fileType->count() > 1);
    }
    updatePreview();
}

void ZvSavePanel::onCurPrefixChanged(const QString& prefix)
{
    shownSet().prefix = prefix;
    updatePreview();
}

void ZvSavePanel::onCurSubPathChanged(int index)
{
    shownSet().subFolder = index;
    updatePreview();
}

void ZvSavePanel::onCurRulesChanged(int index)
{
    shownSet().naming = index;
    updatePreview();
}

void ZvSavePanel::onCurTypeChanged(int index)
{
    shownSet().fileType = index;
    updatePreview();
}

// setChecked does not emit clicked, so changing the other radio button does not call its slot in
// turn.
void ZvSavePanel::onImageClicked(bool on)
{
    m_videoRadio->setChecked(!on);
    showRuleSet(on);
}

// Here on means video, while showRuleSet takes true for image, hence the negation.
void ZvSavePanel::onVideoClicked(bool on)
{
    m_imageRadio->setChecked(!on);
    showRuleSet(!on);
}

void ZvSavePanel::onBrowsePath()
{
    QString start = m_folder->text();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(imageShown() ? QStandardPaths::PicturesLocation
                                                              : QStandardPaths::MoviesLocation);
    // Cancelling returns an empty string and keeps the folder. The record stores the path as Qt
    // returns it; only the display uses native separators.
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), start, QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty()) {
        m_folder->setText(QDir::toNativeSeparators(chosen));
        shownSet().folder = chosen;
    }
    updatePreview();
}
