// The exposure-time entry dialog. The fields shown follow the largest unit of
// the maximum; the entered time is checked against the range in 64 bits, so a
// large entry cannot wrap into the range.
#include "app/panels/ZvExpTimeEditDialog.h"

#include "app/shell/FrameUtils.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <utility>
#include <vector>

namespace {

QString text(const char* id) { return stringForId(g_uiStrings, id); }

SplitTime split(qint64 us) { return splitMicroseconds(uint64_t(qMax<qint64>(us, 0))); }

} // namespace

ZvExpTimeEditDialog::ZvExpTimeEditDialog(qint64 v, qint64 min, qint64 max, bool inMs, QWidget* parent)
    : QDialog(parent), value(v), minimum(min), maximum(max), inMilliseconds(inMs)
{
    setWindowTitle(text("ids_expti"));
    setWindowFlags((windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)) |
                   Qt::WindowStaysOnTopHint);
    minimumText = formatLimit(min);
    maximumText = formatLimit(max);

    hoursField = new QSpinBox;
    hoursField->setRange(0, 24);
    minutesField = new QSpinBox;
    minutesField->setRange(0, 59);
    secondsField = new QSpinBox;
    secondsField->setRange(0, 59);
    msField = new QDoubleSpinBox;
    msField->setRange(0, 1000);
    msField->setSingleStep(0.01);
    msField->setDecimals(2);
    for (QWidget* f : {static_cast<QWidget*>(hoursField), static_cast<QWidget*>(minutesField),
                       static_cast<QWidget*>(secondsField), static_cast<QWidget*>(msField)})
        f->setFixedWidth(100);

    // Start values: the largest non-zero unit of the value is selected; below
    // a second the microseconds show as the fraction of the milliseconds.
    const SplitTime t = split(toMicroseconds(v));
    if (t.hours > 0 || t.minutes > 0 || t.seconds > 0) {
        hoursField->setValue(int(qMin<uint32_t>(t.hours, 24)));
        minutesField->setValue(int(t.minutes));
        secondsField->setValue(int(t.seconds));
        msField->setValue(t.milliseconds);
        QSpinBox* selected = t.hours > 0 ? hoursField : t.minutes > 0 ? minutesField : secondsField;
        selectedField = selected;
    } else {
        msField->setValue(t.milliseconds + t.microseconds / 1000.0);
        selectedField = msField;
    }

    // The fields follow the largest unit of the maximum; larger units are not shown.
    const SplitTime m = split(toMicroseconds(max));
    using Field = std::pair<QWidget*, const char*>;
    std::vector<Field> shown;
    if (m.hours > 0)
        shown = {{hoursField, "(h)"}, {minutesField, "(min)"}, {secondsField, "(s)"}, {msField, "(ms)"}};
    else if (m.minutes > 0)
        shown = {{minutesField, "(min)"}, {secondsField, "(s)"}, {msField, "(ms)"}};
    else if (m.seconds > 0)
        shown = {{secondsField, "(s)"}, {msField, "(ms)"}};
    else
        shown = {{msField, "(ms)"}};
    // With hours the fields stand one under the other, units at their right;
    // otherwise side by side with the units under them; a lone field has its unit at its right.
    const bool column = m.hours > 0 || shown.size() == 1;
    auto* grid = new QGridLayout;
    grid->setSpacing(5);
    grid->setColumnStretch(0, 1);
    for (int i = 0; i < int(shown.size()); ++i) {
        auto* unit = new QLabel(QString::fromLatin1(shown[std::size_t(i)].second));
        if (column) {
            grid->addWidget(shown[std::size_t(i)].first, i, 1);
            grid->addWidget(unit, i, 2);
        } else {
            grid->addWidget(shown[std::size_t(i)].first, 0, i + 1);
            grid->addWidget(unit, 1, i + 1, Qt::AlignCenter);
        }
    }
    for (QWidget* f : {static_cast<QWidget*>(hoursField), static_cast<QWidget*>(minutesField),
                       static_cast<QWidget*>(secondsField), static_cast<QWidget*>(msField)})
        if (grid->indexOf(f) < 0) {
            f->setParent(this);
            f->hide();
        }

    selectedField->selectAll();
    selectedField->setFocus();

    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(text("ids_range") + QLatin1Char(':')));
    rangeRow->addStretch(1);
    rangeRow->addWidget(new QLabel(minimumText + QStringLiteral(" \u2013 ") + maximumText));
    auto* group = new QGroupBox;
    auto* groupBox = new QVBoxLayout(group);
    groupBox->setSpacing(20);
    groupBox->addLayout(rangeRow);
    groupBox->addLayout(grid);

    auto* cancel = new QPushButton(text("ids_cancel"));
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(text("ids_ok"));
    connect(cancel, &QPushButton::released, this, &QDialog::reject);
    connect(ok, &QPushButton::released, this, &ZvExpTimeEditDialog::checkAndAccept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
}

namespace {

// A number with at most `decimals` decimals and no trailing zeros: 0.1, 2, 1.25.
QString trimmed(double v, int decimals)
{
    QString t = QString::number(v, 'f', decimals);
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

} // namespace

// A limit as people read it: "0.1 ms", "500 ms", "2 s", "1.5 s", "1 min 30 s", "1 h 5 min".
QString ZvExpTimeEditDialog::formatLimit(qint64 v) const
{
    const SplitTime t = split(toMicroseconds(v));
    const double seconds = t.seconds + t.milliseconds / 1e3 + t.microseconds / 1e6;
    if (t.hours == 0 && t.minutes == 0) {
        if (t.seconds == 0)
            return trimmed(t.milliseconds + t.microseconds / 1e3, 3) + QStringLiteral(" ms");
        return trimmed(seconds, 6) + QStringLiteral(" s");
    }
    QStringList parts;
    if (t.hours > 0)
        parts << QString::number(t.hours) + QStringLiteral(" h");
    if (t.minutes > 0)
        parts << QString::number(t.minutes) + QStringLiteral(" min");
    if (seconds > 0)
        parts << trimmed(seconds, 6) + QStringLiteral(" s");
    return parts.join(QLatin1Char(' '));
}

void ZvExpTimeEditDialog::checkAndAccept()
{
    const qint64 wholeSeconds = (qint64(hoursField->value()) * 60 + minutesField->value()) * 60 + secondsField->value();
    // The fraction of a millisecond is rounded to whole microseconds (0.05 ms is 50 us).
    const qint64 t = wholeSeconds * 1000000 + qint64(std::llround(msField->value() * 1000.0));
    const qint64 entered = inMilliseconds ? t / 1000 : t;
    if (entered >= minimum && entered <= maximum) {
        value = entered;
        accept();
        return;
    }
    const QString format = text("ids_exptimeoutofrange");
    const QByteArray a = minimumText.toLocal8Bit(), b = maximumText.toLocal8Bit();
    askUser(this, QString::asprintf(format.toLocal8Bit().constData(), a.constData(), b.constData()), ZvMsgOk, ZvMsgOk);
}
