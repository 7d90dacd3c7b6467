// The commands of an application's dictionary window that act on the application and its
// file: launch or bring it forward, ask it to quit, write a tell block or an explorer
// reference into a script, open another window, show the file in the file browser. Also the
// window's toolbar items for them, and how items and menu commands are enabled and titled.
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/Window.h"
#include "AppleEvents/AEDataModel.h"
#include "CocoaAdditions/QVXEventAdditions.h"
#include "Foundation/SystemLog.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/DisplayNameOr.h"
#include "MacToolboxLib/IconCache.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "explorer/ExplorerView.h"
#include "services/ErrorAlert.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// An item's look is worked out in steps: commandState gathers the window's state into a plain
// struct, the static toolbarItemLook and menuItemLook turn an identifier or action plus that
// struct into string keys and flags, and the validate methods turn the keys into texts and
// pictures on the real item. The identifiers below tie a toolbar item to its branch in that chain,
// so an identifier has to be the same in the allowed and default lists, in the item's construction
// and in its validation.
const QString kToggleDiagramItem = QStringLiteral("dictionaryToolbar.toggleDiagram");
const QString kModeItem = QStringLiteral("dictionaryToolbar.mode");
const QString kForwardBackwardItem = QStringLiteral("dictionaryToolbar.forwardBackward");
const QString kTextSizeItem = QStringLiteral("dictionaryToolbar.textSize");
const QString kSearchItem = QStringLiteral("dictionaryToolbar.search");
const QString kReloadItem = QStringLiteral("dictionaryToolbar.reload");
const QString kTellItem = QStringLiteral("dictionaryToolbar.tell");
const QString kActivateItem = QStringLiteral("dictionaryToolbar.activate");
const QString kKillItem = QStringLiteral("dictionaryToolbar.kill");
// A marker rather than a picture NamedImage can draw: validateToolbarItem compares against it and
// then calls buildAppIcon.
const QString kAppIcon = QStringLiteral("AppIcon");
const QString kAdditionsTellItem = QStringLiteral("osaxDictionaryView.tell");

// The answer to a command that cannot be carried out and has no message to show; without an
// application object it does nothing.
void Beep()
{
    if (AppKit::Application* app = AppKit::Application::shared())
        app->beep();
}

// English texts of the keys, for a string table that lacks them.
QString Fallback(const QString& key)
{
    // Built on the first call and kept. The left side is the string-table key used throughout the
    // code below, the right side the text; a %1 in a text needs a caller that puts the name in,
    // through Formatted or arg.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("Quit"), QStringLiteral("Quit")},
        {QStringLiteral("Activate"), QStringLiteral("Activate")},
        {QStringLiteral("Launch"), QStringLiteral("Launch")},
        {QStringLiteral("PasteTell"), QStringLiteral("Paste Tell")},
        {QStringLiteral("Reload"), QStringLiteral("Reload")},
        {QStringLiteral("HideDiagram"), QStringLiteral("Hide Diagram")},
        {QStringLiteral("ShowDiagram"), QStringLiteral("Show Diagram")},
        {QStringLiteral("ToggleDiagramToolTip"), QStringLiteral("Show or hide the class diagrams")},
        {QStringLiteral("ReloadToolTip"), QStringLiteral("Read the application's objects again")},
        {QStringLiteral("QuitAppToolTip"), QStringLiteral("Ask %1 to quit")},
        {QStringLiteral("ActivateApplicationToolTip"), QStringLiteral("Bring %1 to the front")},
        {QStringLiteral("LaunchApplicationToolTip"), QStringLiteral("Launch %1")},
        {QStringLiteral("CannotActivateFBAToolTip"), QStringLiteral("A background application cannot come to the front")},
        {QStringLiteral("PasteTellToolTip"), QStringLiteral("Write a tell block for %1 into the front script")},
        {QStringLiteral("PasteTellOSAXenToolTip"), QStringLiteral("Write the call of this command into the front script")},
        {QStringLiteral("QuitApplicationX"), QStringLiteral("Quit %1")},
        {QStringLiteral("QuitApplication"), QStringLiteral("Quit Application")},
        {QStringLiteral("ActivateApplicationX"), QStringLiteral("Activate %1")},
        {QStringLiteral("LaunchApplicationX"), QStringLiteral("Launch %1")},
        {QStringLiteral("LaunchApplication"), QStringLiteral("Launch Application")},
        {QStringLiteral("OpenXDictionaryInNewWindow"), QStringLiteral("Open %1 Dictionary in New Window")},
        {QStringLiteral("OpenInNewWindow"), QStringLiteral("Open in New Window")},
        {QStringLiteral("RevealXInFinder"), QStringLiteral("Show “%1” in File Manager")},
        {QStringLiteral("RevealInFinder"), QStringLiteral("Show in File Manager")},
        {QStringLiteral("CannotActivate"), QStringLiteral("The application could not be activated.")},
        {QStringLiteral("CannotLaunch"), QStringLiteral("The application could not be launched.")},
        {QStringLiteral("CannotQuitApplication"), QStringLiteral("The application could not be asked to quit.")},
        {QStringLiteral("QuitFinderAlert"), QStringLiteral("Quit %1?")},
        {QStringLiteral("QuitFinderMessage"),
         QStringLiteral("%1 shows the desktop and your files. Quitting %2 closes its windows until it starts again.")},
        {QStringLiteral("Cancel"), QStringLiteral("Cancel")},
    };
    // A key missing from the table comes back as its own text, so a label is not left empty.
    return texts.value(key, key);
}

