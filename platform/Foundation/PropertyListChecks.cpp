#include "Foundation/PropertyListChecks.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace Foundation::PropertyListChecks {

namespace {

// What the expanded tree may cost, in rough bytes of memory: every node counts as a fixed
// overhead plus its payload, and an object referenced n times counts n times, because the
// parser copies shared objects.
constexpr std::uint64_t kNodeCost = 128;
constexpr std::uint64_t kMaxExpandedCost = 128u << 20;

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

std::uint64_t ReadBigEndian(const std::uint8_t* p, unsigned width)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | p[i];
    return value;
}

bool IsPowerOfTwoWidth(unsigned width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

enum class Kind { Scalar, String, Array, Dictionary };

struct ObjectInfo {
    Kind kind = Kind::Scalar;
    std::uint64_t cost = 0;          // scalars and strings: their own cost
    std::uint64_t refCount = 0;      // containers: number of references that follow
    std::size_t refsStart = 0;       // containers: where those references begin
};

class BinaryChecker {
public:
    BinaryChecker(const std::uint8_t* bytes, std::size_t size) : m_bytes(bytes), m_size(size) {}

    bool Check()
    {
        if (m_size < kHeaderSize + 1 + kTrailerSize || std::memcmp(m_bytes, "bplist00", 8) != 0)
            return false;
        const std::uint8_t* trailer = m_bytes + m_size - kTrailerSize;
        m_offsetWidth = trailer[6];
        m_refWidth = trailer[7];
        m_objectCount = ReadBigEndian(trailer + 8, 8);
        const std::uint64_t top = ReadBigEndian(trailer + 16, 8);
        m_tableOffset = ReadBigEndian(trailer + 24, 8);

        if (!IsPowerOfTwoWidth(m_offsetWidth) || !IsPowerOfTwoWidth(m_refWidth))
            return false;
        // Objects live between the header and the offset table; the table ends before the
        // trailer. Every object takes at least one byte, which bounds the count.
        const std::size_t tableLimit = m_size - kTrailerSize;
        if (m_tableOffset <= kHeaderSize || m_tableOffset > tableLimit)
            return false;
        if (m_objectCount == 0 || m_objectCount > m_tableOffset - kHeaderSize
            || m_objectCount > (tableLimit - m_tableOffset) / m_offsetWidth)
            return false;
        if (top >= m_objectCount)
            return false;

        return Walk(top);
    }

private:
    bool OffsetOf(std::uint64_t index, std::size_t& offset) const
    {
        const std::uint64_t value =
            ReadBigEndian(m_bytes + m_tableOffset + index * m_offsetWidth, m_offsetWidth);
        if (value < kHeaderSize || value >= m_tableOffset)
            return false;
        offset = std::size_t(value);
        return true;
    }

    // A length either in the marker's low nibble or, when that is 0xF, in an integer object
    // right after the marker.
    bool ReadLength(std::size_t& pos, std::uint8_t nibble, std::uint64_t& length) const
    {
        if (nibble != 0xF) {
            length = nibble;
            return true;
        }
        if (pos >= m_tableOffset)
            return false;
        const std::uint8_t marker = m_bytes[pos++];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return false;
        const unsigned width = 1u << (marker & 0x0F);
        if (m_tableOffset - pos < width)
            return false;
        length = ReadBigEndian(m_bytes + pos, width);
        pos += width;
        return true;
    }

    // Fits `count` items of `unit` bytes between `pos` and the offset table.
    bool Fits(std::size_t pos, std::uint64_t count, std::uint64_t unit) const
    {
        return count <= (m_tableOffset - pos) / unit;
    }

    bool Inspect(std::uint64_t index, ObjectInfo& info) const
    {
        std::size_t pos;
        if (!OffsetOf(index, pos))
            return false;
        const std::uint8_t marker = m_bytes[pos++];
        const std::uint8_t nibble = marker & 0x0F;
        std::uint64_t length = 0;
        switch (marker >> 4) {
        case 0x0:  // only the Booleans: null and fill have no Qt value
            if (marker != 0x08 && marker != 0x09)
                return false;
            info = {Kind::Scalar, kNodeCost, 0, 0};
            return true;
        case 0x1:  // integer of 1, 2, 4, 8 or 16 bytes
            if (nibble > 4 || !Fits(pos, std::uint64_t(1) << nibble, 1))
                return false;
            info = {Kind::Scalar, kNodeCost, 0, 0};
            return true;
        case 0x2:  // real of 4 or 8 bytes
            if ((nibble != 2 && nibble != 3) || !Fits(pos, std::uint64_t(1) << nibble, 1))
                return false;
            info = {Kind::Scalar, kNodeCost, 0, 0};
            return true;
        case 0x3:  // date: an 8-byte real
            if (marker != 0x33 || !Fits(pos, 8, 1))
                return false;
            info = {Kind::Scalar, kNodeCost, 0, 0};
            return true;
        case 0x4:  // data
        case 0x5:  // ASCII string
        case 0x6: {  // UTF-16 string
            const std::uint64_t unit = (marker >> 4) == 0x6 ? 2 : 1;
            if (!ReadLength(pos, nibble, length) || !Fits(pos, length, unit))
                return false;
            // UTF-16 becomes UTF-8 of up to 3 bytes a unit.
            const std::uint64_t payload = unit == 2 ? length * 3 : length;
            info = {(marker >> 4) == 0x4 ? Kind::Scalar : Kind::String, kNodeCost + payload, 0, 0};
            return true;
        }
        case 0xA:  // array: count references
        case 0xD: {  // dictionary: count key references, then count value references
            const bool isDictionary = (marker >> 4) == 0xD;
            if (!ReadLength(pos, nibble, length))
                return false;
            const std::uint64_t refs = isDictionary ? length * 2 : length;
            if ((isDictionary && length > (std::uint64_t(1) << 62)) || !Fits(pos, refs, m_refWidth))
                return false;
            info = {isDictionary ? Kind::Dictionary : Kind::Array, kNodeCost, refs, pos};
            return true;
        }
        default:  // UIDs, sets and undefined markers
            return false;
        }
    }

    // A string object without NUL characters. libplist cuts ASCII strings at a NUL, keeps it
    // in UTF-16 ones and then asserts when such a string is read, and can't write one: a
    // string with a NUL has no place in the value model.
    bool HasNoNul(std::uint64_t index) const
    {
        std::size_t pos;
        if (!OffsetOf(index, pos))
            return false;
        const std::uint8_t marker = m_bytes[pos++];
        std::uint64_t length = 0;
        if (!ReadLength(pos, marker & 0x0F, length))
            return false;
        if ((marker >> 4) == 0x5)
            return std::memchr(m_bytes + pos, 0, std::size_t(length)) == nullptr;
        for (std::uint64_t i = 0; i < length; ++i)
            if (m_bytes[pos + 2 * i] == 0 && m_bytes[pos + 2 * i + 1] == 0)
                return false;
        return true;
    }

    struct Frame {
        std::uint64_t index;
        ObjectInfo info;
        std::uint64_t next = 0;
        std::uint64_t total = 0;
    };

    enum : std::uint8_t { kUnseen, kOnPath, kDone };

    bool Walk(std::uint64_t top)
    {
        ObjectInfo topInfo;
        if (!Inspect(top, topInfo))
            return false;
        if (topInfo.kind != Kind::Array && topInfo.kind != Kind::Dictionary)
            return topInfo.cost <= kMaxExpandedCost && (topInfo.kind != Kind::String || HasNoNul(top));

        // Per-object state only for what is reached; sized once, as the count is bounded by
        // the file size.
        std::vector<std::uint8_t> state(m_objectCount, kUnseen);
        std::vector<std::uint32_t> cost(m_objectCount, 0);
        std::vector<Frame> path;
        path.push_back({top, topInfo, 0, topInfo.cost});
        state[top] = kOnPath;

        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next == frame.info.refCount) {
                const std::uint64_t total = frame.total;
                state[frame.index] = kDone;
                cost[frame.index] = std::uint32_t(total);
                path.pop_back();
                if (!path.empty() && !AddCost(path.back(), total))
                    return false;
                continue;
            }
            const std::size_t refPos = frame.info.refsStart + frame.next * m_refWidth;
            const bool isKey =
                frame.info.kind == Kind::Dictionary && frame.next < frame.info.refCount / 2;
            ++frame.next;
            const std::uint64_t child = ReadBigEndian(m_bytes + refPos, m_refWidth);
            if (child >= m_objectCount)
                return false;
            ObjectInfo childInfo;
            if (!Inspect(child, childInfo))
                return false;
            if (isKey && childInfo.kind != Kind::String)
                return false;
            if (childInfo.kind != Kind::Array && childInfo.kind != Kind::Dictionary) {
                // Each string's text is looked at once, however often it is referenced.
                if (state[child] == kUnseen) {
                    if (childInfo.kind == Kind::String && !HasNoNul(child))
                        return false;
                    state[child] = kDone;
                }
                if (!AddCost(frame, childInfo.cost))
                    return false;
                continue;
            }
            if (state[child] == kOnPath)
                return false;  // a container that holds itself
            if (state[child] == kDone) {
                if (!AddCost(frame, cost[child]))
                    return false;
                continue;
            }
            if (path.size() >= std::size_t(kMaxDepth))
                return false;
            state[child] = kOnPath;
            path.push_back({child, childInfo, 0, childInfo.cost});
        }
        return true;
    }

    static bool AddCost(Frame& frame, std::uint64_t cost)
    {
        frame.total += cost;
        return frame.total <= kMaxExpandedCost;
    }

    const std::uint8_t* m_bytes;
    std::size_t m_size;
    unsigned m_offsetWidth = 0;
    unsigned m_refWidth = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_tableOffset = 0;
};

