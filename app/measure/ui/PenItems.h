#pragma once
// The pen editors of the property cells, the property dialog and the
// preferences: width (spin box), colour and line style (picture lists).

#include <QColor>
#include <QComboBox>
#include <QSpinBox>
#include <QStringList>

class PenWidthItem : public QSpinBox {
    Q_OBJECT
public:
    explicit PenWidthItem(int value, QWidget* parent = nullptr);

signals:
    void penWidthDidChange();
};

// The 21 named colours; a colour outside them gets an entry of its own after
// them, so that loading and reading it back keeps it.
class PenColorItem : public QComboBox {
    Q_OBJECT
public:
    explicit PenColorItem(const QColor& colour, QWidget* parent = nullptr);

    static const QStringList& colourNames();
    void setColor(const QColor& colour);
    QColor color() const;

signals:
    void penColorDidChange();

private:
    void addColourEntry(const QColor& colour);
};

class PenStyleItem : public QComboBox {
    Q_OBJECT
public:
    explicit PenStyleItem(int index, QWidget* parent = nullptr);

signals:
    void penStyleDidChange();
};
