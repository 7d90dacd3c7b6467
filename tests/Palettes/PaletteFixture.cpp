/*
 * Builds and takes down the surroundings of each palette test. SetUp makes a new shell and scratch
 * folder; NewScript hands a document to the shell, shows it in a script window and notes it in
 * `documents`. TearDown goes through that list to end runs before the shell goes, using
 * StopAndWait, which asks for the stop and turns the main loop until it has happened.
 */
#include "PaletteFixture.h"
#include "support/ComponentBundles.h"

#include "Application/MainController.h"
#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "AppKit/DocumentController.h"
#include "AppKit/WindowController.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"

#include <QCoreApplication>

namespace fs = std::filesystem;

namespace palettetest {

namespace {

}  // namespace

void PaletteTest::SetUpTestSuite()
{
    Foundation::SetMainThread();
    testsupport::InstallComponentBundles();
}

void PaletteTest::SetUp()
{
    shell = std::make_unique<shelltest::Shell>();
    scratch = testsupport::MakeScratchFolder("palette");
}

void PaletteTest::TearDown()
{
    // The entries are QPointers, so a document destroyed during the test reads as null and is
    // skipped.
    for (const auto& document : documents)
        if (document && !document->isStopped())
            StopAndWait(document);
    shell.reset();
    // deleteLater waits for an event loop; delivering it here keeps leftovers out of the next
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ScriptDocument* PaletteTest::NewScript(const QString& source, const QString& name, bool write)
{
    auto* document = new ScriptDocument;
    documents.append(document);
    shell->documents()->addDocument(document);
    document->setSourceString(source);
    // Clears the change count after the source is set, so the document starts as unedited.
    document->updateChangeCount(AppKit::Document::ChangeCleared);
    if (!name.isEmpty()) {
        const fs::path path = scratch / name.toStdString();
        if (write)
            testsupport::WriteFileBytes(path, source.toStdString());
        document->setFileURL(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    }
    auto* window = new ScriptWindow;
    window->resize(420, 300);
    auto* controller = new AppKit::WindowController(window);
    document->addWindowController(controller);
    controller->synchronizeWindowTitleWithDocumentName();
    window->show();
    return document;
}

ScriptWindow* PaletteTest::WindowOf(ScriptDocumentBase* document)
{
    for (AppKit::WindowController* controller : document->windowControllers())
        if (auto* window = qobject_cast<ScriptWindow*>(controller->window()))
            return window;
    return nullptr;
}

void PaletteTest::StopAndWait(ScriptDocumentBase* document)
{
    document->doStop(nullptr);
    dictionarytest::RunMainLoopUntil([&] { return document->isStopped(); });
}

}  // namespace palettetest
