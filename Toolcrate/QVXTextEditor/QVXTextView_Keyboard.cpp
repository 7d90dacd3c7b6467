// Keys and the mouse in QVXTextView: text substitution, the Enter action, Tab expansion, the
// kiss after a typed closing bracket, Backspace over blanks, Command-Return, Command-click on
// URLs, double-clicks on brackets and identifiers, line selection from the left margin and
// selection notices while the mouse drags.

#include "QVXTextEditor/QVXTextView.h"

#include "QVXTextEditor/QVXBracketScan.h"
#include "QVXTextEditor/QVXTextSubstitutions.h"

#include "AppKit/Application.h"
#include "Foundation/UserDefaults.h"
#include "Processes/LaunchServices.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

using AppKit::TextRange;

namespace {

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool IsLineBreak(QChar c)
{
    return c == QChar(10) || c == QChar(13) || c == QChar(0x2029);
}

bool IsIdentifierCharacter(QChar c)
{
    return c.isLetter() || c.isDigit() || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// The character a key stands for: 3 for Enter, else the first character it types; 0 for keys
// that type nothing and for key combinations with Control or Option, which are commands.
QChar KeyCharacter(const QKeyEvent* event)
{
    if (event->key() == Qt::Key_Enter)
        return QChar(3);
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return QChar();
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return QChar(127);
    const QString text = event->text();
    return text.isEmpty() ? QChar() : text.front();
}

// Keys that end an abbreviation: blanks and line ends, punctuation and control characters.
bool TriggersSubstitution(QChar c)
{
    return c.isSpace() || c.isPunct() || c.category() == QChar::Other_Control;
}

bool IsKissCloser(QChar c)
{
    return c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']') || c == QChar(0x00BB) || c == QChar(0x201D);
}

// Which links a click may hand to the desktop: web and mail addresses, never local files or
// programs named by text in the script.
bool IsOpenableURL(const QUrl& url)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"), QStringLiteral("mailto")};
    return url.isValid() && schemes.contains(url.scheme().toLower())
        && (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 || !url.host().isEmpty());
}

const QCursor& RightArrowCursor()
{
    static const QCursor cursor = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPolygonF arrow{{15, 0}, {15, 12}, {12, 9}, {9, 15}, {7, 14}, {10, 8}, {5, 8}};
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::black);
        painter.drawPolygon(arrow);
        painter.end();
        return QCursor(pixmap, 15, 0);
    }();
    return cursor;
}

// Remembers the key event being handled for the time of its handling.
class KeyEventScope {
public:
    KeyEventScope(const QKeyEvent*& slot, const QKeyEvent* event) : m_slot(slot), m_saved(slot) { slot = event; }
    ~KeyEventScope() { m_slot = m_saved; }

private:
    const QKeyEvent*& m_slot;
    const QKeyEvent* m_saved;
};

}  // namespace

void QVXTextView::discardSubstitutionTable()
{
    QVXSubstitutionTable::discardShared();
}

