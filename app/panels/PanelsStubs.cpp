// The least of the dock's parts the main window builds on, until they are
// built: the OEM capture panel, the side bar, the dock title and the two
// option dialogs.
#include "app/panels/ZvAutoCaptureDlg.h"
#include "app/panels/ZvDockBar.h"
#include "app/panels/ZvDockTitle.h"
#include "app/panels/ZvOemCapturePanel_VOREL.h"
#include "app/panels/ZvPanel.h"
#include "app/panels/ZvTriggerOptionDlg.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvSavePanel.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

// ---- ZvOemCapturePanel_VOREL ------------------------------------------------------

ZvOemCapturePanel_VOREL::ZvOemCapturePanel_VOREL(ZvCtrlPanel* controlPanel) : ZvCapturePanel(controlPanel)
{
    // Called from this constructor's body, where the object is already of this class, so virtual
    // calls made from here reach its own overrides.
    setUp();
}

void ZvOemCapturePanel_VOREL::initUi()
{
    contentBox = new QGroupBox;
    // The box takes over the layout and becomes the parent of the widgets in it.
    contentBox->setLayout(buildCaptureBlock());
}

// ---- ZvDockBar / ZvDockTitle ---------------------------------------------------

ZvDockBar::ZvDockBar(QWidget* parent) : QToolBar(parent), m_group(new QActionGroup(this)), m_container(new QWidget(parent))
{
    setObjectName(QStringLiteral("dockBar"));
    setMovable(false);
    setFloatable(false);
    setOrientation(Qt::Vertical);
    // At most one panel button is checked at a time.
    m_group->setExclusive(true);
    // The container is a child of the bar's parent, not of the bar, so it can be laid out beside
    // the bar and is not deleted with it.
    m_container->hide();
    // Fires when the user triggers an action, not when code checks one, and sends true whichever
    // button it was.
    connect(m_group, &QActionGroup::triggered, this, [this] { emit sideBarHidden(true); });
}

void ZvDockBar::clearPanels()
{
    m_container->hide();
    // actions() returns a copy of the list, so taking actions out of the group does not disturb
    // the loop.
    for (QAction* a : m_group->actions()) {
        m_group->removeAction(a);
        removeAction(a);
        delete a;
    }
    // The panels are only forgotten, not deleted; their buttons are gone by now, so both lists
    // start empty again.
    m_panels.clear();
}

// Needs a real panel, since its icon and title are read at once. Action and panel are appended
// together, so the nth button belongs to the nth panel until clearPanels empties both.
void ZvDockBar::addPanel(ZvPanel* panel)
{
    auto* action = addAction(panel->icon(), panel->title());
    action->setCheckable(true);
    m_group->addAction(action);
    m_panels.append(panel);
}

ZvDockTitle::ZvDockTitle(int index, QWidget* parent) : QWidget(parent), m_index(index)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 2, 2);
    // The stretch of 1 gives the label all spare width and keeps the hide button at the right
    // edge.
    layout->addWidget(new QLabel(stringForId(g_uiStrings, "ids_camera"), this), 1);
    auto* hide = new QToolButton(this);
    hide->setObjectName(QStringLiteral("hideButton"));
    hide->setIcon(QIcon(QStringLiteral(":/images/hide.png")));
    hide->setAutoRaise(true);
    layout->addWidget(hide);
    connect(hide, &QToolButton::clicked, this, &ZvDockTitle::hideDock);
}

// ---- dialogs ------------------------------------------------------------------

ZvTriggerOptionDlg::ZvTriggerOptionDlg(QWidget* parent)
    : QDialog(parent), m_mode(new QComboBox(this)), m_ioPage(new QWidget(this)), m_savePanel(new ZvSavePanel(0, this))
{
    m_mode->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    auto* reset = new QToolButton(this);
    reset->setText(stringForId(g_uiStrings, "ids_reset"));
    // Reset does not close the dialog; only OK and Cancel do.
    connect(reset, &QToolButton::clicked, this, &ZvTriggerOptionDlg::counterReset);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_mode);
    layout->addWidget(m_savePanel);
    layout->addWidget(m_ioPage);
    layout->addWidget(reset);
    layout->addWidget(buttons);
    // The page stays hidden until setIoCtrlPageVisible asks for it.
    m_ioPage->hide();
    hide();
}

// The mode is the item index, cut to the three items: -1 selects 0 and 5 selects 2.
void ZvTriggerOptionDlg::setTriggerMode(int mode) { m_mode->setCurrentIndex(qBound(0, mode, m_mode->count() - 1)); }
int ZvTriggerOptionDlg::triggerMode() const { return m_mode->currentIndex(); }

void ZvTriggerOptionDlg::setIoCtrlPageVisible(bool visible)
{
    // Kept as its own flag because a widget's isVisible() is false while its dialog is hidden,
    // whatever was asked for.
    m_ioVisible = visible;
    m_ioPage->setVisible(visible);
}

ZvAutoCaptureDlg::ZvAutoCaptureDlg(QWidget* parent)
    : QDialog(parent), m_savePanel(new ZvSavePanel(0, this)), m_interval(new QSpinBox(this)),
      m_count(new QSpinBox(this)), m_intervalOn(new QCheckBox(stringForId(g_uiStrings, "ids_capspan"), this)),
      m_countOn(new QCheckBox(stringForId(g_uiStrings, "ids_capnum"), this))
{
    // The range is set before the value because a spin box cuts a value to the range it has at
    // that moment.
    m_interval->setRange(1, 3600);
    m_interval->setValue(5);
    m_count->setRange(1, 9999);
    m_count->setValue(10);
    // Checked before the connections exist, so these calls reach no spin box. None is needed: spin
    // boxes start enabled, which already matches a checked box.
    m_intervalOn->setChecked(true);
    m_countOn->setChecked(true);
    connect(m_intervalOn, &QCheckBox::toggled, m_interval, &QSpinBox::setEnabled);
    connect(m_countOn, &QCheckBox::toggled, m_count, &QSpinBox::setEnabled);
    auto* form = new QFormLayout;
    form->addRow(m_intervalOn, m_interval);
    form->addRow(m_countOn, m_count);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_savePanel);
    layout->addLayout(form);
    layout->addWidget(buttons);
    hide();
}

// The check box works through the spin box's enabled state: unchecked gives 0. That cannot be
// mistaken for a typed value, as both ranges start at 1.
double ZvAutoCaptureDlg::interval() const { return m_interval->isEnabled() ? double(m_interval->value()) : 0.0; }
int ZvAutoCaptureDlg::count() const { return m_count->isEnabled() ? m_count->value() : 0; }
