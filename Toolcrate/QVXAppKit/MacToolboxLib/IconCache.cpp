#include "MacToolboxLib/IconCache.h"

#include "CarbonCore/MacErrors.h"
#include "Files/Folders.h"
#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/CAEDesc.h"

namespace QVX {

IconCache gIconCache;

namespace {

constexpr int kPixels[] = {14, 16, 32};

IconRef QuestionMarkIcon()
{
    IconRef icon = nullptr;
    GetIconRef(kOnSystemDisk, kSystemIconsCreator, kQuestionMarkIcon, &icon);
    return icon;
}

// The icon of a file, the question mark when it cannot be had.
IconRef FileIconRef(const FSRef& file)
{
    IconRef icon = nullptr;
    if (GetIconRefFromFileInfo(&file, 0, nullptr, kFSCatInfoNone, nullptr, kIconServicesNormalUsageFlag, &icon,
                               nullptr) != noErr || !icon)
        return QuestionMarkIcon();
    return icon;
}

}  // namespace

IconCache::Key IconCache::FileKey(const CFileSpec& file)
{
    return {KeySpace::File, SInt32(CalculateChecksumP(&file, sizeof(FSRef), 0))};
}

IconCache::Key IconCache::KindKey(OSType creator, OSType type)
{
    const UInt32 partial = CalculateChecksumP(&creator, sizeof creator, 0);
    return {KeySpace::Kind, SInt32(CalculateChecksumP(&type, sizeof type, partial))};
}

template <class FindIcon>
QImage IconCache::Lookup(Size size, const Key& key, FindIcon find)
{
    auto& byKey = m_byKey[size];
    if (const auto found = byKey.find(key); found != byKey.end())
        return found->second;
    bool isFinal = true;
    const QImage image = ImageForIconLocked(size, find(), &isFinal);
    if (isFinal)
        byKey[key] = image;
    return image;
}

QImage IconCache::ImageForIconLocked(Size size, IconRef icon, bool* isFinal)
{
    auto& byIcon = m_byIcon[size];
    if (const auto found = byIcon.find(icon); found != byIcon.end())
        return found->second;
    // A stand-in drawn only because this thread cannot draw the icon is handed out but not
    // kept, so the icon is drawn for real once a thread that can asks for it.
    bool drawn = true;
    const QImage image = IconRefToImage(icon, kPixels[size], kPixels[size], &drawn);
    if (isFinal)
        *isFinal = drawn;
    if (!drawn)
        return image;
    AcquireIconRef(icon);
    byIcon.emplace(icon, image);
    return image;
}

QImage IconCache::FileIcon(Size size, const CFileSpec& file)
{
    std::lock_guard lock(m_mutex);
    return Lookup(size, FileKey(file), [&file] { return FileIconRef(file); });
}

QImage IconCache::KindIcon(Size size, OSType creator, OSType type)
{
    std::lock_guard lock(m_mutex);
    return Lookup(size, KindKey(creator, type), [creator, type] {
        IconRef icon = nullptr;
        if (GetIconRef(kOnSystemDisk, creator, type, &icon) != noErr || !icon)
            return QuestionMarkIcon();
        return icon;
    });
}

QImage IconCache::DescriptorIcon(Size size, UInt32 checksum, const CAEDescReader& desc)
{
    std::lock_guard lock(m_mutex);
    return Lookup(size, {KeySpace::Descriptor, SInt32(checksum)}, [&desc] {
        FSRef file{};
        try {
            desc.GetFileSpec(&file);
        } catch (...) {
            return QuestionMarkIcon();
        }
        return FileIconRef(file);
    });
}

bool IconCache::HasKey(Size size, const CFileSpec& file)
{
    std::lock_guard lock(m_mutex);
    return m_byKey[size].count(FileKey(file)) != 0;
}

QImage IconCache::GetIcon14(const CFileSpec& file) { return FileIcon(k14, file); }
QImage IconCache::GetIcon16(const CFileSpec& file) { return FileIcon(k16, file); }
QImage IconCache::GetIcon32(const CFileSpec& file) { return FileIcon(k32, file); }

QImage IconCache::GetIcon14(OSType creator, OSType type) { return KindIcon(k14, creator, type); }
QImage IconCache::GetIcon16(OSType creator, OSType type) { return KindIcon(k16, creator, type); }
QImage IconCache::GetIcon32(OSType creator, OSType type) { return KindIcon(k32, creator, type); }

QImage IconCache::GetIcon14(const CAEDescReader& desc) { return DescriptorIcon(k14, CalculateAEDescChecksum(desc, 0), desc); }
QImage IconCache::GetIcon16(const CAEDescReader& desc) { return DescriptorIcon(k16, CalculateAEDescChecksum(desc, 0), desc); }
QImage IconCache::GetIcon32(const CAEDescReader& desc) { return DescriptorIcon(k32, CalculateAEDescChecksum(desc, 0), desc); }

QImage IconCache::GetIcon14(UInt32 checksum, const CAEDescReader& desc) { return DescriptorIcon(k14, checksum, desc); }
QImage IconCache::GetIcon16(UInt32 checksum, const CAEDescReader& desc) { return DescriptorIcon(k16, checksum, desc); }
QImage IconCache::GetIcon32(UInt32 checksum, const CAEDescReader& desc) { return DescriptorIcon(k32, checksum, desc); }

QImage IconCache::Image14ForIconRef(IconRef icon)
{
    std::lock_guard lock(m_mutex);
    return ImageForIconLocked(k14, icon);
}

QImage IconCache::Image16ForIconRef(IconRef icon)
{
    std::lock_guard lock(m_mutex);
    return ImageForIconLocked(k16, icon);
}

QImage IconCache::Image32ForIconRef(IconRef icon)
{
    std::lock_guard lock(m_mutex);
    return ImageForIconLocked(k32, icon);
}

bool IconCache::HasIcon14(const CFileSpec& file) { return HasKey(k14, file); }
bool IconCache::HasIcon16(const CFileSpec& file) { return HasKey(k16, file); }
bool IconCache::HasIcon32(const CFileSpec& file) { return HasKey(k32, file); }

void IconCache::FlushCachedIcon(const CFileSpec& file)
{
    std::lock_guard lock(m_mutex);
    const Key key = FileKey(file);
    m_byKey[k16].erase(key);
    m_byKey[k14].erase(key);
    m_byKey[k32].erase(key);
}

}  // namespace QVX

QImage ToNSImage(IconRef icon, int width, int height)
{
    return IconRefToImage(icon, width, height);
}
