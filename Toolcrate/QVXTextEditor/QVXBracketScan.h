#pragma once
// The kit's bracket scan: five bracket pairs, ( ) { } [ ] « » and the curly double quotes,
// matched character by character around a position of a plain text. Straight quotes are not
// brackets here. Results are the balancing codes of QVXTextView.h.

#include "AppKit/TextRange.h"

#include <QString>

struct QVXBracketMatch {
    int code = 3;
    qsizetype open = 0;   // the opening bracket
    qsizetype end = 0;    // just after the closing bracket
};

bool QVXIsOpeningBracket(QChar c);
bool QVXIsClosingBracket(QChar c);

// The pair around a position (left = right) or the pair that encloses the block from left to
// right (left < right). Nesting deeper than the scan can follow counts as unbalanced.
QVXBracketMatch QVXMatchBrackets(const QString& text, qsizetype left, qsizetype right);

// The kit's default balancing of a selection: the innermost pair around it, or the next
// enclosing pair when the selection already is a pair (or its contents). `include` selects
// the brackets with their contents. On kQVXBalanceFound `result` holds the new selection.
int QVXBalanceBrackets(const QString& text, AppKit::TextRange selection, bool include, AppKit::TextRange& result);
