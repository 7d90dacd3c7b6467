#pragma once
// The shell made as the program makes it, with the AppleScript and debugging components
// installed in the scratch Components folders, and script documents shown in the program's
// script windows.
#include "ShellFixture.h"

#include "Palettes/WindowsPaletteWindow.h"
#include "ScriptDocument/ScriptDocument.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <filesystem>
#include <memory>

namespace palettetest {

class PaletteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A script document with `source` in a shown script window; its file (not written unless
    // `write`) is `name` in the scratch folder when a name is given, else it is untitled.
    ScriptDocument* NewScript(const QString& source, const QString& name = {}, bool write = false);
    static ScriptWindow* WindowOf(ScriptDocumentBase* document);
    // Stops a run and waits for its end.
    static void StopAndWait(ScriptDocumentBase* document);

    std::unique_ptr<shelltest::Shell> shell;
    std::filesystem::path scratch;
    QList<QPointer<ScriptDocument>> documents;
};

}  // namespace palettetest
