// The least of the camera control panels the main window builds on, until the
// panels themselves are built: a camera list that follows hot-plug, a few
// sections, the side bar, the dock title and the two option dialogs.
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvAutoCaptureDlg.h"
#include "app/panels/ZvCtrlPanel.h"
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
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

// ---- ZvPanel -----------------------------------------------------------------

ZvPanel::ZvPanel(const QString& title, const QIcon& icon, QWidget* parent)
    : QWidget(parent), m_title(title), m_icon(icon)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* head = new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), this);
    layout->addWidget(head);
    m_content = new QWidget(this);
    layout->addWidget(m_content);
    apply();
}

void ZvPanel::setDockBarHidden(bool hidden)
{
    m_dockBarHidden = hidden;
    apply();
}

void ZvPanel::toggleDockBarHidden() { setDockBarHidden(!m_dockBarHidden); }

void ZvPanel::apply()
{
    m_content->setVisible(m_dockBarHidden || !m_collapsed);
    setMaximumWidth(dpiScale(m_dockBarHidden ? 320 : 640));
}

ZvOemCapturePanel_VOREL::ZvOemCapturePanel_VOREL(QWidget* parent)
    : ZvPanel(stringForId(g_uiStrings, "ids_capture"), QIcon(QStringLiteral(":/images/capture.png")), parent)
{
}

// ---- ZvDockBar / ZvDockTitle ---------------------------------------------------

ZvDockBar::ZvDockBar(QWidget* parent) : QToolBar(parent), m_group(new QActionGroup(this)), m_container(new QWidget(parent))
{
    setObjectName(QStringLiteral("dockBar"));
    setMovable(false);
    setFloatable(false);
    setOrientation(Qt::Vertical);
    m_group->setExclusive(true);
    m_container->hide();
    connect(m_group, &QActionGroup::triggered, this, [this] { emit sideBarHidden(true); });
}

void ZvDockBar::clearPanels()
{
    m_container->hide();
    for (QAction* a : m_group->actions()) {
        m_group->removeAction(a);
        removeAction(a);
        delete a;
    }
    m_panels.clear();
}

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
    layout->addWidget(new QLabel(stringForId(g_uiStrings, "ids_camera"), this), 1);
    auto* hide = new QToolButton(this);
    hide->setObjectName(QStringLiteral("hideButton"));
    hide->setIcon(QIcon(QStringLiteral(":/images/hide.png")));
    hide->setAutoRaise(true);
    layout->addWidget(hide);
    connect(hide, &QToolButton::clicked, this, &ZvDockTitle::hideDock);
}

// ---- ZvCtrlPanel ----------------------------------------------------------------

ZvCtrlPanel::ZvCtrlPanel(QWidget* parent) : QWidget(parent), m_list(new QListWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* listPanel = new ZvPanel(stringForId(g_uiStrings, "ids_cameralist"), QIcon(QStringLiteral(":/images/list.png")), this);
    listPanel->layout()->addWidget(m_list);
    m_list->setMaximumHeight(dpiScale(120));
    panels.append(listPanel);
    static const struct {
        const char* id;
        const char* icon;
    } kSections[] = {{"ids_capture", "capture.png"},     {"ids_expta", "exposure.png"},
                     {"ids_whitebalance", "wb.png"},     {"ids_coloradjust", "color.png"},
                     {"ids_framerate", "speed.png"},     {"ids_flip", "flip.png"},
                     {"ids_bitdepth", "bitdepth.png"},   {"ids_histogram", "histogram.png"}};
    for (const auto& s : kSections)
        panels.append(new ZvPanel(stringForId(g_uiStrings, s.id), QIcon(QStringLiteral(":/images/") + s.icon), this));
    for (ZvPanel* p : panels)
        layout->addWidget(p);
    layout->addStretch(1);
    connect(this, &ZvCtrlPanel::eventHotPlug, this, &ZvCtrlPanel::onEventHotPlug, Qt::QueuedConnection);
    refreshCameraList();
}

ZvCtrlPanel::~ZvCtrlPanel() = default;

