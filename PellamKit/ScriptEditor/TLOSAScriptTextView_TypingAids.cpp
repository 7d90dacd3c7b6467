// The script text view's typing aids: automatic closing of brackets and quotes, typing over
// and deleting the automatic closer, kissing, Return with block completion, balancing through
// the language, and line comments.

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTypingAids.h"

#include "languages/COSALanguage.h"

#include "AppKit/Application.h"
#include "Foundation/UserDefaults.h"

#include <QKeyEvent>
#include <QPointer>

using AppKit::TextRange;
using namespace ScriptTypingAids;

namespace {

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// Does nothing when no application object exists.
void Beep()
{
    if (auto* application = AppKit::Application::shared())
        application->beep();
}

// The toolbox's modifier names over Qt's: Qt's Alt is Option, Meta is Control.
bool OptionHeld(Qt::KeyboardModifiers modifiers)
{
    return modifiers & Qt::AltModifier;
}

bool ControlHeld(Qt::KeyboardModifiers modifiers)
{
    return modifiers & Qt::MetaModifier;
}

// A guillemet closes itself through ClosingPartner but is not among the kissing closers here.
bool IsKissCloser(QChar c)
{
    return c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']') || c == QLatin1Char('"');
}

// The closing partner of the five characters that close themselves.
QChar ClosingPartner(QChar opener)
{
    // The null default doubles as the test for an opener: keyPressEvent tries autoClose only when
    // the partner is not null.
    switch (opener.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    case '"': return QLatin1Char('"');
    case 0x00AB: return QChar(0x00BB);
    default: return QChar();
    }
}

// Characters after the caret that let a pair close itself.
bool AllowsClosingBefore(QChar c)
{
    // The end of the text is not handled here; autoClose checks for it before asking.
    switch (c.unicode()) {
    case ' ': case '\t': case '\r': case '\n': case 0x2029: case '}': case ')': case ']':
        return true;
    default:
        return false;
    }
}

}  // namespace

// True only when both model and language exist, so callers may use mScriptModel without a null
// check once this has returned true.
bool TLOSAScriptTextView::isAppleScript() const
{
    return mScriptModel && mScriptModel->language() && mScriptModel->language()->IsAppleScript();
}

// Without a language everything counts as code and token is left as it was, so a caller that reads
// token must preset it. Otherwise token starts as an empty range at offset and takes whatever the
// language reports.
long TLOSAScriptTextView::sourceState(qsizetype offset, TextRange* token) const
{
    COSALanguage* language = mScriptModel ? mScriptModel->language() : nullptr;
    if (!language)
        return kSourceStateCode;
    NSRange range{long(offset), 0};
    const long state = language->GetSourceState(mScriptModel, long(offset), &range);
    if (token)
        *token = {range.location, range.length};
    return state;
}

// --- Paring marks ----------------------------------------------------------------------------------

QChar TLOSAScriptTextView::paringCharacterAt(qsizetype offset) const
{
    // The end of the text is a legal caret position but holds no character, so it has no mark
    // either.
    if (offset < 0 || offset >= length())
        return {};
    // The model clears the mark an insertion would continue as it takes the insertion.
    if (mScriptModel)
        mScriptModel->flushPendingEdit();
    // The indicator's value is the UTF-16 code of the opener, not of the closer it sits on; 0
    // means no mark.
    const long value = SendScintilla(SCI_INDICATORVALUEAT, TLOSAScriptTextViewParingIndicator, positionFromOffset(offset));
    return value > 0 && value < 0x10000 ? QChar(char16_t(value)) : QChar();
}

// Marks the one character at offset as the automatic closer of opener. typeOver only asks whether
// a mark exists, while deleteBackward compares its value with the deleted character.
void TLOSAScriptTextView::markParing(qsizetype offset, QChar opener)
{
    // The insertion of the pair must reach the model before the mark is set, or taking it later
    // could clear the new mark.
    if (mScriptModel)
        mScriptModel->flushPendingEdit();
    // Both ends are converted separately because one UTF-16 unit, such as a guillemet, may take
    // more than one byte in the document.
    const long start = positionFromOffset(offset);
    const long end = positionFromOffset(offset + 1);
    SendScintilla(SCI_SETINDICATORCURRENT, TLOSAScriptTextViewParingIndicator);
    SendScintilla(SCI_SETINDICATORVALUE, long(opener.unicode()));
    SendScintilla(SCI_INDICATORFILLRANGE, start, end - start);
}

// --- Keys --------------------------------------------------------------------------------------------

