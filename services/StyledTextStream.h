#pragma once
// StyledTextStream: builds or edits classic styled text (a text handle and a 'styl' handle)
// whose handles grow as needed (the text by at least 2048 bytes, the styles by 512 at a
// time) and are trimmed once by Compact. Failed growth throws the memory status as a
// `long`; what was already copied stays.

#include "services/StyledTextRecords.h"

#include <array>
#include <string_view>

class StyledTextStream {
public:
    // An empty stream with new handles it owns.
    StyledTextStream();
    // A stream over existing handles; `styles` may be null (then only unstyled inserts are
    // allowed). Unsound style data throws paramErr.
    StyledTextStream(Handle text, Handle styles, bool owns);
    virtual ~StyledTextStream();
    StyledTextStream(const StyledTextStream&) = delete;
    StyledTextStream& operator=(const StyledTextStream&) = delete;

    virtual long GetTextSize() const;
    // Trims the handle to what is used and returns it (it stays the stream's unless the
    // caller then calls DisposeHandles on a stream that does not own it).
    virtual Handle GetTextHandle();
    virtual long GetStylesSize() const;
    virtual Handle GetStylesHandle();

    // Appends bytes in a style: the last run grows when it has the same style, else a run
    // starts at the old end (at 0 for the first run).
    virtual void Append(std::string_view text, const TextStyle& style);
    virtual void Append(ConstStr255Param text, const TextStyle& style);
    // Inserts bytes at an offset (clamped to the text). With a style: the bytes join the run
    // that holds the offset when it has that style; otherwise they become a run of their own,
    // and a run the offset falls strictly inside is split around them. Without a style: the
    // bytes join the run that holds the offset (at a boundary, the run that begins there).
    virtual void Insert(std::string_view text, const TextStyle& style, long offset);
    virtual void Insert(std::string_view text, long offset);
    virtual void Insert(ConstStr255Param text, const TextStyle& style, long offset);
    virtual void Insert(ConstStr255Param text, long offset);
    virtual void Compact();
    // Disposes the handles it owns (others are only forgotten) and starts over empty, owning.
    virtual void Reset();

    // Disposes the handles when owned; forgets them in every case.
    void DisposeHandles();

private:
    struct CacheEntry {
        ScrpSTElement record;
        SInt32 mark;  // -1 empty, 1 filled
    };

    void Init();
    void ClearCache();
    void GrowText(long n);
    void InsertBytes(std::string_view text, long offset);
    void EnsureStyleRoom();
    void BeginStyles();
    void InsertRecord(long index, const ScrpSTElement& record);
    long RunCount() const;
    void ShiftStarts(long fromRun, long delta);
    ScrpSTElement MakeRecord(SInt32 start, const TextStyle& style, bool useCache);

    bool mOwns = true;
    Handle mText = nullptr;
    long mTextCapacity = 0;
    long mTextLength = 0;
    Handle mStyles = nullptr;
    long mStylesCapacity = 0;
    long mStylesLength = 0;
    std::array<CacheEntry, 20> mCache{};
};
