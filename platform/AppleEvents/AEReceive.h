#pragma once
// Receiving Apple events from other processes, and the thread their handlers run on.
//
// A process that wants events opens its receive port: a Unix-domain socket in the user's
// Apple-event folder (see AETransport.h), entered in the process registry so that senders
// find it. A listener thread accepts connections and reads their events; each event is
// handed to the main-thread dispatcher, which dispatches it through the handler tables
// (AEHandlers.h) and sends the reply back on the connection it came on. The sender's address
// attribute ('from', keyOriginalAddressAttr) is always the peer's process id as the kernel
// reports it ('kpid'), never what the sender wrote; peers of another user are refused.

#include "AppleEvents/AEDataModel.h"

#include <chrono>
#include <functional>
#include <string>

// Runs a piece of work on the main thread, later (it must not wait for it to run).
using AEMainThreadDispatcher = std::function<void(std::function<void()>)>;

// Installs the hook through which events reach the main thread; call it on the main thread,
// which it records as such. An empty function removes it: events received from other
// processes then run on the listener thread (whose handlers must not wait for replies), and
// events a process sends itself run on the sending thread. A call that had begun may still
// reach the dispatcher being replaced: what it captures must outlive it (share it).
void AESetMainThreadDispatcher(AEMainThreadDispatcher dispatcher);

// True on the thread that installed the dispatcher; with none installed, on no thread.
bool AEIsMainThread();

// Makes the calling thread the main thread and the one that reads the events that come in, so
// that an event reaches its handler without passing from the listener thread to another.
// Returns a descriptor that polls readable whenever there is something to read (-1 when it
// cannot be made: the listener thread then reads, as with AESetMainThreadDispatcher): an
// event loop watches it and calls AEServePending, handing the work for the main thread to its
// own queue through `dispatcher`; a process without an event loop passes no dispatcher and
// calls AEWaitForEvents in its loop. AESetMainThreadDispatcher (with a dispatcher or an empty
// one) ends it.
int AEServeEventsOnThisThread(AEMainThreadDispatcher dispatcher = {});

// On the thread that serves its events: reads what has come in without waiting, dispatching
// each event as it is read, then runs the work handed to the main thread. Does nothing on any
// other thread.
void AEServePending();

// On the thread that serves its events, without an event loop: waits up to `timeout`
// (negative: no limit) for an event or work handed to the main thread and serves what came,
// as AEServePending does. A signal ends the wait early. Does nothing on any other thread.
void AEWaitForEvents(std::chrono::milliseconds timeout);

// How the process shows itself in the registry. Empty fields are taken from the main
// bundle by the registry.
struct AEReceivePortInfo {
    std::string bundleIdentifier;
    std::string name;
    OSType signature = 0;
    std::string bundlePath;
};

// Opens the receive port, starts the listener and registers the process with the port's
// path. Opening it again only updates the registration. Failures: the status of the
// registry, or ioErr/permErr when the socket or its folder cannot be made safely.
OSStatus AEOpenReceivePort(const AEReceivePortInfo& info = {});

// Unregisters the process and closes the port and every connection made to it.
void AECloseReceivePort();

// The socket path of the open port; empty when closed.
std::string AEReceivePortPath();
