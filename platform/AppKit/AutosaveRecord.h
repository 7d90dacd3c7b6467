#pragma once
// The record of autosaved documents, so that a program that ended without quitting (a crash, a
// kill, a power loss) gives its unsaved work back at its next launch.
//
// It is the application's autosave information file: "<bundle identifier>.plist" in the user's
// Autosave Information folder, a property-list array with an entry per autosaved document:
//   "autosavedContentsLocation"  a dictionary whose "_NSAlias" is an alias record of the
//                                autosaved item (a file, or a package folder)
//   "fileURL"                    the document's own file, absent for an untitled document
//   "fileType"                   the document's type
//   "processIdentifier", "processStartTime"
//                                the process that keeps the document open
// Each running process writes only its own entries and keeps those of other running processes
// of the program; a quit leaves none of its own behind. Entries whose process no longer runs
// were abandoned, and are the next launch's to reopen.
#include <QList>
#include <QString>
#include <QUrl>

namespace AppKit::AutosaveRecord {

struct Entry {
    QString autosavedPath;
    QUrl fileURL;
    QString fileType;
};

// The user's Autosave Information folder, where autosaved copies are written.
QString Folder();

// Makes `entries` this process's entries in the record; none removes them (and the file, when
// no other process has any).
void Write(const QList<Entry>& entries);

// Takes the entries whose process no longer runs out of the record: those whose autosaved item
// is still there, inside the Autosave Information folder.
QList<Entry> TakeAbandoned();

}  // namespace AppKit::AutosaveRecord
