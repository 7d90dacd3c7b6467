// The find-and-replace engine: target, find string, scanners, regular expressions, replacing.
// The panel and the commands are in QVXFindPanel.cpp.

#include "QVXTextEditor/QVXFindEngine.h"

#include "QVXTextEditor/QVXRegexScan.h"
#include "QVXTextEditor/QVXTextView.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <Qsci/qsciscintilla.h>

#include <unicode/uregex.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

using AppKit::TextRange;

namespace {

QVXFindEngine* gSharedEngine = nullptr;
// The find string while it is not shared through the find pasteboard.
QString& HeldFindString()
{
    static QString held;
    return held;
}

const QString kIgnoreCase = QStringLiteral("PrefFindIgnoreCase");
const QString kWholeWord = QStringLiteral("PrefFindWholeWord");
const QString kWrapSearch = QStringLiteral("PrefFindWrapSearch");
const QString kSharedFindText = QStringLiteral("PrefFindSharedFindText");
const QString kRegEx = QStringLiteral("PrefFindRegEx");

// ICU limits for one match: about a second of matching, and 8 MB of backtracking stack.
constexpr int32_t kRegexTimeLimit = 1000;
constexpr int32_t kRegexStackLimit = 8 * 1024 * 1024;
constexpr int kPatternCacheSize = 16;

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

QString KitString(const QString& key)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString text = bundle ? bundle->LocalizedString(key, QString(), QStringLiteral("QVXTextEditor")) : QString();
    return text.isEmpty() ? key : text;
}

// A search that failed on a regular expression (the alert is already shown).
struct RegexFailure : std::exception {
    const char* what() const noexcept override { return "regular expression failure"; }
};

QChar Fold(QChar c, bool ignoreCase)
{
    const ushort u = c.unicode();
    return (ignoreCase && u >= 'A' && u <= 'Z') ? QChar(ushort(u + 32)) : c;
}

bool IsWordChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.';
}

bool PassesWordTest(const QString& text, qsizetype start, qsizetype end)
{
    if (start > 0 && IsWordChar(text.at(start - 1)))
        return false;
    if (end < text.size() && IsWordChar(text.at(end)))
        return false;
    return true;
}

// The end of the last match of `pattern` in `text` that ends at or before `from`, or -1.
// `after(e)` gives the character a whole word's test sees after a match ending at e (none at
// the end of the text): the text's own, or what a replacement made there begins with.
template <typename After>
qsizetype LastTextMatchEnd(const QString& text, qsizetype from, const QString& pattern, bool ignoreCase,
                           bool wholeWord, After after)
{
    const qsizetype m = pattern.size();
    if (m == 0)
        return -1;
    for (qsizetype e = std::min(from, text.size()); e >= m; --e) {
        qsizetype k = 0;
        while (k < m && Fold(text.at(e - 1 - k), ignoreCase) == Fold(pattern.at(m - 1 - k), ignoreCase))
            ++k;
        if (k < m)
            continue;
        if (wholeWord) {
            const std::optional<QChar> next = after(e);
            if ((e - m > 0 && IsWordChar(text.at(e - m - 1))) || (next && IsWordChar(*next)))
                continue;
        }
        return e;
    }
    return -1;
}

const UChar* Chars(const QString& s)
{
    return reinterpret_cast<const UChar*>(s.utf16());
}

}  // namespace

// ---- Lifetime and preferences

QVXFindEngine::QVXFindEngine()
{
    gSharedEngine = this;
}

QVXFindEngine::~QVXFindEngine()
{
    for (URegularExpression* regex : std::as_const(mPatternCache))
        uregex_close(regex);
    delete mWindow;
    if (gSharedEngine == this)
        gSharedEngine = nullptr;
}

QVXFindEngine* QVXFindEngine::sharedFindEngine()
{
    if (!gSharedEngine)
        new QVXFindEngine();
    return gSharedEngine;
}

void QVXFindEngine::initializePreferences()
{
    Defaults().registerDefaults({
        {kIgnoreCase, true},
        {kWholeWord, false},
        {kWrapSearch, true},
        {kSharedFindText, true},
        {QStringLiteral("AutoClose"), false},
        {QStringLiteral("PrefFindStartAtTop"), false},
        {kRegEx, false},
    });
}

QString QVXFindEngine::ICUExceptionDescription(const QString& errorName)
{
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("U_MISPLACED_CURSOR_OFFSET"), QStringLiteral("Misplaced cursor offset")},
        {QStringLiteral("U_UNCLOSED_SEGMENT"), QStringLiteral("Unclosed segment")},
        {QStringLiteral("U_MALFORMED_VARIABLE_REFERENCE"), QStringLiteral("Malformed variable reference")},
        {QStringLiteral("U_MALFORMED_SET"), QStringLiteral("Malformed set")},
        {QStringLiteral("U_TRAILING_BACKSLASH"), QStringLiteral("Trailing backslash")},
        {QStringLiteral("U_MALFORMED_UNICODE_ESCAPE"), QStringLiteral("Malformed escape")},
        {QStringLiteral("U_VARIABLE_RANGE_OVERLAP"), QStringLiteral("Variable range overlap")},
        {QStringLiteral("U_UNTERMINATED_QUOTE"), QStringLiteral("Unterminated quote")},
        // Matching stopped by the engine's limits.
        {QStringLiteral("U_REGEX_TIME_OUT"), QStringLiteral("Search timed out")},
        {QStringLiteral("U_REGEX_STACK_OVERFLOW"), QStringLiteral("Search timed out")},
    };
    for (const auto& [suffix, key] : table) {
        if (errorName.endsWith(suffix))
            return KitString(key);
    }
    return {};
}

