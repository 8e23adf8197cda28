#pragma once
// Exact entry of an exposure time in hours, minutes, seconds and
// milliseconds within a range. Times are microseconds, or milliseconds for
// cameras that count in them; all arithmetic is 64-bit.

#include <QDialog>
#include <QString>

class QAbstractSpinBox;
class QDoubleSpinBox;
class QSpinBox;

class ZvExpTimeEditDialog : public QDialog {
    Q_OBJECT
public:
    ZvExpTimeEditDialog(qint64 value, qint64 min, qint64 max, bool inMilliseconds, QWidget* parent = nullptr);

    // A limit as the range label shows it: "0.1 ms", "2 s", "1 min 30 s", "1 h 5 min".
    QString formatLimit(qint64 v) const;
    // Takes the fields; inside the range it accepts, else it says so and stays open.
    void checkAndAccept();

    QString minimumText, maximumText;
    // The current and, after acceptance, the accepted time in the dialog's unit.
    qint64 value = 0;
    qint64 minimum = 0, maximum = 0;
    bool inMilliseconds = false;
    QSpinBox* hoursField = nullptr;
    QSpinBox* minutesField = nullptr;
    QSpinBox* secondsField = nullptr;
    QDoubleSpinBox* msField = nullptr;
    // The field of the value's largest unit, selected for typing.
    QAbstractSpinBox* selectedField = nullptr;

private:
    qint64 toMicroseconds(qint64 v) const { return inMilliseconds ? v * 1000 : v; }
};
