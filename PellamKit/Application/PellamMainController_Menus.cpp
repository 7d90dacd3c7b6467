// The application lists' menus of the kit's application controller: Open Dictionary and Paste
// Tell, filled as they open from the running and the known applications, their items' icons
// loaded off the main thread, and the text attributes of uncompiled AppleScript source.
#include "PellamKit/Application/PellamMainController.h"

#include "PellamKit/Application/ApplicationLists.h"
#include "PellamKit/Application/PellamAppMenuIconLoader.h"
#include "PellamKit/Application/PellamApplication.h"
#include "languages/COSAComponent.h"
#include "services/AttributedString.h"
#include "services/FolderHelpers.h"
#include "services/OSALock.h"
#include "services/StyledTextConversion.h"

#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/IconCache.h"

#include "AppKit/MainMenu.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Files.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"

#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace {

const QString kKitTable = QStringLiteral("PellamKit");

QString KitString(const char* key, const char* fallback)
{
    return PellamLocalizedString(QString::fromLatin1(key), kKitTable, QString::fromUtf8(fallback));
}

// The path with the home folder abbreviated to "~".
QString AbbreviatedPath(const QString& path)
{
    const QString home = QDir::homePath();
    // The added slash keeps sibling folders out: with home "/Users/me", "/Users/me/Apps" becomes
    // "~/Apps" but "/Users/me2/Apps" stays whole. A home of "/" is excluded, or the path "/"
    // itself would turn into "~".
    if (!home.isEmpty() && home != QLatin1String("/")
        && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

// Menu items are reused from one opening to the next, so a header must undo everything
// updateDictionaryMenu() sets on an application's item: action, check mark, icon, tool tip,
// represented file and indentation.
void MakeHeader(AppKit::MenuItem* item, const QString& title)
{
    item->setTitle(title);
    item->setEnabled(false);
    item->setAction(QString());
    item->setTarget(nullptr);
    item->setItemState(AppKit::OffState);
    item->setCheckable(false);
    item->setIcon(QIcon());
    item->setToolTip(QString());
    item->setRepresentedObject(QVariant());
    item->setProperty("indentationLevel", 0);
}

// The separator between the Open Dictionary menu's fixed items and its application part.
void EnsureSeparatorAt(QMenu* menu, int index)
{
    const QList<QAction*> items = menu->actions();
    if (index < items.size() && items[index]->isSeparator())
        return;
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    if (index < items.size()) {
        // The separator goes in before the old item leaves, so it takes over exactly that index
        // and the items after it keep theirs.
        menu->insertAction(items[index], separator);
        menu->removeAction(items[index]);
        // Only an action the menu owns is deleted; one that belongs to another object is merely
        // taken out. Deferred deletion also keeps the pointer valid until control is back in the
        // event loop.
        if (items[index]->parent() == menu)
            items[index]->deleteLater();
    } else {
        menu->addAction(separator);
    }
}

// The item at `index`, made an application menu item when it is not one (a separator the
// menu held there before).
AppKit::MenuItem* MenuItemAt(QMenu* menu, int index)
{
    const QList<QAction*> items = menu->actions();
    if (index < items.size())
        if (auto* item = qobject_cast<AppKit::MenuItem*>(items[index]))
            return item;
    // Made with the menu as parent, so the menu owns it and a later refill may delete it. Past the
    // end the item is appended, which lands on `index` only when the indexes are filled in rising
    // order, as fillApplicationMenu() does.
    auto* item = new AppKit::MenuItem(QString(), QString(), {}, menu);
    if (index < items.size()) {
        menu->insertAction(items[index], item);
        menu->removeAction(items[index]);
        if (items[index]->parent() == menu)
            items[index]->deleteLater();
    } else {
        menu->addAction(item);
    }
    return item;
}

// The size of the application part: the running header and entries, then the known header and
// entries when there are any.
int ApplicationPartCount()
{
    const int known = int(GetKnownApplications().size());
    const int running = int(GetRunningScriptableApplications().size());
    // The running header is counted even when nothing runs, so the result is at least 1. Two
    // running and three known applications give 2 + 1 + 3 + 1 = 7; with no known ones it would be
    // 3. updateDictionaryMenu() relies on the same layout, so the two must change together.
    return running + 1 + known + (known > 0 ? 1 : 0);
}

}  // namespace

void PellamMainController::runningApplicationsDidChange()
{
    ++m_runningApplicationsChanges;
    emit runningApplicationsChanged();
}

int PellamMainController::countRunningApplications()
{
    return int(GetRunningScriptableApplications().size());
}

int PellamMainController::countNonRunningApplications()
{
    return int(GetKnownApplications().size());
}

PellamAppMenuIconLoader* PellamMainController::iconLoader()
{
    // Made on first need, and a child of the controller, which therefore deletes it.
    if (!mIconLoader)
        mIconLoader = new PellamAppMenuIconLoader(this);
    return mIconLoader;
}

void PellamMainController::setOpenDictionaryMenu(QMenu* menu, int fixedItems)
{
    mOpenDictionaryMenu = menu;
    mOpenDictionaryItems = fixedItems;
    // Each call adds a connection and none is removed. A menu that has since been replaced by
    // another still calls in, but numberOfItemsInMenu() answers 0 for it and nothing is filled.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillApplicationMenu(menu); });
}

void PellamMainController::setPasteTellMenu(QMenu* menu)
{
    mPasteTellMenu = menu;
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillApplicationMenu(menu); });
}

