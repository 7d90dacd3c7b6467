#pragma once
// EventLogText: the text of an event log, kept small. A log of a long run holds millions of
// characters, nearly all of them out of sight, and much of it the same lines over and over;
// a text document would keep for every line a block, fragments, formats and (once it has been
// drawn) its laid-out glyphs, dozens of bytes per character. Here the text is cut into pages of
// whole lines; a page is kept compressed once it is full, and opened again (a few at a time)
// only while something reads it: drawing the lines in view, finding, copying, printing.
//
// Every character has a style, an index into the log's table of character formats (font,
// colour, underline, and the source offset of the statement that sent the entry); the table
// holds each distinct format once. Positions are UTF-16 offsets from the first character kept;
// lines end with '\n', and the last line is the one still open (possibly empty).

#include <QHash>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <deque>
#include <memory>
#include <vector>

class EventLogText {
public:
    // A page is closed at the first line end past this many characters.
    static constexpr qsizetype kPageLength = 16384;
    // Full pages kept open besides the one written to, for whoever reads them now.
    static constexpr int kOpenPages = 3;

    EventLogText();
    ~EventLogText();
    EventLogText(const EventLogText&) = delete;
    EventLogText& operator=(const EventLogText&) = delete;

    // The index of `format` in the style table, added when new. `key` names the format
    // uniquely (the caller builds it from what it put in the format).
    int styleFor(const QString& key, const QTextCharFormat& format);
    const QTextCharFormat& style(int index) const { return mStyles[size_t(index)]; }

    // Appends text (line ends as '\n' only) in one style.
    void append(QStringView text, int style);
    // Empties the log and its style table.
    void clear();
    // Drops everything before `position`, which must be the start of a line.
    void dropBefore(qsizetype position);

    qsizetype length() const { return mLength; }
    bool isEmpty() const { return mLength == 0; }
    // Lines, the open last one included: one more than the line ends.
    qsizetype lineCount() const { return mLineEnds + 1; }
    // The number the first kept line had when the log began: lines keep their numbers while
    // older ones are dropped, so that what is cached about a line can be found again.
    qint64 firstLineNumber() const { return mDroppedLines; }
    // The most characters any line has had since the log was last emptied.
    qsizetype longestLine() const { return mLongestLine; }

    qsizetype lineAt(qsizetype position) const;
    qsizetype lineStart(qsizetype line) const;
    // The line's length without its line end.
    qsizetype lineLength(qsizetype line) const;
    QString lineText(qsizetype line) const;
    // The styled ranges of a line, relative to its start (the line end excluded).
    QList<QTextLayout::FormatRange> lineFormats(qsizetype line) const;

    QChar at(qsizetype position) const;
    // The style of the character at `position`; -1 outside the text.
    int styleAt(qsizetype position) const;
    QString text(qsizetype from, qsizetype to) const;
    QString toPlainText() const { return text(0, mLength); }
    // The first occurrence of `what` at or after `from` (backward: the last one ending at or
    // before `from`); -1 when none.
    qsizetype find(const QString& what, qsizetype from, bool backward, Qt::CaseSensitivity cs) const;

    // Bytes held by the text, its styles and bookkeeping (for measuring).
    qsizetype bytesHeld() const;

private:
    struct Run {
        qint32 start;
        qint32 style;
    };
    struct Page;

    Page& open(size_t index) const;
    void close(Page& page) const;
    // The page holding `position` (the last page for the end) and the position of its start.
    size_t pageAt(qsizetype position, qsizetype* pageStart) const;
    // The page holding `line` and the number of its first line.
    size_t pageOfLine(qsizetype line, qsizetype* firstLine) const;
    // The page in which `count` falls when the pages' sizes (`sizeOfPage`) are added up in
    // order, and the sum of the sizes before it.
    size_t pageHolding(qsizetype count, qsizetype Page::*sizeOfPage, qsizetype* before) const;

    std::deque<std::unique_ptr<Page>> mPages;
    // Full pages opened for reading, the latest last.
    mutable std::vector<Page*> mOpened;
    std::vector<QTextCharFormat> mStyles;
    QHash<QString, int> mStyleIndex;
    qsizetype mLength = 0;
    qsizetype mLineEnds = 0;
    qint64 mDroppedLines = 0;
    qsizetype mLongestLine = 0;
};