void QVXTextView::keyPressEvent(QKeyEvent* event)
{
    KeyEventScope scope(mKeyEvent, event);
    const QChar c = KeyCharacter(event);
    const TextRange selection = selectedRange();

    if (!isReadOnly() && selection.length == 0 && !c.isNull() && c != QChar(127)
        && Defaults().boolForKey(QStringLiteral("PrefEditorDoTextSubstitution"))) {
        if (c == QChar(3)) {
            performEnterAction();
            return;
        }
        if (TriggersSubstitution(c) && trySubstitution())
            return;
    }
    if (c == QChar(3)) {
        performEnterAction();
        return;
    }
    if (isReadOnly()) {
        AppKit::TextView::keyPressEvent(event);
        return;
    }
    const bool command = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
        if (command)   // a new line below the current one
            SendScintilla(SCI_LINEEND);
        insertNewline(this);
        return;
    case Qt::Key_Backspace:
        if (!(event->modifiers() & ~Qt::ShiftModifier)) {
            deleteBackward(this);
            return;
        }
        break;
    case Qt::Key_Tab:
        if (!(event->modifiers() & ~Qt::ShiftModifier) && Defaults().boolForKey(QStringLiteral("kPrefEditorExpandTabs"))) {
            qint64 spaces = Defaults().integerForKey(QStringLiteral("PrefEditorTabSpaces"));
            if (spaces < 1 || spaces > 1000)
                spaces = 4;
            const TextRange total = selectedTotalRange();
            const QString text = string();
            qsizetype lineStart = total.location;
            while (lineStart > 0 && !IsLineBreak(text.at(lineStart - 1)))
                --lineStart;
            qint64 column = 0;
            for (qsizetype i = lineStart; i < total.location; ++i)
                column = text.at(i) == QLatin1Char('\t') ? (column / spaces + 1) * spaces : column + 1;
            insertText(QString(int((column / spaces + 1) * spaces - column), QLatin1Char(' ')));
            return;
        }
        if (!(event->modifiers() & ~Qt::ShiftModifier)) {
            // A tab character in place of the selection, as any other typed character.
            insertText(QStringLiteral("\t"));
            return;
        }
        break;
    case Qt::Key_Backtab:
        // Shift-Tab types nothing and leaves the lines' indentation alone.
        return;
    default:
        break;
    }
    AppKit::TextView::keyPressEvent(event);
    if (IsKissCloser(c) && Defaults().boolForKey(QStringLiteral("PrefEditorParenKissing")))
        kissAfterTypedCloser(c);
}

void QVXTextView::kissAfterTypedCloser(QChar)
{
    const qsizetype closer = selectedTotalRange().location - 1;
    if (closer < 0)
        return;
    const QVXBracketMatch match = QVXMatchBrackets(string(), closer, closer);
    if (match.code != kQVXBalanceFound) {
        if (AppKit::App())
            AppKit::App()->beep();
        return;
    }
    highlightKissRange({match.open, 1});
}

void QVXTextView::performEnterAction()
{
    if (mEnterAction.isEmpty())
        return;
    if (mEnterTarget) {
        QString method = mEnterAction;
        if (method.endsWith(QLatin1Char(':')))
            method.chop(1);
        const QByteArray name = method.toLatin1();
        if (!QMetaObject::invokeMethod(mEnterTarget, name.constData(), Q_ARG(QObject*, this)))
            QMetaObject::invokeMethod(mEnterTarget, name.constData());
        return;
    }
    if (AppKit::App())
        AppKit::App()->sendAction(mEnterAction, nullptr, this);
}

bool QVXTextView::trySubstitution()
{
    const QVXSubstitutionTable& table = QVXSubstitutionTable::shared();
    if (table.isEmpty())
        return false;
    const qsizetype caret = selectedRange().location;
    const QVXSubstitution found = table.find(string(), caret);
    if (found.length == 0)
        return false;
    setSelectedRange({caret - found.length, found.length});
    const bool selectionSet = insertClippingForAbbreviation(found.replacement);
    setFocus(Qt::OtherFocusReason);
    return selectionSet;
}

void QVXTextView::deleteBackward(QObject*)
{
    const TextRange selection = selectedRange();
    const QString text = string();
    const qsizetype k = selection.location;
    if (selection.length == 0 && k > 0 && k < text.size() && IsBlank(text.at(k - 1))) {
        qsizetype end = k;
        while (end < text.size() && IsBlank(text.at(end)))
            ++end;
        if (end > k)
            setSelectedRange({k - 1, end - k + 1});
    }
    SendScintilla(SCI_DELETEBACK);
}

// ---- The mouse

bool QVXTextView::inLeftMargin(QPointF point) const
{
    return point.x() < textContainerInset().x() + 8 - 2;
}

