#pragma once
// The report that an application quit while the program was sending it an event for a
// dictionary window or the explorer: which application it was, and the failed event both as
// AppleScript source in that application's own terms and in the platform's printed form.

#include "MacToolboxLib/CFileSpec.h"

#include "AppleEvents/AEDataModel.h"

#include <QString>

// The report's title and message.
struct ApplicationDiedTexts {
    QString title;
    QString message;
    QString source;   // the event as AppleScript source; empty when it cannot be had
    QString printed;  // the event's printed form; empty when it cannot be had
};

// Builds the texts; never fails for want of a name, the source or the printed form. Takes
// the scripting lock while it asks the shared AppleScript component for the source.
ApplicationDiedTexts MakeApplicationDiedTexts(const CFileSpec& application, const AEDesc& event);

// On the main thread the report shows before this returns; any other thread hands it (with a
// copy of the event) to the main thread and returns at once. A copy that cannot be made
// schedules nothing and throws the status.
void ReportApplicationDied(const CFileSpec& application, const AEDesc& event);

// Makes the report the died path of every dictionary's host (the progress host otherwise).
void InstallApplicationDiedReport();
