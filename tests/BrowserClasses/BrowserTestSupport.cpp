#include "BrowserTestSupport.h"

#include "languages/ApplicationModel.h"
#include "services/OSALock.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace browsertest {

namespace {

fs::path ComponentsFolder(FSVolumeRefNum domain)
{
    const fs::path folder = Files::FolderPathForType(domain, kComponentsFolderType);
    fs::create_directories(folder);
    return folder;
}

}  // namespace

void InstallComponents()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const fs::path system = ComponentsFolder(kSystemDomain) / "AppleScript.component";
    if (!fs::exists(system))
        fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, system, fs::copy_options::recursive);
    const fs::path debugger = ComponentsFolder(kUserDomain) / "Traceleaf 4.5.component";
    if (!fs::exists(debugger))
        fs::copy(TRACELEAF_DEBUGGING_COMPONENT_BUNDLE, debugger, fs::copy_options::recursive);
    gApplicationModel.ScanOSAComponents();
}

bool RunMainLoopUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

CAEDesc Text(const QString& text)
{
    CAEDesc desc;
    desc.SetString(text);
    return desc;
}

CAEDesc Long(SInt32 value)
{
    CAEDesc desc;
    desc.Set(typeSInt32, &value, sizeof value);
    return desc;
}

CAEDesc Evaluate(const QString& source)
{
    SOSAThreadLocker scripting;
    COSAID script(GetAppleScriptComponent().GetComponent());
    CAEDesc text = Text(source);
    script.Compile(&text, kOSAModeNull);
    CAEDesc result;
    script.Execute(result, kOSAModeNull);
    return result;
}

QString Q(const TCLString& text)
{
    return QString::fromStdU16String(text);
}

void BrowserTest::SetUpTestSuite()
{
    Foundation::SetMainThread();
    InitOSALock();
    InstallComponents();
    if (!AppKit::Application::shared())
        new AppKit::Application;
}

void BrowserTest::SetUp()
{
    AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
        alerts.push_back(alert.messageText() + " | " + alert.informativeText());
        return 1000;
    });
    view = std::make_unique<BrowserView>();
    view->setOSAComponent(&GetAppleScriptComponent());
    view->resize(500, 400);
    beepsAtStart = AppKit::Application::shared()->beepCount();
}

void BrowserTest::TearDown()
{
    view.reset();
    AppKit::Alert::setTestHook(nullptr);
}

int BrowserTest::Beeps() const
{
    return AppKit::Application::shared()->beepCount() - beepsAtStart;
}

CBrowserAEDescItem* BrowserTest::ShowValue(CAEDesc value)
{
    SOSAThreadLocker scripting;
    auto* root = new CBrowserAEDescItem(view.get(), static_cast<AEDesc&>(value), true, 0);
    view->setRootItem(root);
    root->SetExpanded(true, false);
    return root;
}

CBrowserAbstractItem* BrowserTest::Child(CBrowserAbstractItem* row, const QString& title)
{
    if (!row)
        return nullptr;
    SOSAThreadLocker scripting;
    for (CBrowserAbstractItem* child : row->GetSubItems())
        if (Q(child->GetTitle()) == title)
            return child;
    return nullptr;
}

QString BrowserTest::ValueText(CBrowserAbstractItem* row)
{
    SOSAThreadLocker scripting;
    TCLString text;
    bool isError = false;
    row->GetDescription(text, isError);
    return Q(text);
}

}  // namespace browsertest
