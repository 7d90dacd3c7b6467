#pragma once
// Helpers of the value texts.

#include "BrowserBeep.h"

#include "MacToolboxLib/TCLString.h"

#include <atomic>

class BrowserView;

// The mark that a value text is being made in `view`'s outline (without a view, on the calling
// thread): a text asked for while one is made answers "...", so that a value that contains
// itself is not followed round.
std::atomic<bool>& BrowserTextMark(BrowserView* view);

// Sets a re-entrancy mark for a scope and puts its old value back on every way out.
class BrowserMarkScope {
public:
    explicit BrowserMarkScope(std::atomic<bool>& mark) : mMark(mark), mOld(mark.exchange(true)) {}
    ~BrowserMarkScope() { mMark = mOld; }
    BrowserMarkScope(const BrowserMarkScope&) = delete;
    BrowserMarkScope& operator=(const BrowserMarkScope&) = delete;

private:
    std::atomic<bool>& mMark;
    bool mOld;
};

// Rewrites the text so that it can stand between double quotes in a script: tab, line feed,
// return, double quote and backslash become \t, \n, \r, \" and \\.
void EscapeStringLiteral(TCLString& s);
