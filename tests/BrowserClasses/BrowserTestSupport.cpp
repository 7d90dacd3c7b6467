/*
 * Prepares the process and a fresh outline for a test, and turns script values into rows the test
 * can inspect. Suite setup names the main thread and readies the scripting lock before it scans
 * components and creates the application object. Descriptors from Text, Long or Evaluate go to
 * ShowValue, which makes them the expanded root that Child and ValueText then read. The helpers
 * that run scripts or read rows take the scripting lock themselves, and tests also call them with
 * it held, so it has to be re-entrant.
 */
#include "BrowserTestSupport.h"
#include "support/MainLoop.h"
#include "support/ComponentBundles.h"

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

}  // namespace

void InstallComponents()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    testsupport::InstallComponentBundles();
    gApplicationModel.ScanOSAComponents();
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
    // The hook answers alerts without showing them and keeps their text for the test. It captures
    // this fixture, so TearDown must remove it.
    AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
        alerts.push_back(alert.messageText() + " | " + alert.informativeText());
        return 1000;
    });
    view = std::make_unique<BrowserView>();
    view->setOSAComponent(&GetAppleScriptComponent());
    view->resize(500, 400);
    // The beep count belongs to the shared application object and carries over between tests, so
    // Beeps subtracts this starting value.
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
    // Expansion comes after the row has become the root, so the children are built in a row the
    // view already holds.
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
