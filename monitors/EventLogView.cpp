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

#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AEPrinting.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "OSA/OSA.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr long kAlternateSourceMode = 0x100;
const QString kLogging = QStringLiteral("logging");
const QString kFormatKey = QStringLiteral("format");
const QString kPrettyPrintKey = QStringLiteral("prettyPrint");
const QString kAppendLogKey = QStringLiteral("appendLog");
const QString kWrapLinesKey = QStringLiteral("wrapLines");
const QString kShowInvisiblesKey = QStringLiteral("showInvisibles");
const QString kShowSpacesKey = QStringLiteral("showSpaces");
const QString kShowTabStopsKey = QStringLiteral("showTabStops");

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
    if (directObject)
        ::FailOSErr(AEPutParamDesc(&event, keyDirectObject, directObject));
    return event;
}

// Appends the flattened descriptor (nothing for a null one) after its size.
void AppendFlattened(QByteArray& key, const AEDesc& desc)
{
    const Size size = desc.descriptorType == typeNull ? 0 : AESizeOfFlattenedDesc(&desc);
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    if (size <= 0)
        return;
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

EventLogView::EventLogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(NoWrap);
    // The plain parts of the log (start and stop lines, reply arrows) in a fixed-pitch font of
    // the size the components' source styles use; a tab four characters wide.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    setFont(font);
    setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 4);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    mRedrawTimer.setSingleShot(true);
    mRedrawTimer.setInterval(kRedrawInterval);
    connect(&mRedrawTimer, &QTimer::timeout, this, &EventLogView::redrawHeld);
}

EventLogView::~EventLogView() = default;

// --- Settings ------------------------------------------------------------------------------------------------

void EventLogView::setWrapLines(bool wrap)
{
    setLineWrapMode(wrap ? WidgetWidth : NoWrap);
}

void EventLogView::setShowInvisibles(bool show)
{
    mShowInvisibles = show;
    applyTextOptions();
}

void EventLogView::setShowSpaces(bool show)
{
    mShowSpaces = show;
    applyTextOptions();
}

void EventLogView::setShowTabStops(bool show)
{
    mShowTabStops = show;
    applyTextOptions();
}

void EventLogView::applyTextOptions()
{
    QTextOption option = document()->defaultTextOption();
    QTextOption::Flags flags = option.flags() & ~(QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators);
    if (mShowInvisibles || mShowSpaces || mShowTabStops)
        flags |= QTextOption::ShowTabsAndSpaces;
    if (mShowInvisibles)
        flags |= QTextOption::ShowLineAndParagraphSeparators;
    option.setFlags(flags);
    document()->setDefaultTextOption(option);
}

QVariantMap EventLogView::saveState() const
{
    return {{kLogging, mLogging},
            {kFormatKey, mFormat},
            {kPrettyPrintKey, mPrettyPrint},
            {kAppendLogKey, mAppendLog},
            {kWrapLinesKey, wrapLines()},
            {kShowInvisiblesKey, mShowInvisibles},
            {kShowSpacesKey, mShowSpaces},
            {kShowTabStopsKey, mShowTabStops}};
}

void EventLogView::restoreState(const QVariantMap& state)
{
    // Missing or unreadable entries give 0 or off.
    mLogging = state.value(kLogging).toInt();
    mFormat = state.value(kFormatKey).toInt();
    mPrettyPrint = state.value(kPrettyPrintKey).toBool();
    mAppendLog = state.value(kAppendLogKey).toBool();
    setWrapLines(state.value(kWrapLinesKey).toBool());
    mShowInvisibles = state.value(kShowInvisiblesKey).toBool();
    mShowSpaces = state.value(kShowSpacesKey).toBool();
    mShowTabStops = state.value(kShowTabStopsKey).toBool();
    applyTextOptions();
}

bool EventLogView::insideTellBlock() const
{
    return HasValue(mLastTarget);
}

// --- Text ------------------------------------------------------------------------------------------------------

void EventLogView::clearLog()
{
    QPlainTextEdit::clear();
}

void EventLogView::scrollToTheEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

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
    if (updatesEnabled())
        return;
    setUpdatesEnabled(true);
    scrollToTheEnd();
    // Entries still coming keep their pace of redraws.
    mRedrawTimer.start();
}

