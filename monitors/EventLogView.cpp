/*
 * Writes a log of the Apple events a script sends and the replies it gets, and shows it as
 * scrolling text. A run goes through scriptStarted, logEvent and logReply, then scriptStopped,
 * which share the target of the open tell block, the target to render against and the stopped
 * flag. Descriptors become text through AEPrintDescToHandle or through the scripting component,
 * whose answers are cached in mRendered. The text then passes through appendAttributedString,
 * which stores it in mText, holds back redraws while entries come fast, and trims the oldest
 * lines. A style can carry a source offset, which the context menu uses to lead back to the
 * script.
 */
#include "EventLogView.h"

#include "PrettyPrint.h"
#include "ValueText.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "languages/COSAComponent.h"
#include "services/AttributedString.h"
#include "services/DisplayText.h"
#include "services/SelfAddressing.h"

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "MacToolboxLib/TCLString.h"

#include "AppKit/MainMenu.h"
#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AEPrinting.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "OSA/OSA.h"

#include "Foundation/CaughtFailure.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>

#include <tuple>

namespace {

// Handed to GetSource as the mode when mFormat is kAlternateSourceFormat; the plain source format
// passes 0.
constexpr long kAlternateSourceMode = 0x100;
const QString kLogging = QStringLiteral("logging");
const QString kFormatKey = QStringLiteral("format");
const QString kPrettyPrintKey = QStringLiteral("prettyPrint");
const QString kAppendLogKey = QStringLiteral("appendLog");
const QString kWrapLinesKey = QStringLiteral("wrapLines");
const QString kShowInvisiblesKey = QStringLiteral("showInvisibles");
const QString kShowSpacesKey = QStringLiteral("showSpaces");
const QString kShowTabStopsKey = QStringLiteral("showTabStops");

// Stricter than the null test in SourceOf: a descriptor of another type that holds no data also
// counts as having no value here. The tell block state and logReply rest on this test.
bool HasValue(const CAEDescReader& desc)
{
    return desc.HasData() && desc.GetType() != typeNull;
}

// An Apple event of the scripting component's own class, addressed to this process, for the
// component to render as a tell or end-tell line.
CAEDesc MakeSelfEvent(AEEventID id, const AEDesc* directObject)
{
    const CAEDescReader& self = QVX::GetSelfAddress();
    CAEDesc event;
    ::FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("ascr"), id, &self, kAutoGenerateReturnID, kAnyTransactionID, &event));
    // Without a direct object the parameter is left out altogether, as for the end-tell line,
    // which names no target.
    if (directObject)
        ::FailOSErr(AEPutParamDesc(&event, keyDirectObject, directObject));
    return event;
}

// Appends the flattened descriptor (nothing for a null one) after its size.
void AppendFlattened(QByteArray& key, const AEDesc& desc)
{
    const Size size = desc.descriptorType == typeNull ? 0 : AESizeOfFlattenedDesc(&desc);
    // The size keeps neighbouring fields of the key apart, so that two different series of
    // descriptors cannot run together into the same bytes. A null descriptor leaves just a size of
    // 0.
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    if (size <= 0)
        return;
    // The offset is noted before the array grows, and data() is asked for only afterwards, because
    // resize may move the bytes.
    const qsizetype at = key.size();
    key.resize(at + qsizetype(size));
    if (AEFlattenDesc(&desc, key.data() + at, size, nullptr) != noErr)
        throw long(errAECoercionFail);
}

void ReadEventCode(const CAEDescReader& event, AEKeyword keyword, DescType& code)
{
    DescType type = 0;
    Size size = 0;
    ::FailOSErr(AEGetAttributePtr(&event, keyword, typeType, &type, &code, sizeof code, &size));
}

}  // namespace

