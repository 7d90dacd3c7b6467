#pragma once
// Launch Services: the applications installed on this machine and the opening of items.
//
// An application is a bundle folder "Name.app" (Contents/Info.plist, Contents/PkgInfo,
// Contents/MacOS/<CFBundleExecutable>) in one of the application folders, searched in this
// order: the platform root's "Applications", "$XDG_DATA_HOME/Applications", "~/Applications"
// (one level deep, plus one level of subfolders that are no packages). Applications are found
// by creator ("CFBundleSignature", else PkgInfo), by bundle identifier (compared without
// regard to case) or by name; a running copy is preferred to one on disk.
//
// Applications are started with posix_spawn and an argument vector (never through a shell):
// the executable gets the paths of the documents to open as its arguments.

#include "CarbonCore/MacTypes.h"
#include "Files/Files.h"
#include "Processes/Processes.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <sys/types.h>

using LSRolesMask = UInt32;
enum : LSRolesMask {
    kLSRolesNone = 0x00000001,
    kLSRolesViewer = 0x00000002,
    kLSRolesEditor = 0x00000004,
    kLSRolesShell = 0x00000008,
    kLSRolesAll = 0xFFFFFFFF,
};

constexpr OSType kLSUnknownType = 0;
constexpr OSType kLSUnknownCreator = 0;

using LSLaunchFlags = UInt32;
enum : LSLaunchFlags {
    kLSLaunchDefaults = 0x00000001,
    kLSLaunchDontAddToRecents = 0x00000100,
    kLSLaunchDontSwitch = 0x00000200,  // the application stays behind
    kLSLaunchNewInstance = 0x00080000, // a second copy even when one runs
};

// Finds an application by creator, bundle identifier and/or name (any may be left empty, not
// all): a running process's bundle first, then the application folders.
// kLSApplicationNotFoundErr when none matches. Either output may be null.
OSStatus LSFindApplicationForInfo(OSType inCreator, const QString& inBundleID, const QString& inName,
                                  FSRef* outAppRef, QUrl* outAppURL);

// The application that opens documents of this type, creator or extension in the roles:
// the application with the creator when it exists, else the user's binding of the type or
// extension (LaunchServicesBindings.h), else one whose "CFBundleDocumentTypes"
// claim the type ("CFBundleTypeOSTypes"), the extension ("CFBundleTypeExtensions") or the
// content type ("LSItemContentTypes") in a matching "CFBundleTypeRole" ("Editor", "Viewer",
// "Shell", "None"; a missing role counts as "Editor").
OSStatus LSGetApplicationForInfo(OSType inType, OSType inCreator, const QString& inExtension,
                                 LSRolesMask inRoleMask, FSRef* outAppRef, QUrl* outAppURL);
// The same for an item: its type and creator (Finder information or package information),
// extension and content type. An application opens itself.
OSStatus LSGetApplicationForItem(const FSRef* inItemRef, LSRolesMask inRoleMask, FSRef* outAppRef,
                                 QUrl* outAppURL);

// The application for a URL in the roles: for a file URL the application of the item; for
// another scheme a bundle whose "CFBundleURLTypes" list the scheme ("CFBundleURLSchemes",
// compared without regard to case), else the desktop's default handler of
// "x-scheme-handler/<scheme>" (its .desktop entry, as xdg-mime names it). paramErr for a URL
// without a scheme, kLSApplicationNotFoundErr when nothing handles it.
OSStatus LSGetApplicationForURL(const QUrl& inURL, LSRolesMask inRoleMask, FSRef* outAppRef, QUrl* outAppURL);

// Opening items and launching applications.
struct LSLaunchFSRefSpec {
    const FSRef* appRef;       // null: each item opens in the application that claims it
    ItemCount numDocs;
    const FSRef* itemRefs;
    const void* passThruParams;  // must be null
    LSLaunchFlags launchFlags;
    void* asyncRefCon;
};
// Launches the application (with the items as documents) or, without one, opens each item:
// an application is launched, a document goes to its application, and an item that no
// application claims goes to the desktop's opener (SetSystemOpener). A running application
// is not started again (unless kLSLaunchNewInstance) but brought to the front unless
// kLSLaunchDontSwitch, and sent its documents to open (SetRunningApplicationDelivery).
// outLaunchedRef (may be null) gets the application.
OSStatus LSOpenFromRefSpec(const LSLaunchFSRefSpec* inLaunchSpec, FSRef* outLaunchedRef);
OSStatus LSOpenFSRef(const FSRef* inRef, FSRef* outLaunchedRef);

// Opens a URL: a file URL as LSOpenFSRef does; another scheme in the bundle that claims it
// (launched with the URL as its argument, or sent it when it runs), else through the
// desktop's opener.
// outLaunchedURL (may be null) gets the application's URL when a bundle opened it.
OSStatus LSOpenCFURLRef(const QUrl& inURL, QUrl* outLaunchedURL);

