// CDataFile: the open data fork.

#include "TCLClasses/CDataFile.h"

#include "Foundation/CaughtFailure.h"
#include "MacToolboxLib/FailOSErr.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <utility>

CDataFile::CDataFile() = default;

CDataFile::~CDataFile()
{
    // An exception that left a destructor would end the program, so a failure to close stops here.
    try {
        CDataFile::Close();
    } catch (...) {
        // The fork is forgotten either way; nobody is left to be told.
        Foundation::LogCaughtFailure(QStringLiteral("Closing a data file as it was let go failed"));
    }
}

void CDataFile::Open(signed char permission)
{
    // The old fork is closed first, and mRefNum is set only once the new one is open, so a failed
    // Open leaves the object closed.
    Close();
    ResolveFileAlias();
    const FSRef item = ItemRef();
    FSIORefNum refNum = 0;
    FailOSErr(FSOpenFork(&item, 0, nullptr, permission, &refNum));
    mRefNum = refNum;
}

void CDataFile::Close()
{
    if (!CDataFile::IsOpen())
        return;
    // Forgetting the number first means that a failed close isn't repeated by the destructor,
    // perhaps on a number since given to another fork.
    const FSIORefNum refNum = std::exchange(mRefNum, FSIORefNum(0));
    FailOSErr(FSCloseFork(refNum));
}

bool CDataFile::IsOpen() const
{
    return mRefNum > 0;
}

void CDataFile::SetLength(long length)
{
    FailOSErr(FSSetForkSize(mRefNum, fsFromStart, length));
}

long CDataFile::GetLength()
{
    SInt64 size = 0;
    FailOSErr(FSGetForkSize(mRefNum, &size));
    return long(size);
}

void CDataFile::SetMark(long offset, short mode)
{
    FailOSErr(FSSetForkPosition(mRefNum, UInt16(mode), offset));
}

long CDataFile::GetMark()
{
    SInt64 position = 0;
    FailOSErr(FSGetForkPosition(mRefNum, &position));
    return long(position);
}

Handle CDataFile::ReadAll()
{
    SInt64 size = 0;
    FailOSErr(FSGetForkSize(mRefNum, &size));
    Handle data = NewHandle(Size(size));
    if (data == nullptr) {
        const OSErr status = MemError();
        // Falls back to memFullErr so that the thrown value is never noErr.
        throw long(status != noErr ? long(status) : long(memFullErr));
    }
    ByteCount actual = 0;
    const OSErr status = FSReadFork(mRefNum, fsFromStart, 0, ByteCount(size), *data, &actual);
    // Not left to FailOSErr, whose throw would leak the handle.
    if (status != noErr) {
        DisposeHandle(data);
        throw long(status);
    }
    return data;
}

void CDataFile::ReadSome(char* buffer, long count)
{
    // ByteCount is unsigned, so a negative count would turn into a huge one. A null buffer is
    // accepted for zero bytes.
    if (count < 0 || (buffer == nullptr && count > 0))
        throw long(paramErr);
    ByteCount actual = 0;
    FailOSErr(FSReadFork(mRefNum, fsAtMark, 0, ByteCount(count), buffer, &actual));
}

void CDataFile::WriteAll(Handle data)
{
    if (data == nullptr)
        throw long(nilHandleErr);
    const Size size = GetHandleSize(data);
    // Tells a handle whose size can't be read from an empty one.
    FailOSErr(MemError());
    ByteCount actual = 0;
    FailOSErr(FSWriteFork(mRefNum, fsFromStart, 0, ByteCount(size), *data, &actual));
    // Cuts off the old tail: 40 bytes written over a 100-byte fork would otherwise leave the last
    // 60 in place.
    FailOSErr(FSSetForkSize(mRefNum, fsFromStart, size));
    FailOSErr(FSFlushFork(mRefNum));
}

void CDataFile::WriteSome(const char* buffer, long count)
{
    if (count < 0 || (buffer == nullptr && count > 0))
        throw long(paramErr);
    ByteCount actual = 0;
    FailOSErr(FSWriteFork(mRefNum, fsAtMark, 0, ByteCount(count), buffer, &actual));
}
