#pragma once
// Shows and edits a SaveNamingRules record and makes the next automatic file
// name from it. Kind 1 offers both the image and the video set; kind 0 only
// the image set.

#include "app/shell/SaveNamingRules.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class ZvSavePanel : public QWidget {
    Q_OBJECT
public:
    explicit ZvSavePanel(int kind, QWidget* parent = nullptr);

    void setRules(const SaveNamingRules& rules);
    SaveNamingRules rules() const;
    // The running number starts again (a new time-lapse series).
    void resetCounter() { m_counter = 0; }

    // Full path of the next file of the image (false) or video (true) set,
    // its folder created; empty when no folder can be made.
    QString buildFileName(bool video);

    // The clock the names are made from (the local time unless replaced).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    QString folderPath(bool video) const;
    QString subFolderName(const SaveRuleSet& set) const;
    QString exampleName(int naming) const;
    QString appendExtension(bool video, const QString& base) const;
    QString uniqueFileName(bool video, const QString& base) const;
    void showRuleSet(bool image);
    void updatePreview();

    QString previewText() const;

public slots:
    void onBrowsePath();
    void onCurPrefixChanged(const QString& prefix);
    void onCurSubPathChanged(int index);
    void onCurRulesChanged(int index);
    void onCurTypeChanged(int index);
    void onImageClicked(bool on);
    void onVideoClicked(bool on);

private:
    SaveRuleSet& shownSet();
    const SaveRuleSet& set(bool video) const { return video ? m_rules.video : m_rules.image; }
    bool imageShown() const;
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    int m_kind;
    SaveNamingRules m_rules;
    int m_counter = 0;
    std::function<QDateTime()> m_clock;

    QPushButton* m_browse = nullptr;
    QLineEdit* m_folder = nullptr;
    QLineEdit* m_prefix = nullptr;
    QComboBox* m_fileType = nullptr;
    QComboBox* m_subFolder = nullptr;
    QComboBox* m_naming = nullptr;
    QLabel* m_preview = nullptr;
    QRadioButton* m_imageRadio = nullptr;
    QRadioButton* m_videoRadio = nullptr;
};
