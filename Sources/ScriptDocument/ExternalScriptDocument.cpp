/*
 * Shows a script that another process owns in an ordinary script window and hands it back to that
 * owner by Apple events. An opening event supplies the owner's address, the client object that
 * names the script to its owner, and the script data; these stay in members that saving, reverting
 * and closing later read. One subclass receives the script inside the event, the other receives an
 * object specifier and asks the owner for the data. Saving compiles and stores the script, and the
 * subclass's sendScriptBack sends it. The closing flag kept by saving() decides whether a save
 * ends there or goes on to finishClose, which tells the owner and brings it forward.
 */
#include "ScriptDocument/ExternalScriptDocument.h"

#include "ScriptDocument/ScriptDocumentToolbar.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptDocument/XTLOSAScriptView.h"
#include "ScriptDocument/ScriptWindowToolbar.h"
#include "ScriptDocument/ScriptSavingSupport.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"

#include "Application/AppleEventHandlers.h"
#include "Palettes/WindowsPaletteWindow.h"

#include "services/ErrorAlert.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "AppKit/Alert.h"
#include "AppKit/Toolbar.h"
#include "AppKit/WindowController.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/Bundle.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/IconCache.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "OSA/OSA.h"
#include "Views/QVXFrameworkImages.h"

#include <QApplication>
#include <QTimer>

namespace {

// Event class of the 'EDsv' and 'EDcl' messages to the owner. The subclass that works with object
// specifiers returns its script with the core suite's set data instead.
constexpr AEEventClass kOwnerEventClass = FOUR_CHAR_CODE("daDU");
constexpr AEKeyword kScriptDataParam = FOUR_CHAR_CODE("ASse");
// Read when the script is opened and sent back unchanged with 'EDsv' and 'EDcl', so that the owner
// can tell which script is meant.
constexpr AEKeyword kScriptIDParam = FOUR_CHAR_CODE("ASid");
constexpr AEKeyword kNotifyClosedParam = FOUR_CHAR_CODE("ASnc");
constexpr AEKeyword kOwnerIsTargetParam = FOUR_CHAR_CODE("ASct");
constexpr AEKeyword kStayBehindParam = FOUR_CHAR_CODE("ASna");
constexpr AEKeyword kWindowTitleParam = FOUR_CHAR_CODE("ASwt");
// Wait for the reply, and keep the event out of any recording.
constexpr long kOwnerSendMode = kAEWaitReply | kAEDontRecord;

// Must stay equal to Item("ownerApplication"): the allowed list builds the identifier that way,
// while toolbarItemForItemIdentifier compares with this constant.
const QString kOwnerItem = QStringLiteral("scriptDocumentToolbar.ownerApplication");

using ScriptSavingSupport::Localized;

// Adds the prefix of the script toolbar's identifiers: "run" becomes "scriptDocumentToolbar.run".
QString Item(const char* name)
{
    return QStringLiteral("scriptDocumentToolbar.") + QLatin1String(name);
}

// A descriptor of typeNull counts as empty, so callers need one test for an address, object or
// script that was not supplied.
bool HoldsData(const CAEDesc& desc)
{
    return desc.HasData() && desc.GetType() != typeNull;
}

// The owner's application file, when its address leads to one (the transport names a sender by
// its process: its application is that process's).
std::optional<CFileSpec> OwnerFile(const CAEDesc& owner)
{
    if (!HoldsData(owner))
        return std::nullopt;
    // An address that leads to no file is an ordinary case here: whatever is thrown becomes an
    // empty result, and the callers fall back to a general label, a beep or no action.
    try {
        FSRef ref;
        owner.GetFileSpec(&ref);
        return CFileSpec(ref);
    } catch (...) {
        return std::nullopt;
    }
}

// The window of a script owned by another process.
class ExternalScriptWindowController : public AppKit::WindowController {
public:
    // `windowMade` hears of the window's editor and the window once they are made.
    explicit ExternalScriptWindowController(ExternalScriptDocument* document,
                                            std::function<void(XTLOSAScriptView*, QMainWindow*)> windowMade)
        : m_document(document), m_windowMade(std::move(windowMade))
    {
    }