void ZvCtrlPanel::refreshCameraList()
{
    ++m_refreshes;
    m_list->clear();
    if (g_sdkApi && g_sdkApi->DllEnumCamera) {
        std::vector<DeviceRecordV2> records(ZEDRACAM_MAX_DEVICES);
        const unsigned n = g_sdkApi->DllEnumCamera(records.data());
        for (unsigned i = 0; i < n && i < records.size(); ++i)
            m_list->addItem(QString::fromUtf16(records[i].displayname));
    }
    if (g_sdkApi && g_sdkApi->nam_Enum) {
        std::vector<ZnDevice> devices(64);
        const int n = g_sdkApi->nam_Enum(devices.data(), int(devices.size()));
        for (int i = 0; i < n && i < int(devices.size()); ++i)
            m_list->addItem(QString::fromUtf8(devices[i].name));
    }
    if (m_list->count() == 0)
        m_list->addItem(stringForId(g_uiStrings, "ids_nodevice"));
}

void ZvCtrlPanel::onEventHotPlug(QString) { refreshCameraList(); }

void ZvCtrlPanel::onLibraryEvent(uint event, uint)
{
    if (event == 1)
        refreshCameraList();
}

void ZvCtrlPanel::onQuickSaveImage() {}
void ZvCtrlPanel::onProcess(eAdvMode) {}

void ZvCtrlPanel::onViewClosed(eViewType type)
{
    if (type != VIEW_LIVE || !camera)
        return;
    camera->saveParamsCfg();
    delete camera;
    camera = nullptr;
}

QString ZvCtrlPanel::cameraStatusText() const { return QString(); }

void ZvCtrlPanel::setPanelsEnabled(bool on)
{
    for (ZvPanel* p : panels)
        if (p != panels.front())
            p->setEnabled(on);
}

void ZvCtrlPanel::showAllPanels()
{
    for (ZvPanel* p : panels) {
        if (p->parentWidget() != this) {
            p->setParent(this);
            static_cast<QVBoxLayout*>(layout())->insertWidget(panels.indexOf(p), p);
        }
        p->show();
    }
}

void ZvCtrlPanel::setIoControl(const ZvIoOptions&) {}

void ZvCtrlPanel::expTimeRangeText(QString& minimum, QString& maximum) const
{
    minimum.clear();
    maximum.clear();
}

// ---- dialogs ------------------------------------------------------------------

ZvTriggerOptionDlg::ZvTriggerOptionDlg(QWidget* parent)
    : QDialog(parent), m_mode(new QComboBox(this)), m_ioPage(new QWidget(this)), m_savePanel(new ZvSavePanel(0, this))
{
    m_mode->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    auto* reset = new QToolButton(this);
    reset->setText(stringForId(g_uiStrings, "ids_reset"));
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
    m_ioPage->hide();
    hide();
}

void ZvTriggerOptionDlg::setTriggerMode(int mode) { m_mode->setCurrentIndex(qBound(0, mode, m_mode->count() - 1)); }
int ZvTriggerOptionDlg::triggerMode() const { return m_mode->currentIndex(); }

void ZvTriggerOptionDlg::setIoCtrlPageVisible(bool visible)
{
    m_ioVisible = visible;
    m_ioPage->setVisible(visible);
}

ZvAutoCaptureDlg::ZvAutoCaptureDlg(QWidget* parent)
    : QDialog(parent), m_savePanel(new ZvSavePanel(0, this)), m_interval(new QSpinBox(this)),
      m_count(new QSpinBox(this)), m_intervalOn(new QCheckBox(stringForId(g_uiStrings, "ids_capspan"), this)),
      m_countOn(new QCheckBox(stringForId(g_uiStrings, "ids_capnum"), this))
{
    m_interval->setRange(1, 3600);
    m_interval->setValue(5);
    m_count->setRange(1, 9999);
    m_count->setValue(10);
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

double ZvAutoCaptureDlg::interval() const { return m_interval->isEnabled() ? double(m_interval->value()) : 0.0; }
int ZvAutoCaptureDlg::count() const { return m_count->isEnabled() ? m_count->value() : 0; }
