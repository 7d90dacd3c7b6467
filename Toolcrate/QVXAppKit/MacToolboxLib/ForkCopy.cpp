// Copying one fork of a file into a file of another folder.

#include "MacToolboxLib/ForkCopy.h"

#include "MacToolboxLib/FailOSErr.h"

#include "CarbonCore/MacMemory.h"
#include "Files/FileHelpers.h"

namespace {

constexpr ByteCount kTransferBufferSize = 32768;

// A transfer buffer, given back when the copy ends however it ends.
class STransferBuffer {
public:
    STransferBuffer() : mBuffer(GetTempBuffer(kTransferBufferSize, &mSize))
    {
        if (mBuffer == nullptr)
            throw long(memFullErr);
    }
    ~STransferBuffer() { DisposePtr(mBuffer); }
    STransferBuffer(const STransferBuffer&) = delete;
    STransferBuffer& operator=(const STransferBuffer&) = delete;

    void* Get() const { return mBuffer; }
    ByteCount Size() const { return mSize; }

private:
    ByteCount mSize = 0;
    Ptr mBuffer;
};

// An open fork, closed when the copy ends however it ends (closing statuses don't matter:
// the copy has either been written or failed already).
class SOpenFork {
public:
    SOpenFork(const FSRef& file, const HFSUniStr255& forkName, SInt8 permission)
    {
        FailOSErr(FSOpenFork(&file, forkName.length, forkName.unicode, permission, &mRefNum));
    }
    ~SOpenFork() { FSCloseFork(mRefNum); }
    SOpenFork(const SOpenFork&) = delete;
    SOpenFork& operator=(const SOpenFork&) = delete;

    FSIORefNum Get() const { return mRefNum; }

private:
    FSIORefNum mRefNum = 0;
};

CFileSpec FileToCopyInto(const CFileSpec& folder, const HFSUniStr255& name)
{
    CFileSpec file;
    OSErr status = FSCreateFileUnicode(&folder, name.length, name.unicode, kFSCatInfoNone, nullptr, &file, nullptr);
    if (status == dupFNErr)
        status = FSMakeFSRefUnicode(&folder, name.length, name.unicode, kTextEncodingMacRoman, &file);
    FailOSErr(status);
    return file;
}

}  // namespace

void CopyFork(const CFileSpec& source, const CFileSpec& destinationFolder, const HFSUniStr255& destinationName,
              const HFSUniStr255& forkName)
{
    const CFileSpec destination = FileToCopyInto(destinationFolder, destinationName);
    const STransferBuffer buffer;
    const OSErr created = FSCreateFork(&destination, forkName.length, forkName.unicode);
    if (created != errFSForkExists)
        FailOSErr(created);
    // Destroyed in reverse order: the destination fork is closed before the source fork.
    const SOpenFork from(source, forkName, fsRdPerm);
    const SOpenFork to(destination, forkName, fsWrPerm);
    FailOSErr(FSCopyFork(from.Get(), to.Get(), buffer.Get(), buffer.Size()));
}

void CopyDataFork(const CFileSpec& source, const CFileSpec& destinationFolder, const HFSUniStr255& destinationName)
{
    HFSUniStr255 forkName{};
    FailOSErr(FSGetDataForkName(&forkName));
    CopyFork(source, destinationFolder, destinationName, forkName);
}

void CopyResourceFork(const CFileSpec& source, const CFileSpec& destinationFolder,
                      const HFSUniStr255& destinationName)
{
    HFSUniStr255 forkName{};
    FailOSErr(FSGetResourceForkName(&forkName));
    CopyFork(source, destinationFolder, destinationName, forkName);
}