bool QVXTextView::openURLAtClick(qsizetype index)
{
    const QString text = string();
    if (index < 0 || index >= text.size())
        return false;
    TextRange token;
    const TextRange selection = selectedRange();
    if (selection.length > 0 && index >= selection.location && index < selection.end()) {
        token = selection;
    } else {
        auto startStops = [](QChar c) { return IsBlank(c) || IsLineBreak(c) || c == QLatin1Char('<'); };
        auto endStops = [](QChar c) { return IsBlank(c) || IsLineBreak(c) || c == QLatin1Char('>'); };
        qsizetype start = index;
        while (start > 0 && !startStops(text.at(start - 1)))
            --start;
        qsizetype end = index + 1;
        while (end < text.size() && !endStops(text.at(end)))
            ++end;
        token = {start, end - start};
    }
    const QUrl url(text.mid(token.location, token.length), QUrl::StrictMode);
    if (!IsOpenableURL(url) || Processes::OpenWithSystemOpener(url) != noErr)
        return false;
    setSelectedRange(token);
    return true;
}

void QVXTextView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position() + QPointF(visibleRect().x() - textContainerInset().x(), visibleRect().y());
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        if (openURLAtClick(characterAtPoint(point)))
            return;
    }
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ControlModifier)
        && Defaults().boolForKey(QStringLiteral("PrefEditorGutterParaSelection")) && inLeftMargin(event->position())) {
        // A click in the left margin selects the whole line, its line break included.
        const long position = SendScintilla(SCI_POSITIONFROMPOINT, long(event->position().x() - textContainerInset().x()), long(event->position().y()));
        const long line = SendScintilla(SCI_LINEFROMPOSITION, position);
        const qsizetype start = offsetFromPosition(SendScintilla(SCI_POSITIONFROMLINE, line));
        const qsizetype end = offsetFromPosition(SendScintilla(SCI_POSITIONFROMLINE, line + 1));
        setFocus(Qt::MouseFocusReason);
        setSelectedRange({start, end - start});
        return;
    }
    mOldSelectionRange = selectedRange();
    // Control-click and Control-drag add a range to those selected. The editor underneath
    // would take Control for a block selection on this platform: it sees a plain click, and
    // the ranges from before are put back beside the new one as the button comes up.
    mRangesBeforeAdding.reset();
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)
        && !(event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier))) {
        mRangesBeforeAdding = selectedRanges();
        QMouseEvent plain(event->type(), event->position(), event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers() & ~Qt::ControlModifier);
        AppKit::TextView::mousePressEvent(&plain);
        return;
    }
    const qreal textStart = textContainerInset().x() + qreal(SendScintilla(SCI_GETMARGINLEFT));
    if (event->position().x() < textStart && event->position().x() >= textContainerInset().x()) {
        // The editor would take a click in the padding before the text for a line selection:
        // without line selection in the margin it is a click at the start of the line.
        QMouseEvent atLineStart(event->type(), QPointF(textStart, event->position().y()), event->globalPosition(),
                                event->button(), event->buttons(), event->modifiers());
        AppKit::TextView::mousePressEvent(&atLineStart);
    } else {
        AppKit::TextView::mousePressEvent(event);
    }
    if (event->button() == Qt::LeftButton) {
        if (!mDragTimer) {
            mDragTimer = new QTimer(this);
            mDragTimer->setInterval(100);
            connect(mDragTimer, &QTimer::timeout, this, &QVXTextView::updateSelectionWhileMouseDown);
        }
        mDragTimer->start();
    }
}

void QVXTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (mDragTimer)
        mDragTimer->stop();
    if (mRangesBeforeAdding && event->button() == Qt::LeftButton) {
        QMouseEvent plain(event->type(), event->position(), event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers() & ~Qt::ControlModifier);
        AppKit::TextView::mouseReleaseEvent(&plain);
        addToRangesBeforeAdding(selectedRange());
        return;
    }
    AppKit::TextView::mouseReleaseEvent(event);
}

