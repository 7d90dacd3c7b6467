#pragma once
// Interface files ("nibs") are builders registered by name: a builder makes the file's
// top-level window (or any widget) for an owner and connects the owner's outlets. Loading a
// name nobody registered raises "Unable to load nib <name>".
#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace AppKit {

using NibBuilder = std::function<QWidget*(QObject* owner)>;

void RegisterNib(const QString& name, NibBuilder builder);
bool HasNib(const QString& name);
// Builds the named interface for `owner` and answers its top-level widget.
QWidget* LoadNib(const QString& name, QObject* owner);

}  // namespace AppKit