void EventLogView::appendString(const QString& text)
{
    appendAttributedString(AttributedString(text), -1);
}

void EventLogView::appendAttributedString(const AttributedString& text, long offset)
{
    holdRedraws();
    // The edit block opens first: inside it the cursor's move to the end lays nothing out.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    const QString& string = text.string();
    for (const AttributedString::Run& run : text.runs()) {
        QTextCharFormat format;
        const QVariantMap& attributes = run.attributes;
        if (auto font = attributes.value(NSFontAttributeName); font.isValid())
            format.setFont(font.value<QFont>(), QTextCharFormat::FontPropertiesSpecifiedOnly);
        if (auto color = attributes.value(NSForegroundColorAttributeName); color.isValid())
            format.setForeground(color.value<QColor>());
        if (attributes.value(NSUnderlineStyleAttributeName).toInt() > 0)
            format.setFontUnderline(true);
        if (offset >= 0)
            format.setProperty(kSourceOffsetProperty, qlonglong(offset));
        QString piece = string.mid(run.start, run.length);
        piece.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        piece.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        cursor.insertText(piece, format);
    }
    cursor.endEditBlock();
    trimToLimit();
}

void EventLogView::trimToLimit()
{
    QTextDocument* text = document();
    if (text->characterCount() <= kMaximumLogLength)
        return;
    // Drop whole lines from the start, a thirty-second of the limit at a time: enough that the
    // trimming happens once in a while rather than at every entry, little enough that dropping
    // them does not hold the window up (a quarter of the limit took a quarter of a second).
    QTextBlock keep = text->findBlock(int(text->characterCount() - kMaximumLogLength * 31 / 32));
    if (!keep.isValid() || keep.position() == 0)
        return;
    QTextCursor cursor(text);
    cursor.setPosition(0);
    cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

long EventLogView::sourceOffsetAt(qsizetype index) const
{
    const QTextBlock block = document()->findBlock(int(index));
    if (!block.isValid())
        return -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (index >= fragment.position() && index < fragment.position() + fragment.length()) {
            const QVariant offset = fragment.charFormat().property(kSourceOffsetProperty);
            return offset.isValid() ? long(offset.toLongLong()) : -1;
        }
    }
    return -1;
}

// --- Rendering -------------------------------------------------------------------------------------------

