// The OEM capture panel. Its settings live at the top level of the
// application's store under the "OemCapture..." keys, read once when it is
// built and written once when it goes.
#include "app/panels/ZvOemCapturePanel_VOREL.h"

#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/AppSettings.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

QString text(const char* id) { return stringForId(g_uiStrings, id); }

// Setting the range here matters for later setValue calls: a QSpinBox starts with 0 to 99 and
// clamps, so a stored count of 300 would otherwise come back as 99.
QSpinBox* makeBox(int min, int max)
{
    auto* box = new QSpinBox;
    box->setRange(min, max);
    return box;
}

} // namespace

ZvOemCapturePanel_VOREL::ZvOemCapturePanel_VOREL(ZvCtrlPanel* controlPanel) : ZvCapturePanel(controlPanel)
{
    // Order matters: setUp runs initUi, which creates the widgets that loadSettings fills and the
    // timer's refresh reads. Called from this constructor body, the virtual initUi already
    // resolves to this class's version.
    setUp();
    loadSettings();
    setInfoTimerActive(true);
}

// The child widgets are still alive here, since QWidget's destructor deletes them later, so
// saveSettings can read their values.
ZvOemCapturePanel_VOREL::~ZvOemCapturePanel_VOREL()
{
    setInfoTimerActive(false);
    saveSettings();
}

