#include "ScriptDocument/XTLOSAScriptModel.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"

#include "languages/COSALanguage.h"
#include "languages/LanguageClients.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/FailOSErr.h"

#include "CarbonCore/MacMemory.h"
#include "OSA/OSA.h"

#include <QFont>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr DescType kTypeBest = 0x62657374;        // 'best'
constexpr std::size_t kStyleElementSize = 18;
constexpr SInt16 kStyledTextMaxSize = 9999;

QVariantMap AttributesOf(const OSATextAttributes& style, int index)
{
    QFont font(QString::fromStdString(style.fontFamily));
    if (style.pointSize > 0)
        font.setPointSizeF(style.pointSize);
    font.setBold(style.face & 1);
    font.setItalic(style.face & 2);
    QVariantMap attributes{{QString::fromLatin1(NSFontAttributeName), font},
                           {QString::fromLatin1(NSForegroundColorAttributeName),
                            QColor::fromRgba64(style.red, style.green, style.blue)},
                           {QString::fromLatin1(PellamTokenAttributeName), index}};
    if (style.face & 4)
        attributes.insert(QString::fromLatin1(NSUnderlineStyleAttributeName), 1);
    return attributes;
}

// A handle that is disposed of when it goes.
struct OwnedHandle {
    Handle handle = nullptr;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle()
    {
        if (handle)
            DisposeHandle(handle);
    }
};

Handle CopyOf(Handle source)
{
    const Size size = GetHandleSize(source);
    Handle copy = NewHandle(size);
    if (!copy)
        throw long(memFullErr);
    std::memcpy(*copy, *source, std::size_t(size));
    return copy;
}

void SetElementSize(Handle table, std::size_t index, UInt16 size)
{
    auto* element = reinterpret_cast<UInt8*>(*table) + index * kStyleElementSize;
    element[10] = UInt8(size >> 8);
    element[11] = UInt8(size & 0xFF);
}

}  // namespace

XTLOSAScriptModel::XTLOSAScriptModel(ScriptDocumentBase* document, QObject* parent)
    : TLOSAScriptModel(parent), mDocument(document)
{
    InstallLanguageClients();
}

void XTLOSAScriptModel::InstallLanguageClients()
{
    static bool installed = false;
    TLOSAScriptModel::InstallLanguageClients();
    if (installed)
        return;
    installed = true;
    LanguageClients::Handlers handlers;
    handlers.setLanguage = [](ScriptDocumentBase* document, COSALanguage* language) { document->setLanguage(language); };
    handlers.resetLineInfo = [](TLOSAScriptModel* model) { model->resetLineInfo(); };
    handlers.source = [](TLOSAScriptModel* model) { return model->sourceString(); };
    LanguageClients::Install(std::move(handlers));
}

bool XTLOSAScriptModel::compileScriptSource()
{
    setLastError(nullptr);
    return mDocument && mDocument->ensureCompiled(true, false);
}

void XTLOSAScriptModel::setCompiled(bool compiled)
{
    if (mDocument && mDocument->state() == kStateLoading)
        return;
    TLOSAScriptModel::setCompiled(compiled);
}

ComponentInstance XTLOSAScriptModel::osaComponent() const
{
    return (mDocument && mDocument->scriptModel()) ? mDocument->scriptModel()->component().mComponent : nullptr;
}

void XTLOSAScriptModel::redisplayInNewStyles()
{
    // The document's own model redisplays through the document, so the restyling is no edit;
    // any other view of the document's script simply shows the source again.
    if (mDocument && mDocument->editorModel() == this)
        mDocument->redisplayCompiledSource();
    else
        TLOSAScriptModel::redisplayInNewStyles();
}

void XTLOSAScriptModel::displayScriptSource()
{
    ScriptModel* engine = mDocument ? mDocument->scriptModel() : nullptr;
    SOSAThreadLocker locker;
    if (!engine || engine->scriptID() == kOSANullScript) {
        setString(QString());
        return;
    }
    SProgressDialog progress(engine->component(), 0);
    progress.SetMessage1(QStringLiteral("Getting Source Text..."));
    OffsetMap attToStyles, stylesToAtt;
    const AttributedString source = _leopardGetSource(engine->compiledScript(), attToStyles, stylesToAtt);
    clearCurrentParagraph();
    setAttributedString(source);
    mAttToStyles = std::move(attToStyles);
    mStylesToAtt = std::move(stylesToAtt);
}

