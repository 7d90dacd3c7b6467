/*
 * Item names pass between UTF-16 and UTF-8 one code point at a time, and paths are split and
 * joined as plain text, without looking at the disk. The two plain conversions never fail: what is
 * malformed comes out as U+FFFD. CatalogNameToFileName is the strict way in, refusing broken
 * UTF-16 before it converts, so that no replacement character slips into a file name. No state is
 * kept between calls.
 */
#include "Files/UnicodeNames.h"

#include <algorithm>
#include <cerrno>

namespace Files {

namespace {

// Expects a code point that is no surrogate and at most U+10FFFF, which Utf16ToUtf8 ensures.
// U+00E9 takes the two-byte branch and gives C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; malformed input gives U+FFFD and skips one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int extra = 0;
    char32_t c = 0;
    // The smallest value that needs this sequence length. C0 AF would decode to 2F, a "/", but 2F
    // is below 0x80, so the overlong form is refused.
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The remaining size includes the lead byte, so a complete sequence needs more than `extra`
    // bytes.
    if (text.size() - i <= std::size_t(extra)) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            // Only the lead is skipped, so the byte that broke the sequence is decoded afresh: C3
            // 41 gives U+FFFD and then "A".
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction: the upper bits, 0x3D, make D83D and the
            // lower ten, 0x200, make DE00.
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate at the end or without a low one after it falls to the next branch, as a
        // lone low one does.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

OSErr CatalogNameToFileName(const UniChar* name, UniCharCount length, std::string& fileName)
{
    if (length == 0 || name == nullptr)
        return bdNamErr;
    if (length > 255)
        return errFSNameTooLong;
    for (UniCharCount i = 0; i < length; ++i) {
        const UniChar u = name[i];
        if (u == u'/' || u == 0)
            return bdNamErr;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= length || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
                return bdNamErr;
            // Steps over the low half, which the next round would otherwise refuse as unpaired.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return bdNamErr;
        }
    }
    std::string converted = Utf16ToUtf8(std::u16string_view(name, length));
    if (converted == "." || converted == "..")
        return bdNamErr;
    // The unit limit does not imply this one: 86 characters of three bytes each pass as 86 units
    // but make 258 bytes.
    if (converted.size() > 255)
        return errFSNameTooLong;
    // Set only on success; a refused name leaves the caller's string as it was.
    fileName = std::move(converted);
    return noErr;
}

void FileNameToCatalogName(std::string_view fileName, HFSUniStr255& name)
{
    const std::u16string units = Utf8ToUtf16(fileName);
    // Units past the new length keep whatever the caller's buffer held.
    name.length = UInt16(std::min<std::size_t>(units.size(), 255));
    std::copy_n(units.begin(), name.length, name.unicode);
}

bool IsSidecarName(std::string_view fileName)
{
    // A bare "._" does not count, since no item name follows the prefix.
    return fileName.size() > 2 && fileName.substr(0, 2) == "._";
}

std::string JoinPath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::string ParentPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    // For "/a" the text before the slash is empty, so the root is named outright.
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// SidecarPath relies on the root's empty leaf to tell that there is no sidecar.
std::string LeafName(const std::string& path)
{
    if (path == "/")
        return {};
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

OSErr StatusFromErrno(int error)
{
    switch (error) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    case ENOTEMPTY: return fBsyErr;
    case EBUSY: return fBsyErr;
    case EACCES:
    case EPERM: return afpAccessDenied;
    case EROFS: return wPrErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case ENAMETOOLONG: return errFSNameTooLong;
    case EISDIR: return notAFileErr;
    case EINVAL: return paramErr;
    case EXDEV: return badMovErr;
    case ENOMEM: return memFullErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    // A loop of links reads as a missing item to callers that test for fnfErr.
    case ELOOP: return fnfErr;
    default: return ioErr;
    }
}

}  // namespace Files