QString KeyText(const QString& key)
{
    return DictionaryPages::Text(key.toUtf8().constData(), Fallback(key));
}

// The key's text with the name put in; the unformatted key's text when the name is unknown.
QString Formatted(const QString& key, bool formatted, const QString& name)
{
    const QString text = KeyText(key);
    // The flag decides, not the name: with `formatted` set, "Quit %1" and the name "Mail" give
    // "Quit Mail"; without it the text passes unchanged and `name` is ignored.
    return formatted ? text.arg(name) : text;
}

// The application's own pictures for its commands, drawn here.
QImage NamedImage(const QString& name)
{
    // Starts fully transparent, so a name that matches no branch gives an empty 32 by 32 picture
    // rather than a null one.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == QLatin1String("PasteTell")) {
        painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
        painter.setBrush(QColor(0xfa, 0xfa, 0xf2));
        painter.drawRect(QRectF(5.5, 3.5, 20, 25));
        painter.setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 2));
        // Three lines, at y = 9, 14 and 19 (the next, 24, is past the limit); the middle one
        // starts at x = 12 instead of 9, which makes it look like the indented body of a tell
        // block.
        for (int y = 9; y <= 23; y += 5)
            painter.drawLine(QPointF(y == 14 ? 12 : 9, y), QPointF(22, y));
    } else if (name == QLatin1String("killApplication")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xc8, 0x2a, 0x2a));
        painter.drawEllipse(QRectF(3, 3, 26, 26));
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(11, 11), QPointF(21, 21));
        painter.drawLine(QPointF(21, 11), QPointF(11, 21));
    } else if (name == QLatin1String("launchApplication")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2e, 0x9b, 0x3e));
        painter.drawEllipse(QRectF(3, 3, 26, 26));
        QPainterPath triangle;
        triangle.moveTo(12, 9);
        triangle.lineTo(23, 16);
        triangle.lineTo(12, 23);
        triangle.closeSubpath();
        // fillPath takes its own brush, so the green brush set for the disc does not colour the
        // triangle.
        painter.fillPath(triangle, Qt::white);
    } else if (name == QLatin1String("DictDiagramOpen") || name == QLatin1String("DictDiagramClose")) {
        // Two classes joined as a diagram draws them; closing adds a bar across.
        painter.setPen(QPen(QColor(0x44, 0x55, 0x77), 1.2));
        painter.setBrush(QColor(0xe8, 0xef, 0xfa));
        painter.drawRect(QRectF(10.5, 3.5, 12, 8));
        painter.drawRect(QRectF(3.5, 20.5, 11, 8));
        painter.drawRect(QRectF(18.5, 20.5, 11, 8));
        painter.drawLine(QPointF(16.5, 11.5), QPointF(16.5, 16));
        painter.drawLine(QPointF(9, 16), QPointF(24, 16));
        painter.drawLine(QPointF(9, 16), QPointF(9, 20.5));
        painter.drawLine(QPointF(24, 16), QPointF(24, 20.5));
        // Both diagram pictures share the drawing above; the bar must come last to lie over the
        // boxes.
        if (name == QLatin1String("DictDiagramClose")) {
            painter.setPen(QPen(QColor(0xc8, 0x2a, 0x2a), 2.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(4, 28), QPointF(28, 4));
        }
    } else if (name == QLatin1String("Reload")) {
        painter.setPen(QPen(QColor(0x33, 0x66, 0xcc), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc runs from 60 degrees through 290 to 350, leaving a gap of 70 degrees at the upper
        // right, where the arrow head below is placed.
        painter.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(21, 3);
        head.lineTo(27, 9);
        head.lineTo(19, 11);
        head.closeSubpath();
        painter.fillPath(head, QColor(0x33, 0x66, 0xcc));
    }
    return image;
}

// A 32-point picture with the application's small icon in its lower right quarter.
QImage WithSmallIcon(const QImage& base, const QImage& small)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The icon drawn below may be scaled to fit its 16 by 16 corner; smoothing keeps it readable
    // then.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    // The base goes first: with source-over composition the icon drawn afterwards covers the
    // base's corner wherever the icon is opaque.
    painter.drawImage(QRect(0, 0, 32, 32), base);
    // Qt's origin is at the top left: the lower right quarter starts at (16, 16).
    painter.drawImage(QRect(16, 16, 16, 16), small, QRect(0, 0, small.width(), small.height()));
    return image;
}

}  // namespace