bool StartsWith(const char* p, const char* end, const char* text)
{
    const std::size_t length = std::strlen(text);
    return std::size_t(end - p) >= length && std::memcmp(p, text, length) == 0;
}

// Where `terminator` ends, or the end of the text when it never comes. With skipQuoted,
// double-quoted runs are stepped over whole, as the parser does inside tags.
const char* SkipPast(const char* p, const char* end, const char* terminator, bool skipQuoted)
{
    const std::size_t length = std::strlen(terminator);
    while (p < end) {
        if (skipQuoted && *p == '"') {
            p = static_cast<const char*>(std::memchr(p + 1, '"', std::size_t(end - p - 1)));
            if (!p)
                return end;
            ++p;
            continue;
        }
        if (StartsWith(p, end, terminator))
            return p + length;
        ++p;
    }
    return end;
}

// Counts the nesting of arrays and dictionaries the way the XML parser tokenises, erring on
// the side of too deep: any stretch the parser might not read as markup (comments, CDATA,
// processing instructions, the document type, attributes) is skipped, and inside it only
// openings are counted, never closings.
class XMLNestingCounter {
public:
    XMLNestingCounter(const char* bytes, std::size_t size) : m_p(bytes), m_end(bytes + size) {}

    bool WithinLimit()
    {
        while (m_p < m_end) {
            const char* open = static_cast<const char*>(std::memchr(m_p, '<', std::size_t(m_end - m_p)));
            if (!open)
                break;
            m_p = open;
            bool ok;
            if (StartsWith(m_p, m_end, "<!--"))
                ok = Skip(SkipPast(m_p + 4, m_end, "-->", false));
            else if (StartsWith(m_p, m_end, "<![CDATA["))
                ok = Skip(SkipPast(m_p + 9, m_end, "]]>", false));
            else if (StartsWith(m_p, m_end, "<?"))
                ok = Skip(SkipPast(m_p + 2, m_end, "?>", true));
            else if (StartsWith(m_p, m_end, "<!"))
                ok = Skip(SkipDeclaration());
            else
                ok = Element();
            if (!ok)
                return false;
        }
        return true;
    }

private:
    // Skips to `to`, counting the openings in between.
    bool Skip(const char* to)
    {
        for (const char* q = m_p + 1; q < to; ++q) {
            if (*q == '<' && (StartsWith(q, to, "<array") || StartsWith(q, to, "<dict"))
                && ++m_depth > kMaxDepth)
                return false;
        }
        m_p = to;
        return true;
    }