// ---- The target

QVXTextView* QVXFindEngine::findTarget() const
{
    QWidget* window = AppKit::App() ? AppKit::App()->mainWindow() : nullptr;
    if (!window)
        window = mMainWindow;
    if (!window)
        return nullptr;
    QWidget* responder = nullptr;
    if (auto* kitWindow = qobject_cast<AppKit::Window*>(window))
        responder = kitWindow->firstResponder();
    if (!responder)
        responder = window->focusWidget();
    for (QWidget* widget = responder; widget; widget = widget->parentWidget()) {
        if (auto* view = qobject_cast<QVXTextView*>(widget))
            return view;
        if (widget == window)
            break;
    }
    return nullptr;
}

QTextBrowser* QVXFindEngine::findWebTarget() const
{
    QWidget* window = AppKit::App() ? AppKit::App()->mainWindow() : nullptr;
    if (!window)
        window = mMainWindow;
    if (!window)
        return nullptr;
    auto* kitWindow = qobject_cast<AppKit::Window*>(window);
    QWidget* responder = kitWindow ? kitWindow->firstResponder() : nullptr;
    if (!responder)
        responder = window->focusWidget();
    for (QWidget* widget = responder; widget; widget = widget->parentWidget()) {
        if (auto* page = qobject_cast<QTextBrowser*>(widget))
            return page;
        if (widget == window)
            break;
    }
    // A hook for window controllers that know their page.
    QObject* controller = AppKit::WindowController::forWindow(window);
    QObject* answer = nullptr;
    if (controller && controller->metaObject()->indexOfMethod("qvxFindEngineWebTarget()") >= 0)
        QMetaObject::invokeMethod(controller, "qvxFindEngineWebTarget", Q_RETURN_ARG(QObject*, answer));
    return qobject_cast<QTextBrowser*>(answer);
}

bool QVXFindEngine::findNextWeb(QTextBrowser* page)
{
    return searchWeb(page, true);
}

bool QVXFindEngine::findPrevWeb(QTextBrowser* page)
{
    return searchWeb(page, false);
}

