// Loading compiled scripts into a COSAID: from stored data, from a file's resource 'scpt' 128
// or its data fork, and through the component's whole-file calls.

#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/ToolboxCodes.h"

#include "MacToolboxLib/SCurResFile.h"
#include "MacToolboxLib/SHandle.h"

#include "CarbonCore/MacMemory.h"
#include "Files/Resources.h"

#include <utility>

using namespace ToolboxCodes;

namespace {

// An open fork, closed when the scope is left.
class OpenDataFork {
public:
    // A failed open is kept in mStatus rather than thrown, so a caller checks Status() before
    // using RefNum(). mRefNum is forced back to 0 on failure, because 0 is what the destructor
    // takes to mean nothing to close.
    OpenDataFork(const FSRef* file, SInt8 permission)
    {
        mStatus = FSOpenFork(file, 0, nullptr, permission, &mRefNum);
        if (mStatus != noErr)
            mRefNum = 0;
    }
    ~OpenDataFork()
    {
        if (mRefNum != 0)
            FSCloseFork(mRefNum);
    }
    // A copy would hold the same reference number, and both destructors would close it.
    OpenDataFork(const OpenDataFork&) = delete;
    OpenDataFork& operator=(const OpenDataFork&) = delete;

    OSErr Status() const { return mStatus; }
    FSIORefNum RefNum() const { return mRefNum; }
    // Closes it now; the status of the close.
    OSErr Close() { return FSCloseFork(std::exchange(mRefNum, FSIORefNum(0))); }

private:
    FSIORefNum mRefNum = 0;
    OSErr mStatus = noErr;
};

// Gives a resource back to its file, or disposes of a handle that belongs to no file.
void ReleaseScriptResource(Handle resource)
{
    if (HomeResFile(resource) > 1)
        ReleaseResource(resource);
    else
        DisposeHandle(resource);
}

}  // namespace

// Descriptors that name a file go to the FSRef overload; everything else is handed to the
// component as script data. The file overloads come back here with typeOSAGenericStorage, which
// takes the default branch, so the recursion ends there.
void COSAID::Load(const AEDesc* data, long mode)
{
    if (data == nullptr)
        throw long(paramErr);
    switch (data->descriptorType) {
    case typeFile:
    case typeFSRef:
    case typeFileURL:
    case typeAlias: {
        FSRef file;
        CAEDescReader(*data).GetFileSpec(&file);
        Load(&file, mode);
        return;
    }
    default:
        // The former script is given up only at this point. A null descriptor or a file that
        // cannot be resolved throws earlier and leaves it in place.
        Free();
        FailOSErr(OSALoad(mComponent, data, SInt32(mode), &mScript));
    }
}

void COSAID::Load(const FSRef* file, long mode)
{
    bool fromDataFork = false;
    Load(file, fromDataFork, mode);
}

