#pragma once
// Script documents for scripts owned by another process. `ExternalScriptDocument` debugs a
// script handed over for debugging; `OMExternalScriptDocument` edits a script that is a
// property of an object of its owner application ('edit'/'edit'); `NOMExternalScriptDocument`
// edits script data its owner carries in its own events ('edit'/'EDIT').
#include "ScriptDocument/ScriptDocumentBase.h"

#include "MacToolboxLib/CAEDesc.h"

class ExternalScriptDocument : public ScriptDocumentBase {
    Q_OBJECT
public:
    // A new, empty document; `debugging` makes one that debugs a handed-over script.
    explicit ExternalScriptDocument(bool debugging, QObject* parent = nullptr);

    bool isDebugging() const { return m_debugging; }

    // One window: the script's text and the Run and Stop commands.
    void makeWindowControllers() override;

    // Takes the script the event hands over; fails with an OS error code as `long`. The base
    // class serves no event (-1708).
    virtual void openExternalScript(const AppleEvent* event);

    // The process that owns the script (the event's sender), or an empty descriptor.
    const CAEDesc& owner() const { return m_owner; }
    // The title the owner asked for ('ASwt'), else the document's own name.
    QString displayName() const override;

protected:
    // Reads the sender of the event as the owner.
    void readOwner(const AppleEvent* event);
    // The optional Boolean parameter, false when absent.
    static bool readOptionalBoolean(const AppleEvent* event, AEKeyword keyword);
    // Reads the optional window title.
    void readWindowTitle(const AppleEvent* event);
    // Takes compiled script data, or text, as the document's script.
    void takeScript(const CAEDescReader& script);

    QString m_windowTitle;

private:
    bool m_debugging = false;
    CAEDesc m_owner;
};

class OMExternalScriptDocument : public ExternalScriptDocument {
    Q_OBJECT
public:
    using ExternalScriptDocument::ExternalScriptDocument;
    // 'edit'/'edit': the direct parameter names an object of the owner; the script is that
    // object's data, fetched with 'core'/'getd'.
    void openExternalScript(const AppleEvent* event) override;
    // The owner's object the script belongs to.
    const CAEDesc& objectSpecifier() const { return m_object; }

private:
    CAEDesc m_object;
};

class NOMExternalScriptDocument : public ExternalScriptDocument {
    Q_OBJECT
public:
    using ExternalScriptDocument::ExternalScriptDocument;
    // 'edit'/'EDIT': the event carries the script data in its direct parameter.
    void openExternalScript(const AppleEvent* event) override;
    // The owner's identifier of the script ('ASid') and its optional 'ASse' value.
    const CAEDesc& scriptIdentifier() const { return m_scriptID; }

private:
    CAEDesc m_scriptID;
    CAEDesc m_session;
};
