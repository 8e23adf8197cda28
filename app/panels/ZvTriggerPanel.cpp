// The trigger capture panel. It only emits; the control panel configures it
// from the camera's parameter record and answers the run buttons.
#include "app/panels/ZvTriggerPanel.h"

#include "app/camera/CameraParams.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/FrameUtils.h"
#include "app/shell/UiStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

// Builds the capture panel and translates between its widgets and the signals it emits. Video and
// trigger mode exclude each other, and setVideoMode is where both groups, the gain slider and the
// run buttons are brought into line. Three shared values steer the trigger side: running tells a
// start from a stop, triggerTimeMax decides which time fields can be edited, and hasIoLines
// decides what a source index means. Fill the source list with setTriggerSources before selecting
// an entry, since that call clears it.
QString text(const char* id) { return stringForId(g_uiStrings, id); }

QSlider* makeSlider()
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setMaximumHeight(16);
    return s;
}

// A range of (0, 0) stands for no new range, so a setter given zeros moves only the handle.
void setSliderRange(QSlider* s, int min, int max)
{
    if (min != 0 || max != 0)
        s->setRange(min, max);
}

// Same order as setTriggerSources uses for a camera with I/O lines, with the software source last.
// This list stands only until that method refills it.
const char* const kInitialSources[] = {"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1",
                                       "ids_ioctrlco", "ids_ioctrlpw", "ids_sw"};

} // namespace

ZvTriggerPanel::ZvTriggerPanel(ZvCtrlPanel* controlPanel) : ZvCapturePanel(controlPanel) { setUp(); }