bool QVXFindEngine::searchWeb(QTextBrowser* page, bool forward)
{
    const QString pattern = loadFindString();
    if (!page || pattern.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (!forward)
        flags |= QTextDocument::FindBackward;
    if (!Defaults().boolForKey(kIgnoreCase))
        flags |= QTextDocument::FindCaseSensitively;
    QTextCursor found = page->document()->find(pattern, page->textCursor(), flags);
    if (found.isNull() && Defaults().boolForKey(kWrapSearch)) {
        QTextCursor edge(page->document());
        edge.movePosition(forward ? QTextCursor::Start : QTextCursor::End);
        found = page->document()->find(pattern, edge, flags);
    }
    if (found.isNull())
        return false;
    page->setTextCursor(found);
    page->ensureCursorVisible();
    return true;
}

// ---- The find string

void QVXFindEngine::saveFindString(const QString& string)
{
    HeldFindString() = string;
    if (Defaults().boolForKey(kSharedFindText)) {
        AppKit::Pasteboard* board = AppKit::Pasteboard::find();
        board->declareTypes({AppKit::StringPboardType});
        board->setString(string, AppKit::StringPboardType);
    }
}

QString QVXFindEngine::loadFindString() const
{
    if (Defaults().boolForKey(kSharedFindText)) {
        AppKit::Pasteboard* board = AppKit::Pasteboard::find();
        if (board->availableTypeFromArray({AppKit::StringPboardType}).isNull())
            return QString(QLatin1String(""));
        const QString s = board->stringForType(AppKit::StringPboardType);
        return s.isNull() ? QString(QLatin1String("")) : s;
    }
    return HeldFindString().isNull() ? QString(QLatin1String("")) : HeldFindString();
}

// ---- One search

void QVXFindEngine::resetFind(QVXTextView* target)
{
    mHasWrappedSearch = false;
    if (target) {
        const TextRange selection = target->selectedRange();
        mInitialSearchStart = qint32(selection.location);
        mInitialSearchEnd = qint32(selection.end());
    } else {
        mInitialSearchStart = mInitialSearchEnd = -1;
    }
}

bool QVXFindEngine::findNext(QVXTextView* target, bool showSelection, bool searchFromTop)
{
    return searchOnce(target, true, showSelection, searchFromTop);
}

bool QVXFindEngine::findPrev(QVXTextView* target, bool showSelection, bool searchFromBottom)
{
    return searchOnce(target, false, showSelection, searchFromBottom);
}

bool QVXFindEngine::searchOnce(QVXTextView* target, bool forward, bool showSelection, bool fromEdge)
{
    // An empty find string finds nothing, and does not wrap either.
    if (!target || loadFindString().isEmpty())
        return false;
    const bool wrap = Defaults().boolForKey(kWrapSearch);
    const bool rx = Defaults().boolForKey(kRegEx);
    bool found = false;
    qint32 s = -1;
    qint32 e = -1;
    try {
        auto search = [&](qint32 from) {
            if (forward)
                found = rx ? findNextRegEx(target, from, &s, &e) : findNextText(target, from, &s, &e);
            else
                found = rx ? findPrevRegEx(target, from, &s, &e) : findPrevText(target, from, &s, &e);
            // After one wrap the search stops where the command began.
            if (found && mHasWrappedSearch) {
                if (forward ? mInitialSearchStart <= s : e <= mInitialSearchEnd)
                    found = false;
            }
        };
        const TextRange selection = target->selectedRange();
        const qint32 textLength = qint32(target->length());
        search(forward ? (fromEdge ? 0 : qint32(selection.end())) : (fromEdge ? textLength : qint32(selection.location)));
        if (!fromEdge && !found && wrap && !mHasWrappedSearch) {
            AppKit::App()->beep();
            mHasWrappedSearch = true;
            search(forward ? 0 : textLength);
        }
        if (found) {
            target->setFocus(Qt::OtherFocusReason);
            target->setSelectedRange({s, e - s});
            if (showSelection)
                target->scrollRangeToVisible(TextRange{s, e - s});
        }
    } catch (const std::exception&) {
        return found;
    }
    return found;
}

// ---- Plain scanners

bool QVXFindEngine::findNextText(QVXTextView* target, qint32 from, qint32* start, qint32* end)
{
    const QString text = target->string();
    const QString pattern = loadFindString();
    const qsizetype n = text.size();
    const qsizetype m = pattern.size();
    if (m == 0)
        return false;
    const bool ic = Defaults().boolForKey(kIgnoreCase);
    const bool ww = Defaults().boolForKey(kWholeWord);
    for (qsizetype i = std::max<qsizetype>(from, 0); i + m <= n; ++i) {
        qsizetype k = 0;
        while (k < m && Fold(text.at(i + k), ic) == Fold(pattern.at(k), ic))
            ++k;
        if (k < m || (ww && !PassesWordTest(text, i, i + m)))
            continue;
        *start = qint32(i);
        *end = qint32(i + m);
        return true;
    }
    return false;
}

bool QVXFindEngine::findPrevText(QVXTextView* target, qint32 from, qint32* start, qint32* end)
{
    return findPrevTextIn(target->string(), from, start, end);
}

bool QVXFindEngine::findPrevTextIn(const QString& text, qint32 from, qint32* start, qint32* end)
{
    const QString pattern = loadFindString();
    const qsizetype m = pattern.size();
    if (m == 0 || text.isEmpty() || from <= 0)
        return false;
    const qsizetype e = LastTextMatchEnd(text, from, pattern, Defaults().boolForKey(kIgnoreCase),
                                         Defaults().boolForKey(kWholeWord), [&](qsizetype i) {
                                             return i < text.size() ? std::optional<QChar>(text.at(i)) : std::nullopt;
                                         });
    if (e < 0)
        return false;
    *start = qint32(e - m);
    *end = qint32(e);
    return true;
}

// ---- Regular expressions

URegularExpression* QVXFindEngine::compile(const QString& pattern, quint32 flags)
{
    const auto key = qMakePair(pattern, flags);
    URegularExpression* cached = mPatternCache.value(key);
    if (!cached) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        cached = uregex_open(Chars(pattern), int32_t(pattern.size()), flags, &parseError, &status);
        if (U_FAILURE(status)) {
            showRegexError(QString::fromLatin1(u_errorName(status)), parseError.offset);
            throw RegexFailure();
        }
        if (mPatternCache.size() >= kPatternCacheSize) {
            for (URegularExpression* old : std::as_const(mPatternCache))
                uregex_close(old);
            mPatternCache.clear();
        }
        mPatternCache.insert(key, cached);
    }
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression* regex = uregex_clone(cached, &status);
    uregex_setTimeLimit(regex, kRegexTimeLimit, &status);
    uregex_setStackLimit(regex, kRegexStackLimit, &status);
    if (U_FAILURE(status)) {
        uregex_close(regex);
        showRegexError(QString::fromLatin1(u_errorName(status)), -1);
        throw RegexFailure();
    }
    return regex;
}

namespace {

// Owns a cloned matcher for one search.
struct RegexHolder {
    URegularExpression* regex;
    ~RegexHolder() { uregex_close(regex); }
};

}  // namespace

