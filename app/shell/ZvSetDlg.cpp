/*
 * Joins a column of checkable buttons to a tab widget whose tab bar is hidden, so the buttons
 * choose the page. The constructor creates the five pages, copies the main window's values into
 * four of them and fixes the window's size. Nothing is written back here: OK and Cancel only end
 * the dialog, and the caller reads the edits through the page accessors.
 */
#include "app/shell/ZvSetDlg.h"

#include "app/measure/calibration/ZvCalibManagerPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvSavePanel.h"
#include "app/shell/ZvSetPages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iterator>

ZvSetDlg::ZvSetDlg(QWidget* parent)
    : QDialog(parent), m_buttons(new QButtonGroup(this)), m_stack(new QTabWidget), m_savePage(new ZvSavePanel(1)),
      m_langPage(new ZvLangPanel), m_columnPage(new ZvOptionPanel), m_penPage(new ZvShapeSetPanel),
      m_calibPage(new ZvCalibManagerPanel)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral(";"));

    auto* left = new QFrame(this);
    left->setFrameStyle(int(QFrame::StyledPanel) | int(QFrame::Plain));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    // The order of these texts must match the order of the addTab calls below: a button's id is
    // used as the tab index, so id 1 opens the language page.
    const char* ids[] = {"ids_save", "ids_misclang", "ids_measurelist", "ids_object", "ids_beilv"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(stringForId(g_uiStrings, ids[i]), left);
        b->setCheckable(true);
        m_buttons->addButton(b, i);
        leftLayout->addWidget(b);
    }
    // Exclusive mode unchecks the previous button on a click. Button 0 starts checked because the
    // first tab added becomes the current one.
    m_buttons->setExclusive(true);
    m_buttons->button(0)->setChecked(true);
    leftLayout->addStretch(1);
    connect(m_buttons, &QButtonGroup::idClicked, this, &ZvSetDlg::onButtonClicked);

    auto* right = new QFrame(this);
    right->setFrameStyle(int(QFrame::StyledPanel) | int(QFrame::Plain));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_stack);
    m_stack->tabBar()->hide();
    for (QWidget* page : {static_cast<QWidget*>(m_savePage), static_cast<QWidget*>(m_langPage),
                          static_cast<QWidget*>(m_columnPage), static_cast<QWidget*>(m_penPage),
                          static_cast<QWidget*>(m_calibPage)})
        m_stack->addTab(page, QString());

    // Without a main window the pages keep their own starting values. The pen page is not filled
    // here and drops edits until it gets a list through setProperties or its default button.
    if (g_mainWindow) {
        m_savePage->setRules(g_mainWindow->saveRules);
        m_langPage->setLanguage(g_mainWindow->language);
        m_columnPage->setStates(g_mainWindow->measureStates);
        m_calibPage->setCalibrations(g_mainWindow->calibrations);
    }

    auto* top = new QHBoxLayout;
    top->setSpacing(5);
    top->addWidget(left);
    top->addWidget(right);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* cancel = new QPushButton(stringForId(g_uiStrings, "ids_cancel"), this);
    auto* ok = new QPushButton(stringForId(g_uiStrings, "ids_ok"), this);
    bottom->addWidget(cancel);
    bottom->addWidget(ok);
    connect(ok, &QPushButton::released, this, &QDialog::accept);
    connect(cancel, &QPushButton::released, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);

    // The size follows the font: with a font height of 16 and 21 languages, h is 336 and the
    // dialog asks for 1176 x 840.
    const int h = QFontMetrics(QApplication::font()).height() * int(std::size(g_languages));
    QSize size((h * 7) / 2, (h * 5) / 2);
    // Never larger than the screen (a 1366 x 768 laptop): OK and Cancel must
    // stay reachable. The window frame is not known before showing; allow for it.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    setFixedSize(size.expandedTo(minimumSizeHint()));
    right->setFocus();
}

void ZvSetDlg::onButtonClicked(int index) { m_stack->setCurrentIndex(index); }
