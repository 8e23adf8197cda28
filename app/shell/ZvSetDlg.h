#pragma once
// The preferences dialog: save rules, language, result-table columns,
// default pens and stored calibrations. The pages hold copies; the main
// window copies them back only when the dialog is accepted.

#include <QDialog>

class QButtonGroup;
class QTabWidget;
class ZvCalibManagerPanel;
class ZvLangPanel;
class ZvOptionPanel;
class ZvSavePanel;
class ZvShapeSetPanel;

class ZvSetDlg : public QDialog {
    Q_OBJECT
public:
    explicit ZvSetDlg(QWidget* parent = nullptr);

    ZvSavePanel* savePage() const { return m_savePage; }
    ZvLangPanel* languagePage() const { return m_langPage; }
    ZvOptionPanel* columnPage() const { return m_columnPage; }
    ZvShapeSetPanel* penPage() const { return m_penPage; }
    ZvCalibManagerPanel* calibrationPage() const { return m_calibPage; }
    QTabWidget* pageStack() const { return m_stack; }
    QButtonGroup* pageButtons() const { return m_buttons; }

public slots:
    void onButtonClicked(int index);

private:
    QButtonGroup* m_buttons;
    QTabWidget* m_stack;
    ZvSavePanel* m_savePage;
    ZvLangPanel* m_langPage;
    ZvOptionPanel* m_columnPage;
    ZvShapeSetPanel* m_penPage;
    ZvCalibManagerPanel* m_calibPage;
};
