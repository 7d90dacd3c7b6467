#pragma once
// Additions to split views: the sizes of their panes and moving the dividers between them.
// The size of a pane is its width when the panes sit side by side and its height when they
// are stacked. Indexes count every pane; an index outside them raises.
class QSplitter;

namespace QVX {

// The number of dividers: panes minus one, 0 with at most one pane.
int Divisions(const QSplitter* splitter);
// The size of pane `division`.
double DivisionHeight(const QSplitter* splitter, int division);
// Moves the divider after pane `division` so that the pane takes `height`.
void SetDivisionHeight(QSplitter* splitter, int division, double height);
// Grows pane `division` by `delta` at the expense of the pane after it, neither going below
// nothing; for the last pane the divider before it moves instead, so the last pane grows by
// `delta`. Nothing happens with at most one pane or a delta of 0.
void MoveDivision(QSplitter* splitter, int division, double delta);

}  // namespace QVX
