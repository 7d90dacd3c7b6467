// Object references as script text, the tell context of a range, and descriptors inserted as
// source text (the TLOSAScriptTextView members declared in the "object references, drops and
// dropped files" block of the header).
//
// A reference arrives flattened under "CorePasteboardFlavorType 0x6F626A20", from the value
// browser, the object explorer or any other program. It is read through the validating
// unflatten (bounded nesting), re-rooted on nothing, and written either as nested tell blocks
// with a placeholder for the user's code or as one flat reference; the tell blocks around the
// selection decide which levels are already named. A reference to the script's own values
// is written as the copy wrote it, as one reference. Names and source texts go into the
// clipping as literal text, so they never expand as placeholders.

#include "ScriptEditor/TLOSAScriptTextView.h"
#include "languages/AppleScriptLiterals.h"

#include "ScriptEditor/TLOSAScriptModel.h"

#include "languages/COSALanguage.h"
#include "services/DisplayText.h"
#include "services/EventSourceTexts.h"
#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"
#include "services/SProgressDialog.h"
#include "services/VariableReferenceText.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/COSAID.h"

#include "AppKit/Pasteboard.h"
#include "CocoaAdditions/QVXEventAdditions.h"
#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEFlatten.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Files/FileHelpers.h"
#include "Files/Files.h"
#include "Foundation/UserDefaults.h"
#include "QVXTextEditor/QVXClippingEngine.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

using AppKit::TextRange;

namespace {

constexpr OSErr kProcessNotFound = -600;
const QString kYourCode = QStringLiteral("-- your code goes here");

// The remembered application files: the file of each process a tell context named, so that
// a tell block keeps its application after the process has quit. Used under the scripting
// lock only.
std::map<std::pair<UInt32, UInt32>, FSRef>& RememberedApplicationFiles()
{
    static std::map<std::pair<UInt32, UInt32>, FSRef> files;
    return files;
}

std::pair<UInt32, UInt32> ProcessKey(const ProcessSerialNumber& process)
{
    return {process.highLongOfPSN, process.lowLongOfPSN};
}

bool IsNullDesc(const CAEDescReader& desc)
{
    return desc.GetType() == typeNull || !desc.HasData();
}

// The application as a tell block names it: application "Name", the name taken literally.
QString ApplicationSource(const FSRef& file)
{
    const QString name = QString::fromStdU16String(GetBundleDisplayName(CFileSpec(file)));
    return QStringLiteral("application ") + AppleScriptSource::StringLiteral(name);
}

// The source text of a descriptor as the component writes it. With `application`, as it reads
// inside a tell block for that application: in its terms ("front document", not a raw class
// code the script's own component knows nothing of outside the block), and without the
// application itself, which the block names.
QString SourceOf(ComponentInstance component, const CAEDescReader& desc, const FSRef* application = nullptr)
{
    if (application) {
        QString source = QString::fromStdU16String(GetSourceTextInApplication(desc, *application, component));
        const QString root = QStringLiteral(" of ") + ApplicationSource(*application);
        if (source.endsWith(root))
            source.chop(root.size());
        return source;
    }
    COSAID value(component, &desc);
    QString source;
    value.GetSource(source);
    return source;
}

// The application line: tell application "Name" and a line feed.
void AppendApplicationLine(QVXClipping& out, const FSRef& file)
{
    out.appendTemplate(QStringLiteral("tell "));
    out.appendLiteral(ApplicationSource(file));
    out.appendTemplate(QStringLiteral("\n"));
}

// Takes the application off the root of a reference, so the reference is relative to it: an
// application address, or an application object as the scripting component writes it (class
// 'capp' with nothing around it). False, and the reference unchanged, when it has neither.
bool TakeApplicationRoot(CAEDesc& reference, CAEDesc& application)
{
    if (reference.GetType() != typeObjectSpecifier)
        return false;
    if (GetObjectSpecifierApplication(reference, application)) {
        ReplaceObjectSpecifierRoot(reference, CAEDesc::sEmpty, true);
        return true;
    }
    CAEDesc outermost;
    GetOutermostContainer(reference, outermost);
    if (outermost.GetType() != typeObjectSpecifier)
        return false;
    CAEDesc record;
    outermost.CoerceTo(typeAERecord, record);
    CAEDesc wanted;
    record.GetProperty(keyAEDesiredClass, wanted);
    if (wanted.GetTypeType() != FOUR_CHAR_CODE("capp"))
        return false;
    application.Aquire(outermost);
    RemoveOutermostContainer(reference);
    return true;
}

bool SameFile(const FSRef& a, const FSRef& b)
{
    return FSCompareFSRefs(&a, &b) == noErr;
}

bool IsSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool EndsLine(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2029);
}

