// The script document's core: its text, its engine, its run states and its files.

#include "ScriptDocument/ScriptDocumentBase.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/SelfAddressing.h"

#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/FailOSErr.h"

#include "AppKit/Alert.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "CarbonCore/MacErrors.h"

#include "Foundation/NotificationCenter.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {

QPointer<ScriptDocumentBase> sCurrentDocument;
QSet<QUrl> sOpeningDocumentURLs;

// The trailer every stored compiled script ends with.
constexpr unsigned char kScriptTrailer[4] = {0xFA, 0xDE, 0xDE, 0xAD};

bool IsCompiledScriptData(const QByteArray& data)
{
    return data.size() > 4 && std::equal(std::begin(kScriptTrailer), std::end(kScriptTrailer),
                                          reinterpret_cast<const unsigned char*>(data.constData()) + data.size() - 4);
}

// Text of a script file: UTF-8, else the system's 8-bit encoding; CR LF and CR become LF.
QString DecodeScriptText(const QByteArray& data)
{
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Errors the user caused or that are explained elsewhere: no alert.
bool IsQuietCompileError(long error)
{
    return error == 0 || error == userCanceledErr || error == -1711 || error == -30009;
}

// A new document speaks the debugging language when it is installed, else AppleScript.
COSALanguage* DefaultLanguage()
{
    if (COSALanguage* debugging = gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype))
        if (debugging->IsValid())
            return debugging;
    return gApplicationModel.GetLanguage(kAppleScriptSubtype);
}

}  // namespace

ScriptDocumentBase::ScriptDocumentBase(QObject* parent) : QVXDocument(parent)
{
    m_model = std::make_shared<ScriptModel>(this);
    m_editorModel = new XTLOSAScriptModel(this, this);
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, TLOSAScriptModelDidEditSource, m_editorModel, [this](const Foundation::Notification& notification) {
            if (m_settingText)
                return;
            if (notification.userInfo.value(QStringLiteral("inserted")).toInt() == 0
                && notification.userInfo.value(QStringLiteral("deleted")).toInt() == 0)
                return;
            m_compiled = false;
            updateChangeCount(ChangeDone);
        });
    setLanguage(DefaultLanguage());
}

ScriptDocumentBase::~ScriptDocumentBase()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // The window's panes let go of the model before it goes.
    if (m_editorView)
        m_editorView->setScriptModel(nullptr);
    // A run still going (the process is ending) is told to stop; the engine lives on with
    // its thread and no longer reaches this document.
    if (m_model && m_model->isBusy())
        m_model->Abort();
}

ScriptDocumentBase* ScriptDocumentBase::currentDocument()
{
    return sCurrentDocument;
}

QSet<QUrl> ScriptDocumentBase::openingDocumentURLs()
{
    return sOpeningDocumentURLs;
}

void ScriptDocumentBase::becameCurrent()
{
    sCurrentDocument = this;
}

int ScriptDocumentBase::state() const
{
    return m_state.load();
}

void ScriptDocumentBase::setState(int state)
{
    if (m_state.exchange(state) != state)
        emit stateChanged(state);
}

QString ScriptDocumentBase::fileName() const
{
    return fileURL().isLocalFile() ? fileURL().toLocalFile() : QString();
}

bool ScriptDocumentBase::isEditable() const
{
    return true;
}

void ScriptDocumentBase::makeKeyAndOrderFront()
{
    for (AppKit::WindowController* controller : windowControllers())
        if (auto* window = qobject_cast<AppKit::Window*>(controller->window())) {
            window->makeKeyAndOrderFront(nullptr);
            return;
        }
}

void ScriptDocumentBase::makeDirty()
{
    updateChangeCount(ChangeDone);
}

bool ScriptDocumentBase::isDocumentEdited() const
{
    if (gMainController && gMainController->isTerminating())
        return false;
    return AppKit::Document::isDocumentEdited();
}

