#include "Views/SmallViews/QVXApplicationBadgeView.h"

#include "Foundation/Bundle.h"
#include "Processes/LaunchServices.h"
#include "Views/QVXFrameworkImages.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {

// A string value of the main bundle's information; empty when there is no bundle or the value
// is missing or not a string.
QString mainBundleString(const QString& key)
{
    const std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        return {};
    const QVariant value = bundle->ObjectForInfoDictionaryKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Text of the badge: a dark gray that lets the window show through, darker while pressed.
QColor textColor(bool pressed)
{
    const qreal white = pressed ? 0.1 : 0.3;
    return QColor::fromRgbF(white, white, white, 0.3);
}

QSizeF measure(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).size(Qt::TextSingleLine, text);
}

}  // namespace

QVXApplicationBadgeView::QVXApplicationBadgeView(QWidget* parent)
    : QWidget(parent)
{
}

QString QVXApplicationBadgeView::defaultProductURL()
{
    return QStringLiteral("www.traceleaf.example");
}

QString QVXApplicationBadgeView::productURL() const
{
    const QString address = mainBundleString(QStringLiteral("QVXApplicationURL"));
    return address.isEmpty() ? defaultProductURL() : address;
}

QString QVXApplicationBadgeView::appName() const
{
    const QString name = mainBundleString(QStringLiteral("CFBundleName"));
    return name.isEmpty() ? QGuiApplication::applicationDisplayName() : name;
}

QFont QVXApplicationBadgeView::nameFont() const
{
    QFont font = QApplication::font();
    font.setPixelSize(58);
    font.setBold(true);
    return font;
}

QFont QVXApplicationBadgeView::addressFont() const
{
    QFont font = QApplication::font();
    font.setPixelSize(20);
    return font;
}

QIcon QVXApplicationBadgeView::icon() const
{
    const QIcon own = QGuiApplication::windowIcon();
    return own.isNull() ? QVX::FrameworkIcon(QStringLiteral("NSApplicationIcon")) : own;
}

QVXApplicationBadgeView::Layout QVXApplicationBadgeView::badgeLayout() const
{
    // One block, centred both ways: the icon, 20 points below it the name, and the address at
    // the bottom, its line overlapping the name's by 2 points.
    const QSizeF iconSize(IconSize, IconSize);
    const QSizeF nameSize = measure(appName(), nameFont());
    const QSizeF addressSize = measure(productURL(), addressFont());
    const qreal blockHeight = iconSize.height() + nameSize.height() + 20 + addressSize.height() - 2;
    const qreal centerX = width() / 2.0;
    const qreal top = height() / 2.0 - blockHeight / 2;

    Layout layout;
    layout.icon = QRectF(QPointF(centerX - iconSize.width() / 2, top), iconSize);
    layout.name = QRectF(QPointF(centerX - nameSize.width() / 2, layout.icon.bottom() + 20), nameSize);
    layout.address = QRectF(QPointF(centerX - addressSize.width() / 2, top + blockHeight - addressSize.height()),
                            addressSize);
    return layout;
}

void QVXApplicationBadgeView::paintEvent(QPaintEvent*)
{
    const Layout layout = badgeLayout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    painter.setOpacity(mClicked ? 0.5 : 0.35);
    const QPixmap pixmap = icon().pixmap(layout.icon.size().toSize(), devicePixelRatioF());
    painter.drawPixmap(layout.icon, pixmap, QRectF(pixmap.rect()));
    painter.setOpacity(1.0);

    const int flags = Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop;
    painter.setPen(textColor(mClicked));
    painter.setFont(nameFont());
    painter.drawText(layout.name, flags, appName());
    painter.setFont(addressFont());
    painter.drawText(layout.address, flags, productURL());
}

void QVXApplicationBadgeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    mClicked = true;
    update();
}

void QVXApplicationBadgeView::mouseReleaseEvent(QMouseEvent* event)
{
    // A press in the badge opens the page wherever the button comes up.
    if (event->button() != Qt::LeftButton || !mClicked) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    mClicked = false;
    update();
    openProductURL();
}

void QVXApplicationBadgeView::openProductURL()
{
    const QString address = productURL();
    QUrl url(address);
    // A bare host name ("www.example.org") is a web address.
    if (url.scheme().isEmpty())
        url = QUrl(QStringLiteral("http://") + address);
    if (url.isValid())
        Processes::OpenWithSystemOpener(url);
}

#include "moc_QVXApplicationBadgeView.cpp"
