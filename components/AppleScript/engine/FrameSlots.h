#pragma once
// The local variables of one frame, by slot. Most handlers have few locals: those frames keep
// them in place, without an allocation per call; a larger layout takes one array. Only the
// slots a frame uses are made and destroyed.

#include "engine/Value.h"

#include <cstddef>
#include <memory>
#include <new>

namespace AppleScript {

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
            spilled_ = std::make_unique<VariablePtr[]>(count);
            slots_ = spilled_.get();
        } else if (count > 0) {
            for (size_t i = 0; i < count; ++i)
                new (storage_ + i * sizeof(VariablePtr)) VariablePtr();
            slots_ = reinterpret_cast<VariablePtr*>(storage_);
        }
        count_ = count;
    }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    VariablePtr& operator[](size_t i) { return slots_[i]; }
    const VariablePtr& operator[](size_t i) const { return slots_[i]; }
    VariablePtr* begin() { return slots_; }
    VariablePtr* end() { return slots_ + count_; }
    const VariablePtr* begin() const { return slots_; }
    const VariablePtr* end() const { return slots_ + count_; }

private:
    static constexpr size_t kInPlace = 6;
    alignas(VariablePtr) unsigned char storage_[kInPlace * sizeof(VariablePtr)];
    std::unique_ptr<VariablePtr[]> spilled_;
    VariablePtr* slots_ = nullptr;
    size_t count_ = 0;
};

}  // namespace AppleScript
