#include "services/StyledTextReader.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

StyledTextReader::StyledTextReader(Handle text, Handle styles, bool owns)
    : mOwns(owns), mText(text), mStyles(styles)
{
    if (StyleRecords::Validate(styles, TextSize()) != noErr) {
        DisposeHandles();
        throw long(paramErr);
    }
    mRunCount = (GetHandleSize(styles) - StyleRecords::kHeaderSize) / StyleRecords::kRecordSize;
}

StyledTextReader::~StyledTextReader()
{
    DisposeHandles();
}

long StyledTextReader::TextSize() const
{
    return mText ? GetHandleSize(mText) : 0;
}

ScrpSTElement StyledTextReader::GetRun() const
{
    return StyleRecords::Read(mStyles, mRunIndex);
}

long StyledTextReader::GetRunStart() const
{
    return StyleRecords::StartOf(mStyles, mRunIndex);
}

long StyledTextReader::GetRunLength() const
{
    if (mRunCount == 0)
        return 0;
    const long end = mRunIndex + 1 < mRunCount ? StyleRecords::StartOf(mStyles, mRunIndex + 1) : TextSize();
    return end - GetRunStart();
}

bool StyledTextReader::NextRun()
{
    if (mRunIndex + 1 >= mRunCount)
        return false;
    ++mRunIndex;
    mOffset = GetRunStart();
    return true;
}

bool StyledTextReader::NextChar()
{
    if (mOffset + 1 >= TextSize())
        return false;
    if (mRunIndex + 1 < mRunCount && mOffset + 1 >= StyleRecords::StartOf(mStyles, mRunIndex + 1))
        ++mRunIndex;
    ++mOffset;
    return true;
}

SInt8 StyledTextReader::GetChar() const
{
    if (mOffset < 0 || mOffset >= TextSize())
        return 0;
    return SInt8((*mText)[mOffset]);
}

void StyledTextReader::SetOffset(long offset)
{
    if (offset == mOffset)
        return;
    mOffset = offset;
    if (offset == 0) {
        mRunIndex = 0;
        return;
    }
    const long run = FindRun(offset);
    mRunIndex = run < 0 ? 0 : run;
}

long StyledTextReader::FindRun(long offset) const
{
    return FindStyleRun(0, offset, mStyles);
}

void StyledTextReader::DisposeHandles()
{
    if (mOwns) {
        if (mText)
            DisposeHandle(mText);
        if (mStyles)
            DisposeHandle(mStyles);
    }
    mText = nullptr;
    mStyles = nullptr;
    mRunCount = 0;
}
