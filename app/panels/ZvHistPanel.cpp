// The histogram panel: layout, channel list and forwarding to the widget.
#include "app/panels/ZvHistPanel.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/panels/ZvHistWidget.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/UiStrings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

// Joins a channel list and two level buttons to a histogram widget. Histograms, levels and channel
// numbers go straight down to the widget; dragged levels, list choices and button clicks come up
// as the panel's own signals. A choice in the list is only emitted and does not itself switch the
// widget; setChannel does. The setters use the widgets that initUi creates, so it must have run
// before them.
ZvHistPanel::ZvHistPanel(ZvCtrlPanel* controlPanel) : ZvPanel(nullptr), m_controlPanel(controlPanel) { setUp(); }

void ZvHistPanel::initHeader()
{
    makeHeader(QStringLiteral(":/images/histogram.png"), "ids_histogram", m_controlPanel);
}

void ZvHistPanel::notifyHideStatusChanged() { emit histPanelHideStatusChanged(9); }

void ZvHistPanel::addColourChannels()
{
    for (const char* id : {"ids_red", "ids_green", "ids_blue", "ids_rgb"})
        m_channels->addItem(stringForId(g_uiStrings, id));
}

void ZvHistPanel::initUi()
{
    m_widget = new ZvHistWidget;
    m_widget->setFixedHeight(dpiScale(120));
    connect(m_widget, &ZvHistWidget::levelChanged, this, &ZvHistPanel::levelChanged);

    m_channels = new QComboBox;
    addColourChannels();
    m_channels->setCurrentIndex(3);
    m_widget->setChannel(3);
    // Connected only now: the initial selection is not a user's choice.
    connect(m_channels, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ZvHistPanel::currentIndexChanged);

    m_defaults = new QPushButton(stringForId(g_uiStrings, "ids_defaults"));
    m_auto = new QPushButton(stringForId(g_uiStrings, "ids_auto"));
    connect(m_defaults, &QPushButton::clicked, this, &ZvHistPanel::clickedHisDft);
    connect(m_auto, &QPushButton::clicked, this, &ZvHistPanel::clickedHisAuto);

    auto* grid = new QGridLayout;
    // The histogram spans 7 rows and 8 columns; the row below splits the same 8 columns as 2 + 3 +
    // 3.
    grid->addWidget(m_widget, 0, 0, 7, 8);
    grid->addWidget(m_channels, 7, 0, 1, 2);
    grid->addWidget(m_defaults, 7, 2, 1, 3);
    grid->addWidget(m_auto, 7, 5, 1, 3);
    contentBox = new QGroupBox;
    contentBox->setLayout(grid);
}

void ZvHistPanel::setMonochrome(int mono)
{
    // The list is already connected here, so clearing and refilling it emits index changes: -1
    // when it empties, then 0 for the first item added.
    m_channels->clear();
    if (mono == 1) {
        m_channels->clear();
        m_channels->addItem(stringForId(g_uiStrings, "ids_gray"));
        // Gray has list index 0 but widget channel 4, so the list index cannot serve as the
        // channel.
        m_widget->setChannel(4);
    } else if (mono == 0) {
        m_channels->clear();
        addColourChannels();
        m_channels->setCurrentIndex(3);
        m_widget->setChannel(3);
    }
}

void ZvHistPanel::setHistogram(const void* bins) { m_widget->setHistogram(static_cast<const float(*)[256]>(bins)); }

void ZvHistPanel::setChannel(int channel) { m_widget->setChannel(channel); }

void ZvHistPanel::setLevels(const unsigned short low[4], const unsigned short high[4])
{
    m_widget->setLevels(low, high);
}