void TLOSAScriptTextView::keyPressEvent(QKeyEvent* event)
{
    // The model takes what the key changed before the key is done, so that the views hear of
    // the edit at once (the model is told of changes only before they are made).
    struct TakeEdit {
        // A guarded pointer, because handling the key may destroy the model. The destructor runs
        // on every return below.
        QPointer<TLOSAScriptModel> model;
        ~TakeEdit()
        {
            if (model)
                model->flushPendingEdit();
        }
    } takeEdit{mScriptModel};
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // While the completion list is shown it passes every key here first; these are its own, and
    // it takes them when the view leaves them: Return, Enter and Tab choose the word, Escape
    // closes the list.
    static const QList<int> listKeys{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Escape};
    if (listKeys.contains(event->key()) && isCompletionListShown()) {
        event->ignore();
        return;
    }
    if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_F5) && !(modifiers & ~Qt::KeypadModifier)) {
        complete(nullptr);
        return;
    }
    if (event->key() == Qt::Key_Right && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        moveRight(nullptr);
        return;
    }
    const QString characters = event->text();
    const QChar c = characters.isEmpty() ? QChar() : characters.at(0);
    // Control keys such as Return and Backspace are not printable and go to the base class, as do
    // all keys when the script can't be edited. A character outside the 16-bit range goes there
    // too, since its first unit is a surrogate.
    if (c.isNull() || !c.isPrint() || !mScriptModel || !mScriptModel->isEditable() || isReadOnly()) {
        QVXTextView::keyPressEvent(event);
        return;
    }
    // Typing over is tried before closing because a quote is both opener and closer: with the
    // caret before a marked quote, the key must replace that quote rather than start a new pair.
    switch (typeOver(c)) {
    case TypeOver::Escaped:
        // The typed quote is escaped inside its string: it goes in, the closer stays.
        QVXTextView::keyPressEvent(event);
        return;
    // The closer is now selected, so the base class below replaces it with the typed character,
    // and autoClose is not tried.
    case TypeOver::Selected:
        break;
    case TypeOver::None:
        // Only the five openers close themselves; every other key types as typed.
        if (Defaults().boolForKey(QStringLiteral("PrefEditorAutoCloseParens")) && !ControlHeld(modifiers)
            && !ClosingPartner(c).isNull() && autoClose(c))
            return;
        break;
    }
    // The kit kisses after the brackets it knows; a quote kisses here.
    QVXTextView::keyPressEvent(event);
    // This must follow the base call, since kissBeforeSelection looks at the character just before
    // the caret.
    if (c == QLatin1Char('"') && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)))
        kissBeforeSelection();
}

void TLOSAScriptTextView::kissAfterTypedCloser(QChar closer)
{
    if (IsKissCloser(closer))
        kissBeforeSelection();
}

// Typing the character that stands marked after the caret selects it, so that the key types
// over it. Inside a string, a quote after an odd run of backslashes is escaped instead.
TLOSAScriptTextView::TypeOver TLOSAScriptTextView::typeOver(QChar c)
{
    const TextRange selection = selectedRange();
    // A selection is to be replaced by the key, and at the end of the text there is nothing to
    // type over.
    if (selection.length != 0 || selection.location >= length())
        return TypeOver::None;
    const QString& text = sourceText();
    const qsizetype loc = selection.location;
    // A closer without a mark, such as one typed by hand, is not typed over.
    if (text.at(loc) != c || paringCharacterAt(loc).isNull())
        return TypeOver::None;
    // Counts the backslashes directly before the caret. One leaves the typed quote escaped; two
    // are an escaped backslash, so the quote ends the string and is typed over.
    if (sourceState(loc, nullptr) == kSourceStateString) {
        qsizetype backslashes = 0;
        while (loc - backslashes > 0 && text.at(loc - backslashes - 1) == QLatin1Char('\\'))
            ++backslashes;
        if (backslashes % 2 == 1)
            return TypeOver::Escaped;
    }
    setSelectedRange({loc, 1});
    return TypeOver::Selected;
}

