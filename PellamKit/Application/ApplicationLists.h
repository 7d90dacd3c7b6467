#pragma once
// The two application lists of the dictionary menus: the running applications that take
// Apple events, and the known applications (the dictionary registry) that do not run. Both
// are sorted by display name as the file browser sorts; entries with equal names keep the
// order they were met in. Each list is rebuilt only after the application controller's
// change counters moved (a launch, a quit, a change of the known applications), so opening
// a menu again costs no walk of the processes or the registry. Main thread only.

#include "MacToolboxLib/CFileSpec.h"

#include <QImage>

#include <vector>

// The running scriptable applications; an application running as two processes is listed
// twice. Processes that cannot be examined are left out.
const std::vector<CFileSpec>& GetRunningScriptableApplications();
// The known applications ('APPL' files only) whose display name no running application has;
// refreshes the running list first.
const std::vector<CFileSpec>& GetKnownApplications();

// Inserts `file` into the list sorted by display name, after the entries of an equal name.
void InsertSortedByDisplayName(std::vector<CFileSpec>& list, const CFileSpec& file);
// Whether the sorted list holds an entry with that display name.
bool ContainsDisplayName(const std::vector<CFileSpec>& list, const TCLString& name);

// An application's small icon for the menus and palettes that list applications: its own,
// else the generic application icon; never the question mark the icon cache gives for a file
// it cannot read. Safe on any thread (the icon cache takes its own lock).
QImage ApplicationIcon16(const CFileSpec& application);