// --- How items look -------------------------------------------------------------------------

ApplicationViewer::ItemLook ApplicationViewer::toolbarItemLook(const QString& identifier, const CommandState& state)
{
    // Depends on nothing but its two arguments. Fields a branch does not set keep their defaults,
    // which mean "leave it": an empty title keeps the item's label, and enabled = -1 hands the
    // question to DictionaryViewer.
    ItemLook look;
    if (identifier == kToggleDiagramItem) {
        look.image = state.drawerOpen ? QStringLiteral("DictDiagramClose") : QStringLiteral("DictDiagramOpen");
        look.title = state.drawerOpen ? QStringLiteral("HideDiagram") : QStringLiteral("ShowDiagram");
        // The bool becomes 0 or 1, so this is a definite answer and the pane is not asked.
        look.enabled = state.hasDictionary && state.hasApplicationClass;
    } else if (identifier == kKillItem) {
        look.enabled = state.launchable && state.running;
    } else if (identifier == kTextSizeItem) {
        // Text size belongs to the dictionary pages. The explorer turns it off outright; otherwise
        // -1 lets the pane decide.
        look.enabled = state.explorer ? 0 : -1;
    } else if (identifier == kActivateItem) {
        // The application's own icon appears while it runs, the launch picture otherwise.
        look.image = state.hasDictionary && state.running ? kAppIcon : QStringLiteral("launchApplication");
        look.title = state.running ? QStringLiteral("Activate") : QStringLiteral("Launch");
        // Without a dictionary the tip stays empty here, and validateToolbarItem then leaves the
        // item's present tip alone.
        if (state.hasDictionary) {
            // The text for background-only processes has no place for a name, so toolTipFormatted
            // stays false and the tip can be shown even when the file's display name is unknown.
            if (state.fba) {
                look.toolTip = QStringLiteral("CannotActivateFBAToolTip");
            } else {
                look.toolTip = state.running ? QStringLiteral("ActivateApplicationToolTip")
                                             : QStringLiteral("LaunchApplicationToolTip");
                look.toolTipFormatted = true;
            }
        }
        // Running and ordinary gives 1; running as a background-only process gives 0, as it cannot
        // come to the front; not running depends on whether the file can be launched.
        look.enabled = state.running ? !state.fba : state.launchable;
    } else if (identifier == kReloadItem) {
        look.enabled = state.explorer;
    } else if (identifier == kTellItem) {
        look.enabled = state.launchable;
    }
    return look;
}

