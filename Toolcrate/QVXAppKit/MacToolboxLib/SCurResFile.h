#pragma once
// Notes the current resource file and makes it current again when the scope is left, however
// it is left: operations that open resource files leave the chain's current file as they
// found it.

#include "Files/Resources.h"

class SCurResFile {
public:
    SCurResFile() : mNoted(CurResFile()) {}
    ~SCurResFile() { UseResFile(mNoted); }
    SCurResFile(const SCurResFile&) = delete;
    SCurResFile& operator=(const SCurResFile&) = delete;

private:
    ResFileRefNum mNoted;
};
