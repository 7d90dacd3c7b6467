#include "EventLogText.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <utility>

// One page of whole lines (the last page also holds the open line). Open, it has its text,
// the starts of its style runs and of its lines; full and not read lately, it has only the
// compressed form of its text and runs.
struct EventLogText::Page {
    qsizetype length = 0;
    qsizetype lineEnds = 0;
    bool full = false;
    QString text;
    std::vector<Run> runs;
    std::vector<qint32> lineStarts{0};
    QByteArray packed;

    void pack()
    {
        QByteArray bytes;
        const qint32 runCount = qint32(runs.size());
        bytes.resize(qsizetype(sizeof runCount) + text.size() * qsizetype(sizeof(QChar))
                     + qsizetype(runs.size() * sizeof(Run)));
        char* out = bytes.data();
        std::memcpy(out, &runCount, sizeof runCount);
        out += sizeof runCount;
        // Runs by their lengths, which repeat as the lines do (their starts never do).
        for (size_t i = 0; i < runs.size(); ++i) {
            const Run run{qint32((i + 1 < runs.size() ? runs[i + 1].start : qint32(length)) - runs[i].start),
                          runs[i].style};
            std::memcpy(out, &run, sizeof run);
            out += sizeof run;
        }
        std::memcpy(out, text.constData(), size_t(text.size()) * sizeof(QChar));
        packed = qCompress(bytes, 1);
        // The compressor's buffer is sized for the worst case.
        packed.squeeze();
    }

    void unpack()
    {
        const QByteArray bytes = qUncompress(packed);
        qint32 runCount = 0;
        std::memcpy(&runCount, bytes.constData(), sizeof runCount);
        const char* in = bytes.constData() + sizeof runCount;
        runs.resize(size_t(runCount));
        std::memcpy(runs.data(), in, runs.size() * sizeof(Run));
        in += runs.size() * sizeof(Run);
        qint32 start = 0;
        for (Run& run : runs)
            start += std::exchange(run.start, start);
        text = QString(reinterpret_cast<const QChar*>(in), length);
        lineStarts.assign(1, 0);
        lineStarts.reserve(size_t(lineEnds) + 1);
        for (qsizetype i = 0; i < length; ++i)
            if (text.at(i) == QLatin1Char('\n'))
                lineStarts.push_back(qint32(i + 1));
    }

    // Back to the compressed form alone.
    void shut()
    {
        text = QString();
        std::vector<Run>().swap(runs);
        std::vector<qint32>{0}.swap(lineStarts);
    }

    // The run holding `offset` in the page.
    size_t runAt(qsizetype offset) const
    {
        auto it = std::upper_bound(runs.begin(), runs.end(), offset,
                                   [](qsizetype at, const Run& run) { return at < run.start; });
        return it == runs.begin() ? 0 : size_t(it - runs.begin() - 1);
    }
};

EventLogText::EventLogText()
{
    mPages.push_back(std::make_unique<Page>());
}

EventLogText::~EventLogText() = default;

int EventLogText::styleFor(const QString& key, const QTextCharFormat& format)
{
    if (auto found = mStyleIndex.constFind(key); found != mStyleIndex.cend())
        return *found;
    const int index = int(mStyles.size());
    mStyles.push_back(format);
    mStyleIndex.insert(key, index);
    return index;
}

void EventLogText::clear()
{
    mPages.clear();
    mPages.push_back(std::make_unique<Page>());
    mOpened.clear();
    mStyles.clear();
    mStyleIndex.clear();
    mDroppedLines += mLineEnds + 1;
    mLength = 0;
    mLineEnds = 0;
    mLongestLine = 0;
}

void EventLogText::append(QStringView text, int style)
{
    if (text.isEmpty())
        return;
    Page& page = *mPages.back();
    if (page.runs.empty() || page.runs.back().style != style)
        page.runs.push_back({qint32(page.length), qint32(style)});
    const qsizetype at = page.length;
    page.text.append(text);
    page.length += text.size();
    mLength += text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n')) {
            page.lineStarts.push_back(qint32(at + i + 1));
            ++page.lineEnds;
            ++mLineEnds;
            mLongestLine = std::max<qsizetype>(mLongestLine, at + i - page.lineStarts[page.lineStarts.size() - 2]);
        }
    }
    mLongestLine = std::max<qsizetype>(mLongestLine, page.length - page.lineStarts.back());
    if (page.length >= kPageLength && page.text.back() == QLatin1Char('\n')) {
        page.full = true;
        page.pack();
        page.shut();
        mPages.push_back(std::make_unique<Page>());
    }
}