bool QVXFindEngine::findNextRegEx(QVXTextView* target, qint32 from, qint32* start, qint32* end)
{
    const QString text = target->string();
    if (text.isEmpty() || from >= text.size())
        return false;
    quint32 flags = UREGEX_MULTILINE | UREGEX_DOTALL;
    if (Defaults().boolForKey(kIgnoreCase))
        flags |= UREGEX_CASE_INSENSITIVE;
    const QString pattern = loadFindString();
    RegexHolder holder{compile(pattern, flags)};
    UErrorCode status = U_ZERO_ERROR;
    QVXRegexScan scan(holder.regex, text, RegexLiteralStart(pattern, flags), &status);
    const bool matched = scan.find(std::max(from, 0), &status);
    if (U_FAILURE(status)) {
        showRegexError(QString::fromLatin1(u_errorName(status)), -1);
        throw RegexFailure();
    }
    if (!matched)
        return false;
    const int32_t s = uregex_start(holder.regex, 0, &status);
    const int32_t e = uregex_end(holder.regex, 0, &status);
    if (s == e && s == from)
        return false;
    mHasRXMatch = true;
    mRXPattern = pattern;
    mRXFlags = flags;
    *start = s;
    *end = e;
    return true;
}

bool QVXFindEngine::findPrevRegEx(QVXTextView* target, qint32 from, qint32* start, qint32* end)
{
    return findPrevRegExIn(target->string(), from, start, end);
}

bool QVXFindEngine::findPrevRegExIn(const QString& text, qint32 from, qint32* start, qint32* end)
{
    // The last match of one forward pass that ends at or before the start position.
    if (text.isEmpty() || from <= 0)
        return false;
    quint32 flags = UREGEX_MULTILINE;
    if (Defaults().boolForKey(kIgnoreCase))
        flags |= UREGEX_CASE_INSENSITIVE;
    const QString pattern = loadFindString();
    const std::vector<TextRange> matches = regexMatchesBefore(text, from, pattern, flags);
    if (matches.empty())
        return false;
    mHasRXMatch = true;
    mRXPattern = pattern;
    mRXFlags = flags;
    *start = qint32(matches.back().location);
    *end = qint32(matches.back().end());
    return true;
}

std::vector<TextRange> QVXFindEngine::regexMatchesBefore(const QString& text, qint32 from, const QString& pattern,
                                                         quint32 flags)
{
    RegexHolder holder{compile(pattern, flags)};
    UErrorCode status = U_ZERO_ERROR;
    QVXRegexScan scan(holder.regex, text, RegexLiteralStart(pattern, flags), &status);
    std::vector<TextRange> matches;
    bool more = scan.find(0, &status);
    while (U_SUCCESS(status) && more) {
        const int32_t s = uregex_start(holder.regex, 0, &status);
        const int32_t e = uregex_end(holder.regex, 0, &status);
        if (s >= from || e > from)
            break;
        // Empty matches never count.
        if (e > s)
            matches.push_back({s, e - s});
        more = scan.findNext(&status);
    }
    if (U_FAILURE(status)) {
        showRegexError(QString::fromLatin1(u_errorName(status)), -1);
        throw RegexFailure();
    }
    return matches;
}

void QVXFindEngine::showRegexError(const QString& errorName, int offset)
{
    doFind(nullptr);
    auto* alert = new AppKit::Alert(mWindow);
    alert->setAlertStyle(AppKit::Alert::Style::Critical);
    alert->setMessageText(KitString(QStringLiteral("Regular Expression Error")));
    QString message = ICUExceptionDescription(errorName);
    if (message.isEmpty()) {
        // Errors without a text of their own are told in the engine's words: its name of the
        // error without the prefix, as a sentence ("U_REGEX_MISSING_CLOSE_PAREN" reads
        // "Missing close paren").
        QString reason = errorName;
        for (const char* prefix : {"U_REGEX_", "U_"}) {
            if (reason.startsWith(QLatin1String(prefix))) {
                reason.remove(0, int(qstrlen(prefix)));
                break;
            }
        }
        reason = reason.replace(QLatin1Char('_'), QLatin1Char(' ')).toLower();
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
        message = reason;
    }
    alert->setInformativeText(message);
    alert->addButtonWithTitle(KitString(QStringLiteral("OK")));
    if (mFindStringView) {
        mFindStringView->setFocus(Qt::OtherFocusReason);
        if (offset > 0 && mFindStringView->lineEdit())
            mFindStringView->lineEdit()->setSelection(offset - 1, 1);
    }
    alert->beginSheetModalForWindow(mWindow, [alert](int) { alert->deleteLater(); });
}

// ---- Replacing

namespace {

// The replacement for a text that the pattern must match as a whole (ICU's replacement
// syntax, $1 and friends); false when it does not match or the replacement fails.
bool ReplaceWholeMatch(URegularExpression* regex, const QString& selected, const QString& replacement, QString* out,
                       UErrorCode* status)
{
    uregex_setText(regex, Chars(selected), int32_t(selected.size()), status);
    if (!uregex_matches(regex, 0, status) || U_FAILURE(*status))
        return false;
    QVector<UChar> buffer(selected.size() + replacement.size() * 4 + 64);
    int32_t needed = uregex_replaceFirst(regex, Chars(replacement), int32_t(replacement.size()), buffer.data(),
                                         int32_t(buffer.size()), status);
    if (*status == U_BUFFER_OVERFLOW_ERROR) {
        *status = U_ZERO_ERROR;
        buffer.resize(needed + 1);
        needed = uregex_replaceFirst(regex, Chars(replacement), int32_t(replacement.size()), buffer.data(),
                                     int32_t(buffer.size()), status);
    }
    if (U_FAILURE(*status))
        return false;
    *out = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.constData()), needed);
    return true;
}