AttributedString XTLOSAScriptModel::_leopardGetSource(const COSAIDReader& script, OffsetMap& attToStyles,
                                                      OffsetMap& stylesToAtt)
{
    attToStyles = {{0, 0}};
    stylesToAtt = {{0, 0}};
    const ComponentInstance component = osaComponent();
    std::vector<OSATextAttributes> saved;
    const OSAError copied = ASCopySourceAttributes(component, &saved);
    if (copied == badComponentSelector)
        return _classicGetSource(script, attToStyles, stylesToAtt);
    FailOSErr(copied);

    std::vector<OSATextAttributes> marked = saved;
    const std::size_t styles = std::min<std::size_t>(marked.size(), kSourceStyleCount);
    for (std::size_t i = 0; i < styles; ++i)
        marked[i].pointSize = kStyleMarkerSize + double(i);

    const SInt32 mode = (mDocument && mDocument->showInChevronSyntax()) ? kChevronSourceMode : 0;
    OSAAttributedString text;
    try {
        // The marked styles go on this instance alone, for this one request; the user's
        // styles, shared and kept in their file, stay as they are.
        const OSAError own = OSASetScriptInfo(component, kOSANullScript, kInstanceSourceStylesSelector,
                                              reinterpret_cast<long>(&marked));
        if (own == noErr) {
            try {
                script.GetSource(text, mode);
            } catch (...) {
                OSASetScriptInfo(component, kOSANullScript, kInstanceSourceStylesSelector, 0);
                throw;
            }
            FailOSErr(OSASetScriptInfo(component, kOSANullScript, kInstanceSourceStylesSelector, 0));
        } else if (own == badComponentSelector || own == errOSABadSelector || own == errOSAInvalidID) {
            // A component without styles of an instance's own: its shared styles for the request.
            try {
                FailOSErr(ASSetSourceAttributes(component, marked));
                script.GetSource(text, mode);
            } catch (long) {
                FailOSErr(ASSetSourceAttributes(component, saved));
                throw;
            }
            FailOSErr(ASSetSourceAttributes(component, saved));
        } else {
            FailOSErr(own);
        }
    } catch (long status) {
        if (status == badComponentSelector)
            return _classicGetSource(script, attToStyles, stylesToAtt);
        throw;
    }

    return MarkedSource(text, marked, saved, typingAttributes());
}

