#include "CocoaAdditions/QVXTableViewAdditions.h"

#include "AppKit/Exceptions.h"

#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

#define TABLE_ASSERT(condition) AK_ASSERT(condition, "Toolcrate/QVXAppKit/CocoaAdditions/QVXTableViewAdditions")

namespace QVX {

void SetColumnWidth(QHeaderView* header, int index, double width)
{
    TABLE_ASSERT(header != nullptr);
    const int colCount = header->count();
    TABLE_ASSERT(index >= 0 && index < colCount);
    const int column = header->logicalIndex(index);
    const int newWidth = std::max(0, qRound(width));
    if (index == colCount - 1) {
        header->resizeSection(column, newWidth);
        return;
    }
    const int next = header->logicalIndex(index + 1);
    const int pairWidth = header->sectionSize(column) + header->sectionSize(next);
    header->resizeSection(column, newWidth);
    header->resizeSection(next, std::max(0, pairWidth - newWidth));
}

void SetColumnWidth(QTableView* table, int index, double width)
{
    TABLE_ASSERT(table != nullptr);
    SetColumnWidth(table->horizontalHeader(), index, width);
}

void SetColumnWidth(QTreeView* outline, int index, double width)
{
    TABLE_ASSERT(outline != nullptr);
    SetColumnWidth(outline->header(), index, width);
}

}  // namespace QVX
