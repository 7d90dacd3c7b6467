#include "Views/QVXSourceList/QVXSourceListButton.h"

#include "AppKit/Application.h"
#include "Views/QVXFrameworkImages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

QVXSourceListButton::QVXSourceListButton(QWidget* parent)
    : QPushButton(parent)
{
}

QVXSourceListButton::~QVXSourceListButton() = default;

void QVXSourceListButton::setImageName(const QString& name)
{
    m_imageName = name;
    const QImage image = QVX::NamedImage(name);
    setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    if (!image.isNull())
        setIconSize(image.deviceIndependentSize().toSize());
    update();
}

QImage QVXSourceListButton::disabledImage() const
{
    if (m_imageName.isEmpty())
        return {};
    return QVX::NamedImage(m_imageName + QStringLiteral("_Disabled"));
}

void QVXSourceListButton::paintEvent(QPaintEvent* event)
{
    if (isEnabled()) {
        QPushButton::paintEvent(event);
        return;
    }
    const QImage image = disabledImage();
    if (image.isNull())
        return;
    // The whole image fills the whole button; a partial redraw is clipped to its area.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), image);
}

QVXSourceListPopUpButton::QVXSourceListPopUpButton(QWidget* parent)
    : QPushButton(parent)
{
}

QVXSourceListPopUpButton::~QVXSourceListPopUpButton() = default;

void QVXSourceListPopUpButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QPushButton::mousePressEvent(event);
        return;
    }
    event->accept();
    setDown(true);
    repaint();
    // What the press starts (a menu, a sheet) may close the window and free the button.
    const QPointer<QVXSourceListPopUpButton> alive(this);
    if (!m_action.isEmpty()) {
        if (AppKit::Application* application = AppKit::Application::shared())
            application->sendAction(m_action, m_target, this);
    }
    if (!alive)
        return;
    emit clicked(isChecked());
    if (!alive)
        return;
    setDown(false);
    update();
}

void QVXSourceListPopUpButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void QVXSourceListPopUpButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

#include "moc_QVXSourceListButton.cpp"