void ZvTriggerPanel::initUi()
{
    QLayout* block = buildCaptureBlock();

    // Gain under the resolution lists.
    gainSlider = makeSlider();
    gainValue = new QLabel(QStringLiteral("1.00"));
    auto* gainGrid = new QGridLayout;
    gainGrid->addWidget(new QLabel(text("ids_gain")), 0, 0, Qt::AlignLeft);
    gainGrid->addWidget(gainValue, 0, 1, Qt::AlignRight);
    gainGrid->addWidget(gainSlider, 1, 0, 1, 2);
    connect(gainSlider, &QSlider::valueChanged, this, &ZvTriggerPanel::onExpGainValueChanged);

    // Video mode.
    videoRadio = new QRadioButton(text("IDD_CAMERATRIGGER.vm"));
    videoRadio->setChecked(true);
    autoExposureBox = new QCheckBox(text("ids_autoe"));
    connect(autoExposureBox, &QCheckBox::stateChanged, this, &ZvCapturePanel::aexpStateChanged);
    // Range and value are set before the signal is connected, so the starting 120 is not reported
    // as a change.
    targetSlider = makeSlider();
    targetSlider->setRange(16, 220);
    targetSlider->setValue(120);
    targetValue = new QLabel(QStringLiteral("120"));
    connect(targetSlider, &QSlider::valueChanged, this, &ZvTriggerPanel::onExpTgtValueChanged);
    expTimeSlider = makeSlider();
    connect(expTimeSlider, &QSlider::valueChanged, this, &ZvTriggerPanel::onExpTimeValueChanged);
    connect(expTimeSlider, &QSlider::sliderReleased, this, &ZvCapturePanel::expTimeSliderReleased);
    expTimeButton = new QPushButton(QStringLiteral("10ms"));
    expTimeButton->setFlat(true);
    expTimeButton->setStyleSheet(QStringLiteral(
        "QPushButton{text-align:right;background:transparent;}QPushButton:hover{border:1px solid light gray;}"));
    connect(expTimeButton, &QPushButton::clicked, this, &ZvCapturePanel::valueExpTimeEdit);

    auto* videoGrid = new QGridLayout;
    videoGrid->addWidget(autoExposureBox, 0, 0, 1, 2);
    videoGrid->addWidget(new QLabel(text("ids_expta")), 1, 0, Qt::AlignLeft);
    videoGrid->addWidget(targetValue, 1, 1, Qt::AlignRight);
    videoGrid->addWidget(targetSlider, 2, 0, 1, 2);
    videoGrid->addWidget(new QLabel(text("ids_expti")), 3, 0, Qt::AlignLeft);
    videoGrid->addWidget(expTimeButton, 3, 1, Qt::AlignRight);
    videoGrid->addWidget(expTimeSlider, 4, 0, 1, 2);
    videoGroup = new QGroupBox;
    videoGroup->setLayout(videoGrid);

    // Trigger mode.
    triggerRadio = new QRadioButton(text("IDD_CAMERATRIGGER.tr"));
    // The list's change signal is not connected here; setTriggerSources makes the first connection
    // once it has filled the list.
    sourceList = new QComboBox;
    for (const char* id : kInitialSources)
        sourceList->addItem(text(id));
    // The null entry marks the microsecond field, whose label comes from the string table.
    static const char* const kUnits[] = {"h", "m", "s", "ms", nullptr};
    static const int kUnitMax[] = {99, 99, 99, 999, 999};
    auto* timeGrid = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
        auto* field = new QSpinBox;
        // Minutes and seconds run to 99 instead of 59. triggerTime simply adds the fields up, so 1
        // m 90 s counts as 150 s.
        field->setRange(0, kUnitMax[i]);
        timeFields[std::size_t(i)] = field;
        timeGrid->addWidget(new QLabel(kUnits[i] ? QString::fromLatin1(kUnits[i]) : text("ids_us")), 0, i,
                            Qt::AlignCenter);
        timeGrid->addWidget(field, 1, i);
        connect(field, QOverload<int>::of(&QSpinBox::valueChanged), this, &ZvTriggerPanel::onTriggerTimeChanged);
    }
    singleButton = new QPushButton(text("ids_si"));
    loopButton = new QPushButton(text("IDD_CAMERATRIGGER.lp"));
    sequenceButton = new QPushButton(text("ids_sq"));
    optionButton = new QPushButton(text("ids_option"));
    countBox = new QSpinBox;
    countBox->setRange(1, 0xFFFE);
    connect(singleButton, &QPushButton::pressed, this, &ZvTriggerPanel::onBtnSingleClicked);
    connect(loopButton, &QPushButton::pressed, this, &ZvTriggerPanel::onBtnLoopClicked);
    connect(sequenceButton, &QPushButton::pressed, this, &ZvTriggerPanel::onBtnSeqClicked);
    connect(optionButton, &QPushButton::clicked, this, &ZvCapturePanel::btnOptionClicked);
    connect(countBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &ZvCapturePanel::triggerNumberChange);

    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(new QLabel(text("IDD_CAMERATRIGGER.ts")));
    sourceRow->addWidget(sourceList, 1);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(singleButton);
    runRow->addStretch(1);
    runRow->addWidget(loopButton);
    auto* seqRow = new QHBoxLayout;
    seqRow->addWidget(sequenceButton);
    seqRow->addWidget(countBox, 1);
    seqRow->addWidget(optionButton);
    auto* triggerBox = new QVBoxLayout;
    triggerBox->addLayout(sourceRow);
    triggerBox->addWidget(new QLabel(text("ids_expti")));
    triggerBox->addLayout(timeGrid);
    triggerBox->addLayout(runRow);
    triggerBox->addLayout(seqRow);
    triggerGroup = new QGroupBox;
    triggerGroup->setLayout(triggerBox);
    triggerGroup->setEnabled(false);

    // clicked is used rather than toggled because setChecked does not emit it, so setVideoMode can
    // set the radios without calling itself.
    connect(videoRadio, &QRadioButton::clicked, this, &ZvTriggerPanel::onVideoModeClicked);
    connect(triggerRadio, &QRadioButton::clicked, this, &ZvTriggerPanel::onTriggerModeClicked);

    auto* content = new QVBoxLayout;
    content->addLayout(block);
    content->addLayout(gainGrid);
    content->addWidget(videoRadio);
    content->addWidget(videoGroup);
    content->addWidget(triggerRadio);
    content->addWidget(triggerGroup);
    contentBox = new QGroupBox;
    contentBox->setLayout(content);
}

void ZvTriggerPanel::notifyHideStatusChanged() { emit expPanelHideStatusChanged(1); }

