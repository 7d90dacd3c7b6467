#pragma once
// Script documents for scripts owned by another process, the owner. `ExternalScriptDocument`
// debugs a script handed over for debugging (not editable; nothing goes back);
// `NOMExternalScriptDocument` edits script data its owner carries in its own events
// ('edit'/'EDIT', saved back with 'daDU'/'EDsv'); `OMExternalScriptDocument` edits the data of
// an object of its owner ('edit'/'edit', read with 'core'/'getd', saved with 'core'/'setd').
//
// The owner is always the sender the event transport vouches for (the 'from' attribute, the
// peer's process as the kernel reports it), never anything the event carries. Saving sends the
// compiled script back instead of writing a file; closing tells the owner when it asked
// ('ASnc', with 'daDU'/'EDcl'); Revert installs the script the owner gave again; writing to a
// file is always a Save To, so the document stays bound to its owner.
#include "ScriptDocument/ScriptDocumentBase.h"

#include "MacToolboxLib/CAEDesc.h"

class SProgressDialog;

class ExternalScriptDocument : public ScriptDocumentBase {
    Q_OBJECT
public:
    // A new, empty document; `debugging` makes one that debugs a handed-over script.
    explicit ExternalScriptDocument(bool debugging, QObject* parent = nullptr);

    bool isDebugging() const { return m_debugging; }
    bool isEditable() const override { return !m_debugging; }
    bool supportsResources() const { return false; }

    // One window: the script's text under the toolbar of these documents.
    void makeWindowControllers() override;

    // Takes the script the event hands over; fails with an OS error code as `long`. The base
    // class serves no event (-1708).
    virtual void openExternalScript(const AppleEvent* event);

    // The owner's address (empty when none was set), and setting it: a copy is kept and the
    // owner toolbar item shows the owner's name and icon.
    const CAEDesc& ownerApplication() const { return m_owner; }
    void setOwnerApplication(const CAEDescReader& address);
    // Brings the owner to the front; failures are ignored.
    void activateOwnerApplication();
    // The owner's identification of the script ('ASid', or the object specifier), and the
    // stored script data as the owner gave it.
    const CAEDesc& clientObject() const { return m_clientObject; }
    const CAEDesc& scriptData() const { return m_scriptData; }
    bool notifiesOwnerOnClose() const { return m_notifyClosed; }
    // The title the owner asked for ('ASwt'), else the document's own name.
    QString displayName() const override;
    // A script handed over for debugging: the requester is its owner, and `title` its name.
    void setRequester(const CAEDescReader& address, const QString& title) override;

    // Sends the compiled script (with its source) back to the owner; `done` (may be empty)
    // hears whether it went, and on a close whether the document may close.
    void saveExternalScript(std::function<void(bool saved)> done);
    // The send itself, without questions or sheets (the script must be compiled): false with
    // the status when the script did not go (noErr for a failure that has no number).
    // `closing` leaves the document's changed state alone: it is closing.
    bool returnScriptToOwner(bool closing, long* status);
    // The words for a failed send back that names its cause (the owner has quit, or does not
    // take the event); empty for any other status.
    QString saveFailureMessage(long status) const;
    // Tells the owner the document closed ('daDU'/'EDcl') when it asked to be told. An owner
    // that has quit is dropped silently; any other failure is thrown as its status, and the
    // owner is not asked again.
    void sendClosedNotification();

    // Closing: stops a run, asks about unsaved changes (Save sends the script back first),
    // tells the owner and brings it to the front.
    void canCloseDocument(std::function<void(bool shouldClose)> done) override;
    // Every close (its window, a script's close command, Quit) tells the owner, once, and
    // brings it to the front: a close that was asked about has told it already.
    void close() override;

    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateToolbarItem(AppKit::ValidatedItem& item) override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;
    QString toolbarID() const override;
    QStringList toolbarAllowedItemIdentifiers(AppKit::Toolbar* toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(AppKit::Toolbar* toolbar) override;
    AppKit::ToolbarItem* toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                      bool willBeInserted) override;
    // Every file save is a Save To (an autosave stays an autosave).
    bool saveToURL(const QUrl& url, const QString& type, AppKit::SaveOperation operation, QString* error) override;

public slots:
    // Save sends the script back to the owner.
    void saveDocument(QObject* sender);
    // Writes a copy to a file; the document stays its owner's.
    void saveDocumentAs(QObject* sender);
    // Installs the owner's script again, by run state.
    void revertDocumentToSaved(QObject* sender);
    void doSwitchToOwner(QObject* sender);

    // Whether Save sends the script back: the class without a subclass debugs a handed-over
    // script and sends nothing.
    virtual bool returnsScript() const { return false; }

protected:
    // Sends the stored script to the owner in this kind's event; the base class sends nothing.
    virtual void sendScriptBack(SProgressDialog& progress, const CAEDesc& stored);
    // Reads the sender the transport vouches for as the owner.
    void readOwner(const AppleEvent* event, CAEDesc& owner);
    // The optional Boolean parameter, false when absent.
    static bool readOptionalBoolean(const AppleEvent* event, AEKeyword keyword);
    // Reads the optional window title.
    void readWindowTitle(const AppleEvent* event);
    // The common end of an open: the window's title and place, and this program to the front
    // unless `stayBehind`.
    void finishOpening(bool stayBehind);
    // A failed send back, explained on the window.
    void reportSaveFailure(long status);
    void updateOwnerItem();
    void showOwnerOn(AppKit::ToolbarItem* item) const;

    QString m_windowTitle;
    bool m_notifyClosed = false;
    CAEDesc m_clientObject;
    CAEDesc m_scriptData;

private:
    // The end of the save question of a close.
    void closeQuestionDidEnd(int returnCode, std::function<void(bool)> done);
    // Tells the owner and lets the close go on.
    void finishClose(const std::function<void(bool)>& done);
    // Tells the owner of the close and brings it to the front, once; a failing notice does not
    // hold the close up.
    void announceClose();

    bool m_debugging = false;
    bool m_closeAnnounced = false;
    CAEDesc m_owner;
    QPointer<AppKit::ToolbarItem> m_ownerItem;
};

class OMExternalScriptDocument : public ExternalScriptDocument {
    Q_OBJECT
public:
    using ExternalScriptDocument::ExternalScriptDocument;
    // 'edit'/'edit': the direct parameter names an object of the owner; the script is that
    // object's data, fetched with 'core'/'getd'.
    void openExternalScript(const AppleEvent* event) override;

    bool returnsScript() const override { return true; }

protected:
    void sendScriptBack(SProgressDialog& progress, const CAEDesc& stored) override;
};

class NOMExternalScriptDocument : public ExternalScriptDocument {
    Q_OBJECT
public:
    using ExternalScriptDocument::ExternalScriptDocument;
    // 'edit'/'EDIT': the event carries the script data ('ASse', else the direct parameter)
    // and the owner's identification of it ('ASid').
    void openExternalScript(const AppleEvent* event) override;

    bool returnsScript() const override { return true; }

protected:
    void sendScriptBack(SProgressDialog& progress, const CAEDesc& stored) override;
};
