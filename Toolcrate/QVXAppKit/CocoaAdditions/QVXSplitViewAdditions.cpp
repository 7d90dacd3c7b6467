#include "CocoaAdditions/QVXSplitViewAdditions.h"

#include "AppKit/Exceptions.h"

#include <QSplitter>

#include <algorithm>

#define SPLIT_ASSERT(condition) AK_ASSERT(condition, "Toolcrate/QVXAppKit/CocoaAdditions/QVXSplitViewAdditions")

namespace QVX {

int Divisions(const QSplitter* splitter)
{
    SPLIT_ASSERT(splitter != nullptr);
    return std::max(0, splitter->count() - 1);
}

double DivisionHeight(const QSplitter* splitter, int division)
{
    SPLIT_ASSERT(splitter != nullptr);
    SPLIT_ASSERT(division >= 0 && division < splitter->count());
    return splitter->sizes().at(division);
}

void SetDivisionHeight(QSplitter* splitter, int division, double height)
{
    SPLIT_ASSERT(splitter != nullptr);
    SPLIT_ASSERT(division >= 0 && division < splitter->count());
    MoveDivision(splitter, division, height - DivisionHeight(splitter, division));
}

void MoveDivision(QSplitter* splitter, int division, double delta)
{
    SPLIT_ASSERT(splitter != nullptr);
    SPLIT_ASSERT(division >= 0 && division < splitter->count());
    const int count = splitter->count();
    const int change = qRound(delta);
    if (count <= 1 || change == 0)
        return;
    if (division == count - 1) {
        MoveDivision(splitter, division - 1, -delta);
        return;
    }
    QList<int> sizes = splitter->sizes();
    const int limited = std::clamp(change, -sizes.at(division), sizes.at(division + 1));
    sizes[division] += limited;
    sizes[division + 1] -= limited;
    splitter->setSizes(sizes);
}

}  // namespace QVX