// The replacement for the match `regex` has just found in its text, its groups expanded as
// ICU does, without matching again. ICU appends the text from `*appendedTo` (the end of the
// match replaced before, 0 after a reset) to the match first; that part is dropped and
// `*appendedTo` moves to the match's end. False with `status` set for a replacement ICU
// refuses (a group the pattern lacks).
bool ReplacementOfFoundMatch(URegularExpression* regex, const QString& replacement, int32_t* appendedTo,
                             std::vector<UChar>* buffer, QString* out, UErrorCode* status)
{
    const int32_t start = uregex_start(regex, 0, status);
    const int32_t end = uregex_end(regex, 0, status);
    const int32_t groups = uregex_groupCount(regex, status);
    if (U_FAILURE(*status))
        return false;
    // Room enough: each reference ($n, ${name}) brings at most the longest group.
    int32_t longestGroup = end - start;
    for (int32_t g = 1; g <= groups; ++g) {
        const int32_t gs = uregex_start(regex, g, status);
        if (gs >= 0)
            longestGroup = std::max(longestGroup, uregex_end(regex, g, status) - gs);
    }
    const qsizetype references = replacement.count(QLatin1Char('$'));
    const std::size_t room = std::size_t(start - *appendedTo) + std::size_t(replacement.size())
        + std::size_t(references) * std::size_t(longestGroup) + 16;
    if (buffer->size() < room)
        buffer->resize(room);
    UChar* at = buffer->data();
    int32_t capacity = int32_t(buffer->size());
    uregex_appendReplacement(regex, Chars(replacement), int32_t(replacement.size()), &at, &capacity, status);
    if (U_FAILURE(*status))
        return false;
    const qsizetype before = start - *appendedTo;
    *out = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer->data() + before), (at - buffer->data()) - before);
    *appendedTo = end;
    return true;
}

// A replacement read once for every match of a Replace All: plain text and group numbers
// ($n), which are all most replacements hold. ICU takes the digits after a '$' for as long as
// the number stays within the pattern's groups; a template with anything else (a backslash
// escape, a named group, a '$' before no digit, a group the pattern lacks) is left to ICU for
// each match, which also reports its errors.
struct ReplacementTemplate {
    struct Piece {
        QString literal;
        int32_t group = -1;  // -1: the literal
    };
    bool plain = false;
    std::vector<Piece> pieces;

    static ReplacementTemplate read(const QString& replacement, int32_t groups)
    {
        ReplacementTemplate result;
        QString literal;
        for (qsizetype i = 0; i < replacement.size();) {
            const QChar c = replacement.at(i);
            if (c == QLatin1Char('\\') || c.isSurrogate())
                return {};
            if (c != QLatin1Char('$')) {
                literal += c;
                ++i;
                continue;
            }
            ++i;
            int32_t group = 0;
            int digits = 0;
            while (i < replacement.size() && replacement.at(i).isDigit()) {
                const QChar d = replacement.at(i);
                if (d.unicode() > 0x7F)
                    return {};
                const int32_t next = group * 10 + (d.unicode() - '0');
                if (next > groups)
                    break;
                group = next;
                ++digits;
                ++i;
            }
            if (digits == 0)
                return {};
            if (!literal.isEmpty())
                result.pieces.push_back({std::move(literal), -1});
            literal.clear();
            result.pieces.push_back({QString(), group});
        }
        if (!literal.isEmpty())
            result.pieces.push_back({std::move(literal), -1});
        result.plain = true;
        return result;
    }

    // The replacement of the regex's current match in `text`, the string it searches.
    QString fill(URegularExpression* regex, const QString& text, UErrorCode* status) const
    {
        // The groups' ranges first, so the text is made in one allocation: Replace All fills
        // thousands.
        constexpr std::size_t kGroupsAtHand = 8;
        std::pair<int32_t, int32_t> at[kGroupsAtHand];
        qsizetype size = 0;
        std::size_t groups = 0;
        for (const Piece& piece : pieces) {
            if (piece.group < 0) {
                size += piece.literal.size();
                continue;
            }
            if (groups == kGroupsAtHand)
                return fillSlowly(regex, text, status);
            // A group that took no part in the match adds nothing.
            const int32_t start = uregex_start(regex, piece.group, status);
            const int32_t end = start >= 0 ? uregex_end(regex, piece.group, status) : -1;
            at[groups++] = start >= 0 && end >= start ? std::pair{start, end} : std::pair{0, 0};
            size += at[groups - 1].second - at[groups - 1].first;
        }
        if (U_FAILURE(*status))
            return {};
        QString out(size, Qt::Uninitialized);
        QChar* to = out.data();
        groups = 0;
        for (const Piece& piece : pieces) {
            const QStringView part = piece.group < 0
                ? QStringView(piece.literal)
                : QStringView(text).mid(at[groups].first, at[groups].second - at[groups].first);
            if (piece.group >= 0)
                ++groups;
            std::copy(part.begin(), part.end(), to);
            to += part.size();
        }
        return out;
    }

