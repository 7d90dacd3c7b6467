/*
 * Finds catch-all handlers that do nothing, by walking the raw text rather than parsing C++. From
 * each whole-word `catch` it steps forward through the parentheses and the opening brace, skipping
 * white space and comments between the steps. A handler is silent when the next thing after its
 * opening brace is the closing one. Positions are handed from step to step, and npos means the
 * clause is not a catch-all.
 */
#include "SilentCatches.h"

#include <cctype>
#include <cstddef>

namespace {

bool IsIdentifierChar(char c)
{
    // The cast is needed because isalnum is undefined for negative values, which non-ASCII bytes
    // have where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The first position from `at` that is neither white space nor inside a comment.
std::size_t SkipSpaceAndComments(const std::string& text, std::size_t at)
{
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        } else if (text.compare(at, 2, "//") == 0) {
            const std::size_t end = text.find('\n', at);
            at = end == std::string::npos ? text.size() : end + 1;
        } else if (text.compare(at, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", at + 2);
            at = end == std::string::npos ? text.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

// Whether a catch clause's parentheses start at `at` and hold only "...": its end if so.
std::size_t CatchAllEnd(const std::string& text, std::size_t at)
{
    at = SkipSpaceAndComments(text, at);
    if (at >= text.size() || text[at] != '(')
        return std::string::npos;
    at = SkipSpaceAndComments(text, at + 1);
    // `at` may equal the text's size here; compare then sees an empty piece and reports a
    // difference instead of throwing.
    if (text.compare(at, 3, "...") != 0)
        return std::string::npos;
    at = SkipSpaceAndComments(text, at + 3);
    if (at >= text.size() || text[at] != ')')
        return std::string::npos;
    return at + 1;
}

}  // namespace

std::vector<int> SilentCatchLines(const std::string& text)
{
    std::vector<int> lines;
    static const std::string keyword = "catch";
    for (std::size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
        if (at > 0 && IsIdentifierChar(text[at - 1]))
            continue;
        if (at + keyword.size() < text.size() && IsIdentifierChar(text[at + keyword.size()]))
            continue;
        std::size_t next = CatchAllEnd(text, at + keyword.size());
        if (next == std::string::npos)
            continue;
        next = SkipSpaceAndComments(text, next);
        if (next >= text.size() || text[next] != '{')
            continue;
        next = SkipSpaceAndComments(text, next + 1);
        if (next < text.size() && text[next] == '}') {
            int line = 1;
            for (std::size_t i = 0; i < at; ++i)
                line += text[i] == '\n';
            lines.push_back(line);
        }
    }
    return lines;
}