EventLogView::EventLogView(QWidget* parent) : QAbstractScrollArea(parent)
{
    installAccessibility();
    // The plain parts of the log (start and stop lines, reply arrows) in a fixed-pitch font of
    // the size the components' source styles use; a tab four characters wide.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    // The scroll bars follow the text once the entries of the moment are in.
    mGeometryTimer.setSingleShot(true);
    mGeometryTimer.setInterval(0);
    // While updates are off the scroll bars are left alone; redrawHeld brings them up to date
    // through scrollToTheEnd once drawing is on again.
    connect(&mGeometryTimer, &QTimer::timeout, this, [this] {
        if (updatesEnabled())
            updateScrollBars();
    });
    mRedrawTimer.setSingleShot(true);
    mRedrawTimer.setInterval(kRedrawInterval);
    connect(&mRedrawTimer, &QTimer::timeout, this, &EventLogView::redrawHeld);
}

EventLogView::~EventLogView() = default;

// --- Settings ------------------------------------------------------------------------------------------------

void EventLogView::setDisplayOptions(const TextDisplayOptions& options)
{
    // The comparisons must come before mDisplay is overwritten. A change of prettyPrint alone asks
    // for no new layout: it shapes entries as they are written, and text already in the log stays
    // as it is.
    const bool wrapChanged = options.wrapLines != mDisplay.wrapLines;
    const bool marksChanged = options.showInvisibles != mDisplay.showInvisibles
                              || options.showSpaces != mDisplay.showSpaces
                              || options.showTabStops != mDisplay.showTabStops;
    mDisplay = options;
    if (wrapChanged)
        setHorizontalScrollBarPolicy(options.wrapLines ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (wrapChanged || marksChanged) {
        forgetLayouts();
        updateScrollBars();
        viewport()->update();
    }
}

QVariantMap EventLogView::saveState() const
{
    return {{kLogging, mLogging},
            {kFormatKey, mFormat},
            {kPrettyPrintKey, mDisplay.prettyPrint},
            {kAppendLogKey, mAppendLog},
            {kWrapLinesKey, wrapLines()},
            {kShowInvisiblesKey, mDisplay.showInvisibles},
            {kShowSpacesKey, mDisplay.showSpaces},
            {kShowTabStopsKey, mDisplay.showTabStops}};
}

void EventLogView::restoreState(const QVariantMap& state)
{
    // Missing or unreadable entries give 0 or off.
    mLogging = state.value(kLogging).toInt();
    mFormat = state.value(kFormatKey).toInt();
    mAppendLog = state.value(kAppendLogKey).toBool();
    // The display settings go through setDisplayOptions rather than straight into mDisplay, so
    // that the scroll bar policy and the layouts follow them.
    TextDisplayOptions options;
    options.prettyPrint = state.value(kPrettyPrintKey).toBool();
    options.wrapLines = state.value(kWrapLinesKey).toBool();
    options.showInvisibles = state.value(kShowInvisiblesKey).toBool();
    options.showSpaces = state.value(kShowSpacesKey).toBool();
    options.showTabStops = state.value(kShowTabStopsKey).toBool();
    setDisplayOptions(options);
}

// The block is open for as long as mLastTarget holds a target: logWithTargetTracking sets it and
// scriptStopped frees it.
bool EventLogView::insideTellBlock() const
{
    return HasValue(mLastTarget);
}

// --- Text ------------------------------------------------------------------------------------------------------

void EventLogView::clearLog()
{
    mText.clear();
    // The remembered styles are indexes into the table that mText.clear() has just emptied, so
    // they have to go with it; kept, they would point to wrong or missing formats. The sources in
    // mRendered carry their own attributes and can stay.
    mRecentStyles.clear();
    mAnchor = mPosition = 0;
    mWidestLine = 0;
    forgetLayouts();
    textChanged();
}

void EventLogView::scrollToTheEnd()
{
    // While redraws are held the scroll bars wait for them (the end is brought into view then).
    if (!updatesEnabled())
        return;
    updateScrollBars();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// For entries in quick succession: the first starts the timer and is drawn, the second finds the
// timer running and turns updates off, and later ones just add text. When the timer fires,
// redrawHeld shows them together.
void EventLogView::holdRedraws()
{
    // The first entry after a quiet spell is drawn as usual; those that follow it within the
    // interval wait for its end.
    if (!mRedrawTimer.isActive())
        mRedrawTimer.start();
    else if (updatesEnabled())
        setUpdatesEnabled(false);
}

void EventLogView::redrawHeld()
{
    // Updates still on means that no second entry came within the interval. The timer is not
    // started again, so the next entry counts as the first after a quiet spell and is drawn at
    // once.
    if (updatesEnabled())
        return;
    // Updates must be on before the scrolling, since scrollToTheEnd returns at once while they are
    // off.
    setUpdatesEnabled(true);
    scrollToTheEnd();
    // Entries still coming keep their pace of redraws.
    mRedrawTimer.start();
}

void EventLogView::appendString(const QString& text)
{
    appendAttributedString(AttributedString(text), -1);
}

// Adds each run in its own style after making its line ends '\n', the only kind mText takes. An
// offset of -1 marks text that belongs to no statement in the source.
void EventLogView::appendAttributedString(const AttributedString& text, long offset)
{
    holdRedraws();
    const QString& string = text.string();
    for (const AttributedString::Run& run : text.runs()) {
        QString piece = string.mid(run.start, run.length);
        // The pair must be replaced before the single '\r': the other way round, "a\r\nb" would
        // become "a\n\nb" and gain an empty line.
        piece.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        piece.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // The open last line changes: its layout is made again.
        mLayouts.remove(mText.firstLineNumber() + mText.lineCount() - 1);
        mText.append(piece, styleOf(run.attributes, offset));
    }
    // Trimming waits until the last run is in, so one entry causes at most one drop of old lines.
    trimToLimit();
    textChanged();
}

int EventLogView::styleOf(const QVariantMap& attributes, long offset)
{
    // Entries rendered alike share their attribute maps, so a recent style is found by a
    // comparison that mostly ends at the shared map.
    for (const RecentStyle& recent : mRecentStyles)
        if (recent.offset == offset && recent.attributes == attributes)
            return recent.style;
    // The run's style: its font, colour and underline and the entry's source offset, each
    // distinct combination kept once in the log's table under a key naming them.
    QTextCharFormat format;
    // The key is built in step with the format: whatever is set in the format must also go into
    // the key, or styleFor would give two different formats the same index. The bars keep the four
    // fields apart even when some are empty, so a plain run with offset 57 has the key "|||57" and
    // an underlined one without an offset "||u|".
    QString key;
    if (auto font = attributes.value(NSFontAttributeName); font.isValid()) {
        const QFont value = font.value<QFont>();
        format.setFont(value, QTextCharFormat::FontPropertiesSpecifiedOnly);
        key += value.toString();
    }
    key += QLatin1Char('|');
    if (auto color = attributes.value(NSForegroundColorAttributeName); color.isValid()) {
        const QColor value = color.value<QColor>();
        format.setForeground(value);
        key += value.name(QColor::HexArgb);
    }
    key += QLatin1Char('|');
    if (attributes.value(NSUnderlineStyleAttributeName).toInt() > 0) {
        format.setFontUnderline(true);
        key += QLatin1Char('u');
    }
    key += QLatin1Char('|');
    // Without an offset the property is left unset, and sourceOffsetAt reads its absence as -1.
    if (offset >= 0) {
        format.setProperty(kSourceOffsetProperty, qlonglong(offset));
        key += QString::number(offset);
    }
    const int style = mText.styleFor(key, format);
    // When the list is full the entry added first makes way; a hit does not move an entry back. A
    // style forgotten here is not lost, since styleFor finds it again by its key.
    if (mRecentStyles.size() >= kMostRecentStyles)
        mRecentStyles.erase(mRecentStyles.begin());
    mRecentStyles.push_back({attributes, offset, style});
    return style;
}

void EventLogView::trimToLimit()
{
    if (mText.length() <= kMaximumLogLength)
        return;
    // Drop whole lines from the start, a thirty-second of the limit at a time: enough that the
    // next entries do not drop lines again at once. The line holding the first character to
    // keep stays whole.
    const qsizetype lengthBefore = mText.length();
    const qsizetype linesBefore = mText.lineCount();
    mText.dropBefore(mText.length() - kMaximumLogLength * 31 / 32);
    const qsizetype charactersGone = lengthBefore - mText.length();
    const qsizetype linesGone = linesBefore - mText.lineCount();
    // What is shown and selected stays on the same text.
    mAnchor = std::max<qsizetype>(0, mAnchor - charactersGone);
    // An end of the selection that lay in the dropped text moves to 0, so a selection partly
    // dropped keeps its remaining part and one wholly dropped becomes empty.
    mPosition = std::max<qsizetype>(0, mPosition - charactersGone);
    QScrollBar* bar = verticalScrollBar();
    // With the signals blocked, the scroll area does not take this correction for scrolling. If
    // 120 lines go while the bar stands at 500, it moves to 380, and the same lines stay at the
    // top.
    const QSignalBlocker quiet(bar);
    bar->setValue(std::max<qsizetype>(0, bar->value() - linesGone));
}

// Gives -1 both for a position outside the text and for text written without a source offset, so
// callers need only test for a negative number.
long EventLogView::sourceOffsetAt(qsizetype index) const
{
    const int style = mText.styleAt(index);
    if (style < 0)
        return -1;
    const QVariant offset = mText.style(style).property(kSourceOffsetProperty);
    return offset.isValid() ? long(offset.toLongLong()) : -1;
}

// --- Rendering -------------------------------------------------------------------------------------------

AttributedString EventLogView::SourceOf(const CAEDescReader& desc, const COSAComponent& component, long mode) const
{
    // Only the null descriptor stands for nothing: a value without data (an empty text, an
    // empty list) is a value all the same and has its source.
    if (desc.GetType() == typeNull)
        return {};
    // The component gives source for its own values only, so the descriptor is first coerced to
    // one, whose ID is then handed to this object.
    COSAID value(component.GetComponent());
    OSAID id = kOSANullScript;
    ::FailOSErr(OSACoerceFromDesc(component.GetComponent(), &desc, kOSAModeNull, &id));
    value.Aquire(id);
    OSAAttributedString source;
    value.GetSource(source, mode);
    // The entry's own line end follows.
    while (!source.text.empty() && (source.text.back() == u'\r' || source.text.back() == u'\n'))
        source.text.pop_back();
    return ToAttributedString(source);
}

AttributedString EventLogView::renderedSource(const CAEDescReader& desc, const COSAComponent& component, long mode,
                                              bool setTarget)
{
    // The key: the mode, the default target, and the descriptor; of an Apple event, what the
    // component renders it from (its codes, address and parameters, not its return ID).
    QByteArray key;
    // The mode and the target are part of the key because the same descriptor can read differently
    // under another of either. For this reason mRenderTarget must be set before the call.
    key.append(reinterpret_cast<const char*>(&mode), sizeof mode);
    AppendFlattened(key, mRenderTarget);
    // An event flattened whole would bring its return ID into the key. Events made with an
    // automatic return ID, such as the tell lines of MakeSelfEvent, would then hardly ever be
    // found again.
    if (desc.GetType() == typeAppleEvent) {
        for (const AEKeyword attribute : {keyEventClassAttr, keyEventIDAttr, keyAddressAttr}) {
            CAEDesc value;
            if (AEGetAttributeDesc(&desc, attribute, typeWildCard, &value) == noErr)
                AppendFlattened(key, value);
            // The keyword is added even when the attribute could not be read, so that the fields
            // of the key keep their order.
            key.append(reinterpret_cast<const char*>(&attribute), sizeof attribute);
        }
        long count = 0;
        ::FailOSErr(AECountItems(&desc, &count));
        for (long index = 1; index <= count; ++index) {
            AEKeyword keyword = 0;
            CAEDesc parameter;
            ::FailOSErr(AEGetNthDesc(&desc, index, typeWildCard, &keyword, &parameter));
            key.append(reinterpret_cast<const char*>(&keyword), sizeof keyword);
            AppendFlattened(key, parameter);
        }
    } else {
        AppendFlattened(key, desc);
    }
    if (auto found = mRendered.constFind(key); found != mRendered.cend())
        return *found;
    // The target is set either way; setTarget only decides whether a failure to set it ends the
    // entry, as for replies, or is passed over, as for events. So it need not be part of the key.
    // A source found in the cache leaves the component's target untouched.
    if (setTarget)
        ::FailOSErr(OSASetDefaultTarget(component.GetComponent(), &mRenderTarget));
    else
        OSASetDefaultTarget(component.GetComponent(), &mRenderTarget);
    AttributedString source = SourceOf(desc, component, mode);
    // A full cache is emptied as a whole instead of entry by entry; the sources are simply
    // rendered again when next needed. A rendering that throws never gets as far as the insert, so
    // no failed result is kept.
    if (mRendered.size() >= kMostRendered)
        mRendered.clear();
    mRendered.insert(key, source);
    return source;
}

// Writes one event and its line end, in the format set by mFormat. Inside a tell block the entry
// is indented one level. An offset of -1 is passed for lines that no statement sent, such as the
// tell lines.
void EventLogView::displayEvent(const CAEDescReader& desc, bool indent, bool prettyPrint,
                                const COSAComponent& component, long offset)
{
    const int level = indent ? 1 : 0;
    if (mFormat == kPrintFormat) {
        Handle printed = nullptr;
        ::FailOSErr(AEPrintDescToHandle(&desc, &printed));
        try {
            if (prettyPrint)
                PrettyPrintStyledText(printed, nullptr, level);
        } catch (...) {
            // The handle belongs to this method, so it is disposed of before the exception goes
            // on.
            DisposeHandle(printed);
            throw;
        }
        if (indent)
            appendString(QStringLiteral("\t"));
        appendAttributedString(MakeResultString(RomanHandleText(printed), false), offset);
        DisposeHandle(printed);
    } else {
        AttributedString source =
            renderedSource(desc, component, mFormat == kAlternateSourceFormat ? kAlternateSourceMode : 0, false);
        if (prettyPrint)
            PrettyPrintAttributedString(source, level);
        else
            IndentAttributedString(source, level);
        appendAttributedString(source, offset);
    }
    appendString(QStringLiteral("\n"));
}

void EventLogView::scriptStarted(const CAEDescReader& event, const COSAComponent& component)
{
    // Terminology may have changed since the last run.
    mRendered.clear();
    if (!mAppendLog)
        clearLog();
    if (HasValue(event)) {
        appendString(QStringLiteral("-- started: "));
        displayEvent(event, false, false, component, -1);
    } else {
        appendString(QStringLiteral("-- started\n"));
    }
    scrollToTheEnd();
}

void EventLogView::logEvent(const CAEDescReader& event, const COSAComponent& component, long offset)
{
    DescType eventClass = 0;
    DescType eventID = 0;
    ReadEventCode(event, keyEventClassAttr, eventClass);
    ReadEventCode(event, keyEventIDAttr, eventID);
    const bool logCommand = eventClass == FOUR_CHAR_CODE("ToyS");
    // This command takes effect before the entry is written, while "log0" takes effect at the end
    // of the method. So where events are logged, the command that resumes logging appears in the
    // log, and so does the one that stops it.
    if (logCommand && eventID == FOUR_CHAR_CODE("log1"))
        mLoggingStopped = false;

    // Comments are written in each of the three logging modes, even while mLoggingStopped is set;
    // other events need a mode beyond kLogComments and logging not stopped.
    const bool comment = eventClass == FOUR_CHAR_CODE("ascr") && eventID == FOUR_CHAR_CODE("cmnt");
    if (mLogging == kLogComments || mLogging == kLogEvents || mLogging == kLogReplies) {
        try {
            if (comment)
                displayComment(event, insideTellBlock(), component, offset);
            else if (mLogging != kLogComments && !mLoggingStopped)
                logWithTargetTracking(event, component, offset);
        } catch (long) {
            // Only the entry is lost.
        }
        scrollToTheEnd();
    }

    if (logCommand && eventID == FOUR_CHAR_CODE("log0"))
        mLoggingStopped = true;
}

// Tell and end-tell lines stand at the margin, without indent, and carry no source offset.
void EventLogView::renderTellEvent(AEEventID id, const AEDesc* target, const COSAComponent& component)
{
    CAEDesc event = MakeSelfEvent(id, target);
    displayEvent(event, false, mDisplay.prettyPrint, component, -1);
}

// Opens and closes tell blocks as the target changes. For events sent to A, A, the program itself
// and then B, the log gets: tell A, event, event, end tell, an event without indent, tell B,
// event.
void EventLogView::logWithTargetTracking(const CAEDescReader& event, const COSAComponent& component, long offset)
{
    CAEDesc address;
    event.GetAttribute(keyAddressAttr, address);
    // The event and its reply are written against the event's own target, the program
    // itself included, so that its objects read in its terms; only the tell block leaves
    // the program out.
    mRenderTarget.Free();
    // The copy is made before the address is freed for the program's own events, so rendering
    // still has the true target when no tell block is wanted.
    mRenderTarget.Copy(&address);
    if (IsAddressedToSelf(address))
        address.Free();
    // Targets are compared by checksum, with 0 standing for no target; scriptStopped goes back to
    // the same 0. A later event to the same target therefore writes no new tell line.
    const UInt32 checksum = HasValue(address) ? UInt32(CalculateAEDescChecksum(address, 0)) : 0;
    if (checksum != mLastTargetChecksum) {
        if (insideTellBlock())
            renderTellEvent(FOUR_CHAR_CODE("tend"), nullptr, component);
        // The order matters: insideTellBlock reads mLastTarget, so the old block must be closed
        // before it is replaced, and the new target must be in place before the tell line is made
        // from it.
        mLastTarget.Free();
        mLastTarget.Aquire(address);
        mLastTargetChecksum = checksum;
        if (insideTellBlock())
            renderTellEvent(FOUR_CHAR_CODE("tell"), &mLastTarget, component);
    }
    displayEvent(event, insideTellBlock(), mDisplay.prettyPrint, component, offset);
}

void EventLogView::logReply(const CAEDescReader& reply, const COSAComponent& component, long offset)
{
    if (!HasValue(reply) || mLogging != kLogReplies || mLoggingStopped)
        return;
    try {
        appendReply(reply, component, offset);
    } catch (...) {
        // What was written stays; the line is ended so that the next entry starts its own.
        // Only the last character is looked at: the log may hold millions.
        if (mText.isEmpty() || mText.at(mText.length() - 1) != QLatin1Char('\n'))
            appendString(QStringLiteral("\n"));
    }
}

void EventLogView::appendReply(const CAEDescReader& reply, const COSAComponent& component, long offset)
{
    const bool inside = insideTellBlock();
    const QString prefix = inside ? QStringLiteral("\t-->\t") : QStringLiteral("-->\t");
    CAEDesc value;
    // A reply without a direct object has no result to show, but it may carry an error, which
    // appendErrorLine looks for.
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &value) != noErr) {
        appendErrorLine(reply, component, prefix);
        return;
    }
    // The prefix is written before the value is rendered. If rendering throws, the line is left
    // unfinished, and logReply ends it.
    appendString(prefix);
    if (mFormat == kPrintFormat) {
        const int level = inside ? 2 : 1;
        Handle printed = nullptr;
        ::FailOSErr(AEPrintDescToHandle(&value, &printed));
        if (GetHandleSize(printed) == 0) {
            DisposeHandle(printed);
            appendString(QStringLiteral("\u00ABempty\u00BB"));
        } else {
            try {
                // Without pretty printing only a 'scpt' value is indented here; other printed
                // values are appended as they are.
                if (mDisplay.prettyPrint)
                    PrettyPrintStyledText(printed, nullptr, level);
                else if (value.GetType() == FOUR_CHAR_CODE("scpt"))
                    IndentStyledText(printed, nullptr, level);
            } catch (...) {
                DisposeHandle(printed);
                throw;
            }
            appendAttributedString(MakeResultString(RomanHandleText(printed), false), offset);
            DisposeHandle(printed);
        }
    } else {
        const int level = inside ? 1 : 0;
        AttributedString source =
            renderedSource(value, component, mFormat == kAlternateSourceFormat ? kAlternateSourceMode : 0, true);
        // The value follows the prefix on its line: its first line takes no tabs of its own.
        if (mDisplay.prettyPrint) {
            PrettyPrintAttributedString(source, level);
        } else {
            IndentAttributedString(source, level);
        }
        // Tabs are cut from the very start only, so later lines keep their indent. With level 1
        // and the runs "\t{1" and ", 2}", the first run starts at max(0, 1) = 1 and gives "{1",
        // and the second is taken whole. A run holding nothing but the tab is left out.
        if (level > 0 && source.string().startsWith(QString(level, QLatin1Char('\t')))) {
            AttributedString trimmed;
            for (const AttributedString::Run& run : source.runs()) {
                const qsizetype start = std::max<qsizetype>(run.start, level);
                if (start < run.start + run.length)
                    trimmed.append(source.string().mid(start, run.start + run.length - start), run.attributes);
            }
            source = trimmed;
        }
        appendAttributedString(source, offset);
    }
    appendString(QStringLiteral("\n"));
    scrollToTheEnd();
}