// The part of `clipping` from `from` to `to`, each character as template or literal as it was.
void AppendPart(QVXClipping& out, const QVXClipping& clipping, qsizetype from, qsizetype to)
{
    const QString& text = clipping.text();
    while (from < to) {
        const bool literal = clipping.isLiteral(from);
        qsizetype end = from + 1;
        while (end < to && clipping.isLiteral(end) == literal)
            ++end;
        const QString part = text.mid(from, end - from);
        literal ? out.appendLiteral(part) : out.appendTemplate(part);
        from = end;
    }
}

// Whether the text before a value, on its line, leaves the statement open for one: it ends
// with a blank, an operator or an opening bracket, or with a word that takes a value after
// it. After anything else (a number, a string, a closing bracket, a name) the statement is
// finished, and a value written straight after it would not compile.
bool LeavesValueOpen(const QString& before)
{
    if (before.trimmed().isEmpty() || IsSpaceOrTab(before.back()))
        return true;
    static const QString operators = QStringLiteral("&+-*/^=<>≠≤≥÷¬({[,:");
    if (operators.contains(before.back()))
        return true;
    qsizetype start = before.size();
    while (start > 0 && (before.at(start - 1).isLetterOrNumber() || before.at(start - 1) == QLatin1Char('_')))
        --start;
    static const QStringList words = {
        QStringLiteral("get"),    QStringLiteral("set"),      QStringLiteral("to"),     QStringLiteral("of"),
        QStringLiteral("in"),     QStringLiteral("copy"),     QStringLiteral("return"), QStringLiteral("is"),
        QStringLiteral("and"),    QStringLiteral("or"),       QStringLiteral("not"),    QStringLiteral("as"),
        QStringLiteral("from"),   QStringLiteral("into"),     QStringLiteral("with"),   QStringLiteral("by"),
        QStringLiteral("at"),     QStringLiteral("the"),      QStringLiteral("my"),     QStringLiteral("its"),
        QStringLiteral("every"),  QStringLiteral("whose"),    QStringLiteral("where"),  QStringLiteral("contains"),
        QStringLiteral("than"),   QStringLiteral("if"),       QStringLiteral("then"),   QStringLiteral("else"),
        QStringLiteral("while"),  QStringLiteral("until"),    QStringLiteral("tell"),   QStringLiteral("open"),
        QStringLiteral("log"),    QStringLiteral("put"),      QStringLiteral("equals"), QStringLiteral("count"),
        QStringLiteral("delete"), QStringLiteral("exists"),   QStringLiteral("run"),    QStringLiteral("repeat"),
    };
    return start < before.size() && words.contains(before.mid(start).toLower());
}

// What sets generated text apart from its line: the text to insert, and how many of its
// characters at the start (after the expansion's indentation) and at the end are separation.
struct FittedText {
    QVXClipping clipping;
    bool leadingBreak = false;
    qsizetype leadingBlank = 0;
    qsizetype trailingBlank = 0;
};

