#pragma once
// aux::smart_ptr: shared ownership of model objects (dictionaries, table-of-contents entries,
// run events...) without touching the objects themselves. The share counts live in one map
// per pointee type, keyed by the object's address, so smart pointers made independently
// from the same raw pointer share one count. The last one to let go deletes the object.
//
// The count map of a type is guarded by a mutex, so copies and releases may happen on any
// thread; the objects themselves are not guarded.

#include <functional>
#include <map>
#include <mutex>

namespace aux {

template <typename T>
class smart_ptr {
public:
    smart_ptr() = default;
    smart_ptr(T* object) : mObject(object) { Retain(mObject); }  // NOLINT: made from raw pointers
    smart_ptr(const smart_ptr& other) : mObject(other.mObject) { Retain(mObject); }
    smart_ptr& operator=(const smart_ptr& other)
    {
        if (this != &other) {
            T* old = mObject;
            mObject = other.mObject;
            Retain(mObject);
            Release(old);
        }
        return *this;
    }
    smart_ptr& operator=(T* object)
    {
        T* old = mObject;
        mObject = object;
        Retain(mObject);
        Release(old);
        return *this;
    }
    ~smart_ptr() { Free(); }

    // Drops this pointer's share and leaves it null.
    void Free()
    {
        T* old = mObject;
        mObject = nullptr;
        Release(old);
    }

    T* get() const { return mObject; }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }

    // Ordered by address, so smart pointers can be keys of ordered sets.
    bool operator<(const smart_ptr& other) const { return std::less<T*>()(mObject, other.mObject); }
    bool operator==(const smart_ptr& other) const { return mObject == other.mObject; }

    // The share count the map holds for an object (0 when it has no entry); for tests.
    static long ShareCount(const T* object)
    {
        std::lock_guard guard(Mutex());
        const auto entry = InstanceMap().find(const_cast<T*>(object));
        return entry == InstanceMap().end() ? 0 : entry->second;
    }

private:
    static std::map<T*, long>& InstanceMap()
    {
        static std::map<T*, long> sInstanceMap;
        return sInstanceMap;
    }
    static std::mutex& Mutex()
    {
        static std::mutex sMutex;
        return sMutex;
    }
    static void Retain(T* object)
    {
        if (!object)
            return;
        std::lock_guard guard(Mutex());
        ++InstanceMap()[object];
    }
    // An object whose count drops to 0 or below (a free that found no entry) is deleted.
    static void Release(T* object)
    {
        if (!object)
            return;
        {
            std::lock_guard guard(Mutex());
            auto& map = InstanceMap();
            if (--map[object] > 0)
                return;
            map.erase(object);
        }
        delete object;
    }

    T* mObject = nullptr;
};

}  // namespace aux
