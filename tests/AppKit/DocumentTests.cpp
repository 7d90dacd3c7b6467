// Documents save atomically, explain failures, ask before closing with changes, and the
// document controller opens, refuses and reviews documents.
#include "AppKit/Application.h"
#include "AppKit/AutosaveRecord.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/RequiredEvents.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "AppleEvents/AEHandlers.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "KitFixture.h"
#include "Processes/ProcessRegistry.h"
#include "support/ScratchFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A document of plain text; "fail" as its text makes writing fail, "unreadable" in a file
// makes reading fail.
class TextDocument : public AppKit::Document {
public:
    // The tests assign this directly. Nothing here notices the change, so a test that wants the
    // document to count as edited must also call updateChangeCount().
    QByteArray text;
    bool readFromData(const QByteArray& data, const QString&, QString* error) override
    {
        // Reading fails on the prefix, so "unreadable bytes" is refused too, while writing fails
        // only when the text is exactly "fail". On failure the old text is kept.
        if (data.startsWith("unreadable")) {
            *error = QStringLiteral("The file is damaged.");
            return false;
        }
        text = data;
        return true;
    }
    QByteArray dataOfType(const QString&, QString* error) override
    {
        // The bytes "fail" are still returned, so the error string is the only sign of the
        // failure. A save that looked only for empty data would take this as success.
        if (text == "fail")
            *error = QStringLiteral("The text cannot be written.");
        return text;
    }
    void makeWindowControllers() override
    {
        // It has to be an AppKit::Window: the closing test gets it back through windowForSheet()
        // with a qobject_cast and calls performClose() on it.
        auto* window = new AppKit::Window;
        window->resize(300, 200);
        addWindowController(new AppKit::WindowController(window));
    }
};

QString WriteFile(const std::string& name, const QByteArray& bytes)
{
    const auto path = testsupport::MakeScratchFolder("doc") / name;
    testsupport::WriteFileBytes(path, bytes.toStdString());
    return QString::fromStdString(path.string());
}