// Tries the resource first and the data fork second. fromDataFork is written only after a load has
// succeeded, so it means nothing when this throws.
void COSAID::Load(const FSRef* file, bool& fromDataFork, long mode)
{
    if (file == nullptr)
        throw long(paramErr);
    // UseResFile below changes the current resource file for the whole process; keeper is declared
    // outside the try so that it spans both attempts.
    SCurResFile keeper;
    long firstFailure = noErr;
    try {
        const ResFileRefNum refNum = FSOpenResFile(file, fsRdPerm);
        if (refNum == kResFileNotOpened) {
            // ResError can be noErr even though nothing was opened, so a fallback code makes sure
            // a real error is thrown.
            const OSErr status = ResError();
            throw long(status != noErr ? status : OSErr(resFNotFound));
        }
        // The nested try blocks undo things in reverse order: the resource goes before its file is
        // closed, since closing a resource file also releases the resources that belong to it.
        try {
            UseResFile(refNum);
            // Get1Resource looks only in the current resource file, hence UseResFile first. A
            // missing resource may give nullptr with ResError at noErr, which becomes resNotFound.
            Handle resource = Get1Resource(typeOSAGenericStorage, kScriptResourceID);
            if (resource == nullptr) {
                const OSErr status = ResError();
                throw long(status != noErr ? status : OSErr(resNotFound));
            }
            try {
                // data lives inside the try block, so it is destroyed before the resource is
                // released on either path.
                CAEDesc data(typeOSAGenericStorage, resource);
                Load(static_cast<const AEDesc*>(&data), mode);
            } catch (...) {
                ReleaseScriptResource(resource);
                throw;
            }
            ReleaseScriptResource(resource);
        } catch (...) {
            CloseResFile(refNum);
            throw;
        }
        CloseResFile(refNum);
        fromDataFork = false;
        return;
    } catch (long status) {
        // Remembered because it is the error reported if the data fork holds no script either. A
        // resource that exists but fails to load with a long status gets here too.
        firstFailure = status;
    }

    // No loadable 'scpt' 128: the data fork, when it holds a compiled script.
    if (!IsDataForkScript(file))
        throw firstFailure;
    SHandle bytes;
    {
        OpenDataFork fork(file, fsRdPerm);
        FailOSErr(fork.Status());
        SInt64 size = 0;
        FailOSErr(FSGetForkSize(fork.RefNum(), &size));
        bytes.Reset(NewHandle(Size(size)));
        if (bytes.IsNull())
            throw long(memFullErr);
        ByteCount read = 0;
        FailOSErr(FSReadFork(fork.RefNum(), fsFromStart, 0, ByteCount(size), *bytes.Get(), &read));
        // A short read would pass a truncated script to the component.
        if (read != ByteCount(size))
            throw long(eofErr);
        // Closed by hand so that a close error is reported; Close() zeroes the number first, so
        // the destructor does not close it again.
        FailOSErr(fork.Close());
    }
    CAEDesc data(typeOSAGenericStorage, bytes.Get());
    bytes.Reset();
    Load(static_cast<const AEDesc*>(&data), mode);
    fromDataFork = true;
}

// storable is set only when the component has loaded the file; on failure the caller's value stays
// as it was.
void COSAID::LoadFile(const FSRef& file, bool& storable, long mode)
{
    Free();
    Boolean flag = false;
    FailOSErr(OSALoadFile(mComponent, &file, &flag, SInt32(mode), &mScript));
    storable = flag != 0;
}

void COSAID::LoadFile(const FSRef& file, long mode)
{
    bool storable = false;
    LoadFile(file, storable, mode);
}

void COSAID::StoreFile(const FSRef& file, long mode)
{
    FailOSErr(OSAStoreFile(mComponent, mScript, typeOSAGenericStorage, SInt32(mode), &file));
}

// Every failure answers false instead of throwing, which lets Load report its first error.
bool COSAID::IsDataForkScript(const FSRef* file)
{
    if (file == nullptr)
        return false;
    OpenDataFork fork(file, fsRdPerm);
    if (fork.Status() != noErr)
        return false;
    SInt64 size = 0;
    // Four trailer bytes need at least one byte of script before them. With size 5 the read below
    // starts at offset 1.
    if (FSGetForkSize(fork.RefNum(), &size) != noErr || size < 5)
        return false;
    UInt8 trailer[4];
    ByteCount read = 0;
    if (FSReadFork(fork.RefNum(), fsFromStart, size - 4, sizeof trailer, trailer, &read) != noErr ||
        read != sizeof trailer)
        return false;
    // Assembled with the first byte highest, whatever the host's byte order: 01 02 03 04 gives
    // 0x01020304.
    const UInt32 value = UInt32(trailer[0]) << 24 | UInt32(trailer[1]) << 16 |
                         UInt32(trailer[2]) << 8 | UInt32(trailer[3]);
    return value == kOSAStoredScriptTrailer;
}
