#pragma once
// What the script editor's view tests share: the real AppleScript component installed once,
// the application object, a script model speaking AppleScript, and texts written with their
// selection marked ("‸" an insertion point, "⟦" and "⟧" a selection).

#include "ScriptEditor/TLOSAScriptModel.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

class TLOSAScriptTextView;
class COSALanguage;

namespace scripttextviewtest {

// The AppleScript language of the installed component.
COSALanguage* AppleScriptLanguage();

class ScriptEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TLOSAScriptModel> model;
};

// Sets the view's text and selection from a marked text.
void SetMarked(TLOSAScriptTextView& view, const char* marked);
// The view's text with its selection marked.
QString Marked(const TLOSAScriptTextView& view);

}  // namespace scripttextviewtest
