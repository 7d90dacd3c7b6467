// Expression tooltips of a script document's text view: which text under the mouse is the
// expression, its evaluation in the script's current context inside the tell blocks around
// it, and the answer the tooltip window shows.

#include "ScriptDocument/XTLOSAScriptView.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"

#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/MessageTemplates.h"

#include "Foundation/UserDefaults.h"
#include "Processes/Processes.h"

#include <QMouseEvent>

using AppKit::TextRange;

namespace {

// Characters of a name as far as the tooltip is concerned: a.b is one expression.
bool IsIdentifierCharacter(QChar c)
{
    // Only ASCII letters and digits count, besides the underscore and the dot. The null QChar that
    // stands for the end of the text fails the test, so a caller needs no separate check for it.
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.';
}

// Line ends count as blanks too, among them U+2029, the Unicode paragraph separator.
bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == 0x2029;
}

bool IsOpener(QChar c)
{
    return c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[');
}

bool IsCloser(QChar c)
{
    return c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']');
}

bool Pref(const char* key)
{
    return Foundation::UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(key));
}

// Values longer than this are cut to their first and last halves around "...".
constexpr qsizetype kValueHalf = 240;

QString ShortenValue(const QString& value)
{
    // Up to 480 characters stay whole. A value of 1000 characters becomes 240 + 3 + 240 = 483.
    if (value.size() <= 2 * kValueHalf)
        return value;
    return value.left(kValueHalf) + QStringLiteral("...") + value.right(kValueHalf);
}

// Whether an expression found under the resting mouse may run: a name, a property path or a
// bracketed group of them, but no assignment and no call of a handler or command, so that
// hovering never changes the paused script. An explicit selection runs as it is.
bool IsSideEffectFree(const QString& expression)
{
    static const QStringList kCommandWords = {
        QStringLiteral("set"),   QStringLiteral("copy"),      QStringLiteral("tell"),   QStringLiteral("run"),
        QStringLiteral("do"),    QStringLiteral("make"),      QStringLiteral("delete"),
        QStringLiteral("move"),  QStringLiteral("duplicate"), QStringLiteral("launch"), QStringLiteral("activate"),
        QStringLiteral("quit"),  QStringLiteral("open"),      QStringLiteral("close"),  QStringLiteral("save"),
        QStringLiteral("log"),   QStringLiteral("display"),   QStringLiteral("given"),  QStringLiteral("load"),
        QStringLiteral("store"), QStringLiteral("say"),       QStringLiteral("delay"),  QStringLiteral("beep"),
        QStringLiteral("with"),  QStringLiteral("without"),
    };
    const qsizetype n = expression.size();
    // The index moves by whole tokens, so it has no step in the loop header. It may end up past n
    // after an unclosed string, which is why it is only ever tested with i < n.
    for (qsizetype i = 0; i < n;) {
        const QChar c = expression.at(i);
        if (c == QLatin1Char('"')) {
            // A string literal: skip it whole.
            for (++i; i < n && expression.at(i) != QLatin1Char('"'); ++i)
                if (expression.at(i) == QLatin1Char('\\'))
                    ++i;
            ++i;
            continue;
        }
        // Digits don't start a name; they fall through to the single step at the end of the loop.
        if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('|')) {
            qsizetype end = i;
            // A name in bars keeps its bars, so |set| doesn't match the command word set. A bar
            // without a partner takes the rest of the expression.
            if (c == QLatin1Char('|')) {
                end = expression.indexOf(QLatin1Char('|'), i + 1);
                end = end < 0 ? n : end + 1;
            } else {
                while (end < n && (expression.at(end).isLetterOrNumber() || expression.at(end) == QLatin1Char('_')))
                    ++end;
            }
            // Whole words are compared in lower case: Set is refused, while settings passes.
            const QString word = expression.mid(i, end - i).toLower();
            if (kCommandWords.contains(word))
                return false;
            // Blanks between name and parenthesis are skipped, so foo (1) is refused just like
            // foo(1). A parenthesis after any other word is refused too, as in x and (y), while (x
            // + y) passes because no name stands before it.
            qsizetype next = end;
            while (next < n && IsBlank(expression.at(next)))
                ++next;
            // A name followed by a parenthesis calls a handler.
            if (next < n && expression.at(next) == QLatin1Char('('))
                return false;
            i = end;
            continue;
        }
        if (c == QChar(0x00AC))  // a continued line: nothing to hide behind
            return false;
        ++i;
    }
    return true;
}

}  // namespace

