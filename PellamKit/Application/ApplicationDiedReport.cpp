#include "PellamKit/Application/ApplicationDiedReport.h"

#include "PellamKit/Application/PellamApplication.h"
#include "PellamKit/Application/PellamMainController.h"
#include "languages/COSAComponent.h"
#include "dictionary/DictionaryProgressHost.h"
#include "services/OSALock.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/FailOSErr.h"

#include "AppKit/Alert.h"
#include "AppleEvents/AEPrinting.h"
#include "CarbonCore/MacMemory.h"
#include "Foundation/MainThread.h"

#include <memory>

namespace {

const QString kKitTable = QStringLiteral("PellamKit");

QString KitString(const char* key, const QString& fallback)
{
    return PellamLocalizedString(QString::fromLatin1(key), kKitTable, fallback);
}

bool IsEmptyEvent(const AEDesc& event)
{
    // Either sign is enough. A null type that carries data and a typed descriptor without a handle
    // both count as empty, which skips the source lookup and the copy for the main thread.
    return event.descriptorType == typeNull || event.dataHandle == nullptr;
}

// The event in the application's terms, through the shared component aimed at the
// application for the while; empty on any failure.
QString EventSource(const CFileSpec& application, const AEDesc& event)
{
    // Declared before restore, so it is destroyed after it: the shared component gets its default
    // target back while the lock is still held.
    SOSAThreadLocker locker;
    ComponentInstance component = nullptr;
    try {
        component = PellamMainController::appleScriptComponent().GetComponent();
    } catch (long) {
        return {};
    }
    // The component's default target is the program's own otherwise; it goes back to that.
    struct RestoreTarget {
        // Stays null until the new target has been set, so a failure before that point leaves the
        // component's target untouched.
        ComponentInstance component = nullptr;
        ~RestoreTarget()
        {
            if (component)
                OSASetDefaultTarget(component, nullptr);
        }
    } restore;
    QString source;
    OSAID value = kOSANullScript;
    try {
        OSType type = 0;
        OSType creator = 0;
        GetFileTypeAndCreator(&application, &type, &creator);
        CAEDesc target;
        // The target is addressed by signature, taken from the creator code of the application's
        // file.
        target.Set(typeApplSignature, &creator, sizeof creator);
        FailOSErr(OSASetDefaultTarget(component, &target));
        restore.component = component;
        // An empty event has nothing to coerce, so the source stays an empty string and no script
        // value is made.
        if (!IsEmptyEvent(event)) {
            FailOSErr(OSACoerceFromDesc(component, &event, kOSAModeNull, &value));
            CAEDesc text;
            FailOSErr(OSAGetSource(component, value, kOSAScriptBestType, &text));
            text.GetString(source);
        }
    } catch (...) {
        // Any failure from the target setup to the text conversion ends here, and a partly filled
        // string is dropped so that callers see either the whole source or none.
        source.clear();
    }
    // Runs on success and failure alike, since the value may exist even when fetching its source
    // failed.
    if (value != kOSANullScript)
        OSADispose(component, value);
    return source;
}

QString PrintedForm(const AEDesc& event)
{
    Handle printed = nullptr;
    if (AEPrintDescToHandle(&event, &printed) != noErr || !printed)
        return {};
    // The length comes from the handle's size, so the text needs no terminating zero. It is copied
    // into the QString before the handle is disposed of.
    const QString text = QString::fromLatin1(*printed, qsizetype(GetHandleSize(printed)));
    DisposeHandle(printed);
    return text;
}

void ShowReport(const CFileSpec& application, const AEDesc& event)
{
    const ApplicationDiedTexts texts = MakeApplicationDiedTexts(application, event);
    AppKit::Alert alert;
    alert.setAlertStyle(AppKit::Alert::Style::Critical);
    alert.setMessageText(texts.title);
    alert.setInformativeText(texts.message);
    alert.addButtonWithTitle(KitString("OK", QStringLiteral("OK")));
    alert.runModal();
}

// The dictionaries' host, with the report as its died path.
class ReportingHost : public DictionaryProgressHost {
public:
    void ApplicationDied(const CFileSpec& application, const AEDesc* event) override
    {
        // Stands in for a null event pointer, because the report takes its event by reference; the
        // alert then names the application with an empty source.
        const AEDesc none{typeNull, nullptr};
        ReportApplicationDied(application, event ? *event : none);
    }
};

}  // namespace

ApplicationDiedTexts MakeApplicationDiedTexts(const CFileSpec& application, const AEDesc& event)
{
    ApplicationDiedTexts texts;
    QString name;
    try {
        name = QString::fromStdU16String(application.GetDisplayName());
    } catch (...) {
        name.clear();
    }
    // Covers both a lookup that threw and one that returned an empty name.
    if (name.isEmpty())
        name = KitString("Some", QStringLiteral("An application"));
    texts.source = EventSource(application, event);
    texts.printed = PrintedForm(event);
    texts.title = KitString("ApplicationDiedError", QStringLiteral("%1 quit unexpectedly.")).arg(name);
    // The three-argument arg() replaces all the markers in one pass, so a "%1" inside the event's
    // source or printed form stays as it is.
    texts.message = KitString("ApplicationDiedMessage",
                              QStringLiteral("%1 quit while this event was sent to it:\n\n%2\n\n%3"))
                        .arg(name, texts.source, texts.printed);
    return texts;
}

void ReportApplicationDied(const CFileSpec& application, const AEDesc& event)
{
    if (Foundation::IsMainThread()) {
        ShowReport(application, event);
        return;
    }
    // The record that crosses to the main thread: the file and its own copy of the event.
    struct Record {
        CFileSpec application;
        AEDesc event{typeNull, nullptr};
        ~Record() { AEDisposeDesc(&event); }
    };
    // The closure may be copied on its way to the main thread. Sharing one record means the
    // duplicated event is disposed of once, when the last copy of the closure goes.
    auto record = std::make_shared<Record>();
    record->application = application;
    if (!IsEmptyEvent(event))
        FailOSErr(AEDuplicateDesc(&event, &record->event));
    Foundation::PerformOnMainThread([record] { ShowReport(record->application, record->event); }, false);
}

void InstallApplicationDiedReport()
{
    // SetHost() is given only the address, so the host is static and outlives this call.
    static ReportingHost host;
    Dictionary::SetHost(&host);
}
