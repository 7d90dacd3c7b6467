#pragma once
// A table of names that ignores letter case, for the passes over a whole tree that look up
// every name they meet (resolving slots, printing first spellings). Keys are views of names
// that outlive the table. It is one flat array probed in order, each entry keeping its name's
// hash: a look-up reads one or two neighbouring entries and the name's text only when the
// hashes agree, where a node-based hash table follows pointers through scattered memory for
// each of tens of thousands of names.

#include "engine/UnicodeText.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace AppleScript {

template <typename Value>
class FoldedNameTable {
public:
    struct Item {
        std::u16string_view name;  // as first added
        Value value{};
    };

    // The item of the name in any letter case, or null. Items stay where they are until the
    // next insert.
    const Item* find(std::u16string_view name) const
    {
        if (entries_.empty())
            return nullptr;
        const size_t hash = FoldedHash()(name);
        for (size_t i = home(hash);; i = (i + 1) & mask()) {
            const Entry& entry = entries_[i];
            if (!entry.used)
                return nullptr;
            if (entry.hash == hash && EqualFolded(entry.item.name, name))
                return &entry.item;
        }
    }

    // Adds the name with the value unless the name is there in some letter case; answers the
    // name's item and whether it was added.
    struct Found {
        Item& item;
        bool added;
    };
    Found insert(std::u16string_view name, const Value& value)
    {
        // At most half full, so that a probe soon meets an empty entry.
        if (2 * (count_ + 1) > entries_.size())
            grow();
        const size_t hash = FoldedHash()(name);
        for (size_t i = home(hash);; i = (i + 1) & mask()) {
            Entry& entry = entries_[i];
            if (!entry.used) {
                entry = Entry{hash, Item{name, value}, true};
                ++count_;
                return {entry.item, true};
            }
            if (entry.hash == hash && EqualFolded(entry.item.name, name))
                return {entry.item, false};
        }
    }

private:
    struct Entry {
        size_t hash = 0;
        Item item;
        bool used = false;
    };

    size_t mask() const { return entries_.size() - 1; }
    // Where a hash's probe begins: the top bits of its product with the golden ratio, which
    // spread names that differ in a last digit as well as names that differ anywhere.
    size_t home(size_t hash) const { return size_t((uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> shift_); }

    void grow()
    {
        std::vector<Entry> old = std::move(entries_);
        entries_.assign(old.empty() ? kFirstSize : 2 * old.size(), Entry{});
        shift_ = old.empty() ? 64 - kFirstSizeBits : shift_ - 1;
        for (const Entry& entry : old) {
            if (!entry.used)
                continue;
            size_t i = home(entry.hash);
            while (entries_[i].used)
                i = (i + 1) & mask();
            entries_[i] = entry;
        }
    }

    static constexpr unsigned kFirstSizeBits = 6;
    static constexpr size_t kFirstSize = size_t(1) << kFirstSizeBits;

    std::vector<Entry> entries_;  // a power of two long: 1 << (64 - shift_)
    unsigned shift_ = 64;
    size_t count_ = 0;
};

}  // namespace AppleScript
