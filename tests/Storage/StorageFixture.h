#pragma once
// Script files written into a scratch folder through the project's own lower layers (data
// forks as plain files, Finder information and resource forks in AppleDouble sidecars), and
// a test base that opens the AppleScript component for the script-file classes.
#include "ComponentFixture.h"

#include "storage/ScriptFileDocument.h"

#include "AppKit/Alert.h"
#include "MacToolboxLib/CFileSpec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace storagetests {

namespace fs = std::filesystem;

OSType Code(const char* text);

struct Resource {
    const char* type;
    short id;
    QByteArray bytes;
};

// A file with its data fork, Finder type and creator (null: none) and resources.
void MakeFile(const fs::path& path, const char* type, const char* creator, const QByteArray& data,
              const std::vector<Resource>& resources = {});
CFileSpec SpecOf(const fs::path& path);
// A file named by folder and name (it need not exist).
CFileSpec FolderSpec(const fs::path& folder);
// The resource's bytes; nullopt when the file has no such resource.
std::optional<QByteArray> ResourceOf(const fs::path& path, const char* type, short id);
// The data file and its sidecar as they lie on disk.
struct OnDisk {
    std::string data, sidecar;
    bool operator==(const OnDisk&) const = default;
};
OnDisk Snapshot(const fs::path& path);
// Names of the items in the folder, hidden ones included.
std::vector<std::string> Listing(const fs::path& folder);

class StorageTest : public ComponentTests::ComponentTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A document of the AppleScript component holding `source` compiled.
    std::unique_ptr<ComponentScriptDocument> CompiledDocument(const std::string& source);
    std::unique_ptr<ComponentScriptDocument> EmptyDocument();
    // Runs the document's script: its result as the component displays it.
    std::string RunDocument(ComponentScriptDocument& document);

    // Every alert is answered with `answer` (the button's return code) and recorded.
    void AnswerAlerts(int answer);
    QStringList alerts;  // message text, then informative text, per alert

    fs::path folder;
};

}  // namespace storagetests