void ZvTriggerPanel::setControlEnabled(int id, bool on)
{
    switch (id) {
    case 4:
        videoRadio->setEnabled(on);
        triggerRadio->setEnabled(on);
        // A group needs its own radio checked as well, so enabling id 4 does not open both groups
        // at once.
        videoGroup->setEnabled(on && videoRadio->isChecked());
        triggerGroup->setEnabled(on && triggerRadio->isChecked());
        break;
    case 6: targetSlider->setEnabled(on); break;
    case 7:
        expTimeSlider->setEnabled(on);
        // The time button opens an edit, so it also needs exposureEditAllowed; the slider does
        // not.
        expTimeButton->setEnabled(on && exposureEditAllowed);
        break;
    case 8: gainSlider->setEnabled(on); break;
    case 11: singleButton->setEnabled(on); break;
    case 12: loopButton->setEnabled(on); break;
    case 13: sequenceButton->setEnabled(on); break;
    default: break;
    }
    // The base class gets each id, including those handled above.
    ZvCapturePanel::setControlEnabled(id, on);
}

void ZvTriggerPanel::setAutoExposure(bool on)
{
    autoExposureBox->setChecked(on);
    // Time and gain are set by hand and the target steers the automatic mode, so one side is
    // enabled while the other is disabled.
    setControlEnabled(7, !on);
    setControlEnabled(8, !on);
    setControlEnabled(6, on);
}

bool ZvTriggerPanel::isAutoExposure() const { return autoExposureBox->isChecked(); }
bool ZvTriggerPanel::isTriggerMode() const { return triggerRadio->isChecked(); }

void ZvTriggerPanel::setExposureTarget(int position, int min, int max)
{
    setSliderRange(targetSlider, min, max);
    // A changed position runs onExpTgtValueChanged, which updates the label and, under auto
    // exposure, emits the signal.
    targetSlider->setValue(position);
}

void ZvTriggerPanel::setGain(int position, int min, int max)
{
    setSliderRange(gainSlider, min, max);
    gainSlider->setValue(position);
}

void ZvTriggerPanel::setExposureTimePosition(int position, int min, int max)
{
    // The range goes first because setValue clamps to it. With the handle at 500, a report of 501
    // leaves it there and 502 moves it; the 64-bit difference cannot overflow.
    setSliderRange(expTimeSlider, min, max);
    // A step of one is the camera rounding what the user set: leave the handle.
    if (qAbs(qint64(position) - expTimeSlider->value()) > 1)
        expTimeSlider->setValue(position);
}

void ZvTriggerPanel::setExposureTargetText(int value) { targetValue->setNum(value); }

QString exposureTimeText(qint64 us)
{
    // Negative times count as 0. From one minute up the microseconds are dropped: 90500000 us
    // gives 01m30s500.00ms.
    const SplitTime t = splitMicroseconds(uint64_t(qMax<qint64>(us, 0)));
    if (t.hours > 0)
        return QString::asprintf("%.2uh%.2um%.2us%.2fms", t.hours, t.minutes, t.seconds, double(t.milliseconds));
    if (t.minutes > 0)
        return QString::asprintf("%.2um%.2us%.2fms", t.minutes, t.seconds, double(t.milliseconds));
    // Below a minute the seconds fold into milliseconds: 2500000 us gives 2500.00ms and 1500 us
    // gives 1.50ms.
    return QString::asprintf("%.2fms", t.seconds * 1000.0 + t.milliseconds + t.microseconds / 1000.0);
}

void ZvTriggerPanel::setExposureTimeText(qint64 us) { expTimeButton->setText(exposureTimeText(us)); }

// The gain comes in hundredths and shows one decimal: 150 becomes 1.5.
void ZvTriggerPanel::setGainText(int gain) { gainValue->setText(QString::asprintf("%2.1f", gain / 100.0)); }

void ZvTriggerPanel::setTriggerEnabled(bool on, const CameraParamRecord& rec)
{
    // Single and loop runs need the software source, so both buttons also depend on this.
    const bool sw = rec[P_TriggerSource].value == softwareSource();
    videoRadio->setEnabled(on);
    triggerRadio->setEnabled(on);
    singleButton->setEnabled(on && sw);
    loopButton->setEnabled(on && sw);
    sequenceButton->setEnabled(on);
    optionButton->setEnabled(on);
    countBox->setEnabled(on);
    sourceList->setEnabled(on && rec[P_TriggerSource].valid);
    triggerTimeMax = rec[P_TriggerSwitch].maximum;
    // A maximum of 0 locks all five fields. triggerTimeMax itself keeps the record's value, so a
    // later change of source can apply it again.
    limitTimeFields(on ? triggerTimeMax : 0);
    update();
}