void EventLogView::appendErrorLine(const CAEDescReader& reply, const COSAComponent& component, const QString& prefix)
{
    DescType type = 0;
    Size size = 0;
    // The error number decides whether this is an error at all. Without one nothing is written,
    // not even the prefix, so a command that returns no result leaves no line.
    if (AESizeOfParam(&reply, keyErrorNumber, &type, &size) != noErr)
        return;
    std::vector<OSATextAttributes> styles;
    QVariantMap keywordStyle;
    QVariantMap labelStyle;
    // The styles at indexes 2 and 3 are used, so at least four are needed; with fewer, or on
    // failure, the words are written without attributes.
    if (ASCopySourceAttributes(component.GetComponent(), &styles) == noErr && styles.size() > 3) {
        keywordStyle = ToTextAttributes(styles[2]);
        labelStyle = ToTextAttributes(styles[3]);
    }
    AttributedString line;
    line.append(QStringLiteral("error"), keywordStyle);
    // The parts appear in this order, and those missing from the reply are skipped. The message
    // has no label: a reply with the message and the number -50 reads as error, the message,
    // number, -50.
    const struct {
        AEKeyword key;
        const char* label;
    } parts[] = {{keyErrorString, nullptr},
                 {keyErrorNumber, "number"},
                 {FOUR_CHAR_CODE("ptlr"), "partial result"},
                 {FOUR_CHAR_CODE("erob"), "from"},
                 {FOUR_CHAR_CODE("errt"), "to"}};
    for (const auto& part : parts) {
        CAEDesc value;
        if (AEGetParamDesc(&reply, part.key, typeWildCard, &value) != noErr)
            continue;
        AttributedString text;
        // The value is rendered before its label is added, so a part that cannot be rendered is
        // left out together with its label and the rest of the line still appears.
        try {
            text = SourceOf(value, component, 0);
        } catch (...) {
            continue;
        }
        // Every label and value stands apart from what comes before it.
        line.append(QStringLiteral(" "), {});
        if (part.label) {
            line.append(QString::fromLatin1(part.label), labelStyle);
            line.append(QStringLiteral(" "), {});
        }
        line.append(text);
    }
    appendString(prefix);
    appendAttributedString(line, -1);
    appendString(QStringLiteral("\n"));
    scrollToTheEnd();
}