void ZvOemCapturePanel_VOREL::initUi()
{
    auto* content = new QVBoxLayout;
    content->addLayout(buildCaptureBlock());

    // Focus motor.
    auto makeStep = [](const char* t) {
        auto* b = new QPushButton(QString::fromLatin1(t));
        b->setFixedSize(dpiScale(28), dpiScale(28));
        return b;
    };
    coarsePlus = makeStep("+");
    coarseMinus = makeStep("-");
    finePlus = makeStep("+");
    fineMinus = makeStep("-");
    focusMaxLabel = new QLabel;
    focusMinLabel = new QLabel;
    focusSlider = new QSlider(Qt::Vertical);
    auto stepRow = [](const char* labelId, QPushButton* plus, QPushButton* minus) {
        auto* row = new QHBoxLayout;
        row->setSpacing(20);
        row->addWidget(new QLabel(text(labelId)), 3);
        row->addWidget(plus, 1);
        row->addWidget(minus, 1);
        return row;
    };
    auto* steps = new QVBoxLayout;
    steps->addLayout(stepRow("IDD_CAMERAMOTOR.c", coarsePlus, coarseMinus));
    steps->addLayout(stepRow("IDD_CAMERAMOTOR.f", finePlus, fineMinus));
    auto* limits = new QVBoxLayout;
    limits->addWidget(focusMaxLabel);
    limits->addStretch(1);
    limits->addWidget(focusMinLabel);
    auto* focusRow = new QHBoxLayout;
    focusRow->addLayout(steps);
    focusRow->addStretch(1);
    focusRow->addLayout(limits);
    focusRow->addWidget(focusSlider);
    auto* focusGroup = new QGroupBox(text("ids_focus"));
    focusGroup->setLayout(focusRow);
    connect(coarsePlus, &QPushButton::clicked, this, &ZvOemCapturePanel_VOREL::onCoarseAddCkbClicked);
    connect(coarseMinus, &QPushButton::clicked, this, &ZvOemCapturePanel_VOREL::onCoarseReduceCkbClicked);
    connect(finePlus, &QPushButton::clicked, this, &ZvOemCapturePanel_VOREL::onFineAddCkbClicked);
    connect(fineMinus, &QPushButton::clicked, this, &ZvOemCapturePanel_VOREL::onFineReduceCkbClicked);
    // sliderReleased comes once at the end of a drag, so one target position is emitted instead of
    // every position passed. setValue does not emit it, so setFocusRange can move the slider
    // without sending a command back.
    connect(focusSlider, &QSlider::sliderReleased, this, &ZvOemCapturePanel_VOREL::onFocusSliderReleased);

    // Light source.
    lightValueLabel = new QLabel(QStringLiteral("0"));
    lightSlider = new QSlider(Qt::Horizontal);
    auto* lightLabels = new QHBoxLayout;
    lightLabels->addWidget(new QLabel(text("ids_off")));
    lightLabels->addStretch(1);
    lightLabels->addWidget(lightValueLabel);
    lightLabels->addStretch(1);
    lightLabels->addWidget(new QLabel(text("ids_high")));
    auto* lightBox = new QVBoxLayout;
    lightBox->addLayout(lightLabels);
    lightBox->addWidget(lightSlider);
    auto* lightGroup = new QGroupBox(text("ids_lightsource"));
    lightGroup->setLayout(lightBox);
    // sliderMoved comes only from the user's dragging, so the setValue in setLightRange does not
    // emit lightValueChanged a second time.
    connect(lightSlider, &QSlider::sliderMoved, this, &ZvOemCapturePanel_VOREL::onLightSliderMoved);

    // Timed capture.
    intervalMinutes = makeBox(0, 999);
    intervalSeconds = makeBox(0, 60);
    continuousRadio = new QRadioButton(text("IDD_CAMERATRIGGER.lp"));
    countRadio = new QRadioButton(text("ids_capnum"));
    countBox = makeBox(1, 9999);
    totalTimeRadio = new QRadioButton(text("ids_captt"));
    totalHours = makeBox(0, 199);
    totalMinutes = makeBox(0, 59);
    compensationBox = new QCheckBox(text("ids_capls"));
    compensationSeconds = makeBox(1, 3600);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(text("ids_capspan")), 0, 0, 1, 8);
    grid->addWidget(intervalMinutes, 0, 8, 1, 2);
    grid->addWidget(new QLabel(text("ids_ssmi")), 0, 10);
    grid->addWidget(intervalSeconds, 0, 11, 1, 2);
    grid->addWidget(new QLabel(text("ids_ssec")), 0, 13);
    grid->addWidget(continuousRadio, 1, 0, 1, 8);
    grid->addWidget(countRadio, 2, 0, 1, 8);
    grid->addWidget(countBox, 2, 8, 1, 6);
    grid->addWidget(totalTimeRadio, 3, 0, 1, 8);
    grid->addWidget(totalHours, 3, 8, 1, 2);
    grid->addWidget(new QLabel(text("ids_sshr")), 3, 10);
    grid->addWidget(totalMinutes, 3, 11, 1, 2);
    grid->addWidget(new QLabel(text("ids_ssmi")), 3, 13);
    grid->addWidget(compensationBox, 4, 0, 1, 8);
    grid->addWidget(compensationSeconds, 4, 8, 1, 5);
    grid->addWidget(new QLabel(text("ids_ssec")), 4, 13);
    startButton = new QPushButton(QIcon(QStringLiteral(":/images/vorelstart.svg")), text("ids_strtdspz"));
    startButton->setFixedHeight(g_captureButtonSize);
    auto* timedBox = new QVBoxLayout;
    timedBox->addLayout(grid);
    timedBox->addWidget(startButton);
    auto* timedGroup = new QGroupBox(text("ids_dspz"));
    timedGroup->setLayout(timedBox);
    // clicked is emitted for user clicks and not for setChecked, so setCaptureMode can check a
    // radio without being called again through this slot. onCapModeRadioClicked tells the three
    // apart by sender().
    for (QRadioButton* r : {continuousRadio, countRadio, totalTimeRadio})
        connect(r, &QRadioButton::clicked, this, &ZvOemCapturePanel_VOREL::onCapModeRadioClicked);
    connect(compensationBox, &QCheckBox::clicked, this, &ZvOemCapturePanel_VOREL::onCapCompCkbClicked);
    connect(startButton, &QPushButton::clicked, this, &ZvOemCapturePanel_VOREL::onCapBtnClicked);

    // Information line and watermark.
    dateValue = new QLabel;
    timeValue = new QLabel;
    temperatureValue = new QLabel;
    auto* values = new QHBoxLayout;
    values->addStretch(1);
    values->addWidget(new QLabel(text("ids_date") + QLatin1Char(':')));
    values->addWidget(dateValue);
    values->addStretch(1);
    values->addWidget(new QLabel(text("ids_time") + QLatin1Char(':')));
    values->addWidget(timeValue);
    values->addStretch(1);
    values->addWidget(new QLabel(text("ids_stemp") + QLatin1Char(':')));
    values->addWidget(temperatureValue);
    values->addStretch(1);
    dateBox = new QCheckBox(text("ids_date"));
    timeBox = new QCheckBox(text("ids_time"));
    temperatureBox = new QCheckBox(text("ids_stemp"));
    auto* boxes = new QHBoxLayout;
    boxes->addStretch(1);
    for (QCheckBox* b : {dateBox, timeBox, temperatureBox}) {
        boxes->addWidget(b);
        boxes->addStretch(1);
        connect(b, &QCheckBox::clicked, this, &ZvOemCapturePanel_VOREL::onInfoCkbClicked);
    }
    auto* infoBox = new QVBoxLayout;
    infoBox->addLayout(values);
    infoBox->addWidget(new QLabel(text("ids_watermark")));
    infoBox->addLayout(boxes);
    auto* infoGroup = new QGroupBox;
    infoGroup->setLayout(infoBox);

    content->addWidget(focusGroup);
    content->addWidget(lightGroup);
    content->addWidget(timedGroup);
    content->addWidget(infoGroup);
    // Installing the layout puts the four groups and the capture block under this box, which setUp
    // then adds to the panel. It is also the handle by which ZvPanel disables and collapses the
    // whole content.
    contentBox = new QGroupBox;
    contentBox->setLayout(content);
}