// --- Text ------------------------------------------------------------------------------------------

QString ScriptDocumentBase::sourceString() const
{
    return m_editorModel->sourceString();
}

namespace {

// The document shows line breaks as line feeds: CR LF and CR become LF.
QString WithLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

void ScriptDocumentBase::setSourceString(const QString& source)
{
    replaceText(WithLineFeeds(source));
    m_compiled = false;
    updateChangeCount(ChangeDone);
}

void ScriptDocumentBase::replaceText(const QString& text)
{
    if (text == m_editorModel->sourceString())
        return;
    const bool wasSetting = m_settingText;
    m_settingText = true;
    m_editorModel->setString(text);
    m_editorModel->flushPendingEdit();
    m_settingText = wasSetting;
}

void ScriptDocumentBase::displayCompiledSource()
{
    const bool wasSetting = m_settingText;
    m_settingText = true;
    try {
        m_editorModel->displayScriptSource();
    } catch (long) {
        // The text stays as it was.
    }
    m_editorModel->flushPendingEdit();
    m_editorModel->setCompiled(true);
    m_settingText = wasSetting;
}

void ScriptDocumentBase::selectedRange(int& start, int& end) const
{
    const AppKit::TextRange range = m_editorView && m_editorView->currentTextView() ? m_editorView->selectedRange()
                                                                                   : m_selection;
    start = int(range.location);
    end = int(range.end());
}

void ScriptDocumentBase::setSelectedRange(int start, int end)
{
    const int length = int(m_editorModel->length());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    m_selection = {start, end - start};
    if (m_editorView && m_editorView->currentTextView()) {
        m_editorView->setSelectedRange(m_selection);
        m_editorView->scrollRangeToVisible(m_selection);
    }
}

void ScriptDocumentBase::appendSourceString(const QString& source)
{
    const QString text = WithLineFeeds(source);
    const SInt32 length = m_editorModel->length();
    m_editorModel->replaceCharacters({length, 0}, text);
    m_editorModel->flushPendingEdit();
    const int end = int(m_editorModel->length());
    setSelectedRange(end, end);
}

void ScriptDocumentBase::insertSourceString(const QString& source)
{
    const QString text = WithLineFeeds(source);
    int start = 0, end = 0;
    selectedRange(start, end);
    m_editorModel->replaceCharacters({start, end - start}, text);
    m_editorModel->flushPendingEdit();
    setSelectedRange(start + int(text.size()), start + int(text.size()));
}

void ScriptDocumentBase::setEditorView(TLOSAScriptView* view)
{
    m_editorView = view;
    if (view) {
        view->setScriptModel(m_editorModel);
        view->setShowBreakpoints(true);
        view->setSelectedRange(m_selection);
    }
}

// --- Language and script -----------------------------------------------------------------------------

COSALanguage* ScriptDocumentBase::language() const
{
    return m_language;
}

void ScriptDocumentBase::setLanguage(COSALanguage* language)
{
    if (!language || language == m_language)
        return;
    // A run, a pause or a recording keeps the language it began with.
    if (!isStopped() && state() != kStateLoading)
        return;
    m_model->SetLanguage(language);
    m_language = language;
    m_editorModel->setLanguage(language);
    m_compiled = false;
}

int ScriptDocumentBase::scriptType() const
{
    return m_scriptType;
}

void ScriptDocumentBase::setScriptType(int type)
{
    if (type >= kScriptTypeText && type <= kScriptTypeBundleApplet)
        m_scriptType = type;
}

ScriptModel* ScriptDocumentBase::scriptModel() const
{
    return m_model.get();
}

bool ScriptDocumentBase::isCompiled() const
{
    return m_compiled && m_model->scriptID() != kOSANullScript;
}

bool ScriptDocumentBase::compile()
{
    setState(kStateCompiling);
    const OSAError status = m_model->Compile(sourceString());
    if (status == noErr) {
        m_compiled = true;
        // The component's own rendering of the script, styled, replaces the text.
        displayCompiledSource();
    } else {
        m_compiled = false;
    }
    setState(kStateStopped);
    return status == noErr;
}

bool ScriptDocumentBase::ensureCompiled(bool showError, bool /*saving*/)
{
    if (!isStopped())
        return isCompiled();
    if (isCompiled())
        return true;
    if (compile())
        return true;
    emit resultChanged();
    if (showError && !IsQuietCompileError(m_model->errorNumber()))
        showCompileError();
    return false;
}

void ScriptDocumentBase::showCompileError()
{
    long start = 0, end = 0;
    m_model->errorRange(start, end);
    if (start != 0 || end != 0)
        setSelectedRange(int(start), int(end));
    QString message;
    const CAEDesc& errs = m_model->errorMessage();
    if (errs.GetType() != typeNull && errs.HasData()) {
        try {
            errs.GetString(message);
        } catch (long) {
        }
    }
    const QString errorText = QString::fromStdU16String(GetErrorText(m_model->errorNumber()));
    auto* alert = new AppKit::Alert;
    alert->setAlertStyle(AppKit::Alert::Style::Warning);
    alert->setMessageText(message.isEmpty() ? errorText : message);
    alert->setInformativeText(message.isEmpty() ? QString() : errorText);
    if (QWidget* window = windowForSheet())
        alert->beginSheetModalForWindow(window, [alert](int) { alert->deleteLater(); });
    else {
        alert->runModal();
        alert->deleteLater();
    }
}

bool ScriptDocumentBase::hasHandlerWithSuiteID(AEEventClass suite, AEEventID eventID)
{
    if (m_model->scriptID() == kOSANullScript)
        return false;
    try {
        const SOSAThreadLocker locker;
        return m_model->compiledScript().HasHandler(suite, eventID);
    } catch (...) {
        return false;
    }
}

void ScriptDocumentBase::setScript(const AEDesc& scriptData)
{
    m_model->LoadScript(scriptData);
    displayCompiledSource();
    m_compiled = true;
}

QString ScriptDocumentBase::debugID() const
{
    if (!m_language || !m_language->SupportsDebugging() || m_model->scriptID() == kOSANullScript)
        return {};
    const SOSAThreadLocker locker;
    alignas(long) unsigned char identity[256] = {};
    if (OSAGetScriptInfo(m_model->component().GetComponent(), m_model->scriptID(), kDebuggerDebugIdentity,
                         reinterpret_cast<long*>(identity)) != noErr)
        return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(identity + 1), identity[0]);
}