    QString fillSlowly(URegularExpression* regex, const QString& text, UErrorCode* status) const
    {
        QString out;
        for (const Piece& piece : pieces) {
            if (piece.group < 0) {
                out += piece.literal;
                continue;
            }
            const int32_t start = uregex_start(regex, piece.group, status);
            if (start >= 0)
                out += QStringView(text).mid(start, uregex_end(regex, piece.group, status) - start);
        }
        return out;
    }
};

}  // namespace

bool QVXFindEngine::replaceText()
{
    QVXTextView* target = findTarget();
    if (!target)
        return false;
    QString replacement = mReplaceString;
    if (Defaults().boolForKey(kRegEx)) {
        if (!mHasRXMatch)
            return false;
        // The selection must be one whole match of the last pattern: the text may have changed
        // since the search, so the pattern is matched again on what is selected now.
        const QString selected = target->selectedString();
        URegularExpression* regex = nullptr;
        try {
            regex = compile(mRXPattern, mRXFlags);
        } catch (const RegexFailure&) {
            return false;
        }
        RegexHolder holder{regex};
        UErrorCode status = U_ZERO_ERROR;
        QString replaced;
        if (!ReplaceWholeMatch(regex, selected, replacement, &replaced, &status))
            return false;
        replacement = replaced;
    }
    target->replaceSelectionWithString(replacement);
    return true;
}

void QVXFindEngine::doReplaceAll(QObject*)
{
    QVXTextView* target = findTarget();
    if (!target)
        return;
    addToFindHistory(loadFindString());
    addToReplaceHistory(mReplaceString);
    const TextRange r = target->selectedRange();
    const bool backwards = shiftHeld();
    if (!backwards) {
        replaceAllForward(target, r);
        return;
    }
    replaceAllBackward(target, r);
}

