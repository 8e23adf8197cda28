#pragma once
// A named slider row of the dock's panels: name label at the left, value label
// at the right, the slider on the grid row below across all eight columns.
// Shared by the exposure, white-balance, black-balance and colour panels.

#include <QString>

class QGridLayout;
class QLabel;
class QSlider;

struct ZvSliderRow {
    QLabel* name = nullptr;
    QSlider* slider = nullptr;
    QLabel* value = nullptr;

    void setVisible(bool on) const;
};

// Adds the row at grid rows row and row + 1; the slider starts at position in [minimum, maximum].
ZvSliderRow addSliderRow(QGridLayout* grid, int row, const QString& name, int minimum, int maximum, int position,
                         const QString& valueText);
// A slider built like the rows' (horizontal, at most 16 px high) without labels.
QSlider* makePanelSlider(int minimum, int maximum, int position);
// The setters' rule: a range of (0, 0) keeps the slider's range; the position always follows.
void setSliderPosition(QSlider* slider, int position, int minimum, int maximum);