ApplicationViewer::ItemLook ApplicationViewer::menuItemLook(const QString& action, const CommandState& state)
{
    ItemLook look;
    // Titles that carry the name need both a dictionary and a known display name; otherwise the
    // branches below choose a key whose text has no %1.
    const bool named = state.hasDictionary && state.nameKnown;
    if (action == QLatin1String("doKill:")) {
        // titleFormatted is set before the title because it selects the key: a text with %1 must
        // go together with the flag, or the user would see the bare "%1".
        look.titleFormatted = named && state.launchable;
        look.title = look.titleFormatted ? QStringLiteral("QuitApplicationX") : QStringLiteral("QuitApplication");
        look.enabled = state.launchable && state.running;
    } else if (action == QLatin1String("doActivateOrLaunch:")) {
        look.titleFormatted = named && state.launchable;
        // A launchable file with a known name gives "Activate X" while it runs and "Launch X"
        // while it does not; anything else gets the title without a name.
        look.title = !look.titleFormatted ? QStringLiteral("LaunchApplication")
                     : state.running      ? QStringLiteral("ActivateApplicationX")
                                          : QStringLiteral("LaunchApplicationX");
        // The same rule as for the toolbar's activate item; keep the two in step, or the menu and
        // the toolbar disagree about one command.
        look.enabled = state.running ? !state.fba : state.launchable;
    } else if (action == QLatin1String("doTell:") || action == QLatin1String("doTellNewDocument:")) {
        look.enabled = state.launchable;
    } else if (action == QLatin1String("doGoForward:") || action == QLatin1String("doGoBackward:") ||
               action == QLatin1String("doLarger:") || action == QLatin1String("doSmaller:") ||
               action == QLatin1String("doLargerText:") || action == QLatin1String("doSmallerText:") ||
               action == QLatin1String("doToggleShowAECodes:") ||
               action == QLatin1String("doToggleShowInheritedElements:") ||
               action == QLatin1String("doToggleShowInheritedProperties:") ||
               action == QLatin1String("doToggleShowExtraDocumentation:")) {
        // These commands change or move through dictionary pages, which are hidden while the
        // explorer shows. Outside the explorer the pane answers, since it knows its history and
        // text size.
        look.enabled = state.explorer ? 0 : -1;
    } else if (action == QLatin1String("doToggleDiagramDrawer:")) {
        look.title = state.drawerOpen ? QStringLiteral("HideDiagram") : QStringLiteral("ShowDiagram");
        look.enabled = 1;
    } else if (action == QLatin1String("doShowDictionary:")) {
        // Becomes 1 or 0, so the check mark is both set and removed; the default -1 would leave an
        // old mark standing.
        look.checked = !state.explorer;
        look.enabled = 1;
    } else if (action == QLatin1String("doUpdateExplorer:")) {
        look.enabled = state.explorer;
    } else if (action == QLatin1String("doOpenInNewWindow:")) {
        look.titleFormatted = named;
        look.title = named ? QStringLiteral("OpenXDictionaryInNewWindow") : QStringLiteral("OpenInNewWindow");
        // Unlike the commands above, these work on the file rather than the process, so they do
        // not ask whether it is launchable, only whether it is named.
        look.enabled = named;
    } else if (action == QLatin1String("doRevealInFinder:")) {
        look.titleFormatted = named;
        look.title = named ? QStringLiteral("RevealXInFinder") : QStringLiteral("RevealInFinder");
        look.enabled = named;
    }
    return look;
}

QString ApplicationViewer::fileDisplayName(bool* ok) const
{
    // The empty string is passed as the fallback, so an empty result means that no display name
    // was found.
    const QString name = DisplayNameOr(m_file, QString());
    // Callers that just want the text, such as doKill, pass null.
    if (ok)
        *ok = !name.isEmpty();
    return name;
}

ApplicationViewer::CommandState ApplicationViewer::commandState() const
{
    // A snapshot: it reads the process state last stored by updateRunningState and does not look
    // for the process itself, which keeps it cheap enough for each validation.
    CommandState state;
    Dictionary* shown = dictionary();
    state.hasDictionary = shown != nullptr;
    fileDisplayName(&state.nameKnown);
    state.launchable = mIsLaunchable;
    state.running = mIsRunning;
    state.fba = mIsFBA;
    // showingExplorer is merely the negation of showingDictionary, so it is not asked before the
    // window is loaded; until then the window counts as showing the dictionary with its drawer
    // closed.
    state.explorer = isWindowLoaded() && showingExplorer();
    state.drawerOpen = isWindowLoaded() && diagramVisible();
    state.hasApplicationClass = shown && shown->GetApplicationClass() != nullptr;
    return state;
}

// Sets mIsRunning, mPSN and mIsFBA together, so that they describe the same process. When nothing
// runs, the serial number is zero and mIsFBA is false.
void ApplicationViewer::updateRunningState()
{
    // Must come first: the process is looked for by m_file, which has to stand for the item now at
    // the window's path.
    followReplacedFile();
    ProcessSerialNumber psn{0, 0};
    // A file that is not an application is not looked for at all and counts as not running.
    const bool running = mIsLaunchable && GetApplicationPSN(m_file, psn);
    mIsRunning = running;
    mPSN = running ? psn : ProcessSerialNumber{0, 0};
    // psn is filled in only when a process was found, so IsFBA is asked only then.
    mIsFBA = running && IsFBA(psn);
}

// --- Images ----------------------------------------------------------------------------------

QImage ApplicationViewer::buildAppIcon() const
{
    // Takes the file's icon when the window has a dictionary and the file is an application; when
    // that is not so, or the cache has no icon for it, the icon is looked up by codes instead of
    // by file.
    QImage icon;
    if (dictionary() && mIsLaunchable)
        icon = QVX::gIconCache.GetIcon32(m_file);
    if (icon.isNull())
        icon = QVX::gIconCache.GetIcon32(FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("APPL"));
    return icon;
}