// Backward, the matches and replacements are those of one backward search and one
// replacement after the other from the selection's end; after a wrap the searches go back
// from the end of the text and stop where the command began. All are made in one edit of the
// view. The text before the last replacement made is still the text as it was, so the
// searches are not made again after each replacement: plain text is scanned once from the
// end back (a whole word's test at the last replacement seeing what that replacement begins
// with); a backward regular expression search keeps the last match of a forward pass, so one
// forward pass finds all its matches, each seeing the text around it as it was before the
// command, as forward Replace All's matches do.
void QVXFindEngine::replaceAllBackward(QVXTextView* target, TextRange selection)
{
    const QString pattern = loadFindString();
    const QString original = target->string();
    const bool wrap = Defaults().boolForKey(kWrapSearch);
    const bool rx = Defaults().boolForKey(kRegEx);
    const bool ic = Defaults().boolForKey(kIgnoreCase);
    const bool ww = Defaults().boolForKey(kWholeWord);
    quint32 flags = UREGEX_MULTILINE;
    if (ic)
        flags |= UREGEX_CASE_INSENSITIVE;
    // The replacements as made, each in the text as it was then.
    struct Made {
        TextRange match;
        QString replacement;
        bool wrapped;
    };
    std::vector<Made> made;
    resetFind(target);
    mInitialSearchStart = mInitialSearchEnd = qint32(selection.end());

    // The matches the backward searches from `from` find in `text` one after the other, the
    // last first, each ending at or before the start of the one before; they stop at a match
    // that ends at or before `floor` (where the command began, after a wrap).
    auto matchesBack = [&](const QString& text, qsizetype from, qsizetype floor) {
        std::vector<TextRange> out;
        if (pattern.isEmpty() || text.isEmpty() || from <= 0)
            return out;
        if (!rx) {
            const qsizetype m = pattern.size();
            // The character after the last match found once it is replaced (none: the end).
            qsizetype boundary = text.size();
            std::optional<QChar> after;
            auto at = [&](qsizetype i) -> std::optional<QChar> {
                if (i == boundary)
                    return after;
                return i < text.size() ? std::optional<QChar>(text.at(i)) : std::nullopt;
            };
            for (qsizetype e = from;;) {
                e = LastTextMatchEnd(text, e, pattern, ic, ww, at);
                if (e < 0 || e <= floor)
                    break;
                out.push_back({e - m, m});
                after = mReplaceString.isEmpty() ? at(e) : std::optional<QChar>(mReplaceString.at(0));
                boundary = e - m;
                e -= m;
            }
            return out;
        }
        const std::vector<TextRange> forward = regexMatchesBefore(text, qint32(from), pattern, flags);
        for (auto it = forward.rbegin(); it != forward.rend() && it->end() > floor; ++it)
            out.push_back(*it);
        if (!out.empty()) {
            mHasRXMatch = true;
            mRXPattern = pattern;
            mRXFlags = flags;
        }
        return out;
    };
    // Each match's replacement; false when the pattern no longer matches the found text alone
    // (a replacement stops there, as a single Replace does).
    std::unique_ptr<URegularExpression, decltype(&uregex_close)> replacer(nullptr, &uregex_close);
    auto replacementOf = [&](const QString& text, TextRange match, QString* out) {
        if (!rx) {
            *out = mReplaceString;
            return true;
        }
        if (!replacer)
            replacer.reset(compile(pattern, flags));
        UErrorCode status = U_ZERO_ERROR;
        return ReplaceWholeMatch(replacer.get(), text.mid(match.location, match.length), mReplaceString, out, &status);
    };
    // `text` with replacements made from the last to the first.
    auto replaced = [](const QString& text, auto first, auto last) {
        QString result;
        qsizetype at = 0;
        for (auto it = last; it != first;) {
            --it;
            result += QStringView(text).mid(at, it->match.location - at);
            result += it->replacement;
            at = it->match.end();
        }
        result += QStringView(text).mid(at);
        return result;
    };

    bool wrapped = false;
    try {
        bool stopped = false;
        for (const TextRange& match : matchesBack(original, selection.end(), -1)) {
            QString replacement;
            if (!replacementOf(original, match, &replacement)) {
                stopped = true;
                break;
            }
            mInitialSearchEnd += qint32(replacement.size() - match.length);
            made.push_back({match, std::move(replacement), false});
        }
        if (!stopped && wrap) {
            AppKit::App()->beep();
            wrapped = true;
            // From the end of the text as the first part left it, back to where the command
            // began.
            const QString text = replaced(original, made.cbegin(), made.cend());
            for (const TextRange& match : matchesBack(text, text.size(), mInitialSearchEnd)) {
                QString replacement;
                if (!replacementOf(text, match, &replacement))
                    break;
                made.push_back({match, std::move(replacement), true});
            }
        }
    } catch (const RegexFailure&) {
        // As when searching one match at a time: the alert is shown and the replacements
        // found so far are made.
    }

    mHasWrappedSearch = wrapped;
    mInitialSearchStart = mInitialSearchEnd;
    if (made.empty()) {
        target->setSelectedRange(selection);
        AppKit::App()->beep();
        return;
    }

    // Before the wrap each replacement lies before the one made ahead of it, in text that no
    // replacement has touched yet; after it likewise, past the end of the first part. So all
    // are ranges of the text as it was, moved back by what the first part changed; a match
    // after the wrap that reaches into the first part's replacements is made as one edit of
    // the whole changed span instead.
    std::vector<QVXTextView::RangeReplacement> edits;
    qsizetype firstPartDelta = 0;
    bool straddles = false;
    for (const Made& m : made) {
        if (!m.wrapped) {
            firstPartDelta += m.replacement.size() - m.match.length;
            edits.push_back({m.match, m.replacement});
        } else if (m.match.location < mInitialSearchEnd) {
            straddles = true;
        } else {
            edits.push_back({TextRange{m.match.location - firstPartDelta, m.match.length}, m.replacement});
        }
    }
    if (straddles) {
        const auto afterWrap = std::find_if(made.cbegin(), made.cend(), [](const Made& m) { return m.wrapped; });
        const QString text = replaced(replaced(original, made.cbegin(), afterWrap), afterWrap, made.cend());
        qsizetype head = 0;
        const qsizetype shorter = std::min(original.size(), text.size());
        while (head < shorter && original.at(head) == text.at(head))
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head &&
               original.at(original.size() - 1 - tail) == text.at(text.size() - 1 - tail))
            ++tail;
        edits = {{TextRange{head, original.size() - head - tail}, text.mid(head, text.size() - head - tail)}};
    } else {
        // Made from the last to the first; the view takes them in the order of the text.
        std::stable_sort(edits.begin(), edits.end(),
                         [](const auto& a, const auto& b) { return a.range.location < b.range.location; });
    }
    if (!target->replaceCharactersInRanges(edits)) {
        target->setSelectedRange(selection);
        AppKit::App()->beep();
        return;
    }
    const Made& last = made.back();
    target->setFocus(Qt::OtherFocusReason);
    target->setSelectedRange({last.match.location, last.replacement.size()});
    target->setUndoActionName(KitString(QStringLiteral("ReplaceAll")));
    target->scrollRangeToVisible(TextRange{last.match.location, mReplaceString.size()});
}