AttributedString EventLogView::SourceOf(const CAEDescReader& desc, const COSAComponent& component, long mode) const
{
    if (!HasValue(desc))
        return {};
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
    key.append(reinterpret_cast<const char*>(&mode), sizeof mode);
    AppendFlattened(key, mLastTarget);
    if (desc.GetType() == typeAppleEvent) {
        for (const AEKeyword attribute : {keyEventClassAttr, keyEventIDAttr, keyAddressAttr}) {
            CAEDesc value;
            if (AEGetAttributeDesc(&desc, attribute, typeWildCard, &value) == noErr)
                AppendFlattened(key, value);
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
    if (setTarget)
        ::FailOSErr(OSASetDefaultTarget(component.GetComponent(), &mLastTarget));
    else
        OSASetDefaultTarget(component.GetComponent(), &mLastTarget);
    AttributedString source = SourceOf(desc, component, mode);
    if (mRendered.size() >= kMostRendered)
        mRendered.clear();
    mRendered.insert(key, source);
    return source;
}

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
    if (logCommand && eventID == FOUR_CHAR_CODE("log1"))
        mLoggingStopped = false;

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

void EventLogView::renderTellEvent(AEEventID id, const AEDesc* target, const COSAComponent& component)
{
    CAEDesc event = MakeSelfEvent(id, target);
    displayEvent(event, false, mPrettyPrint, component, -1);
}

void EventLogView::logWithTargetTracking(const CAEDescReader& event, const COSAComponent& component, long offset)
{
    CAEDesc address;
    event.GetAttribute(keyAddressAttr, address);
    if (IsAddressedToSelf(address))
        address.Free();
    const UInt32 checksum = HasValue(address) ? UInt32(CalculateAEDescChecksum(address, 0)) : 0;
    if (checksum != mLastTargetChecksum) {
        if (insideTellBlock())
            renderTellEvent(FOUR_CHAR_CODE("tend"), nullptr, component);
        mLastTarget.Free();
        mLastTarget.Aquire(address);
        mLastTargetChecksum = checksum;
        if (insideTellBlock())
            renderTellEvent(FOUR_CHAR_CODE("tell"), &mLastTarget, component);
    }
    displayEvent(event, insideTellBlock(), mPrettyPrint, component, offset);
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
        const QChar last = document()->characterAt(document()->characterCount() - 2);
        if (last != QChar::ParagraphSeparator && last != QLatin1Char('\n'))
            appendString(QStringLiteral("\n"));
    }
}

void EventLogView::appendReply(const CAEDescReader& reply, const COSAComponent& component, long offset)
{
    const bool inside = insideTellBlock();
    const QString prefix = inside ? QStringLiteral("\t-->\t") : QStringLiteral("-->\t");
    CAEDesc value;
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &value) != noErr) {
        appendErrorLine(reply, component, prefix);
        return;
    }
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
                if (mPrettyPrint)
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
        if (mPrettyPrint) {
            PrettyPrintAttributedString(source, level);
        } else {
            IndentAttributedString(source, level);
        }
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
    if (AESizeOfParam(&reply, keyErrorNumber, &type, &size) != noErr)
        return;
    std::vector<OSATextAttributes> styles;
    QVariantMap keywordStyle;
    QVariantMap labelStyle;
    if (ASCopySourceAttributes(component.GetComponent(), &styles) == noErr && styles.size() > 3) {
        keywordStyle = ToTextAttributes(styles[2]);
        labelStyle = ToTextAttributes(styles[3]);
    }
    AttributedString line;
    line.append(QStringLiteral("error"), keywordStyle);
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
    if (insideTellBlock()) {
        mLastTarget.Free();
        mLastTargetChecksum = 0;
        try {
            renderTellEvent(FOUR_CHAR_CODE("tend"), nullptr, component);
        } catch (...) {
        }
    }
    appendString(QStringLiteral("-- stopped\n\n\n"));
    scrollToTheEnd();
    mLoggingStopped = false;
}

// --- Menu and commands ----------------------------------------------------------------------------------

QMenu* EventLogView::menuForPosition(const QPoint& pos)
{
    QMenu* menu = createStandardContextMenu(pos);
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    QAction* separator = menu->insertSeparator(first);
    auto* gotoSource = new QAction(QStringLiteral("Go to Source"), menu);
    menu->insertAction(separator, gotoSource);
    const qsizetype index = cursorForPosition(pos).position();
    const long offset = index < document()->characterCount() - 1 ? sourceOffsetAt(index) : -1;
    if (offset >= 0) {
        gotoSource->setData(qlonglong(offset));
        connect(gotoSource, &QAction::triggered, this, [this, gotoSource] { doGotoSource(gotoSource); });
    } else {
        gotoSource->setEnabled(false);
    }
    return menu;
}

void EventLogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForPosition(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void EventLogView::doGotoSource(QObject* sender)
{
    auto* action = qobject_cast<QAction*>(sender);
    const long offset = action && action->data().isValid() ? long(action->data().toLongLong()) : -1;
    if (offset < 0 || !mDocument)
        return;
    TLOSAScriptView* editor = mDocument->editorView();
    TLOSAScriptModel* model = editor ? editor->scriptModel() : nullptr;
    if (!model)
        return;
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
    mPrettyPrint = !mPrettyPrint;
}

void EventLogView::doToggleAppendLog(QObject*)
{
    mAppendLog = !mAppendLog;
}

bool EventLogView::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    auto check = [&](bool on) {
        if (auto* menuAction = qobject_cast<QAction*>(item.itemObject())) {
            menuAction->setCheckable(true);
            menuAction->setChecked(on);
        }
        return true;
    };
    if (action == QLatin1String("doTogglePrettyPrint:"))
        return check(mPrettyPrint);
    if (action == QLatin1String("doToggleAppendLog:"))
        return check(mAppendLog);
    if (action == QLatin1String("doClearLog:") || action == QLatin1String("delete:"))
        return true;
    return AppKit::ItemValidation::validateMenuItem(item);
}
