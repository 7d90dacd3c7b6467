#include "Application/Scripting/MonitorWindowScripting.h"

#include "Application/AppleEventHandlers.h"
#include "Application/MainController.h"
#include "Application/Scripting/ScriptingValues.h"
#include "Application/Scripting/DocumentScripting.h"
#include "CResultBrowserItem.h"
#include "PellamKit/Utilities/BrowserClasses/ValueViewer.h"
#include "PellamKit/Utilities/ValueClasses/ValueView.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "Scripting/Scripting.h"
#include "monitors/EventLogViewer.h"
#include "services/OSALock.h"

#include "AppKit/WindowController.h"
#include "AppleEvents/AEConstants.h"
#include "Foundation/SystemLog.h"

#include <QVariant>
#include <QWidget>

namespace WindowScripting {

using namespace ScriptingValues;

namespace {

// An object as the log names it: its class and address, "(null)" for none.
QString ObjectDescription(const QObject* object)
{
    if (!object)
        return QStringLiteral("(null)");
    return QStringLiteral("<%1: 0x%2>")
        .arg(QString::fromLatin1(object->metaObject()->className()))
        .arg(quintptr(object), 0, 16);
}

constexpr DescType kClassViewerWindow = FOUR_CHAR_CODE("cVWN");
constexpr DescType kClassEventLogWindow = FOUR_CHAR_CODE("cELw");

// Property codes (the program's terminology).
constexpr DescType pEventLogDocument = FOUR_CHAR_CODE("elDc");
constexpr DescType pEventLogLogging = FOUR_CHAR_CODE("elLg");
constexpr DescType pEventLogFormat = FOUR_CHAR_CODE("elFm");
constexpr DescType pEventLogContainer = FOUR_CHAR_CODE("elCt");
constexpr DescType pViewerContainer = FOUR_CHAR_CODE("vwCt");
constexpr DescType pViewerContents = FOUR_CHAR_CODE("vwCn");
constexpr DescType pViewerDisplayFormat = FOUR_CHAR_CODE("vwDF");

// The log's logging levels and display formats as enumerators, by the log view's numbers.
constexpr FourCharCode kLoggingCodes[] = {FOUR_CHAR_CODE("NONE"), FOUR_CHAR_CODE("LOGo"), FOUR_CHAR_CODE("LOGe"),
                                          FOUR_CHAR_CODE("LOGa")};
constexpr FourCharCode kFormatCodes[] = {FOUR_CHAR_CODE("kSRC"), FOUR_CHAR_CODE("asRE"), FOUR_CHAR_CODE("avAP")};
// A value viewer's display forms as enumerators, by the value view's desired-view numbers.
constexpr FourCharCode kDisplayFormatCodes[] = {FOUR_CHAR_CODE("best"), FOUR_CHAR_CODE("kSRC"), FOUR_CHAR_CODE("avAP")};

// The shown log's view options, each a boolean property of the log window of the same name;
// a viewer window answers the same codes (but for appending) for its value view's options.
const struct {
    DescType code;
    const char* name;
} kLogViewOptions[] = {
    {FOUR_CHAR_CODE("elAp"), "appendLog"},    {FOUR_CHAR_CODE("elPP"), "prettyPrint"},
    {FOUR_CHAR_CODE("elTS"), "showTabStops"}, {FOUR_CHAR_CODE("elSp"), "showSpaces"},
    {FOUR_CHAR_CODE("elIv"), "showInvisibles"}, {FOUR_CHAR_CODE("elWL"), "wrapLines"},
};

const char* LogViewOption(DescType property)
{
    for (const auto& option : kLogViewOptions)
        if (option.code == property)
            return option.name;
    return nullptr;
}

template <std::size_t N>
int NumberOfCode(const FourCharCode (&codes)[N], FourCharCode code)
{
    for (std::size_t i = 0; i < N; ++i)
        if (codes[i] == code)
            return int(i);
    return -1;
}

EventLogViewer* EventLogOf(QWidget* window)
{
    return qobject_cast<EventLogViewer*>(AppKit::WindowController::forWindow(window));
}

ValueViewer* ViewerOf(QWidget* window)
{
    return qobject_cast<ValueViewer*>(AppKit::WindowController::forWindow(window));
}

CAEDesc DocumentDesc(QObject* object)
{
    auto* document = qobject_cast<ScriptDocumentBase*>(object);
    if (!document)
        return MissingValue();
    CAEDesc specifier;
    MakeDocumentSpecifier(document, &specifier);
    return specifier;
}

CAEDesc LoggedDocumentDesc(EventLogViewer* log)
{
    EventLogScriptDocument* document = log->eventLogDocument();
    return DocumentDesc(document ? document->documentObject() : nullptr);
}

// The open script document a value names: a specifier of a document; -1703 for any other
// value, the resolver's error for a document that is gone.
ScriptDocumentBase* DocumentOfValue(const AEDesc& value)
{
    if (value.descriptorType != typeObjectSpecifier)
        Fail(errAEWrongDataType);
    QList<QObject*> objects;
    const OSErr err = Scripting::ObjectsByEvaluatingSpecifier(value, objects);
    if (err != noErr && err != kNotServed)
        Fail(err);
    auto* document = objects.size() == 1 ? qobject_cast<ScriptDocumentBase*>(objects.first()) : nullptr;
    if (!document || document->isClosed())
        Fail(errAEWrongDataType);
    return document;
}

// What the viewer shows: its descriptor, or its script value as a descriptor; missing value
// when it shows nothing.
CAEDesc ViewerContents(ValueViewer* viewer)
{
    ValueView* view = viewer->valueView();
    if (!view)
        return MissingValue();
    // Only 'null' is no descriptor: "" (no data bytes) is shown, and answered, as "".
    const CAEDescReader& desc = view->AEDescValue();
    if (desc.GetType() != typeNull) {
        CAEDesc copy;
        copy.Copy(&desc);
        return copy;
    }
    const COSAIDReader& value = view->OSAIDValue();
    if (value.GetOSAID() != kOSANullScript) {
        const SOSAThreadLocker locker;
        return CAEDesc(value);
    }
    return MissingValue();
}

}  // namespace

std::optional<CAEDesc> MonitorWindowProperty(QWidget* window, DescType property)
{
    if (EventLogViewer* log = EventLogOf(window)) {
        switch (property) {
        case pEventLogDocument:
        case pEventLogContainer: return LoggedDocumentDesc(log);
        case pEventLogLogging: {
            const int level = log->eventLogView() ? log->eventLogView()->logging() : 0;
            return CodeDesc(typeEnumerated, kLoggingCodes[level >= 1 && level <= 3 ? level : 0]);
        }
        case pEventLogFormat: {
            const int format = log->eventLogView() ? log->eventLogView()->format() : 0;
            return CodeDesc(typeEnumerated, kFormatCodes[format == 1 || format == 2 ? format : 0]);
        }
        default:
            if (const char* option = LogViewOption(property))
                return BooleanDesc(window->property(option).toBool());
            return std::nullopt;
        }
    }
    if (ValueViewer* viewer = ViewerOf(window)) {
        switch (property) {
        case pViewerContainer: {
            QObject* owner = viewer->ownerController();
            // Who owns a viewer is not visible anywhere else; the log keeps a trace of both.
            Foundation::SystemLog(QStringLiteral("AEViewerContainer, controller: %1").arg(ObjectDescription(viewer)));
            Foundation::SystemLog(QStringLiteral("AEViewerContainer, owner: %1").arg(ObjectDescription(owner)));
            if (qobject_cast<ScriptDocumentBase*>(owner))
                return DocumentDesc(owner);
            if (auto* controller = qobject_cast<AppKit::WindowController*>(owner); controller && controller->window())
                return SpecifierOfWindow(controller->window());
            return MissingValue();
        }
        case pViewerContents: return ViewerContents(viewer);
        case pViewerDisplayFormat: {
            const int mode = viewer->valueView() ? viewer->valueView()->desiredView() : 0;
            return CodeDesc(typeEnumerated, kDisplayFormatCodes[mode == 1 || mode == 2 ? mode : 0]);
        }
        default:
            if (const char* option = LogViewOption(property); option && qstrcmp(option, "appendLog") != 0)
                return BooleanDesc(window->property(option).toBool());
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool SetMonitorWindowProperty(QWidget* window, DescType property, const AEDesc& value)
{
    if (EventLogViewer* log = EventLogOf(window)) {
        switch (property) {
        case pEventLogContainer: Fail(kNotModifiable);
        case pEventLogDocument:
            log->showScriptDocument(DocumentOfValue(value));
            return true;
        case pEventLogLogging:
        case pEventLogFormat: {
            // Codes the log does not know are ignored.
            const FourCharCode code = CodeOfValue(value);
            if (property == pEventLogLogging) {
                if (const int level = NumberOfCode(kLoggingCodes, code); level >= 0)
                    log->setLogging(level);
            } else if (const int format = NumberOfCode(kFormatCodes, code); format >= 0) {
                log->setFormat(format);
            }
            return true;
        }
        default:
            if (const char* option = LogViewOption(property)) {
                window->setProperty(option, BooleanOfValue(value));
                return true;
            }
            return false;
        }
    }
    if (ValueViewer* viewer = ViewerOf(window)) {
        switch (property) {
        case pViewerContainer:
        case pViewerContents: Fail(kNotModifiable);
        case pViewerDisplayFormat:
            // Codes the viewer does not know are ignored.
            if (const int mode = NumberOfCode(kDisplayFormatCodes, CodeOfValue(value)); mode >= 0 && viewer->valueView())
                viewer->valueView()->setDesiredView(mode);
            return true;
        default:
            if (const char* option = LogViewOption(property); option && qstrcmp(option, "appendLog") != 0) {
                window->setProperty(option, BooleanOfValue(value));
                return true;
            }
            return false;
        }
    }
    return false;
}

OSErr HandleMakeMonitorWindow(const AppleEvent* event, AppleEvent* reply)
{
    CAEDesc kind;
    if (!Parameter(event, keyAEObjectClass, kind) || kind.GetType() != typeType)
        return kNotServed;
    const DescType made = CodeOfValue(kind);
    if (made != kClassEventLogWindow && made != kClassViewerWindow)
        return kNotServed;
    return Answering(reply, [&]() -> OSErr {
        CAEDesc data;
        ScriptDocumentBase* document = nullptr;
        if (Parameter(event, keyAEData, data))
            document = DocumentOfValue(data);
        QWidget* window = nullptr;
        if (made == kClassEventLogWindow) {
            if (!document && gMainController)
                document = gMainController->findTopScript();
            if (document) {
                document->doToggleAppleEventLog(nullptr);
            } else if (EventLogViewer* log = EventLogViewer::instance(); log->window()) {
                log->window()->show();
                log->window()->raise();
            }
            window = EventLogViewer::hasInstance() ? EventLogViewer::instance()->window() : nullptr;
        } else {
            if (!document)
                Fail(errAEParamMissed);
            if (document->state() != kStateStopped && document->state() != kStatePaused)
                Fail(DocumentScripting::kCannotProceed, QStringLiteral("The result can be shown only while the script is stopped or paused."));
            document->doShowResultInViewer(nullptr);
            CResultBrowserItem* result = document->resultPanes().resultItem();
            ValueViewer* viewer = result && result->HasOpenViewer() ? result->GetViewer() : nullptr;
            window = viewer ? viewer->window() : nullptr;
        }
        if (!window)
            Fail(errAEEventFailed);
        PutResult(reply, SpecifierOfWindow(window));
        return noErr;
    });
}

}  // namespace WindowScripting
