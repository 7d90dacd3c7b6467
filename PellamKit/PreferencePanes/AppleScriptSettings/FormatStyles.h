#pragma once
// The AppleScript component's source styles as the formatting pane edits them: one entry per
// kind of token, read from and written to a component instance opened for each load or apply,
// through the attribute interface or the classic 18-byte style records.
#include "CarbonCore/MacTypes.h"
#include "CarbonCore/TextEncodings.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

namespace AppleScriptSettings {

struct FormatEntry {
    QString name;   // the component's name for the style
    QFont font;
    int size = 0;   // the font's point size, truncated
    QColor color;
};

// Status when no instance of the component can be opened.
inline constexpr OSStatus kNoComponentInstanceErr = -1762;

enum class StyleInterface { Attributes, StyleRecords };
// The interface this system offers (the attribute interface from 10.5 on).
StyleInterface CurrentStyleInterface();

// Reads the component's styles onto `entries` (emptied first). A failure keeps what was
// appended so far. The names and the styles bound each other: the smaller count is read.
OSStatus LoadFormats(StyleInterface interface, QList<FormatEntry>& entries);
// Writes the entries to the component; the style-record form writes as many records as both
// the entries and the component have, at most eight.
OSStatus ApplyFormats(StyleInterface interface, const QList<FormatEntry>& entries);

// The classic style record, 18 bytes, big-endian.
inline constexpr std::size_t kStyleRecordSize = 18;
FormatEntry ReadStyleRecord(const UInt8* record);
// Fills a record from the entry; the filler byte (offset 9) is left as it is.
void WriteStyleRecord(const FormatEntry& entry, UInt8* record);

// The factory table over the first eight entries (names kept; fewer entries, fewer rows).
void ApplyFactoryTable(QList<FormatEntry>& entries, TextEncoding systemEncoding);

// The row height of the table for these entries.
int RowHeightFor(const QList<FormatEntry>& entries);

}  // namespace AppleScriptSettings
