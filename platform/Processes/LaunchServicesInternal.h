#pragma once
// Helpers of the Launch Services calls: the installed applications and the content type of
// an item.

#include "Processes/LaunchServices.h"

#include <QString>
#include <QStringList>

namespace Processes::Internal {

// The application bundles in the application folders, in search order.
QStringList InstalledApplications();

// The content type of the item at the path (empty when there is no such item).
QString ContentTypeOfPath(const QString& path);

// Launches the application bundle or executable at `path` (see LSOpenApplication) with the
// documents as arguments after `arguments`. A running copy is brought forward instead unless
// kLSLaunchNewInstance, and handed the documents (SetRunningApplicationDelivery).
OSStatus LaunchApplicationAt(const QString& path, const QStringList& arguments, const QStringList& documents,
                             LSLaunchFlags flags, UInt32 eventClass, UInt32 eventID, const QByteArray& event,
                             ProcessSerialNumber* outPSN);

// The "Name" of a desktop entry file's [Desktop Entry] group; empty when it has none or the
// file is not a readable desktop entry of at most 64 KiB.
QString DesktopEntryName(const QString& path);

}  // namespace Processes::Internal
