#pragma once
// The keyed form of a project tree, kept as a property list, so that a project can be saved
// to a file and read back.
//
// Each node is a keyed record in one flat list of objects, and nodes name each other by their
// position in that list (a reference), as a keyed archive does:
//     file node    "parent", "path"
//     folder node  the file node's keys, then "filePattern" and "folderPattern"
//     group node   "parent", "name", "subItems" (the list of references)
//     root group   the group node's keys
// Every record also names its class under "class"; the root has no "parent". The property
// list around them holds "kind" ("QVXProject"), "version", "top" (the root's reference) and
// "objects". A folder's items are not kept (the folder lists its disk again), and a folder
// read back takes its patterns from the preferences, as a new folder does.
//
// Reading refuses whatever is not such a tree: another property list, a newer version, a
// reference out of the list, a node listed twice or inside itself, a record whose parent is
// not the group listing it, a missing or mistyped key. The reason is a sentence for the user.
#include "QVXProjectEditor/QVXProjectModels.h"

#include <QByteArray>
#include <QVariant>

namespace QVXProjectArchive {

// The file name extension of saved projects.
inline const QString kProjectFileExtension = QStringLiteral("tlproject");

// The keyed form of the tree under `root`.
QVariant archivedRoot(QVXProjectRootGroupModel* root);
// A new root group holding the tree of the keyed form; null, with `error` set, when the value
// is not a project tree.
QSharedPointer<QVXProjectRootGroupModel> unarchivedRoot(const QVariant& archive, QString* error);

// The same as the bytes of an XML property list, and back from either property-list format.
QByteArray dataOfRoot(QVXProjectRootGroupModel* root, QString* error);
QSharedPointer<QVXProjectRootGroupModel> rootFromData(const QByteArray& data, QString* error);

}  // namespace QVXProjectArchive
