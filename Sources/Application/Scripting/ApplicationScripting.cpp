/*
 * Answers Apple events aimed at the program as a whole: get, set and exists for its own
 * properties, and two commands that open a window. DispatchApplicationPropertyEvent sorts the
 * request, PropertyValue works the value out from current state, and the result goes into the
 * reply as a descriptor. DispatchDocumentEvent calls this dispatcher first and tries its own
 * handlers when it gets errAEEventNotHandled, so a request unknown here must come back with that
 * status and no other. The background colour is the one property that can be set, and it lives in
 * the user defaults.
 */
#include "Application/Scripting/ApplicationScripting.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/KeyModifiers.h"
#include "Files/Folders.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "Application/Scripting/MonitorWindowScripting.h"
#include "Application/Scripting/ScriptingEvent.h"
#include "Application/Scripting/ScriptingValues.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SystemLog.h"
#include "Foundation/UserDefaults.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "monitors/EventLogViewer.h"

#include <QColor>
#include <QWidget>

#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace ApplicationScripting {

namespace {

constexpr OSErr kNotServed = errAEEventNotHandled;
constexpr OSErr kNotModifiable = -10003;
// Sent as a typeType value, this code means "no value"; the exists branch of the dispatcher looks
// for it.
constexpr DescType kMissingValue = FOUR_CHAR_CODE("msng");

// The property codes of the application class (the program's terminology).
constexpr DescType pClass = FOUR_CHAR_CODE("pcls");
constexpr DescType pName = FOUR_CHAR_CODE("pnam");
constexpr DescType pScriptsFolder = FOUR_CHAR_CODE("asSF");
constexpr DescType pClippingsFolder = FOUR_CHAR_CODE("asCF");
constexpr DescType pLibrariesFolder = FOUR_CHAR_CODE("asLF");
constexpr DescType pControlIsDown = FOUR_CHAR_CODE("asCD");
constexpr DescType pOptionIsDown = FOUR_CHAR_CODE("asOD");
constexpr DescType pShiftIsDown = FOUR_CHAR_CODE("asSD");
constexpr DescType pAllProperties = FOUR_CHAR_CODE("pALL");
constexpr DescType pEditorBackgroundColor = FOUR_CHAR_CODE("asBG");
constexpr DescType pScriptingAdditionsWindow = FOUR_CHAR_CODE("asAW");
constexpr DescType pEventLogWindow = FOUR_CHAR_CODE("asEW");

// The commands that open the scripting additions' dictionary and the Apple-event log.
constexpr AEEventClass kProgramSuite = FOUR_CHAR_CODE("TrLf");
constexpr AEEventID kOpenScriptingAdditions = FOUR_CHAR_CODE("oSAd");
constexpr AEEventID kOpenEventLog = FOUR_CHAR_CODE("oELg");

const QString kBackgroundColorKey = QStringLiteral("PrefEditorBackgroundColor");

// The child folder of the program's support folder as a file URL; none when it does not exist
// or any step of finding it fails.
CAEDesc SupportFolder(const QString& child)
{
    CAEDesc answer;
    try {
        CFileSpec support;
        // kCreateFolder concerns the user's Application Support folder. The program's folder and
        // the child inside it are tested below and not made.
        FailOSErr(FSFindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, &support));
        const QString name = QString::fromStdU16String(GetApplicationName());
        // With an empty name the path would be "<support>//Scripts", a folder directly in
        // Application Support that need not be the program's.
        if (name.isEmpty())
            throw long(fnfErr);
        const QString path = QString::fromStdString(support.GetPath()) + QLatin1Char('/') + name + QLatin1Char('/') + child;
        if (!QFileInfo(path).isDir())
            throw long(fnfErr);
        // The encoded form escapes characters a URL cannot hold: the space in "Script Libraries"
        // becomes %20.
        const QByteArray url = QUrl::fromLocalFile(path).toEncoded();
        answer.Set(typeFileURL, url.constData(), Size(url.size()));
    } catch (long) {
        // A failure becomes a value here, not an error, so a get answers missing value and exists
        // answers false.
        answer.Set(typeType, &kMissingValue, sizeof kMissingValue);
    }
    return answer;
}