void ZvOemCapturePanel_VOREL::setControlEnabled(int id, bool on)
{
    // Id 15 covers this panel's own controls as a group. The count, total-time and compensation
    // boxes are left out of the list because they also depend on the choice they belong to.
    if (id == 15) {
        for (QWidget* w :
             {static_cast<QWidget*>(coarsePlus), static_cast<QWidget*>(coarseMinus), static_cast<QWidget*>(finePlus),
              static_cast<QWidget*>(fineMinus), static_cast<QWidget*>(focusSlider), static_cast<QWidget*>(lightSlider),
              static_cast<QWidget*>(intervalMinutes), static_cast<QWidget*>(intervalSeconds),
              static_cast<QWidget*>(continuousRadio), static_cast<QWidget*>(countRadio),
              static_cast<QWidget*>(totalTimeRadio), static_cast<QWidget*>(compensationBox),
              static_cast<QWidget*>(startButton), static_cast<QWidget*>(dateBox), static_cast<QWidget*>(timeBox),
              static_cast<QWidget*>(temperatureBox)})
            w->setEnabled(on);
        // A dependent box opens only if its radio or check box is on, so enabling the panel in
        // count mode opens countBox and leaves the total-time boxes closed.
        countBox->setEnabled(on && countRadio->isChecked());
        totalHours->setEnabled(on && totalTimeRadio->isChecked());
        totalMinutes->setEnabled(on && totalTimeRadio->isChecked());
        compensationSeconds->setEnabled(on && compensationBox->isChecked());
    }
    ZvCapturePanel::setControlEnabled(id, on);
}

void ZvOemCapturePanel_VOREL::setFocusRange(int position, int min, int max)
{
    // A (0, 0) range keeps the slider's present range. With 0 to 1000 and a camera position of 300
    // the slider is set to 1000 - 300 = 700; onFocusSliderReleased applies the same subtraction to
    // turn it back into 300.
    if (min != 0 || max != 0)
        focusSlider->setRange(min, max);
    // The slider counts from the top: its value is the distance from the maximum.
    focusSlider->setValue(focusSlider->maximum() - position);
    focusMaxLabel->setNum(max);
    focusMinLabel->setNum(min);
}

