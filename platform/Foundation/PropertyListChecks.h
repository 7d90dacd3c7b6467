#pragma once
// Structural checks run on untrusted property-list bytes before libplist parses them.
// libplist trusts the offsets, counts and references of a binary property list and recurses
// without bound, so a hostile file could make it read out of bounds, loop on a cycle, or
// expand shared objects exponentially. These checks turn all of that into a plain refusal.

#include <cstddef>
#include <cstdint>

namespace Foundation::PropertyListChecks {

// The deepest nesting of arrays and dictionaries a property list may have.
constexpr int kMaxDepth = 256;

// The largest property list read or written, in bytes.
constexpr std::size_t kMaxBytes = 64u << 20;

// True when `bytes` is a binary property list ("bplist00") whose trailer, offset table and
// every object reachable from the top object are in bounds, whose containers form no cycle
// and nest at most kMaxDepth deep, whose dictionary keys are strings, whose strings hold no
// NUL, which holds only value types the Qt value model has, and whose fully expanded tree
// (shared objects counted once per use) stays of a reasonable size.
bool IsSoundBinaryPropertyList(const std::uint8_t* bytes, std::size_t size);

// The most key comparisons the XML parser may make. It checks each new key of a dictionary
// against every key the dictionary already holds, so its time grows with the square of a
// dictionary's size: this keeps any document's parse to a moment (a single dictionary of
// about 46,000 keys reaches it; real ones are far smaller).
constexpr std::uint64_t kMaxXMLKeyComparisons = std::uint64_t(1) << 30;

// True when the XML text opens arrays and dictionaries at most kMaxDepth deep and its keys
// make the parser compare at most kMaxXMLKeyComparisons times. Deliberately conservative
// about depth: it tokenises as the parser does, and in any stretch the parser may not read
// as markup (comments, CDATA, declarations, attributes) it counts openings but no closings,
// so its count never falls below the parser's.
bool IsXMLWithinParserLimits(const char* bytes, std::size_t size);

}  // namespace Foundation::PropertyListChecks
