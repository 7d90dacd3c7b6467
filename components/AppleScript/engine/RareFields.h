#pragma once

// Fields of a script tree node that only a few kinds of node fill in: each is one pointer wide
// while it is empty, so that the tens of thousands of nodes that leave it empty don't carry
// the room for it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace AppleScript {

// A list of strings, read like the vector it holds; made when something is first put into it.
class RareStrings {
public:
    using List = std::vector<std::u16string>;
    using value_type = std::u16string;
    using const_iterator = List::const_iterator;
    using iterator = const_iterator;

    RareStrings() = default;
    RareStrings(RareStrings&&) noexcept = default;
    RareStrings& operator=(RareStrings&&) noexcept = default;

    RareStrings& operator=(List list)
    {
        if (list.empty())
            list_.reset();
        else
            edit() = std::move(list);
        return *this;
    }

    operator const List&() const { return list_ ? *list_ : Empty(); }
    const List& list() const { return *this; }

    // The list to change, made if it isn't there yet.
    List& edit()
    {
        if (!list_)
            list_ = std::make_unique<List>();
        return *list_;
    }

    size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return !list_ || list_->empty(); }
    const std::u16string& operator[](size_t i) const { return (*list_)[i]; }
    std::u16string& operator[](size_t i) { return (*list_)[i]; }
    const std::u16string& back() const { return list_->back(); }
    List::const_iterator begin() const { return list().begin(); }
    List::const_iterator end() const { return list().end(); }

    void push_back(std::u16string text) { edit().push_back(std::move(text)); }
    void assign(size_t count, const std::u16string& text) { edit().assign(count, text); }
    void resize(size_t count) { edit().resize(count); }

    friend bool operator==(const RareStrings& strings, const List& list) { return strings.list() == list; }

private:
    static const List& Empty()
    {
        static const List empty;
        return empty;
    }

    std::unique_ptr<List> list_;
};

// A text, read like the string it holds; made when a text that isn't empty is first put in.
class RareText {
public:
    RareText() = default;
    RareText(RareText&&) noexcept = default;
    RareText& operator=(RareText&&) noexcept = default;

    RareText& operator=(std::u16string text)
    {
        if (text.empty())
            text_.reset();
        else
            text_ = std::make_unique<std::u16string>(std::move(text));
        return *this;
    }

    const std::u16string& text() const { return text_ ? *text_ : Empty(); }
    operator const std::u16string&() const { return text(); }
    operator std::u16string_view() const { return text(); }
    bool empty() const { return !text_ || text_->empty(); }
    size_t size() const { return text_ ? text_->size() : 0; }
    char16_t operator[](size_t i) const { return (*text_)[i]; }
    std::u16string::const_iterator begin() const { return text().begin(); }
    std::u16string::const_iterator end() const { return text().end(); }

private:
    static const std::u16string& Empty()
    {
        static const std::u16string empty;
        return empty;
    }

    std::unique_ptr<std::u16string> text_;
};

}  // namespace AppleScript
