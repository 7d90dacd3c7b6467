#pragma once
// Resources a script's runs leave open. A script that opens a file for access, opens a
// resource file, begins a transaction or creates a dialog through a scripting addition, and
// stops before closing it, leaves that resource open in the process that served the request.
// Each script engine keeps one tracker: the engine's send procedure hands it every event the
// running script sent successfully together with its reply; an event that opens a resource
// of a known kind records an entry, an event that closes one removes the oldest matching
// entry. The open-resources sheet lists the entries and closes, aborts or forgets them.
//
// TrackEvent runs on script threads and takes the tracker's lock; the list itself is read and
// edited by the sheet on the main thread while no script of the document runs.

#include "MacToolboxLib/CAEDesc.h"

#include <list>
#include <memory>
#include <mutex>

// One kind of resource: the events that open, close and abort it and how a closing event
// names the resource.
struct ClosureSpecification {
    OSType openClass, openID;
    OSType closeClass, closeID;
    OSType abortClass, abortID;  // 'null', 'null': the kind cannot be aborted
    AEKeyword whatKey;           // parameter of the opening event naming what is opened
    AEKeyword closeKey;          // parameter (or attribute) of the closing event naming it
    bool closeByTransaction;     // the closing event's transaction attribute names it
    bool closeByWhat;            // naming what was opened also closes it
    const char* kindName;        // the kind's name in the sheet
};

inline constexpr int kClosureSpecificationCount = 7;
extern const ClosureSpecification kClosureSpecifications[kClosureSpecificationCount];

// One open resource.
class ClosureInstance {
public:
    // Takes over the three descriptors' data (they are left null).
    ClosureInstance(const ClosureSpecification* specification, CAEDesc& refCon, CAEDesc& targetApp,
                    CAEDesc& what);
    virtual ~ClosureInstance();
    ClosureInstance(const ClosureInstance&) = delete;
    ClosureInstance& operator=(const ClosureInstance&) = delete;

    // Whether `event` (of class and ID given) closes or aborts this resource. Throws the
    // status of a failing read.
    virtual bool IsClosedBy(AEEventClass eventClass, AEEventID eventID, const AppleEvent& event) const;
    virtual const ClosureSpecification* GetSpecification() const { return mSpecification; }
    virtual const CAEDesc& GetTargetApp() const { return mTargetApp; }
    virtual const CAEDesc& GetWhat() const { return mWhat; }
    virtual const CAEDesc& GetRefCon() const { return mRefCon; }

private:
    const ClosureSpecification* mSpecification;
    UInt32 mRefConChecksum;
    UInt32 mWhatChecksum;
    CAEDesc mRefCon;     // the opening event's reply's direct parameter ('shor' kept as 'long')
    CAEDesc mTargetApp;  // where the opening event went
    CAEDesc mWhat;       // the opening event's `whatKey` parameter, or null
};

class Closures {
public:
    using InstanceList = std::list<std::shared_ptr<ClosureInstance>>;

    Closures() = default;
    virtual ~Closures();
    Closures(const Closures&) = delete;
    Closures& operator=(const Closures&) = delete;

    virtual bool HasOpenClosures() const;
    // The entries, oldest first; the sheet removes the ones it closes.
    virtual InstanceList& GetClosureInstances() { return mClosures; }
    // Records or removes an entry for one sent event and its reply. Throws the status of a
    // failing read; the list is then left as it was.
    virtual void TrackEvent(AEEventClass eventClass, AEEventID eventID, const AppleEvent& event,
                            const AppleEvent& reply);

private:
    mutable std::mutex mMutex;
    InstanceList mClosures;
};

// True when the two descriptors have the same type and the same data bytes.
bool SameDescriptorData(const AEDesc& a, const AEDesc& b);
