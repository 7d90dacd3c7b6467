#include "CocoaAdditions/QVXViewAdditions.h"

#include <QMenu>
#include <QMetaMethod>

#include <functional>

namespace QVX {

namespace {

QList<QWidget*> Subviews(const QWidget* view)
{
    QList<QWidget*> subviews;
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow())
            subviews.append(widget);
    }
    return subviews;
}

// The enclosing view within the same window; a window has none.
QWidget* Superview(const QWidget* view)
{
    return view->isWindow() ? nullptr : view->parentWidget();
}

bool IsOfClass(const QWidget* view, const QMetaObject& viewClass)
{
    return view->metaObject()->inherits(&viewClass);
}

bool RespondsTo(const QWidget* view, const QByteArray& name)
{
    const QMetaObject* meta = view->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if ((method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method)
            && method.name() == name)
            return true;
    }
    return false;
}

void CollectSubviews(const QWidget* view, const std::function<bool(const QWidget*)>& matches, QList<QWidget*>& found)
{
    const QList<QWidget*> subviews = Subviews(view);
    for (QWidget* subview : subviews) {
        if (matches(subview))
            found.append(subview);
    }
    for (QWidget* subview : subviews)
        CollectSubviews(subview, matches, found);
}

}  // namespace

void BuildContextualMenu(QWidget* view, QMenu* menu)
{
    if (!view || !menu)
        return;
    for (QWidget* superview = Superview(view); superview; superview = Superview(superview)) {
        const int index = superview->metaObject()->indexOfMethod("buildContextualMenu(QMenu*)");
        if (index >= 0) {
            superview->metaObject()->method(index).invoke(superview, Qt::DirectConnection, Q_ARG(QMenu*, menu));
            return;
        }
    }
}

bool IsEnclosedByView(const QWidget* view, const QWidget* ancestor)
{
    if (!view || !ancestor)
        return false;
    for (const QWidget* superview = Superview(view); superview; superview = Superview(superview)) {
        if (superview == ancestor)
            return true;
    }
    return false;
}

bool ContainsSubview(const QWidget* view, const QWidget* subview)
{
    return IsEnclosedByView(subview, view);
}

QWidget* EnclosingViewByClass(const QWidget* view, const QMetaObject& viewClass)
{
    if (!view)
        return nullptr;
    for (QWidget* superview = Superview(view); superview; superview = Superview(superview)) {
        if (IsOfClass(superview, viewClass))
            return superview;
    }
    return nullptr;
}

unsigned IndexOfViewContaining(const QWidget* view, const QWidget* subview)
{
    if (!view || !subview)
        return kViewNotFound;
    const QList<QWidget*> subviews = Subviews(view);
    for (qsizetype i = 0; i < subviews.size(); ++i) {
        if (subviews.at(i) == subview || ContainsSubview(subviews.at(i), subview))
            return unsigned(i);
    }
    return kViewNotFound;
}

QWidget* SubviewViewByClass(const QWidget* view, const QMetaObject& viewClass)
{
    if (!view)
        return nullptr;
    const QList<QWidget*> subviews = Subviews(view);
    for (QWidget* subview : subviews) {
        if (IsOfClass(subview, viewClass))
            return subview;
    }
    for (QWidget* subview : subviews) {
        if (QWidget* found = SubviewViewByClass(subview, viewClass))
            return found;
    }
    return nullptr;
}

QList<QWidget*> SubviewsViewByClass(const QWidget* view, const QMetaObject& viewClass)
{
    QList<QWidget*> found;
    if (view)
        CollectSubviews(view, [&viewClass](const QWidget* subview) { return IsOfClass(subview, viewClass); }, found);
    return found;
}

QList<QWidget*> SubviewsViewBySelector(const QWidget* view, const QString& selector)
{
    QList<QWidget*> found;
    const QByteArray name = selector.section(QLatin1Char(':'), 0, 0).toLatin1();
    if (view && !name.isEmpty())
        CollectSubviews(view, [&name](const QWidget* subview) { return RespondsTo(subview, name); }, found);
    return found;
}

}  // namespace QVX
