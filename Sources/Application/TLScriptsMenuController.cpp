/*
 * Handles script files picked from a menu, either running them or opening them for editing.
 * InvokeOSAScript hands the run to the file's document if one is open. Otherwise it takes the OSA
 * lock, opens a component instance, loads or compiles the script and executes it under a progress
 * panel. Failures travel as thrown long statuses: errOSAScriptError goes to ShowScriptError, which
 * can open the script at the failing range, and other statuses except a user cancel go to
 * ShowFailure. doEdit opens the types accepted by opensInProgram in a document and leaves other
 * files to the base class.
 */
#include "Application/TLScriptsMenuController.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "storage/CTextScriptFile.h"

#include "languages/DebuggerComponentCalls.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/ProgressController.h"
#include "services/SProgressDialog.h"

#include "CocoaAdditions/QVXStringAdditions.h"
#include "CocoaAdditions/QVXURLAdditions.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/CFileSpec.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "Components/Components.h"
#include "OSA/OSA.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

const QStringList& ScriptTypes()
{
    static const QStringList types = {QStringLiteral("com.apple.applescript.text"), QStringLiteral("com.apple.applescript.script"),
                                      QStringLiteral("com.quorvex.osa.bundle")};
    return types;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("TLScriptsMenuController", text);
}

// The component instance of one run, closed when the run ends.
struct ComponentScope {
    // Null when no component could be opened, so users must test it first. Don't copy a
    // ComponentScope: each copy would close the same instance.
    ComponentInstance instance = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("scpt"));
    ~ComponentScope()
    {
        if (instance)
            CloseComponent(instance);
    }
};

// The script's own error, offering to edit the script at the failing statement. `hasSource`:
// whether the script has text to edit (a text script always has; a compiled one may be
// run-only).
void ShowScriptError(ComponentInstance component, const COSAID& script, bool hasSource, const QUrl& url,
                     SProgressDialog& progress)
{
    // The error details are read from the component instance, so this has to run before the
    // instance is closed or used for another script.
    CAEDesc number;
    if (OSAScriptError(component, kOSAErrorNumber, typeSInt32, &number) != noErr)
        return;
    SInt32 errorNumber = 0;
    AEGetDescData(&number, &errorNumber, sizeof errorNumber);
    if (errorNumber == userCanceledErr)
        return;
    QString message;
    CAEDesc text;
    if (OSAScriptError(component, kOSAErrorMessage, typeUnicodeText, &text) == noErr) {
        const Size size = AEGetDescDataSize(&text);
        // The descriptor's size is in bytes and the string counts UTF-16 units, so 10 bytes make 5
        // units.
        std::u16string chars(size_t(size / 2), u'\0');
        AEGetDescData(&text, chars.data(), size);
        message = QString::fromStdU16String(chars);
    }
    // The caller's panel is still alive here, unlike in ShowFailure's case, so it is hidden before
    // the modal alert.
    progress.Hide();
    AppKit::Alert alert;
    alert.setAlertStyle(AppKit::Alert::Style::Critical);
    alert.setMessageText(tr("Script Error"));
    alert.setInformativeText(message);
    // Edit Script must be added first, because the test below takes AlertFirstButtonReturn as the
    // wish to edit.
    alert.addButtonWithTitle(tr("Edit Script"));
    alert.addButtonWithTitle(tr("Cancel"));
    if (alert.runModal() != AppKit::AlertFirstButtonReturn)
        return;
    // Editing at the error: a script without source (run-only) ends here.
    if (!hasSource) {
        // A throw from GetSource and an empty result mean the same here: there is no text to show,
        // so no document is opened.
        QString source;
        try {
            script.GetSource(source);
        } catch (long) {
        }
        if (source.isEmpty())
            return;
    }
    CAEDesc range;
    // The wildcard accepts the range in whatever form the component holds it; below, a record is
    // duplicated and anything else is coerced to one.
    if (OSAScriptError(component, kOSAErrorRange, typeWildCard, &range) != noErr)
        return;
    CAEDesc record;
    if (range.descriptorType == typeAERecord)
        AEDuplicateDesc(&range, &record);
    else if (AECoerceDesc(&range, typeAERecord, &record) != noErr)
        return;
    SInt32 start = 0;
    SInt32 end = 0;
    DescType type = 0;
    Size size = 0;
    if (AEGetKeyPtr(&record, keyOSASourceStart, typeSInt32, &type, &start, sizeof start, &size) != noErr ||
        AEGetKeyPtr(&record, keyOSASourceEnd, typeSInt32, &type, &end, sizeof end, &size) != noErr)
        return;
    AppKit::DocumentController* documents = AppKit::App() ? AppKit::App()->documentController() : nullptr;
    if (!documents)
        return;
    // A document already open for the file is reused; only otherwise is the file opened. If that
    // fails too, the cast below yields null and nothing is selected.
    AppKit::Document* document = documents->documentForURL(url);
    if (!document)
        document = documents->openDocumentWithContentsOfURL(url, true, nullptr);
    if (auto* scriptDocument = qobject_cast<ScriptDocumentBase*>(document))
        scriptDocument->setOSAErrorRangeStart(start, end);
}

// A script that could not be read, compiled or started for a reason other than its own error.
void ShowFailure(const QUrl& url, const QString& reason)
{
    AppKit::Alert alert;
    alert.setAlertStyle(AppKit::Alert::Style::Critical);
    alert.setMessageText(tr("Script Error"));
    // The arg() call fills all four places in one pass, so a file name that itself contains "%4"
    // is left as it is. The reason may be empty.
    alert.setInformativeText(tr("The script %1%2%3 could not be run. %4")
                                 .arg(QChar(0x201C), QFileInfo(url.toLocalFile()).fileName(), QChar(0x201D), reason));
    alert.addButtonWithTitle(tr("OK"));
    alert.runModal();
}

