/*
 * Builds the pop-up menus from which a user picks one element of a list, by position or by name,
 * and turns on AppleScript display and editing for the outline. Both builders read the list's
 * count first and put a disabled line where no elements can be offered. Choices carry an action
 * name as a string, so this code performs no selection itself. The index menu needs just the
 * count, while the name menu also asks the list for its names, which can throw.
 */
#include "ExplorerView.h"

#include "CClassElementsItem.h"

#include "AppKit/MainMenu.h"

#include <QMenu>

namespace {

QString QText(const TCLString& text)
{
    return QString::fromStdU16String(text);
}

}  // namespace

ExplorerView::ExplorerView(QWidget* parent) : BrowserView(parent)
{
    setAppleScript(true);
    setEditable(true);
}

// --- Element menus ------------------------------------------------------------------------------------------

const char16_t* ExplorerView::ordinalSuffixKey(SInt32 index)
{
    // The last two digits are tested first because 11 to 13 break the last-digit rule: 111 gives
    // 11 and so "th", while 121 gives 21, passes on and ends in "st".
    const SInt32 tens = index % 100;
    if (tens >= 11 && tens <= 13)
        return u"th";
    switch (index % 10) {
    case 1: return u"st";
    case 2: return u"nd";
    case 3: return u"rd";
    default: return u"th";
    }
}

TCLString ExplorerView::menuName(const TCLString& name, bool& shortened)
{
    // A 60-unit name passes unchanged; one of 61 becomes 63 units with the dots, so a shortened
    // title can't serve as the name.
    shortened = name.size() > 60;
    return shortened ? name.substr(0, 60) + u"..." : name;
}

QMenu* ExplorerView::indexMenuForList(const CClassElementsItem& list)
{
    auto* menu = new QMenu(QText(ExplorerText(u"ByIndex")));
    const SInt32 count = list.GetCount();
    auto addDisabled = [&](const char16_t* key) {
        auto* item = new AppKit::MenuItem(QText(ExplorerText(key)), QString(), {}, menu);
        item->setEnabled(false);
        menu->addAction(item);
    };
    if (count > kElementMenuLimit) {
        addDisabled(u"TooManyElements");
    } else if (count < 1) {
        addDisabled(u"NoElements");
    } else {
        for (SInt32 index = 1; index <= count; ++index) {
            const QString title = QStringLiteral("%1 %2").arg(index).arg(QText(ExplorerText(ordinalSuffixKey(index))));
            auto* item = new AppKit::MenuItem(title, QStringLiteral("doElementByIndex:"), {}, menu);
            // The tag holds the one-based index as a number, apart from the title with its
            // localized suffix.
            item->setTag(index);
            menu->addAction(item);
        }
    }
    // The chooser is also offered above the limit, where no index is listed; with one element or
    // none there is nothing to choose.
    if (count > 1) {
        menu->addSeparator();
        menu->addAction(new AppKit::MenuItem(QText(ExplorerText(u"ChooseIndex")), QStringLiteral("doElementChooseIndex:"), {}, menu));
    }
    return menu;
}

QMenu* ExplorerView::nameMenuForList(CClassElementsItem& list)
{
    auto* menu = new QMenu(QText(ExplorerText(u"ByName")));
    auto addDisabled = [&](const char16_t* key) {
        auto* item = new AppKit::MenuItem(QText(ExplorerText(key)), QString(), {}, menu);
        item->setEnabled(false);
        menu->addAction(item);
    };
    auto addName = [&](const TCLString& name, bool withAction) {
        bool shortened = false;
        const TCLString shown = menuName(name, shortened);
        auto* item = new AppKit::MenuItem(QText(shown), withAction ? QStringLiteral("doElementByName:") : QString(), {}, menu);
        // An item without a represented object has its full name as its title.
        if (shortened)
            item->setRepresentedObject(QText(name));
        menu->addAction(item);
    };
    const SInt32 count = list.GetCount();
    if (count > kElementMenuLimit) {
        addDisabled(u"TooManyElements");
    } else {
        int added = 0;
        try {
            // The events go out with the row's mutex free: the worker may need it meanwhile.
            CAEDesc names;
            list.GetElementNames(names);
            // A reply that is a single text rather than a list is shown without an action, yet
            // counts as added, which keeps the "NoNamesFound" line away.
            if (names.IsText()) {
                TCLString name;
                names.GetString(name);
                addName(name, false);
                ++added;
            } else if (names.GetType() == typeAEList) {
                const long items = names.CountItems();
                for (long index = 1; index <= items; ++index) {
                    CAEDesc entry;
                    names.GetItem(index, entry);
                    TCLString name;
                    entry.GetString(name);
                    // Empty names aren't counted, so a list of nothing but empty names ends in
                    // "NoNamesFound".
                    if (name.empty())
                        continue;
                    addName(name, true);
                    ++added;
                }
            }
            if (!added)
                addDisabled(count > 0 ? u"NoNamesFound" : u"NoElements");
        } catch (...) {
            // Names added before the exception stay in the menu, above this line.
            addDisabled(list.GetShownCount() > 0 ? u"CannotGetNames" : u"NoElements");
        }
    }
    menu->addSeparator();
    menu->addAction(new AppKit::MenuItem(QText(ExplorerText(u"ChooseName")), QStringLiteral("doElementChooseName:"), {}, menu));
    return menu;
}

#include "moc_ExplorerView.cpp"
