#pragma once
// Additions to lists: removing the members of another list, picking objects by class, and
// reversing. Lists of values are copied with the list itself, so no separate copying form
// is needed.

#include <QList>

#include <algorithm>
#include <typeinfo>

namespace QVX {

// The list's items minus every item equal to one in `removed`, in order.
template <typename T>
QList<T> ArrayByRemovingObjectsInArray(const QList<T>& items, const QList<T>& removed)
{
    QList<T> kept;
    for (const T& item : items)
        if (!removed.contains(item))
            kept.append(item);
    return kept;
}

// The objects, in order, whose class is exactly `Class`.
template <typename Class, typename Base>
QList<Class*> ObjectsWithMemberOfClass(const QList<Base*>& objects)
{
    QList<Class*> members;
    for (Base* object : objects)
        if (object && typeid(*object) == typeid(Class))
            members.append(static_cast<Class*>(object));
    return members;
}

// The objects, in order, that are of `Class` or a class derived from it.
template <typename Class, typename Base>
QList<Class*> ObjectsWithKindOfClass(const QList<Base*>& objects)
{
    QList<Class*> kinds;
    for (Base* object : objects)
        if (Class* kind = dynamic_cast<Class*>(object))
            kinds.append(kind);
    return kinds;
}

template <typename T>
QList<T> ArrayWithReverseArray(const QList<T>& items)
{
    QList<T> reversed = items;
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

}  // namespace QVX
