#pragma once
// ExplorerView: the outline of an application's live objects (the dictionary window's
// Explorer mode, the tell-context palette). Values are shown as AppleScript writes them and
// may be edited.

#include "PellamKit/Utilities/BrowserClasses/BrowserView.h"

class CClassElementsItem;

class ExplorerView : public BrowserView {
    Q_OBJECT
public:
    explicit ExplorerView(QWidget* parent = nullptr);

    // The element menus of an element-list row, in whatever outline the row is shown: its
    // indexes and its elements' names (the names are fetched with events sent from the
    // calling thread, the main thread). The caller owns the menu.
    static QMenu* indexMenuForList(const CClassElementsItem& list);
    static QMenu* nameMenuForList(CClassElementsItem& list);

    // The menus list elements up to this count.
    static constexpr SInt32 kElementMenuLimit = 200;
    // The ordinal suffix key of an index ("st", "nd", "rd" or "th").
    static const char16_t* ordinalSuffixKey(SInt32 index);
    // A name as the menus show it: at most 60 code units, then "...".
    static TCLString menuName(const TCLString& name, bool& shortened);
};