void ZvOemCapturePanel_VOREL::setLightRange(int value, int min, int max)
{
    // An empty or reversed range is ignored before m_lightSet is set, so it does not make the
    // slider's level count as one worth storing.
    if (min >= max)
        return;
    lightSlider->setRange(min, max);
    // Without a stored level the camera's value is adopted and nothing is emitted. A stored level
    // wins over the camera's: with 80 stored, a range of 0 to 50 and a camera value of 20, it is
    // clamped to 50 and emitted because 50 differs from 20.
    if (savedLightValue < 0) {
        savedLightValue = value;
    } else {
        savedLightValue = qBound(min, savedLightValue, max);
        if (savedLightValue != value)
            emit lightValueChanged(savedLightValue);
    }
    m_lightSet = true;
    lightValueLabel->setNum(savedLightValue);
    lightSlider->setValue(savedLightValue);
}

void ZvOemCapturePanel_VOREL::setTimedCaptureRunning(const bool& running)
{
    // The button's text is this panel's only record of whether a run is shown, and onCapBtnClicked
    // reads it too. A call that asks for the state already shown returns before it touches any
    // control.
    const bool shownRunning = startButton->text() == text("ids_stopdspz");
    if (shownRunning == running)
        return;
    setControlEnabled(15, !running);
    // When a run begins, the call above has just disabled the start button along with the rest; it
    // must stay usable because it now stops the run.
    startButton->setEnabled(true);
    startButton->setText(text(running ? "ids_stopdspz" : "ids_strtdspz"));
    startButton->setIcon(QIcon(running ? QStringLiteral(":/images/vorelstop.svg")
                                       : QStringLiteral(":/images/vorelstart.svg")));
}

int ZvOemCapturePanel_VOREL::timedCaptureInterval() const
{
    return intervalMinutes->value() * 60 + intervalSeconds->value();
}

int ZvOemCapturePanel_VOREL::timedCaptureCount() const { return m_mode == 1 ? countBox->value() : 0; }

int ZvOemCapturePanel_VOREL::timedCaptureTotalTime() const
{
    // In seconds: 1 h 30 min gives 3600 + 1800 = 5400. Outside total-time mode it is 0, whatever
    // the boxes hold.
    return m_mode == 2 ? totalHours->value() * 3600 + totalMinutes->value() * 60 : 0;
}

int ZvOemCapturePanel_VOREL::lightCompensationTime() const
{
    return compensationBox->isChecked() ? compensationSeconds->value() : 0;
}

void ZvOemCapturePanel_VOREL::setCaptureMode(int mode)
{
    // Any mode but 1 and 2 ends in the continuous branch, so an unknown number from the settings
    // still checks a radio.
    m_mode = mode;
    if (mode == 1) {
        countRadio->setChecked(true);
        // Takes over the radio's enabled state, so a mode set while the panel is disabled does not
        // open the box early; setControlEnabled(15, true) opens it later.
        countBox->setEnabled(countRadio->isEnabled());
        totalHours->setEnabled(false);
        totalMinutes->setEnabled(false);
    } else if (mode == 2) {
        totalTimeRadio->setChecked(true);
        countBox->setEnabled(false);
        totalHours->setEnabled(totalTimeRadio->isEnabled());
        totalMinutes->setEnabled(totalTimeRadio->isEnabled());
    } else {
        continuousRadio->setChecked(true);
        countBox->setEnabled(false);
        totalHours->setEnabled(false);
        totalMinutes->setEnabled(false);
    }
}

void ZvOemCapturePanel_VOREL::stepFocus(int delta)
{
    const int v = focusSlider->value();
    // setValue clamps to the range, so the slider stops at its end. With a maximum of 1000 and the
    // slider at 700, a step of 10 moves it to 710 and emits 1000 - 700 - 10 = 290: a plus button
    // lowers the emitted position.
    focusSlider->setValue(v + delta);
    // From the value before the step: at the ends of the range the camera ignores what lies outside.
    emit focusValueChanged(focusSlider->maximum() - v - delta);
}

