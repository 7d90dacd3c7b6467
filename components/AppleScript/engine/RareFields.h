#pragma once

// A field of a script tree node that only a few kinds of node fill in: one pointer wide while
// it is empty, so that the tens of thousands of nodes that leave it empty don't carry the room
// for it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace AppleScript {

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