void QVXTextView::addToRangesBeforeAdding(TextRange added)
{
    QList<TextRange> ranges;
    // A lone insertion point is where the user was, not a range to keep.
    for (const TextRange& range : *mRangesBeforeAdding)
        if (range.length > 0 && (range.end() <= added.location || range.location >= added.end()))
            ranges << range;
    ranges.prepend(added);
    setSelectedRanges(ranges);
}

void QVXTextView::updateSelectionWhileMouseDown()
{
    const TextRange now = selectedRange();
    if (now == mOldSelectionRange)
        return;
    const QVariantMap old{{QStringLiteral("location"), qlonglong(mOldSelectionRange.location)},
                          {QStringLiteral("length"), qlonglong(mOldSelectionRange.length)}};
    mOldSelectionRange = now;
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QVXTextViewDidChangeSelectionNotification, this, {{QStringLiteral("NSOldSelectedCharacterRange"), old}});
}

void QVXTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPointF point = event->position() + QPointF(visibleRect().x() - textContainerInset().x(), visibleRect().y());
    const qsizetype i = characterAtPoint(point);
    const QString text = string();
    if (event->button() == Qt::LeftButton && i < text.size()) {
        const QChar c = text.at(i);
        const bool bracket = c == QLatin1Char('"') || QVXIsOpeningBracket(c) || QVXIsClosingBracket(c);
        const QChar before = i > 0 ? text.at(i - 1) : QChar();
        const bool closerBefore = before == QLatin1Char('"') || QVXIsClosingBracket(before);
        if (bracket || closerBefore) {
            if (mDragTimer)
                mDragTimer->stop();
            // The first click may have put the caret on either side of the character: balance
            // from the character itself.
            if (!balanceRange(TextRange{bracket ? i : i - 1, 0}, true) && AppKit::App())
                AppKit::App()->beep();
            return;
        }
    }
    // Whole identifiers, dots and underscores included; elsewhere the editor's own word.
    const TextRange identifier = doubleClickFrom(i, i);
    if (event->button() == Qt::LeftButton && identifier.length > 0) {
        // Control-double-click adds the word to the ranges selected before the first click.
        if (mRangesBeforeAdding && (event->modifiers() & Qt::ControlModifier))
            addToRangesBeforeAdding(identifier);
        else
            setSelectedRange(identifier);
        return;
    }
    AppKit::TextView::mouseDoubleClickEvent(event);
}

void QVXTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) && Defaults().boolForKey(QStringLiteral("PrefEditorGutterParaSelection"))
        && inLeftMargin(event->position())) {
        viewport()->setCursor(RightArrowCursor());
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        viewport()->setCursor(Qt::IBeamCursor);
    AppKit::TextView::mouseMoveEvent(event);
}

TextRange QVXTextView::doubleClickFrom(qsizetype from, qsizetype to) const
{
    const QString text = string();
    const qsizetype n = text.size();
    if (from >= n || from < 0)
        return {std::max<qsizetype>(from, 0), 0};
    qsizetype end = std::max(from, to);
    if (IsIdentifierCharacter(text.at(from)))
        while (from > 0 && IsIdentifierCharacter(text.at(from - 1)))
            --from;
    while (end < n && IsIdentifierCharacter(text.at(end)))
        ++end;
    if (end != from)
        return {from, end - from};
    return {from, 0};
}

// ---- Key bindings of the editor underneath

