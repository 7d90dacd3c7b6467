#pragma once
// The four required Apple events of an application: open application ('aevt'/'oapp'), open
// documents ('odoc'), reopen ('rapp') and quit ('quit'). Their handlers are ordinary handlers
// in the application's handler table, installed when the Application is made, so a program
// can wrap them (AEGetEventHandler, then install its own that calls through).
//
// They talk to the application's delegate by invokable methods of these names, each optional:
//   QString applicationOpenFiles(QObject* sender, const QStringList& paths)
//   bool applicationShouldOpenUntitledFile(QObject* sender)
//   bool applicationOpenUntitledFile(QObject* sender)
//   bool applicationShouldHandleReopen(QObject* sender, bool hasVisibleWindows)
// applicationOpenFiles answers why a file could not be opened, empty when every one was (a
// delegate's method that answers nothing counts as every file opened). A file that could not
// be opened fails the open-documents request with errAEEventFailed (-10000) and those words.
// Without applicationOpenFiles each file goes to the document controller, whose reason for a
// file it could not open fails the request the same way; without the
// untitled methods an untitled document of the default type is opened; without the reopen
// method reopening with no visible window goes on as an open application. 'quit' sends
// terminate: to the application.
#include "AppleEvents/AEDataModel.h"

#include <QStringList>
#include <sys/types.h>

namespace AppKit {

class Application;

// Installs the four handlers (reference value: the application). Answers the first failing
// status.
OSErr InstallRequiredEventHandlers(Application* application);

// Removes them again (those still installed, not a wrapper installed over them).
void RemoveRequiredEventHandlers();

// The paths of the files an open-documents event names in its direct parameter (one file
// descriptor or a list of them); descriptors that name no file are left out.
QStringList PathsOfOpenDocumentsEvent(const AppleEvent& event);

// Makes the open-documents event for `paths` (made absolute), addressed to this process.
OSErr MakeOpenDocumentsEvent(const QStringList& paths, AppleEvent* event);
// The same, addressed to `target`.
OSErr MakeOpenDocumentsEventTo(const QStringList& paths, const AEAddressDesc* target, AppleEvent* event);

// Handles the request the process was started with, through the handler table: the launch
// parameters its launcher left (Processes::GetLaunchParameters) when there are any, else the
// files named on the command line (`arguments` without the program name; options beginning
// with "-" are skipped) as an open-documents event, else an open-application event.
// Answers the handler's status.
OSErr ProcessLaunchEvent(const QStringList& arguments);

// Hands the command line's request to another running process of the program (`running`)
// instead: its files as one open-documents event, each link as a get-URL event, and a start
// with neither as a reopen event. The events are sent without waiting for their answers.
// Answers the first failing send's status.
OSErr HandLaunchTo(pid_t running, const QStringList& arguments);

}  // namespace AppKit
