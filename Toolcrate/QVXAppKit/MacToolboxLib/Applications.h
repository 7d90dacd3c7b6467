#pragma once
// Processes and applications as the program sees them: its own identity, finding other
// applications (running or installed) by bundle identifier, creator signature or file,
// launching and activating them, and the modifier keys held down now.
//
// Functions documented as throwing throw the failing platform status as `long`; the Boolean
// queries and the activation functions never throw.

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/TCLString.h"
#include "Processes/Processes.h"

#include <QString>

// --- The program itself -------------------------------------------------------------------

// The main bundle's "CFBundleExecutable", else its "CFBundleName"; empty when neither exists.
TCLString GetApplicationName();
// The main bundle's identifier (empty when there is none).
TCLString GetApplicationBundleID();
// The serial numbers of this process and of the front process; throw.
ProcessSerialNumber GetCurrentApplication();
ProcessSerialNumber GetActiveApplication();

// --- Finding running processes --------------------------------------------------------------

// The first running process whose bundle identifier equals `bundleID` ignoring case, whose
// signature is `signature`, or whose bundle is `file`.
bool GetApplicationPSN(const QString& bundleID, ProcessSerialNumber& psn);
bool GetApplicationPSN(OSType signature, ProcessSerialNumber& psn);
bool GetApplicationPSN(const CFileSpec& file, ProcessSerialNumber& psn);

bool IsApplicationRunning(const ProcessSerialNumber& psn);
bool IsApplicationRunning(OSType signature);
bool IsApplicationRunning(const CFileSpec& file);
// Whether the process is a background-only application; false when it is not running.
bool IsFBA(const ProcessSerialNumber& psn);
// The process's signature, 'null' when it is not running.
OSType SignatureOfPSN(const ProcessSerialNumber& psn);
// The process's bundle; throws.
CFileSpec FileOfPSN(const ProcessSerialNumber& psn);

// --- Finding applications -------------------------------------------------------------------

// The application Launch Services finds for the identifier; throws.
CFileSpec FindApplication(const QString& bundleID);
// A running copy's bundle when one runs, else the application Launch Services finds; throws.
CFileSpec FindApplication(OSType signature);
OSStatus FindApplicationNoThrow(const QString& bundleID, CFileSpec& application);
OSStatus FindApplicationNoThrow(OSType signature, CFileSpec& application);

// --- Launching and activating ---------------------------------------------------------------

// Launches through Launch Services; sendNoOpEvent is not used by this form. Throws.
void LaunchAnApplication(const CFileSpec& application, bool bringToFront, bool sendNoOpEvent);
// Launches through the Process Manager (aliases resolved). With sendNoOpEvent the
// application starts with an 'ascr'/'noop' event instead of its open-application event, so
// it opens no untitled document. Throws.
void LaunchAnApplication(const FSSpec& application, bool bringToFront, bool sendNoOpEvent);
// Finds the application for the identifier and launches it by one of the forms above (the
// Process Manager's when sendNoOpEvent). Throws.
void LaunchAnApplication(const QString& bundleID, bool bringToFront, bool sendNoOpEvent);

// True when the process became the front process; never throws, never launches.
bool ActivateAnApplication(const ProcessSerialNumber& psn);
bool ActivateAnApplication(const CFileSpec& file);
bool ActivateAnApplication(OSType signature);
bool ActivateAnApplication(const QString& bundleID);
// Wakes this process and makes it the front process; throws. The argument is not used.
void ActivateThisApplication(bool unused = false);
// The same as a courtesy (coming to the front when a script pauses or ends, for instance): a
// failure leaves the program where it is, with a line in the log.
void ActivateThisApplicationNoThrow();

// --- Modifier keys held down now ------------------------------------------------------------

bool IsCommandDown();
bool IsShiftDown();
bool IsOptionDown();
bool IsControlDown();
