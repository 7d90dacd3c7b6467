/*
 * Turns the contents of an alias record into big-endian bytes and back. EncodeAlias works out the
 * full length first, then appends the fields through the Put helpers; DecodeAlias checks the
 * length field, then has a Reader take the same fields in the same order. The two must change
 * together, since the order of their calls is the format. Both fill a local first, so on failure
 * the caller's output keeps its value.
 */
#include "Files/AliasRecord.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"

namespace Files {

namespace {

constexpr UInt32 kAliasSignature = FOUR_CHAR_CODE("tlAl");
constexpr UInt16 kAliasVersion = 1;
constexpr UInt16 kFlagFolder = 0x0001;
constexpr std::size_t kMaxRecordBytes = 0xFFFF;

void Put16(std::string& out, UInt16 value)
{
    char bytes[2];
    CarbonCore::StoreBigEndian16(value, bytes);
    out.append(bytes, 2);
}

void Put32(std::string& out, UInt32 value)
{
    char bytes[4];
    CarbonCore::StoreBigEndian32(value, bytes);
    out.append(bytes, 4);
}

void Put64(std::string& out, UInt64 value)
{
    Put32(out, UInt32(value >> 32));
    Put32(out, UInt32(value));
}

// Reads fields in order, refusing to step past the end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : mBytes(bytes) {}

    bool Take(std::size_t count, std::string_view& out)
    {
        // mOffset never passes the end, so this subtraction can't wrap.
        if (mBytes.size() - mOffset < count)
            return false;
        out = mBytes.substr(mOffset, count);
        mOffset += count;
        return true;
    }
    bool U16(UInt16& value)
    {
        std::string_view raw;
        if (!Take(2, raw))
            return false;
        value = CarbonCore::LoadBigEndian16(raw.data());
        return true;
    }
    bool U32(UInt32& value)
    {
        std::string_view raw;
        if (!Take(4, raw))
            return false;
        value = CarbonCore::LoadBigEndian32(raw.data());
        return true;
    }
    bool U64(UInt64& value)
    {
        UInt32 high = 0, low = 0;
        if (!U32(high) || !U32(low))
            return false;
        value = (UInt64(high) << 32) | low;
        return true;
    }
    bool Text(std::string& value)
    {
        UInt16 length = 0;
        std::string_view raw;
        if (!U16(length) || !Take(length, raw))
            return false;
        value.assign(raw);
        // A zero byte inside a text is refused, since a path handed on as a C string would end
        // there.
        return value.find('\0') == std::string::npos;
    }
    bool AtEnd() const { return mOffset == mBytes.size(); }

private:
    std::string_view mBytes;
    std::size_t mOffset = 0;
};

}  // namespace

OSStatus EncodeAlias(const AliasContents& contents, std::string& bytes)
{
    // The 6 is the three 2-byte text lengths. A 4-byte absolute path, no relative path and a
    // 1-byte name give 46 + 6 + 4 + 0 + 1 = 57.
    const std::size_t total = kAliasFixedBytes + 6 + contents.absolutePath.size()
        + contents.relativePath.size() + contents.name.size();
    // This limit also keeps each text's length within the 16 bits that Put16 writes below.
    if (total > kMaxRecordBytes)
        return paramErr;
    std::string out;
    out.reserve(total);
    Put32(out, contents.userType);
    Put16(out, UInt16(total));
    Put32(out, kAliasSignature);
    Put16(out, kAliasVersion);
    Put16(out, contents.isFolder ? kFlagFolder : 0);
    Put32(out, contents.fileType);
    Put32(out, contents.fileCreator);
    Put64(out, contents.identity.device);
    Put64(out, contents.identity.inode);
    Put32(out, contents.identity.birthSeconds);
    Put32(out, contents.identity.birthNanoseconds);
    for (const std::string* text : {&contents.absolutePath, &contents.relativePath, &contents.name}) {
        Put16(out, UInt16(text->size()));
        out += *text;
    }
    bytes = std::move(out);
    return noErr;
}

OSStatus DecodeAlias(std::string_view bytes, AliasContents& contents)
{
    // 52 bytes is a record with three empty texts. The check has to come before the load at offset
    // 4.
    if (bytes.size() < kAliasFixedBytes + 6)
        return paramErr;
    const UInt16 size = CarbonCore::LoadBigEndian16(bytes.data() + 4);
    if (size < kAliasFixedBytes + 6 || size > bytes.size())
        return paramErr;
    // Cutting the view to the recorded size ignores spare bytes at the end of a handle, while
    // AtEnd still catches texts that add up to less than that size.
    Reader reader(bytes.substr(0, size));
    AliasContents decoded;
    UInt16 recordSize = 0, version = 0, flags = 0;
    UInt32 signature = 0;
    // The && chain runs left to right and stops at the first short read, which keeps the fields in
    // order. recordSize is only stepped over, as size was checked above.
    const bool read = reader.U32(decoded.userType) && reader.U16(recordSize) && reader.U32(signature)
        && reader.U16(version) && reader.U16(flags) && reader.U32(decoded.fileType)
        && reader.U32(decoded.fileCreator) && reader.U64(decoded.identity.device)
        && reader.U64(decoded.identity.inode) && reader.U32(decoded.identity.birthSeconds)
        && reader.U32(decoded.identity.birthNanoseconds) && reader.Text(decoded.absolutePath)
        && reader.Text(decoded.relativePath) && reader.Text(decoded.name);
    if (!read || !reader.AtEnd() || signature != kAliasSignature || version != kAliasVersion)
        return paramErr;
    if ((flags & ~kFlagFolder) != 0)
        return paramErr;
    if (decoded.absolutePath.empty() || decoded.absolutePath[0] != '/')
        return paramErr;
    if (!decoded.relativePath.empty() && decoded.relativePath[0] == '/')
        return paramErr;
    if (decoded.name.find('/') != std::string::npos)
        return paramErr;
    decoded.isFolder = (flags & kFlagFolder) != 0;
    contents = std::move(decoded);
    return noErr;
}

}  // namespace Files