// --- Runs ------------------------------------------------------------------------------------------------

void ScriptDocumentBase::setDidStopDelegate(QObject* delegate, void* context)
{
    m_didStopDelegate = delegate;
    m_didStopContext = context;
}

void ScriptDocumentBase::doExecute(QObject*)
{
    if (!isStopped() || !ensureCompiled(true, false))
        return;
    m_model->Start(CAEDesc());
    setState(kStateRunning);
}

void ScriptDocumentBase::doExecuteEvent(const AEDesc& event, bool autoBreak, bool /*tracing*/, bool /*makeCurrentEvent*/)
{
    if (!isStopped() || !ensureCompiled(false, false))
        return;
    if (m_language && m_language->SupportsDebugging()) {
        const SOSAThreadLocker locker;
        FailOSErr(OSASetScriptInfo(m_model->component().GetComponent(), m_model->scriptID(),
                                   kDebuggerBreakAtStart, autoBreak ? 1 : 0));
    }
    m_model->Start(event);
    setState(kStateRunning);
}

void ScriptDocumentBase::doStop(QObject*)
{
    if (state() != kStateRunning)
        return;
    setState(kStateStopping);
    m_model->Abort();
}

void ScriptDocumentBase::doCheckSyntax(QObject*)
{
    if (!isStopped())
        return;
    if (!compile()) {
        emit resultChanged();
        if (!IsQuietCompileError(m_model->errorNumber()))
            showCompileError();
    }
}

