// The trigger and I/O options dialog. The record is written only on OK, so
// Cancel or the close button leave the main window's settings as they were.
#include "app/panels/ZvTriggerOptionDlg.h"

#include "app/shell/UiStrings.h"
#include "app/shell/ZvSavePanel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Edits a private copy of the I/O record on one tab page and the choice of image mode on the
// other. The line, GPIO direction and output mode lists decide which controls are enabled, passing
// through applyLineDirection and then applyOutputMode. onAccept gathers the controls into m_io, so
// until then ioOptions() returns the record last set or confirmed. The image mode differs:
// triggerImageMode follows a radio click at once.
QString text(const char* id) { return stringForId(g_uiStrings, id); }

QComboBox* makeList(std::initializer_list<const char*> ids)
{
    auto* list = new QComboBox;
    for (const char* id : ids)
        list->addItem(text(id));
    return list;
}

QSpinBox* makeBox(int min, int max)
{
    auto* box = new QSpinBox;
    box->setRange(min, max);
    return box;
}

// A box with its range label beside it.
QLayout* withRange(QSpinBox* box, const QString& range)
{
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    row->addWidget(new QLabel(range));
    return row;
}

// Positions in lineList, so they must match the order in which buildIoPage fills it. The first two
// also serve as applyLineDirection's argument, 0 for input and 1 for output.
constexpr int kLineIsoInput = 0, kLineIsoOutput = 1, kLineGpio0 = 2;

} // namespace

ZvTriggerOptionDlg::ZvTriggerOptionDlg(QWidget* parent) : QDialog(parent)
{
    // Qt::CustomizeWindowHint turns off the default title bar hints, leaving just the title and
    // the close button named here.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    tabs = new QTabWidget(this);
    buildTriggerPage();
    buildIoPage();
    tabs->addTab(triggerPage, text("ids_ioctrlop"));
    tabs->addTab(ioPage, text("ids_ioctrl"));

    cancelButton = new QPushButton(text("ids_cancel"));
    okButton = new QPushButton(text("ids_ok"));
    connect(cancelButton, &QPushButton::released, this, &QDialog::reject);
    connect(okButton, &QPushButton::released, this, &ZvTriggerOptionDlg::onAccept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cancelButton);
    bottom->addWidget(okButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(bottom);
    // The size is taken while both pages are in the tab widget, so removing the I/O page later
    // does not shrink the dialog.
    setFixedSize(sizeHint());
}

void ZvTriggerOptionDlg::buildTriggerPage()
{
    triggerPage = new QWidget;
    modeGroup = new QButtonGroup(this);
    modeGroup->setExclusive(true);
    auto* outer = new QVBoxLayout(triggerPage);
    outer->setSpacing(10);
    const char* const ids[] = {"IDD_AUTO.sv", "IDD_AUTO.sw", "IDD_AUTO.sd"};
    // The loop index becomes the button id, and that id is the trigger mode setTriggerMode looks
    // up. No radio is checked here, so the starting mode has to come from a setTriggerMode call.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(text(ids[i]));
        modeGroup->addButton(radio, i);
        if (i < 2)
            outer->addWidget(radio);
        else {
            // Only the third mode has save rules, so their panel sits right under its radio in a
            // layout of its own with tighter spacing.
            m_savePanel = new ZvSavePanel(0);
            auto* inner = new QVBoxLayout;
            inner->setSpacing(5);
            inner->addWidget(radio);
            inner->addWidget(m_savePanel);
            outer->addLayout(inner);
        }
    }
    // idClicked reports clicks but not setChecked, so setTriggerMode can check a radio without
    // being called again through this connection.
    connect(modeGroup, &QButtonGroup::idClicked, this,
            &ZvTriggerOptionDlg::onTriggerModeClicked);
}

