#include "ResultView.h"

#include "BrowserView.h"

#include "Foundation/Bundle.h"

#include <QDebug>
#include <QMenu>
#include <QResizeEvent>
#include <QStackedWidget>

namespace {

QString Localized(const char* key, const QString& fallback)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    return bundle ? bundle->LocalizedString(QString::fromLatin1(key), fallback, QStringLiteral("PellamKit")) : fallback;
}

}  // namespace

ResultView::ResultView(QWidget* parent) : ValueView(parent)
{
    // The pane never takes the focus from the script's text by a click on its background.
    setFocusPolicy(Qt::NoFocus);
    mTabsYPos = controlStrip()->sizeHint().height();
    actionMenu()->addSeparator();
    addActionMenuItem(Localized("ShowResultInViewer", QStringLiteral("Show Result in Viewer")),
                      QStringLiteral("doShowResultInViewer:"), this);
    browserView()->setTitle(Localized("TheResult", QStringLiteral("the result")));
    clear();
}

QString ResultView::emptyString() const
{
    return Localized("NoResult", QStringLiteral("No result"));
}

void ResultView::noResponderAvailable()
{
    if (model())
        if (QWidget* text = model()->scriptTextView()) {
            text->setFocus(Qt::OtherFocusReason);
            return;
        }
    ValueView::noResponderAvailable();
}

bool ResultView::stripShown() const
{
    return !controlStrip()->isHidden();
}

void ResultView::resizeEvent(QResizeEvent* event)
{
    ValueView::resizeEvent(event);
    // The strip keeps its height; when the pages would be no taller than it, they get the
    // whole pane.
    controlStrip()->setHidden(event->size().height() - mTabsYPos <= mTabsYPos);
}

void ResultView::doShowResultInViewer(QObject* sender)
{
    if (model())
        model()->doShowResultInViewer(sender);
}

void ResultView::doOpenSelection(QObject*)
{
    qDebug("ResultView.doOpenSelection");
}

#include "moc_ResultView.cpp"
