#include "Preferences/QVXColorWell.h"

#include "CocoaAdditions/QVXWindowAdditions.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace {

QPointer<QVXColorWell> s_activeWell;
QPointer<QColorDialog> s_panel;

}  // namespace

QVXColorWell::QVXColorWell(QWidget* parent) : QPushButton(parent)
{
    setCheckable(true);
    setMinimumSize(44, 24);
    connect(this, &QPushButton::clicked, this, [this] {
        if (isActive())
            deactivate();
        else
            activate();
    });
}

QVXColorWell::~QVXColorWell()
{
    if (isActive())
        deactivate();
}

bool QVXColorWell::isActive() const
{
    return s_activeWell == this;
}

QVXColorWell* QVXColorWell::activeWell()
{
    return s_activeWell;
}

void QVXColorWell::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QColorDialog* QVXColorWell::sharedColorPanel()
{
    QPointer<QColorDialog>& panel = s_panel;
    if (!panel) {
        panel = new QColorDialog;
        panel->setObjectName(QStringLiteral("QVXSharedColorPanel"));
        panel->setWindowTitle(QObject::tr("Colors"));
        panel->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return panel;
}

void QVXColorWell::activate()
{
    if (isActive())
        return;
    if (s_activeWell)
        s_activeWell->deactivate();
    s_activeWell = this;
    setChecked(true);
    QColorDialog* panel = sharedColorPanel();
    {
        const QSignalBlocker quiet(panel);
        panel->setCurrentColor(m_color);
    }
    connect(panel, &QColorDialog::currentColorChanged, this, &QVXColorWell::panelColorChanged);
    QVX::OrderPanelFrontOfWindow(panel, this);
}

void QVXColorWell::deactivate()
{
    if (s_activeWell == this)
        s_activeWell = nullptr;
    setChecked(false);
    if (s_panel)
        disconnect(s_panel, &QColorDialog::currentColorChanged, this, &QVXColorWell::panelColorChanged);
}

void QVXColorWell::panelColorChanged(const QColor& color)
{
    if (!isActive() || !color.isValid())
        return;
    setColor(color);
    emit colorChanged(color);
}

void QVXColorWell::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect swatch = rect().adjusted(6, 5, -6, -5);
    painter.fillRect(swatch, isEnabled() ? m_color : m_color.lighter(150));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

#include "moc_QVXColorWell.cpp"
