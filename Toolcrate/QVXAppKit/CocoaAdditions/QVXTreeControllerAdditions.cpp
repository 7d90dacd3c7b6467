#include "CocoaAdditions/QVXTreeControllerAdditions.h"

#include <QObject>

namespace QVX {
namespace {

// Nodes that hold one of their own ancestors are not entered again, so a tree that loops
// back into itself ends the search instead of running it forever.
AppKit::IndexPath search(const AppKit::TreeController& controller, const QList<QObject*>& nodes,
                         const QObject* object, QList<const QObject*>& ancestors)
{
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QObject* node = nodes[i];
        if (node == object)
            return {static_cast<int>(i)};
        if (ancestors.contains(node))
            continue;
        // Leaves and nodes whose count is zero have no children to look through.
        const QList<QObject*> children = controller.childrenOfNode(node);
        if (children.isEmpty())
            continue;
        ancestors.append(node);
        const AppKit::IndexPath below = search(controller, children, object, ancestors);
        ancestors.removeLast();
        if (!below.isEmpty())
            return AppKit::IndexPath{static_cast<int>(i)} + below;
    }
    return {};
}

}  // namespace

AppKit::IndexPath IndexPathToObject(const AppKit::TreeController& controller, const QObject* object)
{
    if (!object)
        return {};
    QList<const QObject*> ancestors;
    return search(controller, controller.content(), object, ancestors);
}

bool SetSelectedObjects(AppKit::TreeController& controller, const QList<QObject*>& objects)
{
    QList<AppKit::IndexPath> paths;
    for (const QObject* object : objects) {
        AppKit::IndexPath path = IndexPathToObject(controller, object);
        if (!path.isEmpty())
            paths.append(std::move(path));
    }
    controller.setSelectionIndexPaths(paths);
    return true;
}

}  // namespace QVX