    // The order matters: the controller gets its window first, then the document becomes current
    // with it, then the callback hands over the editor and installs the result panes, and the
    // toolbar comes last. When the document is already gone, a bare window with its editor is all
    // that is made.
    void loadWindow() override
    {
        // A script window like any other: the Windows palette and the Window menu follow it.
        auto* window = new ScriptWindow;
        window->resize(550, 700);
        auto* editor = new XTLOSAScriptView(m_document, window);
        window->setCentralWidget(editor);
        setWindow(window);
        if (m_document) {
            // A title the owner sent may not have been read yet; finishOpening and setRequester
            // set the title again on windows that are loaded.
            window->setWindowTitle(m_document->displayName());
            // In front, it is the script the program's commands and links act on.
            m_document->becomeCurrentWithWindow(window);
            m_windowMade(editor, window);
            m_document->windowToolbarPart().setUpWindowToolbar(window);
        }
    }

private:
    // Becomes null when the document is destroyed before the controller, which is why loadWindow
    // tests it.
    QPointer<ExternalScriptDocument> m_document;
    std::function<void(XTLOSAScriptView*, QMainWindow*)> m_windowMade;
};

}  // namespace

ExternalScriptDocument::ExternalScriptDocument(bool debugging, QObject* parent)
    : ScriptDocumentBase(parent), m_debugging(debugging)
{
    // A script handed over for debugging runs under the debugger, and is never edited.
    if (debugging) {
        // When the language is not found, the document keeps the language it had, but it is locked
        // against editing all the same.
        if (COSALanguage* language = gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype))
            setLanguage(language);
        editorModel()->lockAgainstEditing();
    }
}

void ExternalScriptDocument::makeWindowControllers()
{
    // The callback may capture the bare `this`, because loadWindow calls it only while its guarded
    // pointer to this document is set.
    addWindowController(new ExternalScriptWindowController(this, [this](XTLOSAScriptView* editor, QMainWindow* window) {
        setEditorView(editor);
        // The same result, stack, variables and watch panes as any script window.
        resultDrawerPart().installResultDrawer(window);
    }));
}

void ExternalScriptDocument::openExternalScript(const AppleEvent*)
{
    // The base class knows no way to read such an event and refuses it; the subclasses override
    // this with their own protocols.
    throw long(errAEEventNotHandled);
}

QString ExternalScriptDocument::displayName() const
{
    return m_windowTitle.isEmpty() ? ScriptDocumentBase::displayName() : m_windowTitle;
}

// --- Reading the owner's event ---------------------------------------------------------------------

void ExternalScriptDocument::readOwner(const AppleEvent* event, CAEDesc& owner)
{
    // The transport writes the sender it has checked into 'from'; whatever else the event says
    // about its sender is not trusted.
    owner.Free();
    // The wildcard type takes the address in whatever form it arrives. A missing attribute throws,
    // which ends the opening before an owner has been stored.
    FailOSErr(AEGetAttributeDesc(event, keyOriginalAddressAttr, typeWildCard, &owner));
}

bool ExternalScriptDocument::readOptionalBoolean(const AppleEvent* event, AEKeyword keyword)
{
    CAEDesc value;
    // An absent parameter means false, and its value is then not looked at.
    return ReadOptionalParameter(event, keyword, value) && value.GetBool();
}

void ExternalScriptDocument::readWindowTitle(const AppleEvent* event)
{
    CAEDesc title;
    // Without a title parameter m_windowTitle stays as it was; while that is empty, displayName
    // falls back to the base class's name.
    if (!ReadOptionalParameter(event, kWindowTitleParam, title))
        return;
    title.GetString(m_windowTitle);
}