    // A document type declaration ends at '>', or at "]>" when it has an internal subset;
    // quoted runs inside it are stepped over.
    const char* SkipDeclaration() const
    {
        for (const char* q = m_p + 2; q < m_end; ++q) {
            if (*q == '"') {
                q = static_cast<const char*>(std::memchr(q + 1, '"', std::size_t(m_end - q - 1)));
                if (!q)
                    return m_end;
            } else if (*q == '>') {
                return q + 1;
            } else if (*q == '[') {
                return SkipPast(q, m_end, "]>", true);
            }
        }
        return m_end;
    }

    bool Element()
    {
        const char* name = m_p + 1;
        const char* nameEnd = name;
        // The name ends at white space, '<', '>' or a NUL (where the parser's copy of it ends).
        while (nameEnd < m_end && !std::strchr(" \r\n\t<>", *nameEnd))
            ++nameEnd;
        const std::string_view tag(name, std::size_t(nameEnd - name));
        // The rest of the tag (its attributes) is skipped like any other unread stretch.
        const char* close = SkipPast(nameEnd, m_end, ">", true);
        const bool selfClosing = close - nameEnd >= 2 && close[-2] == '/';
        m_p = nameEnd - 1;
        if (!Skip(close))
            return false;
        if (tag == "/array" || tag == "/dict") {
            if (m_depth > 0)
                --m_depth;
            if (!m_keysInOpenContainers.empty())
                m_keysInOpenContainers.pop_back();
        } else if ((tag == "array" || tag == "dict" || tag == "array/" || tag == "dict/")
                   && !selfClosing) {
            if (++m_depth > kMaxDepth)
                return false;
            m_keysInOpenContainers.push_back(0);
        } else if ((tag == "key" || tag == "key/") && !m_keysInOpenContainers.empty()) {
            // The parser compares each key with every key its dictionary already has.
            m_keyComparisons += m_keysInOpenContainers.back()++;
            if (m_keyComparisons > kMaxXMLKeyComparisons)
                return false;
        }
        return true;
    }

    const char* m_p;
    const char* const m_end;
    int m_depth = 0;
    // The keys read so far in each array or dictionary the parser has open, outermost first.
    std::vector<std::uint64_t> m_keysInOpenContainers;
    std::uint64_t m_keyComparisons = 0;
};

}  // namespace

bool IsSoundBinaryPropertyList(const std::uint8_t* bytes, std::size_t size)
{
    if (!bytes || size > kMaxBytes)
        return false;
    return BinaryChecker(bytes, size).Check();
}

bool IsXMLWithinParserLimits(const char* bytes, std::size_t size)
{
    if (!bytes)
        return true;
    return XMLNestingCounter(bytes, size).WithinLimit();
}

}  // namespace Foundation::PropertyListChecks