AttributedString XTLOSAScriptModel::MarkedSource(const OSAAttributedString& text,
                                                 const std::vector<OSATextAttributes>& marked,
                                                 const std::vector<OSATextAttributes>& saved, const QVariantMap& plain)
{
    const std::size_t styles = std::min({marked.size(), saved.size(), std::size_t(kSourceStyleCount)});
    const QString string = QString::fromStdU16String(text.text);
    const long long length = string.size();
    // The runs are read in the order of their locations; a component hands them out in that
    // order, so they are sorted (by reference, a run's font name not copied) only when not.
    std::vector<const OSAAttributedRun*> runs;
    runs.reserve(text.runs.size());
    for (const OSAAttributedRun& run : text.runs)
        runs.push_back(&run);
    const auto byLocation = [](const OSAAttributedRun* a, const OSAAttributedRun* b) { return a->location < b->location; };
    if (!std::is_sorted(runs.begin(), runs.end(), byLocation))
        std::stable_sort(runs.begin(), runs.end(), byLocation);
    // A run's style is the first marked style equal to its attributes. The marked styles tell
    // themselves apart by their point sizes, so when those differ a run's size picks the one
    // candidate, and its font name is compared once rather than with every style's.
    bool sizesTellStylesApart = true;
    for (std::size_t i = 0; i < styles && sizesTellStylesApart; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (marked[i].pointSize == marked[j].pointSize)
                sizesTellStylesApart = false;
    const auto styleOf = [&](const OSATextAttributes& attributes) {
        if (!sizesTellStylesApart)
            return std::size_t(std::find(marked.begin(), marked.begin() + std::ptrdiff_t(styles), attributes) - marked.begin());
        for (std::size_t i = 0; i < styles; ++i)
            if (marked[i].pointSize == attributes.pointSize)
                return marked[i] == attributes ? i : styles;
        return styles;
    };
    // Each style's attributes are made once and shared by all of its runs, so the model
    // knows a style's runs by their shared attributes. The plain attributes come last.
    std::vector<QVariantMap> attributes;
    attributes.reserve(styles + 1);
    for (std::size_t index = 0; index < styles; ++index)
        attributes.push_back(AttributesOf(saved[index], int(index)));
    attributes.push_back(plain);
    // Styles whose attributes are equal look alike: each is known by the first of its look,
    // found once here rather than by comparing attributes for every run.
    std::vector<std::size_t> look(attributes.size());
    for (std::size_t index = 0; index < attributes.size(); ++index)
        look[index] = std::size_t(std::find(attributes.begin(), attributes.begin() + std::ptrdiff_t(index),
                                            attributes[index]) - attributes.begin());
    // The runs cover the whole text in order (a gap is plain text), so the text is taken as
    // it is and only the runs are made, adjacent runs that look alike joined.
    std::vector<AttributedString::Run> pieces;
    pieces.reserve(runs.size() + 1);
    std::size_t lastLook = attributes.size();
    auto add = [&](long long start, long long end, std::size_t style) {
        if (!pieces.empty() && lastLook == look[style]) {
            pieces.back().length += end - start;
            return;
        }
        pieces.push_back({qsizetype(start), qsizetype(end - start), attributes[style]});
        lastLook = look[style];
    };
    long long at = 0;
    for (const OSAAttributedRun* run : runs) {
        const long long start = std::max<long long>(run->location, at);
        const long long end = std::min<long long>((long long)run->location + run->length, length);
        if (end <= start)
            continue;
        if (start > at)
            add(at, start, styles);
        add(start, end, styleOf(run->attributes));
        at = end;
    }
    if (at < length)
        add(at, length, styles);
    return AttributedString::fromRuns(string, std::move(pieces));
}

AttributedString XTLOSAScriptModel::_classicGetSource(const COSAIDReader& script, OffsetMap& attToStyles,
                                                      OffsetMap& stylesToAtt)
{
    attToStyles = {{0, 0}};
    stylesToAtt = {{0, 0}};
    const ComponentInstance component = osaComponent();
    COSALanguage* language = mDocument ? mDocument->language() : nullptr;
    CAEDesc source;
    if (!language || !language->IsAppleScript()) {
        script.GetSource(source, kTypeBest);
        if (source.GetType() == typeStyledText)
            return ConvertStyledTextDesc(&source, attToStyles, stylesToAtt, nullptr, kStyledTextMaxSize);
        QString text;
        source.GetString(text);
        return AttributedString(text);
    }

    OwnedHandle saved, working;
    FailOSErr(ASGetSourceStyles(component, &saved.handle));
    const std::size_t count = std::size_t(GetHandleSize(saved.handle)) / kStyleElementSize;
    working.handle = CopyOf(saved.handle);
    for (std::size_t i = 0; i < count; ++i)
        SetElementSize(working.handle, i, UInt16(10 + i));
    FailOSErr(ASSetSourceStyles(component, working.handle));
    try {
        try {
            script.GetSource(source, kTypeBest);
        } catch (long status) {
            if ((status != -108 && status != -116) || count < 2)
                throw;
            // Too little memory for every style: ask once more with all in style 0's form.
            auto* bytes = reinterpret_cast<UInt8*>(*working.handle);
            for (std::size_t i = 1; i < count; ++i)
                std::memcpy(bytes + i * kStyleElementSize, bytes, kStyleElementSize);
            FailOSErr(ASSetSourceStyles(component, working.handle));
            script.GetSource(source, kTypeBest);
        }
    } catch (long) {
        FailOSErr(ASSetSourceStyles(component, saved.handle));
        throw;
    }
    FailOSErr(ASSetSourceStyles(component, saved.handle));
    if (source.GetType() == typeStyledText)
        return ConvertStyledTextDesc(&source, attToStyles, stylesToAtt, saved.handle, kStyledTextMaxSize);
    QString text;
    source.GetString(text);
    return AttributedString(text);
}

// --- The document's evaluation context ------------------------------------------------------------

bool XTLOSAScriptModel::hasDefaultTarget() const
{
    return mDocument && mDocument->hasDefaultTarget();
}

FSRef XTLOSAScriptModel::defaultTargetFile() const
{
    FSRef file{};
    if (!hasDefaultTarget())
        return file;
    try {
        mDocument->scriptModel()->defaultTarget().GetFileSpec(&file);
    } catch (long) {
        file = FSRef{};
    }
    return file;
}

void XTLOSAScriptModel::evaluate(const CAEDescReader& source, DescType desiredType, bool allowInteraction,
                                 CAEDesc& result, const TCLString& title, long limits)
{
    if (!mDocument)
        throw long(errOSACantOpenComponent);
    mDocument->evaluate(source, desiredType, allowInteraction, result, QString::fromStdU16String(title), limits);
}

#include "moc_XTLOSAScriptModel.cpp"