void ScriptDocumentBase::didStop()
{
    setState(kStateStopped);
    if (m_model->errorNumber() != noErr && m_model->isRuntimeError()) {
        long start = 0, end = 0;
        m_model->errorRange(start, end);
        if (start != 0 || end != 0)
            setSelectedRange(int(std::min(start, end)), int(std::max(start, end)));
    }
    emit resultChanged();

    QPointer<QObject> delegate = m_didStopDelegate;
    void* context = m_didStopContext;
    m_didStopDelegate = nullptr;
    m_didStopContext = nullptr;
    if (delegate) {
        static const QByteArray signature = QMetaObject::normalizedSignature("documentDidStop(ScriptDocumentBase*,void*)");
        if (delegate->metaObject()->indexOfMethod(signature.constData()) >= 0)
            QMetaObject::invokeMethod(delegate, "documentDidStop", Qt::DirectConnection,
                                      Q_ARG(ScriptDocumentBase*, this), Q_ARG(void*, context));
    }
    if (m_closeAfterStop) {
        m_closeAfterStop = false;
        close();
    }
}

void ScriptDocumentBase::close()
{
    if (m_model->isBusy()) {
        m_closeAfterStop = true;
        if (state() == kStateRunning)
            doStop(nullptr);
        else
            m_model->Abort();
        return;
    }
    if (sCurrentDocument == this)
        sCurrentDocument = nullptr;
    QVXDocument::close();
}

namespace {

// A handler event the document runs as it stands. The other events of the handler-event
// menus need files, folders or volumes chosen first, which the event history of the script
// window offers.
struct DirectHandlerEvent {
    int tag;
    AEEventClass eventClass;
    AEEventID eventID;
};
constexpr DirectHandlerEvent kDirectHandlerEvents[] = {
    {-3, FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("idle")},
    {-4, kCoreEventClass, kAEQuitApplication},
    {-6, kCoreEventClass, kAEReopenApplication},
};
constexpr int kRunHandlerTag = -2;

const DirectHandlerEvent* DirectHandlerEventForTag(int tag)
{
    for (const DirectHandlerEvent& event : kDirectHandlerEvents)
        if (event.tag == tag)
            return &event;
    return nullptr;
}

}  // namespace

void ScriptDocumentBase::buildEventsMenuBase(QMenu* menu, const QString& action)
{
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    const auto add = [&](QMenu* into, const QString& title, int tag) { main.addItem(into, title, action)->setTag(tag); };
    add(menu, tr("Run"), kRunHandlerTag);
    add(menu, tr("Idle"), -3);
    add(menu, tr("Quit"), -4);
    add(menu, tr("Open..."), -5);
    add(menu, tr("Reopen"), -6);
    menu->addSeparator();
    QMenu* folderActions = main.addSubmenu(menu, tr("Folder Actions"));
    add(folderActions, tr("Adding folder items to..."), -12);
    add(folderActions, tr("Removing folder items from..."), -13);
    add(folderActions, tr("Opening folder..."), -10);
    add(folderActions, tr("Closing folder window for..."), -11);
    QMenu* digitalHub = main.addSubmenu(menu, tr("Digital Hub Actions"));
    add(digitalHub, tr("Blank CD appeared..."), -20);
    add(digitalHub, tr("Blank DVD appeared..."), -21);
    add(digitalHub, tr("Music CD appeared..."), -22);
    add(digitalHub, tr("Picture CD appeared..."), -23);
    add(digitalHub, tr("Video DVD appeared..."), -24);
}