// Generated text fitted to the line it goes into, between `before` (the line's text before
// the insertion) and `after` (the line's text after it, up to its break, when `breakFollows`).
// Text of whole lines (nested tell blocks, a block with its application's tell, a script's
// source) stands on lines of their own: after text on the line it starts a new line, and
// where the line ends after it with a break, that break ends it, with no empty line left. A
// single value is a word of the line where the statement is left open for it, set apart by a
// blank from the word before and the word after; after a finished statement it goes on a
// line of its own below.
FittedText FittedToLine(const QVXClipping& clipping, const QString& before, const QString& after, bool breakFollows)
{
    const QString& text = clipping.text();
    const bool textBefore = !before.trimmed().isEmpty();
    const bool textAfter = !after.trimmed().isEmpty();
    FittedText fitted;
    if (!text.contains(QLatin1Char('\n')) && LeavesValueOpen(before)) {
        if (textBefore && !IsSpaceOrTab(before.back())) {
            fitted.clipping.appendTemplate(QStringLiteral(" "));
            fitted.leadingBlank = 1;
        }
        AppendPart(fitted.clipping, clipping, 0, text.size());
        const QChar next = after.isEmpty() ? QChar() : after.front();
        if (next.isLetterOrNumber() || next == QLatin1Char('"') || next == QLatin1Char('(') || next == QLatin1Char('{')) {
            fitted.clipping.appendTemplate(QStringLiteral(" "));
            fitted.trailingBlank = 1;
        }
        return fitted;
    }
    // Lines of their own; a single value after a finished statement is one such line.
    const bool lines = text.endsWith(QLatin1Char('\n'));
    const bool oneLine = lines && text.indexOf(QLatin1Char('\n')) == text.size() - 1;
    if (oneLine && textBefore && IsSpaceOrTab(before.back())) {
        AppendPart(fitted.clipping, clipping, 0, text.size() - 1);
        return fitted;
    }
    if (textBefore) {
        fitted.clipping.appendTemplate(QStringLiteral("\n"));
        fitted.leadingBreak = true;
    }
    AppendPart(fitted.clipping, clipping, 0, lines && !textAfter && breakFollows ? text.size() - 1 : text.size());
    return fitted;
}

}  // namespace

const QString TLOSAScriptTextViewObjectReferencePboardType = QStringLiteral("CorePasteboardFlavorType 0x6F626A20");

// --- Reference to text -----------------------------------------------------------------------------------