// Taking a bool matters for the modifier masks: controlKey is 4096, which would be cut to 0 if it
// were stored straight into the one-byte Boolean. The function also hides the toolbox type of the
// same name, hence ::Boolean below.
CAEDesc Boolean(bool value)
{
    CAEDesc desc;
    const ::Boolean byte = value ? 1 : 0;
    desc.Set(typeBoolean, &byte, sizeof byte);
    return desc;
}

// The editor's background colour as scripts see it: {red, green, blue}, each 0 to 65535.
QColor EditorBackgroundColor()
{
    // White stands in until a colour has been stored.
    return Foundation::UserDefaults::standardUserDefaults().color(kBackgroundColorKey).value_or(QColor(Qt::white));
}

CAEDesc ColorDesc(const QColor& color)
{
    // toRgb comes first because a colour may be held in another model, such as HSV. Alpha is
    // dropped, so white reads as {65535, 65535, 65535}.
    const QRgba64 rgb = color.toRgb().rgba64();
    return ScriptingValues::IntegerListDesc({rgb.red(), rgb.green(), rgb.blue()});
}

// Stores a new background colour for every editor; the same colour again changes nothing and
// tells no one.
void SetEditorBackgroundColor(const AEDesc& value)
{
    // The indexing below needs three components, the count asked for here.
    const QList<SInt32> components = ScriptingValues::IntegerListOfValue(value, 3);
    for (SInt32 component : components) {
        // Checked before the casts to quint16, where 65536 would wrap to 0 and -1 to 65535.
        if (component < 0 || component > 65535)
            ScriptingValues::Fail(errAEWrongDataType);
    }
    QColor color;
    color.setRgba64(QRgba64::fromRgba64(quint16(components[0]), quint16(components[1]), quint16(components[2]), 0xFFFF));
    Foundation::SystemLog(QStringLiteral("setAEEditorBGColor: %1").arg(color.name()));
    // Compared channel by channel at 16 bits. With nothing stored the current colour is white, so
    // setting white then stores nothing.
    const QRgba64 current = EditorBackgroundColor().toRgb().rgba64();
    if (current.red() == color.rgba64().red() && current.green() == color.rgba64().green()
        && current.blue() == color.rgba64().blue())
        return;
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    // Stored before the notification is posted, so that an observer reading the default finds the
    // new colour.
    defaults.setColor(kBackgroundColorKey, color);
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("kPrefBackgroundColorChanged"),
                                                                         &defaults);
}

CAEDesc WindowOrMissing(QWidget* window)
{
    if (!window)
        return ScriptingValues::MissingValue();
    return WindowScripting::SpecifierOfWindow(window);
}

QWidget* ScriptingAdditionsWindow()
{
    // Asks whether a viewer exists before fetching it, because fetching makes one on first use,
    // and reading a property must not do that.
    return ScriptingAdditionsViewer::hasScriptingAdditionsViewer()
        ? ScriptingAdditionsViewer::scriptingAdditionsViewer()->window()
        : nullptr;
}

QWidget* EventLogWindow()
{
    // A log that exists but is hidden counts as no window.
    return EventLogViewer::hasInstance() && EventLogViewer::isVisible() ? EventLogViewer::instance()->window() : nullptr;
}

