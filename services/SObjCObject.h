#pragma once
// QVX::SObjCObject: lets an object of the lower layers hold one user-interface object.
//
// The holder keeps a shared reference (std::shared_ptr) to the object: replacing the object
// or destroying the holder drops only this reference, so the object lives on as long as
// anyone else still holds it, and is deleted with the last reference. Where the held object
// is a QObject that is deleted from elsewhere (a window closed by the user), hold it in a
// QPointer instead; this holder is for objects whose life it shares.

#include <memory>

namespace QVX {

template <typename T>
class SObjCObject {
public:
    SObjCObject() = default;
    explicit SObjCObject(std::shared_ptr<T> object) : mObject(std::move(object)) {}
    virtual ~SObjCObject() = default;
    SObjCObject(const SObjCObject&) = delete;
    SObjCObject& operator=(const SObjCObject&) = delete;

    // Holding the same object again changes nothing.
    SObjCObject& operator=(std::shared_ptr<T> object)
    {
        if (object != mObject)
            mObject = std::move(object);
        return *this;
    }

    T* get() const { return mObject.get(); }
    T* operator->() const { return mObject.get(); }
    const std::shared_ptr<T>& shared() const { return mObject; }
    explicit operator bool() const { return bool(mObject); }

private:
    std::shared_ptr<T> mObject;
};

}  // namespace QVX