void ExternalScriptDocument::finishOpening(bool stayBehind)
{
    // Windows not loaded yet can be skipped, since loadWindow asks displayName itself.
    for (AppKit::WindowController* controller : windowControllers())
        if (controller->isWindowLoaded())
            controller->window()->setWindowTitle(displayName());
    placeNewWindow(550, 700);
    // The window has its title and place before the program comes to the front. With 'ASna' true
    // the program is not activated.
    if (!stayBehind) {
        try {
            ActivateThisApplication(false);
        } catch (long) {
            // Staying behind is no failure of the open.
        }
    }
}

// Sets the owner and title without an event. It gives the document no client object, and
// sendClosedNotification sends nothing without one.
void ExternalScriptDocument::setRequester(const CAEDescReader& address, const QString& title)
{
    setOwnerApplication(address);
    m_windowTitle = title;
    for (AppKit::WindowController* controller : windowControllers())
        if (controller->isWindowLoaded())
            controller->window()->setWindowTitle(displayName());
}

// Takes a script whose data travels in the event itself. The parameters are first read into
// locals; the client object, the data and the owner are stored only when the required ones have
// proved present.
void NOMExternalScriptDocument::openExternalScript(const AppleEvent* event)
{
    const SOSAThreadLocker locker;
    SProgressDialog progress(QStringLiteral("Saving"), scriptModel()->component(), 0);
    // The script data: 'ASse', else the direct parameter; one of them is required.
    CAEDesc script;
    if (!ReadOptionalParameter(event, kScriptDataParam, script))
        FailOSErr(AEGetParamDesc(event, keyDirectObject, typeWildCard, &script));
    CAEDesc owner;
    readOwner(event, owner);
    CAEDesc scriptID;
    // Required, unlike the flags and the title: without it the owner could not match a returned
    // script to its own.
    FailOSErr(AEGetParamDesc(event, kScriptIDParam, typeWildCard, &scriptID));
    const bool notifyClosed = readOptionalBoolean(event, kNotifyClosedParam);
    const bool ownerIsTarget = readOptionalBoolean(event, kOwnerIsTargetParam);
    const bool stayBehind = readOptionalBoolean(event, kStayBehindParam);
    readWindowTitle(event);
    // Has to follow the last read: it fails when the event holds a required parameter that nobody
    // has asked for, so a parameter read after it would be reported as missed.
    CheckForRequiredParams(CAEDescReader(*event));

    m_clientObject.Copy(&scriptID);
    m_scriptData.Copy(&script);
    m_notifyClosed = notifyClosed;
    setOwnerApplication(owner);
    // Here the owner becomes the script's default target only on request; the other subclass makes
    // it so each time.
    if (ownerIsTarget)
        setDefaultTarget(owner);
    // Loads from the member, not the local, because revertDocumentToSaved installs the script from
    // the same data again.
    takeScript(m_scriptData);
    finishOpening(stayBehind);
}

// The event names an object in the owner instead of carrying a script, so a second event, get
// data, goes back to the owner to fetch it before anything is installed.
void OMExternalScriptDocument::openExternalScript(const AppleEvent* event)
{
    const SOSAThreadLocker locker;
    SProgressDialog progress(QStringLiteral("Opening"), scriptModel()->component(), 0);
    CAEDesc owner;
    readOwner(event, owner);
    CAEDesc object;
    // Asks for an object specifier, so a direct parameter that cannot be given as one fails here,
    // before the owner is asked for anything.
    FailOSErr(AEGetParamDesc(event, keyDirectObject, typeObjectSpecifier, &object));
    const bool notifyClosed = readOptionalBoolean(event, kNotifyClosedParam);
    readWindowTitle(event);
    const bool stayBehind = readOptionalBoolean(event, kStayBehindParam);

    progress.SetMessage1(QStringLiteral("Reading..."));
    progress.FailIfInterrupted();
    CAEDesc script;
    const QVX::CAEParameter direct{keyDirectObject, &object};
    // The reply's data lands in `script`. The specifier is passed on as received, for only the
    // owner can resolve it.
    progress.SendEventToAnother(script, owner, kOwnerSendMode, kAECoreSuite, kAEGetData, &direct);

    m_clientObject.Copy(&object);
    m_scriptData.Copy(&script);
    m_notifyClosed = notifyClosed;
    setOwnerApplication(owner);
    setDefaultTarget(owner);
    // An owner can answer without an error and still send no data. That counts as a failed
    // opening, so takeScript does not see an empty descriptor.
    if (!HoldsData(m_scriptData))
        throw long(errAEDescNotFound);
    takeScript(m_scriptData);
    finishOpening(stayBehind);
}