void ScriptDocumentBase::doExecuteWithEvent(QObject* sender)
{
    const auto* item = qobject_cast<AppKit::MenuItem*>(sender);
    if (!item)
        return;
    if (item->tag() == kRunHandlerTag) {
        doExecute(sender);
        return;
    }
    const DirectHandlerEvent* handled = DirectHandlerEventForTag(item->tag());
    if (!handled)
        return;
    CAEDesc address(&GetCurrentPSN());
    CAEDesc event;
    if (AECreateAppleEvent(handled->eventClass, handled->eventID, &address, kAutoGenerateReturnID, kAnyTransactionID,
                           &event) != noErr)
        return;
    doExecuteEvent(event, false, false, true);
}

bool ScriptDocumentBase::validateUserInterfaceItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("doExecuteWithEvent:")) {
        if (!isStopped())
            return false;
        if (item.tag() == kRunHandlerTag)
            return true;
        const DirectHandlerEvent* handled = DirectHandlerEventForTag(item.tag());
        return handled && hasHandlerWithSuiteID(handled->eventClass, handled->eventID);
    }
    if (action == QLatin1String("doExecute:") || action == QLatin1String("doCheckSyntax:"))
        return isStopped();
    if (action == QLatin1String("doStop:"))
        return state() == kStateRunning;
    return QVXDocument::validateUserInterfaceItem(item);
}

// --- Files -----------------------------------------------------------------------------------------------

bool ScriptDocumentBase::readFromURL(const QUrl& url, const QString& type, QString* error)
{
    sOpeningDocumentURLs.insert(url);
    struct Forget {
        QUrl url;
        ~Forget() { sOpeningDocumentURLs.remove(url); }
    } forget{url};
    return QVXDocument::readFromURL(url, type, error);
}

bool ScriptDocumentBase::readFromData(const QByteArray& data, const QString&, QString* error)
{
    if (IsCompiledScriptData(data)) {
        try {
            // The script speaks the language of the component that stored it.
            if (data.size() >= 8) {
                const auto* trailer = reinterpret_cast<const unsigned char*>(data.constData()) + data.size() - 8;
                const OSType subtype = OSType(trailer[0]) << 24 | OSType(trailer[1]) << 16 | OSType(trailer[2]) << 8 | trailer[3];
                if (COSALanguage* stored = gApplicationModel.GetLanguage(subtype))
                    setLanguage(stored);
            }
            CAEDesc stored;
            stored.Set(FOUR_CHAR_CODE("scpt"), data.constData(), Size(data.size()));
            setScript(stored);
        } catch (long status) {
            if (error)
                *error = QString::fromStdU16String(GetErrorText(status));
            return false;
        }
        m_scriptType = kScriptTypeDataFork;
        return true;
    }
    replaceText(DecodeScriptText(data));
    m_compiled = false;
    m_scriptType = kScriptTypeText;
    return true;
}

bool ScriptDocumentBase::writesCompiledScript(const QUrl& url) const
{
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    if (extension == QLatin1String("scpt"))
        return true;
    if (extension == QLatin1String("applescript"))
        return false;
    return m_scriptType == kScriptTypeDataFork;
}

bool ScriptDocumentBase::writeToURL(const QUrl& url, const QString& type, AppKit::SaveOperation operation, QString* error)
{
    m_writingCompiled = writesCompiledScript(url);
    return QVXDocument::writeToURL(url, type, operation, error);
}

QByteArray ScriptDocumentBase::dataOfType(const QString&, QString* error)
{
    if (!m_writingCompiled)
        return sourceString().toUtf8();
    if (!ensureCompiled(true, true)) {
        if (error)
            *error = tr("The script does not compile.");
        return {};
    }
    try {
        CAEDesc stored;
        m_model->StoreScript(stored);
        QByteArray bytes(qsizetype(stored.GetDataSize()), Qt::Uninitialized);
        stored.GetData(bytes.data(), Size(bytes.size()));
        return bytes;
    } catch (long status) {
        if (error)
            *error = QString::fromStdU16String(GetErrorText(status));
        return {};
    }
}