void ZvTriggerOptionDlg::buildIoPage()
{
    ioPage = new QWidget;
    const QString us = text("ids_us");
    const QString longRange = QStringLiteral("[0,15000000]") + us;
    // Entry order matters in these lists: onAccept stores the bare indexes, and the slots compare
    // them with fixed numbers. Inserting an entry in the middle would shift the meaning of those
    // after it.
    lineList = makeList({"ids_ioctrlii", "ids_ioctrlio", "ids_ioctrlg0", "ids_ioctrlg1"});
    gpioModeList = makeList({"ids_ioctrlip", "ids_ioctrlop"});
    formatLabel = new QLabel(text("ids_ioctrloc"));
    debounceBox = makeBox(0, 20000);
    activationList = makeList({"ids_ioctrlpo", "ids_ioctrlne", "ids_ioctrlhl", "ids_ioctrlll"});
    inverterList = makeList({"ids_no", "ids_yes"});
    outputModeList =
        makeList({"ids_ioctrlft", "ids_ioctrlea", "ids_ioctrlsb", "ids_ioctrluo", "ids_ioctrlct", "ids_ioctrlto"});
    triggerDelayBox = makeBox(0, 15000000);
    strobeModeList = makeList({"ids_ioctrlpd", "ids_ioctrldl"});
    strobeDelayBox = makeBox(0, 15000000);
    strobeDurationBox = makeBox(0, 15000000);
    userValueBox = new QSpinBox;
    counterSourceList = makeList({"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1"});
    pwmSourceList = makeList({"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1"});
    counterBox = makeBox(1, 1023);
    resetButton = new QPushButton(text("ids_reset"));
    // The click is passed on at once, so a reset does not wait for OK.
    connect(resetButton, &QPushButton::clicked, this, &ZvTriggerOptionDlg::counterReset);

    auto* grid = new QGridLayout(ioPage);
    // Puts a label in the given column and its control in the next, which makes two pairs across
    // four columns. When a layout is given the widget argument is ignored, hence the nullptr in
    // those calls.
    auto add = [grid](int row, int column, const QString& label, QWidget* w, QLayout* l = nullptr) {
        grid->addWidget(new QLabel(label), row, column);
        if (l)
            grid->addLayout(l, row, column + 1);
        else
            grid->addWidget(w, row, column + 1);
    };
    add(0, 0, text("IDD_IOCONTROL.ls"), lineList);
    add(1, 0, text("IDD_IOCONTROL.gm"), gpioModeList);
    add(2, 0, text("ids_format") + QLatin1Char(':'), formatLabel);
    add(3, 0, text("IDD_IOCONTROL.dt"), nullptr, withRange(debounceBox, QStringLiteral("[0,20000]") + us));
    add(4, 0, text("IDD_IOCONTROL.ia"), activationList);
    add(5, 0, text("IDD_IOCONTROL.oi"), inverterList);
    add(0, 2, text("IDD_IOCONTROL.om"), outputModeList);
    add(1, 2, text("IDD_IOCONTROL.td"), nullptr, withRange(triggerDelayBox, longRange));
    add(2, 2, text("IDD_IOCONTROL.sdt"), strobeModeList);
    add(3, 2, text("IDD_IOCONTROL.sdm"), nullptr, withRange(strobeDelayBox, longRange));
    add(4, 2, text("IDD_IOCONTROL.sd"), nullptr, withRange(strobeDurationBox, longRange));
    add(5, 2, text("IDD_IOCONTROL.uv"), userValueBox);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 6, 0, 1, 4);
    add(7, 0, text("IDD_IOCONTROL.cs"), counterSourceList);
    add(7, 2, text("IDD_IOCONTROL.ps"), pwmSourceList);
    add(8, 0, text("IDD_IOCONTROL.cv"), nullptr, withRange(counterBox, QStringLiteral("[1,1023]")));
    add(8, 2, text("IDD_IOCONTROL.cr"), resetButton);

    // Connected only after the lists are filled: adding the first item moves the index from -1 to
    // 0, which would run the slots before the other widgets exist.
    connect(lineList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZvTriggerOptionDlg::onLsComboIndexChanged);
    connect(gpioModeList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZvTriggerOptionDlg::onGmComboIndexChanged);
    connect(outputModeList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZvTriggerOptionDlg::onOmComboIndexChanged);
    // The list already stands at index 0, so no signal will come for it; this call sets the
    // matching enabled states.
    onLsComboIndexChanged(kLineIsoInput);
}

void ZvTriggerOptionDlg::setTriggerMode(const int& mode)
{
    triggerImageMode = mode;
    // An id without a button gives null, so an unknown mode is stored but leaves the radios as
    // they were.
    if (QAbstractButton* b = modeGroup->button(mode))
        b->setChecked(true);
    m_savePanel->setEnabled(mode == 2);
}

void ZvTriggerOptionDlg::setIoCtrlPageVisible(bool shown)
{
    // m_ioShown starts true because the constructor adds the page. The check keeps a repeated hide
    // from looking for a tab that is gone.
    if (shown == m_ioShown)
        return;
    // removeTab does not delete the page, so ioPage keeps its contents and the same widget returns
    // as the last tab.
    if (shown)
        tabs->addTab(ioPage, text("ids_ioctrl"));
    else
        tabs->removeTab(tabs->indexOf(ioPage));
    m_ioShown = shown;
}

void ZvTriggerOptionDlg::setIoOptions(const ZvIoOptions& o)
{
    // The whole record is kept because the one debounce box serves two lines: debounceGpio0 waits
    // in m_io until GPIO0 is picked.
    m_io = o;
    debounceBox->setValue(o.debounceIso);
    triggerDelayBox->setValue(o.triggerDelay);
    strobeDelayBox->setValue(o.strobeDelayTime);
    strobeDurationBox->setValue(o.strobeDuration);
    userValueBox->setValue(o.userValue);
    // The box clamps to its range, so a counterValue of 0 shows as 1 and is stored as 1 on OK.
    counterBox->setValue(o.counterValue);
}

