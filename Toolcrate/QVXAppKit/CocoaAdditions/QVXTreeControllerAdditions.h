#pragma once
// Tree-controller additions: finding a content object's place in the tree, and selecting
// content objects by identity rather than by position.
#include "AppKit/TreeController.h"

#include <QList>

class QObject;

namespace QVX {

// The index path of `object` in the controller's content, searched depth-first in order
// through the controller's leaf, count and children key paths; the first place found wins.
// Empty when the object is not in the tree (or is null).
AppKit::IndexPath IndexPathToObject(const AppKit::TreeController& controller, const QObject* object);

// Selects the rows of those of `objects` that are found in the tree, in place of the current
// selection; objects not in the tree are skipped. Always answers true.
bool SetSelectedObjects(AppKit::TreeController& controller, const QList<QObject*>& objects);

}  // namespace QVX
