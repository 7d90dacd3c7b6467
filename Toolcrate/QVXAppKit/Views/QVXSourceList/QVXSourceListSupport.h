#pragma once
// A helper the source-list classes share: finding a model's role by its name.
#include <QByteArray>

class QAbstractItemModel;

namespace QVX::SourceListSupport {

// The role under which `model` answers `key` (a name of its roleNames()), else `fallback`.
int RoleForKey(const QAbstractItemModel* model, const QByteArray& key, int fallback);

}  // namespace QVX::SourceListSupport