// The text of a text script file; throws the status when it cannot be read or decoded.
QString ReadScriptText(const QUrl& url)
{
    return ::DecodeScriptText(ReadScriptTextFile(QFile::encodeName(url.toLocalFile()).toStdString()), nullptr, nullptr);
}

}  // namespace

bool TLScriptsMenuController::opensInProgram(const QString& path)
{
    // The test is conformance, not equality, so a type derived from one of the listed types counts
    // as well.
    const QString type = QVX::UniformTypeIdentifier(QUrl::fromLocalFile(path));
    for (const QString& scriptType : ScriptTypes())
        if (QVX::ConformsToUTI(type, scriptType))
            return true;
    return false;
}

void TLScriptsMenuController::doEdit(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    // A sender that is no QAction gives an empty path, which goes to the base class like a file of
    // a foreign type.
    const QString path = item ? representedObject(item).value(QStringLiteral("path")).toString() : QString();
    if (path.isEmpty() || !opensInProgram(path)) {
        QVXScriptsMenuController::doEdit(sender);
        return;
    }
    AppKit::DocumentController* documents = AppKit::App() ? AppKit::App()->documentController() : nullptr;
    if (!documents)
        return;
    QString error;
    // A failed open that leaves no error text ends without an alert.
    if (!documents->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, &error) && !error.isEmpty()) {
        AppKit::Alert alert;
        alert.setMessageText(error);
        alert.runModal();
    }
}

void InvokeOSAScript(const QUrl& url)
{
    AppKit::DocumentController* documents = AppKit::App() ? AppKit::App()->documentController() : nullptr;
    // An open script runs as a run of its document.
    if (auto* document = qobject_cast<ScriptDocumentBase*>(documents ? documents->documentForURL(url) : nullptr)) {
        // Only a stopped document is started. In other states the user is told and the function
        // returns, so the file is not run a second time beside its document.
        if (document->state() == kStateStopped) {
            const AEDesc none{typeNull, nullptr};
            document->doExecuteEvent(none, false, false, false);
            return;
        }
        AppKit::Alert alert;
        alert.setMessageText(tr("Script Is Busy"));
        alert.setInformativeText(tr("Cannot run the %1%2%3 document because it is running, paused or recording.")
                                     .arg(QChar(0x201C), document->displayName(), QChar(0x201D)));
        alert.addButtonWithTitle(tr("Cancel"));
        alert.runModal();
        return;
    }

    // Declared before the component, so it is released after it: the instance is closed while the
    // lock is still held.
    SOSAThreadLocker lock;
    // A component of the run's own, closed when the run ends.
    ComponentScope component;
    if (!component.instance) {
        ShowFailure(url, tr("No scripting component is available."));
        return;
    }
    const bool isText =
        QVX::ConformsToUTI(QVX::UniformTypeIdentifier(url), QStringLiteral("com.apple.applescript.text"));
    // The panel and the script ID live inside this block. When an outer handler runs, both are
    // already destroyed, so ShowFailure's alert appears without the panel, and the script ID is
    // gone before its component closes.
    try {
        // The panel is pumped during the run so that its Stop button can end a runaway script.
        SProgressDialog progress(QStringLiteral("Script Running"), component.instance, 0);
        progress.SetIndeterminate();
        progress.SetMessage1(QStringLiteral("Loading..."));
        COSAID script(component.instance);
        const CFileSpec file(url);
        // A compiled script whose run changed its properties is stored back; a text script
        // is compiled afresh for each run and its file is never written.
        bool storable = false;
        QString source;
        if (isText)
            source = ReadScriptText(url);
        else
            script.LoadFile(file, storable, 0);
        // Only compiling, running and storing are covered here, while the script and component
        // still exist for ShowScriptError. An error from reading or loading the file goes straight
        // to the outer handlers.
        try {
            if (isText) {
                CAEDesc text;
                text.SetString(source);
                script.Compile(&text, kOSAModeNull);
            }
            // Needs the script ID that loading or compiling has just produced, and has to be set
            // before Execute.
            OSASetScriptInfo(component.instance, script.GetOSAID(), kDebuggerDebuggingEnabled, 0);
            progress.SetMessage1(QStringLiteral("Running..."));
            script.Execute(0);
            // Reached only when Execute did not throw, so a failed run leaves the file unchanged.
            if (storable) {
                long modified = 0;
                if (OSAGetScriptInfo(component.instance, script.GetOSAID(), kOSAScriptIsModified, &modified) == noErr &&
                    modified)
                    script.StoreFile(file, 0);
            }
        } catch (long status) {
            // Rethrown statuses reach the outer handler for long, which drops a user cancel and
            // reports the rest.
            if (status != errOSAScriptError)
                throw;
            ShowScriptError(component.instance, script, isText, url, progress);
        }
        ProgressController::sharedProgress()->clearInterrupted();
    } catch (long status) {
        // The interrupted flag belongs to a shared object, so each way out of the run clears it,
        // here before the alert is shown, lest a stop outlive this run.
        ProgressController::sharedProgress()->clearInterrupted();
        if (status != userCanceledErr)
            ShowFailure(url, QString::fromStdU16String(GetErrorText(status)));
    } catch (const std::exception& exception) {
        ProgressController::sharedProgress()->clearInterrupted();
        ShowFailure(url, QString::fromUtf8(exception.what()));
    } catch (...) {
        // Nothing is known about such an exception, so the message goes out without a reason.
        ProgressController::sharedProgress()->clearInterrupted();
        ShowFailure(url, {});
    }
}

#include "moc_TLScriptsMenuController.cpp"
