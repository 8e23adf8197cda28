// The dock title bar: its button asks the main window to fold the docks.
#include "app/panels/ZvDockTitle.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QPushButton>

// The index is only kept and handed back in closeDock, so that a listener can tell which dock is
// meant.
ZvDockTitle::ZvDockTitle(int index, QWidget* parent) : QWidget(parent), m_index(index)
{
    setStyleSheet(QStringLiteral(";"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hideButton = new QPushButton(this);
    hideButton->setObjectName(QStringLiteral("hideButton"));
    hideButton->setIcon(QIcon(QStringLiteral(":/images/hide.png")));
    hideButton->setMinimumSize(20, 20);
    hideButton->setStyleSheet(QStringLiteral("border: 0px"));
    layout->addWidget(hideButton, 0, Qt::AlignRight);
    // A click is passed on as the hideDock signal; folding is left to whoever listens.
    connect(hideButton, &QPushButton::clicked, this, &ZvDockTitle::hideDock);
}

void ZvDockTitle::onClickClose()
{
    // A null result means the parent is not a dock; closeDock is emitted all the same.
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget()))
        dock->close();
    emit closeDock(m_index);
}
