#pragma once
// The names and texts a script's tree writes (variables, handlers, properties, the spellings
// of terms and operators, string literals, comments): each distinct one is kept once, in its
// program's table, and a node holds a pointer to it rather than a string of its own. A
// 20,000-line script has a hundred thousand nodes and a few thousand distinct names.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace AppleScript {

class NameTable;

// A node's name or text, read like the string it names; one pointer wide. It is made by a
// NameTable (empty: none) and stays valid as long as that table: a node's names come from the
// table of its own program.
class NodeName {
public:
    NodeName() noexcept : text_(&Empty()) {}

    const std::u16string& str() const { return *text_; }
    operator const std::u16string&() const { return *text_; }
    operator std::u16string_view() const { return *text_; }

    bool empty() const { return text_->empty(); }
    size_t size() const { return text_->size(); }
    char16_t operator[](size_t i) const { return (*text_)[i]; }
    char16_t front() const { return text_->front(); }
    char16_t back() const { return text_->back(); }
    std::u16string::const_iterator begin() const { return text_->begin(); }
    std::u16string::const_iterator end() const { return text_->end(); }

    friend bool operator==(const NodeName& a, std::u16string_view b) { return std::u16string_view(*a.text_) == b; }
    friend bool operator==(const NodeName& a, const NodeName& b)
    {
        return a.text_ == b.text_ || *a.text_ == *b.text_;
    }

private:
    friend class NameTable;
    explicit NodeName(const std::u16string* text) noexcept : text_(text) {}

    static const std::u16string& Empty()
    {
        static const std::u16string empty;
        return empty;
    }

    const std::u16string* text_;
};

// The distinct names and texts of one program's tree. They are only added while the tree is
// built (parsed or read from its stored form), on the thread that builds it, and go with the
// table.
class NameTable {
public:
    NameTable() = default;
    // The names stay where they are: the nodes' pointers hold across a move.
    NameTable(NameTable&&) noexcept = default;
    NameTable& operator=(NameTable&&) = delete;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // The table's name for `text`, added the first time it is asked for.
    NodeName intern(std::u16string_view text)
    {
        if (text.empty())
            return {};
        if (2 * (names_.size() + 1) > slots_.size())
            grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(text) & mask;; i = (i + 1) & mask) {
            const std::u16string* slot = slots_[i];
            if (!slot) {
                slots_[i] = &names_.emplace_back(text);
                return NodeName(slots_[i]);
            }
            if (std::u16string_view(*slot) == text)
                return NodeName(slot);
        }
    }

    size_t size() const { return names_.size(); }

private:
    // Reading a stored tree looks up a name for nearly every node: a short hash and an open
    // table at most half full, rather than a map's buckets.
    static size_t Hash(std::u16string_view text)
    {
        uint64_t hash = 14695981039346656037ull;
        for (const char16_t unit : text)
            hash = (hash ^ unit) * 1099511628211ull;
        return size_t(hash ^ (hash >> 32));
    }

    void grow()
    {
        std::vector<const std::u16string*> table(slots_.empty() ? 64 : 2 * slots_.size(), nullptr);
        const size_t mask = table.size() - 1;
        for (const std::u16string& name : names_) {
            size_t i = Hash(name) & mask;
            while (table[i])
                i = (i + 1) & mask;
            table[i] = &name;
        }
        slots_ = std::move(table);
    }

    // A deque never moves what it holds, so the nodes' pointers stay good.
    std::deque<std::u16string> names_;
    // Each name's place in the open table (a power of two long), empty places null.
    std::vector<const std::u16string*> slots_;
};

}  // namespace AppleScript
