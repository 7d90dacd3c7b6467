#include "MacToolboxLib/Applications.h"

#include "CarbonCore/KeyModifiers.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "MacToolboxLib/FailOSErr.h"
#include "Processes/LaunchServices.h"

#include <functional>

namespace {

constexpr OSType kNullSignature = 0x6E756C6C;  // 'null'

// Information of the process, without name or file; false when it cannot be read.
bool ReadInformation(const ProcessSerialNumber& psn, ProcessInfoRec& info)
{
    info = {};
    info.processInfoLength = sizeof info;
    return GetProcessInformation(&psn, &info) == noErr;
}

// Walks the running processes from the start and stops at the first that matches. A process
// that quits meanwhile simply ends or skips its step.
bool FindProcess(const std::function<bool(const ProcessSerialNumber&)>& matches, ProcessSerialNumber& found)
{
    ProcessSerialNumber psn{0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        if (matches(psn)) {
            found = psn;
            return true;
        }
    }
    return false;
}

}  // namespace

TCLString GetApplicationName()
{
    const auto bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        return TCLString();
    QString name = bundle->InfoString(QStringLiteral("CFBundleExecutable"));
    if (name.isEmpty())
        name = bundle->InfoString(QStringLiteral("CFBundleName"));
    return ToTCLString(name);
}

TCLString GetApplicationBundleID()
{
    const auto bundle = Foundation::Bundle::MainBundle();
    return bundle ? ToTCLString(bundle->Identifier()) : TCLString();
}

ProcessSerialNumber GetCurrentApplication()
{
    ProcessSerialNumber psn{};
    FailOSErr(GetCurrentProcess(&psn));
    return psn;
}

ProcessSerialNumber GetActiveApplication()
{
    ProcessSerialNumber psn{};
    FailOSErr(GetFrontProcess(&psn));
    return psn;
}

bool GetApplicationPSN(const QString& bundleID, ProcessSerialNumber& psn)
{
    return FindProcess(
        [&bundleID](const ProcessSerialNumber& candidate) {
            QVariantMap info;
            if (ProcessInformationCopyDictionary(&candidate, kProcessDictionaryIncludeAllInformationMask, &info) != noErr)
                return false;
            const QVariant identifier = info.value(QStringLiteral("CFBundleIdentifier"));
            return identifier.isValid() && identifier.toString().compare(bundleID, Qt::CaseInsensitive) == 0;
        },
        psn);
}

bool GetApplicationPSN(OSType signature, ProcessSerialNumber& psn)
{
    return FindProcess(
        [signature](const ProcessSerialNumber& candidate) {
            ProcessInfoRec info;
            return ReadInformation(candidate, info) && info.processSignature == signature;
        },
        psn);
}

bool GetApplicationPSN(const CFileSpec& file, ProcessSerialNumber& psn)
{
    return FindProcess(
        [&file](const ProcessSerialNumber& candidate) {
            FSRef location;
            return GetProcessBundleLocation(&candidate, &location) == noErr
                && FSCompareFSRefs(&location, &file) == noErr;
        },
        psn);
}

bool IsApplicationRunning(const ProcessSerialNumber& psn)
{
    ProcessInfoRec info;
    return ReadInformation(psn, info);
}

bool IsApplicationRunning(OSType signature)
{
    ProcessSerialNumber psn;
    return GetApplicationPSN(signature, psn);
}

bool IsApplicationRunning(const CFileSpec& file)
{
    ProcessSerialNumber psn;
    return GetApplicationPSN(file, psn);
}

bool IsFBA(const ProcessSerialNumber& psn)
{
    ProcessInfoRec info;
    return ReadInformation(psn, info) && (info.processMode & modeOnlyBackground) != 0;
}

OSType SignatureOfPSN(const ProcessSerialNumber& psn)
{
    ProcessInfoRec info;
    return ReadInformation(psn, info) ? info.processSignature : kNullSignature;
}

CFileSpec FileOfPSN(const ProcessSerialNumber& psn)
{
    CFileSpec file;
    FailOSErr(GetProcessBundleLocation(&psn, &file));
    return file;
}

CFileSpec FindApplication(const QString& bundleID)
{
    CFileSpec application;
    FailOSErr(FindApplicationNoThrow(bundleID, application));
    return application;
}

CFileSpec FindApplication(OSType signature)
{
    CFileSpec application;
    FailOSErr(FindApplicationNoThrow(signature, application));
    return application;
}

OSStatus FindApplicationNoThrow(const QString& bundleID, CFileSpec& application)
{
    return LSFindApplicationForInfo(kLSUnknownCreator, bundleID, QString(), &application, nullptr);
}

OSStatus FindApplicationNoThrow(OSType signature, CFileSpec& application)
{
    // Launch Services looks at the running copies first (the one that runs is the one the user
    // means, wherever it is), then at the installed ones, from one listing of the processes.
    return LSFindApplicationForInfo(signature, QString(), QString(), &application, nullptr);
}

bool ActivateAnApplication(const ProcessSerialNumber& psn)
{
    return SetFrontProcess(&psn) == noErr;
}

bool ActivateAnApplication(const CFileSpec& file)
{
    ProcessSerialNumber psn;
    return GetApplicationPSN(file, psn) && ActivateAnApplication(psn);
}

bool ActivateAnApplication(OSType signature)
{
    ProcessSerialNumber psn;
    return GetApplicationPSN(signature, psn) && ActivateAnApplication(psn);
}

bool ActivateAnApplication(const QString& bundleID)
{
    ProcessSerialNumber psn;
    return GetApplicationPSN(bundleID, psn) && ActivateAnApplication(psn);
}

void ActivateThisApplication(bool /*unused*/)
{
    constexpr OSStatus kIgnoredFrontStatus = -29298;
    ProcessSerialNumber psn{};
    FailOSErr(GetCurrentProcess(&psn));
    FailOSErr(WakeUpProcess(&psn));
    const OSErr status = SetFrontProcess(&psn);
    if (status != kIgnoredFrontStatus)
        FailOSErr(status);
}

void ActivateThisApplicationNoThrow()
{
    try {
        ActivateThisApplication();
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The program was not brought to the front"));
    }
}

bool IsCommandDown()
{
    return (GetCurrentKeyModifiers() & cmdKey) != 0;
}

bool IsShiftDown()
{
    return (GetCurrentKeyModifiers() & shiftKey) != 0;
}

bool IsOptionDown()
{
    return (GetCurrentKeyModifiers() & optionKey) != 0;
}

bool IsControlDown()
{
    return (GetCurrentKeyModifiers() & controlKey) != 0;
}