QByteArray ReadFile(const QString& path)
{
    // A file that cannot be opened reads as "<missing>", which keeps it apart from an empty file
    // and shows up plainly in a failed comparison.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each test gets its own controller, since gtest builds a new fixture object for every test. SetUp
// teaches it the single type "Text" and makes it the application's controller, because some paths,
// such as the open request, are not given the controller directly.
class Documents : public testing::Test {
protected:
    void SetUp() override
    {
        // The name must equal the NSDocumentClass value below. That link leads from a .txt file to
        // a TextDocument, and the static_casts in the tests rely on it.
        AppKit::DocumentController::registerDocumentClass(QStringLiteral("TextDocument"), [] { return new TextDocument; });
        // The list has two entries, a full type and the bare number 7. The number is no dictionary
        // and must be dropped without losing the type beside it.
        controller.loadDocumentTypes(QVariantMap{{"CFBundleDocumentTypes",
                                                  QVariantList{QVariantMap{{"CFBundleTypeName", "Text"},
                                                                           {"CFBundleTypeExtensions", QVariantList{"txt"}},
                                                                           {"NSDocumentClass", "TextDocument"},
                                                                           {"CFBundleTypeRole", "Editor"}},
                                                               QVariant(7)}}});
        AppKit::App()->setDocumentController(&controller);
    }
    void TearDown() override
    {
        // Documents left open by a test go while the controller still exists, as the member is
        // destroyed only after TearDown.
        for (AppKit::Document* document : controller.documents())
            delete document;
        // Runs the event loop briefly, so that deletions and events the documents left queued are
        // handled before the controller goes.
        QTest::qWait(1);
    }

    AppKit::DocumentController controller;
};

TEST_F(Documents, TypesComeFromTheInfoPlistAndMalformedEntriesAreSkipped)
{
    ASSERT_EQ(controller.documentTypes().size(), 1);
    EXPECT_EQ(controller.defaultType(), "Text");
    // The extension is listed as "txt" and the file is named "a.TXT", so the match must ignore
    // case.
    EXPECT_EQ(controller.typeForContentsOfURL(QUrl::fromLocalFile("/x/a.TXT"), nullptr), "Text");
    QString error;
    EXPECT_TRUE(controller.typeForContentsOfURL(QUrl::fromLocalFile("/x/a.png"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// An open request for a file the controller cannot open fails with the controller's reason,
// besides the alert that tells the user, instead of answering success.
TEST_F(Documents, AnOpenRequestForAFileThatCannotBeOpenedFailsWithTheReason)
{
    QStringList shown;
    // The hook stands in for the user: it notes the message and answers with the default button,
    // so no alert is left waiting for a click.
    AppKit::Alert::setTestHook([&](AppKit::Alert& alert) -> std::optional<int> {
        shown << alert.messageText();
        return AppKit::AlertDefaultReturn;
    });
    // The hook is shared by the whole process and refers to the local list above. The guard is
    // declared after that list and so runs before the list is destroyed, also when an ASSERT
    // leaves the test early.
    const auto unhook = qScopeGuard([] { AppKit::Alert::setTestHook({}); });
    AppleEvent request{}, reply{};
    // The file that cannot be opened comes first on purpose: the one after it must still be
    // opened, although the request as a whole answers with an error.
    ASSERT_EQ(AppKit::MakeOpenDocumentsEvent({WriteFile("picture.png", "\x89PNG"), WriteFile("note.txt", "text")}, &request), noErr);
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply), noErr);
    EXPECT_EQ(AEProcessAppleEvent(&request, &reply), errAEEventFailed);
    char words[200] = {};
    DescType type = 0;
    Size size = 0;
    // One byte is held back from the size. The buffer starts zeroed, so the words stay terminated
    // even if the message fills the other 199 bytes.
    ASSERT_EQ(AEGetParamPtr(&reply, keyErrorString, typeUTF8Text, &type, words, sizeof words - 1, &size), noErr);
    // The space after the full stop matters: the reply carries the alert's sentence and then the
    // reason, while the alert's message text is the sentence alone.
    EXPECT_TRUE(QString::fromUtf8(words).startsWith("The document “picture.png” could not be opened. ")) << words;
    EXPECT_EQ(shown, QStringList{"The document “picture.png” could not be opened."});
    EXPECT_EQ(controller.documents().size(), 1) << "the file that can be opened was not";
    AEDisposeDesc(&request);
    AEDisposeDesc(&reply);
}

TEST_F(Documents, SavingReplacesTheFileAndAFailedSaveLeavesItAsItWas)
{
    const QString path = WriteFile("note.txt", "old text");
    AppKit::Document* opened = controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, nullptr);
    auto* document = static_cast<TextDocument*>(opened);
    // Checking after the cast is enough, because a static_cast of a null pointer gives null.
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->text, "old text");

    document->text = "new text";
    document->updateChangeCount(AppKit::Document::ChangeDone);
    EXPECT_TRUE(document->isDocumentEdited());
    QString error;
    ASSERT_TRUE(document->saveToURL(document->fileURL(), {}, AppKit::SaveOperation::Save, &error)) << error.toStdString();
    EXPECT_EQ(ReadFile(path), "new text");
    EXPECT_FALSE(document->isDocumentEdited());

    document->text = "fail";
    EXPECT_FALSE(document->saveToURL(document->fileURL(), {}, AppKit::SaveOperation::Save, &error));
    EXPECT_EQ(error, "The text cannot be written.");
    // The failed write must not have touched the file, so it still holds the text of the last good
    // save.
    EXPECT_EQ(ReadFile(path), "new text");

    document->text = "elsewhere";
    // The path runs through note.txt, which is a file and not a folder, so the write fails
    // whatever the user's permissions are.
    EXPECT_FALSE(document->saveToURL(QUrl::fromLocalFile(path + "/not/a/folder.txt"), {}, AppKit::SaveOperation::SaveAs, &error));
    EXPECT_FALSE(error.isEmpty());
    // A Save As that fails must not move the document to the new place, or the next plain save
    // would go there.
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path));
}

