/*
 * Shows a text view's wrap state as an icon on a small tool button and passes clicks on to that
 * view. A click changes no state here: it calls the target's doToggleWrapLines, and the button
 * follows when setWrapped or showWrapping is called. Wrap state and control size together pick an
 * image name, whose icon comes from a cache shared by the buttons.
 */
#include "QVXTextEditor/QVXWrapLinesButton.h"

#include "CocoaAdditions/QVXViewAdditions.h"
#include "Foundation/Bundle.h"
#include "Views/QVXFrameworkImages.h"

#include <QHash>
#include <QScrollBar>

namespace {

QIcon NamedIcon(const QString& name)
{
    // Loaded once for the whole family of scroll views.
    static QHash<QString, QIcon> icons;
    auto found = icons.find(name);
    if (found == icons.end())
        found = icons.insert(name, QIcon(QPixmap::fromImage(QVX::NamedImage(name))));
    return found.value();
}

QString TextEditorString(const QString& key)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString text = bundle ? bundle->LocalizedString(key, QStringLiteral(" "), QStringLiteral("QVXTextEditor")) : QString();
    // The single space given as the default marks a missing text, which becomes an empty tooltip
    // instead of the key.
    return text == QLatin1String(" ") ? QString() : text;
}

}  // namespace

// Stays outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void InitTextEditorImages()
{
    Q_INIT_RESOURCE(QVXTextEditorImages);
}

QVXWrapLinesButton::QVXWrapLinesButton(QWidget* parent) : QToolButton(parent)
{
    InitTextEditorImages();
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setToolTip(TextEditorString(QStringLiteral("ClickToToggleLineWrapping")));
    updateImage();
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_target)
            m_target->doToggleWrapLines(this);
    });
}

QString QVXWrapLinesButton::imageName() const
{
    if (m_controlSize == QVXTextView::RegularControlSize)
        return m_wrapped ? QStringLiteral("LinesWrapped") : QStringLiteral("LinesNotWraped");
    return m_wrapped ? QStringLiteral("LinesWrappedSmall") : QStringLiteral("LinesNotWrappedSmall");
}

void QVXWrapLinesButton::updateImage()
{
    setIcon(NamedIcon(imageName()));
}

void QVXWrapLinesButton::setWrapped(bool wrapped)
{
    m_wrapped = wrapped;
    updateImage();
}

bool QVXWrapLinesButton::showWrapping(bool wrap)
{
    // The scroll bar is set before the early return, so it is brought into line even when the
    // button already shows this state.
    if (m_target)
        m_target->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, wrap ? 0 : 1);
    if (wrap == m_wrapped)
        return false;
    setWrapped(wrap);
    return true;
}

void QVXWrapLinesButton::setControlSize(QVXTextView::ControlSize size)
{
    m_controlSize = size;
    updateImage();
}

void QVXWrapLinesButton::placeOn(QVXTextView* textView)
{
    if (!textView)
        return;
    const int extent = textView->verticalScrollBar()->sizeHint().width();
    setFixedSize(extent, extent);
    setIconSize(QSize(extent - 2, extent - 2));
    // Placing the button again only refreshes its size, without adding it twice.
    if (!QVX::ContainsSubview(textView, this))
        textView->addScrollBarWidget(this, Qt::AlignTop);
}

#include "moc_QVXWrapLinesButton.cpp"