// Forward, every match is found in one pass over the text as it is and all are replaced in
// one edit of the view, with the same matches and replacements as one search and one
// replacement after the other: from the caret to the end, then (wrapping) from the top up to
// the caret. The search after a replacement goes on after it, so a replacement that holds the
// find string is not searched again.
void QVXFindEngine::replaceAllForward(QVXTextView* target, TextRange selection)
{
    const QString pattern = loadFindString();
    const QString text = target->string();
    const qint32 caret = qint32(selection.location);
    const bool wrap = Defaults().boolForKey(kWrapSearch);
    const bool rx = Defaults().boolForKey(kRegEx);
    const bool ic = Defaults().boolForKey(kIgnoreCase);
    const bool ww = Defaults().boolForKey(kWholeWord);
    std::vector<QVXTextView::RangeReplacement> edits;

    // Matches starting at `from` or later, starting before `startLimit` and ending by
    // `endLimit`, each with its replacement.
    auto collect = [&](qint32 from, qint32 startLimit, qint32 endLimit, std::vector<QVXTextView::RangeReplacement>& out) {
        if (!rx) {
            const qsizetype m = pattern.size();
            for (qsizetype i = from; i + m <= text.size() && i < startLimit && i + m <= endLimit;) {
                qsizetype k = 0;
                while (k < m && Fold(text.at(i + k), ic) == Fold(pattern.at(k), ic))
                    ++k;
                if (k < m || (ww && !PassesWordTest(text, i, i + m))) {
                    ++i;
                    continue;
                }
                out.push_back({TextRange{i, m}, mReplaceString});
                i += m;
            }
            return;
        }
        quint32 flags = UREGEX_MULTILINE | UREGEX_DOTALL;
        if (ic)
            flags |= UREGEX_CASE_INSENSITIVE;
        RegexHolder finder{compile(pattern, flags)};
        UErrorCode status = U_ZERO_ERROR;
        const ReplacementTemplate replacement =
            ReplacementTemplate::read(mReplaceString, uregex_groupCount(finder.regex, &status));
        // A replacement filled by ICU appends the text between matches each time: its
        // searches must go on from one match to the next without starting afresh.
        QVXRegexScan scan(finder.regex, text, replacement.plain ? RegexLiteralStart(pattern, flags) : QString(), &status);
        bool more = from < text.size() && scan.find(from, &status);
        int32_t appendedTo = 0;  // the search started afresh
        std::vector<UChar> buffer;
        while (more && U_SUCCESS(status)) {
            const int32_t s = uregex_start(finder.regex, 0, &status);
            const int32_t e = uregex_end(finder.regex, 0, &status);
            // An empty match where the search starts ends it, as a single search does.
            if (s >= startLimit || e > endLimit || (s == e && s == from))
                break;
            // The replacement of the match as found in the whole text (its groups, and what
            // look-behind or look-ahead saw around it).
            UErrorCode replaceStatus = U_ZERO_ERROR;
            QString replaced;
            if (replacement.plain)
                replaced = replacement.fill(finder.regex, text, &replaceStatus);
            else if (!ReplacementOfFoundMatch(finder.regex, mReplaceString, &appendedTo, &buffer, &replaced, &replaceStatus)) {
                // A replacement that names a group the pattern lacks: nothing is replaced.
                showRegexError(QString::fromLatin1(u_errorName(replaceStatus)), -1);
                throw RegexFailure();
            }
            mHasRXMatch = true;
            mRXPattern = pattern;
            mRXFlags = flags;
            out.push_back({TextRange{s, e - s}, replaced});
            if (s == e)
                break;
            from = e;
            more = scan.findNext(&status);
        }
        if (U_FAILURE(status)) {
            showRegexError(QString::fromLatin1(u_errorName(status)), -1);
            throw RegexFailure();
        }
    };

    resetFind(target);
    if (!pattern.isEmpty()) {
        try {
            collect(caret, qint32(text.size()) + 1, qint32(text.size()), edits);
            if (wrap) {
                AppKit::App()->beep();
                std::vector<QVXTextView::RangeReplacement> before;
                const qint32 bound = edits.empty() ? qint32(text.size()) : qint32(edits.front().range.location);
                collect(0, caret, bound, before);
                edits.insert(edits.begin(), before.begin(), before.end());
            }
        } catch (const RegexFailure&) {
            target->setSelectedRange(selection);
            return;
        }
    }
    if (edits.empty() || !target->replaceCharactersInRanges(edits)) {
        target->setSelectedRange(selection);
        AppKit::App()->beep();
        return;
    }
    // The last replacement made is selected: the last one before the caret after a wrap,
    // otherwise the last one in the text.
    qsizetype last = qsizetype(edits.size()) - 1;
    if (wrap) {
        qsizetype firstAfter = 0;
        while (firstAfter < qsizetype(edits.size()) && edits[std::size_t(firstAfter)].range.location < caret)
            ++firstAfter;
        if (firstAfter > 0)
            last = firstAfter - 1;
    }
    qsizetype shift = 0;
    for (qsizetype i = 0; i < last; ++i)
        shift += edits[std::size_t(i)].text.size() - edits[std::size_t(i)].range.length;
    const auto& lastEdit = edits[std::size_t(last)];
    const TextRange lastNew{lastEdit.range.location + shift, lastEdit.text.size()};
    target->setSelectedRange(lastNew);
    target->setUndoActionName(KitString(QStringLiteral("ReplaceAll")));
    target->scrollRangeToVisible(TextRange{lastNew.location, mReplaceString.size()});
}

bool QVXFindEngine::shiftHeld() const
{
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

#include "moc_QVXFindEngine.cpp"