TEST_F(Documents, AFailedSaveFromTheMenuExplainsItselfInAnAlert)
{
    auto* document = static_cast<TextDocument*>(controller.openUntitledDocumentAndDisplay(true, nullptr));
    ASSERT_NE(document, nullptr);
    document->setFileURL(QUrl::fromLocalFile(WriteFile("keep.txt", "kept") ));
    document->text = "fail";
    document->saveDocument(nullptr);
    QMessageBox* alert = nullptr;
    // The alert is looked for while events are processed. The condition also stores the box it
    // finds, for the checks that follow.
    ASSERT_TRUE(kittest::WaitFor([&] { return (alert = kittest::VisibleMessageBox("could not be saved")) != nullptr; }));
    EXPECT_EQ(alert->informativeText(), "The text cannot be written.");
    EXPECT_TRUE(kittest::PressAlertButton("OK"));
    EXPECT_EQ(ReadFile(document->fileURL().toLocalFile()), "kept");
}

TEST_F(Documents, UntitledDocumentsAreNumberedAndANumberFreedIsTakenAgain)
{
    // Documents made this way and those from openUntitledDocumentAndDisplay() must share one
    // numbering, so the test mixes the two.
    auto newDocument = [&] {
        // The way new scripts are made: a document of the type, then added to the open ones.
        AppKit::Document* document = controller.makeUntitledDocumentOfType(QStringLiteral("Text"), nullptr);
        controller.addDocument(document);
        return document;
    };
    AppKit::Document* first = newDocument();
    AppKit::Document* second = controller.openUntitledDocumentAndDisplay(false, nullptr);
    AppKit::Document* third = newDocument();
    EXPECT_EQ(first->displayName(), "Untitled");
    EXPECT_EQ(second->displayName(), "Untitled 2");
    EXPECT_EQ(third->displayName(), "Untitled 3");

    // With 1 and 3 still in use, the next document takes the freed 2 and not 4. The first one
    // counts as 1, though its name shows no number.
    delete second;
    EXPECT_EQ(newDocument()->displayName(), "Untitled 2");
    third->setFileURL(QUrl::fromLocalFile(WriteFile("named.txt", "")));
    EXPECT_EQ(newDocument()->displayName(), "Untitled 3") << "a saved document gives its number back";
}

TEST_F(Documents, AnUnreadableFileOpensNoDocumentAndSaysWhy)
{
    const QString path = WriteFile("bad.txt", "unreadable bytes");
    QString error;
    EXPECT_EQ(controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, &error), nullptr);
    EXPECT_EQ(error, "The file is damaged.");
    // The name becomes "bad.txt.missing.txt". It keeps the txt extension, so the type is known and
    // the open fails because the file is absent.
    EXPECT_EQ(controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path + ".missing.txt"), false, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // Neither failure may leave a half-opened document in the controller's list.
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(Documents, OpeningAnOpenFileAgainGivesTheSameDocumentAndNotesItAsRecent)
{
    const QString path = WriteFile("twice.txt", "x");
    AppKit::Document* first = controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, nullptr);
    EXPECT_EQ(controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, nullptr), first);
    EXPECT_EQ(controller.documents().size(), 1);
    ASSERT_FALSE(controller.recentDocumentURLs().isEmpty());
    EXPECT_EQ(controller.recentDocumentURLs().first(), QUrl::fromLocalFile(path));
}

