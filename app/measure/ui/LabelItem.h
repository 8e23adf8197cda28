#pragma once
// The label choice of a shape: no label, all labels, or one label item of
// those the shape supports (bits of ZvShape's label items).

#include <QComboBox>

#include <cstdint>

class LabelItem : public QComboBox {
    Q_OBJECT
public:
    explicit LabelItem(QWidget* parent = nullptr);

    void setAvailableMask(uint32_t mask);
    void setShownMask(uint32_t mask);
    uint32_t availableMask() const { return m_available; }
    uint32_t shownMask() const { return m_shown; }

signals:
    void labelStatesDidChange();

private slots:
    void onCurrentIndexChanged(int index);

private:
    int entryFor(uint32_t mask) const;

    uint32_t m_available = 0;
    uint32_t m_shown = 0;
};