// Starts from the selection under the point, the word at the caret, or the word under the mouse,
// in that order. A result of at most one character is then widened to a bracketed group or a
// dotted name, and blanks at both ends are cut off last.
TextRange XTLOSAScriptTextView::tooltipExpressionRange(QPointF contentPoint, bool* fromSelection)
{
    *fromSelection = false;
    const QString text = string();
    const TextRange selection = selectedRange();
    const QRectF selectionArea = rangeArea(selection);
    TextRange r;
    if (selectionArea.contains(contentPoint) && selection.length > 0) {
        COSALanguage* language = scriptModel() ? scriptModel()->language() : nullptr;
        if (language) {
            // Only the start of the selection is looked up. The empty range returned here means no
            // tooltip.
            const long state = language->GetSourceState(scriptModel(), long(selection.location));
            if (state == 1 || state == 2)  // inside a string literal or a comment
                return {};
        }
        r = selection;
        *fromSelection = true;
    } else if (selectionArea.contains(contentPoint)) {
        r = extendRangeToWord(TextRange{selection.location, 0});
    } else {
        r = extendRangeToWord(TextRange{characterAtPoint(contentPoint), 0});
    }

    // c is the character at the start and p the one before it. At either end of the text they stay
    // null and match neither a bracket nor an identifier character.
    if (r.length <= 1 && !text.isEmpty()) {
        const qsizetype start = std::clamp<qsizetype>(r.location, 0, text.size());
        const QChar c = start < text.size() ? text.at(start) : QChar();
        const QChar p = start > 0 ? text.at(start - 1) : QChar();
        auto balanceFrom = [&](qsizetype offset) {
            TextRange balanced;
            bool block = false;
            // balanceRange answers 0 when it found a group. Otherwise the range is empty, and so
            // there is no tooltip.
            if (balanceRange(TextRange{offset, 0}, &balanced, &block, true) == 0)
                return balanced;
            return TextRange{start, 0};
        };
        // The offset passed on lies between the brackets in each case. In (a), start 0 gives 1 and
        // start 2 gives 2; with the bracket before the start, 1 gives 1 and 3 gives 2. Brackets
        // are tested before names, so a one-letter name right after an opener yields the whole
        // group.
        if (IsOpener(c))
            r = balanceFrom(start + 1);
        else if (IsCloser(c))
            r = balanceFrom(start);
        else if (IsOpener(p))
            r = balanceFrom(start);
        else if (IsCloser(p))
            r = balanceFrom(start - 1);
        else if (!IsIdentifierCharacter(c))
            r = TextRange{start, 0};
        else {
            // Walks outwards in both directions: in a.b with start 2, from becomes 0 and to
            // becomes 3, so the range covers the whole path.
            qsizetype from = start;
            while (from > 0 && IsIdentifierCharacter(text.at(from - 1)))
                --from;
            qsizetype to = start;
            while (to < text.size() && IsIdentifierCharacter(text.at(to)))
                ++to;
            r = TextRange{from, to - from};
        }
    }

    // The end is clamped against the start already clamped, so the length can't be negative. A
    // range of nothing but blanks shrinks to length 0.
    qsizetype from = std::clamp<qsizetype>(r.location, 0, text.size());
    qsizetype to = std::clamp<qsizetype>(r.end(), from, text.size());
    while (from < to && IsBlank(text.at(from)))
        ++from;
    while (to > from && IsBlank(text.at(to - 1)))
        --to;
    return TextRange{from, to - from};
}

QString XTLOSAScriptTextView::stringForToolTip(QPointF point)
{
    if (!Pref("PrefEditorExpressionToolTips") || !mDocument)
        return {};
    const int state = mDocument->state();
    // A paused script needs only the first preference. A stopped one also needs its own preference
    // and a compiled script, and every other state gets no tooltip.
    const bool stoppedAndAllowed =
        state == kStateStopped && Pref("PrefEditorExpressionToolTipEdit") && mDocument->isCompiled();
    if (state != kStatePaused && !stoppedAndAllowed)
        return {};
    // Widget coordinates to content coordinates.
    const QRectF visible = visibleRect();
    // With the viewport at x 40, a point at x 100 is 60 in the viewport; scrolled by 200 with an
    // inset of 5, it is 255 in the content.
    const QPointF inViewport = point - QPointF(viewport()->pos());
    const QPointF content = inViewport + QPointF(visible.left() - textContainerInset().x(), visible.top());
    bool fromSelection = false;
    const TextRange range = tooltipExpressionRange(content, &fromSelection);
    if (range.length <= 0)
        return {};
    return evaluateTooltipExpression(range, fromSelection);
}