std::optional<QVXClipping> TLOSAScriptTextView::objectReferenceClipping(AppKit::Pasteboard* pasteboard,
                                                                        bool consideringTellContext)
{
    if (!pasteboard || pasteboard->availableTypeFromArray({TLOSAScriptTextViewObjectReferencePboardType}).isNull())
        return std::nullopt;
    const ComponentInstance component = mScriptModel ? mScriptModel->osaComponent() : nullptr;
    if (!component)
        return std::nullopt;
    try {
        const SOSAThreadLocker locker;
        SProgressDialog progress(QStringLiteral("Generating Object Reference"), component,
                                 kProgressLimitSafeEvents | kProgressLimitLiveTargets);

        const QByteArray data = pasteboard->dataForType(TLOSAScriptTextViewObjectReferencePboardType);
        bool nested = Foundation::UserDefaults::standardUserDefaults().boolForKey(
            QStringLiteral("PrefEditorPasteNestedObjectSpecifier"));
        CAEDesc reference;
        FailOSErr(AEUnflattenDesc(data.constData(), Size(data.size()), &reference));
        // Option held: the other form for this paste (read as every other Option variant of a
        // command reads it, so a drop, a paste and the palettes agree).
        if (QVX::IsOptionKeyDown())
            nested = !nested;

        // A reference to the script's own values (a variable, a field of a record, an item of
        // a list) is written as the user writes it; tell blocks are for applications' objects.
        if (const QString own = VariableReferenceText(component, reference); !own.isEmpty()) {
            QVXClipping out;
            out.appendLiteral(own);
            return out;
        }

        CAEDesc tellApplication;
        CAEDesc tellObject;
        // Where the statement at the selection is left open for a value, the reference is one
        // word of it (the flat form, unless the nested form is a single word too); after a
        // finished statement it goes on the line below, in that line's tell context, which a
        // one-line tell on the selection's line does not reach.
        const ReferencePlace place = referencePlace();
        if (consideringTellContext && !place.outsideEveryTell)
            tellContextApplication(tellApplication, tellObject, place.contextRange);

        // From here on the reference, and the tell object, are relative to their application.
        CAEDesc application;
        const bool hasApplication = TakeApplicationRoot(reference, application);
        CAEDesc tellObjectApplication;
        TakeApplicationRoot(tellObject, tellObjectApplication);

        FSRef file;
        std::optional<FSRef> tellFile;
        if (!IsNullDesc(tellApplication) && applicationFileOf(tellApplication, file))
            tellFile = file;
        std::optional<FSRef> applicationFile;
        if (hasApplication && applicationFileOf(application, file))
            applicationFile = file;
        const bool sameApplication = applicationFile && tellFile && SameFile(*applicationFile, *tellFile);
        // What goes inside the application's tell block reads in its terms: the reference's
        // own application, else the one the tell block around the selection names.
        const FSRef* wording = applicationFile ? &*applicationFile : tellFile ? &*tellFile : nullptr;

        QVXClipping out;
        auto nestedIsOneWord = [&] {
            const QString& text = out.text();
            return text.indexOf(QLatin1Char('\n')) >= text.size() - 1;
        };
        if (nested) {
            const bool outside = _removeCommonContainers(reference, tellObject);
            // Writing the tell blocks takes the reference apart; the flat form may need it.
            CAEDesc whole;
            whole.Copy(&reference);
            const auto restore = qScopeGuard([&] { reference.Aquire(whole); });
            if (!outside && (!hasApplication || sameApplication)) {
                _tellBlockForDescriptor(reference, 0, out, wording);
            } else if (hasApplication && applicationFile) {
                AppendApplicationLine(out, *applicationFile);
                _tellBlockForDescriptor(reference, 1, out, wording);
                out.appendTemplate(QStringLiteral("end tell\n"));
            } else {
                // No application line can be written: a reference rooted in nothing outside
                // the tell object, or an application that cannot be found.
                return std::nullopt;
            }
        }
        if (!nested || (place.valueOpen && !nestedIsOneWord())) {
            out = QVXClipping();
            const QString source = IsNullDesc(reference) ? QString() : SourceOf(component, reference, wording);
            if (!hasApplication || sameApplication) {
                out.appendLiteral(source);
            } else {
                if (!applicationFile)
                    return std::nullopt;
                AppendApplicationLine(out, *applicationFile);
                out.appendTemplate(QStringLiteral("\t[[select:"));
                out.appendLiteral(source);
                out.appendTemplate(QStringLiteral("]]\nend tell\n"));
            }
        }
        if (out.text().isEmpty())
            return std::nullopt;
        return out;
    } catch (...) {
        // Bad data, a coercion, an application that cannot be found, a component error: no
        // text, and the caller pastes as usual.
        return std::nullopt;
    }
}

TLOSAScriptTextView::ReferencePlace TLOSAScriptTextView::referencePlace() const
{
    const QString text = string();
    const TextRange selection = selectedRange();
    const qsizetype start = std::clamp<qsizetype>(selection.location, 0, text.size());
    qsizetype lineStart = start;
    while (lineStart > 0 && !EndsLine(text.at(lineStart - 1)))
        --lineStart;
    qsizetype lineEnd = start;
    while (lineEnd < text.size() && !EndsLine(text.at(lineEnd)))
        ++lineEnd;
    const QString before = text.mid(lineStart, start - lineStart);
    ReferencePlace place{selection, false};
    if (before.trimmed().isEmpty())
        return place;
    if (LeavesValueOpen(before)) {
        place.valueOpen = true;
        return place;
    }
    // Below a finished statement: in the tells that enclose the statement's line from before
    // it (the tell context reads a position as inside every tell of that position's line), so
    // not in a one-line tell on it; the first line has none around it.
    place.outsideEveryTell = lineStart == 0;
    place.contextRange = {std::max<qsizetype>(lineStart - 1, 0), 0};
    return place;
}

QString TLOSAScriptTextView::_objectReferencePboardToString(AppKit::Pasteboard* pasteboard, bool consideringTellContext)
{
    const std::optional<QVXClipping> clipping = objectReferenceClipping(pasteboard, consideringTellContext);
    return clipping ? clipping->text() : QString();
}

void TLOSAScriptTextView::pasteReference(AppKit::Pasteboard* pasteboard)
{
    if (const std::optional<QVXClipping> clipping = objectReferenceClipping(pasteboard, true))
        insertGeneratedText(*clipping);
}