void ZvOemCapturePanel_VOREL::onCoarseAddCkbClicked() { stepFocus(coarseStep); }
void ZvOemCapturePanel_VOREL::onCoarseReduceCkbClicked() { stepFocus(-coarseStep); }
void ZvOemCapturePanel_VOREL::onFineAddCkbClicked() { stepFocus(fineStep); }
void ZvOemCapturePanel_VOREL::onFineReduceCkbClicked() { stepFocus(-fineStep); }
void ZvOemCapturePanel_VOREL::onFocusSliderReleased() { emit focusValueChanged(focusSlider->maximum() - focusSlider->value()); }

void ZvOemCapturePanel_VOREL::onLightSliderMoved(int val)
{
    lightValueLabel->setNum(val);
    emit lightValueChanged(val);
}

void ZvOemCapturePanel_VOREL::onCapModeRadioClicked()
{
    const QObject* s = sender();
    setCaptureMode(s == continuousRadio ? 0 : s == countRadio ? 1 : 2);
}

void ZvOemCapturePanel_VOREL::onCapCompCkbClicked() { compensationSeconds->setEnabled(compensationBox->isChecked()); }

void ZvOemCapturePanel_VOREL::onCapBtnClicked()
{
    const int interval = timedCaptureInterval();
    QString message;
    // The checks run in turn and the first failure gives the message. The compensation test, where
    // it is reached, wants an interval longer than twice the compensation: 3 s is refused at an
    // interval of 6 s, since 2 * 3 >= 6, and accepted at 7 s.
    if (interval <= 0)
        message = text("ids_capspanerr");
    else if (totalTimeRadio->isChecked()) {
        if (timedCaptureTotalTime() <= 0)
            message = text("ids_captterr");
    } else if (compensationBox->isChecked() && 2 * lightCompensationTime() >= interval)
        message = text("ids_capstless");
    if (!message.isEmpty()) {
        askUser(this, message, ZvMsgOk, ZvMsgOk);
        return;
    }
    // Must be read before setTimedCaptureRunning, which changes this text.
    const bool start = startButton->text() == text("ids_strtdspz");
    // The panel switches before the signal goes out, so a directly connected slot that calls
    // setTimedCaptureRunning(false) finds the running state shown and can undo it.
    setTimedCaptureRunning(start);
    emit startCapture(start);
}

void ZvOemCapturePanel_VOREL::refreshInfo()
{
    // One reading serves both strings, so date and time cannot fall on different sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.toString(QStringLiteral("yyyy.MM.dd"));
    const QString time = now.toString(QStringLiteral("hh:mm:ss"));
    QString temperature;
    if (m_controlPanel && m_controlPanel->camera)
        temperature = m_controlPanel->camera->temperatureText(false);
    dateValue->setText(date);
    timeValue->setText(time);
    temperatureValue->setText(temperature);
    QString watermark;
    const auto append = [&watermark](const QString& part) {
        if (!watermark.isEmpty())
            watermark += QLatin1Char(' ');
        watermark += part;
    };
    if (dateBox->isChecked())
        append(date);
    if (timeBox->isChecked())
        append(time);
    if (temperatureBox->isChecked())
        append(temperature);
    // Sent even when empty, so that unticking the last box passes on an empty text in place of the
    // old one.
    emit showWatermark(watermark);
}

void ZvOemCapturePanel_VOREL::onInfoCkbClicked() { refreshInfo(); }
void ZvOemCapturePanel_VOREL::onInfoTimeout() { refreshInfo(); }