void ZvTriggerOptionDlg::applyLineDirection(int d)
{
    // Any other value, such as the -1 of a list without a selection, leaves the input and output
    // controls unchanged.
    if (d == 0 || d == 1) {
        const bool input = d == 0;
        debounceBox->setEnabled(input);
        activationList->setEnabled(input);
        triggerDelayBox->setEnabled(input);
        inverterList->setEnabled(!input);
        outputModeList->setEnabled(!input);
    }
    // These four go off first, since they apply only to certain output modes. Clearing them here
    // matters for output mode 4, where applyOutputMode returns without touching them.
    for (QWidget* w : {static_cast<QWidget*>(strobeModeList), static_cast<QWidget*>(strobeDelayBox),
                       static_cast<QWidget*>(strobeDurationBox), static_cast<QWidget*>(userValueBox)})
        w->setEnabled(false);
    // Only an output line gets here with the list enabled. With output mode 2 selected, the three
    // strobe controls come back and the user value stays off.
    if (outputModeList->isEnabled())
        applyOutputMode(outputModeList->currentIndex());
}

void ZvTriggerOptionDlg::applyOutputMode(int m)
{
    bool strobe = false, user = false;
    // The cases are indexes of outputModeList. Modes 2 and 5 use the strobe settings, 3 uses the
    // user value, and 0 and 1 use neither.
    switch (m) {
    case 0:
    case 1: break;
    case 2:
    case 5: strobe = true; break;
    case 3: user = true; break;
    default: return; // the counter output keeps what the previous mode set
    }
    strobeModeList->setEnabled(strobe);
    strobeDelayBox->setEnabled(strobe);
    strobeDurationBox->setEnabled(strobe);
    userValueBox->setEnabled(user);
}

void ZvTriggerOptionDlg::onTriggerModeClicked(int index) { setTriggerMode(index); }

void ZvTriggerOptionDlg::onLsComboIndexChanged(int index)
{
    if (index == kLineIsoInput || index == kLineIsoOutput) {
        // The direction of an isolated line is fixed by the line itself, so the GPIO direction
        // list has no say.
        gpioModeList->setEnabled(false);
        applyLineDirection(index);
        formatLabel->setText(text("ids_ioctrloc"));
        // Picking a line also presets the inverter, to index 0 here and 1 for GPIO0, so a choice
        // made earlier is replaced.
        inverterList->setCurrentIndex(0);
        // With debounceIso at 50, the isolated output shows 0 and going back to the input shows 50
        // again. The box reloads from m_io, so a typed time that was not confirmed is dropped.
        debounceBox->setValue(index == kLineIsoInput ? m_io.debounceIso : 0);
    } else if (index == kLineGpio0) {
        gpioModeList->setEnabled(true);
        debounceBox->setEnabled(true);
        activationList->setEnabled(true);
        triggerDelayBox->setEnabled(true);
        for (QWidget* w : {static_cast<QWidget*>(inverterList), static_cast<QWidget*>(outputModeList),
                           static_cast<QWidget*>(strobeModeList), static_cast<QWidget*>(strobeDelayBox),
                           static_cast<QWidget*>(strobeDurationBox), static_cast<QWidget*>(userValueBox)})
            w->setEnabled(false);
        formatLabel->setText(QStringLiteral("TTL"));
        inverterList->setCurrentIndex(1);
        debounceBox->setValue(m_io.debounceGpio0);
    }
}

// The list's indexes, 0 for input and 1 for output, are the direction values applyLineDirection
// expects.
void ZvTriggerOptionDlg::onGmComboIndexChanged(int index) { applyLineDirection(index); }
void ZvTriggerOptionDlg::onOmComboIndexChanged(int index) { applyOutputMode(index); }

void ZvTriggerOptionDlg::onAccept()
{
    // Disabled controls are read as well, so the record covers the whole page whichever line is
    // shown.
    m_io.line = lineList->currentIndex();
    m_io.gpioDirection = gpioModeList->currentIndex();
    m_io.outputInverter = inverterList->currentIndex();
    m_io.inputActivation = activationList->currentIndex();
    // The debounce box belongs to the line shown: the isolated input or GPIO0.
    // Other lines have no debounce of their own here, and what the box shows
    // for them must not overwrite either stored time.
    if (m_io.line == kLineGpio0)
        m_io.debounceGpio0 = debounceBox->value();
    else if (m_io.line == kLineIsoInput)
        m_io.debounceIso = debounceBox->value();
    m_io.triggerDelay = triggerDelayBox->value();
    m_io.outputMode = outputModeList->currentIndex();
    m_io.strobeDelayMode = strobeModeList->currentIndex();
    m_io.strobeDelayTime = strobeDelayBox->value();
    m_io.strobeDuration = strobeDurationBox->value();
    m_io.counterSource = counterSourceList->currentIndex();
    m_io.counterValue = counterBox->value();
    m_io.userValue = userValueBox->value();
    m_io.pwmSource = pwmSourceList->currentIndex();
    // Comes last, so that whoever waits for the dialog to be accepted finds m_io complete.
    accept();
}