void EventLogView::scriptStopped(const COSAComponent& component)
{
    // From here on, the end-tell line and whatever comes before the next event are no longer
    // rendered against the last event's target.
    mRenderTarget.Free();
    if (insideTellBlock()) {
        // The block counts as closed before its last line is written, so even if that line fails
        // the next run does not start inside an old tell block.
        mLastTarget.Free();
        mLastTargetChecksum = 0;
        try {
            renderTellEvent(FOUR_CHAR_CODE("tend"), nullptr, component);
        } catch (...) {
            // The failure is noted and not passed on, because the stop line below and the reset of
            // mLoggingStopped still have to happen.
            Foundation::LogCaughtFailure(QStringLiteral("The end of the tell block was not logged"));
        }
    }
    appendString(QStringLiteral("-- stopped\n\n\n"));
    scrollToTheEnd();
    // A script that stopped logging and never resumed it does not silence the next run.
    mLoggingStopped = false;
}

// --- Menu and commands ----------------------------------------------------------------------------------

QMenu* EventLogView::menuForPosition(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    // Each item sends its command to this view, which enables it (validateMenuItem).
    auto add = [&](const QString& title, const char* action) {
        auto* item = new AppKit::MenuItem(title, QString::fromLatin1(action), {}, menu);
        item->setTarget(this);
        menu->addAction(item);
        return item;
    };
    AppKit::MenuItem* gotoSource = add(QStringLiteral("Go to Source"), "doGotoSource:");
    const qsizetype index = positionAt(pos);
    // The item keeps the source offset, not the position in the log, because trimming can move the
    // text while the menu is open. Past the end of the text it gets -1, which validateMenuItem
    // turns into a disabled item.
    gotoSource->setData(qlonglong(index < mText.length() ? sourceOffsetAt(index) : -1));
    menu->addSeparator();
    // The keys are shown as the Edit menu has them; they work there, not in this menu.
    for (const auto& [title, action, key] : {std::tuple{QStringLiteral("Copy"), "copy:", QKeySequence::Copy},
                                             std::tuple{QStringLiteral("Select All"), "selectAll:", QKeySequence::SelectAll}}) {
        AppKit::MenuItem* item = add(title, action);
        item->setShortcut(key);
        item->setShortcutContext(Qt::WidgetShortcut);
    }
    // This must come after the data is set, since validateMenuItem reads it to decide on "Go to
    // Source".
    AppKit::MainMenu::validateMenu(menu);
    return menu;
}

void EventLogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForPosition(event->pos());
    // popup returns while the menu is still open, so the menu has to delete itself when it closes;
    // its parent would otherwise keep it until the view is gone.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void EventLogView::doGotoSource(QObject* sender)
{
    auto* action = qobject_cast<QAction*>(sender);
    // The offset comes from the menu item that sent the command; a sender that is no action, or
    // one without data, counts as -1 and nothing happens.
    const long offset = action && action->data().isValid() ? long(action->data().toLongLong()) : -1;
    if (offset < 0 || !mDocument)
        return;
    TLOSAScriptView* editor = mDocument->editorView();
    TLOSAScriptModel* model = editor ? editor->scriptModel() : nullptr;
    if (!model)
        return;
    // The offset is turned into its paragraph first, and the statement range found for that
    // paragraph is what gets selected.
    const NSRange range = model->statementRangeAtParagraph(model->offsetToParagraph(SInt32(offset)), false);
    const AppKit::TextRange selection{range.location, range.length};
    editor->setSelectedRange(selection);
    editor->scrollRangeToVisible(selection);
    if (QWidget* window = mDocument->documentWindow()) {
        window->raise();
        window->activateWindow();
    }
}

void EventLogView::doClearLog(QObject*)
{
    clearLog();
}

void EventLogView::doTogglePrettyPrint(QObject*)
{
    // Only entries written from now on are affected; those in the log keep their layout.
    mDisplay.prettyPrint = !mDisplay.prettyPrint;
}

