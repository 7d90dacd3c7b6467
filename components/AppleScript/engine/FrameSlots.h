#pragma once
// The local variables of one frame, by slot. Most handlers have few locals: those frames keep
// them in place, without an allocation per call; a larger layout takes one array. Only the
// slots a frame uses are made and destroyed.
//
// A local holds its value in its slot, as a plain value, until something needs the variable
// itself (a reference to it, a script object's initialisers that share the handler's
// variables, a run handler's variables kept by name): from then on the slot holds the shared
// variable and the value lives there. A call that only reads and writes its locals never makes
// a variable object.

#include "engine/Value.h"

#include <cstddef>
#include <memory>
#include <new>

namespace AppleScript {

class LocalSlot {
public:
    LocalSlot() = default;
    LocalSlot(const LocalSlot&) = delete;
    LocalSlot& operator=(const LocalSlot&) = delete;

    // The local's variable, in place or shared; null while the frame has no such local (the
    // name is then looked up further out).
    Variable* get() const { return at_; }
    explicit operator bool() const { return at_ != nullptr; }
    // The shared variable, once there is one.
    const VariablePtr& shared() const { return shared_; }
    // The local's value when it is defined; null when it is absent or has no value yet.
    const Value* definedValue() const { return at_ && at_->defined ? &at_->value : nullptr; }
    // Holds `v` in place, the local now defined.
    void place(Value v)
    {
        own_.value = std::move(v);
        own_.defined = true;
        at_ = &own_;
    }
    // Makes the slot hold `variable`, the local's shared variable from now on.
    void hold(VariablePtr variable)
    {
        own_.value = Value();
        own_.defined = false;
        shared_ = std::move(variable);
        at_ = shared_.get();
    }
    // Gives up the shared variable (for reuse once the frame ends); the slot is left absent.
    VariablePtr takeShared()
    {
        at_ = nullptr;
        return std::move(shared_);
    }
    // The local as a shared variable: one made from the value in place, from `spare` when
    // there is one.
    const VariablePtr& share(VariablePtr spare)
    {
        if (shared_ || !at_)
            return shared_;
        if (spare) {
            spare->value = std::move(own_.value);
            spare->defined = own_.defined;
        } else {
            spare = std::make_shared<Variable>(Variable{std::move(own_.value), own_.defined});
        }
        hold(std::move(spare));
        return shared_;
    }

private:
    VariablePtr shared_;  // the local once it is shared
    Variable* at_ = nullptr;
    Variable own_;        // the local while it is held in place
    // Slots are a power of two in size, so that finding one by its number is a single shift
    // on the paths that read locals.
    [[maybe_unused]] unsigned char padding_[64 - sizeof(Variable) - sizeof(VariablePtr) - sizeof(Variable*)];
};
static_assert(sizeof(LocalSlot) == 64);

class FrameSlots {
public:
    FrameSlots() = default;
    FrameSlots(const FrameSlots&) = delete;
    FrameSlots& operator=(const FrameSlots&) = delete;
    ~FrameSlots()
    {
        if (!spilled_)
            std::destroy_n(slots_, count_);
    }

    // Makes `count` empty slots; only called once, on a frame that has none yet.
    void reset(size_t count)
    {
        if (count > kInPlace) {
            spilled_ = std::make_unique<LocalSlot[]>(count);
            slots_ = spilled_.get();
        } else if (count > 0) {
            // A frame has a slot or two as a rule: one plain pass is shorter than the
            // unrolled loop some compilers would make.
#if defined(__clang__)
#pragma clang loop unroll(disable)
#endif
            for (size_t i = 0; i < count; ++i)
                new (storage_ + i * sizeof(LocalSlot)) LocalSlot;  // its members set, no more
            slots_ = reinterpret_cast<LocalSlot*>(storage_);
        }
        count_ = count;
    }

    // Destroys the slots, leaving none, as a new frame has them (a frame made again for
    // another call; see Interpreter::Frame::recycle). `letGo` sees each slot just before it
    // goes, in the same pass, and may take what it holds.
    template <typename LetGo>
    [[gnu::always_inline]] void clear(LetGo&& letGo)
    {
        if (spilled_) [[unlikely]] {
            for (size_t i = 0; i < count_; ++i)
                letGo(slots_[i]);
            spilled_.reset();
        } else {
#if defined(__clang__)
#pragma clang loop unroll(disable)
#endif
            for (LocalSlot *slot = slots_, *end = slots_ + count_; slot != end; ++slot) {
                letGo(*slot);
                slot->~LocalSlot();
            }
        }
        slots_ = nullptr;
        count_ = 0;
    }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    LocalSlot& operator[](size_t i) { return slots_[i]; }
    const LocalSlot& operator[](size_t i) const { return slots_[i]; }
    LocalSlot* begin() { return slots_; }
    LocalSlot* end() { return slots_ + count_; }
    const LocalSlot* begin() const { return slots_; }
    const LocalSlot* end() const { return slots_ + count_; }

private:
    static constexpr size_t kInPlace = 6;
    alignas(LocalSlot) unsigned char storage_[kInPlace * sizeof(LocalSlot)];
    std::unique_ptr<LocalSlot[]> spilled_;
    LocalSlot* slots_ = nullptr;
    size_t count_ = 0;
};

}  // namespace AppleScript
