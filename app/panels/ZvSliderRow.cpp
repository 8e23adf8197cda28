// The slider rows of the dock's panels and the setters' range rule.
#include "app/panels/ZvSliderRow.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

// Lays out slider rows in a caller's grid and hands back plain widget pointers. No signals are
// connected here, so callers wire the slider themselves.
void ZvSliderRow::setVisible(bool on) const
{
    name->setVisible(on);
    slider->setVisible(on);
    value->setVisible(on);
}

QSlider* makePanelSlider(int minimum, int maximum, int position)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setMaximumHeight(16);
    s->setRange(minimum, maximum);
    // The range must come first: a new QSlider spans 0 to 99, so a position of 500 set before it
    // would be clamped to 99.
    s->setValue(position);
    return s;
}

ZvSliderRow addSliderRow(QGridLayout* grid, int row, const QString& name, int minimum, int maximum, int position,
                         const QString& valueText)
{
    ZvSliderRow r;
    r.name = new QLabel(name);
    r.value = new QLabel(valueText);
    r.slider = makePanelSlider(minimum, maximum, position);
    grid->addWidget(r.name, row, 0, Qt::AlignLeft);
    grid->addWidget(r.value, row, 7, Qt::AlignRight);
    // The row takes two grid rows: one added at 4 fills 4 and 5, so the next starts at 6.
    grid->addWidget(r.slider, row + 1, 0, 1, 8);
    return r;
}

void setSliderPosition(QSlider* slider, int position, int minimum, int maximum)
{
    if (minimum != 0 || maximum != 0)
        slider->setRange(minimum, maximum);
    slider->setValue(position);
}
