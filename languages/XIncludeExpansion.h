#pragma once
// XIncludeExpansion: an sdef file with its XInclude elements expanded by the system's xmllint,
// read as a stream while the child writes it. The child is started from an argument vector
// (never through a shell), is kept off the network ("--nonet"), runs in the application's
// folder so that relative includes resolve, and writes its result into a pipe; its standard
// input and error are the program's own.
//
// The reader must not trust what it read until Finish() has confirmed that the child ended
// well: xmllint writes what it could even when an inclusion failed.
//
// An sdef comes with an application, and anyone can make one: before xmllint runs, every
// inclusion of the document, and of the documents it includes, must name a local file inside
// the application's folder or the platform root's System folder (links followed). A document
// that includes anything else (another file, a URL, a link pointing out) is refused.

#include <istream>
#include <memory>
#include <string>

#include <sys/types.h>

class XIncludeExpansion {
public:
    // Starts the child on the sdef file at `sdefPath` with `workingDirectory` (the application's
    // folder) as its current folder. Throws the status (as `long`) when the child cannot be
    // started, for one when there is no program at the expected place, and errAECorruptData
    // when an inclusion names a file outside the allowed folders.
    XIncludeExpansion(const std::string& sdefPath, const std::string& workingDirectory);
    // Finishes the child when that has not been done yet.
    ~XIncludeExpansion();
    XIncludeExpansion(const XIncludeExpansion&) = delete;
    XIncludeExpansion& operator=(const XIncludeExpansion&) = delete;

    // The child's standard output, up to its end.
    std::istream& Output() { return *mStream; }

    // Closes the pipe (a child still writing then ends) and waits for the child. True only
    // when it exited normally with status 0 and its output could be read without error.
    bool Finish();

    // True when every inclusion of the document at `sdefPath`, and of the documents it includes,
    // names a file inside `applicationFolder` or the platform root's System folder.
    static bool IncludesStayInside(const std::string& sdefPath, const std::string& applicationFolder);

    // The program run: "/usr/bin/xmllint" unless a test named another; empty restores it.
    static void SetProgramPath(const std::string& path);
    static std::string GetProgramPath();

private:
    class PipeBuffer;

    pid_t mChild = -1;
    std::unique_ptr<PipeBuffer> mBuffer;
    std::unique_ptr<std::istream> mStream;
    bool mFinished = false;
    bool mSucceeded = false;
};