TEST_F(Documents, ClosingAnEditedWindowAsksAndEachAnswerDoesWhatItSays)
{
    struct Case {
        const char* button;
        bool closes;
        QByteArray fileAfter;
    };
    const Case cases[] = {{"Cancel", false, "saved"}, {"Don't Save", true, "saved"}, {"Save", true, "edited"}};
    for (const Case& test : cases) {
        const QString path = WriteFile("ask.txt", "saved");
        // A close that goes through destroys the document. The QPointer then turns null, which is
        // how the test sees it, where a plain pointer would dangle.
        QPointer<AppKit::Document> document = controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, nullptr);
        ASSERT_TRUE(document);
        static_cast<TextDocument*>(document.data())->text = "edited";
        document->updateChangeCount(AppKit::Document::ChangeDone);
        auto* window = qobject_cast<AppKit::Window*>(document->windowForSheet());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isWindowModified());
        // This has to return with the question still open, since the button is pressed further
        // down in the same test.
        window->performClose(nullptr);
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(kittest::WaitFor([&] { return (alert = kittest::VisibleMessageBox("Do you want to save")) != nullptr; }));
        EXPECT_TRUE(kittest::PressAlertButton(test.button));
        // For Cancel the condition holds at once, as there is no closing to wait for. For the
        // other two it waits until the document is gone; the next line checks the outcome.
        kittest::WaitFor([&] { return !document || !test.closes; });
        EXPECT_EQ(!document, test.closes) << test.button;
        EXPECT_EQ(ReadFile(path), test.fileAfter) << test.button;
        // After Cancel the document is still open, so it is removed before the next case opens its
        // own.
        if (document)
            delete document.data();
    }
}

TEST_F(Documents, QuittingWithOneEditedDocumentAsksAboutItAndCancelKeepsRunning)
{
    QPointer<AppKit::Document> document = controller.openUntitledDocumentAndDisplay(true, nullptr);
    document->updateChangeCount(AppKit::Document::ChangeDone);
    bool answered = false;
    // Starts as true, so that the false checked below can only have come from the callback.
    bool mayQuit = true;
    controller.reviewUnsavedDocuments(QStringLiteral("Quit"), true, [&](bool shouldTerminate) {
        answered = true;
        mayQuit = shouldTerminate;
    });
    EXPECT_TRUE(kittest::PressAlertButton("Cancel"));
    ASSERT_TRUE(kittest::WaitFor([&] { return answered; }));
    EXPECT_FALSE(mayQuit);
    EXPECT_TRUE(document);
}

TEST_F(Documents, AutosaveWritesEditsAsideAndSavingRemovesThem)
{
    const QString path = WriteFile("auto.txt", "saved");
    auto* document = static_cast<TextDocument*>(controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, nullptr));
    ASSERT_NE(document, nullptr);
    // Success does not mean that a file was written: with no edits autosaving answers true and
    // leaves the URL empty.
    EXPECT_TRUE(document->autosaveDocument(nullptr));
    EXPECT_TRUE(document->autosavedContentsFileURL().isEmpty()) << "nothing changed, nothing written";
    document->text = "draft";
    document->updateChangeCount(AppKit::Document::ChangeDone);
    ASSERT_TRUE(document->autosaveDocument(nullptr));
    // The path is kept now, because the file's absence is checked after the save that removes it.
    const QString aside = document->autosavedContentsFileURL().toLocalFile();
    EXPECT_EQ(ReadFile(aside), "draft");
    EXPECT_EQ(ReadFile(path), "saved");
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(document->saveToURL(document->fileURL(), {}, AppKit::SaveOperation::Save, nullptr));
    EXPECT_FALSE(QFile::exists(aside));
}

