#pragma once
// Items of menus that mirror folders: each stands for a file, named by the "path" member of
// its represented object (a dictionary), and sends "doQVXMenuItem:". Such an item keeps its
// key equivalent in its file's resource fork, as resource 'KEYM' 128 (see
// QVXScriptKeyEquivalent.h), not in the user's key map.
#include "AppKit/MainMenu.h"

#include <QString>

class QVXFileMenuItem : public AppKit::MenuItem {
    Q_OBJECT
public:
    // An item titled `title` for the file at `path` (represented object {"path": path}).
    QVXFileMenuItem(const QString& title, const QString& path, QObject* parent = nullptr);

    // The name a file shows in a folder menu and the values its name and file give: the file
    // name without extension; a leading "12)" gives position 12 (else -1) and is dropped, as
    // are the spaces after it. The key is the file's 'KEYM' (empty when it has none).
    static QString displayNameFor(const QString& path, int& position, AppKit::KeyEquivalent& keyEquivalent);

    // The file the item stands for ("path" of the represented object; empty when none).
    static QString filePath(const AppKit::MenuItem& item);

    // Gives a files-menu item a new key equivalent and writes it into the file (the empty key
    // removes the file's 'KEYM'). When the file cannot be written the user is told and the
    // item shows what the file holds. Posts QVXFileMenuItemKeyEquivalentChanged either way
    // unless nothing changed. QVX::SetKeyEquivalent calls this for files-menu items.
    static void setFileKeyEquivalent(AppKit::MenuItem* item, const QString& key, std::uint32_t mask);
};
