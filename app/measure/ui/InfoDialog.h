#pragma once
// The property dialog of one measurement shape: shows its record, lets the
// user edit name, visibility, lock, label choice, text, points and pen, and
// leaves the edited record in info. It is accepted only when something
// changed; the dialog itself changes no shape.

#include "app/measure/shapes/ZvShapeInfo.h"

#include <QDialog>
#include <QStringList>

class InfoTable;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ZvMeasureItem;

class InfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit InfoDialog(QWidget* parent);

    void setShapeInfo(const ZvShapeInfo& record);

    ZvShapeInfo info;

    QLabel* typeLabel() const { return m_type; }
    QLineEdit* nameField() const { return m_name; }
    QCheckBox* visibleBox() const { return m_visible; }
    QCheckBox* lockBox() const { return m_lock; }
    InfoTable* valueTable() const { return m_table; }
    ZvMeasureItem* valueCell(int row) const;
    ZvMeasureItem* widthEditor() const { return m_width; }
    ZvMeasureItem* colourEditor() const { return m_colour; }
    ZvMeasureItem* styleEditor() const { return m_style; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private slots:
    void onLockBoxToggled(bool checked);
    void onAccepted();

private:
    QStringList m_titles;
    QLabel* m_type;
    QLineEdit* m_name;
    QCheckBox* m_visible;
    QCheckBox* m_lock;
    InfoTable* m_table;
    ZvMeasureItem* m_width;
    ZvMeasureItem* m_colour;
    ZvMeasureItem* m_style;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
