#pragma once
// The real program as another process, for end-to-end tests: started offscreen inside the
// test's scratch tree, sent Apple events over the Unix-socket transport, asked to quit.
//
// Every test program that links this library runs in its own scratch HOME, XDG folders and
// platform root (the test runner sets them); the program inherits them. Alerts the program
// shows are answered by the alert hook and written one line each to the alert log.
#include "AppleEvents/AEDataModel.h"
#include "MacToolboxLib/CAEDesc.h"

#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace programtest {

class ProgramProcess {
public:
    ProgramProcess();
    // Quits the program when it still runs (see Quit).
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Answers for the alerts, as TRACELEAF_ALERT_ANSWERS takes them (e.g. "1001,1000");
    // set before Start.
    void setAlertAnswers(const std::string& answers) { mAlertAnswers = answers; }
    // Extra environment for the program, set before Start.
    void setEnvironment(const std::string& name, const std::string& value);
    // Another copy of the program to start in place of the build's own, set before Start.
    void setProgram(std::filesystem::path program) { mProgram = std::move(program); }
    // Command-line arguments for the program (files, links), set before Start.
    void setArguments(std::vector<std::string> arguments) { mArguments = std::move(arguments); }

    // Starts the program and waits (at most 60 s) until it is registered with its event
    // port; false, with the reason in `error`, when it could not start or never registered.
    bool Start(std::string* error = nullptr);
    pid_t Pid() const { return mPid; }
    bool Running() const;

    // Caps the running program's address space at what it takes now plus `growth` bytes, so
    // that a read without end fails an allocation instead of filling the machine's memory.
    // False when the program does not run or the cap could not be set.
    bool LimitMemoryGrowth(std::uint64_t growth) const;
    // The most memory the program has held resident so far, in bytes; 0 when unknown.
    std::uint64_t PeakResidentBytes() const;

    // The program's address ('kpid').
    CAEDesc Address() const;
    // A new event of the class and ID addressed to the program.
    CAEDesc MakeEvent(AEEventClass eventClass, AEEventID eventID) const;
    // Sends `event` and waits for the reply (at most `seconds`); answers the send's status.
    OSStatus Send(const AEDesc& event, CAEDesc& reply, int seconds = 60) const;

    // The lines of the alert log so far.
    QStringList AlertLog() const;
    std::filesystem::path AlertLogPath() const { return mAlertLog; }

    // Sends 'aevt'/'quit' and waits (at most 30 s) for the program to end; kills it only
    // when it does not. True when it ended by itself.
    bool Quit();

    // Waits (at most `seconds`) for the program to end by itself, without asking it; true
    // with its exit status (-1 when a signal ended it) when it did.
    bool WaitForEnd(int seconds, int* exitStatus = nullptr);

private:
    std::filesystem::path mFolder;
    std::filesystem::path mAlertLog;
    std::string mAlertAnswers;
    std::vector<std::pair<std::string, std::string>> mEnvironment;
    std::vector<std::string> mArguments;
    std::filesystem::path mProgram;
    pid_t mPid = 0;
};

// The reply's 'errn', or noErr without one.
SInt32 ReplyError(const AEDesc& reply);
// The reply's 'errs' as text, empty without one.
QString ReplyErrorText(const AEDesc& reply);
// The reply's direct object as text, empty without one.
QString ReplyText(const AEDesc& reply);
bool ReplyHasResult(const AEDesc& reply);

// Events the test process itself receives from the program: opens the test's receive port
// (once) and records every event of the class and ID installed with Receive.
class EventInbox {
public:
    static EventInbox& shared();
    // Starts taking events of the class and ID.
    void Receive(AEEventClass eventClass, AEEventID eventID);
    // Waits (at most `seconds`) for an event of the class and ID and hands it over.
    bool Take(AEEventClass eventClass, AEEventID eventID, CAEDesc& event, int seconds = 60);

private:
    EventInbox();
    static OSErr Handler(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
    std::mutex mMutex;
    std::vector<CAEDesc> mEvents;
};

}  // namespace programtest