// --- The owner ----------------------------------------------------------------------------------------

void ExternalScriptDocument::setOwnerApplication(const CAEDescReader& address)
{
    // The old address is released before the new one is copied, so `address` must not refer to
    // m_owner itself.
    m_owner.Free();
    m_owner.Copy(&address);
    updateOwnerItem();
}

void ExternalScriptDocument::updateOwnerItem()
{
    // Null until the window's toolbar has made its owner item. An owner set before that is not
    // lost, because the item is filled in from m_owner when it is made.
    if (m_ownerItem)
        showOwnerOn(m_ownerItem);
}

void ExternalScriptDocument::showOwnerOn(AppKit::ToolbarItem* item) const
{
    QString label = QStringLiteral("Owner");
    // Without an owner's file the item shows this program's icon, which a desktop that sets no
    // window icon leaves to the framework's picture.
    QIcon image = QApplication::windowIcon();
    if (image.isNull())
        image = QVX::FrameworkIcon(QStringLiteral("NSApplicationIcon"));
    // With an owner's file, its display name and icon replace both defaults. Without one the label
    // stays "Owner" and the tool tip reads "Activate Owner."
    if (const std::optional<CFileSpec> file = OwnerFile(m_owner)) {
        label = QString::fromStdU16String(file->GetDisplayName());
        image = QIcon(QPixmap::fromImage(QVX::gIconCache.GetIcon32(*file)));
    }
    item->setLabel(label);
    item->setPaletteLabel(label);
    item->setImage(image);
    item->setToolTip(QStringLiteral("Activate %1.").arg(label));
}

// Used as the last step of a close, so an owner that cannot be found is passed over in silence;
// doSwitchToOwner, the user's own command, beeps instead.
void ExternalScriptDocument::activateOwnerApplication()
{
    if (const std::optional<CFileSpec> file = OwnerFile(m_owner))
        ActivateAnApplication(*file);
}

void ExternalScriptDocument::doSwitchToOwner(QObject*)
{
    const std::optional<CFileSpec> file = OwnerFile(m_owner);
    if (!file || !ActivateAnApplication(*file))
        QApplication::beep();
}

// --- Saving back ------------------------------------------------------------------------------------

void ExternalScriptDocument::saveDocument(QObject*)
{
    // A close that was begun earlier may have left the flag set, and saveExternalScript would then
    // go on to close the document after this save.
    saving().setClosingDocument(false);
    saveExternalScript({});
}

void ExternalScriptDocument::saveDocumentAs(QObject*)
{
    // Save As would make a file the document's own: a copy is written instead.
    runSavePanel(AppKit::SaveOperation::SaveTo, {});
}

// Does nothing here; each subclass sends the stored script in the form its owner understands.
void ExternalScriptDocument::sendScriptBack(SProgressDialog&, const CAEDesc&)
{
}

void NOMExternalScriptDocument::sendScriptBack(SProgressDialog& progress, const CAEDesc& stored)
{
    // The identifier goes back exactly as the opening event gave it, beside the script in the
    // direct parameter.
    const QVX::CAEParameter id{kScriptIDParam, &m_clientObject};
    const QVX::CAEParameter data{keyDirectObject, &stored};
    progress.SendEventToAnother(ownerApplication(), kOwnerSendMode, kOwnerEventClass, FOUR_CHAR_CODE("EDsv"), &id, &data);
}

