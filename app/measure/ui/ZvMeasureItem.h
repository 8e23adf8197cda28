#pragma once
// One property cell of the result table, the property dialog and the pen
// page of the preferences: one inner editor chosen by the cell kind, whose
// edits come out as contentChanged(). Kinds: 0 visibility, 1 lock, 2 label
// choice, 3 pen width, 4 pen colour, 5 pen style, 6 short text, 7 long
// text, 8 number, 9 point. Setters and getters act only for their kinds; a
// getter of another kind leaves its argument as it was.

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstdint>

class ZvMeasureItem : public QWidget {
    Q_OBJECT
public:
    ZvMeasureItem(int kind, QWidget* parent = nullptr);

    int kind() const { return m_kind; }
    QWidget* innerWidget() const { return m_inner; }
    // The narrowest the cell may be, by kind (plain pixels).
    static int minimumWidthOf(int kind);

    void setChecked(bool on);
    void getChecked(bool& on) const;
    void setText(const QString& text);
    void getText(QString& text) const;
    void setValue(double value);
    void getValue(double& value) const;
    void setPoint(const QPointF& point);
    void getPoint(QPointF& point) const;
    void setAvailableLabelMask(uint32_t mask);
    void setShownLabelMask(uint32_t mask);
    void getShownLabelMask(uint32_t& mask) const;
    void setPenWidth(int width);
    void getPenWidth(int& width) const;
    void setPenColor(const QColor& colour);
    void getPenColor(QColor& colour) const;
    void setPenStyle(int style);
    void getPenStyle(int& style) const;

    void setEditable(bool on);
    void setLocked(bool on);
    bool isEditable() const { return m_editable; }
    bool isLocked() const { return m_locked; }
    // Starts editing a field cell where the click fell (x inside the cell).
    void beginEditAt(int x);

signals:
    void contentChanged();

private:
    int m_kind;
    QWidget* m_inner = nullptr;
    bool m_locked = false;
    bool m_editable = false;
};
