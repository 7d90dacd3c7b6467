#include "ScriptDocument/ExternalScriptDocument.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"

#include "Application/AppleEventHandlers.h"

#include "AppKit/WindowController.h"
#include "Application/QVXWindow.h"
#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "services/SProgressDialog.h"

#include "ScriptDocument/XTLOSAScriptView.h"

#include <QToolBar>

namespace {

// The window of a script owned by another process.
class ExternalScriptWindowController : public AppKit::WindowController {
public:
    ExternalScriptWindowController(ExternalScriptDocument* document, std::function<void(XTLOSAScriptView*)> editorMade)
        : m_document(document), m_editorMade(std::move(editorMade))
    {
    }

    void loadWindow() override
    {
        auto* window = new QVXWindow;
        window->resize(640, 420);
        auto* editor = new XTLOSAScriptView(m_document, window);
        window->setCentralWidget(editor);
        auto* bar = new QToolBar(QObject::tr("Script"), window);
        bar->setMovable(false);
        QPointer<ExternalScriptDocument> document = m_document;
        QObject::connect(bar->addAction(QObject::tr("Run")), &QAction::triggered, window,
                         [document] { if (document) document->doExecute(nullptr); });
        QObject::connect(bar->addAction(QObject::tr("Stop")), &QAction::triggered, window,
                         [document] { if (document) document->doStop(nullptr); });
        window->addToolBar(Qt::TopToolBarArea, bar);
        setWindow(window);
        if (m_document) {
            window->setWindowTitle(m_document->displayName());
            m_editorMade(editor);
        }
    }

private:
    QPointer<ExternalScriptDocument> m_document;
    std::function<void(XTLOSAScriptView*)> m_editorMade;
};

}  // namespace

ExternalScriptDocument::ExternalScriptDocument(bool debugging, QObject* parent)
    : ScriptDocumentBase(parent), m_debugging(debugging)
{
    // A script handed over for debugging runs under the debugger.
    if (debugging)
        if (COSALanguage* language = gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype))
            setLanguage(language);
}

void ExternalScriptDocument::makeWindowControllers()
{
    addWindowController(new ExternalScriptWindowController(this, [this](XTLOSAScriptView* editor) { setEditorView(editor); }));
}

void ExternalScriptDocument::openExternalScript(const AppleEvent*)
{
    throw long(errAEEventNotHandled);
}

QString ExternalScriptDocument::displayName() const
{
    return m_windowTitle.isEmpty() ? ScriptDocumentBase::displayName() : m_windowTitle;
}

void ExternalScriptDocument::readOwner(const AppleEvent* event)
{
    // The process that sent the event owns the script; the transport names it by its pid.
    m_owner.Free();
    FailOSErr(AEGetAttributeDesc(event, keyOriginalAddressAttr, typeWildCard, &m_owner));
}

bool ExternalScriptDocument::readOptionalBoolean(const AppleEvent* event, AEKeyword keyword)
{
    CAEDesc value;
    return ReadOptionalParameter(event, keyword, value) && value.GetBool();
}

void ExternalScriptDocument::readWindowTitle(const AppleEvent* event)
{
    CAEDesc title;
    if (!ReadOptionalParameter(event, FOUR_CHAR_CODE("ASwt"), title))
        return;
    title.GetString(m_windowTitle);
    for (AppKit::WindowController* controller : windowControllers()) {
        if (QWidget* window = controller->window())
            window->setWindowTitle(displayName());
    }
}

void ExternalScriptDocument::takeScript(const CAEDescReader& script)
{
    if (script.IsText()) {
        QString source;
        script.GetString(source);
        setSourceString(source);
    } else {
        setScript(script);
    }
}

void OMExternalScriptDocument::openExternalScript(const AppleEvent* event)
{
    readOwner(event);
    m_object.Free();
    FailOSErr(AEGetParamDesc(event, keyDirectObject, typeObjectSpecifier, &m_object));
    readOptionalBoolean(event, FOUR_CHAR_CODE("ASnc"));
    readOptionalBoolean(event, FOUR_CHAR_CODE("ASna"));
    readWindowTitle(event);
    CAEDesc script;
    {
        SProgressDialog progress(QStringLiteral("Reading..."));
        const QVX::CAEParameter object{keyDirectObject, &m_object};
        QVX::SendEventToAnother(script, owner(), kAEWaitReply, kAECoreSuite, kAEGetData, &object);
    }
    takeScript(script);
}

void NOMExternalScriptDocument::openExternalScript(const AppleEvent* event)
{
    ReadOptionalParameter(event, FOUR_CHAR_CODE("ASse"), m_session);
    readOwner(event);
    m_scriptID.Free();
    FailOSErr(AEGetParamDesc(event, FOUR_CHAR_CODE("ASid"), typeWildCard, &m_scriptID));
    readOptionalBoolean(event, FOUR_CHAR_CODE("ASnc"));
    readOptionalBoolean(event, FOUR_CHAR_CODE("ASct"));
    readOptionalBoolean(event, FOUR_CHAR_CODE("ASna"));
    readWindowTitle(event);
    CAEDesc script;
    FailOSErr(AEGetParamDesc(event, keyDirectObject, typeWildCard, &script));
    CheckForRequiredParams(CAEDescReader(*event));
    SProgressDialog progress(QStringLiteral("Opening"));
    takeScript(script);
}
