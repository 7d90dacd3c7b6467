#include "AppKit/MenuTextStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyleOptionMenuItem>

namespace AppKit {
namespace {

// A standard icon of the style read the first time it is drawn or measured, with the layout
// direction it was asked for.
class DeferredStandardIcon : public QIconEngine {
public:
    DeferredStandardIcon(QStyle* style, QStyle::StandardPixmap which, Qt::LayoutDirection direction)
        : m_style(style), m_which(which), m_direction(direction)
    {
    }

    // The engine is asked for pixmaps in device pixels: the style's icon is asked for them at
    // a ratio of 1, so that a high-density screen does not scale them twice.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, icon().pixmap(rect.size(), painter->device()->devicePixelRatio(), mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state).size();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return m_read && m_icon.isNull(); }
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredStandardIcon(m_style, m_which, m_direction);
        copy->m_icon = m_icon;
        copy->m_read = m_read;
        return copy;
    }

private:
    const QIcon& icon()
    {
        if (!m_read) {
            m_read = true;
            QStyleOption option;
            option.direction = m_direction;
            // The style that was asked may have been replaced since: the application's then.
            m_icon = m_style ? m_style->standardIcon(m_which, &option)
                             : QApplication::style()->standardIcon(m_which, &option);
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    Qt::LayoutDirection m_direction;
    QIcon m_icon;
    bool m_read = false;
};

}  // namespace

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

QIcon MenuTextStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                  const QWidget* widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton) {
        const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
        return QIcon(new DeferredStandardIcon(baseStyle(), standardIcon, direction));
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

}  // namespace AppKit

#include "moc_MenuTextStyle.cpp"
