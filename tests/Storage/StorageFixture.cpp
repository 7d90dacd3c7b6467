/*
 * Builds script files on disk and reads them back, so that the storage tests can compare real
 * files instead of mocks. MakeFile writes the data fork, then any resources, then the Finder
 * information; ResourceOf and Snapshot look at the outcome without the script-file classes.
 * StorageTest adds a scratch folder named after the running test and documents bound to the
 * component instance of its base class. Alerts are answered through a global hook, which TearDown
 * has to remove because it points into the fixture.
 */
#include "StorageFixture.h"

#include "support/ScratchFolder.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"
#include "Files/FinderInfo.h"
#include "MacToolboxLib/SCurResFile.h"
#include "TCLClasses/CResFile.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace storagetests {

OSType Code(const char* text)
{
    // Null stands for no type or creator and gives code 0.
    return text ? CarbonCore::FourCharCodeFromBytes(text) : 0;
}

CFileSpec SpecOf(const fs::path& path)
{
    return CFileSpec(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

CFileSpec FolderSpec(const fs::path& folder)
{
    return SpecOf(folder);
}

void MakeFile(const fs::path& path, const char* type, const char* creator, const QByteArray& data,
              const std::vector<Resource>& resources)
{
    // The data file comes first, since the steps below add resources and Finder information to an
    // existing file.
    testsupport::WriteFileBytes(path, data.toStdString());
    if (!resources.empty()) {
        CResFile file;
        file.Specify(SpecOf(path), false);
        file.CreateNew(Code(creator), Code(type));
        file.Open(fsRdWrPerm);
        for (const Resource& resource : resources)
            file.StoreData(Code(resource.type), resource.id, resource.bytes.constData(), long(resource.bytes.size()),
                           nullptr, 0);
        file.Close();
    }
    const CFileSpec spec = SpecOf(path);
    // Reads the whole record, changes two fields and writes it back, which keeps the other Finder
    // fields. It runs with or without resources, so files that skipped CreateNew get their type
    // too.
    FinderInfo info = spec.GetFinderInfo();
    info.file.fileType = Code(type);
    info.file.fileCreator = Code(creator);
    spec.SetFinderInfo(info);
}

std::optional<QByteArray> ResourceOf(const fs::path& path, const char* type, short id)
{
    SCurResFile keep;
    CResFile file;
    file.Specify(SpecOf(path), false);
    // A file without a resource fork is answered before Open, so it counts as lacking the resource
    // instead of failing.
    if (!file.HasResFork())
        return std::nullopt;
    file.Open(fsRdPerm);
    if (!file.ResourceExists(Code(type), id)) {
        file.Close();
        return std::nullopt;
    }
    Handle handle = file.RetrieveResource(Code(type), id, nullptr, nullptr);
    // The bytes are copied into the array before the handle is disposed; afterwards the pointer
    // would dangle.
    QByteArray bytes(*handle, int(GetHandleSize(handle)));
    DisposeHandle(handle);
    file.Close();
    return bytes;
}

OnDisk Snapshot(const fs::path& path)
{
    const fs::path sidecar = path.parent_path() / ("._" + path.filename().string());
    // A missing file gives an empty string, the same as an empty file, so a test that cares about
    // the difference must also ask fs::exists.
    return {fs::exists(path) ? testsupport::ReadFileBytes(path) : std::string(),
            fs::exists(sidecar) ? testsupport::ReadFileBytes(sidecar) : std::string()};
}

std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make them comparable
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void StorageTest::SetUp()
{
    ComponentTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together keep tests with the same name in different suites apart.
    folder = testsupport::MakeScratchFolder(std::string(info->test_suite_name()) + "-" + info->name());
}

void StorageTest::TearDown()
{
    // The hook set by AnswerAlerts captures this fixture and must not outlive it.
    AppKit::Alert::setTestHook({});
    ComponentTest::TearDown();
}

std::unique_ptr<ComponentScriptDocument> StorageTest::EmptyDocument()
{
    return std::make_unique<ComponentScriptDocument>(ci);
}

std::unique_ptr<ComponentScriptDocument> StorageTest::CompiledDocument(const std::string& source)
{
    auto document = EmptyDocument();
    document->setSourceString(QString::fromStdString(source));
    document->compile();
    return document;
}

std::string StorageTest::RunDocument(ComponentScriptDocument& document)
{
    // Compiles again, so a document that was only loaded as text can be run too.
    document.compile();
    OSAID result = kOSANullScript;
    const OSAError status = OSAExecute(ci, document.script().GetOSAID(), kOSANullScript, kOSAModeNull, &result);
    if (status != noErr)
        return "status " + std::to_string(status);
    const std::string text = Display(result);
    // The result belongs to the caller of OSAExecute and is released once its text has been taken.
    OSADispose(ci, result);
    return text;
}

void StorageTest::AnswerAlerts(int answer)
{
    AppKit::Alert::setTestHook([this, answer](AppKit::Alert& alert) -> std::optional<int> {
        // Each alert adds two entries, so alert n, counted from 0, is at 2n and 2n + 1.
        alerts << alert.messageText() << alert.informativeText();
        return answer;
    });
}

}  // namespace storagetests