void ZvTriggerPanel::setVideoMode(bool video)
{
    // Qt ignores unchecking the checked radio of an auto-exclusive pair. Going to trigger mode,
    // this call changes nothing and the next one makes the switch.
    videoRadio->setChecked(video);
    triggerRadio->setChecked(!video);
    const bool sw = sourceList->currentIndex() == softwareSource();
    singleButton->setEnabled(sw);
    loopButton->setEnabled(sw);
    videoGroup->setEnabled(video);
    triggerGroup->setEnabled(!video);
    // Auto exposure takes over the gain only in video mode; in trigger mode the slider stays
    // usable even with the box checked.
    gainSlider->setEnabled(!(video && autoExposureBox->isChecked()));
    // Goes out on each call, whether or not the mode changed.
    emit captureModeChanged(video);
}

void ZvTriggerPanel::resetTrigger()
{
    // Clears the run whichever button started it, which is why all three captions are restored.
    // TRIGGER_STOP is emitted even if nothing was running.
    running = false;
    singleButton->setText(text("ids_si"));
    sequenceButton->setText(text("ids_sq"));
    loopButton->setText(text("IDD_CAMERATRIGGER.lp"));
    emit trigger(TRIGGER_STOP);
}

void ZvTriggerPanel::setTriggerTime(qulonglong us, qulonglong max)
{
    // The maximum arrives unsigned but is stored signed, so larger values are capped at the
    // largest qint64.
    triggerTimeMax = qint64(qMin<qulonglong>(max, qulonglong(std::numeric_limits<qint64>::max())));
    limitTimeFields(triggerTimeMax);
    // Read before the fields change, so that an unchanged time sends nothing.
    const qulonglong before = triggerTime();
    const SplitTime t = splitMicroseconds(us);
    const uint32_t parts[] = {t.hours, t.minutes, t.seconds, t.milliseconds, t.microseconds};
    // One signal for the whole time, not one per field with half-set values.
    for (std::size_t i = 0; i < timeFields.size(); ++i) {
        const bool wasBlocked = timeFields[i]->blockSignals(true);
        // Each part is cut to its field's maximum: 100 hours would show as 99.
        timeFields[i]->setValue(int(qMin<uint32_t>(parts[i], uint32_t(timeFields[i]->maximum()))));
        timeFields[i]->blockSignals(wasBlocked);
    }
    // The fields were silenced, so the one signal for the new total is raised by hand.
    if (triggerTime() != before)
        onTriggerTimeChanged(0);
}

void ZvTriggerPanel::setTriggerSources(unsigned flags, bool withIoLines)
{
    hasIoLines = withIoLines;
    // Clearing and refilling moves the current index. Left connected, the slot would emit
    // triggerSourceChange for entries nobody picked.
    disconnect(sourceList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &ZvTriggerPanel::onTriggerSourceChanged);
    sourceList->clear();
    const bool software = flags & 0x80000u;
    const bool external = flags & 0x100000u;
    // The order gives the indexes their meaning: with I/O lines and external triggering, 3 is the
    // counter, 4 the PWM and 5 the software source. Without I/O lines the software source comes
    // first.
    if (hasIoLines) {
        if (external)
            for (const char* id : {"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1", "ids_ioctrlco", "ids_ioctrlpw"})
                sourceList->addItem(text(id));
        if (software)
            sourceList->addItem(text("ids_sw"));
    } else {
        if (software)
            sourceList->addItem(text("ids_sw"));
        if (external)
            sourceList->addItem(text("ids_extrigger"));
    }
    // With one entry or none there is nothing to choose.
    sourceList->setEnabled(sourceList->count() > 1);
    connect(sourceList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZvTriggerPanel::onTriggerSourceChanged);
}

void ZvTriggerPanel::setTriggerSource(int index, bool enabled)
{
    // A different index runs onTriggerSourceChanged, which can change the buttons and fields and
    // emits triggerSourceChange; the same index does nothing.
    sourceList->setCurrentIndex(index);
    sourceList->setEnabled(enabled);
}

void ZvTriggerPanel::setTriggerNumber(int count, bool enabled)
{
    // The box clamps to 1 to 65534, and a changed value emits triggerNumberChange.
    countBox->setValue(count);
    countBox->setEnabled(enabled);
}

int ZvTriggerPanel::exposureTimePosition() const { return expTimeSlider->value(); }
int ZvTriggerPanel::gainPosition() const { return gainSlider->value(); }