// The counterpart of the get data event at opening: the same object specifier is the direct
// parameter, and the stored script is its new value.
void OMExternalScriptDocument::sendScriptBack(SProgressDialog& progress, const CAEDesc& stored)
{
    const QVX::CAEParameter data{keyAEData, &stored};
    const QVX::CAEParameter object{keyDirectObject, &m_clientObject};
    progress.SendEventToAnother(ownerApplication(), kOwnerSendMode, kAECoreSuite, kAESetData, &data, &object);
}

// Whatever its parameter is called, `done` hears whether the close may go on. An ordinary save
// that succeeds therefore reports false, just as a failed one does; true comes only while the
// document is closing.
void ExternalScriptDocument::saveExternalScript(std::function<void(bool saved)> done)
{
    const bool closing = saving().isClosingDocument();
    // With no script to return there is nothing that could fail: a close may go on, and an
    // ordinary save ends here. The closed notice is then left to close().
    if (!returnsScript()) {
        if (done)
            done(closing);
        return;
    }
    // What goes to the owner is the compiled script, so text that does not compile stops the save,
    // and the close with it.
    if (!ensureCompiled(true, false)) {
        if (done)
            done(false);
        return;
    }
    long status = noErr;
    if (!returnScriptToOwner(closing, &status)) {
        // False together with noErr means that the save ended without an error number, and no
        // alert is shown.
        if (status != noErr)
            reportSaveFailure(status);
        // The document stays open after a failed save, so the next save must not be taken for part
        // of a close.
        saving().setClosingDocument(false);
        if (done)
            done(false);
        return;
    }
    if (closing)
        finishClose(done);
    else if (done)
        done(false);
}

// Returns true when the script was sent or needs no sending. On false, `status` holds the error to
// report, or noErr when something other than an error number was thrown. A thrown 0 is turned into
// paramErr, so that it is not mistaken for that silent case.
bool ExternalScriptDocument::returnScriptToOwner(bool closing, long* status)
{
    *status = noErr;
    if (!returnsScript())
        return true;
    try {
        const SOSAThreadLocker locker;
        SProgressDialog progress(Localized(QStringLiteral("Saving"), "Saving"), scriptModel()->component(), 0);
        progress.SetMessage1(Localized(QStringLiteral("PreparingToSaveStatus"), "Preparing to save…"));
        progress.FailIfInterrupted();
        // The whole script, with its source, as data the owner can load into any instance.
        CAEDesc stored;
        FailOSErr(OSAStore(scriptModel()->component().GetComponent(), scriptModel()->scriptID(), typeOSAGenericStorage,
                           kOSAModeNull, &stored));
        progress.SetMessage1(Localized(QStringLiteral("SavingStatus"), "Saving…"));
        // The last look for an interruption before the script leaves for the owner.
        progress.FailIfInterrupted();
        sendScriptBack(progress, stored);
        if (closing) {
            progress.SetMessage1(QStringLiteral("Closing..."));
        } else {
            QPointer<ExternalScriptDocument> self(this);
            // The change mark is cleared from the event loop, after this call has returned; until
            // then the document still counts as edited. A closing document skips this.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->updateChangeCount(ChangeCleared);
            });
        }
        return true;
    } catch (long failure) {
        *status = failure ? failure : long(paramErr);
    } catch (...) {
        *status = noErr;
    }
    return false;
}

