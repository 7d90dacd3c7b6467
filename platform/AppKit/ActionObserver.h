#pragma once
// One observer of the actions the application sends: told of each action with the object
// found to receive it and the item that sent it, just before it is performed. Tests use it to
// know which command a menu item, key or button reached, and how many times.
#include <functional>

class QObject;
class QString;

namespace AppKit {

using ActionObserver = std::function<void(const QString& action, QObject* receiver, QObject* sender)>;

// Replaces the observer (an empty one: none).
void SetActionObserver(ActionObserver observer);

}  // namespace AppKit
