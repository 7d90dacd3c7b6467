#pragma once
// The registration list behind the Component Manager calls (internal).

#include "Components/ComponentInterface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Components {

using OpenFunction = ComponentImplementation* (*)(ComponentInstance, const ComponentDescription*, OSErr*);

// The host this copy forwards to; null inside the host.
const ComponentHostServices* Host();

// Where a registration sits in the enumeration order (see Components.h).
enum class Segment { Front, BuiltIn, Folder, Back };

struct Registration {
    std::uintptr_t token = 0;
    ComponentDescription description;
    std::string name;           // UTF-8
    std::string info;           // UTF-8
    bool hasVersion = false;
    long version = 0;
    std::string bundlePath;     // canonical; empty for built-in components
    std::string executablePath;
    Segment segment = Segment::Folder;
    OpenFunction builtInOpen = nullptr;
    int openInstances = 0;      // guarded by the registry's mutex

    // The loaded code, looked up once; guarded by loadMutex.
    std::mutex loadMutex;
    const ComponentEntryTable* entry = nullptr;
};

// Reads a bundle's Info.plist into a registration; componentDontRegister when it names no
// complete component, fnfErr when the folder is missing.
OSErr ReadComponentBundle(const std::string& bundlePath, Registration& registration);

// Finds the entry table of the registration's code, loading it when needed.
OSErr LoadComponentCode(Registration& registration, const ComponentEntryTable*& entry);

struct InstanceRecord {
    std::shared_ptr<Registration> registration;
    std::shared_ptr<ComponentImplementation> implementation;
};

class Registry {
public:
    static Registry& Shared();

    std::mutex mutex;
    std::vector<std::shared_ptr<Registration>> list;            // enumeration order
    std::map<std::uintptr_t, InstanceRecord> instances;
    std::set<std::string> unregisteredBundles;                   // folder bundles to skip
    long seed = 1;

    std::uintptr_t NewToken();
    void Changed();

    // Looks at the Components folders again when one of them changed since the last look.
    // Caller holds the mutex.
    void RefreshFolders();

    std::shared_ptr<Registration> Find(Component component) const;
    std::shared_ptr<Registration> FindBundle(const std::string& bundlePath) const;
    void Insert(const std::shared_ptr<Registration>& registration);
    void Remove(const std::shared_ptr<Registration>& registration);

private:
    std::uintptr_t m_nextToken = 0x10001;
    std::string m_folderStamp;
    bool m_scanned = false;
};

}  // namespace Components