struct LSApplicationParameters {
    long version;  // 0
    LSLaunchFlags flags;
    const FSRef* application;
    QStringList argv;  // arguments after the executable's path
    // The first event the application handles: class, ID and flattened event bytes; an
    // initialEventClass of 0 for none.
    UInt32 initialEventClass = 0;
    UInt32 initialEventID = 0;
    QByteArray initialEvent;
};
OSStatus LSOpenApplication(const LSApplicationParameters* appParams, ProcessSerialNumber* outPSN);

// The name to show for an item: an application's name without ".app", a desktop entry's
// "Name", else its catalog name.
OSStatus LSCopyDisplayNameForRef(const FSRef* inRef, QString* outDisplayName);
// The kind of an item in words ("Application", "Folder", "Plain Text Document", ...).
OSStatus LSCopyKindStringForRef(const FSRef* inRef, QString* outKindString);

// What LSCopyItemInfoForRef tells.
using LSRequestedInfo = UInt32;
enum : LSRequestedInfo {
    kLSRequestExtension = 0x00000001,
    kLSRequestTypeCreator = 0x00000002,
    kLSRequestBasicFlagsOnly = 0x00000004,
    kLSRequestAppTypeFlags = 0x00000008,
    kLSRequestAllFlags = 0x00000010,
    kLSRequestAllInfo = 0xFFFFFFFF,
};
using LSItemInfoFlags = UInt32;
enum : LSItemInfoFlags {
    kLSItemInfoIsPlainFile = 0x00000001,
    kLSItemInfoIsPackage = 0x00000002,
    kLSItemInfoIsApplication = 0x00000004,
    kLSItemInfoIsContainer = 0x00000008,
    kLSItemInfoIsSymlink = 0x00000020,
    kLSItemInfoIsInvisible = 0x00000040,
    kLSItemInfoIsNativeApp = 0x00000080,
    kLSItemInfoIsVolume = 0x00001000,
};
struct LSItemInfoRecord {
    LSItemInfoFlags flags = 0;
    OSType filetype = 0;
    OSType creator = 0;
    QString extension;
};
OSStatus LSCopyItemInfoForRef(const FSRef* inItemRef, LSRequestedInfo inWhichInfo,
                              LSItemInfoRecord* outItemInfo);

// Item attributes by name.
inline const QString kLSItemContentType = QStringLiteral("LSItemContentType");   // QString
inline const QString kLSItemDisplayName = QStringLiteral("LSItemDisplayName");   // QString
inline const QString kLSItemDisplayKind = QStringLiteral("LSItemDisplayKind");   // QString
inline const QString kLSItemExtension = QStringLiteral("LSItemExtension");       // QString
inline const QString kLSItemIsInvisible = QStringLiteral("LSItemIsInvisible");   // bool
OSStatus LSCopyItemAttribute(const FSRef* inItem, LSRolesMask inRoles, const QString& inAttributeName,
                             QVariant* outValue);

namespace Processes {

// The application folders, in search order (existing or not).
QStringList ApplicationFolders();

// The desktop's way of opening an item or URL that no application here claims. The default
// runs "xdg-open <url>" with posix_spawn; tests install their own. Returns a status.
using SystemOpener = std::function<OSStatus(const QUrl&)>;
void SetSystemOpener(SystemOpener opener);  // an empty function restores the default
OSStatus OpenWithSystemOpener(const QUrl& url);

// Who hears that the desktop's opener did not open a URL: it found no application for it
// (after the caller was already answered noErr), it is not installed, or it could not be
// started. The program tells the user, since most callers have nothing to say of their own.
// Called on the caller's thread or one of the platform's; empty: nobody hears it.
enum class SystemOpenerFailure { NoApplication, NotInstalled, NotStarted };
using SystemOpenerRefusal = std::function<void(const QUrl&, SystemOpenerFailure)>;
void SetSystemOpenerRefusalHandler(SystemOpenerRefusal handler);

// How documents reach an application that already runs. A launch passes them to the new
// process as its arguments; a copy that runs gets them as requests, sent by the Apple-event
// library, which builds on this one and installs its deliverer when it is loaded. `documents`
// are what a launch would pass: absolute paths, and URLs of other schemes than file. The
// deliverer answers the first failing status. Without one, opening documents in a running
// application fails with kLSUnknownErr: nothing here can tell it of them.
using RunningApplicationDelivery = OSStatus (*)(pid_t pid, const QStringList& documents);
void SetRunningApplicationDelivery(RunningApplicationDelivery delivery);  // null removes it

}  // namespace Processes
