// The parameter panels of the events menus: the open, folder, items and volume events need
// files or folders that only the user can name. The panel is a window-modal open panel on the
// script window; when the user confirms, the event is built from the chosen paths, recorded
// in the history, made the current run event and run. Anything that fails after the user
// confirmed (a path that vanished meanwhile, an alias that cannot be made) ends quietly:
// nothing runs.
#include "ScriptDocument/ScriptRunEvents.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "PellamKit/Application/PellamApplication.h"

#include "AppKit/FilePanel.h"
#include "AppKit/Sheets.h"
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "Files/Aliases.h"
#include "Files/Files.h"

#include "Foundation/CaughtFailure.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace {

std::function<QStringList(const QFileDialog&)> sPanelChooser;

QString AppString(const char* key, const char* english)
{
    return PellamLocalizedString(QString::fromLatin1(key), QStringLiteral("Application"), QString::fromUtf8(english));
}

// The event name each folder-action and digital-hub tag fills into its panel's message.
QString EventNameForTag(int tag)
{
    switch (tag) {
    case ScriptRunEvents::kEventTagClosingFolder:
        return QStringLiteral("closing folder window for");
    case ScriptRunEvents::kEventTagOpeningFolder:
        return QStringLiteral("opening folder");
    case ScriptRunEvents::kEventTagRemovingItems:
        return QStringLiteral("removing folder items from");
    case ScriptRunEvents::kEventTagAddingItems:
        return QStringLiteral("adding folder items to");
    case ScriptRunEvents::kEventTagBlankCD:
        return QStringLiteral("blank CD appeared");
    case ScriptRunEvents::kEventTagBlankDVD:
        return QStringLiteral("blank DVD appeared");
    case ScriptRunEvents::kEventTagMusicCD:
        return QStringLiteral("music CD appeared");
    case ScriptRunEvents::kEventTagPictureCD:
        return QStringLiteral("picture CD appeared");
    case ScriptRunEvents::kEventTagVideoDVD:
        return QStringLiteral("video DVD appeared");
    default:
        return {};
    }
}

enum class PanelKind { Open, Folder, Items, Volume };

PanelKind KindOfTag(int tag)
{
    if (tag == ScriptRunEvents::kEventTagOpen)
        return PanelKind::Open;
    if (tag == ScriptRunEvents::kEventTagOpeningFolder || tag == ScriptRunEvents::kEventTagClosingFolder)
        return PanelKind::Folder;
    if (tag == ScriptRunEvents::kEventTagAddingItems || tag == ScriptRunEvents::kEventTagRemovingItems)
        return PanelKind::Items;
    return PanelKind::Volume;
}

// An alias descriptor ('alis') of the item at a POSIX path. Throws -108 when the path makes
// no URL, -43 when no item is there (any more), or the status of a failed alias.
void AliasOfPath(const QString& path, CAEDesc& alias)
{
    const QUrl url = QUrl::fromLocalFile(path);
    if (path.isEmpty() || !url.isValid())
        throw long(memFullErr);
    FSRef item{};
    const QByteArray local = QFile::encodeName(url.toLocalFile());
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(local.constData()), &item, nullptr) != noErr)
        throw long(fnfErr);
    AliasHandle record = nullptr;
    FailOSErr(FSNewAliasMinimal(&item, &record));
    try {
        alias.SetAlias(record);
    } catch (...) {
        DisposeHandle(reinterpret_cast<Handle>(record));
        throw;
    }
    DisposeHandle(reinterpret_cast<Handle>(record));
}

void AliasListOfPaths(const QStringList& paths, CAEDesc& list)
{
    list.MakeList();
    for (const QString& path : paths) {
        CAEDesc alias;
        AliasOfPath(path, alias);
        list.AppendItem(alias);
    }
}

