// Bracket balancing and the kiss highlight of QVXTextView.

#include "QVXTextEditor/QVXTextView.h"

#include "QVXTextEditor/QVXBracketScan.h"

#include "AppKit/Application.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>

using AppKit::TextRange;

struct QVXTextView::Kiss {
    QEventLoop loop;
    TextRange selection;
    long firstLine = 0;
    long xOffset = 0;
    bool scroll = true;
    bool ended = false;
};

int QVXTextView::balanceRange(TextRange range, TextRange* newRange, bool*, bool forceIncludeEnclosingCharacters)
{
    bool include = true;
    if (!forceIncludeEnclosingCharacters) {
        include = Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("kPrefEditorBalanceIncludesEnclosingCharacter"));
        if (currentModifiers() & Qt::AltModifier)
            include = !include;
    }
    TextRange result;
    const int code = QVXBalanceBrackets(string(), range, include, result);
    if (code == kQVXBalanceFound && newRange)
        *newRange = result;
    return code;
}

bool QVXTextView::balanceRange(TextRange range, bool forceIncludeEnclosingCharacters)
{
    TextRange result;
    if (balanceRange(range, &result, nullptr, forceIncludeEnclosingCharacters) != kQVXBalanceFound)
        return false;
    result = makeClippedRange(result.location, result.length);
    setSelectedRange(result);
    scrollRangeToVisible(result);
    return true;
}

bool QVXTextView::balanceSelection(bool forceIncludeEnclosingCharacters)
{
    return balanceRange(selectedTotalRange(), forceIncludeEnclosingCharacters);
}

void QVXTextView::doBalance(QObject*)
{
    if (!balanceSelection(false) && AppKit::App())
        AppKit::App()->beep();
}

void QVXTextView::highlightKissRange(TextRange range)
{
    if (mKiss)
        endKiss();   // a kiss typed during another ends that one first
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    Kiss kiss;
    kiss.scroll = defaults.boolForKey(QStringLiteral("PrefEditorParenKissingScroll"));
    const double delay = std::clamp(defaults.doubleForKey(QStringLiteral("PrefEditorParenKissDelay")), 0.0, 5.0);
    kiss.selection = selectedRange();
    kiss.firstLine = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    kiss.xOffset = SendScintilla(SCI_GETXOFFSET);

    mHightlightingBalance = true;
    mKiss = &kiss;
    setSelectedRange(range);
    if (kiss.scroll)
        AppKit::TextView::scrollRangeToVisible(range);

    // Wait for the delay or for the next key or click, whichever comes first. The key is not
    // taken: the kiss ends before it arrives, and it is handled as usual.
    QPointer<QVXTextView> self(this);
    qApp->installEventFilter(this);
    QTimer::singleShot(int(std::lround(delay * 1000)), &kiss.loop, &QEventLoop::quit);
    kiss.loop.exec(QEventLoop::ExcludeSocketNotifiers);
    if (!self)
        return;   // the view went away during the wait
    qApp->removeEventFilter(this);
    endKiss();
    mKiss = nullptr;
    mHightlightingBalance = false;
}

void QVXTextView::endKiss()
{
    if (!mKiss || mKiss->ended)
        return;
    mKiss->ended = true;
    setSelectedRange(mKiss->selection);
    if (mKiss->scroll) {
        SendScintilla(SCI_SETFIRSTVISIBLELINE, mKiss->firstLine);
        SendScintilla(SCI_SETXOFFSET, mKiss->xOffset);
    }
    mKiss->loop.quit();
}

// The view goes away during a kiss: the wait ends without touching the view.
void QVXTextView::abandonKiss()
{
    if (!mKiss)
        return;
    mKiss->ended = true;
    mKiss->loop.quit();
    mKiss = nullptr;
}

bool QVXTextView::eventFilter(QObject* watched, QEvent* event)
{
    if (mKiss && !mKiss->ended) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            endKiss();
            break;
        default:
            break;
        }
    }
    return AppKit::TextView::eventFilter(watched, event);
}
