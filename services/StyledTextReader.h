#pragma once
// StyledTextReader: a read-only cursor over classic styled text (a text handle and a 'styl'
// handle) that walks its runs and bytes. The style handle is checked when the reader is
// made; unsound style data throws paramErr (-50) as a `long`.

#include "services/StyledTextRecords.h"

class StyledTextReader {
public:
    // `owns`: the reader disposes both handles when it is destroyed.
    StyledTextReader(Handle text, Handle styles, bool owns);
    virtual ~StyledTextReader();
    StyledTextReader(const StyledTextReader&) = delete;
    StyledTextReader& operator=(const StyledTextReader&) = delete;

    long GetRunCount() const { return mRunCount; }
    long GetRunIndex() const { return mRunIndex; }
    long GetOffset() const { return mOffset; }
    // The current run's record and start.
    ScrpSTElement GetRun() const;
    long GetRunStart() const;
    // Bytes in the current run.
    long GetRunLength() const;

    // Moves to the next run; false (and no change) at the last one.
    bool NextRun();
    // Moves to the next byte, entering the next run when it begins there; false at the end.
    bool NextChar();
    // The byte at the offset, 0 at or past the end.
    SInt8 GetChar() const;
    void SetOffset(long offset);
    long FindRun(long offset) const;

    void DisposeHandles();

private:
    long TextSize() const;

    bool mOwns;
    Handle mText;
    Handle mStyles;
    long mOffset = 0;
    long mRunIndex = 0;
    long mRunCount = 0;
};