// Returns true when the key has been dealt with, also when the change was refused, and false when
// the caller should type the character plainly.
bool TLOSAScriptTextView::autoClose(QChar c)
{
    COSALanguage* language = mScriptModel->language();
    Q_ASSERT_X(language, "TLOSAScriptTextView", "[mScriptModel language]");
    if (!language)
        return false;
    const QString& text = sourceText();
    const qsizetype n = text.size();
    const TextRange selection = selectedRange();
    const qsizetype loc = selection.location;
    const qsizetype len = selection.length;

    // Preset to an empty range at the caret, which stands if no language fills it in.
    TextRange token{loc, 0};
    const long state = sourceState(loc, &token);
    // In code a pair may always be tried. Inside another token, such as a string or comment, the
    // selection has to be as long as the token, or longer with its end in code or at the start of
    // a token. A shorter selection inside a string therefore gets just the typed character.
    bool allowed = state == kSourceStateCode;
    if (!allowed) {
        if (len == 0 && loc == token.location && loc < n && text.at(loc) == QLatin1Char('"'))
            allowed = true;
        else if (len == token.length)
            allowed = true;
        else if (len > token.length) {
            TextRange after{loc + len, 0};
            const long stateAfter = sourceState(loc + len, &after);
            allowed = stateAfter == kSourceStateCode || after.location == loc + len;
        }
    }
    // Without a selection the next character decides: typing ( directly before a word inserts only
    // the opener, while before a space or at the end of the text it inserts the pair.
    if (allowed && len == 0 && loc < n && !AllowsClosingBefore(text.at(loc)))
        allowed = false;
    if (!allowed)
        return false;

    const QChar closer = ClosingPartner(c);
    // A selection is wrapped: with ab selected, typing ( gives (ab). With none, the pair is empty.
    const QString pair = QString(c) + text.mid(loc, len) + QString(closer);
    // True here swallows the key, so that a refused pair is not followed by the bare character.
    if (!shouldChangeTextInRange(selection, pair))
        return true;
    insertText(pair);
    // For ab selected at 5 the pair fills 5 to 8: the closer is marked at 5 + 1 + 2 = 8 and the
    // caret goes behind it, to 9. For an empty selection at 5 the closer is at 6, and the caret
    // also goes to 6, between the two.
    markParing(loc + 1 + len, c);
    setSelectedRange({len == 0 ? loc + 1 : loc + len + 2, 0});
    return true;
}

// Finds the partner of the character just before the selection and highlights it, so the closer
// must already be in the text and the caret behind it. With the preference off there is neither
// highlight nor beep.
void TLOSAScriptTextView::kissBeforeSelection()
{
    if (!Defaults().boolForKey(QStringLiteral("PrefEditorParenKissing")))
        return;
    const TextRange selection = selectedTotalRange();
    if (selection.location == 0)
        return;
    TextRange partner;
    // Enclosing characters are forced in, whatever the preference and the Option key say, so that
    // the found range starts at the opener itself and its first character is the one to highlight.
    if (balanceRange({selection.location - 1, 1}, &partner, nullptr, true) != kQVXBalanceFound) {
        Beep();
        return;
    }
    highlightKissRange({partner.location, 1});
}

// Kisses when the caret has just passed a closer. At the end of the text the caret stays put, but
// a closer before it still kisses.
void TLOSAScriptTextView::moveRight(QObject*)
{
    SendScintilla(SCI_CHARRIGHT);
    const TextRange selection = selectedTotalRange();
    if (selection.location > 0 && IsKissCloser(sourceText().at(selection.location - 1)))
        kissBeforeSelection();
}

void TLOSAScriptTextView::deleteBackward(QObject* sender)
{
    const TextRange selection = selectedRange();
    const qsizetype loc = selection.location;
    const qsizetype len = selection.length;
    // The character after the caret or selection is read below, hence the bound on loc + len.
    // Longer selections are deleted as they are.
    if (isAppleScript() && Defaults().boolForKey(QStringLiteral("PrefEditorAutoCloseParens")) && loc > 0
        && (len == 0 || len == 1) && loc + len < length()) {
        const QString& text = sourceText();
        const QChar deleted = len == 0 ? text.at(loc - 1) : text.at(loc);
        // Widens the deletion to both halves of an empty automatic pair. After typing ( at 5 the
        // caret is at 6: the deleted character is the ( at 5, the mark at 6 holds (, and the range
        // 5 to 6 is selected for the base class to delete. A closer without a mark stays.
        if (paringCharacterAt(loc + len) == deleted)
            setSelectedRange({len == 0 ? loc - 1 : loc, 2});
    }
    QVXTextView::deleteBackward(sender);
}

// --- Return ---------------------------------------------------------------------------------------------

