#include "ScriptTextViewTestSupport.h"

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace scripttextviewtest {

COSALanguage* AppleScriptLanguage()
{
    return gApplicationModel.GetLanguage(kAppleScriptSubtype);
}

void ScriptEditorTest::SetUpTestSuite()
{
    Foundation::SetMainThread();
    // Only the AppleScript component is installed: the scan's note that the debugging
    // component is missing is answered, not left waiting.
    AppKit::Alert::setTestHook([](AppKit::Alert&) -> std::optional<int> { return 1000; });
    static bool installed = false;
    if (!installed) {
        installed = true;
        const fs::path folder = Files::FolderPathForType(kSystemDomain, kComponentsFolderType);
        fs::create_directories(folder);
        if (!fs::exists(folder / "AppleScript.component"))
            fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, folder / "AppleScript.component", fs::copy_options::recursive);
        gApplicationModel.ScanOSAComponents();
        TLOSAScriptTextView::initializePreferences();
        TLOSAScriptModel::InstallLanguageClients();
    }
    if (!AppKit::Application::shared())
        new AppKit::Application;
}

void ScriptEditorTest::SetUp()
{
    ASSERT_NE(AppleScriptLanguage(), nullptr);
    model = std::make_unique<TLOSAScriptModel>();
    model->setLanguage(AppleScriptLanguage());
}

void ScriptEditorTest::TearDown()
{
    model.reset();
}

void SetMarked(TLOSAScriptTextView& view, const char* marked)
{
    QString text;
    qsizetype start = -1, end = -1;
    for (QChar c : QString::fromUtf8(marked)) {
        if (c == QChar(0x2038))
            start = end = text.size();
        else if (c == QChar(0x27E6))
            start = text.size();
        else if (c == QChar(0x27E7))
            end = text.size();
        else
            text += c;
    }
    view.setString(text);
    view.setSelectedRange({start, end - start});
}

QString Marked(const TLOSAScriptTextView& view)
{
    QString text = view.string();
    const AppKit::TextRange selection = view.selectedRange();
    if (selection.length == 0)
        return text.insert(selection.location, QChar(0x2038));
    text.insert(selection.end(), QChar(0x27E7));
    return text.insert(selection.location, QChar(0x27E6));
}

}  // namespace scripttextviewtest
