#include "AppKit/MenuTextStyle.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QStyleOptionMenuItem>

namespace AppKit {

MenuTextStyle::MenuTextStyle() = default;

QString MenuTextStyle::menuText(const QString& title)
{
    return QString(title).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void MenuTextStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item && element == CE_MenuBarItem && !item->icon.isNull()) {
        // A menu the bar shows by its icon keeps the icon while it is open: the platform's
        // style would draw the title there instead, clipped to the icon's room.
        QStyleOptionMenuItem shown(*item);
        shown.text.clear();
        QProxyStyle::drawControl(element, &shown, painter, widget);
        if ((item->state & State_Selected) && (item->state & State_Sunken)) {
            const int extent = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
            const QPixmap icon =
                item->icon.pixmap(QSize(extent, extent), widget ? widget->devicePixelRatioF() : 1.0, QIcon::Normal);
            proxy()->drawItemPixmap(painter, item->rect, Qt::AlignCenter, icon);
        }
        return;
    }
    if (item && (element == CE_MenuItem || element == CE_MenuBarItem) && item->text.contains(QLatin1Char('&'))) {
        QStyleOptionMenuItem shown(*item);
        shown.text = menuText(item->text);
        QProxyStyle::drawControl(element, &shown, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize MenuTextStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                      const QWidget* widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    // The menu measured the title with its ampersands taken as marks: room for them to show,
    // measured as the menu measures.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item && (type == CT_MenuItem || type == CT_MenuBarItem) && item->text.contains(QLatin1Char('&'))) {
        const QString title = item->text.section(QLatin1Char('\t'), 0, 0);
        const QFontMetrics metrics(item->font);
        const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic;
        size.rwidth() += metrics.boundingRect(QRect(), flags, menuText(title)).width()
            - metrics.boundingRect(QRect(), flags, title).width();
    }
    return size;
}

}  // namespace AppKit

#include "moc_MenuTextStyle.cpp"