// Words for the failures that the owner's state explains. An empty result makes reportSaveFailure
// show the general alert with the number, as also happens for errAEEventNotHandled when the
// owner's file is unknown and cannot be named.
QString ExternalScriptDocument::saveFailureMessage(long status) const
{
    if (status == procNotFound || status == connectionInvalid)
        return QStringLiteral("Cannot save document because the client application is no longer running.");
    if (status == errAEEventNotHandled)
        if (const std::optional<CFileSpec> file = OwnerFile(m_owner))
            return QStringLiteral("Cannot save document because the application %1 is not responding.")
                .arg(QString::fromStdU16String(file->GetDisplayName()));
    return {};
}

void ExternalScriptDocument::reportSaveFailure(long status)
{
    const QString message = saveFailureMessage(status);
    if (message.isEmpty()) {
        ShowErrorAlert(QStringLiteral("Cannot Save Document"), status, windowForSheet());
        return;
    }
    AppKit::Alert* alert = AppKit::Alert::withMessage(QStringLiteral("Cannot Save Document"), QStringLiteral("OK"),
                                                      QString(), QString(), message);
    alert->setAlertStyle(AppKit::Alert::Style::Critical);
    // The sheet ends after this method has returned, so the alert is deleted from its own
    // callback.
    alert->beginSheetModalForWindow(windowForSheet(), [alert](int) { alert->deleteLater(); });
}

// --- Closing ----------------------------------------------------------------------------------------

void ExternalScriptDocument::sendClosedNotification()
{
    // A notice needs all three: the owner asked for one, there is an object to name, and there is
    // an address to send it to.
    if (!m_notifyClosed || !HoldsData(m_clientObject) || !HoldsData(m_owner))
        return;
    try {
        SProgressDialog progress(QStringLiteral("Closing"));
        progress.SetMessage1(QStringLiteral("Closing..."));
        const QVX::CAEParameter id{kScriptIDParam, &m_clientObject};
        progress.SendEventToAnother(m_owner, kOwnerSendMode, kOwnerEventClass, FOUR_CHAR_CODE("EDcl"), &id);
    } catch (long status) {
        // The owner is told once at most.
        m_notifyClosed = false;
        // An owner that has quit has nobody left to tell, so this is no failure. Other errors go
        // on to announceClose, which logs them.
        if (status == procNotFound || status == connectionInvalid)
            return;
        throw;
    }
}

// Common end of the ways to close that canCloseDocument and a closing save offer. The owner is
// told before `done` lets the close proceed.
void ExternalScriptDocument::finishClose(const std::function<void(bool)>& done)
{
    announceClose();
    saving().setClosingDocument(true);
    if (done)
        done(true);
}

void ExternalScriptDocument::announceClose()
{
    if (m_closeAnnounced)
        return;
    // Set before the send, so that a notice that fails is not tried again. An approved close
    // passes here twice, from finishClose and then from close(), and the second time returns
    // above.
    m_closeAnnounced = true;
    // A notice the owner does not take must not keep the document open: the close goes on
    // and the failure is only logged.
    try {
        sendClosedNotification();
    } catch (long status) {
        qWarning("The owner of a script was not told that it closed (%ld).", status);
    }
    // Runs whether or not the notice got through: closing the script returns the user to the
    // owner.
    activateOwnerApplication();
}

// Also covers a close that did not come through canCloseDocument; after one that did,
// announceClose finds its flag set and does nothing.
void ExternalScriptDocument::close()
{
    // A busy document closes once its run has ended, and is told then.
    if (!scriptModel()->isBusy())
        announceClose();
    ScriptDocumentBase::close();
}

