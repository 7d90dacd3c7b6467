#pragma once
// How folder menus name and order the files they show.
//
// A file's title is its name without the extension (folders too); a leading decimal position
// prefix ending in ")" ("02)Open Log.scpt") is taken off and kept as the item's position, and
// leading spaces go. Items with a position come first, by position; the others follow by
// title, ignoring case. A title of exactly "-" or "-***" makes a separator.
#include "AppKit/KeyEquivalents.h"

#include <QString>
#include <functional>

struct QVXFolderMenuName {
    QString title;
    int position = -1;  // none
};

// The title and position for a file or folder name (the last component of `path`).
QVXFolderMenuName QVXFolderMenuDisplayName(const QString& path);

// Whether a title stands for a separator.
bool QVXFolderMenuTitleIsSeparator(const QString& title);

// The order of two items by position and title: true when the first comes before the second.
bool QVXFolderMenuItemLess(int positionA, const QString& titleA, int positionB, const QString& titleB);

// --- Key equivalents stored with files ------------------------------------------------------------
// The key equivalent a script file carries; empty when it has none or it cannot be read.
AppKit::KeyEquivalent QVXFolderMenuKeyEquivalentForFile(const QString& path);

// The text of a key equivalent as rows and menus show it ("⇧⌘K", "Ctrl+Shift+K" on this
// desktop); empty for none.
QString QVXFolderMenuKeyDisplayText(const AppKit::KeyEquivalent& key);
