/*
 * Assembles a dock panel from the header and content that a subclass supplies, and keeps its
 * collapsed and narrow states. setUp runs initHeader, then initUi, and stacks whichever of navBar
 * and contentBox they set; a null one is skipped throughout. A release on the header reaches
 * hideGroupBox through switchHideStatus. The two states are separate flags, so narrow mode shows
 * the content without forgetting that it was collapsed.
 */
#include "app/panels/ZvPanel.h"

#include "app/panels/ZvNavBar.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/UiStrings.h"

#include <QGroupBox>
#include <QVBoxLayout>

QIcon makePanelIcon(const QString& path)
{
    QIcon icon;
    icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(path, QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}

ZvPanel::ZvPanel(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

QIcon ZvPanel::icon() const { return makePanelIcon(iconPath); }

void ZvPanel::makeHeader(const QString& icon, const char* titleId, QWidget* owner)
{
    iconPath = icon;
    m_title = stringForId(g_uiStrings, titleId);
    navBar = new ZvNavBar(makePanelIcon(iconPath), m_title, owner);
}

// Must run from the subclass constructor: during ZvPanel's own constructor the virtual calls would
// not reach the subclass.
void ZvPanel::setUp()
{
    initHeader();
    if (navBar)
        connect(navBar, &ZvNavBar::switchHideStatus, this, &ZvPanel::hideGroupBox, Qt::DirectConnection);
    initUi();
    m_layout = new QVBoxLayout;
    if (navBar) {
        // The title is a disabled button that must read as a title, not as greyed out.
        navBar->setStyleSheet(
            QStringLiteral("*{background-color: rgb(190, 190, 190);} *:disabled{color:rgb(38, 38, 38);}"));
        m_layout->addWidget(navBar);
    }
    if (contentBox) {
        contentBox->setAlignment(Qt::AlignTop);
        contentBox->setStyleSheet(QStringLiteral(";"));
        m_layout->addWidget(contentBox);
    }
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setLayout(m_layout);
    // The text colour must not hide that a control is disabled.
    setStyleSheet(QStringLiteral("*{color:rgb(38, 38, 38);} *:disabled{color:rgb(150, 150, 150);}"));
}

void ZvPanel::hideGroupBox()
{
    // Narrow mode keeps the content on show, so a collapse request there changes nothing.
    if (dockBarHidden)
        return;
    collapsed = !collapsed;
    if (contentBox)
        contentBox->setVisible(!collapsed);
    if (navBar)
        navBar->setCollapsedIcon(collapsed);
    notifyHideStatusChanged();
}

void ZvPanel::setContentEnabled(bool on)
{
    if (contentBox)
        contentBox->setEnabled(on);
}

void ZvPanel::applyWidth() { setMaximumWidth(dpiScale(dockBarHidden ? 320 : 640)); }

void ZvPanel::setDockBarHidden(bool hidden)
{
    dockBarHidden = hidden;
    if (navBar)
        navBar->setHideStatus(hidden);
    // A panel collapsed before narrow mode is shown during it and hidden again when hidden turns
    // false.
    if (contentBox)
        contentBox->setVisible(hidden || !collapsed);
    applyWidth();
}

void ZvPanel::toggleDockBarHidden()
{
    dockBarHidden = !dockBarHidden;
    if (contentBox)
        contentBox->setVisible(dockBarHidden || !collapsed);
    if (navBar)
        navBar->toggleHideStatus();
    applyWidth();
}