// An autosave enters the record of autosaved documents under this process. At a launch the
// documents of a process that no longer runs come back, edited, with their autosaved contents;
// those of a process that still runs stay its own, and entries that name nothing usable (or a
// record that is no list at all) are passed over.
TEST_F(Documents, AutosavedDocumentsOfAProgramThatEndedComeBack)
{
    const auto bundle = testsupport::MakeScratchFolder("bundle") / "Kit.app";
    testsupport::WriteFileBytes(bundle / "Contents/Info.plist",
                                "<plist><dict><key>CFBundleIdentifier</key><string>test.autosave.kit</string></dict></plist>");
    const auto savedBundle = Foundation::Bundle::MainBundle();
    // The record file is named after the main bundle's identifier, here test.autosave.kit.plist. A
    // bundle made for this test therefore gives it a record of its own.
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QString::fromStdString(bundle.string())));
    const auto restoreBundle = qScopeGuard([&] { Foundation::Bundle::SetMainBundle(savedBundle); });
    const QString record = AppKit::AutosaveRecord::Folder() + QStringLiteral("/test.autosave.kit.plist");

    const QString path = WriteFile("crashed.txt", "saved");
    auto* document = static_cast<TextDocument*>(controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, nullptr));
    ASSERT_NE(document, nullptr);
    document->text = "draft";
    document->updateChangeCount(AppKit::Document::ChangeDone);
    ASSERT_TRUE(document->autosaveDocument(nullptr));
    const QString aside = document->autosavedContentsFileURL().toLocalFile();
    QVariant written;
    ASSERT_EQ(Foundation::ReadPropertyListFile(record, written), noErr);
    ASSERT_EQ(written.toList().size(), 1);
    // The real entry serves as a pattern for the made-up ones, which keep its file and autosaved
    // contents and differ in the process they name.
    const QVariantMap own = written.toList().constFirst().toMap();
    EXPECT_EQ(own.value("fileURL").toString(), QUrl::fromLocalFile(path).toString());
    EXPECT_EQ(own.value("processIdentifier").toLongLong(), QCoreApplication::applicationPid());

    // The document's process ends without closing it (its entry now names a process that has
    // ended); another copy of the program still runs with a document of its own.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForFinished());
    QVariantMap abandoned = own;
    abandoned.insert("processIdentifier", qint64(ended.processId()));
    QVariantMap running = own;
    // The parent process is sure to be a different one from this. Its number and start time are
    // set together so that the entry describes one real process.
    running.insert("processIdentifier", qint64(::getppid()));
    running.insert("processStartTime", Processes::Registry::StartTime(::getppid()));
    const QVariantMap outside{{"autosavedContentsLocation", QVariantMap{{"_NSAlias", QByteArray("not an alias")}}}};
    controller.removeDocument(document);
    delete document;
    // Written after the document is deleted, so whatever that did to the record is replaced. Of
    // the four entries only the abandoned one may be reopened: one belongs to a running process,
    // one has a broken alias and one is a plain string.
    ASSERT_EQ(Foundation::WritePropertyListFile(record, QVariantList{abandoned, running, outside, QStringLiteral("no entry")}), noErr);

    ASSERT_EQ(controller.reopenAutosavedDocuments(), 1);
    ASSERT_EQ(controller.documents().size(), 1);
    auto* back = static_cast<TextDocument*>(controller.documents().constFirst());
    EXPECT_EQ(back->text, "draft");
    EXPECT_EQ(back->fileURL(), QUrl::fromLocalFile(path));
    EXPECT_TRUE(back->isDocumentEdited());
    // The document goes on using the same autosaved file, which is what lets the later save remove
    // it.
    EXPECT_EQ(back->autosavedContentsFileURL().toLocalFile(), aside);
    EXPECT_EQ(ReadFile(path), "saved");
    ASSERT_EQ(Foundation::ReadPropertyListFile(record, written), noErr);
    QList<qint64> keepers;
    for (const QVariant& entry : written.toList())
        keepers.append(entry.toMap().value("processIdentifier").toLongLong());
    // The parent's entry stays and the reopened document is entered anew under this process, in
    // that order. An unusable entry left in the record would show here as an extra 0, since it has
    // no process number.
    EXPECT_EQ(keepers, (QList<qint64>{qint64(::getppid()), QCoreApplication::applicationPid()}));

    // Saved, its autosaved copy and its entry go; a record that is no list reopens nothing.
    ASSERT_TRUE(back->saveToURL(back->fileURL(), {}, AppKit::SaveOperation::Save, nullptr));
    EXPECT_FALSE(QFile::exists(aside));
    testsupport::WriteFileBytes(record.toStdString(), "damaged");
    EXPECT_EQ(controller.reopenAutosavedDocuments(), 0);
    EXPECT_EQ(controller.documents().size(), 1);
}

}  // namespace
