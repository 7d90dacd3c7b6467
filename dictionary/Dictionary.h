#pragma once
// Dictionary: the scripting dictionary of one application file together with what it takes to
// talk to that application: the address of its running process, the sending of Apple events
// with progress and error reporting, the built-in types, and the worker that fetches values
// for the object explorer.
//
// Events are sent from the main thread (inside a progress scope) and from the worker thread
// (directly). What is shared between them is synchronised: the cached target address is
// built under a lock and an address once handed out stays valid as long as the dictionary, and
// the return ID of the worker's event in flight is atomic.

#include "dictionary/DictionaryThread.h"
#include "dictionary/SDEFDictionary.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class Dictionary : public SDEFDictionary {
public:
    // An Apple event that failed: its status and the reply's error text (empty when none).
    class AEException : public Exception {
    public:
        AEException(SDEFDictionary* dictionary, SInt32 error, TCLString message)
            : Exception(dictionary), mError(error), mMessage(std::move(message))
        {
        }
        SInt32 mError;
        TCLString mMessage;
    };

    // What a dictionary needs of the application around it. The application installs its own
    // (progress scopes, alerts, the sdef cache of the application model); without one, the
    // main thread sends while its event loop keeps turning, alerts go to the log, and no
    // dictionary counts as read from the cache.
    class Host {
    public:
        virtual ~Host() = default;
        // Sends on the main thread: inside a new untitled scope nested in the active progress
        // scope, or, when none is active, inside a new scope with `title` and `message`. The
        // send's status (0, a failure, or the reply's 'errn').
        virtual long SendWithProgress(const AEDesc* event, AEDesc* reply, long sendMode,
                                      const TCLString& title, const TCLString& message);
        // The application quit while the program was talking to it (-609).
        virtual void ApplicationDied(const CFileSpec& application, const AEDesc* event);
        // A critical alert with one button; called on the main thread.
        virtual void ShowAlert(const TCLString& title, const TCLString& message,
                               const TCLString& button);
        // The cached sdef of the application: throws when there is none or it is older than
        // the application; otherwise whether the cached file is a valid reference.
        virtual bool MakeSDEFCacheSpec(const CFileSpec& application);
    };
    // Installs the application's host (not owned); null restores the built-in one.
    static void SetHost(Host* host);
    static Host& GetHost();

    Dictionary();
    ~Dictionary() override;

    // A dictionary read from the sdef cache is out of date when its cached sdef is gone or
    // older than the application; otherwise the file test of every dictionary decides. Never
    // throws: a failure answers false.
    bool IsOutOfDate() override;

    // The address of the application's running process ('psn '), built once; when the
    // application does not run it names no process, so a send fails with -600.
    const CAEDescReader& GetTargetAddress();

    // Builds, sends and answers one event; the parameters may be null. `reply` receives the
    // reply's direct parameter, or ends null. A failure throws AEException; a send aborted
    // with -616 throws QVX::AbortThreadException. After -600 (the process is gone) the
    // address is looked up anew and the event sent once more to the process found.
    void SendEvent(CAEDesc& reply, long sendMode, AEEventClass eventClass, AEEventID eventID,
                   const QVX::CAEParameter* p1 = nullptr, const QVX::CAEParameter* p2 = nullptr,
                   const QVX::CAEParameter* p3 = nullptr, const QVX::CAEParameter* p4 = nullptr,
                   const QVX::CAEParameter* p5 = nullptr, const QVX::CAEParameter* p6 = nullptr);
    void SendEventIgnoreReply(long sendMode, AEEventClass eventClass, AEEventID eventID,
                              const QVX::CAEParameter* p1 = nullptr,
                              const QVX::CAEParameter* p2 = nullptr,
                              const QVX::CAEParameter* p3 = nullptr,
                              const QVX::CAEParameter* p4 = nullptr,
                              const QVX::CAEParameter* p5 = nullptr,
                              const QVX::CAEParameter* p6 = nullptr);

    // Merges the built-in types ("sdefTypes.sdef") and hides the ones nothing uses. Malformed
    // XML is alerted and rethrown (QVX::XML::Exception); a missing file is no error.
    virtual void LoadStandardTypes();

    DictionaryThread& GetThread() { return mThread; }
    // Set by the loader when it read this dictionary from the sdef cache or wrote it there.
    void SetCached(bool cached) { mCached = cached; }
    bool IsCached() const { return mCached; }
    // The return ID of the event a thread other than the main thread is sending; 0 when none.
    SInt32 GetCurrentReturnID() const { return mCurrentReturnID.load(); }

private:
    long Send(const CAEDesc& event, CAEDesc& reply, long sendMode);
    void DropTargetAddress();

    DictionaryThread mThread;
    bool mCached = false;
    std::atomic<SInt32> mCurrentReturnID{0};       // the worker's event in flight
    std::atomic<SInt32> mMainThreadReturnID{0};    // the main thread's event in flight
    std::mutex mTargetMutex;
    // The last is the current address while mTargetValid; earlier ones were dropped after
    // -600 and are kept so that no reference handed out ever dangles.
    std::vector<std::unique_ptr<CAEDesc>> mTargetAddresses;
    bool mTargetValid = false;
};
