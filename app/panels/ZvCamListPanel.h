#pragma once
// The camera list of the dock: one clickable label per camera found, or one
// placeholder line when there is none.

#include "app/panels/ZvPanel.h"

#include <QLabel>
#include <QList>
#include <QMetaType>
#include <QString>

class QVBoxLayout;
class ZvCtrlPanel;

// One entry: kind 0 placeholder, 1 camera library, 2 second library, 3 DirectShow;
// index is the device's place in the array of its kind.
struct ZVCamList {
    int kind = 0;
    QString name;
    int index = 0;
};
Q_DECLARE_METATYPE(ZVCamList)

class ZvLabel : public QLabel {
    Q_OBJECT
public:
    ZvLabel(const QString& text, int clickable, int index, QWidget* parent = nullptr);
    int clickable() const { return m_clickable; }

signals:
    void onCamClicked(int index);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_clickable;
    int m_index;
};

class ZvCamListPanel : public ZvPanel {
    Q_OBJECT
public:
    explicit ZvCamListPanel(ZvCtrlPanel* owner);

    void initHeader() override;
    void initUi() override;

    // Nothing when an entry of the same kind and name is listed already.
    void addCamera(const QString& name, int kind, int index);
    void clear();
    QList<ZVCamList> entries() const { return m_entries; }
    // The label of entry i (tests and the screenshot click it); null when out of range.
    ZvLabel* label(int i) const;

signals:
    void camClicked(ZVCamList entry);

public slots:
    void onCamClicked(int position);

private:
    void addSeparator();

    ZvCtrlPanel* m_owner;
    QVBoxLayout* m_listLayout = nullptr;
    QList<ZVCamList> m_entries;
    QList<ZvLabel*> m_labels;
};