void ExternalScriptDocument::canCloseDocument(std::function<void(bool shouldClose)> done)
{
    // The close decides the document's fate now: stopping its run must not let a debugging
    // hand-over close it a second time when the run ends.
    runMonitors().keepExternalDebuggingDocumentOpen();
    if (!isStopped())
        saving().stopScriptForClose();
    // An unedited document needs no question and no save: `done` is called before this method
    // returns. Otherwise the answer comes later, from the sheet.
    if (!isDocumentEdited()) {
        finishClose(done);
        return;
    }
    // The question is a sheet on this window, so the window is brought forward for the user to see
    // it.
    makeKeyAndOrderFront();
    AppKit::Alert* alert = AppKit::Alert::withMessage(
        QStringLiteral("Do you want to save the changes that you made in this document?"), QStringLiteral("Save"),
        QStringLiteral("Don't Save"), QStringLiteral("Cancel"), QStringLiteral("Your changes will be lost if you don't save them."));
    QPointer<ExternalScriptDocument> self(this);
    alert->beginSheetModalForWindow(windowForSheet(), [self, alert, done](int code) {
        alert->deleteLater();
        // The document may be destroyed while the question is open. The caller still gets its
        // answer, and the document is not touched.
        if (!self) {
            if (done)
                done(false);
            return;
        }
        self->closeQuestionDidEnd(code, done);
    });
}

// Save sets the closing flag first, which makes saveExternalScript end in finishClose. Don't Save
// goes there directly and sends no script. Any other code counts as Cancel: the flag is cleared
// and the document stays open.
void ExternalScriptDocument::closeQuestionDidEnd(int returnCode, std::function<void(bool)> done)
{
    switch (returnCode) {
    case AppKit::AlertDefaultReturn:
        saving().setClosingDocument(true);
        saveExternalScript(std::move(done));
        return;
    case AppKit::AlertAlternateReturn:
        finishClose(done);
        return;
    default:
        saving().setClosingDocument(false);
        if (done)
            done(false);
        return;
    }
}

// --- Revert and file saves ---------------------------------------------------------------------------

void ExternalScriptDocument::revertDocumentToSaved(QObject*)
{
    // Installs the script again from the data kept at opening, without asking the owner. The
    // change mark is cleared only after takeScript has succeeded, so a failed revert leaves the
    // document marked as edited.
    const auto reinstall = [this] {
        try {
            const SOSAThreadLocker locker;
            takeScript(m_scriptData);
            updateChangeCount(ChangeCleared);
        } catch (long status) {
            // The owner's script could not be installed again: the text stays as it was.
            ShowErrorAlert(Localized(QStringLiteral("CannotRevert"), "The script could not be reverted."), status,
                           windowForSheet());
        }
    };
    // A stopped or recording script is reverted only if it may be edited, while a loading one is
    // reverted without that test. For a running or paused script the user is merely offered to
    // stop it.
    switch (state()) {
    case kStateStopped:
    case kStateRecording:
        if (isEditable())
            reinstall();
        else
            QApplication::beep();
        return;
    case kStateLoading:
        reinstall();
        return;
    case kStateRunning:
    case kStatePaused: {
        AppKit::Alert* alert = AppKit::Alert::withMessage(
            QStringLiteral("Running"), QStringLiteral("Stop"), QStringLiteral("Cancel"), QString(),
            QStringLiteral("This script is currently running.  The script must be stopped before changes can be "
                           "made.\n\nDo you want to stop the script?"));
        QPointer<ExternalScriptDocument> self(this);
        alert->beginSheetModalForWindow(windowForSheet(), [self, alert](int code) {
            alert->deleteLater();
            // Stopping does not revert: once the script has stopped, the user has to choose Revert
            // again.
            if (self && code == AppKit::AlertDefaultReturn)
                self->doStop(nullptr);
        });
        QApplication::beep();
        return;
    }
    default:
        QApplication::beep();
        return;
    }
}

bool ExternalScriptDocument::saveToURL(const QUrl& url, const QString& type, AppKit::SaveOperation operation,
                                       QString* error)
{
    // Writing the script to a file never makes the file the document's own.
    if (operation == AppKit::SaveOperation::Save || operation == AppKit::SaveOperation::SaveAs)
        operation = AppKit::SaveOperation::SaveTo;
    // SaveTo, which saveDocumentAs asks for, passes through unchanged; Save and SaveAs arrive here
    // as SaveTo.
    return ScriptDocumentBase::saveToURL(url, type, operation, error);
}

