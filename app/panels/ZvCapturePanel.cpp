/*
 * Builds the snapshot and record buttons and the two resolution lists, and forwards what happens
 * on them as signals. A subclass must call buildCaptureBlock before the list and recording setters
 * are used, because the widget pointers are null until then and those setters do not check them.
 * Changes made through the setters reach the same index signals as a choice by the user, so a
 * receiver cannot tell the two apart by the signal alone.
 */
#include "app/panels/ZvCapturePanel.h"

#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/UiStrings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ZvCapturePanel::ZvCapturePanel(ZvCtrlPanel* controlPanel) : ZvPanel(nullptr), m_controlPanel(controlPanel)
{
    // Lets a queued connection copy the argument of the trigger signal.
    qRegisterMetaType<eTriggerType>("eTriggerType");
}

void ZvCapturePanel::initHeader() { makeHeader(QStringLiteral(":/images/res.png"), "ids_capres", m_controlPanel); }

QLayout* ZvCapturePanel::buildCaptureBlock()
{
    auto makeButton = [this](const char* icon, const char* textId, const QKeySequence& key) {
        auto* b = new QPushButton(QIcon(QString::fromLatin1(icon)), stringForId(g_uiStrings, textId), m_controlPanel);
        // A disabled button ignores its shortcut too, so F8 and F9 do nothing until
        // setControlEnabled turns the buttons on.
        b->setEnabled(false);
        b->setFixedHeight(g_captureButtonSize);
        b->setIconSize(QSize(dpiScale(45), dpiScale(45)));
        b->setShortcut(key);
        return b;
    };
    m_captureButton = makeButton(":/images/capture.png", "ids_snap", QKeySequence(Qt::Key_F8));
    m_recordButton = makeButton(":/images/record_start.png", "ids_reco", QKeySequence(Qt::Key_F9));
    connect(m_captureButton, &QPushButton::clicked, this, &ZvCapturePanel::clickedBtnCapture);
    connect(m_recordButton, &QPushButton::clicked, this, &ZvCapturePanel::clickedBtnRecord);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_captureButton);
    buttons->addWidget(m_recordButton);

    auto* liveLabel = new QLabel(stringForId(g_uiStrings, "IDD_CAMERATRIGGER.live"));
    auto* stillLabel = new QLabel(stringForId(g_uiStrings, "ids_snap") + QLatin1Char(':'));
    liveLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stillLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_previewList = new QComboBox;
    m_stillList = new QComboBox;
    // QComboBox reports every change of index, including those made by code, and these connections
    // pass them all on.
    connect(m_previewList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZvCapturePanel::curPrevResIndexChanged);
    connect(m_stillList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZvCapturePanel::curSnapResIndexChanged);
    auto* grid = new QGridLayout;
    grid->addWidget(liveLabel, 0, 0);
    grid->addWidget(m_previewList, 0, 1, 1, 5);
    grid->addWidget(stillLabel, 1, 0);
    grid->addWidget(m_stillList, 1, 1, 1, 5);

    // The block has no parent yet. The caller has to put it into a widget's layout, which then
    // takes over the layouts and the widgets in them.
    auto* block = new QVBoxLayout;
    block->addLayout(buttons);
    block->addLayout(grid);
    return block;
}

void ZvCapturePanel::setControlEnabled(int id, bool on)
{
    // Stays null for an id not handled here, and also before the block is built, so both cases are
    // ignored.
    QWidget* w = nullptr;
    switch (id) {
    case 0: w = m_captureButton; break;
    case 1: w = m_recordButton; break;
    case 2: w = m_stillList; break;
    case 3: w = m_previewList; break;
    default: break;
    }
    if (w)
        w->setEnabled(on);
}

void ZvCapturePanel::clearResolutions()
{
    // Clearing a list that had a selection reports index -1, so receivers must accept a negative
    // index.
    m_previewList->clear();
    m_stillList->clear();
}

// The first item added to an empty list becomes current: the index goes from -1 to 0 and is
// reported before the rest are added.
void ZvCapturePanel::addPreviewResolution(const QString& text) { m_previewList->addItem(text); }
void ZvCapturePanel::addStillResolution(const QString& text) { m_stillList->addItem(text); }

void ZvCapturePanel::clearResolutionSelection()
{
    // Index -1 shows no choice but keeps the items, unlike clearResolutions.
    m_previewList->setCurrentIndex(-1);
    m_stillList->setCurrentIndex(-1);
}

void ZvCapturePanel::setPreviewResolutionIndex(int index) { m_previewList->setCurrentIndex(index); }
void ZvCapturePanel::setStillResolutionIndex(int index) { m_stillList->setCurrentIndex(index); }

void ZvCapturePanel::setRecording(bool on)
{
    // Icon and text name what the next click does, so they show stop while recording is on.
    // Nothing is emitted here.
    m_recordButton->setIcon(QIcon(on ? QStringLiteral(":/images/record_stop.png")
                                     : QStringLiteral(":/images/record_start.png")));
    m_recordButton->setText(stringForId(g_uiStrings, on ? "ids_stop" : "ids_reco"));
    // Setting the text may take a mnemonic as shortcut; F9 stays the record key.
    m_recordButton->setShortcut(QKeySequence(Qt::Key_F9));
}