QImage ApplicationViewer::buildSmallAppIcon() const
{
    // The same two steps as buildAppIcon at 16 points, for the corner of the tell and quit
    // pictures.
    QImage icon;
    if (dictionary() && mIsLaunchable)
        icon = QVX::gIconCache.GetIcon16(m_file);
    if (icon.isNull())
        icon = QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("APPL"));
    return icon;
}

QImage ApplicationViewer::buildTellIcon() const
{
    // Drawn anew on each call, so it follows m_file when the file is replaced.
    return WithSmallIcon(NamedImage(QStringLiteral("PasteTell")), buildSmallAppIcon());
}

QImage ApplicationViewer::buildKillIcon() const
{
    return WithSmallIcon(NamedImage(QStringLiteral("killApplication")), buildSmallAppIcon());
}

QIcon ApplicationViewer::diagramItemImage(bool drawerOpen)
{
    // Uses the same two names as toolbarItemLook; a change to one needs the same change in the
    // other.
    return QIcon(QPixmap::fromImage(NamedImage(drawerOpen ? QStringLiteral("DictDiagramClose")
                                                          : QStringLiteral("DictDiagramOpen"))));
}

// --- Toolbar -----------------------------------------------------------------------------------

QStringList ApplicationViewer::toolbarAllowedItemIdentifiers(AppKit::Toolbar*)
{
    // An identifier must stand here to be offered for the toolbar; each one in the default list
    // below is in this list too.
    return {kModeItem,
            kForwardBackwardItem,
            kTextSizeItem,
            kSearchItem,
            kToggleDiagramItem,
            kReloadItem,
            kTellItem,
            kActivateItem,
            kKillItem,
            AppKit::ToolbarSeparatorItemIdentifier,
            AppKit::ToolbarSpaceItemIdentifier,
            AppKit::ToolbarFlexibleSpaceItemIdentifier,
            AppKit::ToolbarPrintItemIdentifier,
            AppKit::ToolbarCustomizeToolbarItemIdentifier};
}

QStringList ApplicationViewer::toolbarDefaultItemIdentifiers(AppKit::Toolbar*)
{
    // The two flexible spaces share the free width on either side of the search field, with
    // navigation to its left and the commands on the application to its right. Text size is left
    // for the user to add.
    return {kModeItem,     kForwardBackwardItem, kReloadItem,
            AppKit::ToolbarFlexibleSpaceItemIdentifier,
            kSearchItem,   AppKit::ToolbarFlexibleSpaceItemIdentifier,
            kTellItem,     kActivateItem,        kKillItem,
            kToggleDiagramItem};
}

AppKit::ToolbarItem* ApplicationViewer::makeCommandToolbarItem(const QString& identifier)
{
    // Call this for the quit, activate, tell and reload items: any other identifier ends in the
    // last branch and gets reload's label and action. The new item is handed to the caller. What
    // is set here is a starting look, which validateToolbarItem works out again from
    // toolbarItemLook.
    const CommandState state = commandState();
    bool nameKnown = false;
    const QString name = fileDisplayName(&nameKnown);
    auto* item = new AppKit::ToolbarItem(identifier);
    item->setTarget(this);
    // Holds a string-table key, unlike `tip`, which holds finished text; the key is looked up once
    // at the end for both the label and the palette label.
    QString label;
    QString tip;
    QImage image;
    bool enabled = false;
    if (identifier == kKillItem) {
        label = QStringLiteral("Quit");
        image = buildKillIcon();
        item->setAction(QStringLiteral("doKill:"));
        enabled = mIsLaunchable && mIsRunning;
        // With no name to put in, the tip stays empty instead of reading "Ask  to quit". The
        // activate and tell items below do the same.
        if (state.hasDictionary && nameKnown)
            tip = Formatted(QStringLiteral("QuitAppToolTip"), true, name);
    } else if (identifier == kActivateItem) {
        label = mIsRunning ? QStringLiteral("Activate") : QStringLiteral("Launch");
        image = mIsRunning ? buildAppIcon() : NamedImage(QStringLiteral("launchApplication"));
        item->setAction(QStringLiteral("doActivateOrLaunch:"));
        enabled = mIsLaunchable;
        if (state.hasDictionary && nameKnown)
            tip = Formatted(QStringLiteral("ActivateApplicationToolTip"), true, name);
    } else if (identifier == kTellItem) {
        label = QStringLiteral("PasteTell");
        image = buildTellIcon();
        item->setAction(QStringLiteral("doTell:"));
        enabled = mIsLaunchable;
        if (state.hasDictionary && nameKnown)
            tip = Formatted(QStringLiteral("PasteTellToolTip"), true, name);
    } else {  // reload
        label = QStringLiteral("Reload");
        image = NamedImage(QStringLiteral("Reload"));
        // This item reads the explorer's objects again, not the dictionary, so it is enabled only
        // in the explorer.
        item->setAction(QStringLiteral("doUpdateExplorer:"));
        enabled = state.explorer;
        tip = KeyText(QStringLiteral("ReloadToolTip"));
    }
    item->setLabel(KeyText(label));
    item->setPaletteLabel(KeyText(label));
    item->setImage(QIcon(QPixmap::fromImage(image)));
    item->setEnabled(enabled);
    item->setToolTip(tip);
    return item;
}

