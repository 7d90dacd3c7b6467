#pragma once
// CDataFile: a file object with its data fork open for reading, writing and positioning.
//
// The data operations expect an open file; on a closed one they fail with the File
// Manager's status. Failures are thrown as `long`.

#include "TCLClasses/CFile.h"

class CDataFile : public CFile {
public:
    CDataFile();
    // Closes the fork; a failure to close cannot reach anyone here and is dropped.
    ~CDataFile() override;

    // Closes, follows an alias file to its target, then opens the target's data fork with
    // the File Manager's permission (fsCurPerm ... fsRdWrShPerm).
    void Open(signed char permission) override;
    // Forgets the fork first, then closes it (a closing failure is thrown).
    void Close() override;
    bool IsOpen() const override;

    // --- Operations of the open data fork, after those of CFile ------------------------------

    // The size is counted from the start of the fork.
    virtual void SetLength(long length);
    virtual long GetLength();
    // `mode` is one of fsFromStart, fsFromLEOF and fsFromMark.
    virtual void SetMark(long offset, short mode);
    virtual long GetMark();
    // A new handle with the whole fork, read from the start; the caller owns it.
    virtual Handle ReadAll();
    // `count` bytes at the mark; eofErr when the fork ends first.
    virtual void ReadSome(char* buffer, long count);
    // The handle's bytes from the start; the fork ends exactly after them and is flushed.
    virtual void WriteAll(Handle data);
    // `count` bytes at the mark.
    virtual void WriteSome(const char* buffer, long count);

protected:
    FSIORefNum mRefNum = 0;
};
