// The log's text store against a plain string written alongside it: lines of many lengths
// (some longer than a page), styles changing within and across lines, pages filled, compressed
// and opened again, old lines dropped, text found across the seams of pages.

#include "EventLogText.h"

#include <QTextCharFormat>

#include <gtest/gtest.h>

namespace {

// The log and what it must read back: its text, and the style of every character.
struct Written {
    EventLogText log;
    QString text;
    std::vector<int> styles;

    void append(const QString& piece, int style)
    {
        log.append(piece, style);
        text += piece;
        styles.insert(styles.end(), size_t(piece.size()), style);
    }
    void dropBefore(qsizetype position)
    {
        // Everything before the line holding `position` goes.
        const qsizetype start = position == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), position - 1) + 1;
        log.dropBefore(position);
        text.remove(0, start);
        styles.erase(styles.begin(), styles.begin() + start);
    }
};

int Style(EventLogText& log, int n)
{
    QTextCharFormat format;
    format.setProperty(QTextFormat::UserProperty, n);
    return log.styleFor(QString::number(n), format);
}

// Lines of lengths 0 to a few hundred, a few past a page, in up to three styles each.
void Fill(Written& written, int lines, int seed)
{
    for (int line = 0; line < lines; ++line) {
        const int kind = (line * 7 + seed) % 23;
        const qsizetype length = kind == 0 ? EventLogText::kPageLength + 100 : (line * 37 + seed) % 300;
        QString text;
        for (qsizetype i = 0; i < length; ++i)
            text += QChar(char16_t(u'a' + (line + i) % 26));
        const qsizetype cut = length / 3;
        written.append(text.left(cut), Style(written.log, kind % 3));
        written.append(text.mid(cut), Style(written.log, (kind + 1) % 3));
        written.append(QStringLiteral("\n"), Style(written.log, 0));
    }
}

void ExpectSame(const Written& written)
{
    const EventLogText& log = written.log;
    ASSERT_EQ(log.length(), written.text.size());
    ASSERT_EQ(log.toPlainText(), written.text);
    const QStringList lines = written.text.split(QLatin1Char('\n'));
    ASSERT_EQ(log.lineCount(), lines.size());
    qsizetype start = 0;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        ASSERT_EQ(log.lineStart(line), start) << line;
        ASSERT_EQ(log.lineText(line), lines[line]) << line;
        ASSERT_EQ(log.lineLength(line), lines[line].size()) << line;
        ASSERT_EQ(log.lineAt(start), line) << line;
        ASSERT_EQ(log.lineAt(start + lines[line].size()), line) << "the line end is the line's";
        // The line's styled ranges cover it, each with the style of its characters.
        qsizetype covered = 0;
        for (const QTextLayout::FormatRange& range : log.lineFormats(line)) {
            ASSERT_EQ(range.start, covered) << line;
            for (int i = 0; i < range.length; ++i)
                ASSERT_EQ(range.format, log.style(written.styles[size_t(start + range.start + i)])) << line;
            covered += range.length;
        }
        ASSERT_EQ(covered, lines[line].size()) << line;
        start += lines[line].size() + 1;
    }
    for (qsizetype at = 0; at < written.text.size(); at += 97) {
        ASSERT_EQ(log.at(at), written.text.at(at)) << at;
        ASSERT_EQ(log.styleAt(at), written.styles[size_t(at)]) << at;
    }
    EXPECT_EQ(log.styleAt(written.text.size()), -1);
}

TEST(EventLogText, ReadsBackWhatWasWrittenAcrossPages)
{
    Written written;
    Fill(written, 1500, 3);
    ASSERT_GT(written.text.size(), 10 * EventLogText::kPageLength);
    ExpectSame(written);
    // An open last line, then more.
    written.append(QStringLiteral("open"), Style(written.log, 1));
    ExpectSame(written);
    Fill(written, 40, 5);
    ExpectSame(written);
    // Ranges across the seams of pages.
    for (qsizetype from = 0; from < written.text.size(); from += EventLogText::kPageLength / 3)
        ASSERT_EQ(written.log.text(from, from + 5000), written.text.mid(from, 5000)) << from;
}

TEST(EventLogText, DropsWholeLinesFromTheStart)
{
    Written written;
    Fill(written, 1200, 1);
    // Within the first page, at a line's start, in the middle of a line, then pages at once.
    for (const qsizetype position : {qsizetype(0), qsizetype(301), written.text.indexOf('\n', 900) + 1,
                                     qsizetype(5 * EventLogText::kPageLength + 17), written.text.size() / 2}) {
        SCOPED_TRACE(position);
        const qint64 lastNumber = written.log.firstLineNumber() + written.log.lineCount() - 1;
        written.dropBefore(std::min(position, written.text.size()));
        ExpectSame(written);
        EXPECT_EQ(written.log.firstLineNumber() + written.log.lineCount() - 1, lastNumber) << "lines keep their numbers";
        // Writing goes on after a drop.
        Fill(written, 30, int(position % 11));
        ExpectSame(written);
    }
    // Everything but the open line.
    written.append(QStringLiteral("last"), Style(written.log, 2));
    written.dropBefore(written.text.size());
    EXPECT_EQ(written.log.toPlainText(), QStringLiteral("last"));
    ExpectSame(written);
}

TEST(EventLogText, FindsAcrossPagesBothWays)
{
    Written written;
    Fill(written, 900, 2);
    // Markers written where pages are likely to meet, and in the open line.
    const QString marker = QStringLiteral("Needle-XyZ");
    for (int i = 0; i < 3; ++i) {
        Fill(written, 70, i);
        written.append(marker.left(4), Style(written.log, 1));
        written.append(marker.mid(4) + QStringLiteral("\n"), Style(written.log, 2));
    }
    written.append(marker.toLower(), Style(written.log, 0));
    const qsizetype first = written.text.indexOf(marker);
    const qsizetype second = written.text.indexOf(marker, first + 1);
    EXPECT_EQ(written.log.find(marker, 0, false, Qt::CaseSensitive), first);
    EXPECT_EQ(written.log.find(marker, first + 1, false, Qt::CaseSensitive), second);
    EXPECT_EQ(written.log.find(marker, written.text.size(), true, Qt::CaseSensitive),
              written.text.lastIndexOf(marker));
    EXPECT_EQ(written.log.find(marker, written.text.size(), true, Qt::CaseInsensitive),
              written.text.size() - marker.size());
    EXPECT_EQ(written.log.find(marker, second, true, Qt::CaseSensitive), first) << "ending at or before";
    EXPECT_EQ(written.log.find(QStringLiteral("absent"), 0, false, Qt::CaseSensitive), -1);
}

TEST(EventLogText, KeepsFullPagesCompressed)
{
    Written written;
    // A long run's log: the same two lines again and again.
    while (written.text.size() < 2 * 1024 * 1024) {
        written.append(QStringLiteral("\tcount every document\n"), Style(written.log, 1));
        written.append(QStringLiteral("\t-->\t0\n"), Style(written.log, 2));
    }
    // A tenth of a byte per character once the pages are shut, besides the few open ones.
    EXPECT_LT(written.log.bytesHeld(), 200 * 1024) << written.log.bytesHeld();
    // Reading it all opens pages a few at a time.
    EXPECT_EQ(written.log.toPlainText(), written.text);
    EXPECT_LT(written.log.bytesHeld(), 500 * 1024);
    written.log.clear();
    EXPECT_TRUE(written.log.isEmpty());
    EXPECT_EQ(written.log.lineCount(), 1);
}

}  // namespace