bool ApplicationViewer::validateToolbarItem(AppKit::ValidatedItem& item)
{
    const QString identifier = item.identifier();
    // These six identifiers are the ones toolbarItemLook has a branch for. A new branch there has
    // no effect until its identifier is added here as well.
    if (identifier != kToggleDiagramItem && identifier != kKillItem && identifier != kTextSizeItem &&
        identifier != kActivateItem && identifier != kReloadItem && identifier != kTellItem)
        return DictionaryViewer::validateToolbarItem(item);
    const CommandState state = commandState();
    const ItemLook look = toolbarItemLook(identifier, state);
    // When the validated object is not a kit toolbar item there is nothing to redraw, and only the
    // enabled answer below counts.
    if (auto* toolbarItem = qobject_cast<AppKit::ToolbarItem*>(item.itemObject())) {
        // Only the diagram and activate items change their label with the state; the others keep
        // the one they were made with.
        if (!look.title.isEmpty()) {
            toolbarItem->setLabel(KeyText(look.title));
            toolbarItem->setPaletteLabel(KeyText(look.title));
        }
        if (identifier == kToggleDiagramItem)
            toolbarItem->setImage(diagramItemImage(state.drawerOpen));
        if (identifier == kActivateItem) {
            // Set on each validation, so the picture changes between the application's icon and
            // the launch picture as it starts and quits.
            toolbarItem->setImage(QIcon(QPixmap::fromImage(
                look.image == kAppIcon ? buildAppIcon() : NamedImage(QStringLiteral("launchApplication")))));
            if (state.hasDictionary) {
                bool nameKnown = false;
                const QString name = fileDisplayName(&nameKnown);
                // A tip that needs the name is cleared when the name is unknown, since an old tip
                // could speak of the wrong state; a tip without a name is shown as it is.
                toolbarItem->setToolTip(look.toolTipFormatted && !nameKnown
                                            ? QString()
                                            : Formatted(look.toolTip, look.toolTipFormatted, name));
            }
        }
    }
    // Reached with -1 for text size while the pages show.
    if (look.enabled < 0)
        return DictionaryViewer::validateToolbarItem(item);
    return look.enabled != 0;
}

bool ApplicationViewer::validateMenuItem(AppKit::ValidatedItem& item)
{
    // menuItemLook goes by the action, not by an identifier; an action it does not list gives the
    // default look, which changes nothing on the item and leaves the answer to the pane.
    const ItemLook look = menuItemLook(item.action(), commandState());
    if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item.itemObject())) {
        if (!look.title.isEmpty()) {
            bool nameKnown = false;
            const QString name = fileDisplayName(&nameKnown);
            menuItem->setTitle(Formatted(look.title, look.titleFormatted, name));
        }
        if (look.checked >= 0)
            menuItem->setItemState(look.checked);
    }
    // Handled apart from menuItemLook because its answer needs canShowExplorer, which CommandState
    // does not carry. It must return before the test below, where the default -1 would pass it to
    // the pane.
    if (item.action() == QLatin1String("doShowExplorer:")) {
        if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item.itemObject()))
            menuItem->setItemState(commandState().explorer ? 1 : 0);
        return canShowExplorer();
    }
    if (look.enabled < 0)
        return DictionaryViewer::validateMenuItem(item);
    return look.enabled != 0;
}

// --- Commands ----------------------------------------------------------------------------------

