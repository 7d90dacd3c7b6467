// The registration list: tokens, order, the modification seed and the folder scan.

#include "Components/ComponentRegistry.h"

#include "Files/Folders.h"

#include <algorithm>
#include <filesystem>

namespace Components {

namespace fs = std::filesystem;

namespace {

// The Components folders in the order their components are enumerated.
std::vector<std::string> ComponentFolders()
{
    std::vector<std::string> folders;
    for (FSVolumeRefNum domain : {kUserDomain, kLocalDomain, kSystemDomain}) {
        std::string path = Files::FolderPathForType(domain, kComponentsFolderType);
        if (!path.empty())
            folders.push_back(path);
    }
    return folders;
}

// The "*.component" folders inside a folder, by name.
std::vector<std::string> BundlesIn(const std::string& folder)
{
    std::vector<std::string> bundles;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (path.extension() == ".component" && fs::is_directory(path, error))
            bundles.push_back(fs::weakly_canonical(path, error).string());
    }
    std::sort(bundles.begin(), bundles.end());
    return bundles;
}

// The bundles of all folders, by name: when this changes, the list must be looked at again.
// (Folder modification times are too coarse to tell two quick changes apart.)
std::string FolderStamp(const std::vector<std::string>& folders)
{
    std::string stamp;
    for (const std::string& folder : folders) {
        stamp += folder + '\n';
        for (const std::string& bundle : BundlesIn(folder))
            stamp += bundle + '\n';
    }
    return stamp;
}

}  // namespace

Registry& Registry::Shared()
{
    // Never destroyed: instances still open at exit belong to components and hosts whose own
    // static state may already be gone, so closing them during exit would run into freed memory.
    static Registry* registry = new Registry;
    return *registry;
}

std::uintptr_t Registry::NewToken()
{
    return m_nextToken++;
}

void Registry::Changed()
{
    if (++seed == -1)
        ++seed;
}

std::shared_ptr<Registration> Registry::Find(Component component) const
{
    const auto token = reinterpret_cast<std::uintptr_t>(component);
    for (const auto& registration : list) {
        if (registration->token == token)
            return registration;
    }
    return nullptr;
}

std::shared_ptr<Registration> Registry::FindBundle(const std::string& bundlePath) const
{
    for (const auto& registration : list) {
        if (!bundlePath.empty() && registration->bundlePath == bundlePath)
            return registration;
    }
    return nullptr;
}

void Registry::Insert(const std::shared_ptr<Registration>& registration)
{
    auto position = list.end();
    switch (registration->segment) {
    case Segment::Front:
        position = list.begin();
        break;
    case Segment::BuiltIn:
    case Segment::Folder:
        // After every registration of an earlier (or the same) segment.
        position = std::find_if(list.begin(), list.end(), [&](const auto& other) {
            return int(other->segment) > int(registration->segment);
        });
        break;
    case Segment::Back:
        break;
    }
    list.insert(position, registration);
    Changed();
}

void Registry::Remove(const std::shared_ptr<Registration>& registration)
{
    const auto it = std::find(list.begin(), list.end(), registration);
    if (it != list.end()) {
        list.erase(it);
        Changed();
    }
}

void Registry::RefreshFolders()
{
    const std::vector<std::string> folders = ComponentFolders();
    const std::string stamp = FolderStamp(folders);
    if (m_scanned && stamp == m_folderStamp)
        return;
    m_scanned = true;
    m_folderStamp = stamp;

    // The folder part of the list, rebuilt in scan order; registrations of bundles that are
    // still there keep their identity.
    std::vector<std::shared_ptr<Registration>> found;
    for (const std::string& folder : folders) {
        for (const std::string& bundle : BundlesIn(folder)) {
            if (unregisteredBundles.count(bundle))
                continue;
            if (auto existing = FindBundle(bundle)) {
                if (existing->segment == Segment::Folder
                    && std::find(found.begin(), found.end(), existing) == found.end())
                    found.push_back(existing);
                continue;  // registered explicitly, or found twice: keep it where it is
            }
            auto registration = std::make_shared<Registration>();
            if (ReadComponentBundle(bundle, *registration) != noErr)
                continue;  // not a component: nothing to register
            registration->token = NewToken();
            registration->segment = Segment::Folder;
            found.push_back(registration);
        }
    }

    std::vector<std::shared_ptr<Registration>> rebuilt;
    for (const auto& registration : list) {
        if (registration->segment == Segment::Front || registration->segment == Segment::BuiltIn)
            rebuilt.push_back(registration);
    }
    rebuilt.insert(rebuilt.end(), found.begin(), found.end());
    for (const auto& registration : list) {
        if (registration->segment == Segment::Back)
            rebuilt.push_back(registration);
    }
    if (rebuilt != list) {
        list = std::move(rebuilt);
        Changed();
    }
}

}  // namespace Components
