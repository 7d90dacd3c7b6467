/*
 * Converts 16-byte Finder records between their stored big-endian bytes and the machine's order.
 * Each converter picks a list of field widths by the item's kind, lets SwapFields reverse the
 * bytes within each field where the machine is little-endian, and moves the result in or out of
 * the record with memcpy. A wrong isFolder would reverse bytes across field borders.
 */
#include "Files/FinderInfo.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace Files {

namespace {

// The widths of the fields, in order, of each 16-byte form.
const std::initializer_list<int> kFileFields = {4, 4, 2, 2, 2, 2};
// Window bounds are four 2-byte values where a file has two 4-byte codes. Each list must add up to
// 16.
const std::initializer_list<int> kFolderFields = {2, 2, 2, 2, 2, 2, 2, 2};
const std::initializer_list<int> kExtendedFileFields = {2, 2, 2, 2, 2, 2, 4};
const std::initializer_list<int> kExtendedFolderFields = {2, 2, 4, 2, 2, 4};

// Big-endian bytes <-> the machine's order, field by field (the same operation both ways).
void SwapFields(const UInt8 in[16], UInt8 out[16], std::initializer_list<int> widths)
{
    // The two buffers must not overlap, or bytes would be overwritten before they are read.
    int offset = 0;
    for (int width : widths) {
        for (int i = 0; i < width; ++i) {
            // For width 4 at offset 4, out[4] takes in[7] and out[7] takes in[4].
            if constexpr (std::endian::native == std::endian::little)
                out[offset + i] = in[offset + width - 1 - i];
            else
                out[offset + i] = in[offset + i];
        }
        offset += width;
    }
}

}  // namespace

FinderInfo FinderInfoFromBytes(const UInt8 bytes[16], bool isFolder)
{
    UInt8 native[16];
    SwapFields(bytes, native, isFolder ? kFolderFields : kFileFields);
    FinderInfo info;
    std::memcpy(&info, native, 16);
    return info;
}

void FinderInfoToBytes(const FinderInfo& info, bool isFolder, UInt8 bytes[16])
{
    UInt8 native[16];
    std::memcpy(native, &info, 16);
    SwapFields(native, bytes, isFolder ? kFolderFields : kFileFields);
}

ExtendedFinderInfo ExtendedFinderInfoFromBytes(const UInt8 bytes[16], bool isFolder)
{
    UInt8 native[16];
    SwapFields(bytes, native, isFolder ? kExtendedFolderFields : kExtendedFileFields);
    ExtendedFinderInfo info;
    std::memcpy(&info, native, 16);
    return info;
}

void ExtendedFinderInfoToBytes(const ExtendedFinderInfo& info, bool isFolder, UInt8 bytes[16])
{
    UInt8 native[16];
    std::memcpy(native, &info, 16);
    SwapFields(native, bytes, isFolder ? kExtendedFolderFields : kExtendedFileFields);
}

}  // namespace Files
