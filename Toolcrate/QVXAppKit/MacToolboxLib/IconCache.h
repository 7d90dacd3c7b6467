#pragma once
// The small icons of files, document kinds and file descriptors at 14, 16 and 32 pixels,
// drawn once and kept for the life of the process. Use the process-wide QVX::gIconCache.
//
// Icons are found by key: the checksum of a file's reference, of a creator and type, or of a
// descriptor. Each kind of key has a key space of its own, so a file and a kind whose
// checksums happen to agree never get each other's icon. Every key leads to an icon
// reference, and each icon reference is drawn once per size: two documents of one kind share
// their images.
//
// Every operation takes the cache's lock, so the main thread and a worker thread may use the
// cache at the same time. Images are returned as shared copies of the cache's own.

#include "MacToolboxLib/CFileSpec.h"
#include "Processes/IconServices.h"

#include <QImage>

#include <array>
#include <map>
#include <mutex>
#include <utility>

class CAEDescReader;

namespace QVX {

class IconCache {
public:
    IconCache() = default;
    virtual ~IconCache() = default;
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // A file's icon; the question mark when the file or its icon cannot be had.
    QImage GetIcon14(const CFileSpec& file);
    QImage GetIcon16(const CFileSpec& file);
    QImage GetIcon32(const CFileSpec& file);
    // The icon of documents of a kind, creator first.
    QImage GetIcon14(OSType creator, OSType type);
    QImage GetIcon16(OSType creator, OSType type);
    QImage GetIcon32(OSType creator, OSType type);
    // The icon of the file a descriptor designates, kept under the descriptor's checksum (or
    // one the caller computed with CalculateAEDescChecksum); the question mark when it
    // designates no readable file.
    QImage GetIcon14(const CAEDescReader& desc);
    QImage GetIcon16(const CAEDescReader& desc);
    QImage GetIcon32(const CAEDescReader& desc);
    QImage GetIcon14(UInt32 checksum, const CAEDescReader& desc);
    QImage GetIcon16(UInt32 checksum, const CAEDescReader& desc);
    QImage GetIcon32(UInt32 checksum, const CAEDescReader& desc);

    // The image of an icon reference at that size, drawn on first use.
    QImage Image14ForIconRef(IconRef icon);
    QImage Image16ForIconRef(IconRef icon);
    QImage Image32ForIconRef(IconRef icon);

    // Whether the file's icon is held at that size.
    bool HasIcon14(const CFileSpec& file);
    bool HasIcon16(const CFileSpec& file);
    bool HasIcon32(const CFileSpec& file);

    // Forgets the file's icon at every size, so the next request asks for it afresh.
    void FlushCachedIcon(const CFileSpec& file);

private:
    enum Size { k14, k16, k32, kSizeCount };
    enum class KeySpace { File, Kind, Descriptor };
    using Key = std::pair<KeySpace, SInt32>;

    static Key FileKey(const CFileSpec& file);
    static Key KindKey(OSType creator, OSType type);

    QImage FileIcon(Size size, const CFileSpec& file);
    QImage KindIcon(Size size, OSType creator, OSType type);
    QImage DescriptorIcon(Size size, UInt32 checksum, const CAEDescReader& desc);
    // The image under the key, or one drawn from the icon reference `find` gives (called
    // only on a miss) and entered under the key. Called with the lock held.
    template <class FindIcon>
    QImage Lookup(Size size, const Key& key, FindIcon find);
    // The image of the icon at that size; isFinal (may be null) is set false for a stand-in
    // that is not kept (see IconRefToImage).
    QImage ImageForIconLocked(Size size, IconRef icon, bool* isFinal = nullptr);
    bool HasKey(Size size, const CFileSpec& file);

    std::mutex m_mutex;
    std::array<std::map<Key, QImage>, kSizeCount> m_byKey;
    std::array<std::map<IconRef, QImage>, kSizeCount> m_byIcon;
};

// The cache every part of the program shares.
extern IconCache gIconCache;

}  // namespace QVX

// A new image of the icon at width × height.
QImage ToNSImage(IconRef icon, int width, int height);
