#pragma once
// A span of script source in UTF-16 code units: what breakpoints, error marks, styling and
// coverage all refer to.

#include <cstdint>

namespace AppleScript {

struct SourceRange {
    int32_t start = 0;
    int32_t end = 0;  // one past the last code unit

    int32_t length() const { return end - start; }
    bool operator==(const SourceRange&) const = default;
};

inline SourceRange Span(const SourceRange& first, const SourceRange& last)
{
    return {first.start, last.end};
}

}  // namespace AppleScript
