#pragma once
// The observations of one object with a notification centre, ended together when the holder
// goes. An object that observes keeps one of these as a member and registers through it. A
// member is destroyed with its object, and also when the object's constructor throws after it
// has registered, when the object's own destructor never runs: either way no callback that
// captured the object is left behind in the centre to be called on freed memory.

#include "Foundation/NotificationCenter.h"

namespace Foundation {

class ObserverRegistrations {
public:
    // `owner` (not null) is the observing object; its registrations are grouped under it.
    explicit ObserverRegistrations(const void* owner, NotificationCenter& center = NotificationCenter::defaultCenter());
    ~ObserverRegistrations();
    ObserverRegistrations(const ObserverRegistrations&) = delete;
    ObserverRegistrations& operator=(const ObserverRegistrations&) = delete;

    // As NotificationCenter::addObserver, for the owner.
    ObserverToken add(const QString& name, const void* object, NotificationCenter::Callback callback);
    // Ends one registration, or all of them (more may be added afterwards).
    void remove(ObserverToken token);
    void removeAll();

private:
    const void* m_owner;
    NotificationCenter& m_center;
};

}  // namespace Foundation