void EventLogView::doToggleAppendLog(QObject*)
{
    mAppendLog = !mAppendLog;
}

bool EventLogView::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    // Sets the tick and reports the item as enabled. An item that is not a QAction gets no tick
    // but is enabled all the same.
    auto check = [&](bool on) {
        if (auto* menuAction = qobject_cast<QAction*>(item.itemObject())) {
            menuAction->setCheckable(true);
            menuAction->setChecked(on);
        }
        return true;
    };
    if (action == QLatin1String("doTogglePrettyPrint:"))
        return check(mDisplay.prettyPrint);
    if (action == QLatin1String("doToggleAppendLog:"))
        return check(mAppendLog);
    if (action == QLatin1String("doClearLog:") || action == QLatin1String("delete:"))
        return true;
    if (action == QLatin1String("copy:"))
        return selectionEnd() > selectionStart();
    if (action == QLatin1String("selectAll:"))
        return !mText.isEmpty();
    if (action == QLatin1String("doGotoSource:")) {
        auto* menuAction = qobject_cast<QAction*>(item.itemObject());
        return menuAction && menuAction->data().isValid() && menuAction->data().toLongLong() >= 0;
    }
    return AppKit::ItemValidation::validateMenuItem(item);
}

#include "moc_EventLogView.cpp"
