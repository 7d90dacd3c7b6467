#pragma once
// Additions to views: searches of the view tree and contextual menus that every enclosing
// view adds to. "Subviews" of a view are its child widgets that are not windows of their own,
// in stacking order (back to front).
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>

class QMenu;

namespace QVX {

// What indexOfViewContaining answers when no subview holds the view.
constexpr unsigned kViewNotFound = 0x7FFFFFFF;

// Lets the enclosing views add their items to a contextual menu. A view contributes by an
// invokable `void buildContextualMenu(QMenu*)` that adds its items and then calls this
// function with itself; views without one pass the request on to their own superview.
void BuildContextualMenu(QWidget* view, QMenu* menu);

// Whether `subview` lies inside `view` at any depth.
bool ContainsSubview(const QWidget* view, const QWidget* subview);
// Whether `ancestor` encloses `view` at any depth.
bool IsEnclosedByView(const QWidget* view, const QWidget* ancestor);

// The nearest enclosing view of the class or a subclass of it; null when there is none.
QWidget* EnclosingViewByClass(const QWidget* view, const QMetaObject& viewClass);
template <typename T>
T* EnclosingViewByClass(const QWidget* view)
{
    return static_cast<T*>(EnclosingViewByClass(view, T::staticMetaObject));
}

// The index of the subview that is `subview` or holds it; kViewNotFound when none does.
unsigned IndexOfViewContaining(const QWidget* view, const QWidget* subview);

// The first subview of the class; failing that, the first answer of the same search in each
// subview in turn. Null when there is none.
QWidget* SubviewViewByClass(const QWidget* view, const QMetaObject& viewClass);
template <typename T>
T* SubviewViewByClass(const QWidget* view)
{
    return static_cast<T*>(SubviewViewByClass(view, T::staticMetaObject));
}

// Every subview of the class, in order, followed by the answers of the same search in each
// subview in order; empty when nothing matches.
QList<QWidget*> SubviewsViewByClass(const QWidget* view, const QMetaObject& viewClass);
// The same for views that respond to a selector ("reloadData:" → a slot or invokable method
// named reloadData).
QList<QWidget*> SubviewsViewBySelector(const QWidget* view, const QString& selector);

}  // namespace QVX