EventLogText::Page& EventLogText::open(size_t index) const
{
    Page& page = *mPages[index];
    if (!page.full || page.length == 0)
        return page;
    if (!page.text.isNull()) {
        // Read again: the last to be shut.
        const auto at = std::find(mOpened.begin(), mOpened.end(), &page);
        if (at != mOpened.end())
            std::rotate(at, at + 1, mOpened.end());
        return page;
    }
    page.unpack();
    mOpened.push_back(&page);
    if (mOpened.size() > size_t(kOpenPages)) {
        mOpened.front()->shut();
        mOpened.erase(mOpened.begin());
    }
    return page;
}

void EventLogText::close(Page& page) const
{
    mOpened.erase(std::remove(mOpened.begin(), mOpened.end(), &page), mOpened.end());
}

size_t EventLogText::pageAt(qsizetype position, qsizetype* pageStart) const
{
    return pageHolding(position, &Page::length, pageStart);
}

size_t EventLogText::pageOfLine(qsizetype line, qsizetype* firstLine) const
{
    return pageHolding(line, &Page::lineEnds, firstLine);
}

size_t EventLogText::pageHolding(qsizetype count, qsizetype Page::*sizeOfPage, qsizetype* before) const
{
    qsizetype start = 0;
    for (size_t i = 0; i + 1 < mPages.size(); ++i) {
        if (count < start + (*mPages[i]).*sizeOfPage) {
            *before = start;
            return i;
        }
        start += (*mPages[i]).*sizeOfPage;
    }
    *before = start;
    return mPages.size() - 1;
}

void EventLogText::dropBefore(qsizetype position)
{
    position = lineStart(lineAt(position));
    qsizetype dropped = 0;
    while (mPages.size() > 1 && dropped + mPages.front()->length <= position) {
        Page* page = mPages.front().get();
        dropped += page->length;
        mLength -= page->length;
        mLineEnds -= page->lineEnds;
        mDroppedLines += page->lineEnds;
        close(*page);
        mPages.pop_front();
    }
    const qsizetype cut = position - dropped;
    if (cut <= 0)
        return;
    // The rest from the first page kept: its leading lines go.
    const bool wasShut = mPages.front()->full && mPages.front()->text.isNull();
    Page& page = open(0);
    const size_t runIndex = page.runAt(cut);
    std::vector<Run> runs(page.runs.begin() + qsizetype(runIndex), page.runs.end());
    for (Run& run : runs)
        run.start = std::max<qint32>(0, run.start - qint32(cut));
    page.runs = std::move(runs);
    page.text.remove(0, cut);
    page.length -= cut;
    const auto firstKept = std::lower_bound(page.lineStarts.begin(), page.lineStarts.end(), qint32(cut));
    const qsizetype linesGone = firstKept - page.lineStarts.begin();
    std::vector<qint32> starts(firstKept, page.lineStarts.end());
    for (qint32& start : starts)
        start -= qint32(cut);
    page.lineStarts = std::move(starts);
    page.lineEnds -= linesGone;
    mLength -= cut;
    mLineEnds -= linesGone;
    mDroppedLines += linesGone;
    if (page.full) {
        page.pack();
        if (wasShut) {
            close(page);
            page.shut();
        }
    }
}

qsizetype EventLogText::lineAt(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, mLength);
    qsizetype pageStart = 0;
    const size_t index = pageAt(position, &pageStart);
    qsizetype firstLine = 0;
    for (size_t i = 0; i < index; ++i)
        firstLine += mPages[i]->lineEnds;
    const Page& page = open(index);
    const auto it = std::upper_bound(page.lineStarts.begin(), page.lineStarts.end(), qint32(position - pageStart));
    return firstLine + (it - page.lineStarts.begin()) - 1;
}

qsizetype EventLogText::lineStart(qsizetype line) const
{
    line = std::clamp<qsizetype>(line, 0, mLineEnds);
    qsizetype firstLine = 0;
    const size_t index = pageOfLine(line, &firstLine);
    qsizetype start = 0;
    for (size_t i = 0; i < index; ++i)
        start += mPages[i]->length;
    return start + open(index).lineStarts[size_t(line - firstLine)];
}

qsizetype EventLogText::lineLength(qsizetype line) const
{
    if (line < 0 || line > mLineEnds)
        return 0;
    qsizetype firstLine = 0;
    const Page& page = open(pageOfLine(line, &firstLine));
    const size_t at = size_t(line - firstLine);
    const qsizetype end = at + 1 < page.lineStarts.size() ? page.lineStarts[at + 1] - 1 : page.length;
    return end - page.lineStarts[at];
}