void ApplicationViewer::doActivateOrLaunch(QObject*)
{
    // The stored state can be as old as the last periodic check, up to about 4 seconds; looking
    // again keeps a just-started application from being launched and a just-ended one from being
    // activated.
    updateRunningState();
    if (mIsRunning) {
        if (!ActivateAnApplication(m_file))
            ShowErrorAlert(KeyText(QStringLiteral("CannotActivate")), -600, window());
        // A failed activation ends the command; it does not go on to launch the application.
        return;
    }
    try {
        LaunchAnApplication(m_file, true, false);
    } catch (long status) {
        ShowErrorAlert(KeyText(QStringLiteral("CannotLaunch")), status, window());
    }
    // Reached after a launch whether it worked or failed, so the visible items are checked at
    // once.
    if (toolbar())
        toolbar()->validateVisibleItems();
}

void ApplicationViewer::doKill(QObject*)
{
    // Relies on the last stored state and does not look again; the serial number sent later
    // belongs to that same state.
    if (!mIsRunning)
        return;
    // Just the file type is wanted, hence the null for the creator. It tells whether the user must
    // confirm first.
    OSType type = 0;
    try {
        GetFileTypeAndCreator(&m_file, &type, nullptr);
    } catch (long status) {
        ShowErrorAlert(KeyText(QStringLiteral("CannotQuitApplication")), status, window());
        // Without the type the Finder cannot be ruled out, so nothing is sent.
        return;
    }
    // The Finder's file type. Quitting it affects more than one application's windows, so this
    // case asks before sending; other applications get the event straight away.
    if (type == FOUR_CHAR_CODE("FNDR")) {
        const QString name = fileDisplayName(nullptr);
        // On the heap because the sheet outlives this method: beginSheetModalForWindow takes a
        // callback, which frees the alert whichever button was chosen.
        auto* alert = new AppKit::Alert;
        alert->setAlertStyle(AppKit::Alert::Style::Informational);
        alert->setMessageText(KeyText(QStringLiteral("QuitFinderAlert")).arg(name));
        // arg with two strings replaces %1 and %2 in one pass, so a "%2" inside the name itself is
        // not replaced in turn.
        alert->setInformativeText(KeyText(QStringLiteral("QuitFinderMessage")).arg(name, name));
        // The order matters: Quit is added first, so it is the button that AlertFirstButtonReturn
        // stands for in the callback.
        alert->addButtonWithTitle(KeyText(QStringLiteral("Quit")));
        alert->addButtonWithTitle(KeyText(QStringLiteral("Cancel")));
        // The window's viewer may be gone by the time the sheet is answered; the guarded pointer
        // is null then, and no event is sent.
        QPointer<ApplicationViewer> self = this;
        alert->beginSheetModalForWindow(window(), [self, alert](int code) {
            alert->deleteLater();
            if (self && code == AppKit::AlertFirstButtonReturn)
                self->sendQuitEvent();
        });
        // Without this the event would go out at once, before the user has answered.
        return;
    }
    sendQuitEvent();
}

void ApplicationViewer::sendQuitEvent()
{
    // The application answers when it likes: nothing waits for it. A failure changes nothing
    // the user could act on, so it only goes to the log.
    try {
        // The target is the process by its serial number, not the file, so the event goes to the
        // instance updateRunningState found.
        CAEDesc target;
        // AECreateDesc reports by return value; throwing the status as a long brings it to the
        // same handler as failures raised as long by the send.
        if (const OSErr status = AECreateDesc(typeProcessSerialNumber, &mPSN, sizeof mPSN, &target); status != noErr)
            throw long(status);
        QVX::SendEventToAnother(target, kAENoReply, FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("quit"));
    } catch (long status) {
        Foundation::SystemLog(QStringLiteral("The quit event to %1 failed: %2").arg(fileDisplayName(nullptr)).arg(status));
    }
    // Runs after a failure too, as the handler above does not leave the method.
    if (toolbar())
        toolbar()->validateVisibleItems();
}

void ApplicationViewer::doTell(QObject*)
{
    // Option is read at the moment of the command: held, the text goes into a new script,
    // otherwise into the front one.
    tell(QVX::IsOptionKeyDown());
}