// Also serves as the callback that fills the properties record, so a property added to the switch
// can be read both alone and through that record.
CAEDesc PropertyValue(DescType property)
{
    // The keys are sampled at this call, not when the event was sent.
    const UInt32 modifiers = GetCurrentKeyModifiers();
    switch (property) {
    case pClass: return ScriptingValues::CodeDesc(typeType, FOUR_CHAR_CODE("capp"));
    case pName: return ScriptingValues::TextDesc(QString::fromStdU16String(GetApplicationName()));
    case pScriptsFolder: return SupportFolder(QStringLiteral("Scripts"));
    case pClippingsFolder: return SupportFolder(QStringLiteral("Clippings"));
    case pLibrariesFolder: return SupportFolder(QStringLiteral("Script Libraries"));
    case pControlIsDown: return Boolean(modifiers & controlKey);
    case pOptionIsDown: return Boolean(modifiers & optionKey);
    case pShiftIsDown: return Boolean(modifiers & shiftKey);
    case pEditorBackgroundColor: return ColorDesc(EditorBackgroundColor());
    case pScriptingAdditionsWindow: return WindowOrMissing(ScriptingAdditionsWindow());
    case pEventLogWindow: return WindowOrMissing(EventLogWindow());
    case pAllProperties:
        return ScriptingValues::PropertiesRecord(ScriptingValues::DeclaredProperties(FOUR_CHAR_CODE("capp")), PropertyValue);
    default:
        // Tells the dispatcher that the code is unknown here, as distinct from a known property
        // whose value could not be had.
        throw long(kNotServed);
    }
}

// Opens the scripting additions' dictionary (making its viewer on first use) or brings the
// Apple-event log to the front, and answers the window.
OSErr HandleOpenWindowCommand(AEEventID eventID, AppleEvent* reply)
{
    return ScriptingValues::Answering(reply, [&]() -> OSErr {
        QWidget* window = nullptr;
        if (eventID == kOpenScriptingAdditions) {
            // Unlike the property getter, the command may make the viewer.
            ScriptingAdditionsViewer* viewer = ScriptingAdditionsViewer::scriptingAdditionsViewer();
            if (!viewer)
                ScriptingValues::Fail(errAEEventFailed, QStringLiteral("The scripting additions' dictionary cannot be read."));
            viewer->showWindow();
            window = viewer->window();
        } else {
            window = EventLogViewer::bringToFront();
        }
        if (!window)
            ScriptingValues::Fail(errAEEventFailed);
        ScriptingValues::PutResult(reply, WindowScripting::SpecifierOfWindow(window));
        return noErr;
    });
}

}  // namespace

OSErr DispatchApplicationPropertyEvent(const ScriptingValues::ScriptingEvent& request, AppleEvent* reply)
{
    const AEEventClass eventClass = request.eventClass();
    const AEEventID eventID = request.eventID();
    if (eventClass == kProgramSuite && (eventID == kOpenScriptingAdditions || eventID == kOpenEventLog))
        return HandleOpenWindowCommand(eventID, reply);
    // The two window commands have their own event class, so they are picked out before this test
    // for core events.
    if (eventClass != kAECoreSuite || (eventID != kAEGetData && eventID != kAESetData && eventID != kAEDoObjectsExist))
        return kNotServed;
    // A property of the application: a property specifier without container.
    if (!request.isPropertySpecifier() || request.propertyContainer().GetType() != typeNull)
        return kNotServed;
    const AppleEvent* event = request.event();
    const DescType property = request.property();
    return ScriptingValues::Answering(reply, [&]() -> OSErr {
        CAEDesc value;
        try {
            // Read even for a set, so that an unknown property is declined while a known read-only
            // one, such as the name, is refused with -10003.
            value = PropertyValue(property);
        } catch (long status) {
            // Returned and not rethrown, so the caller can pass the event on; other failures go on
            // to Answering.
            if (status == kNotServed)
                return kNotServed;
            throw;
        }
        if (eventID == kAEDoObjectsExist) {
            // A property exists while it has a value: the event log window while it is shown,
            // a support folder while it is there.
            const bool missing = value.GetType() == typeType && ScriptingValues::CodeOfValue(value) == kMissingValue;
            ScriptingValues::PutResult(reply, Boolean(!missing));
            return noErr;
        }
        if (eventID == kAESetData) {
            // Only the background colour is writable.
            if (property != pEditorBackgroundColor)
                ScriptingValues::Fail(kNotModifiable);
            CAEDesc data;
            if (!ScriptingValues::Parameter(event, keyAEData, data))
                ScriptingValues::Fail(errAEParamMissed);
            SetEditorBackgroundColor(data);
            return noErr;
        }
        ScriptingValues::PutResult(reply, value);
        return noErr;
    });
}

}  // namespace ApplicationScripting
