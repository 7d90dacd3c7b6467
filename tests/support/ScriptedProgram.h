#pragma once
// The real program as the target of AppleScript run from another process: a test starts the
// program offscreen in its scratch tree, runs AppleScript text through osascript-host (a
// separate process, as any other script client is) and reads what the script printed. Nothing
// between the client and the program's objects is a stand-in.
#include "ProgramProcess.h"

#include <cstdint>
#include <string>

namespace testsupport {

// Puts the standard additions in the system's folder, as an installed system has them, so
// that the program's scripts can use their commands (delay, do shell script). Starting a
// ScriptedProgram does this itself.
void InstallStandardAdditions();

// What one run of osascript-host gave.
struct ScriptOutcome {
    int exitStatus = -1;  // -1 when the client did not end within its time limit
    std::string result;   // standard output without its last line break
    std::string error;    // standard error without its last line break

    bool succeeded() const { return exitStatus == 0; }
};

class ScriptedProgram {
public:
    ScriptedProgram() = default;
    // Ends the program when it still runs (see Quit).
    ~ScriptedProgram();
    ScriptedProgram(const ScriptedProgram&) = delete;
    ScriptedProgram& operator=(const ScriptedProgram&) = delete;

    // Starts the program and waits (at most 60 s) until it answers a script's event; false,
    // with the reason in `error`, when it does not.
    bool Start(std::string* error = nullptr);

    // Runs the AppleScript text (lines separated by line breaks) through osascript-host,
    // killing the client after `seconds`.
    ScriptOutcome Run(const std::string& script, int seconds = 60) const;
    // Runs a script file (text or compiled) the same way.
    ScriptOutcome RunFile(const std::string& path, int seconds = 60) const;
    // Caps the address space of each client run from now on at `bytes` (0: no cap), so that a
    // script that makes the client read without end fails instead of filling the memory.
    void setClientMemoryLimit(std::uint64_t bytes) { mClientMemoryLimit = bytes; }

    // Asks the program to quit with 'quit'; kills it when it has not ended after 30 s. True
    // when it ended by itself.
    bool Quit();

    programtest::ProgramProcess& process() { return mProgram; }

private:
    ScriptOutcome RunClient(const std::vector<std::string>& arguments, int seconds) const;

    programtest::ProgramProcess mProgram;
    bool mStarted = false;
    std::uint64_t mClientMemoryLimit = 0;
};

}  // namespace testsupport