void ApplicationViewer::tell(bool newScript)
{
    // With the explorer showing and a row selected, a reference to that row is written; in all
    // other cases, including an explorer without a selection, the method goes on to the tell
    // block.
    if (isWindowLoaded() && showingExplorer() && mExplorerView) {
        if (CBrowserAbstractItem* row = mExplorerView->selectedBrowserItem()) {
            // A pasteboard of its own carries the reference, so what the user last copied stays on
            // the general one.
            AppKit::Pasteboard* board = AppKit::Pasteboard::withUniqueName();
            // The script is chosen as the tell blocks choose it.
            DictionaryViewer::ScriptTarget target = scriptTargetFor(newScript);
            // Checked before anything is copied: there may be no text view, or one that cannot be
            // changed.
            if (!target.textView || !target.editable) {
                Beep();
                return;
            }
            mExplorerView->copyReferenceForItem(row, board);
            // The script's window comes forward before the paste, so the user sees the text
            // arrive; a window that is not the kit's is not raised, but the paste still happens.
            if (auto* kitWindow = qobject_cast<AppKit::Window*>(target.textView->window()))
                kitWindow->makeKeyAndOrderFront(nullptr);
            target.textView->pasteReference(board);
            // Keeps a tell block from being written in addition to the reference.
            return;
        }
    }
    const EntryList& shown = currentPage().mEntries;
    // Only a page of exactly one entry names something to tell about: with none or with three
    // entries this is null, and insertTellBlockFor gets the dictionary alone to go by.
    const EntryBase* entry = shown.size() == 1 ? shown.front() : nullptr;
    try {
        insertTellBlockFor(entry, dictionary(), newScript);
    } catch (long) {
        Beep();
    }
}

void ApplicationViewer::doTellNewDocument(QObject*)
{
    // Its own menu item here, not an alternate shown while Option is held: it always writes
    // into a new script.
    tell(true);
}

void ApplicationViewer::doOpenInNewWindow(QObject*)
{
    // Saved first so that the state stored for this application is current when another window on
    // the same file is made.
    saveState();
    // Null when there is no application object or its document controller is of another class;
    // both end in the beep, as does a window that could not be made.
    auto* documents = AppKit::App() ? qobject_cast<PellamDocumentController*>(AppKit::App()->documentController()) : nullptr;
    if (!documents || !documents->newDictionaryFromFileSpec(m_file, true, true))
        Beep();
}

void ApplicationViewer::doRevealInFinder(QObject*)
{
    // A failure raised as a long, for instance for a file that is gone, ends in a beep and does
    // not leave the slot.
    try {
        m_file.RevealInFinder();
    } catch (long) {
        Beep();
    }
}

// --- The scripting additions window's toolbar ---------------------------------------------------

QStringList ScriptingAdditionsViewer::toolbarAllowedItemIdentifiers(AppKit::Toolbar*)
{
    // No mode, diagram, activate or quit items: this window stands for many additions, not for one
    // application that could run.
    return {kForwardBackwardItem,
            kTextSizeItem,
            kSearchItem,
            kAdditionsTellItem,
            AppKit::ToolbarSeparatorItemIdentifier,
            AppKit::ToolbarSpaceItemIdentifier,
            AppKit::ToolbarFlexibleSpaceItemIdentifier,
            AppKit::ToolbarPrintItemIdentifier};
}

QStringList ScriptingAdditionsViewer::toolbarDefaultItemIdentifiers(AppKit::Toolbar*)
{
    // The two flexible spaces keep the search field between navigation and the tell item.
    return {kForwardBackwardItem, AppKit::ToolbarFlexibleSpaceItemIdentifier, kSearchItem,
            AppKit::ToolbarFlexibleSpaceItemIdentifier, kAdditionsTellItem};
}

AppKit::ToolbarItem* ScriptingAdditionsViewer::toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar,
                                                                            const QString& identifier,
                                                                            bool willBeInserted)
{
    // Only the tell item is built here; the rest, including those shared with the application
    // windows, come from the pane.
    if (identifier != kAdditionsTellItem)
        return DictionaryViewer::toolbarItemForItemIdentifier(toolbar, identifier, willBeInserted);
    auto* item = new AppKit::ToolbarItem(identifier);
    item->setTarget(this);
    // The same action name as in an application window, but the target set above is this viewer,
    // so its own doTell runs.
    item->setAction(QStringLiteral("doTell:"));
    item->setLabel(KeyText(QStringLiteral("PasteTell")));
    item->setPaletteLabel(KeyText(QStringLiteral("PasteTell")));
    item->setToolTip(KeyText(QStringLiteral("PasteTellOSAXenToolTip")));
    // The plain picture, without the small application icon that buildTellIcon adds, as there is
    // no single application to show.
    item->setImage(QIcon(QPixmap::fromImage(NamedImage(QStringLiteral("PasteTell")))));
    item->setEnabled(pageShowsOneCommand());
    return item;
}

bool ScriptingAdditionsViewer::validateToolbarItem(AppKit::ValidatedItem& item)
{
    // The same test that set the item's first state, asked again on each validation so that the
    // item follows the page; its label and picture do not change.
    if (item.identifier() == kAdditionsTellItem)
        return pageShowsOneCommand();
    return DictionaryViewer::validateToolbarItem(item);
}