void TLOSAScriptTextView::insertNewline(QObject* sender)
{
    const QString nl = newlineString();
    const TextRange selection = selectedTotalRange();
    const qsizetype loc = selection.location;
    const qsizetype len = selection.length;
    const Qt::KeyboardModifiers modifiers = currentModifiers();
    const QString& text = sourceText();
    // An LF right after a CR would join it as one CR LF line end: no new line would appear.
    const bool afterCR = loc > 0 && nl == QStringLiteral("\n") && text.at(loc - 1) == QChar(13);

    // The first LF completes the CR LF and the second makes the new line.
    if (!isAppleScript() || !mScriptModel->isEditable()) {
        if (afterCR)
            insertText(QStringLiteral("\n\n"));
        else
            QVXTextView::insertNewline(sender);
        return;
    }

    // Holding Control suspends block completion for this Return.
    const bool closeBlocks = Defaults().boolForKey(QStringLiteral("PrefEditorAutoCloseBlocks")) && !ControlHeld(modifiers);
    const NSRange statement =
        mScriptModel->statementRangeAtParagraph(mScriptModel->offsetToParagraph(SInt32(loc)), true);
    QString s = text.mid(statement.location, statement.length);
    if (!s.isEmpty() && IsParagraphBreak(s.back()))
        s.chop(1);
    if (s.endsWith(QLatin1Char('\r')))  // CR LF: both characters end the statement
        s.chop(1);
    // Compared with the end of the selection, so a selection reaching to the end of the statement
    // counts too. An empty statement never does.
    const bool atEndOfStatement = !s.isEmpty() && statement.location + s.size() == loc + len;
    const QString indent = indentString();
    const bool option = OptionHeld(modifiers);

    if (!option && closeBlocks && atEndOfStatement) {
        // Such a statement needs no end line, just a following line one level deeper.
        if (IsContinuedOneLiner(s)) {
            finishEditing();
            insertText(nl + indent + tabString());
            return;
        }
        if (OpensBlock(s)) {
            // The selection goes first, so that the balancing below judges the text that will
            // remain; total must be measured after this.
            if (len > 0)
                replaceRangeAsOneStep(selection, QString(), QString());
            setSelectedRange({loc, 0});
            const qsizetype total = length();
            const QString body = nl + indent + tabString();
            const QString closer = nl + indent + QStringLiteral("end");
            // With at most one character left behind the caret, nothing there can close the block,
            // so no balancing is needed.
            bool open = loc >= total - 1;
            if (!open) {
                TextRange range{loc, 0};
                TextRange next;
                // Decides whether the block still lacks its end by balancing outward from the
                // caret, each found range being the start of the next step. An unfinished block
                // leaves some level unbalanced, and then an end is added. If the ranges grow to
                // the whole text, the end is taken to exist already.
                if (balanceRange(range, &next, nullptr, true) != kQVXBalanceFound) {
                    open = true;
                } else {
                    range = next;
                    while (range.location > 0 || range.length < total) {
                        const int status = balanceRange(range, &next, nullptr, true);
                        if (status == kQVXBalanceFound) {
                            // The range has stopped growing, so going on would loop forever; the
                            // block counts as closed.
                            if (next == range)
                                break;
                            range = next;
                            continue;
                        }
                        // Any failure other than an unbalanced one leaves the block without an
                        // added end.
                        open = status == kQVXBalanceUnbalanced;
                        break;
                    }
                }
            }
            finishEditing();
            if (open) {
                insertText(body + closer);
                // Puts the caret at the end of the indented body line, before the end line: with
                // loc 20 and a body of one line break and two tabs, at 23.
                setSelectedRange({loc + body.size(), 0});
            } else {
                insertText(body);
            }
            return;
        }
    }

    QString insertion;
    // Option continues the statement on the next line, so AppleScript's continuation sign goes
    // before the line break.
    if (option)
        insertion += QChar(0x00AC);
    insertion += nl;
    // Shift gives a new line without the indent. The extra tab after a closing "tell ... to" below
    // does not depend on this.
    if (!(modifiers & Qt::ShiftModifier) && Defaults().boolForKey(QStringLiteral("PrefEditorAutoIndent")))
        insertion += indent;
    if (atEndOfStatement && EndsWithTellTo(s))
        insertion += tabString();
    if (afterCR)
        insertion.prepend(nl);
    insertText(insertion);
}

// --- Balancing ---------------------------------------------------------------------------------------------

