#pragma once
// Additions to tables and outlines: setting a column's width while its right-hand neighbour
// gives or takes the difference, so the pair keeps its combined width. Columns count in the
// order they are shown; an index outside them raises.
class QHeaderView;
class QTableView;
class QTreeView;

namespace QVX {

// The last column simply takes the width. Any other column takes it (never less than 0) and
// the next column takes what remains of the pair's former width (never less than 0).
void SetColumnWidth(QHeaderView* header, int index, double width);
void SetColumnWidth(QTableView* table, int index, double width);
void SetColumnWidth(QTreeView* outline, int index, double width);

}  // namespace QVX