// --- Menus and toolbar ---------------------------------------------------------------------------------

bool ExternalScriptDocument::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("saveDocumentAs:"))
        return false;
    if (action == QLatin1String("saveDocument:"))
        return isEditable();
    // Needs the owner's data to go back to, as well as a script that may be changed.
    if (action == QLatin1String("revertDocumentToSaved:"))
        return HoldsData(m_scriptData) && isEditable();
    if (action == QLatin1String("doSwitchToOwner:"))
        return HoldsData(m_owner);
    return ScriptDocumentBase::validateUserInterfaceItem(item);
}

bool ExternalScriptDocument::validateMenuItem(AppKit::ValidatedItem& item)
{
    // These four must get the same answer in a menu as elsewhere, so they skip the base class's
    // menu rules.
    const QString action = item.action();
    if (action == QLatin1String("saveDocumentAs:") || action == QLatin1String("saveDocument:")
        || action == QLatin1String("revertDocumentToSaved:") || action == QLatin1String("doSwitchToOwner:"))
        return validateUserInterfaceItem(item);
    return ScriptDocumentBase::validateMenuItem(item);
}

bool ExternalScriptDocument::validateToolbarItem(AppKit::ValidatedItem& item)
{
    // The owner item is enabled while there is an owner to bring forward.
    if (item.action() == QLatin1String("doSwitchToOwner:"))
        return HoldsData(m_owner);
    return ScriptDocumentBase::validateToolbarItem(item);
}

QString ExternalScriptDocument::toolbarID() const
{
    return QStringLiteral("ExternalScriptDocumentToolbar");
}

QStringList ExternalScriptDocument::toolbarAllowedItemIdentifiers(AppKit::Toolbar*)
{
    QStringList allowed;
    for (const char* name : {"record", "run", "stop", "pause", "stepOver", "stepInto", "stepOut", "checksyntax",
                             "manfiest", "closures", "eventLog", "toggleResult", "showLastError", "exportRunOnly",
                             "ownerApplication", "defaultTarget", "parentScript", "shiftLeft", "shiftRight", "comment",
                             "uncomment", "entab", "detab"})
        allowed << Item(name);
    allowed << AppKit::ToolbarSeparatorItemIdentifier << AppKit::ToolbarSpaceItemIdentifier
            << AppKit::ToolbarFlexibleSpaceItemIdentifier << AppKit::ToolbarPrintItemIdentifier
            << AppKit::ToolbarCustomizeToolbarItemIdentifier;
    return allowed;
}

QStringList ExternalScriptDocument::toolbarDefaultItemIdentifiers(AppKit::Toolbar*)
{
    // Each identifier here also stands in the allowed list; an item added here belongs there too.
    return {Item("stop"),     Item("run"), Item("pause"), Item("stepOver"), Item("stepInto"), Item("stepOut"),
            AppKit::ToolbarFlexibleSpaceItemIdentifier, kOwnerItem, Item("toggleResult")};
}

AppKit::ToolbarItem* ExternalScriptDocument::toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar,
                                                                          const QString& identifier, bool willBeInserted)
{
    // The owner item is the only one made here; the others are the same as in any script window.
    if (identifier != kOwnerItem)
        return ScriptDocumentBase::toolbarItemForItemIdentifier(toolbar, identifier, willBeInserted);
    auto* item = new AppKit::ToolbarItem(identifier);
    item->setTarget(this);
    item->setAction(QStringLiteral("doSwitchToOwner:"));
    // Filled in at once, because the owner may have been set before this item existed.
    showOwnerOn(item);
    // The same test as in validateToolbarItem, so the item starts out in the state that later
    // validation gives it.
    item->setEnabled(HoldsData(m_owner));
    // The item in the window's toolbar follows later changes of the owner.
    if (willBeInserted)
        m_ownerItem = item;
    return item;
}

#include "moc_ExternalScriptDocument.cpp"
