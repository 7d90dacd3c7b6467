#include "Application/Scripting/DocumentScripting.h"

#include "AppKit/DocumentController.h"
#include "AppKit/Sheets.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEObjects.h"
#include "Application/AppleEventHandlers.h"
#include "Application/RefusalWords.h"
#include "Application/Scripting/ApplicationScripting.h"
#include "Application/Scripting/ScriptingEvent.h"
#include "Application/Scripting/ScriptingValues.h"
#include "Application/Scripting/TextScripting.h"
#include "CocoaAdditions/QVXAppleEventManagerAdditions.h"
#include "MacToolboxLib/CAEDesc.h"
#include "Scripting/Scripting.h"
#include "Application/Scripting/MonitorWindowScripting.h"
#include "Application/Scripting/StyleScripting.h"
#include "AppKit/Toolbar.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "MacToolboxLib/CFileSpec.h"
#include "PellamKit/Utilities/BrowserClasses/BrowserView.h"
#include "PellamKit/Utilities/ValueClasses/ExpressionsView.h"
#include "PellamKit/Utilities/ValueClasses/ResultView.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptExporter.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ExternalScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "languages/COSALanguage.h"
#include "monitors/Manifest.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/SelfAddressing.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

namespace DocumentScripting {

namespace {

using namespace ScriptingValues;

// Property codes of the document class (the program's terminology).
constexpr DescType pClass = FOUR_CHAR_CODE("pcls");
constexpr DescType pAllProperties = FOUR_CHAR_CODE("pALL");
constexpr DescType pText = FOUR_CHAR_CODE("ctxt");
constexpr DescType pModified = FOUR_CHAR_CODE("imod");
constexpr DescType pCompiled = FOUR_CHAR_CODE("asCP");
constexpr DescType pDebuggerState = FOUR_CHAR_CODE("asDB");
constexpr DescType pFileKind = FOUR_CHAR_CODE("asFK");
constexpr DescType pLastResult = FOUR_CHAR_CODE("asLR");
constexpr DescType pLastErrorNumber = FOUR_CHAR_CODE("asEN");
constexpr DescType pLastErrorMessage = FOUR_CHAR_CODE("asEM");
constexpr DescType pLastErrorRange = FOUR_CHAR_CODE("asER");
constexpr DescType pFile = FOUR_CHAR_CODE("TLfu");
constexpr DescType pDescription = FOUR_CHAR_CODE("dscr");
constexpr DescType pDebuggingEnabled = FOUR_CHAR_CODE("asDE");
constexpr DescType pRecordable = FOUR_CHAR_CODE("asRc");
constexpr DescType pHasIdleHandler = FOUR_CHAR_CODE("asHI");
constexpr DescType pHasQuitHandler = FOUR_CHAR_CODE("asHQ");
constexpr DescType pHasOpenHandler = FOUR_CHAR_CODE("asHO");
constexpr DescType pSelection = FOUR_CHAR_CODE("asSL");
constexpr DescType pSupportsRunOnly = FOUR_CHAR_CODE("asRO");
constexpr DescType pSupportsAppleEvents = FOUR_CHAR_CODE("asAE");
constexpr DescType pLastErrorExpectedType = FOUR_CHAR_CODE("asET");
constexpr DescType pLastErrorOffendingObject = FOUR_CHAR_CODE("asEO");
constexpr DescType pLastErrorApplication = FOUR_CHAR_CODE("asEA");
constexpr DescType pLastErrorPartialResult = FOUR_CHAR_CODE("asEP");
// What the compiled script uses: the manifest record ('__MF') and its XML report.
constexpr DescType pManifest = FOUR_CHAR_CODE("asMF");
constexpr DescType pManifestXML = FOUR_CHAR_CODE("asMX");
// The document's window and what it shows.
constexpr DescType pWindow = FOUR_CHAR_CODE("cwin");
constexpr DescType pToolbarVisible = FOUR_CHAR_CODE("asTV");
constexpr DescType pShowResults = FOUR_CHAR_CODE("asSR");
constexpr DescType pResultDisplayFormat = FOUR_CHAR_CODE("asRD");
constexpr DescType pResultPrettyPrint = FOUR_CHAR_CODE("rsPP");
constexpr DescType pResultShowSpaces = FOUR_CHAR_CODE("rsSp");
constexpr DescType pResultShowTabStops = FOUR_CHAR_CODE("rsTS");
constexpr DescType pResultShowInvisibles = FOUR_CHAR_CODE("rsIv");
constexpr DescType pResultWrapLines = FOUR_CHAR_CODE("rsWL");
constexpr DescType pExpressionsWidth = FOUR_CHAR_CODE("asXW");
constexpr DescType pVariablesWidth = FOUR_CHAR_CODE("asVW");
constexpr DescType pResultsHeight = FOUR_CHAR_CODE("asRH");
constexpr DescType pStackHeight = FOUR_CHAR_CODE("asSH");
constexpr DescType pVariablesHeight = FOUR_CHAR_CODE("asVH");
constexpr DescType pExpressionsHeight = FOUR_CHAR_CODE("asXH");
// The script's context, language, default target and compiled form.
constexpr DescType pParentScript = FOUR_CHAR_CODE("asPS");
constexpr DescType pLanguage = FOUR_CHAR_CODE("asLg");
constexpr DescType pDefaultTarget = FOUR_CHAR_CODE("asDT");
constexpr DescType pCompiledScript = FOUR_CHAR_CODE("asSc");

constexpr DescType kClassDocument = FOUR_CHAR_CODE("docu");
constexpr AEKeyword kSaveOptions = FOUR_CHAR_CODE("savo");
constexpr AEKeyword kFileParameter = FOUR_CHAR_CODE("kfil");
constexpr AEKeyword kFileTypeParameter = FOUR_CHAR_CODE("fltp");
constexpr AEKeyword kShowErrorsParameter = FOUR_CHAR_CODE("asSE");
constexpr AEKeyword kLineEndingsParameter = FOUR_CHAR_CODE("asLe");
constexpr AEKeyword kStayOpenParameter = FOUR_CHAR_CODE("asSt");
constexpr AEKeyword kShowStartupParameter = FOUR_CHAR_CODE("asSu");
constexpr AEKeyword kRunOnlyParameter = FOUR_CHAR_CODE("asRn");
constexpr FourCharCode kSaveYes = FOUR_CHAR_CODE("yes ");
constexpr FourCharCode kSaveNo = FOUR_CHAR_CODE("no  ");
constexpr FourCharCode kSaveAsk = FOUR_CHAR_CODE("ask ");

// The file a command's file parameter names: a file URL, a file reference, an alias or a POSIX
// file, or a text that is a whole path (a file URL, a POSIX path from the root, an HFS-style
// path from the root volume), all as the file-system coercion to a file URL reads them. Any
// other value, a name or a relative path among them, names no place and is refused with -1703:
// it is never taken to lie in the program's working folder.
QUrl FileOfValue(const AEDesc& value)
{
    if (value.descriptorType == typeAEList || value.descriptorType == typeAERecord
        || value.descriptorType == typeObjectSpecifier)
        Fail(errAEWrongDataType);
    CAEDesc coerced;
    if (AECoerceDesc(&value, typeFileURL, &coerced) != noErr)
        Fail(errAEWrongDataType);
    QByteArray bytes(qsizetype(AEGetDescDataSize(&coerced)), Qt::Uninitialized);
    AEGetDescData(&coerced, bytes.data(), Size(bytes.size()));
    const QUrl url = QUrl::fromEncoded(bytes);
    if (!url.isValid() || !url.isLocalFile() || !QDir::isAbsolutePath(url.toLocalFile()))
        Fail(errAEWrongDataType);
    return url;
}

// The open script documents the specifier names, in element order: one for a specifier of a
// single document, any number (none too) for every document, a range or a test, which sets
// `several`. -1728 when it names something that is not an open script document, the
// resolver's status otherwise.
QList<ScriptDocumentBase*> NamedScriptDocuments(const AEDesc& specifier, bool* several)
{
    if (specifier.descriptorType != typeObjectSpecifier)
        Fail(errAEWrongDataType);
    QList<QObject*> objects;
    const OSErr err = Scripting::ObjectsByEvaluatingSpecifier(specifier, objects, several);
    if (err == kNotServed)
        Fail(errAENoSuchObject);
    if (err != noErr)
        Fail(err);
    if (!*several && objects.size() != 1)
        Fail(errAENoSuchObject);
    QList<ScriptDocumentBase*> documents;
    for (QObject* object : objects) {
        auto* document = qobject_cast<ScriptDocumentBase*>(object);
        if (!document || document->isClosed())
            Fail(errAENoSuchObject);
        documents.append(document);
    }
    return documents;
}

// Carries out the command on each document the specifier names, in order. A command
// that `answers` gives the answer of `perDocument` for one document, and a list of the answers,
// in order, for several. A refusal ends the command at the document it concerns.
OSErr ForEachNamedDocument(const AEDesc& specifier, AppleEvent* reply, bool answers,
                           const std::function<CAEDesc(ScriptDocumentBase*)>& perDocument)
{
    bool several = false;
    const QList<ScriptDocumentBase*> documents = NamedScriptDocuments(specifier, &several);
    CAEDesc list;
    if (answers && several)
        FailOSErr(AECreateList(nullptr, 0, false, &list));
    for (ScriptDocumentBase* document : documents) {
        const CAEDesc answer = perDocument(document);
        if (answers && !several)
            PutResult(reply, answer);
        else if (answers)
            FailOSErr(AEPutDesc(&list, 0, &answer));
    }
    if (answers && several)
        PutResult(reply, list);
    return noErr;
}

OSErr ForEachDirectDocument(const AppleEvent* event, AppleEvent* reply, bool answers,
                            const std::function<CAEDesc(ScriptDocumentBase*)>& perDocument)
{
    CAEDesc direct;
    if (!Parameter(event, keyDirectObject, direct))
        Fail(errAEParamMissed);
    return ForEachNamedDocument(direct, reply, answers, perDocument);
}

// Whether the event's direct parameter is a property specifier of a document.
bool IsDocumentPropertySpecifier(const ScriptingEvent& request)
{
    return request.isPropertySpecifier() && request.propertyContainerClass() == kClassDocument;
}

// Whether the event being handled comes from a script the program itself runs.
bool IsAddressedToThisProcess(const AppleEvent* event)
{
    CAEDesc address;
    if (AEGetAttributeDesc(event, keyAddressAttr, typeWildCard, &address) != noErr)
        return false;
    return IsAddressedToSelf(address);
}

// Properties -----------------------------------------------------------------------------------

CAEDesc LastErrorMessage(const ScriptModel* model)
{
    const CAEDesc& message = model->errorMessage();
    if (model->errorNumber() == 0 || message.GetType() == typeNull)
        return {};
    CAEDesc copy;
    copy.Copy(&message);
    return copy;
}

// A copy of one descriptor of the last error; missing value without an error or without that
// descriptor ("" given with the error is a value like any other).
CAEDesc LastErrorDetail(const ScriptModel* model, const CAEDesc& (ScriptModel::*detail)() const)
{
    if (!model || model->errorNumber() == 0)
        return MissingValue();
    const CAEDesc& value = (model->*detail)();
    if (value.GetType() == typeNull)
        return MissingValue();
    CAEDesc copy;
    copy.Copy(&value);
    return copy;
}

CAEDesc PropertyValue(ScriptDocumentBase* document, DescType property);
void SetSelection(ScriptDocumentBase* document, const AEDesc& value);

// The document's window: its first window controller's.
QWidget* DocumentWindow(ScriptDocumentBase* document)
{
    const auto controllers = document->windowControllers();
    return controllers.isEmpty() ? nullptr : controllers.first()->window();
}

AppKit::Toolbar* DocumentToolbar(ScriptDocumentBase* document)
{
    auto* window = qobject_cast<AppKit::Window*>(DocumentWindow(document));
    if (!window || !window->toolbar())
        Fail(errAENoSuchObject);
    return window->toolbar();
}

ResultView* DocumentResultView(ScriptDocumentBase* document)
{
    ResultView* view = document->resultPanes().resultView();
    if (!view)
        Fail(errAENoSuchObject);
    return view;
}

// The document, when its result drawer has the four panes (result, stack, variables,
// expressions), top to bottom. Every script window has them, a script handed over for
// debugging included.
ScriptDocumentBase* DocumentWithPanes(ScriptDocumentBase* document)
{
    ResultDrawerSplitView* panes = document->resultDrawerPart().resultSplitView();
    if (!panes || panes->count() < 4)
        Fail(errAENoSuchObject);
    return document;
}

int PaneOfProperty(DescType property)
{
    switch (property) {
    case pResultsHeight: return 0;
    case pStackHeight: return 1;
    case pVariablesHeight: return 2;
    default: return 3;
    }
}

BrowserView* ColumnView(ScriptDocumentBase* document, DescType property)
{
    BrowserView* view = property == pVariablesWidth ? document->variablesOutline().view()
                                                     : static_cast<BrowserView*>(document->resultPanes().expressionsView());
    if (!view)
        Fail(errAENoSuchObject);
    return view;
}

// The result pane's form: 'best' 0, 'kSRC' 1, 'avAP' 2.
constexpr FourCharCode kDisplayFormats[] = {FOUR_CHAR_CODE("best"), FOUR_CHAR_CODE("kSRC"), FOUR_CHAR_CODE("avAP")};

// The default target as a file URL; missing value without one or when it names no file.
CAEDesc DefaultTargetValue(ScriptDocumentBase* document)
{
    if (!document->hasDefaultTarget())
        return MissingValue();
    CAEDesc url;
    if (AECoerceDesc(&document->defaultTargetDesc(), typeFileURL, &url) != noErr)
        return MissingValue();
    return url;
}

// Sets the default target as the user's choice in the toolbar menu does; missing value clears
// it. A file that does not exist is refused with -43 and the document keeps the target it has.
void SetDefaultTarget(ScriptDocumentBase* document, const AEDesc& value)
{
    if (value.descriptorType == typeType || value.descriptorType == typeNull) {
        CAEDesc none;
        document->changeDefaultTarget(none);
        return;
    }
    const QUrl url = FileOfValue(value);
    const QString path = url.toLocalFile();
    if (!QFileInfo::exists(path))
        Fail(fnfErr, QStringLiteral("The default target “%1” does not exist.").arg(path));
    CFileSpec file;
    try {
        file = CFileSpec(url);
    } catch (long status) {
        Fail(OSErr(status), QStringLiteral("The default target “%1” cannot be used.").arg(path));
    }
    CAEDesc target;
    target.Set(typeFSRef, static_cast<const FSRef*>(&file), sizeof(FSRef));
    document->changeDefaultTarget(target);
}

CAEDesc CompiledScriptValue(ScriptDocumentBase* document)
{
    ScriptModel* model = document->scriptModel();
    if (!model || model->scriptID() == kOSANullScript)
        return MissingValue();
    SOSAThreadLocker locker;
    CAEDesc script;
    model->compiledScript().Get(script, typeWildCard, kOSAModeNull);
    return script;
}

// The manifest of the document's compiled script as its record or its XML report; missing
// value when the script is no AppleScript (it has none). A script that does not compile is
// refused as a run of it is (-1753), so that the caller can tell it from a script that uses
// nothing; the user's stop of the compile is -128. Failing statuses are thrown.
CAEDesc ManifestValue(ScriptDocumentBase* document, bool xml)
{
    const std::unique_ptr<Manifest> manifest = document->runMonitors().generateManifest();
    if (!manifest) {
        if (!document->isAppleScript())
            return MissingValue();
        const ScriptModel* model = document->scriptModel();
        const OSErr error = model ? OSErr(model->errorNumber()) : noErr;
        if (error == userCanceledErr || error == errAEWaitCanceled)
            Fail(userCanceledErr);
        Fail(errOSAScriptError, QStringLiteral("The script of “%1” doesn’t compile.").arg(document->displayName()));
    }
    if (xml) {
        std::ostringstream report;
        manifest->WriteXML(report);
        const std::string bytes = report.str();
        CAEDesc text;
        text.Set(typeUTF8Text, bytes.data(), Size(bytes.size()));
        return text;
    }
    CAEDesc record;
    manifest->GetManifestRecord(record);
    return record;
}

// The 'properties' record: every property the dictionary gives documents, each as a plain get
// of it answers (the selection and the last error range as their text). The manifest and its
// report are left out: reading them compiles the script and shows a compile error to the user,
// which looking at a document must not do. A property the document lacks (the panes of a
// document without a script window) is left out too.
CAEDesc AllProperties(ScriptDocumentBase* document)
{
    return PropertiesRecord(DeclaredProperties(kClassDocument), [document](DescType property) {
        switch (property) {
        case pManifest:
        case pManifestXML:
            Fail(errAENoSuchObject);
        case FOUR_CHAR_CODE("pidx"):
        case FOUR_CHAR_CODE("ID  "): {
            CAEDesc value;
            if (const OSErr err = Scripting::ElementModelValue(kClassDocument, document, property, &value))
                Fail(err);
            return value;
        }
        case pSelection: {
            int start = 0, end = 0;
            document->selectedRange(start, end);
            return TextScripting::RangeInRequestedForm(document, start, end - start, 0, nullptr);
        }
        default:
            return PropertyValue(document, property);
        }
    });
}

CAEDesc PropertyValue(ScriptDocumentBase* document, DescType property)
{
    ScriptModel* model = document->scriptModel();
    switch (property) {
    case pClass:
        return CodeDesc(typeType, kClassDocument);
    case FOUR_CHAR_CODE("pnam"):
        return TextDesc(document->displayName());
    case pAllProperties:
        return AllProperties(document);
    case pText:
        return TextDesc(document->sourceString());
    case pModified:
        return BooleanDesc(document->isDocumentEdited());
    case pCompiled:
        return BooleanDesc(document->isCompiled());
    case pDebuggerState:
        return CodeDesc(typeEnumerated, DebuggerStateCode(document->state()));
    case pFileKind:
        return CodeDesc(typeEnumerated, ScriptTypeCode(document->scriptType()));
    case pFile: {
        if (document->fileName().isEmpty())
            return MissingValue();
        const QByteArray url = QUrl::fromLocalFile(document->fileName()).toEncoded();
        CAEDesc desc;
        desc.Set(typeFileURL, url.constData(), Size(url.size()));
        return desc;
    }
    case pDescription:
        return TextDesc(document->scriptDescription());
    case pDebuggingEnabled:
        return BooleanDesc(document->isDebuggable());
    case pRecordable:
        return BooleanDesc(document->isRecordable());
    case pHasIdleHandler:
        return BooleanDesc(document->hasIdleHandler());
    case pHasQuitHandler:
        return BooleanDesc(document->hasQuitHandler());
    case pHasOpenHandler:
        return BooleanDesc(document->hasOpenHandler());
    case pSupportsRunOnly:
        return BooleanDesc(document->language() && document->language()->SupportsExportRunOnly());
    case pSupportsAppleEvents:
        return BooleanDesc(document->language() && document->language()->SupportsAppleEvents());
    case pLastErrorExpectedType:
        return LastErrorDetail(model, &ScriptModel::errorExpectedType);
    case pLastErrorOffendingObject:
        return LastErrorDetail(model, &ScriptModel::errorOffendingObject);
    case pLastErrorApplication:
        return LastErrorDetail(model, &ScriptModel::errorApp);
    case pLastErrorPartialResult:
        return LastErrorDetail(model, &ScriptModel::errorPartialResult);
    case pLastResult: {
        if (!model || !model->hasResult())
            return MissingValue();
        CAEDesc result = model->resultDesc(typeWildCard);
        if (!result.HasData() && result.GetType() == typeNull)
            return MissingValue();
        return result;
    }
    case pManifest:
    case pManifestXML:
        return ManifestValue(document, property == pManifestXML);
    case pWindow: {
        QWidget* window = DocumentWindow(document);
        return window ? WindowScripting::SpecifierOfWindow(window) : MissingValue();
    }
    case pToolbarVisible:
        return BooleanDesc(DocumentToolbar(document)->isVisible());
    case pShowResults:
        return BooleanDesc(document->resultDrawerVisible());
    case pResultDisplayFormat: {
        const int mode = DocumentResultView(document)->desiredView();
        return CodeDesc(typeEnumerated, kDisplayFormats[mode == 1 || mode == 2 ? mode : 0]);
    }
    case pResultPrettyPrint: return BooleanDesc(DocumentResultView(document)->prettyPrint());
    case pResultShowSpaces: return BooleanDesc(DocumentResultView(document)->showSpaces());
    case pResultShowTabStops: return BooleanDesc(DocumentResultView(document)->showTabStops());
    case pResultShowInvisibles: return BooleanDesc(DocumentResultView(document)->showInvisibles());
    case pResultWrapLines: return BooleanDesc(DocumentResultView(document)->wrapLines());
    case pExpressionsWidth:
    case pVariablesWidth:
        return RealDesc(ColumnView(document, property)->columnWidth(0));
    case pResultsHeight:
    case pStackHeight:
    case pVariablesHeight:
    case pExpressionsHeight:
        return RealDesc(DocumentWithPanes(document)->resultDrawerPart().resultPaneHeights().value(PaneOfProperty(property)));
    case pParentScript: {
        ScriptDocumentBase* parent = document->parentScript();
        if (!parent || parent->isClosed())
            return MissingValue();
        CAEDesc specifier;
        MakeDocumentSpecifier(parent, &specifier);
        return specifier;
    }
    case pLanguage:
        return document->language() ? StyleScripting::LanguageSpecifier(document->language()) : MissingValue();
    case pDefaultTarget:
        return DefaultTargetValue(document);
    case pCompiledScript:
        return CompiledScriptValue(document);
    case pLastErrorNumber:
        if (!model || model->errorNumber() == 0)
            return MissingValue();
        return IntegerDesc(SInt32(model->errorNumber()));
    case pLastErrorMessage: {
        CAEDesc message = model ? LastErrorMessage(model) : CAEDesc();
        if (message.GetType() == typeNull)
            return MissingValue();
        return message;
    }
    case pLastErrorRange: {
        // The source the last error points at, as text.
        if (!model || LastErrorMessage(model).GetType() == typeNull)
            return MissingValue();
        long start = 0, end = 0;
        model->errorRange(start, end);
        const QString source = document->sourceString();
        start = qBound(0L, start, long(source.size()));
        end = qBound(start, end, long(source.size()));
        return TextDesc(source.mid(start, end - start));
    }
    default:
        Fail(errAENoSuchObject);
    }
}

void SetProperty(ScriptDocumentBase* document, DescType property, const AEDesc& value)
{
    switch (property) {
    case pText: {
        const QString text = TextOfValue(value);
        TextScripting::FailUnlessTextCanChange(document);
        document->setSourceString(text);
        return;
    }
    case pDescription:
        document->setScriptDescription(TextOfValue(value));
        return;
    case pSelection:
        SetSelection(document, value);
        return;
    case pDebuggingEnabled: {
        const bool enable = BooleanOfValue(value);
        COSALanguage* language = document->language();
        if (!language || !language->SupportsToggleDebugging())
            Fail(kNotModifiable);
        if (enable != document->isDebuggable())
            document->doToggleDebugging(document);
        return;
    }
    case pToolbarVisible:
        DocumentToolbar(document)->setVisible(BooleanOfValue(value));
        return;
    case pShowResults: {
        const bool show = BooleanOfValue(value);
        if (!document->resultDrawerPart().resultDrawer())
            Fail(kNotModifiable);
        if (show != document->resultDrawerVisible())
            document->doToggleResult(document);
        return;
    }
    case pResultDisplayFormat: {
        // Codes the pane does not know are ignored.
        const FourCharCode code = CodeOfValue(value);
        ResultView* view = DocumentResultView(document);
        for (int mode = 0; mode < 3; ++mode) {
            if (kDisplayFormats[mode] == code)
                view->setDesiredView(mode);
        }
        return;
    }
    case pResultPrettyPrint: DocumentResultView(document)->setPrettyPrint(BooleanOfValue(value)); return;
    case pResultShowSpaces: DocumentResultView(document)->setShowSpaces(BooleanOfValue(value)); return;
    case pResultShowTabStops: DocumentResultView(document)->setShowTabStops(BooleanOfValue(value)); return;
    case pResultShowInvisibles: DocumentResultView(document)->setShowInvisibles(BooleanOfValue(value)); return;
    case pResultWrapLines: DocumentResultView(document)->setWrapLines(BooleanOfValue(value)); return;
    case pExpressionsWidth:
    case pVariablesWidth: {
        const double width = RealOfValue(value);
        if (width < 0 || width > 100000)
            Fail(errAEWrongDataType);
        ColumnView(document, property)->setColumnWidth(0, int(width));
        return;
    }
    case pResultsHeight:
    case pStackHeight:
    case pVariablesHeight:
    case pExpressionsHeight: {
        const double height = RealOfValue(value);
        if (height < 0 || height > 100000)
            Fail(errAEWrongDataType);
        DocumentWithPanes(document)->resultDrawerPart().setResultPaneHeight(PaneOfProperty(property), height);
        return;
    }
    case pParentScript: {
        ScriptDocumentBase* parent = nullptr;
        if (value.descriptorType == typeObjectSpecifier) {
            bool several = false;
            const QList<ScriptDocumentBase*> named = NamedScriptDocuments(value, &several);
            if (named.size() != 1)
                Fail(errAEWrongDataType);
            parent = named.first();
        } else if (value.descriptorType != typeType && value.descriptorType != typeNull) {
            Fail(errAEWrongDataType);
        }
        // A parent that is this document or has it above it would make a loop.
        if (!document->setParentScript(parent))
            Fail(kNotModifiable);
        return;
    }
    case pLanguage: {
        COSALanguage* language = StyleScripting::LanguageOfSpecifier(value);
        if (document->state() != kStateStopped)
            Fail(kNotModifiable);
        if (language != document->language())
            document->setLanguage(language);
        return;
    }
    case pDefaultTarget:
        SetDefaultTarget(document, value);
        return;
    case pCompiledScript: {
        if (document->state() != kStateStopped)
            Fail(kNotModifiable);
        if (value.descriptorType != FOUR_CHAR_CODE("scpt"))
            Fail(errAEWrongDataType);
        SOSAThreadLocker locker;
        try {
            document->setScript(value);
        } catch (long status) {
            Fail(OSErr(status));
        }
        return;
    }
    case pFileKind: {
        // A code that is no file kind is ignored.
        const int type = ScriptTypeOfCode(CodeOfValue(value));
        if (type != 0)
            document->setScriptType(type);
        return;
    }
    case pClass: case FOUR_CHAR_CODE("pnam"): case FOUR_CHAR_CODE("pidx"): case FOUR_CHAR_CODE("ID  "):
    case pAllProperties: case pModified: case pCompiled: case pDebuggerState: case pLastResult:
    case pLastErrorNumber: case pLastErrorMessage: case pLastErrorRange: case pFile:
    case pRecordable: case pHasIdleHandler: case pHasQuitHandler: case pHasOpenHandler:
    case pSupportsRunOnly: case pSupportsAppleEvents: case pLastErrorExpectedType:
    case pLastErrorOffendingObject: case pLastErrorApplication: case pLastErrorPartialResult:
    case pManifest: case pManifestXML: case pWindow:
        Fail(kNotModifiable);
    default:
        Fail(errAENoSuchObject);
    }
}

// Selection ------------------------------------------------------------------------------------

// A text range as scripts give it: a list of exactly two integers, the 1-based offset of its
// first character and its length. Anything else is of the wrong kind.
void RangeOfValue(const AEDesc& value, long& location, long& length)
{
    if (value.descriptorType != typeAEList)
        Fail(errAEWrongDataType);
    long count = 0;
    if (AECountItems(&value, &count) != noErr || count != 2)
        Fail(errAEWrongDataType);
    long numbers[2] = {0, 0};
    for (long i = 1; i <= 2; ++i) {
        AEKeyword keyword = 0;
        DescType actual = 0;
        Size size = 0;
        SInt32 number = 0;
        AEDesc item{typeNull, nullptr};
        if (AEGetNthDesc(&value, i, typeWildCard, &keyword, &item) != noErr)
            Fail(errAEWrongDataType);
        const bool integer = item.descriptorType == typeSInt32 || item.descriptorType == FOUR_CHAR_CODE("shor");
        AEDisposeDesc(&item);
        if (!integer || AEGetNthPtr(&value, i, typeSInt32, &keyword, &actual, &number, sizeof number, &size) != noErr)
            Fail(errAEWrongDataType);
        numbers[i - 1] = number;
    }
    location = numbers[0];
    length = numbers[1];
}

// The selection in the form the request asks for: as a range (a point, which the reply marks
// with 'idas'), as the specifier of its source range, or as the selected text.
CAEDesc SelectionValue(ScriptDocumentBase* document, const AppleEvent* event, AppleEvent* reply)
{
    int start = 0, end = 0;
    document->selectedRange(start, end);
    return TextScripting::RangeInRequestedForm(document, start, end - start, ScriptingValues::RequestedType(event),
                                               reply);
}

// Text replaces the selection; a range selects that range of the source. A range must lie
// inside the text: it starts at 1 or later and ends at the text's end at most.
void SetSelection(ScriptDocumentBase* document, const AEDesc& value)
{
    // A piece of this document's source selects its range.
    if (value.descriptorType == typeObjectSpecifier) {
        if (!TextScripting::SelectSpecifiedPiece(document, value))
            Fail(kNotModifiable);
        return;
    }
    if (value.descriptorType == typeAEList) {
        long location = 0, length = 0;
        RangeOfValue(value, location, length);
        const long textLength = document->sourceString().size();
        if (location < 1 || length < 0 || location - 1 > textLength || length > textLength - (location - 1))
            Fail(errAEIllegalIndex);
        document->setSelectedRange(int(location - 1), int(location - 1 + length));
        return;
    }
    TextScripting::FailUnlessTextCanChange(document);
    document->insertSourceString(TextOfValue(value));
}

// The source the last error points at, in the form the request asks for; missing value
// without an error.
CAEDesc LastErrorRangeValue(ScriptDocumentBase* document, const AppleEvent* event, AppleEvent* reply)
{
    int location = 0, length = 0;
    if (!LastErrorRange(document, location, length))
        return MissingValue();
    return TextScripting::RangeInRequestedForm(document, location, length, ScriptingValues::RequestedType(event),
                                               reply);
}

// Commands -------------------------------------------------------------------------------------

OSErr HandleGet(const ScriptingEvent& request, AppleEvent* reply)
{
    const CAEDesc* direct = request.direct();
    if (!direct)
        return kNotServed;
    if (request.directClass() == kClassDocument) {
        // A document itself answers its own specifier, by unique ID.
        return ForEachNamedDocument(*direct, reply, true, [](ScriptDocumentBase* document) {
            CAEDesc specifier;
            MakeDocumentSpecifier(document, &specifier);
            return specifier;
        });
    }
    if (!IsDocumentPropertySpecifier(request))
        return kNotServed;
    const DescType property = request.property();
    // Index and unique ID are the element model's own answers.
    if (property == FOUR_CHAR_CODE("pidx") || property == FOUR_CHAR_CODE("ID  "))
        return kNotServed;
    const AppleEvent* event = request.event();
    return ForEachNamedDocument(request.propertyContainer(), reply, true, [&](ScriptDocumentBase* document) {
        if (property == pSelection)
            return SelectionValue(document, event, reply);
        if (property == pLastErrorRange)
            return LastErrorRangeValue(document, event, reply);
        return PropertyValue(document, property);
    });
}

OSErr HandleSet(const ScriptingEvent& request, AppleEvent*)
{
    if (!request.direct() || !IsDocumentPropertySpecifier(request))
        return kNotServed;
    CAEDesc value;
    if (!Parameter(request.event(), keyAEData, value))
        Fail(errAEParamMissed);
    const DescType property = request.property();
    return ForEachNamedDocument(request.propertyContainer(), nullptr, false, [&](ScriptDocumentBase* document) {
        SetProperty(document, property, value);
        return CAEDesc();
    });
}

OSErr HandleMake(const AppleEvent* event, AppleEvent* reply)
{
    CAEDesc kind, properties;
    if (!Parameter(event, keyAEObjectClass, kind))
        Fail(errAEParamMissed);
    if (kind.GetType() != typeType || CodeOfValue(kind) != kClassDocument)
        return kNotServed;
    // The initial text is checked before any document is made, so a refusal leaves none behind.
    QString text;
    bool hasText = false;
    if (Parameter(event, keyAEPropData, properties)) {
        if (properties.GetType() != typeAERecord)
            Fail(errAEWrongDataType);
        CAEDesc value;
        if (AEGetKeyDesc(&properties, pText, typeWildCard, &value) == noErr) {
            text = TextOfValue(value);
            hasText = true;
        }
    }
    QString error;
    AppKit::Document* made = AppKit::DocumentController::shared()->openUntitledDocumentAndDisplay(true, &error);
    auto* document = qobject_cast<ScriptDocumentBase*>(made);
    if (!document)
        Fail(-10000, error);
    if (hasText)
        document->setSourceString(text);
    CAEDesc specifier;
    MakeDocumentSpecifier(document, &specifier);
    PutResult(reply, specifier);
    return noErr;
}

OSErr HandleCompile(const AppleEvent* event, AppleEvent* reply)
{
    CAEDesc showErrors;
    const bool show = Parameter(event, kShowErrorsParameter, showErrors) && BooleanOfValue(showErrors);
    return ForEachDirectDocument(event, reply, true, [&](ScriptDocumentBase* document) {
        if (document->state() != kStateStopped)
            Fail(kCannotProceed, QStringLiteral("Cannot compile script because the script is not stopped"));
        return BooleanDesc(document->ensureCompiled(show, false));
    });
}

OSErr HandleExecute(const AppleEvent* event, AppleEvent* reply)
{
    return ForEachDirectDocument(event, reply, false, [](ScriptDocumentBase* document) {
        const int state = document->state();
        if (state != kStateStopped && state != kStatePaused)
            Fail(kCannotProceed, QStringLiteral("Cannot execute because the script is already running"));
        // A script that does not compile does not run, and the caller hears why.
        if (!document->ensureCompiled(false, false))
            FailDoesNotCompile(document->displayName());
        // A default target that is not running, when the user cannot be asked: the reason.
        long refused = noErr;
        QString refusal;
        if (state == kStateStopped && !document->runControl().mayStartRequestedRun(QVX::CurrentAppleEventAllowsUI(), refused, refusal))
            Fail(OSErr(refused), refusal);
        document->doExecute(document);
        return CAEDesc();
    });
}

// Step into, over and out: refused with debugging off or while the script runs; a script that
// does not compile takes no step and the caller hears why.
OSErr Step(const AppleEvent* event, void (ScriptDocumentBase::*step)(QObject*), const QString& notDebuggingText)
{
    return ForEachDirectDocument(event, nullptr, false, [&](ScriptDocumentBase* document) {
        if (!document->isDebuggable())
            Fail(kDebuggingNotEnabled, notDebuggingText);
        if (document->state() != kStateStopped && document->state() != kStatePaused)
            Fail(kCannotProceed, QStringLiteral("Cannot step because the script is executing"));
        if (!document->ensureCompiled(false, false))
            FailDoesNotCompile(document->displayName());
        (document->*step)(document);
        return CAEDesc();
    });
}

OSErr HandleStepInto(const AppleEvent* event, AppleEvent*)
{
    return Step(event, &ScriptDocumentBase::doStepInto, QStringLiteral("Cannot step because debugging is not enabled"));
}

OSErr HandleStepOver(const AppleEvent* event, AppleEvent*)
{
    return Step(event, &ScriptDocumentBase::doStepOver, QStringLiteral("Cannot step because debugging is not enabled."));
}

OSErr HandleStepOut(const AppleEvent* event, AppleEvent*)
{
    return Step(event, &ScriptDocumentBase::doStepOut, QStringLiteral("Cannot step because debugging is not enabled"));
}

OSErr HandlePause(const AppleEvent* event, AppleEvent* reply)
{
    return ForEachDirectDocument(event, reply, false, [](ScriptDocumentBase* document) {
        if (!document->isDebuggable())
            Fail(kDebuggingNotEnabled, QStringLiteral("Cannot pause because debugging is not enabled"));
        if (document->state() == kStateRecording)
            Fail(kRecordingNotPausable, QStringLiteral("Cannot pause because the script is currently recording"));
        document->doPause(document);
        return CAEDesc();
    });
}

void RefuseOneFileForSeveral(const AppleEvent* event, const QString& doing);

// Recording starts only in a stopped document.
OSErr HandleStartRecording(const AppleEvent* event, AppleEvent* reply)
{
    return ForEachDirectDocument(event, reply, false, [](ScriptDocumentBase* document) {
        if (document->state() != kStateStopped)
            Fail(kCannotProceed, QStringLiteral("Cannot record because the script is running or already recording"));
        TextScripting::FailUnlessTextCanChange(document);
        document->doRecord(document);
        return CAEDesc();
    });
}

// Writes a copy compiled from the libraries' and the script's source together into the file
// the command names: a compiled script file, whatever kind the document itself is saved as.
OSErr HandleFlatten(const AppleEvent* event, AppleEvent* reply)
{
    CAEDesc file;
    if (!Parameter(event, kFileParameter, file))
        Fail(errAEParamMissed, QStringLiteral("Cannot export flattened script"));
    const QString path = FileOfValue(file).toLocalFile();
    RefuseOneFileForSeveral(event, QStringLiteral("flattening"));
    return ForEachDirectDocument(event, reply, false, [&](ScriptDocumentBase* document) {
        long status = noErr;
        QString error;
        if (!document->exporter().exportFlattenedScriptAsScriptAsks(path, &status, &error))
            Fail(OSErr(status), error);
        return CAEDesc();
    });
}

OSErr HandleHalt(const AppleEvent* event, AppleEvent* reply)
{
    return ForEachDirectDocument(event, reply, false, [](ScriptDocumentBase* document) {
        document->doStop(document);
        return CAEDesc();
    });
}

int FileTypeArgument(const AppleEvent* event, ScriptDocumentBase* document)
{
    CAEDesc fileType;
    if (!Parameter(event, kFileTypeParameter, fileType))
        return document->scriptType();
    const int type = ScriptTypeOfCode(CodeOfValue(fileType));
    if (type == 0)
        Fail(errAEWrongDataType);
    return type;
}

bool BooleanArgument(const AppleEvent* event, AEKeyword keyword, bool fallback)
{
    CAEDesc value;
    return Parameter(event, keyword, value) ? BooleanOfValue(value) : fallback;
}

// The settings of the save a save or close command asks for: its arguments, else the
// document's own kind and applet options, and the line ends the text has.
ScriptSaveSettings SaveArguments(const AppleEvent* event, ScriptDocumentBase* document, int scriptType)
{
    ScriptSaveSettings save;
    save.scriptType = scriptType;
    save.lineEndings = document->lineEndings();
    CAEDesc lineEndings;
    if (Parameter(event, kLineEndingsParameter, lineEndings)) {
        const FourCharCode code = CodeOfValue(lineEndings);
        constexpr FourCharCode kLineEndingCodes[] = {FOUR_CHAR_CODE("eXX1"), FOUR_CHAR_CODE("eXX2"),
                                                     FOUR_CHAR_CODE("eXX3"), FOUR_CHAR_CODE("eXX4")};
        const auto found = std::find(std::begin(kLineEndingCodes), std::end(kLineEndingCodes), code);
        if (found == std::end(kLineEndingCodes))
            Fail(errAEWrongDataType);
        save.lineEndings = int(found - std::begin(kLineEndingCodes)) + 1;
    }
    save.stayOpen = BooleanArgument(event, kStayOpenParameter, document->stayOpen());
    save.showStartup = BooleanArgument(event, kShowStartupParameter, document->showStartup());
    return save;
}

// Saves as the command asks; a failed save is refused with its own number and reason.
void SaveDocument(ScriptDocumentBase* document, const QUrl& url, const ScriptSaveSettings& save)
{
    long status = noErr;
    QString error;
    if (!document->saving().saveAsScriptAsks(url, save, &status, &error))
        Fail(OSErr(status), error);
}

// A save or close that names several documents may not name one file for them all: each save
// would replace the one before it.
void RefuseOneFileForSeveral(const AppleEvent* event, const QString& doing)
{
    CAEDesc direct, file;
    if (!Parameter(event, kFileParameter, file) || !Parameter(event, keyDirectObject, direct))
        return;
    bool several = false;
    if (NamedScriptDocuments(direct, &several).size() > 1)
        Fail(paramErr, QStringLiteral("The 'in' parameter may not be specified when %1 more than one document.").arg(doing));
}

// A script another application owns is saved by sending it back to its owner, compiled: it has
// no file of its own. A failed send is refused with the words its sheet would show.
void ReturnScriptToOwner(const AppleEvent* event, ExternalScriptDocument* document, bool closing)
{
    if (!document->returnsScript())
        Fail(errAENotModifiable, QStringLiteral("“%1” is a script another application handed over for debugging; "
                                                "it cannot be saved.")
                                     .arg(document->displayName()));
    CAEDesc fileType;
    if (Parameter(event, kFileTypeParameter, fileType) || BooleanArgument(event, kRunOnlyParameter, false))
        Fail(paramErr, QStringLiteral("The 'in' parameter is required to save a copy of a script another application "
                                      "owns; the script itself goes back to its owner as it is."));
    if (!document->ensureCompiled(false, false))
        FailDoesNotCompile(document->displayName());
    long status = noErr;
    if (!document->returnScriptToOwner(closing, &status)) {
        if (status == noErr)
            status = -10000;
        QString message = document->saveFailureMessage(status);
        if (message.isEmpty())
            message = QStringLiteral("Cannot save document: %1").arg(QString::fromStdU16String(GetErrorText(status)));
        Fail(OSErr(status), message);
    }
}

void SaveOneDocument(const AppleEvent* event, ScriptDocumentBase* document)
{
    CAEDesc file;
    QUrl url;
    const bool hasFileArgument = Parameter(event, kFileParameter, file);
    auto* external = qobject_cast<ExternalScriptDocument*>(document);
    if (hasFileArgument) {
        url = FileOfValue(file);
    } else if (external) {
        ReturnScriptToOwner(event, external, false);
        return;
    } else if (!document->fileName().isEmpty()) {
        url = QUrl::fromLocalFile(document->fileName());
    } else if (IsAddressedToThisProcess(event)) {
        Fail(paramErr, QStringLiteral("The 'in' parameter is required when Traceleaf sends a 'save' event to its self."));
    } else {
        Fail(paramErr, QStringLiteral("The 'in' parameter is required when saving a new document."));
    }
    const int scriptType = FileTypeArgument(event, document);
    if (scriptType != kScriptTypeText && !document->ensureCompiled(false, false))
        FailDoesNotCompile(document->displayName());
    const ScriptSaveSettings save = SaveArguments(event, document, scriptType);

    if (BooleanArgument(event, kRunOnlyParameter, false)) {
        if (scriptType == kScriptTypeText)
            Fail(paramErr, QStringLiteral("Cannot save run-only text file."));
        if (!document->supportsRunOnly())
            Fail(paramErr, QStringLiteral("This script's scripting system does not support saving as run-only."));
        // The document's own file does not count: a run-only copy never replaces it.
        if (!hasFileArgument)
            Fail(paramErr, QStringLiteral("The 'in' parameter is required when saving as run-only."));
        long status = noErr;
        QString error;
        if (!document->exporter().exportRunOnlyAsScriptAsks(url.toLocalFile(), save, &status, &error))
            Fail(OSErr(status), error);
        return;
    }
    SaveDocument(document, url, save);
}

OSErr HandleSave(const AppleEvent* event, AppleEvent* reply)
{
    RefuseOneFileForSeveral(event, QStringLiteral("saving"));
    return ForEachDirectDocument(event, reply, false, [event](ScriptDocumentBase* document) {
        SaveOneDocument(event, document);
        return CAEDesc();
    });
}

// The close command's 'saving' argument: 'ask ' when it gives none, -1703 for another code.
FourCharCode SavingOption(const AppleEvent* event)
{
    CAEDesc value;
    if (!Parameter(event, kSaveOptions, value))
        return kSaveAsk;
    const FourCharCode saving = CodeOfValue(value);
    if (saving != kSaveYes && saving != kSaveNo && saving != kSaveAsk)
        Fail(errAEWrongDataType);
    return saving;
}

// A script another application owns has no file of its own: saving 'yes' sends its changes
// back to the owner (or, with 'in', writes a copy to that file) before it closes, and an
// unedited one closes whatever 'saving' says. Closing tells the owner (ExternalScriptDocument).
bool CloseOneExternalDocument(const AppleEvent* event, ExternalScriptDocument* document)
{
    const FourCharCode saving = SavingOption(event);
    CAEDesc file;
    const bool hasFileArgument = Parameter(event, kFileParameter, file);
    const bool edited = document->isDocumentEdited();
    if (IsAddressedToThisProcess(event) && saving == kSaveAsk)
        Fail(paramErr, QStringLiteral("The 'saving' parameter must not be 'ask' when Traceleaf sends a 'close' event to its self."));
    if (saving == kSaveAsk && hasFileArgument)
        Fail(paramErr, QStringLiteral("The 'in' parameter may not be specified when 'saving' is 'ask'."));
    if (document->state() != kStateStopped)
        Fail(kDocumentNotStopped, QStringLiteral("Cannot close a running script."));
    if (saving == kSaveAsk && edited)
        return false;  // the user answers the document's own question
    if (saving == kSaveYes && hasFileArgument) {
        const int scriptType = FileTypeArgument(event, document);
        if (scriptType != kScriptTypeText && !document->ensureCompiled(false, false))
            FailDoesNotCompile(document->displayName());
        SaveDocument(document, FileOfValue(file), SaveArguments(event, document, scriptType));
    } else if (saving == kSaveYes && edited) {
        ReturnScriptToOwner(event, document, true);
    }
    document->close();
    return true;
}

// Closes the document as the close command asks; false, with the document still open, when
// closing it waits on the user's answer to its save-changes sheet (saving 'ask ').
bool CloseOneDocument(const AppleEvent* event, ScriptDocumentBase* document)
{
    if (auto* external = qobject_cast<ExternalScriptDocument*>(document))
        return CloseOneExternalDocument(event, external);
    FourCharCode saving = SavingOption(event);
    CAEDesc value;
    const bool hasFileArgument = Parameter(event, kFileParameter, value);
    QUrl url = hasFileArgument ? FileOfValue(value) : QUrl();
    if (!hasFileArgument && !document->fileName().isEmpty())
        url = QUrl::fromLocalFile(document->fileName());
    const bool edited = document->isDocumentEdited();
    const bool toSelf = IsAddressedToThisProcess(event);

    if (toSelf && saving == kSaveAsk)
        Fail(paramErr, QStringLiteral("The 'saving' parameter must not be 'ask' when Traceleaf sends a 'close' event to its self."));
    if (!edited && saving == kSaveAsk && !url.isEmpty()) {
        saving = kSaveNo;
    } else {
        if (toSelf && url.isEmpty() && saving != kSaveNo && edited)
            Fail(paramErr, QStringLiteral("The 'in' parameter is required when Traceleaf sends a 'close' event to its self."));
        if (saving == kSaveAsk && hasFileArgument)
            Fail(paramErr, QStringLiteral("The 'in' parameter may not be specified when 'saving' is 'ask'."));
        if (saving == kSaveAsk && !edited && url.isEmpty())
            Fail(paramErr, QStringLiteral("The 'in' parameter is required when closing a new document with no edits."));
        if (saving == kSaveYes && url.isEmpty())
            Fail(paramErr, QStringLiteral("The 'in' parameter is required when closing a new document and 'saving' is 'yes'."));
    }
    if (document->state() != kStateStopped)
        Fail(kDocumentNotStopped, QStringLiteral("Cannot close a running script."));
    const int scriptType = FileTypeArgument(event, document);
    if (scriptType != kScriptTypeText && saving != kSaveNo && !document->ensureCompiled(false, false))
        FailDoesNotCompile(document->displayName());
    const ScriptSaveSettings save = SaveArguments(event, document, scriptType);

    if (saving == kSaveNo) {
        document->close();
        return true;
    }
    if (saving == kSaveYes) {
        // A failed save leaves the document open, whoever asked: closing it would lose the
        // changes the save was to keep.
        SaveDocument(document, url, save);
        document->close();
        return true;
    }

    // Saving 'ask ' of a document with changes: the user answers.
    return false;
}

// A close command under way: its event and reply, and the documents it has yet to close.
struct PendingClose {
    AppleEvent event;
    AppleEvent reply;
    QList<QPointer<ScriptDocumentBase>> documents;
    bool suspended = false;
};

// A suspended event made the current one again for as long as the work it asked for goes on.
class CurrentAgain {
public:
    explicit CurrentAgain(const AppleEvent& event)
    {
        AEGetTheCurrentEvent(&m_previous);
        AESetTheCurrentEvent(&event);
    }
    ~CurrentAgain() { AESetTheCurrentEvent(&m_previous); }
    CurrentAgain(const CurrentAgain&) = delete;
    CurrentAgain& operator=(const CurrentAgain&) = delete;

private:
    AppleEvent m_previous{typeNull, nullptr};
};

void ResumeClose(const std::shared_ptr<PendingClose>& pending, OSErr status)
{
    if (status != noErr)
        PutError(&pending->reply, status, {});
    RefusalWords::Complete(&pending->reply, noErr);
    AEResumeTheCurrentEvent(&pending->event, &pending->reply, kAENoDispatch, nullptr);
}

// Closes the documents still to close, in order, until one waits on the user's answer to its
// save-changes sheet: the reply is then suspended (the first time) and the documents after it
// follow once the user lets it close; a cancel ends the command with -10000. Answers whether
// a sheet is up. A refusal ends the command at the document it concerns.
bool CloseInTurn(const std::shared_ptr<PendingClose>& pending)
{
    while (!pending->documents.isEmpty()) {
        const QPointer<ScriptDocumentBase> document = pending->documents.takeFirst();
        if (!document || document->isClosed())
            continue;
        if (CloseOneDocument(&pending->event, document))
            continue;
        // The user is answering another question (a sheet on the document's window, or an
        // alert or panel of the program): this one would wait behind it, unseen, while the
        // sender waits for a reply. The close is refused in words and asks nothing. A sender
        // that waits for no reply holds nothing: its question comes after the one up now.
        QWidget* window = document->windowForSheet();
        const QWidget* modal = QApplication::activeModalWidget();
        if (SenderWaitsForReply(&pending->event, &pending->reply)
            && ((window && AppKit::AttachedSheet(window)) || (modal && modal->windowModality() == Qt::ApplicationModal)))
            Fail(errAENoUserInteraction,
                 QStringLiteral("The request needs an answer from the user to whether to save the changes in “%1”, "
                                "who is answering another question now.")
                     .arg(document->displayName()));
        if (!pending->suspended) {
            FailOSErr(AESuspendTheCurrentEvent(&pending->event));
            pending->suspended = true;
        }
        document->canCloseDocument([pending, document](bool shouldClose) {
            if (!document) {
                ResumeClose(pending, userCanceledErr);
                return;
            }
            if (!shouldClose) {
                ResumeClose(pending, -10000);
                return;
            }
            // The closes go on as the command's: its event is current again meanwhile, so
            // closing the last window leaves the program running for the script.
            bool waiting = false;
            {
                const CurrentAgain current(pending->event);
                document->close();
                // The documents after it; a refusal among them goes into the waiting reply.
                Answering(&pending->reply, [&] {
                    waiting = CloseInTurn(pending);
                    return noErr;
                });
            }
            if (!waiting)
                ResumeClose(pending, noErr);
        });
        return true;
    }
    return false;
}

OSErr HandleClose(const AppleEvent* event, AppleEvent* reply)
{
    SavingOption(event);
    RefuseOneFileForSeveral(event, QStringLiteral("closing"));
    CAEDesc direct;
    if (!Parameter(event, keyDirectObject, direct))
        Fail(errAEParamMissed);
    bool several = false;
    auto pending = std::make_shared<PendingClose>(PendingClose{*event, *reply, {}, false});
    for (ScriptDocumentBase* document : NamedScriptDocuments(direct, &several))
        pending->documents.append(document);
    CloseInTurn(pending);
    return noErr;
}

OSErr HandleCount(const AppleEvent* event, AppleEvent* reply)
{
    // "count documents" arrives as the class with no container, or as every document.
    CAEDesc kind, direct;
    const bool hasKind = Parameter(event, keyAEObjectClass, kind);
    if (hasKind && (kind.GetType() != typeType || CodeOfValue(kind) != kClassDocument))
        return kNotServed;
    const bool hasDirect = Parameter(event, keyDirectObject, direct) && !IsApplicationItself(direct);
    if (hasDirect && DesiredClass(direct) == kClassDocument)
        PutElementCount(reply, kClassDocument, &direct);
    else if (!hasDirect && hasKind)
        PutElementCount(reply, kClassDocument, nullptr);
    else
        return kNotServed;
    return noErr;
}

OSErr HandleExists(const AppleEvent* event, AppleEvent* reply)
{
    CAEDesc direct;
    if (!Parameter(event, keyDirectObject, direct) || DesiredClass(direct) != kClassDocument)
        return kNotServed;
    QList<QObject*> objects;
    const OSErr err = Scripting::ObjectsByEvaluatingSpecifier(direct, objects);
    bool exists = err == noErr && !objects.isEmpty();
    for (QObject* object : objects) {
        auto* document = qobject_cast<ScriptDocumentBase*>(object);
        exists = exists && document && !document->isClosed();
    }
    PutResult(reply, BooleanDesc(exists));
    return noErr;
}

}  // namespace

bool LastErrorRange(ScriptDocumentBase* document, int& location, int& length)
{
    ScriptModel* model = document->scriptModel();
    if (!model || LastErrorMessage(model).GetType() == typeNull)
        return false;
    long start = 0, end = 0;
    model->errorRange(start, end);
    const long textLength = document->sourceString().size();
    start = qBound(0L, start, textLength);
    end = qBound(start, end, textLength);
    location = int(start);
    length = int(end - start);
    return true;
}

FourCharCode DebuggerStateCode(int runState)
{
    switch (runState) {
    case kStateCompiling: return FOUR_CHAR_CODE("asDx");
    case kStateLoading: return FOUR_CHAR_CODE("asDL");
    // A stopping script still runs until its thread has ended: it may not be closed or run yet.
    case kStateRunning: case kStateTraceWait: case kStatePausing: case kStateStopping: return FOUR_CHAR_CODE("asDR");
    case kStatePaused: return FOUR_CHAR_CODE("asDP");
    case kStateRecording: return FOUR_CHAR_CODE("asDX");
    default: return FOUR_CHAR_CODE("asDS");
    }
}

namespace {
constexpr FourCharCode kScriptTypeCodes[] = {FOUR_CHAR_CODE("asTs"), FOUR_CHAR_CODE("asCS"), FOUR_CHAR_CODE("asCs"),
                                             FOUR_CHAR_CODE("asCB"), FOUR_CHAR_CODE("asXP"), FOUR_CHAR_CODE("asXB")};
}

FourCharCode ScriptTypeCode(int scriptType)
{
    if (scriptType < 2 || scriptType > 6)
        return kScriptTypeCodes[0];
    return kScriptTypeCodes[scriptType - 1];
}

int ScriptTypeOfCode(FourCharCode code)
{
    for (int i = 0; i < 6; ++i) {
        if (kScriptTypeCodes[i] == code)
            return i + 1;
    }
    return 0;
}

OSErr DocumentPropertyValue(ScriptDocumentBase* document, DescType property, AEDesc* value)
{
    return ValueInto(value, [&] { return PropertyValue(document, property); });
}

OSErr DispatchDocumentEvent(const ScriptingEvent& request, AppleEvent* reply)
{
    using Handler = OSErr (*)(const AppleEvent*, AppleEvent*);
    const struct {
        AEEventClass eventClass;
        AEEventID eventID;
        Handler handler;
    } table[] = {
        {kAECoreSuite, kAECreateElement, HandleMake},
        {kAECoreSuite, FOUR_CHAR_CODE("save"), HandleSave},
        {kAECoreSuite, FOUR_CHAR_CODE("clos"), HandleClose},
        {kAECoreSuite, kAECountElements, HandleCount},
        {kAECoreSuite, kAEDoObjectsExist, HandleExists},
        {FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("comp"), HandleCompile},
        {FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("exec"), HandleExecute},
        {FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("halt"), HandleHalt},
        {FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("stpi"), HandleStepInto},
        {FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("stpv"), HandleStepOver},
        {FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("stpo"), HandleStepOut},
        {FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("paus"), HandlePause},
        {FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("srec"), HandleStartRecording},
        {FOUR_CHAR_CODE("TrLf"), FOUR_CHAR_CODE("flat"), HandleFlatten},
    };
    const OSErr application = ApplicationScripting::DispatchApplicationPropertyEvent(request, reply);
    if (application != kNotServed)
        return application;
    // Get and set look at the direct parameter's parts the request has read already.
    if (request.isCore(kAEGetData))
        return Answering(reply, [&] { return HandleGet(request, reply); });
    if (request.isCore(kAESetData))
        return Answering(reply, [&] { return HandleSet(request, reply); });
    const AppleEvent* event = request.event();
    const AEEventClass eventClass = request.eventClass();
    const AEEventID eventID = request.eventID();
    for (const auto& row : table) {
        if (row.eventClass != eventClass || row.eventID != eventID)
            continue;
        return Answering(reply, [&] { return row.handler(event, reply); });
    }
    return kNotServed;
}

}  // namespace DocumentScripting