namespace {

// The editor's commands that keep every key it binds to them: moving the caret and extending
// the selection, which the platform's text views do with the same keys.
bool IsMovementCommand(QsciCommand::Command command)
{
    switch (command) {
    case QsciCommand::LineDown: case QsciCommand::LineDownExtend:
    case QsciCommand::LineUp: case QsciCommand::LineUpExtend:
    case QsciCommand::LineScrollDown: case QsciCommand::LineScrollUp:
    case QsciCommand::CharLeft: case QsciCommand::CharLeftExtend:
    case QsciCommand::CharRight: case QsciCommand::CharRightExtend:
    case QsciCommand::WordLeft: case QsciCommand::WordLeftExtend:
    case QsciCommand::WordRight: case QsciCommand::WordRightExtend:
    case QsciCommand::Home: case QsciCommand::HomeExtend:
    case QsciCommand::HomeDisplay: case QsciCommand::HomeDisplayExtend:
    case QsciCommand::HomeWrap: case QsciCommand::HomeWrapExtend:
    case QsciCommand::VCHome: case QsciCommand::VCHomeExtend:
    case QsciCommand::VCHomeWrap: case QsciCommand::VCHomeWrapExtend:
    case QsciCommand::LineEnd: case QsciCommand::LineEndExtend:
    case QsciCommand::LineEndDisplay: case QsciCommand::LineEndDisplayExtend:
    case QsciCommand::LineEndWrap: case QsciCommand::LineEndWrapExtend:
    case QsciCommand::DocumentStart: case QsciCommand::DocumentStartExtend:
    case QsciCommand::DocumentEnd: case QsciCommand::DocumentEndExtend:
    case QsciCommand::PageUp: case QsciCommand::PageUpExtend:
    case QsciCommand::PageDown: case QsciCommand::PageDownExtend:
    // Alt-Shift with the arrows, Home, End and the page keys extends a block of ranges.
    case QsciCommand::LineDownRectExtend: case QsciCommand::LineUpRectExtend:
    case QsciCommand::CharLeftRectExtend: case QsciCommand::CharRightRectExtend:
    case QsciCommand::VCHomeRectExtend: case QsciCommand::LineEndRectExtend:
    case QsciCommand::PageUpRectExtend: case QsciCommand::PageDownRectExtend:
        return true;
    default:
        return false;
    }
}

// The editing keys the program defines, each for the editor command that does what the key
// stands for: the plain typing keys and the Edit menu's key equivalents. Any other key the
// editor binds (cutting, deleting, duplicating or transposing lines, changing case, moving
// lines, overtype, zoom) would change the text or the view behind the user's back.
bool IsDefinedEditingKey(QsciCommand::Command command, int key)
{
    const int ctrl = int(Qt::CTRL);
    const int shift = int(Qt::SHIFT);
    switch (command) {
    case QsciCommand::Delete: return key == Qt::Key_Delete;
    case QsciCommand::DeleteBack: return key == Qt::Key_Backspace || key == (Qt::Key_Backspace | shift);
    case QsciCommand::Newline: return key == Qt::Key_Return || key == Qt::Key_Enter;
    case QsciCommand::Tab: return key == Qt::Key_Tab;
    case QsciCommand::Cancel: return key == Qt::Key_Escape;
    case QsciCommand::Undo: return key == (Qt::Key_Z | ctrl);
    case QsciCommand::Redo: return key == (Qt::Key_Z | ctrl | shift);
    case QsciCommand::SelectionCut: return key == (Qt::Key_X | ctrl);
    case QsciCommand::SelectionCopy: return key == (Qt::Key_C | ctrl);
    case QsciCommand::Paste: return key == (Qt::Key_V | ctrl);
    case QsciCommand::SelectAll: return key == (Qt::Key_A | ctrl);
    default: return false;
    }
}

}  // namespace

void QVXTextView::keepOnlyDefinedKeyBindings()
{
    for (QsciCommand* command : standardCommands()->commands()) {
        const QsciCommand::Command which = command->command();
        if (IsMovementCommand(which))
            continue;
        if (command->key() != 0 && !IsDefinedEditingKey(which, command->key()))
            command->setKey(0);
        if (command->alternateKey() != 0 && !IsDefinedEditingKey(which, command->alternateKey()))
            command->setAlternateKey(0);
        // Redo has the Edit menu's key here too (the editor's own is another).
        const int redo = int(Qt::Key_Z) | int(Qt::CTRL) | int(Qt::SHIFT);
        if (which == QsciCommand::Redo && command->key() != redo && command->alternateKey() != redo) {
            if (command->key() == 0)
                command->setKey(redo);
            else
                command->setAlternateKey(redo);
        }
    }
}