// Wraps the expression in its tell blocks, compiles that as a small script of its own, runs it in
// the document's evaluation context and formats the result. Timeouts and one script error are
// answered with text; other failures give a null string.
QString XTLOSAScriptTextView::evaluateTooltipExpression(TextRange range, bool fromSelection)
{
    if (!mDocument || !mDocument->scriptModel())
        return {};
    const QString expression = string().mid(range.location, range.length);
    if (expression.isEmpty() || (!fromSelection && !IsSideEffectFree(expression)))
        return {};

    // Every script ID below belongs to this instance and has meaning only there, so all the calls
    // must use the same one.
    ComponentInstance instance = mDocument->scriptModel()->component().GetComponent();
    // Safe events only, to live targets, quietly.
    constexpr long kTooltipLimits = kProgressLimitSafeEvents | kProgressLimitLiveTargets | kProgressLimitQuiet;
    try {
        // Declared before the lock, so on every way out the lock is released first and the dialog
        // goes after it.
        SProgressDialog progress(QStringLiteral("Tooltip Evaluation"), instance, kTooltipLimits);
        const SOSAThreadLocker locker;
        progress.SetMessage1(QString::fromStdU16String(ReplaceParams(u"Evaluating: ^0", expression.toStdU16String())));
        progress.SetMessage2(QStringLiteral("Compiling..."));
        progress.Run();
        progress.FailIfInterrupted();

        // The tell blocks around the expression, this very program left out.
        CAEDesc application, object;
        if (COSALanguage* language = scriptModel() ? scriptModel()->language() : nullptr) {
            // Without a usable tell context the expression is still evaluated. Both descriptors
            // are emptied so that a half-filled context can't end up in the source.
            try {
                language->GetTellContext(scriptModel(), int(range.location), int(range.end()), false, application,
                                         object);
            } catch (...) {
                application.Free();
                object.Free();
            }
        }
        if (application.HasData() && application.GetType() == typeProcessSerialNumber) {
            const ProcessSerialNumber target = application.GetPSN();
            ProcessSerialNumber self{};
            Boolean same = false;
            // SameProcess is asked because two serial numbers can differ in their fields and still
            // name one process.
            if (GetCurrentProcess(&self) == noErr && SameProcess(&target, &self, &same) == noErr && same)
                application.Free();
        }
        // Goes from descriptor to script value to source text, which can be compiled again inside
        // a tell. A failure here lies outside the inner try and ends in no tooltip.
        auto sourceOf = [&](const CAEDesc& desc) {
            OSAID id = kOSANullScript;
            FailOSErr(OSACoerceFromDesc(instance, &desc, kOSAModeNull, &id));
            COSAID value(instance);
            value.Aquire(id);
            QString text;
            value.GetSource(text);
            return text;
        };
        // The application comes first and so is the outer block. With application "Finder", window
        // 1 and the expression name, the source is: tell application "Finder" to tell window 1 to
        // name. The label for the tooltip reads the other way round: window 1 of application
        // "Finder".
        QString source, tellTarget;
        if (application.HasData() && application.GetType() != typeNull) {
            const QString text = sourceOf(application);
            source += QStringLiteral("tell ") + text + QStringLiteral(" to ");
            tellTarget = text;
        }
        if (object.HasData() && object.GetType() != typeNull) {
            const QString text = sourceOf(object);
            source += QStringLiteral("tell ") + text + QStringLiteral(" to ");
            tellTarget = tellTarget.isEmpty() ? text : text + QStringLiteral(" of ") + tellTarget;
        }
        source += expression;

        CAEDesc sourceDesc;
        // The size is in bytes, without a terminating null: four UTF-16 units make 8.
        sourceDesc.Set(typeUnicodeText, source.utf16(), Size(source.size() * sizeof(char16_t)));
        COSAID compiled(instance);
        QString value;
        try {
            compiled.Compile(&sourceDesc, kOSAModeNull);
            // Debugging is switched off for this small script alone, before it runs. A component
            // that doesn't know the selector is accepted; any other error is thrown.
            const OSAError debugging = OSASetScriptInfo(instance, compiled.GetOSAID(), kDebuggerDebuggingEnabled, 0);
            if (debugging != errOSABadSelector)
                FailOSErr(debugging);

            progress.SetMessage2(QStringLiteral("Executing..."));
            progress.Run();
            progress.FailIfInterrupted();
            // Set only after compiling, just before the run it is meant to bound.
            progress.SetTimeLimit(0.5);

            COSAID context(instance);
            mDocument->makeEvaluationID(context, true);
            COSAID result(instance);
            compiled.Execute(context, result, kOSAModeNull);
            // The expression ran but produced no value to show.
            if (result.GetOSAID() == kOSANullScript)
                return {};

            progress.SetMessage2(QStringLiteral("Displaying..."));
            progress.Run();
            progress.FailIfInterrupted();
            // A result that is itself a script gets no tooltip. If the component can't tell the
            // type, the result is displayed anyway.
            long type = typeNull;
            if (OSAGetScriptInfo(instance, result.GetOSAID(), kOSAScriptBestType, &type) == noErr
                && DescType(type) == FOUR_CHAR_CODE("scpt"))
                return {};
            result.GetSource(value);
        } catch (long status) {
            // The time limit may also end the run before the component reports it as its
            // own error.
            if (status == errAETimeout)
                return QStringLiteral("%1: expression timed out").arg(expression);
            // Only errOSAScriptError has details to ask the component for; other statuses give no
            // tooltip.
            if (status != errOSAScriptError)
                return {};
            CAEDesc number, message;
            if (OSAScriptError(instance, kOSAErrorNumber, typeSInt32, &number) != noErr || !number.HasData())
                return {};
            const long errorNumber = number.GetLong();
            // For this number alone the component's own message is shown. If the message can't be
            // had, the text after the colon stays empty.
            if (errorNumber == -2753) {
                QString text;
                if (OSAScriptError(instance, kOSAErrorMessage, typeUnicodeText, &message) == noErr && message.HasData())
                    message.GetString(text);
                return QStringLiteral("%1: %2").arg(expression, text);
            }
            // A timeout the script reports as its own error gets the same answer as errAETimeout
            // above.
            if (errorNumber == -1712)
                return QStringLiteral("%1: expression timed out").arg(expression);
            return {};
        }
        if (value.isEmpty())
            return {};
        value = ShortenValue(value);
        // The arguments go into one call of arg, which fills all places at once; chained calls
        // would also replace a %2 that occurs in the script's text.
        if (!tellTarget.isEmpty() && Pref("PrefEditorExpressionToolTipTell"))
            return QStringLiteral("tell %1: %2 = %3").arg(tellTarget, expression, value);
        return QStringLiteral("%1 = %2").arg(expression, value);
    } catch (...) {
        // An interruption, a coercion or a descriptor that failed: no tooltip.
        return {};
    }
}

