// Pen width, colour and style editors.
#include "app/measure/ui/PenItems.h"

#include <QIcon>
#include <QPixmap>

// Three pen editors that each turn Qt's change signal into one without parameters, so a receiver
// reads the new value back from the widget. The spin box gets its range before its value, because
// a value is clamped to the range in force: 12 becomes 8. Both lists show pictures without text; a
// colour travels as item data, a line style only as its position in the list.
PenWidthItem::PenWidthItem(int value, QWidget* parent) : QSpinBox(parent)
{
    setRange(0, 8);
    connect(this, qOverload<int>(&QSpinBox::valueChanged), this, &PenWidthItem::penWidthDidChange);
    setValue(value);
}

const QStringList& PenColorItem::colourNames()
{
    static const QStringList names = {"red",        "brown",       "darkred", "orangered",  "pink",       "deeppink",
                                      "purple",     "indigo",      "yellow",  "gold",       "darkgreen",  "forestgreen",
                                      "green",      "lime",        "darkblue", "blue",      "mediumblue", "lightblue",
                                      "gray",       "black",       "white"};
    return names;
}

PenColorItem::PenColorItem(const QColor& colour, QWidget* parent) : QComboBox(parent)
{
    setIconSize(QSize(64, 16));
    for (const QString& name : colourNames())
        addColourEntry(QColor(name));
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &PenColorItem::penColorDidChange);
    setColor(colour);
}

void PenColorItem::addColourEntry(const QColor& colour)
{
    QPixmap sample(64, 14);
    sample.fill(colour);
    addItem(QIcon(sample), QString(), colour);
}

// Entries 0 to 20 are the named colours, and entry 21, when present, is the single extra one. The
// comparison uses rgb(), which ignores alpha, so a half-transparent red still selects entry 0.
void PenColorItem::setColor(const QColor& colour)
{
    const int named = int(colourNames().size());
    int match = -1;
    // An invalid colour reads as black: it matches nothing and selects red.
    for (int i = 0; i < named && match < 0 && colour.isValid(); ++i)
        if (QColor(colourNames()[i]).rgb() == colour.rgb())
            match = i;
    // A colour of a file or of the stored pens that the list lacks stays
    // what it is: it gets its own entry instead of turning into red.
    if (match < 0 && colour.isValid()) {
        if (count() > named)
            removeItem(named);
        addColourEntry(colour);
        match = named;
    }
    setCurrentIndex(match < 0 ? 0 : match);
    // Dropped only after the selection has moved to a named entry; being the last one, it shifts
    // no other index.
    if (match < named && count() > named)
        removeItem(named);
}

QColor PenColorItem::color() const { return currentData().value<QColor>(); }

PenStyleItem::PenStyleItem(int index, QWidget* parent) : QComboBox(parent)
{
    setIconSize(QSize(64, 16));
    // The order gives the index its meaning: 2 shows line_dotted.
    for (const char* name : {"line_solid", "line_dashed", "line_dotted", "line_dash_dot", "line_dash_dot_dot"})
        addItem(QIcon(QStringLiteral(":/images/%1.png").arg(QLatin1String(name))), QString());
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &PenStyleItem::penStyleDidChange);
    setCurrentIndex(index);
}
