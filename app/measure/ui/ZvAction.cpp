// Tool actions with variant menus, and the style of those menus.
#include "app/measure/ui/ZvAction.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

// Lets one action stand for several tools: the list constructor builds a menu with a checkable
// variant per id, and a choice there replaces the action's own id and is passed on as a trigger of
// the action itself. The variants are made with the short constructor and so have no menu of their
// own. The proxy style belongs to that menu and reduces its items to pictures.
ZvAction::ZvAction(int type, QObject* parent) : QAction(parent), m_type(type) {}

ZvAction::ZvAction(int type, const QList<int>& types, const QList<QIcon>& icons, QObject* parent)
    : QAction(parent), m_type(type)
{
    // The menu has no parent widget to die with; the action owns it.
    auto* menu = new QMenu;
    // setStyle takes no ownership, so the menu is made the parent and deletes the style with
    // itself.
    auto* style = new IconProxyStyle;
    style->setParent(menu);
    menu->setStyle(style);
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    auto* group = new QActionGroup(this);
    // The shorter list ends the loop: three ids with two icons give two variants.
    for (int i = 0; i < types.size() && i < icons.size(); ++i) {
        auto* variant = new ZvAction(types[i], group);
        variant->setCheckable(true);
        variant->setIcon(icons[i]);
        variant->setChecked(types[i] == type);
        group->addAction(variant);
    }
    menu->addActions(group->actions());
    connect(group, &QActionGroup::triggered, this, &ZvAction::onTriggered);
    setMenu(menu);
}

void ZvAction::onTriggered(QAction* action)
{
    if (auto* variant = qobject_cast<ZvAction*>(action))
        m_type = variant->type();
    setChecked(true);
    // setChecked emits toggled but not triggered, so the trigger is sent by hand, once m_type
    // holds the id that receivers will read.
    emit triggered(false);
}

void IconProxyStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (element != CE_MenuItem) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        if (item->state & State_Selected)
            painter->fillRect(item->rect, QColor(0, 150, 250, 170));
        else if (item->checked)
            painter->fillRect(item->rect, QColor(170, 170, 170, 170));
        if (!item->icon.isNull()) {
            const int size = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
            const QPixmap picture = item->icon.pixmap(size, QIcon::Active, QIcon::Off);
            const QRect r = item->rect;
            // Centres a square of the item height minus 2: in an item 39 wide and 26 high the
            // picture starts (39 - 26 + 2) / 2 = 7 from the left.
            painter->drawPixmap(r.left() + (r.width() - r.height() + 2) / 2, r.top() + 1, picture);
        }
    }
    painter->restore();
}

int IconProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    return metric == PM_SmallIconSize ? 24 : QProxyStyle::pixelMetric(metric, option, widget);
}

QSize IconProxyStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const
{
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The base height is kept and sets the width: 26 gives 39.
    if (type == CT_MenuItem)
        s.setWidth(int(s.height() * 1.5));
    return s;
}