qulonglong ZvTriggerPanel::triggerTime() const
{
    // Widened before multiplying: 99 hours alone are 356400000000 us, more than 32 bits hold.
    const auto v = [this](int i) { return qulonglong(timeFields[std::size_t(i)]->value()); };
    return ((v(0) * 60 + v(1)) * 60 + v(2)) * 1000000ull + v(3) * 1000ull + v(4);
}

void ZvTriggerPanel::limitTimeFields(qint64 max)
{
    // All fields are enabled first, because an earlier, smaller maximum may have locked some.
    for (QSpinBox* f : timeFields)
        f->setEnabled(true);
    const SplitTime t = splitMicroseconds(uint64_t(qMax<qint64>(max, 0)));
    const uint32_t parts[] = {t.hours, t.minutes, t.seconds, t.milliseconds};
    // Locks the leading units the maximum does not reach. With 5 s, hours and minutes are locked
    // and the loop stops at seconds; with 500 us only the microseconds stay open. The fields'
    // ranges are left alone.
    for (std::size_t i = 0; i < 4; ++i) {
        if (parts[i] != 0)
            break;
        timeFields[i]->setEnabled(false);
    }
    if (max <= 0)
        timeFields[4]->setEnabled(false);
}

void ZvTriggerPanel::onExpTgtValueChanged(int value)
{
    // The target matters only to auto exposure, so without it a move changes just the label.
    if (autoExposureBox->isChecked())
        emit expTgtValueChanged(value);
    setExposureTargetText(value);
}

void ZvTriggerPanel::onExpTimeValueChanged(int value)
{
    // Only the user's drag sets the time; the camera's own reports must not echo back.
    if (expTimeSlider->isSliderDown() && !autoExposureBox->isChecked())
        emit expTimeValueChanged(value);
}

void ZvTriggerPanel::onExpGainValueChanged(int value)
{
    // In video mode with auto exposure the gain is not the user's to set, so positions arriving
    // through setGain are not sent out as requests.
    if (!(autoExposureBox->isChecked() && videoRadio->isChecked()))
        emit expGainValueChanged(value);
}

// A click on the radio already checked gets here too, so the same mode can be announced again.
void ZvTriggerPanel::onVideoModeClicked(bool) { setVideoMode(true); }
void ZvTriggerPanel::onTriggerModeClicked(bool) { setVideoMode(false); }

void ZvTriggerPanel::onTriggerSourceChanged(int source)
{
    const bool sw = source == softwareSource();
    singleButton->setEnabled(sw);
    loopButton->setEnabled(sw);
    sequenceButton->setEnabled(sw);
    // Indexes 3 and 4 mean counter and PWM only in the list with I/O lines, hence the flag.
    const bool pwm = hasIoLines && source == 4;
    for (QSpinBox* f : timeFields)
        f->setEnabled(!pwm);
    // Enabling the fields above also opens those beyond the maximum, so the limit is applied
    // again.
    if (!pwm)
        limitTimeFields(triggerTimeMax);
    const bool counter = hasIoLines && source == 3;
    countBox->setEnabled(!pwm && !counter);
    emit triggerSourceChange(source);
}

// The argument is ignored and the total is read from all fields, so 2 s 500 ms is sent as 2500000
// whichever field changed.
void ZvTriggerPanel::onTriggerTimeChanged(int) { emit triggerTimeChange(triggerTime()); }

void ZvTriggerPanel::toggleRun(QPushButton* button, const char* idleTextId, eTriggerType type)
{
    // The first press starts a run and turns the caption into stop; with running set, the next
    // press emits TRIGGER_STOP and restores the idle caption. resetTrigger clears the same flag.
    if (!running) {
        button->setText(text("ids_stop"));
        emit trigger(type);
    } else {
        button->setText(text(idleTextId));
        emit trigger(TRIGGER_STOP);
    }
    running = !running;
}

void ZvTriggerPanel::onBtnSingleClicked() { toggleRun(singleButton, "ids_si", TRIGGER_SINGLE); }
void ZvTriggerPanel::onBtnLoopClicked() { toggleRun(loopButton, "IDD_CAMERATRIGGER.lp", TRIGGER_LOOP); }

void ZvTriggerPanel::onBtnSeqClicked()
{
    // setTriggerEnabled enables this button without looking at the source, so the check for the
    // software source has to be made here.
    if (sourceList->currentIndex() != softwareSource())
        return;
    toggleRun(sequenceButton, "ids_sq", TRIGGER_SEQUENCE);
}
