/*
 * Keeps a string and its attribute runs in step through appending, attribute changes and lookups.
 * Appending extends the last run when the attributes match, while addAttribute splits runs at the
 * edges of its range and lets normalize join equal neighbours again. Lookup and comparison both
 * lean on the result: gapless runs in ascending order, none empty, with neighbours that differ.
 */
#include "services/AttributedString.h"

#include <algorithm>

AttributedString::AttributedString(const QString& text, const QVariantMap& attributes)
{
    append(text, attributes);
}

void AttributedString::append(const QString& text, const QVariantMap& attributes)
{
    // A zero-length run would share its start with the next one, so empty text leaves no run and
    // its attributes are dropped.
    if (text.isEmpty())
        return;
    const qsizetype start = mText.size();
    mText += text;
    if (!mRuns.empty() && mRuns.back().attributes == attributes)
        mRuns.back().length += text.size();
    else
        mRuns.push_back({start, text.size(), attributes});
}

void AttributedString::append(const AttributedString& other)
{
    // Going run by run recomputes the starts for this text and merges at the seam when the last
    // run here equals the first one there.
    for (const Run& run : other.mRuns)
        append(other.mText.mid(run.start, run.length), run.attributes);
}

AttributedString AttributedString::fromRuns(QString text, std::vector<Run> runs)
{
    AttributedString result;
    // Nothing is checked or merged here; runs out of order would mislead the binary search in
    // attributesAt.
    result.mText = std::move(text);
    result.mRuns = std::move(runs);
    return result;
}

QVariantMap AttributedString::attributesAt(qsizetype index, qsizetype* rangeStart,
                                           qsizetype* rangeLength) const
{
    // Finds the first run that starts after the index, so the one before it holds the index: with
    // runs starting at 0 and 3, index 3 gives the end and so the second run.
    const auto run = std::upper_bound(mRuns.begin(), mRuns.end(), index,
                                      [](qsizetype offset, const Run& r) { return offset < r.start; });
    if (index < 0 || index >= mText.size() || run == mRuns.begin()) {
        if (rangeStart)
            *rangeStart = index;
        if (rangeLength)
            *rangeLength = 0;
        return {};
    }
    const Run& found = *(run - 1);
    if (rangeStart)
        *rangeStart = found.start;
    if (rangeLength)
        *rangeLength = found.length;
    return found.attributes;
}

void AttributedString::addAttribute(const QString& name, const QVariant& value, qsizetype start,
                                    qsizetype length)
{
    start = std::clamp<qsizetype>(start, 0, mText.size());
    const qsizetype end = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), start, mText.size());
    std::vector<Run> runs;
    for (const Run& run : mRuns) {
        const qsizetype runEnd = run.start + run.length;
        // Up to three pieces: before the range, inside it, after it.
        const qsizetype cuts[] = {run.start, std::clamp(start, run.start, runEnd),
                                  std::clamp(end, run.start, runEnd), runEnd};
        // A run from 0 to 10 with the range 3 to 7 has the cuts 0, 3, 7, 10 and gives three
        // pieces; a run outside the range comes through as one unchanged piece.
        for (int piece = 0; piece < 3; ++piece) {
            if (cuts[piece + 1] <= cuts[piece])
                continue;
            Run part{cuts[piece], cuts[piece + 1] - cuts[piece], run.attributes};
            if (piece == 1)
                part.attributes.insert(name, value);
            runs.push_back(std::move(part));
        }
    }
    mRuns = std::move(runs);
    normalize();
}

void AttributedString::normalize()
{
    std::vector<Run> merged;
    // The starts need no change: the runs touch, so joining only lengthens the earlier one.
    for (Run& run : mRuns) {
        if (!merged.empty() && merged.back().attributes == run.attributes)
            merged.back().length += run.length;
        else
            merged.push_back(std::move(run));
    }
    mRuns = std::move(merged);
}

bool AttributedString::operator==(const AttributedString& other) const
{
    // Comparing run by run is enough because equal neighbours are merged, which leaves one way to
    // split a given styling.
    if (mText != other.mText || mRuns.size() != other.mRuns.size())
        return false;
    for (size_t i = 0; i < mRuns.size(); ++i) {
        if (mRuns[i].start != other.mRuns[i].start || mRuns[i].length != other.mRuns[i].length
            || mRuns[i].attributes != other.mRuns[i].attributes)
            return false;
    }
    return true;
}
