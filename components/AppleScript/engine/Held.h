#pragma once
// A value a frame refers to: borrowed from the caller, who keeps it for longer than the frame
// lives, or held by the frame itself. A call borrows its receiver and the script object that
// defines its handler, so that no shared object's count changes on every call.

#include <utility>

namespace AppleScript {

template <typename T>
class Held {
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // Refers to `value`, which must outlive this.
    void borrow(const T& value) { at_ = &value; }
    // Holds a value of its own.
    Held& operator=(T value)
    {
        own_ = std::move(value);
        at_ = &own_;
        return *this;
    }

    // Lets go of what it holds or borrows, as when new.
    void reset()
    {
        own_ = T();
        at_ = &own_;
    }
    bool borrowed() const { return at_ != &own_; }
    // The same for one that borrows: it holds nothing of its own then.
    void release()
    {
        if (borrowed())
            at_ = &own_;
        else
            own_ = T();
    }

    const T& get() const { return *at_; }
    operator const T&() const { return *at_; }
    // For a pointer: its object's members (frame.script->program()).
    const T& operator->() const { return *at_; }
    explicit operator bool() const { return static_cast<bool>(*at_); }

private:
    T own_{};
    const T* at_ = &own_;
};

}  // namespace AppleScript