void ZvOemCapturePanel_VOREL::setInfoTimerActive(bool on)
{
    if (on) {
        // Created on first use and deleted on stop, so a further stop finds null and does nothing,
        // and a start may follow at any time. A start while it runs just begins the second anew.
        if (!infoTimer) {
            infoTimer = new QTimer(this);
            infoTimer->setInterval(1000);
            connect(infoTimer, &QTimer::timeout, this, &ZvOemCapturePanel_VOREL::onInfoTimeout);
        }
        infoTimer->start();
    } else if (infoTimer) {
        infoTimer->stop();
        delete infoTimer;
        infoTimer = nullptr;
    }
}

void ZvOemCapturePanel_VOREL::loadSettings()
{
    std::unique_ptr<QSettings> st(openAppSettings());
    // A stored value that does not convert to int falls back to the default, as a missing one
    // does.
    const auto readInt = [&st](const char* key, int def) {
        bool ok = false;
        const int v = st->value(QString::fromLatin1(key), def).toInt(&ok);
        return ok ? v : def;
    };
    const bool wmDate = st->value(QStringLiteral("OemCaptureWatermarkDate"), false).toBool();
    const bool wmTime = st->value(QStringLiteral("OemCaptureWatermarkTime"), false).toBool();
    const bool wmTemp = st->value(QStringLiteral("OemCaptureWatermarkTemp"), false).toBool();
    const int interval = readInt("OemCaptureTime", defaultInterval);
    const int count = readInt("OemCaptureNumber", defaultCount);
    const int total = readInt("OemCaptureTotalTime", defaultTotalTime);
    // Total seconds are split to fit the boxes: the default 300 becomes 5 min 0 s, and a stored
    // 330 becomes 5 min 30 s.
    intervalMinutes->setValue(interval / 60);
    intervalSeconds->setValue(interval % 60);
    countBox->setValue(count);
    totalHours->setValue(total / 3600);
    totalMinutes->setValue(total % 3600 / 60);
    compensationSeconds->setValue(readInt("OemCaptureLightComp", defaultLightCompensation));
    dateBox->setChecked(wmDate);
    timeBox->setChecked(wmTime);
    temperatureBox->setChecked(wmTemp);
    setCaptureMode(readInt("OemCaptureMode", 0));
    compensationBox->setChecked(readInt("OemCaptureLight", 0) != 0);
    // setChecked does not emit clicked, so onCapCompCkbClicked has not run and the seconds box is
    // set by hand.
    compensationSeconds->setEnabled(compensationBox->isChecked());
    // Only remembered here: the slider gets its range in setLightRange, and that applies the
    // level.
    savedLightValue = readInt("OemCaptureLightVal", -1);
}

void ZvOemCapturePanel_VOREL::saveSettings()
{
    std::unique_ptr<QSettings> st(openAppSettings());
    st->setValue(QStringLiteral("OemCaptureTime"), timedCaptureInterval());
    st->setValue(QStringLiteral("OemCaptureNumber"), countBox->value());
    // Read from the boxes because timedCaptureTotalTime gives 0 outside total-time mode and would
    // wipe the entry; the count above and the compensation below are read directly for the same
    // reason.
    st->setValue(QStringLiteral("OemCaptureTotalTime"), totalHours->value() * 3600 + totalMinutes->value() * 60);
    st->setValue(QStringLiteral("OemCaptureLightComp"), compensationSeconds->value());
    st->setValue(QStringLiteral("OemCaptureWatermarkDate"), dateBox->isChecked());
    st->setValue(QStringLiteral("OemCaptureWatermarkTime"), timeBox->isChecked());
    st->setValue(QStringLiteral("OemCaptureWatermarkTemp"), temperatureBox->isChecked());
    st->setValue(QStringLiteral("OemCaptureMode"),
                 continuousRadio->isChecked() ? 0 : countRadio->isChecked() ? 1 : 2);
    st->setValue(QStringLiteral("OemCaptureLight"), compensationBox->isChecked() ? 1 : 0);
    // Only a level a camera gave a range to is a real one; otherwise the slider's
    // 0 would overwrite the stored level and the next camera would go dark.
    if (m_lightSet)
        st->setValue(QStringLiteral("OemCaptureLightVal"), lightSlider->value());
}
