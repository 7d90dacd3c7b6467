#pragma once
// The model roles the source list reads besides Qt's own (Qt::DisplayRole for the name,
// Qt::DecorationRole for the icon). A model that names its roles may instead answer the keys
// "isSourceGroup" and "edited" through roleNames(); the named role wins.
#include <Qt>

namespace QVX {

enum SourceListRole : int {
    // A Boolean: the item is a group (header) row of the source list.
    SourceGroupRole = Qt::UserRole + 0x5100,
    // A Boolean: the item has unsaved changes; its name is shown after a bullet.
    EditedItemRole,
};

}  // namespace QVX