QString EventLogText::lineText(qsizetype line) const
{
    if (line < 0 || line > mLineEnds)
        return {};
    qsizetype firstLine = 0;
    const Page& page = open(pageOfLine(line, &firstLine));
    const size_t at = size_t(line - firstLine);
    const qsizetype start = page.lineStarts[at];
    const qsizetype end = at + 1 < page.lineStarts.size() ? page.lineStarts[at + 1] - 1 : page.length;
    return page.text.mid(start, end - start);
}

QList<QTextLayout::FormatRange> EventLogText::lineFormats(qsizetype line) const
{
    QList<QTextLayout::FormatRange> formats;
    if (line < 0 || line > mLineEnds)
        return formats;
    qsizetype firstLine = 0;
    const Page& page = open(pageOfLine(line, &firstLine));
    const size_t at = size_t(line - firstLine);
    const qsizetype start = page.lineStarts[at];
    const qsizetype end = at + 1 < page.lineStarts.size() ? page.lineStarts[at + 1] - 1 : page.length;
    if (end <= start || page.runs.empty())
        return formats;
    for (size_t r = page.runAt(start); r < page.runs.size() && page.runs[r].start < end; ++r) {
        const qsizetype runStart = std::max<qsizetype>(page.runs[r].start, start);
        const qsizetype runEnd = r + 1 < page.runs.size() ? std::min<qsizetype>(page.runs[r + 1].start, end) : end;
        if (runEnd > runStart)
            formats.append({int(runStart - start), int(runEnd - runStart), mStyles[size_t(page.runs[r].style)]});
    }
    return formats;
}

QChar EventLogText::at(qsizetype position) const
{
    if (position < 0 || position >= mLength)
        return {};
    qsizetype pageStart = 0;
    const Page& page = open(pageAt(position, &pageStart));
    return page.text.at(position - pageStart);
}

int EventLogText::styleAt(qsizetype position) const
{
    if (position < 0 || position >= mLength)
        return -1;
    qsizetype pageStart = 0;
    const Page& page = open(pageAt(position, &pageStart));
    return page.runs.empty() ? -1 : page.runs[page.runAt(position - pageStart)].style;
}

QString EventLogText::text(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, mLength);
    to = std::clamp<qsizetype>(to, from, mLength);
    QString result;
    result.reserve(to - from);
    qsizetype pageStart = 0;
    for (size_t i = pageAt(from, &pageStart); i < mPages.size() && pageStart < to; ++i) {
        const qsizetype length = mPages[i]->length;
        if (length > 0) {
            const Page& page = open(i);
            const qsizetype start = std::max(from, pageStart) - pageStart;
            const qsizetype end = std::min(to, pageStart + length) - pageStart;
            result.append(QStringView(page.text).mid(start, end - start));
        }
        pageStart += length;
    }
    return result;
}

qsizetype EventLogText::find(const QString& what, qsizetype from, bool backward, Qt::CaseSensitivity cs) const
{
    if (what.isEmpty() || what.size() > mLength)
        return -1;
    // Read in slices a few pages long, overlapping by the length of what is sought.
    constexpr qsizetype kSlice = 4 * kPageLength;
    const qsizetype overlap = what.size() - 1;
    if (!backward) {
        for (qsizetype start = std::max<qsizetype>(0, from); start < mLength; start += kSlice) {
            const QString slice = text(start, start + kSlice + overlap);
            if (const qsizetype at = slice.indexOf(what, 0, cs); at >= 0)
                return start + at;
        }
    } else {
        for (qsizetype end = std::min(from, mLength); end > 0; end -= kSlice) {
            const qsizetype start = std::max<qsizetype>(0, end - kSlice - overlap);
            const QString slice = text(start, end);
            if (const qsizetype at = slice.lastIndexOf(what, -1, cs); at >= 0)
                return start + at;
        }
    }
    return -1;
}

qsizetype EventLogText::bytesHeld() const
{
    qsizetype bytes = 0;
    for (const auto& page : mPages)
        bytes += qsizetype(sizeof(Page)) + page->packed.capacity() + page->text.capacity() * qsizetype(sizeof(QChar))
                 + qsizetype(page->runs.capacity() * sizeof(Run) + page->lineStarts.capacity() * sizeof(qint32));
    return bytes + qsizetype(mStyles.size() * sizeof(QTextCharFormat));
}
