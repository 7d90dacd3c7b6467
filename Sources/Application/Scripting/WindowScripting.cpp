/*
 * Answers the Apple events that scripts send to the application's windows: get and set of windows
 * and their properties, close, count and make. DispatchWindowEvent picks a handler by event ID.
 * The handler turns the event's specifier into widgets through WindowsOf, and PropertyValue or
 * SetPropertyValue then works on each of them. InstallWindowElements hands the Scripting module
 * the window lists together with the same name, ID and property functions, so both routes give
 * equal answers. An event that is not for windows returns kNotServed, while a refusal inside a
 * handler leaves it through Fail. The state kept here between calls is the table of IDs in
 * UniqueID.
 */
#include "Application/Scripting/WindowScripting.h"

#include "AppKit/Application.h"
#include "AppKit/Toolbar.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Application/AppleEventHandlers.h"
#include "Application/Scripting/DocumentScripting.h"
#include "Application/Scripting/MonitorWindowScripting.h"
#include "Application/Scripting/ScriptingEvent.h"
#include "Application/Scripting/ScriptingValues.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"
#include "Scripting/Scripting.h"
#include "ScriptDocument/ExternalScriptDocument.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include <QDialog>
#include <QHash>
#include <QUrl>

#include <functional>

namespace WindowScripting {

using namespace ScriptingValues;

namespace {

constexpr DescType kClassWindow = FOUR_CHAR_CODE("cwin");
constexpr DescType kClassScriptWindow = FOUR_CHAR_CODE("SCPT");
// KindOf gives this code and the class property reports it, but IsWindowClass and
// InstallWindowElements leave it out. Specifiers and property lists for such a window therefore
// use 'cwin' instead.
constexpr DescType kClassExternalScriptWindow = FOUR_CHAR_CODE("cESw");
constexpr DescType kClassDictionaryWindow = FOUR_CHAR_CODE("cDCT");
constexpr DescType kClassAdditionsWindow = FOUR_CHAR_CODE("CODT");
constexpr DescType kClassViewerWindow = FOUR_CHAR_CODE("cVWN");
constexpr DescType kClassEventLogWindow = FOUR_CHAR_CODE("cELw");

// Property codes (the program's terminology).
constexpr DescType pClass = FOUR_CHAR_CODE("pcls");
constexpr DescType pAllProperties = FOUR_CHAR_CODE("pALL");
constexpr DescType pName = FOUR_CHAR_CODE("pnam");
constexpr DescType pID = FOUR_CHAR_CODE("ID  ");
constexpr DescType pIndex = FOUR_CHAR_CODE("pidx");
constexpr DescType pBounds = FOUR_CHAR_CODE("pbnd");
constexpr DescType pVisible = FOUR_CHAR_CODE("pvis");
constexpr DescType pZoomed = FOUR_CHAR_CODE("pzum");
constexpr DescType pMiniaturized = FOUR_CHAR_CODE("pmnd");
constexpr DescType pDocument = FOUR_CHAR_CODE("docu");
constexpr DescType pToolbarVisible = FOUR_CHAR_CODE("asTV");
constexpr DescType pSearchString = FOUR_CHAR_CODE("asSS");
constexpr DescType pSearchOptions = FOUR_CHAR_CODE("asSO");
constexpr DescType pShowAECodes = FOUR_CHAR_CODE("asAC");
constexpr DescType pShowExtraDocumentation = FOUR_CHAR_CODE("asXD");
constexpr DescType pShowInheritedElements = FOUR_CHAR_CODE("asIE");
constexpr DescType pShowInheritedProperties = FOUR_CHAR_CODE("asIP");
constexpr DescType pSearchResultsVisible = FOUR_CHAR_CODE("asSV");
constexpr DescType pTextScale = FOUR_CHAR_CODE("asTX");
constexpr DescType pDictionaryFile = FOUR_CHAR_CODE("asDF");
constexpr DescType pShowingDiagram = FOUR_CHAR_CODE("asDD");
constexpr DescType pDictionaryView = FOUR_CHAR_CODE("asDV");
constexpr DescType pDictionaryHierarchy = FOUR_CHAR_CODE("asDH");

// What an application dictionary window shows, and which diagram.
constexpr FourCharCode kViewDictionary = FOUR_CHAR_CODE("aeDV");
constexpr FourCharCode kViewExplorer = FOUR_CHAR_CODE("aeDX");
constexpr FourCharCode kHierarchyContainment = FOUR_CHAR_CODE("asHE");
constexpr FourCharCode kHierarchyInheritance = FOUR_CHAR_CODE("asHI");

constexpr AEKeyword kSaveOptions = FOUR_CHAR_CODE("savo");

// The search-option codes and the option bits of the dictionary pane they stand for, in
// increasing bit order. The bit 0x80 has no code.
const struct {
    FourCharCode code;
    UInt32 bit;
} kSearchOptions[] = {
    {FOUR_CHAR_CODE("eX11"), 0x1},   {FOUR_CHAR_CODE("eX12"), 0x2},   {FOUR_CHAR_CODE("eX13"), 0x4},
    {FOUR_CHAR_CODE("eX14"), 0x8},   {FOUR_CHAR_CODE("eX15"), 0x10},  {FOUR_CHAR_CODE("eX16"), 0x20},
    {FOUR_CHAR_CODE("eX17"), 0x40},  {FOUR_CHAR_CODE("eX18"), 0x100}, {FOUR_CHAR_CODE("eX19"), 0x200},
    {FOUR_CHAR_CODE("eX1a"), 0x400}, {FOUR_CHAR_CODE("eX1b"), 0x800},
};
// The option bits scripts see; the pane's match mode lives above them and stays as it is.
constexpr UInt32 kScriptableOptionBits = 0xFFF;

// The result can be null: a window need not have a controller, so callers test it or pass it to
// qobject_cast, which accepts null.
AppKit::WindowController* ControllerOf(const QWidget* window)
{
    return AppKit::WindowController::forWindow(window);
}

// The class code of a window by its kind: first by its controller's document, then by the
// class of its controller.
DescType KindOf(const QWidget* window)
{
    AppKit::WindowController* controller = ControllerOf(window);
    // Without a controller nothing tells the kinds apart, so the window counts as a plain one.
    if (!controller)
        return kClassWindow;
    AppKit::Document* document = controller->document();
    if (qobject_cast<ScriptDocument*>(document))
        return kClassScriptWindow;
    if (qobject_cast<ExternalScriptDocument*>(document))
        return kClassExternalScriptWindow;
    // inherits() compares class names as text and accepts subclasses. Renaming one of these viewer
    // classes would still compile, but its windows would then fall through to 'cwin'.
    if (controller->inherits("ApplicationViewer"))
        return kClassDictionaryWindow;
    if (controller->inherits("ScriptingAdditionsViewer"))
        return kClassAdditionsWindow;
    if (controller->inherits("ValueViewer"))
        return kClassViewerWindow;
    if (controller->inherits("EventLogViewer"))
        return kClassEventLogWindow;
    return kClassWindow;
}

// Whether a window is one a user works in. Sheets, alerts and open panels (dialogs) and the
// floating panels and palettes are no windows of the application to scripts: `window 1` is
// the front document window even while its sheet is up.
bool IsWorkWindow(const QWidget* window)
{
    return !qobject_cast<const QDialog*>(window) && !AppKit::Application::isPanel(window);
}

// The windows that are elements of the class: those of its kind and of every kind that
// inherits from it (the scripting additions window is a dictionary window too).
QList<QObject*> WindowsOfKind(DescType kind)
{
    const Scripting::SuiteRegistry& registry = Scripting::SuiteRegistry::shared();
    QList<QObject*> windows;
    if (AppKit::Application* app = AppKit::App()) {
        // The order of orderedWindows is kept, since the index property and the element lists are
        // both counted from this result.
        for (QWidget* window : app->orderedWindows()) {
            // A hidden window is no element: scripts see the windows the user sees.
            if (!window->isVisible() || !IsWorkWindow(window))
                continue;
            // The general class takes in every window that passed the tests above without asking
            // the registry. A window with no controller is thus found as a plain window but in no
            // narrower list.
            if (kind == kClassWindow || (ControllerOf(window) && registry.isKindOf(KindOf(window), kind)))
                windows.append(window);
        }
    }
    return windows;
}

// Qt keeps the marker "[*]" in windowTitle() as the place for its modified sign, so a title set as
// "Untitled[*]" must be given to scripts as "Untitled". Both the name property and the lookup of
// elements by name use this function, which keeps the two in agreement.
QString WindowName(const QWidget* window)
{
    QString title = window->windowTitle();
    title.remove(QLatin1String("[*]"));
    return title;
}

// Turns an evaluated object into a window. A null object or one that is not a widget is refused as
// no such object, so callers can use the result without a test.
QWidget* WindowOf(QObject* object)
{
    auto* window = qobject_cast<QWidget*>(object);
    if (!window)
        Fail(errAENoSuchObject);
    return window;
}

// The windows a specifier names, in element order.
QList<QWidget*> WindowsOf(const AEDesc& specifier)
{
    QList<QObject*> objects;
    const OSErr err = Scripting::ObjectsByEvaluatingSpecifier(specifier, objects);
    // kNotServed tells a dispatcher that the event is not its own. Here the event has already been
    // accepted, so a specifier that cannot be evaluated is reported as a missing object instead.
    if (err == kNotServed)
        Fail(errAENoSuchObject);
    if (err != noErr)
        Fail(err);
    QList<QWidget*> windows;
    for (QObject* object : objects)
        windows.append(WindowOf(object));
    return windows;
}

// The gate for every event handled here: get, set and close return kNotServed for a class not in
// this list, and count uses it as its filter. A new window class needs an entry here, in KindOf
// and in InstallWindowElements.
bool IsWindowClass(DescType type)
{
    return type == kClassWindow || type == kClassScriptWindow || type == kClassDictionaryWindow
        || type == kClassAdditionsWindow || type == kClassViewerWindow || type == kClassEventLogWindow;
}

// Names the window by unique ID rather than by index, so the specifier still means the same window
// after the window order changes. An external script's window is named as 'cwin', because
// HandleGetOrSet would not serve a specifier of its own class.
CAEDesc WindowSpecifier(QWidget* window)
{
    CAEDesc specifier;
    Scripting::MakeUniqueIDSpecifier(KindOf(window) == kClassExternalScriptWindow ? kClassWindow : KindOf(window),
                                     WindowUniqueID(window), &specifier);
    return specifier;
}

// Null for a window whose controller is not a dictionary viewer. PropertyValue and
// SetPropertyValue use that to refuse the dictionary properties.
DictionaryViewer* DictionaryOf(QWidget* window)
{
    return qobject_cast<DictionaryViewer*>(ControllerOf(window));
}

// Null both for a plain Qt window and for a kit window without a toolbar; the toolbar property is
// refused in either case.
AppKit::Toolbar* ToolbarOf(QWidget* window)
{
    auto* kitWindow = qobject_cast<AppKit::Window*>(window);
    return kitWindow ? kitWindow->toolbar() : nullptr;
}

// Null when the window has no controller or its document is not a script document. HandleClose
// then closes the window itself, without looking for a running script.
ScriptDocumentBase* ScriptDocumentOf(QWidget* window)
{
    AppKit::WindowController* controller = ControllerOf(window);
    return controller ? qobject_cast<ScriptDocumentBase*>(controller->document()) : nullptr;
}

// Builds a list with one enumerated code for each set bit that has a code, in table order. Options
// 0x5 give 'eX11' and 'eX13', and no set bits give an empty list. Bits without a code, such as
// 0x80, are left out.
CAEDesc SearchOptionsDesc(UInt32 options)
{
    CAEDesc list;
    FailOSErr(AECreateList(nullptr, 0, false, &list));
    for (const auto& option : kSearchOptions) {
        // Index 0 makes the Apple Event Manager append the item to the list.
        if (options & option.bit)
            FailOSErr(AEPutPtr(&list, 0, typeEnumerated, &option.code, sizeof option.code));
    }
    return list;
}

// The reverse of SearchOptionsDesc: ORs together the bits of the listed codes. A list of 'eX11'
// and 'eX18' gives 0x101. Repeated codes do no harm, unknown ones add nothing, and an empty list
// gives 0, which clears the options. A single code outside a list is refused.
UInt32 SearchOptionsOfValue(const AEDesc& value)
{
    if (value.descriptorType != typeAEList)
        Fail(errAEWrongDataType);
    long count = 0;
    FailOSErr(AECountItems(&value, &count));
    UInt32 options = 0;
    // Items of an Apple event list are counted from 1.
    for (long i = 1; i <= count; ++i) {
        AEKeyword keyword = 0;
        CAEDesc item;
        FailOSErr(AEGetNthDesc(&value, i, typeWildCard, &keyword, &item));
        const FourCharCode code = CodeOfValue(item);
        for (const auto& option : kSearchOptions) {
            if (option.code == code)
                options |= option.bit;
        }
    }
    return options;
}

// A property that the window's kind does not have.
[[noreturn]] void NoSuchProperty()
{
    Fail(errAENoSuchObject);
}

// Reads one property in three stages: those common to windows, then those of monitor windows, then
// those of dictionary windows. A property that no stage knows is refused as no such object. The
// get event, the element providers and the record of all properties come through here, so a new
// property is added once.
CAEDesc PropertyValue(QWidget* window, DescType property)
{
    DictionaryViewer* dictionary = DictionaryOf(window);
    switch (property) {
    case pClass: return CodeDesc(typeType, KindOf(window));
    case pAllProperties:
        // Each declared code is read by calling this function again, so the record holds the same
        // values as single requests. The kind is mapped as in WindowSpecifier, from an external
        // script's window to the plain window class.
        return PropertiesRecord(DeclaredProperties(KindOf(window) == kClassExternalScriptWindow ? kClassWindow : KindOf(window)),
                                [window](DescType code) { return PropertyValue(window, code); });
    case pName: return TextDesc(WindowName(window));
    case pID: return IntegerDesc(WindowUniqueID(window));
    // Scripts count from 1. A window missing from the list, such as a hidden one, has indexOf -1
    // and so answers 0.
    case pIndex: return IntegerDesc(SInt32(WindowsOfKind(kClassWindow).indexOf(window) + 1));
    case pBounds: {
        const QRect frame = window->geometry();
        // The four numbers are left, top, right and bottom, with right and bottom just past the
        // edge. A window at 100, 50 of size 400 by 300 gives {100, 50, 500, 350}. QRect::right()
        // would give 499, and setting the bounds back would then shrink the window by one.
        return IntegerListDesc({frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()});
    }
    case pVisible: return BooleanDesc(window->isVisible());
    case pZoomed: {
        // Zoomed as the user sees it: by Window ▸ Zoom as much as by the window manager.
        auto* zoomable = qobject_cast<AppKit::Window*>(window);
        return BooleanDesc(zoomable ? zoomable->isZoomed() : window->isMaximized());
    }
    case pMiniaturized: return BooleanDesc(window->isMinimized());
    case pDocument: {
        ScriptDocumentBase* document = ScriptDocumentOf(window);
        // Having no script document is a valid answer here, a missing value, unlike the toolbar
        // below, whose absence is refused.
        if (!document)
            return MissingValue();
        CAEDesc specifier;
        MakeDocumentSpecifier(document, &specifier);
        return specifier;
    }
    case pToolbarVisible: {
        AppKit::Toolbar* toolbar = ToolbarOf(window);
        if (!toolbar)
            NoSuchProperty();
        return BooleanDesc(toolbar->isVisible());
    }
    default:
        break;
    }
    // This must come before the test for a dictionary, which would otherwise refuse the monitor
    // properties of every window without a dictionary viewer. No value means the property is not
    // one of these, and the search goes on.
    if (std::optional<CAEDesc> value = MonitorWindowProperty(window, property))
        return std::move(*value);
    if (!dictionary)
        NoSuchProperty();
    switch (property) {
    case pSearchString: return TextDesc(dictionary->searchString());
    case pSearchOptions: return SearchOptionsDesc(dictionary->searchOptions());
    case pShowAECodes: return BooleanDesc(dictionary->showAECodes());
    case pShowExtraDocumentation: return BooleanDesc(dictionary->showExtraDocumentation());
    case pShowInheritedElements: return BooleanDesc(dictionary->showInheritedElements());
    case pShowInheritedProperties: return BooleanDesc(dictionary->showInheritedProperties());
    case pSearchResultsVisible: return BooleanDesc(dictionary->searchResultsVisible());
    case pTextScale: return RealDesc(dictionary->webView()->textSizeMultiplier());
    case pShowingDiagram:
    case pDictionaryView:
    case pDictionaryHierarchy: {
        auto* application = qobject_cast<ApplicationViewer*>(dictionary);
        if (!application) {
            // The scripting additions window has the properties of every dictionary window but
            // neither a class diagram nor an explorer: it always shows the dictionary.
            if (property == pShowingDiagram)
                return BooleanDesc(false);
            if (property == pDictionaryView)
                return CodeDesc(typeEnumerated, kViewDictionary);
            return MissingValue();
        }
        if (property == pShowingDiagram)
            return BooleanDesc(application->diagramVisible());
        if (property == pDictionaryView)
            return CodeDesc(typeEnumerated, application->showingDictionary() ? kViewDictionary : kViewExplorer);
        return CodeDesc(typeEnumerated, application->showingContainment() ? kHierarchyContainment : kHierarchyInheritance);
    }
    case pDictionaryFile: {
        auto* application = qobject_cast<ApplicationViewer*>(dictionary);
        if (!application || application->fileName().isEmpty())
            return MissingValue();
        // The file URL is percent-encoded, so a space in the path becomes %20. The descriptor
        // takes the bytes by length, without a terminating zero.
        const QByteArray url = QUrl::fromLocalFile(application->fileName()).toEncoded();
        CAEDesc desc;
        desc.Set(typeFileURL, url.constData(), Size(url.size()));
        return desc;
    }
    default:
        NoSuchProperty();
    }
}

// The scripting additions window always shows its dictionary without a class diagram: a script
// may set what it already shows; asking for the diagram, the explorer or a hierarchy is refused
// in words rather than answered with a success that changes nothing.
void SetAdditionsWindowViewProperty(QWidget* window, DescType property, const AEDesc& value)
{
    if (property == pShowingDiagram) {
        // Turning off a diagram that is not there already holds, so it succeeds. Turning it on
        // goes to the refusal at the end, as does a hierarchy of either kind, whose value is not
        // even read.
        if (!BooleanOfValue(value))
            return;
    } else if (property == pDictionaryView) {
        const FourCharCode code = CodeOfValue(value);
        if (code != kViewExplorer)
            return;  // the dictionary, or a code a setter does not know
        Fail(kNotModifiable, QStringLiteral("The dictionary window “%1” cannot show the explorer: the scripting "
                                            "additions have no live objects to explore.")
                                 .arg(WindowName(window)));
    }
    Fail(kNotModifiable,
         QStringLiteral("The dictionary window “%1” has no class diagram.").arg(WindowName(window)));
}

// Sets one property; the value is read (and refused when of the wrong kind) before anything
// changes.
void SetPropertyValue(QWidget* window, DescType property, const AEDesc& value)
{
    switch (property) {
    case pClass: case pName: case pID: case pIndex: case pDocument: case pSearchResultsVisible: case pDictionaryFile:
    case pAllProperties:
        // Called only for its refusal: when the window lacks the property, this leaves with no
        // such object before the next line can answer that it cannot be modified.
        PropertyValue(window, property);  // a property the window lacks is no object
        Fail(kNotModifiable);
    case pBounds: {
        const QList<SInt32> bounds = IntegerListOfValue(value, 4);
        // Zero or negative width or height is refused before the window is touched. {100, 50, 500,
        // 350} passes and becomes a size of 400 by 300, the inverse of the reading above.
        if (bounds[2] <= bounds[0] || bounds[3] <= bounds[1])
            Fail(errAEWrongDataType);
        window->setGeometry(bounds[0], bounds[1], bounds[2] - bounds[0], bounds[3] - bounds[1]);
        return;
    }
    case pVisible:
        // Hiding a window also takes it out of WindowsOfKind, so it is then no longer an element
        // that scripts can find there.
        window->setVisible(BooleanOfValue(value));
        return;
    case pZoomed: {
        const bool zoomed = BooleanOfValue(value);
        if (auto* zoomable = qobject_cast<AppKit::Window*>(window)) {
            zoomable->setZoomed(zoomed);
            return;
        }
        // Only the one state bit is added or removed. The others stay, so a maximized window that
        // is minimized by the case below keeps its maximized bit for when it is restored.
        window->setWindowState(zoomed ? (window->windowState() | Qt::WindowMaximized)
                                      : (window->windowState() & ~Qt::WindowMaximized));
        return;
    }
    case pMiniaturized: {
        const bool miniaturized = BooleanOfValue(value);
        window->setWindowState(miniaturized ? (window->windowState() | Qt::WindowMinimized)
                                            : (window->windowState() & ~Qt::WindowMinimized));
        return;
    }
    case pToolbarVisible: {
        AppKit::Toolbar* toolbar = ToolbarOf(window);
        if (!toolbar)
            NoSuchProperty();
        toolbar->setVisible(BooleanOfValue(value));
        return;
    }
    default:
        break;
    }
    // As in PropertyValue, monitor properties are tried before the dictionary test. False means
    // the property is not one of these.
    if (SetMonitorWindowProperty(window, property, value))
        return;
    DictionaryViewer* dictionary = DictionaryOf(window);
    if (!dictionary)
        NoSuchProperty();
    switch (property) {
    case pSearchString: dictionary->setSearchString(TextOfValue(value)); return;
    case pSearchOptions: {
        // The whole list is read first, so a bad item is refused with the options unchanged.
        const UInt32 options = SearchOptionsOfValue(value);
        // The list replaces all twelve low bits and does not add to them. With 0x1005 set, a list
        // of 'eX12' gives 0x1000 | 0x2 = 0x1002: the old options go and the match mode above them
        // stays.
        dictionary->setSearchOptions((dictionary->searchOptions() & ~kScriptableOptionBits) | options);
        return;
    }
    case pShowAECodes: dictionary->setShowAECodes(BooleanOfValue(value)); return;
    case pShowExtraDocumentation: dictionary->setShowExtraDocumentation(BooleanOfValue(value)); return;
    case pShowInheritedElements: dictionary->setShowInheritedElements(BooleanOfValue(value)); return;
    case pShowInheritedProperties: dictionary->setShowInheritedProperties(BooleanOfValue(value)); return;
    case pShowingDiagram:
    case pDictionaryView:
    case pDictionaryHierarchy: {
        auto* application = qobject_cast<ApplicationViewer*>(dictionary);
        if (!application) {
            SetAdditionsWindowViewProperty(window, property, value);
            return;
        }
        if (property == pShowingDiagram) {
            application->setDiagramVisible(BooleanOfValue(value));
            return;
        }
        // Codes a setter does not know are ignored.
        const FourCharCode code = CodeOfValue(value);
        if (property == pDictionaryView && code == kViewExplorer && !application->canShowExplorer()) {
            // As the window's disabled Explorer button: only an application whose dictionary
            // has an application class (or asks for one) has live objects to explore.
            Fail(kNotModifiable, QStringLiteral("The dictionary window “%1” cannot show the explorer: only an application "
                                                "whose dictionary describes its objects can be explored.")
                                     .arg(WindowName(window)));
        }
        if (property == pDictionaryView && (code == kViewDictionary || code == kViewExplorer))
            application->setShowingDictionary(code == kViewDictionary);
        else if (property == pDictionaryHierarchy && (code == kHierarchyContainment || code == kHierarchyInheritance))
            application->setShowingContainment(code == kHierarchyContainment);
        return;
    }
    case pTextScale: {
        const double scale = RealOfValue(value);
        // A scale must be greater than zero; anything else is refused before the web view sees it.
        if (scale <= 0)
            Fail(errAEWrongDataType);
        dictionary->webView()->setTextSizeMultiplier(scale);
        return;
    }
    default:
        NoSuchProperty();
    }
}

// The answer for each window, as one value for a single window's specifier or as a list.
CAEDesc Answers(const QList<QWidget*>& windows, bool single, const std::function<CAEDesc(QWidget*)>& answer)
{
    // Both tests are needed. A specifier for every window answers a list even when just one window
    // is open, and a single specifier that finds nothing gives an empty list.
    if (single && windows.size() == 1)
        return answer(windows.first());
    CAEDesc list;
    FailOSErr(AECreateList(nullptr, 0, false, &list));
    for (QWidget* window : windows) {
        const CAEDesc value = answer(window);
        FailOSErr(AEPutDesc(&list, 0, &value));
    }
    return list;
}

// Whether a specifier names one object (by index, name, id) rather than several.
bool NamesOne(const AEDesc& specifier)
{
    DescType form = 0, actual = 0;
    Size size = 0;
    // A descriptor without a key form is taken to name one object.
    if (AEGetKeyPtr(&specifier, keyAEKeyForm, typeEnumerated, &actual, &form, sizeof form, &size) != noErr)
        return true;
    if (form == formRange || form == FOUR_CHAR_CODE("test"))
        return false;
    // Position covers both numbers and ordinals. `window 2` has a number as its key and names one,
    // as does an ordinal such as first, while `every window` carries the ordinal kAEAll and names
    // several. Only the outermost specifier is looked at, not its containers.
    if (form == formAbsolutePosition) {
        CAEDesc key;
        if (AEGetKeyDesc(&specifier, keyAEKeyData, typeWildCard, &key) == noErr && key.GetType() == typeAbsoluteOrdinal) {
            FourCharCode ordinal = 0;
            AEGetDescData(&key, &ordinal, sizeof ordinal);
            return ordinal != kAEAll;
        }
    }
    return true;
}

// Serves a window itself or a property of windows. A window can be got, which answers its
// specifier, but not set. For a property, the windows come from the container of the property
// specifier. Everything not about a window class returns kNotServed before any specifier is
// evaluated.
OSErr HandleGetOrSet(const ScriptingEvent& request, AppleEvent* reply, bool set)
{
    const CAEDesc* direct = request.direct();
    if (!direct)
        return kNotServed;
    const DescType property = request.property();
    if (!request.isPropertySpecifier()) {
        if (set || !IsWindowClass(request.directClass()))
            return kNotServed;
        // A window itself answers its own specifier, by unique ID.
        PutResult(reply, Answers(WindowsOf(*direct), NamesOne(*direct), WindowSpecifier));
        return noErr;
    }
    if (!IsWindowClass(request.propertyContainerClass()))
        return kNotServed;
    const CAEDesc& container = request.propertyContainer();
    const QList<QWidget*> windows = WindowsOf(container);
    if (!set) {
        PutResult(reply, Answers(windows, NamesOne(container),
                                 [property](QWidget* window) { return PropertyValue(window, property); }));
        return noErr;
    }
    // The value is fetched once, before the loop, so an event without one is refused with no
    // window changed.
    CAEDesc value;
    if (!Parameter(request.event(), keyAEData, value))
        Fail(errAEParamMissed);
    for (QWidget* window : windows)
        SetPropertyValue(window, property, value);
    return noErr;
}

// Closes the window as its close box does: a script document's window asks to save its changes
// unless 'saving no' is given; a running script's window does not close. 'saving yes' on the
// window of a script document closes that document as 'close document … saving yes' does.
OSErr HandleClose(const AppleEvent* event, AppleEvent* reply)
{
    CAEDesc direct;
    if (!Parameter(event, keyDirectObject, direct) || !IsWindowClass(DesiredClass(direct)))
        return kNotServed;
    const QList<QWidget*> windows = WindowsOf(direct);
    CAEDesc saving;
    // Without the parameter the window asks, as its close box would.
    FourCharCode savingCode = FOUR_CHAR_CODE("ask ");
    if (Parameter(event, kSaveOptions, saving)) {
        savingCode = CodeOfValue(saving);
        if (savingCode != FOUR_CHAR_CODE("yes ") && savingCode != FOUR_CHAR_CODE("no  ")
            && savingCode != FOUR_CHAR_CODE("ask "))
            Fail(errAEWrongDataType);
    }
    // All windows are checked before the first is closed, so one running or paused script refuses
    // the whole event and leaves every window open.
    for (QWidget* window : windows) {
        ScriptDocumentBase* document = ScriptDocumentOf(window);
        if (document && document->state() != kStateStopped)
            Fail(DocumentScripting::kDocumentNotStopped, QStringLiteral("Cannot close a running script."));
    }
    if (savingCode == FOUR_CHAR_CODE("yes ") && windows.size() == 1 && ScriptDocumentOf(windows.first())) {
        // The same event, naming the window's document.
        CAEDesc forDocument, document;
        // The incoming event is const, so a copy gets the new direct object. Its other parameters,
        // including 'saving yes', travel along unchanged. The copy is a local that lives until the
        // dispatch below has returned, while the answer goes into the caller's reply.
        FailOSErr(AEDuplicateDesc(event, &forDocument));
        MakeDocumentSpecifier(ScriptDocumentOf(windows.first()), &document);
        FailOSErr(AEPutParamDesc(&forDocument, keyDirectObject, &document));
        return DocumentScripting::DispatchDocumentEvent(ScriptingEvent(&forDocument), reply);
    }
    for (QWidget* window : windows) {
        ScriptDocumentBase* document = ScriptDocumentOf(window);
        // With 'saving no' the document is closed directly, which goes around the question about
        // changes that performClose may bring up.
        if (document && savingCode == FOUR_CHAR_CODE("no  ")) {
            document->close();
        } else if (auto* kitWindow = qobject_cast<AppKit::Window*>(window)) {
            kitWindow->performClose(nullptr);
        } else {
            window->close();
        }
    }
    return noErr;
}

}  // namespace

// Gives code outside this file the same ID-based specifier that getting a window answers.
CAEDesc SpecifierOfWindow(QWidget* window)
{
    return WindowSpecifier(window);
}

// Gives an object a number at its first request and the same one after that. Numbers start at 1
// and go up across all kinds of object, so they are not reused during a run. The table is not
// locked.
SInt32 UniqueID(QObject* object)
{
    static QHash<QObject*, SInt32> ids;
    static SInt32 next = 1;
    auto it = ids.find(object);
    if (it == ids.end()) {
        it = ids.insert(object, next++);
        // The entry must go when the object dies. A later object may be allocated at the same
        // address and would otherwise inherit the dead one's number.
        QObject::connect(object, &QObject::destroyed, [object] { ids.remove(object); });
    }
    return it.value();
}

// Windows draw from the same counter as other objects, so a window's ID says nothing about its
// order among the windows.
SInt32 WindowUniqueID(QWidget* window)
{
    return UniqueID(window);
}

// Registers one element list per window class. The lists are not stored: WindowsOfKind runs anew
// at each request, so windows opened or closed in between are taken into account.
void InstallWindowElements()
{
    const struct {
        const char* key;
        DescType kind;
    } lists[] = {
        {"orderedWindows", kClassWindow},
        {"orderedScriptWindows", kClassScriptWindow},
        {"orderedDictionaryWindows", kClassDictionaryWindow},
        {"orderedScriptingAdditionWindows", kClassAdditionsWindow},
        {"orderedViewerWindows", kClassViewerWindow},
        {"orderedEventLogWindows", kClassEventLogWindow},
    };
    for (const auto& list : lists) {
        // The closure outlives this function and its local table, so it must hold its own copy of
        // the kind. The static casts in the closures below rest on WindowsOfKind returning nothing
        // but widgets.
        const DescType kind = list.kind;
        Scripting::SetApplicationElementProvider(
            QString::fromLatin1(list.key),
            {[kind] { return WindowsOfKind(kind); },
             [](QObject* object) { return WindowName(static_cast<QWidget*>(object)); },
             [](QObject* object) { return WindowUniqueID(static_cast<QWidget*>(object)); }, nullptr,
             [](QObject* object, DescType property, AEDesc* value) {
                 return ValueInto(value, [&] { return PropertyValue(static_cast<QWidget*>(object), property); });
             }});
    }
}

// Entry point for events of the core suite; any other suite or event ID gives kNotServed, which
// leaves the event to another handler. Get, set and close run inside Answering because they can
// leave midway through Fail. Count and make pass their work on and return its result directly.
OSErr DispatchWindowEvent(const ScriptingEvent& request, AppleEvent* reply)
{
    if (request.eventClass() != kAECoreSuite)
        return kNotServed;
    const AppleEvent* event = request.event();
    const AEEventID eventID = request.eventID();
    if (eventID == kAEGetData || eventID == kAESetData)
        return Answering(reply, [&] { return HandleGetOrSet(request, reply, eventID == kAESetData); });
    if (eventID == FOUR_CHAR_CODE("clos"))
        return Answering(reply, [&] { return HandleClose(event, reply); });
    if (eventID == kAECountElements)
        return CountApplicationElements(event, reply, IsWindowClass);
    if (eventID == kAECreateElement)
        return HandleMakeMonitorWindow(event, reply);
    return kNotServed;
}

}  // namespace WindowScripting
