#pragma once
// XIncludeExpansion: an sdef file with its XInclude elements expanded by the system's xmllint,
// read as a stream while the child writes it. The child is started from an argument vector
// (never through a shell), is kept off the network ("--nonet"), runs in the application's
// folder so that relative includes resolve, with limits on its memory and processor time and
// no descriptor of ours but its standard streams, and writes its result into a pipe; its
// standard input and error are the program's own. What is read from the pipe is bounded too:
// past kMaxExpandedBytes the stream ends and the expansion counts as too large.
//
// The reader must not trust what it read until Finish() has confirmed that the child ended
// well: xmllint writes what it could even when an inclusion failed.
//
// An sdef comes with an application, and anyone can make one. Before xmllint runs, every
// inclusion of the document, and of the documents it includes, is resolved as xmllint resolves
// it (against the including document's own name, links not followed, then "." and ".." taken
// out) and must name a regular file that, links followed, lies inside the application's folder
// or the platform root's System folder. A document that includes anything else (another file,
// a URL, a link pointing out, a folder or a pipe, a name with percent escapes, which xmllint
// reads in two ways) is refused. Every inclusion is counted as xmllint makes it (a part
// included twice is copied twice): a document whose inclusions add up to more than
// kMaxInclusions is refused as too large before xmllint runs.

#include <cstddef>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>

#include <sys/types.h>

class XIncludeExpansion {
public:
    // The most inclusions one expansion may make, and the most bytes read of its result.
    static constexpr long kMaxInclusions = 1000;
    static constexpr std::size_t kMaxExpandedBytes = 32u << 20;

    // Thrown when the expansion would be, or turned out to be, too large.
    struct TooLarge : std::runtime_error {
        TooLarge() : std::runtime_error("the included files add up to too much") {}
    };

    // Starts the child on the sdef file at `sdefPath` with `workingDirectory` (the application's
    // folder) as its current folder. Throws the status (as `long`) when the child cannot be
    // started, for one when there is no program at the expected place, errAECorruptData when an
    // inclusion names anything but a regular file inside the allowed folders, and TooLarge when
    // the inclusions add up to more than kMaxInclusions.
    XIncludeExpansion(const std::string& sdefPath, const std::string& workingDirectory);
    // Finishes the child when that has not been done yet.
    ~XIncludeExpansion();
    XIncludeExpansion(const XIncludeExpansion&) = delete;
    XIncludeExpansion& operator=(const XIncludeExpansion&) = delete;

    // The child's standard output, up to its end or kMaxExpandedBytes.
    std::istream& Output() { return *mStream; }

    // Closes the pipe (a child still writing then ends; one whose output was cut short is
    // ended) and waits for the child. True only when it exited normally with status 0 and its
    // whole output could be read without error.
    bool Finish();
    // Whether the output was cut short at kMaxExpandedBytes.
    bool WasTooLarge() const;

    // Whether a file an application's dictionary is read from (its sdef, or a file the sdef
    // includes) may be read: links followed, it lies inside the application's folder or the
    // platform root's System folder.
    static bool MayRead(const std::string& path, const std::string& applicationFolder);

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