void XTLOSAScriptTextView::mouseMoveEvent(QMouseEvent* event)
{
    TLOSAScriptTextView::mouseMoveEvent(event);
    // While a button is down the user is selecting or dragging, so no tooltip is asked for.
    if (event->buttons() != Qt::NoButton || !Pref("PrefEditorExpressionToolTips"))
        return;
    // The area is the word under the mouse, so the tooltip follows from one word to the next.
    // Mouse events come from the viewport, in its coordinates; the tooltip's area is in this
    // widget's.
    const QRectF visible = visibleRect();
    const QPointF offset(visible.left() - textContainerInset().x(), visible.top());
    const QPointF content = event->position() + offset;
    const TextRange word = extendRangeToWord(TextRange{characterAtPoint(content), 0});
    const QPointF viewportOrigin(viewport()->pos());
    // Takes the word's area back from content to widget coordinates, the reverse of the conversion
    // in stringForToolTip.
    QRectF area = rangeArea(word).translated(-offset + viewportOrigin);
    // Without a word under the mouse the area is a 4 by 4 square centred on it.
    if (area.isEmpty() || !area.contains(event->position() + viewportOrigin))
        area = QRectF(event->position() + viewportOrigin - QPointF(2, 2), QSizeF(4, 4));
    TLOSATooltip::instance()->showTooltipFor(this, area);
}

void XTLOSAScriptTextView::leaveEvent(QEvent* event)
{
    TLOSAScriptTextView::leaveEvent(event);
    TLOSATooltip* tooltip = TLOSATooltip::instance();
    // All views share one tooltip, so it is cleared only if it belongs to this view.
    if (tooltip->tooltipView() == this)
        tooltip->clearTooltip(true);
}