// The event of a confirmed panel. Throws on any failure.
void BuildPanelEvent(int tag, const QStringList& paths, CAEDesc& event)
{
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    switch (KindOfTag(tag)) {
    case PanelKind::Open:
        eventClass = kCoreEventClass;
        eventID = kAEOpenDocuments;
        break;
    case PanelKind::Folder:
        eventClass = FOUR_CHAR_CODE("faco");
        eventID = tag == ScriptRunEvents::kEventTagClosingFolder ? FOUR_CHAR_CODE("fclo") : FOUR_CHAR_CODE("fopn");
        break;
    case PanelKind::Items:
        eventClass = FOUR_CHAR_CODE("faco");
        eventID = tag == ScriptRunEvents::kEventTagRemovingItems ? FOUR_CHAR_CODE("flos") : FOUR_CHAR_CODE("fget");
        break;
    case PanelKind::Volume:
        eventClass = FOUR_CHAR_CODE("dhub");
        switch (tag) {
        case ScriptRunEvents::kEventTagPictureCD:
            eventID = FOUR_CHAR_CODE("picd");
            break;
        case ScriptRunEvents::kEventTagVideoDVD:
            eventID = FOUR_CHAR_CODE("vdvd");
            break;
        case ScriptRunEvents::kEventTagMusicCD:
            eventID = FOUR_CHAR_CODE("aucd");
            break;
        case ScriptRunEvents::kEventTagBlankDVD:
            eventID = FOUR_CHAR_CODE("bdvd");
            break;
        default:
            eventID = FOUR_CHAR_CODE("bbcd");
            break;
        }
        break;
    }
    event.Free();
    FailOSErr(AECreateAppleEvent(eventClass, eventID, &QVX::GetSelfAddress(), kAutoGenerateReturnID, kAnyTransactionID,
                                 &event));
    switch (KindOfTag(tag)) {
    case PanelKind::Open: {
        CAEDesc list;
        AliasListOfPaths(paths, list);
        event.SetParameter(keyDirectObject, list);
        break;
    }
    case PanelKind::Items: {
        // The folder is the first item's, also when the items come from several folders.
        CAEDesc folder;
        if (!paths.isEmpty())
            AliasOfPath(QFileInfo(paths.first()).absolutePath(), folder);
        event.SetParameter(keyDirectObject, folder);
        CAEDesc list;
        AliasListOfPaths(paths, list);
        event.SetParameter(FOUR_CHAR_CODE("flst"), list);
        break;
    }
    case PanelKind::Folder:
    case PanelKind::Volume: {
        CAEDesc item;
        if (!paths.isEmpty())
            AliasOfPath(paths.first(), item);
        event.SetParameter(keyDirectObject, item);
        break;
    }
    }
}

}  // namespace

void ScriptRunEvents::setEventPanelChooserForTesting(std::function<QStringList(const QFileDialog&)> chooser)
{
    sPanelChooser = std::move(chooser);
}

void ScriptRunEvents::beginEventPanel(int tag, bool autoBreak)
{
    QWidget* window = m_document.windowForSheet();
    // The items the script opens may be packages: applications, script bundles.
    auto* panel = new AppKit::FilePanel(window);
    panel->setObjectName(QStringLiteral("EventPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    QString message;
    switch (KindOfTag(tag)) {
    case PanelKind::Open:
        panel->setFileMode(QFileDialog::ExistingFiles);
        message = AppString("OpenEventHandlerMessage", "Choose the items the script is to open:");
        break;
    case PanelKind::Folder:
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly, true);
        message = AppString("FolderActionEventHandlerFoldersMessage", "Choose the folder for “%@”:");
        break;
    case PanelKind::Items:
        panel->setFileMode(QFileDialog::ExistingFiles);
        message = AppString("FolderActionEventHandlerMessage", "Choose the items for “%@”:");
        break;
    case PanelKind::Volume:
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly, true);
        message = AppString("FolderActionEventHandlerVolumesMessage", "Choose the volume for “%@”:");
        break;
    }
    message.replace(QStringLiteral("%@"), EventNameForTag(tag));
    panel->setWindowTitle(message);
    panel->setLabelText(QFileDialog::Accept, autoBreak ? AppString("Step", "Step") : AppString("Execute", "Run"));
    QPointer<ScriptDocumentBase> document(&m_document);
    AppKit::BeginSheet(panel, window, [document, panel, tag](int returnCode) {
        if (document)
            document->runEventsPart().eventPanelDidEnd(panel, tag, returnCode);
        panel->deleteLater();
    });
}

void ScriptRunEvents::eventPanelDidEnd(AppKit::FilePanel* panel, int tag, int returnCode)
{
    if (returnCode == AppKit::SheetCancel) {
        // Choosing the panel's item in a pop-up selected it: the current event's item comes back.
        selectCurrentEventInPopUps();
        return;
    }
    if (returnCode != AppKit::SheetOK)
        return;
    const QStringList paths = sPanelChooser ? sPanelChooser(*panel) : panel->chosenFiles();
    CAEDesc event;
    try {
        BuildPanelEvent(tag, paths, event);
    } catch (...) {
        return;
    }
    runPanelEvent(event);
}

void ScriptRunEvents::runPanelEvent(const AEDesc& event)
{
    try {
        _addToEventHistory(event);
        _setCurrentRunEvent(event);
        // The panel's run never traces, whatever command opened it.
        m_document.doExecuteEvent(event, m_eventMenuAutoBreak, false, false);
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The event of the parameters panel was not run"));
    }
}