int PellamMainController::numberOfItemsInMenu(QMenu* menu)
{
    if (!menu)
        return 0;
    if (menu == mPasteTellMenu)
        return ApplicationPartCount();
    // With 3 fixed items and an application part of 7 this is 3 + 1 + 7 = 11: indexes 0 to 2 are
    // fixed, 3 is the separator and 4 to 10 are the application part.
    if (menu == mOpenDictionaryMenu)
        return mOpenDictionaryItems + 1 + ApplicationPartCount();
    return 0;
}

bool PellamMainController::updateMenuItem(QMenu* menu, QAction* item, int index)
{
    if (!menu || (menu != mOpenDictionaryMenu && menu != mPasteTellMenu))
        return false;
    if (menu == mPasteTellMenu) {
        if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item))
            updateDictionaryMenu(menuItem, index, QStringLiteral("doPasteAppTell:"), nullptr);
        return true;
    }
    // Fixed items are reported as handled but left alone.
    if (index < mOpenDictionaryItems)
        return true;
    if (index == mOpenDictionaryItems) {
        EnsureSeparatorAt(menu, index);
        return true;
    }
    // Removes the fixed items and the separator from the index: with 3 fixed items, index 4
    // becomes position 0, the running header.
    if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item))
        updateDictionaryMenu(menuItem, index - mOpenDictionaryItems - 1, QStringLiteral("doOpenAppSpec:"), nullptr);
    return true;
}

void PellamMainController::fillApplicationMenu(QMenu* menu)
{
    const int count = numberOfItemsInMenu(menu);
    // Zero means a null menu or one of neither kind, since both application menus hold at least
    // the running header. Returning here keeps the trimming below from emptying a foreign menu.
    if (count == 0)
        return;
    // Items past the count go; missing ones are made, then each is filled in turn.
    QList<QAction*> items = menu->actions();
    // Runs from the end over a copy of the action list, so removals do not shift the indexes still
    // to come.
    for (qsizetype index = items.size() - 1; index >= count; --index) {
        menu->removeAction(items[index]);
        if (items[index]->parent() == menu)
            items[index]->deleteLater();
    }
    const int first = menu == mOpenDictionaryMenu ? mOpenDictionaryItems : 0;
    for (int index = first; index < count; ++index) {
        QAction* item = nullptr;
        if (menu == mOpenDictionaryMenu && index == mOpenDictionaryItems) {
            EnsureSeparatorAt(menu, index);
            continue;
        }
        item = MenuItemAt(menu, index);
        updateMenuItem(menu, item, index);
    }
}

void PellamMainController::fillApplicationPart(QMenu* menu, const QString& action, const CFileSpec* selection)
{
    const int count = ApplicationPartCount();
    for (int position = 0; position < count; ++position) {
        // Always appends and never clears or reuses, so a caller that refills a menu has to empty
        // it first.
        auto* item = new AppKit::MenuItem(QString(), QString(), {}, menu);
        menu->addAction(item);
        updateDictionaryMenu(item, position, action, selection);
    }
}