int TLOSAScriptTextView::balanceRange(TextRange range, TextRange* newRange, bool* balancedBlock,
                                      bool forceIncludeEnclosingCharacters)
{
    // A forced include ignores both the preference and the keyboard; otherwise Option reverses the
    // preference for this one call.
    bool include = forceIncludeEnclosingCharacters;
    if (!include) {
        include = Defaults().boolForKey(QStringLiteral("kPrefEditorBalanceIncludesEnclosingCharacter"));
        if (OptionHeld(currentModifiers()))
            include = !include;
    }
    // Without a language the hooks stay unset. With one they hold raw pointers to view, model and
    // language, which is why the struct lives only for this call.
    BalanceLanguage language;
    if (COSALanguage* osaLanguage = mScriptModel ? mScriptModel->language() : nullptr) {
        TLOSAScriptModel* model = mScriptModel;
        language.sourceState = [this](qsizetype offset, TextRange* token) { return sourceState(offset, token); };
        language.extendedStateRange = [osaLanguage, model](qsizetype offset) {
            const NSRange range = osaLanguage->GetExtendedSourceStateRange(model, long(offset));
            return TextRange{range.location, range.length};
        };
        language.balance = [osaLanguage](const QString& text, long start, long end, long& outStart, long& outEnd,
                                         bool& block) { return osaLanguage->Balance(text, start, end, outStart, outEnd, block); };
    }
    // Callers compare this number with the kQVXBalance constants, so the values of the two sets
    // must agree.
    return int(BalanceRange(sourceText(), range, include, language, newRange, balancedBlock));
}

// --- Line comments ---------------------------------------------------------------------------------------

void TLOSAScriptTextView::doComment(QObject*)
{
    COSALanguage* language = mScriptModel ? mScriptModel->language() : nullptr;
    if (!language || isReadOnly())
        return;
    const QString prefix = QString::fromStdU16String(language->GetCommentString());
    // A language with an empty comment string gets no change.
    if (prefix.isEmpty() || length() == 0)
        return;
    const TextRange selection = selectedTotalRange();
    const SInt32 first = mScriptModel->offsetToParagraph(SInt32(selection.location));
    // The last selected character decides the last paragraph, so one whose start merely touches
    // the end of the selection is left out: with paragraphs at 0 to 5 and 6 to 11, a selection of
    // 0 to 5 gives only the first. For a bare caret the maximum falls back to the caret's own
    // paragraph.
    const SInt32 last = mScriptModel->offsetToParagraph(SInt32(std::max<qsizetype>(selection.location, selection.end() - 1)));
    const NSRange lastRange = mScriptModel->paragraphRange(last);
    const qsizetype start = mScriptModel->paragraphToOffset(first);
    const TextRange whole{start, lastRange.location + lastRange.length - start};
    const QString& text = sourceText();
    QString commented;
    // The prefix goes at the very start of each paragraph, before any indent, and blank paragraphs
    // get one too.
    for (SInt32 paragraph = first; paragraph <= last; ++paragraph) {
        const NSRange range = mScriptModel->paragraphRange(paragraph);
        commented += prefix;
        commented += QStringView(text).mid(range.location, range.length);
    }
    if (!shouldChangeTextInRange(whole, commented))
        return;
    replaceRangeAsOneStep(whole, commented, tr("Comment"));
    // Selecting the whole result lets the next Comment or Uncomment act on the same paragraphs.
    setSelectedRange({whole.location, commented.size()});
}

void TLOSAScriptTextView::doUncomment(QObject*)
{
    COSALanguage* language = mScriptModel ? mScriptModel->language() : nullptr;
    if (!language || isReadOnly() || length() == 0)
        return;
    QStringList prefixes;
    // Commenting writes one prefix, but a language may know several, and all of them are passed on
    // for removal.
    for (const TCLString& prefix : language->GetCommentStrings())
        prefixes += QString::fromStdU16String(prefix);
    const TextRange selection = selectedTotalRange();
    const SInt32 first = mScriptModel->offsetToParagraph(SInt32(selection.location));
    const SInt32 last = mScriptModel->offsetToParagraph(SInt32(std::max<qsizetype>(selection.location, selection.end() - 1)));
    const NSRange lastRange = mScriptModel->paragraphRange(last);
    const qsizetype start = mScriptModel->paragraphToOffset(first);
    const TextRange whole{start, lastRange.location + lastRange.length - start};
    const QString paragraphs = string().mid(whole.location, whole.length);
    const QString uncommented = UncommentParagraphs(paragraphs, prefixes);
    // The paragraphs are selected even when nothing turns out to be commented.
    setSelectedRange(whole);
    // Equal length is taken to mean that no prefix was removed, so no empty undo step is made.
    if (uncommented.size() == paragraphs.size())
        return;
    if (!shouldChangeTextInRange(whole, uncommented))
        return;
    replaceRangeAsOneStep(whole, uncommented, tr("Uncomment"));
    setSelectedRange({whole.location, uncommented.size()});
}