TextRange TLOSAScriptTextView::insertGeneratedText(const QVXClipping& clipping)
{
    const QString text = string();
    const TextRange selection = selectedRange();
    const qsizetype start = std::clamp<qsizetype>(selection.location, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(selection.location + selection.length, start, text.size());
    qsizetype lineStart = start;
    while (lineStart > 0 && !EndsLine(text.at(lineStart - 1)))
        --lineStart;
    qsizetype lineEnd = end;
    while (lineEnd < text.size() && !EndsLine(text.at(lineEnd)))
        ++lineEnd;
    const FittedText fitted = FittedToLine(clipping, text.mid(lineStart, start - lineStart),
                                           text.mid(end, lineEnd - end), lineEnd < text.size());
    const qsizetype unchanged = text.size() - (end - start);
    insertClipping(fitted.clipping);
    // The clipping's own text: what went in, without the break, indentation or blanks that
    // set it apart.
    const QString now = string();
    qsizetype from = start;
    qsizetype to = start + (now.size() - unchanged);
    if (fitted.leadingBreak) {
        while (from < to && EndsLine(now.at(from)))
            ++from;
        while (from < to && IsSpaceOrTab(now.at(from)))
            ++from;
    }
    from = std::min(to, from + fitted.leadingBlank);
    to = std::max(from, to - fitted.trailingBlank);
    return {from, to - from};
}

void TLOSAScriptTextView::paste()
{
    if (isEditable()) {
        if (const std::optional<QVXClipping> clipping = objectReferenceClipping(AppKit::Pasteboard::general(), true)) {
            if (shouldChangeTextInRange(selectedRange(), clipping->text()))
                insertGeneratedText(*clipping);
            return;
        }
    }
    QVXTextView::paste();
}

// --- Tell blocks -----------------------------------------------------------------------------------------

void TLOSAScriptTextView::_tellBlockForDescriptor(CAEDesc& reference, unsigned indent, QVXClipping& stream,
                                                  const FSRef* wordingApplication)
{
    if (indent > unsigned(kMaxSpecifierDepth))
        throw long(errAECorruptData);
    CAEDesc container;
    GetOutermostContainer(reference, container);
    RemoveOutermostContainer(reference);
    const CAEDescReader& remainder = reference;

    QString source;
    if (!IsNullDesc(container))
        source = SourceOf(mScriptModel->osaComponent(), container, wordingApplication);

    const QString tabs(qsizetype(indent), QLatin1Char('\t'));
    stream.appendTemplate(tabs);
    if (_shouldBeWithinTellBlock(container, remainder)) {
        stream.appendTemplate(QStringLiteral("tell "));
        stream.appendLiteral(source);
        stream.appendTemplate(QStringLiteral("\n"));
        if (!IsNullDesc(remainder)) {
            _tellBlockForDescriptor(reference, indent + 1, stream, wordingApplication);
        } else {
            stream.appendTemplate(QString(qsizetype(indent + 1), QLatin1Char('\t')) + QStringLiteral("[[select:") +
                                  kYourCode + QStringLiteral("]]\n"));
        }
        stream.appendTemplate(tabs + QStringLiteral("end tell\n"));
    } else {
        stream.appendTemplate(QStringLiteral("[[select:"));
        stream.appendLiteral(source);
        stream.appendTemplate(QStringLiteral("]]\n"));
    }
}

bool TLOSAScriptTextView::_shouldBeWithinTellBlock(const CAEDescReader& container, const CAEDescReader& remainder)
{
    if (!_isPropertyReference(container))
        return true;
    return !IsNullDesc(remainder);
}

bool TLOSAScriptTextView::_isPropertyReference(const CAEDescReader& desc)
{
    if (desc.GetType() == typeNull || (!desc.HasData() && desc.GetType() != typeAERecord))
        throw long(errAECoercionFail);
    CAEDesc record;
    desc.CoerceTo(typeAERecord, record);
    CAEDesc form;
    record.GetProperty(keyAEKeyForm, form, typeWildCard);
    const DescType kind = form.GetEnumeration();
    return kind == formPropertyID || kind == formUserPropertyID;
}

bool TLOSAScriptTextView::_removeCommonContainers(CAEDesc& reference, CAEDesc& tellObject)
{
    // The walk goes one level per call; the object specifier helpers refuse chains deeper
    // than kMaxSpecifierDepth, so the recursion is bounded as well.
    if (IsNullDesc(reference))
        return true;
    if (IsNullDesc(tellObject))
        return false;
    CAEDesc referenceOuter;
    CAEDesc tellOuter;
    GetOutermostContainer(reference, referenceOuter);
    GetOutermostContainer(tellObject, tellOuter);
    if (!(referenceOuter == tellOuter))
        return true;
    // Strip copies, so that both stay as they were when the tell object turns out not to
    // contain the reference.
    CAEDesc strippedReference;
    CAEDesc strippedObject;
    strippedReference.Copy(&reference);
    strippedObject.Copy(&tellObject);
    RemoveOutermostContainer(strippedReference);
    RemoveOutermostContainer(strippedObject);
    if (_removeCommonContainers(strippedReference, strippedObject))
        return true;
    reference.Aquire(strippedReference);
    tellObject.Aquire(strippedObject);
    return false;
}

bool TLOSAScriptTextView::applicationFileOf(const CAEDescReader& application, FSRef& file) const
{
    try {
        application.GetFileSpec(&file);
        return true;
    } catch (long) {
        return false;
    }
}

// --- Tell context ------------------------------------------------------------------------------------------

void TLOSAScriptTextView::followTellContextProcess(CAEDesc& application)
{
    if (application.GetType() != typeProcessSerialNumber || !application.HasData())
        return;
    const ProcessSerialNumber process = application.GetPSN();
    auto& files = RememberedApplicationFiles();
    try {
        FSRef file;
        application.GetFileSpec(&file);
        files[ProcessKey(process)] = file;
    } catch (long status) {
        if (status != kProcessNotFound)
            throw;
        const auto found = files.find(ProcessKey(process));
        if (found == files.end())
            return;
        if (FSRefValid(&found->second)) {
            CAEDesc file;
            file.Set(typeFSRef, &found->second, Size(sizeof(FSRef)));
            application.Free();
            application.Aquire(file);
        } else {
            files.erase(found);
        }
    }
}

void TLOSAScriptTextView::tellContextApplication(CAEDesc& application, CAEDesc& object)
{
    tellContextApplication(application, object, selectedRange());
}

void TLOSAScriptTextView::tellContextApplication(CAEDesc& application, CAEDesc& object, TextRange range)
{
    // No tell context: callers accept whatever the outputs hold.
    TryOr(false, [&] {
        const SOSAThreadLocker locker;
        COSALanguage* language = mScriptModel ? mScriptModel->language() : nullptr;
        if (!language) {
            application.Free();
            object.Free();
            return true;
        }
        language->GetTellContext(mScriptModel, int(range.location), int(range.location + range.length), false,
                                 application, object);
        followTellContextProcess(application);
        return true;
    });
}

// --- Descriptors as source text -----------------------------------------------------------------------

void TLOSAScriptTextView::insertAEDesc(const CAEDescReader& descriptor, bool selected)
{
    finishEditing();
    if (descriptor.HasData() && descriptor.IsText()) {
        QString text;
        descriptor.GetString(text);
        QVXClipping literal;
        literal.appendLiteral(AppleScriptSource::StringLiteral(text));
        insertGeneratedText(literal);
        return;
    }
    const ComponentInstance component = mScriptModel ? mScriptModel->osaComponent() : nullptr;
    if (!component)
        return;
    QString source;
    try {
        const SOSAThreadLocker locker;
        SProgressDialog progress(QStringLiteral("Inserting"), component, 0);
        COSAID script(component);
        if (descriptor.GetType() == typeOSAGenericStorage)
            script.Load(&descriptor, kOSAModeNull);
        else
            script.Set(&descriptor);
        if (script.GetOSAID() == kOSANullScript)
            return;
        script.GetSource(source);
    } catch (...) {
        // A value the component cannot take or write: nothing is inserted.
        return;
    }
    QVXClipping value;
    value.appendLiteral(source);
    const TextRange inserted = insertGeneratedText(value);
    if (selected)
        setSelectedRange(inserted);
}
