/*
 * A widget that edits one pen property, fixed at construction, and announces edits with a signal
 * that has no value, so listeners call the matching getter.
 */
#pragma once
// One property cell with one pen editor: 3 width, 4 colour, 5 style.

#include <QColor>
#include <QWidget>

class QComboBox;
class QSpinBox;
class QToolButton;

class ZvMeasureItem : public QWidget {
    Q_OBJECT
public:
    ZvMeasureItem(int kind, QWidget* parent = nullptr);

    int kind() const { return m_kind; }
    int getPenWidth() const;
    QColor getPenColor() const { return m_colour; }
    int getPenStyle() const;
    void setPenWidth(int width);
    void setPenColor(const QColor& colour);
    void setPenStyle(int style);

signals:
    // Also emitted when setPenWidth or setPenStyle changes the value, but not by setPenColor.
    void contentChanged();

private:
    int m_kind;
    QSpinBox* m_width = nullptr;
    QToolButton* m_colourButton = nullptr;
    QComboBox* m_style = nullptr;
    QColor m_colour;
};