void PellamMainController::updateDictionaryMenu(AppKit::MenuItem* item, int position, const QString& action,
                                                const CFileSpec* selection)
{
    const std::vector<CFileSpec>& known = GetKnownApplications();
    const std::vector<CFileSpec>& running = GetRunningScriptableApplications();
    const int r = int(running.size());
    const int k = int(known.size());
    if (position == 0) {
        MakeHeader(item, KitString("RunningScriptableApplications", "Running Scriptable Applications"));
        return;
    }
    const CFileSpec* application = nullptr;
    // With r = 2 and k = 3, positions 1 and 2 are running[0] and running[1], 3 is the known
    // header, and 4 to 6 are known[0] to known[2]. Without known applications, each position above
    // r falls through to the blank header.
    if (position >= 1 && position <= r) {
        application = &running[std::size_t(position - 1)];
    } else if (k > 0 && position == r + 1) {
        MakeHeader(item, KitString("KnownApplications", "Known Applications"));
        return;
    } else if (k > 0 && position >= r + 2 && position <= r + k + 1) {
        application = &known[std::size_t(position - r - 2)];
    }
    if (!application) {
        // Beyond the lists as they stand now (one changed while the menu opened).
        MakeHeader(item, QString());
        return;
    }
    QString name;
    try {
        name = QString::fromStdU16String(application->GetDisplayName());
    } catch (long) {
        // When the display name cannot be had, the full path serves as title, so the entry can
        // still be told apart and chosen.
        name = QString::fromStdString(application->GetPath());
    }
    // Needed because the item may have been a header at the last opening, which disabled it.
    item->setEnabled(true);
    item->setTitle(name);
    item->setAction(action);
    item->setTarget(nullptr);
    item->setProperty("indentationLevel", 1);
    item->setToolTip(AbbreviatedPath(FSRefToPath(*application)));
    item->setRepresentedObject(PellamAppMenuIconLoader::ReferenceData(*application));
    const bool selected = selection && FSCompareFSRefs(selection, application) == noErr;
    // Checkable only when selected, so a reused item also loses an earlier check mark.
    item->setCheckable(selected);
    item->setItemState(selected ? AppKit::OnState : AppKit::OffState);
    if (QVX::gIconCache.HasIcon16(*application)) {
        item->setIcon(QIcon(QPixmap::fromImage(ApplicationIcon16(*application))));
        return;
    }
    // The generic application icon until the application's own arrives.
    item->setIcon(QIcon(QPixmap::fromImage(QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("APPL")))));
    // This method is static, so the loader is reached through the one instance; without a
    // controller the generic icon stays.
    if (PellamMainController* controller = instance())
        controller->iconLoader()->addFileSpec(*application, item);
}

// --- Uncompiled source ----------------------------------------------------------------------------

namespace {

// Covers the last field read below: the colour's third word starts at byte 16 and ends with byte
// 17.
constexpr std::size_t kStyleRecordSize = 18;

UInt16 Get16(const UInt8* bytes)
{
    // High byte first, whatever the machine's own order: 0x12, 0x34 gives 0x1234.
    return UInt16((bytes[0] << 8) | bytes[1]);
}

}  // namespace

void PellamMainController::appleScriptFormattingDidChange()
{
    // From the first build on, every change of the formatting rebuilds them.
    if (!m_formattingToken.isValid())
        m_formattingToken = m_observations.add(QStringLiteral("kPrefAppleScriptFormattingChanged"), nullptr,
                                               [this](const Foundation::Notification&) { appleScriptFormattingDidChange(); });
    // Declared outside the try block so that the handle is disposed of after success and failure
    // alike.
    Handle styles = nullptr;
    // appleScriptComponent() takes no lock itself, so it is taken here and held until the method
    // returns, past the disposal of the handle.
    SOSAThreadLocker locker;
    try {
        FailOSErr(ASGetSourceStyles(appleScriptComponent().GetComponent(), &styles));
        // Checked before the first read, since a shorter handle would let the offsets below run
        // past its end. The throw lands in the handler below, like a failing component call.
        if (!styles || std::size_t(GetHandleSize(styles)) < kStyleRecordSize)
            throw long(paramErr);
        // Style 0, the style of uncompiled text.
        const auto* record = reinterpret_cast<const UInt8*>(*styles);
        const RGBColor colour{Get16(record + 12), Get16(record + 14), Get16(record + 16)};
        QVariantMap attributes =
            GetQDStyleAttributes(SInt16(Get16(record + 6)), record[8], SInt16(Get16(record + 10)), &colour);
        attributes.insert(QString::fromLatin1(PellamTokenAttributeName), 0);
        // Assigned only once the whole map is built, so a failure at an earlier step leaves the
        // previous attributes complete.
        mUncompiledAttributes = attributes;
    } catch (...) {
        // The attributes in use stay.
        Foundation::LogCaughtFailure(QStringLiteral("The style of uncompiled text was not read; the one in use stays"));
    }
    if (styles)
        DisposeHandle(styles);
}
