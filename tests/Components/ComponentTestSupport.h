#pragma once
// Helpers of the Component Manager and OSA tests: test component bundles copied into the
// scratch Components folders, and small descriptor helpers.

#include "Files/Folders.h"
#include "OSA/OSA.h"

#include <filesystem>
#include <string>

namespace componenttests {

constexpr OSType kTestScriptSubtype = 0x74736372;  // 'tscr'
constexpr OSType kNoVersionSubtype = 0x74736E76;   // 'tsnv'

// The Components folder of a domain (kUserDomain, kLocalDomain, kSystemDomain), created.
std::filesystem::path ComponentsFolder(FSVolumeRefNum domain);

// Copies the built bundle `bundle` ("TestScript", "NoVersion", "NoEntry", "WrongVersion")
// into `folder` as "<as>.component" with the component name `as` (and another subtype when
// one is given), and gives its path.
std::filesystem::path InstallBundle(const std::string& bundle, const std::filesystem::path& folder,
                                    const std::string& as, const std::string& subtype = {});

// The registered component of that name; null when none.
Component FindNamed(const std::string& name);

FSRef RefOf(const std::filesystem::path& path);

// Descriptor helpers.
AEDesc Text(const std::string& text);               // a 'utf8' descriptor
std::string TextOf(const AEDesc& desc);             // any text descriptor as UTF-8

// An open instance of a component, closed at the end of the scope.
class ScopedInstance {
public:
    explicit ScopedInstance(ComponentInstance ci = nullptr) : m_ci(ci) {}
    ~ScopedInstance() { if (m_ci) CloseComponent(m_ci); }
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;
    ComponentInstance get() const { return m_ci; }
    ComponentInstance* out() { return &m_ci; }

private:
    ComponentInstance m_ci;
};

}  // namespace componenttests
