// Scripts owned by another application: the program's 'edit' handlers open them in this
// process, and a real owner process (tests/support/ScriptOwnerHelper) takes them back when
// they are saved and hears when they close.
#include "Application/AppleEventHandlers.h"
#include "support/ProgramObjects.h"
#include "Application/MainController.h"
#include "ScriptDocument/ExternalScriptDocument.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptWindowToolbar.h"

#include "support/ScratchFolder.h"
#include "support/ScriptOwner.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppKit/Toolbar.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/MainThread.h"
#include "MacToolboxLib/CAEDesc.h"
#include "Scripting/Scripting.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Each test plays another application: it builds an Apple event carrying a ScriptOwner's address,
// runs it through the program's handlers in this process, then drives the resulting document and
// reads back what the owner process logged. Alerts are caught by a hook that records their text
// and replies with `answer`, so a test sets `answer` before the step that may ask. Documents are
// collected in `documents`, which TearDown uses to close and delete them.
class ExternalScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::StartProgramObjects();
        // Adjacent literals are joined at compile time, so TRACELEAF_TEST_DATA has to be a string
        // literal. The path leads from the test data to the definition in the source tree, so the
        // tests read the same file that is kept with the program's resources.
        Scripting::SuiteRegistry::shared().loadDefinition(
            QStringLiteral(TRACELEAF_TEST_DATA "/../../Sources/Resources/Traceleaf.sdef"));
        ASSERT_EQ(InstallAppleEventHandlers(gMainController), noErr);
    }

    void SetUp() override
    {
        folder = testsupport::MakeScratchFolder("owners");
        // The hook reads `answer` when an alert comes up, not when it is installed, so a test can
        // change it between two closes. Title and detail are joined as "title | detail", the form
        // that the failed save test compares against.
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText() + QStringLiteral(" | ") + alert.informativeText();
            return answer;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to be gone before the fixture is destroyed.
        AppKit::Alert::setTestHook(nullptr);
        for (auto& document : documents)
            if (document)
                document->close();
        // Deletions requested with deleteLater wait for an event loop, which need not run again
        // here. Sending them now clears the QPointers of documents already on their way out, so
        // the loop below deletes just those still alive, and deleting a null pointer does nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto& document : documents)
            delete document.data();
    }

    // Hands `script` to the program as `owner` would: 'edit'/'EDIT' with the owner as the
    // sender the transport vouches for.
    NOMExternalScriptDocument* EditData(const testsupport::ScriptOwner& owner, const QString& script, bool notifyClosed)
    {
        CAEDesc event;
        // The target is null because the event is not sent anywhere: Open passes it straight to
        // AEProcessAppleEvent.
        FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("EDIT"), nullptr, kAutoGenerateReturnID,
                                     kAnyTransactionID, &event));
        CAEDesc text, id, notify;
        text.SetString(script);
        // The owner gets this id back with a saved script, which is how the save test knows that
        // the right script was returned.
        id.SetString(QStringLiteral("rule-7"));
        AEPutParamDesc(&event, keyDirectObject, &text);
        AEPutParamDesc(&event, FOUR_CHAR_CODE("ASid"), &id);
        // Despite its name, `yes` holds notifyClosed and may be false. It is a variable because
        // AEPutParamPtr needs an address to copy from, and the same value goes into both 'ASnc'
        // and 'ASna'.
        const Boolean yes = notifyClosed;
        AEPutParamPtr(&event, FOUR_CHAR_CODE("ASnc"), typeBoolean, &yes, sizeof yes);
        AEPutParamPtr(&event, FOUR_CHAR_CODE("ASna"), typeBoolean, &yes, sizeof yes);
        const CAEDesc address = owner.Address();
        // The event does not travel between processes, so no transport fills in the sender.
        // Putting the owner's address here makes the owner, not this test process, the sender that
        // the handlers see.
        AEPutAttributeDesc(&event, keyOriginalAddressAttr, &address);
        return Open<NOMExternalScriptDocument>(event);
    }

    // Dispatches the event and turns the object specifier in the reply into a live document. The
    // result is null if the handler fails, if the reply does not lead to exactly one object, or if
    // that object is not a Document, so callers assert on it before use.
    template <class Document>
    Document* Open(const CAEDesc& event)
    {
        CAEDesc reply;
        FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply));
        const OSErr status = AEProcessAppleEvent(&event, &reply);
        if (status != noErr) {
            // ASSERT macros cannot be used in a function that returns a value, so the failure is
            // recorded and null returned. The alerts caught so far are added because they may
            // explain the status.
            ADD_FAILURE() << "the edit request failed: " << status << " " << alerts.join(QLatin1Char('|')).toStdString();
            return nullptr;
        }
        // The reply names the new document.
        CAEDesc specifier;
        QList<QObject*> objects;
        if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &specifier) != noErr
            || Scripting::ObjectsByEvaluatingSpecifier(specifier, objects) != noErr || objects.size() != 1)
            return nullptr;
        auto* document = qobject_cast<Document*>(objects.first());
        // After a failed cast this appends a null entry, which TearDown skips.
        documents.append(document);
        return document;
    }

    // The source of stored script data, read back by a document of our own.
    QString SourceOf(const CAEDesc& data)
    {
        // Saved data is compiled, so it is loaded into a second document and compared as source
        // text. The reader joins `documents` so that TearDown disposes of it too.
        auto* reader = new ScriptDocument;
        documents.append(reader);
        reader->setScript(data);
        return reader->sourceString();
    }

    // The owner's item of the document's toolbar; null when it has none.
    static AppKit::ToolbarItem* OwnerItem(ExternalScriptDocument* document)
    {
        // The toolbar is used without a null check, so the document must already have its windows
        // and toolbar.
        for (AppKit::ToolbarItem* item : document->windowToolbarPart().toolbar()->items())
            if (item->identifier() == QStringLiteral("scriptDocumentToolbar.ownerApplication"))
                return item;
        return nullptr;
    }

    // Asks the document whether it may close; the answer.
    static std::optional<bool> AskToClose(ExternalScriptDocument* document)
    {
        // The answer is shared with the callback because the wait may give up first; a late
        // callback then still writes to live memory instead of a dead stack variable.
        auto answer = std::make_shared<std::optional<bool>>();
        document->canCloseDocument([answer](bool close) { *answer = close; });
        // A question sheet's answer comes after the call has returned.
        for (int wait = 0; wait < 500 && !answer->has_value(); ++wait)
            QTest::qWait(20);
        // Still empty if no answer came in about 10 seconds (500 waits of 20 ms), so callers can
        // tell silence from a refusal, which is false.
        return *answer;
    }

    fs::path folder;
    // QPointer entries turn null when a document is deleted elsewhere, for example after its
    // close, so TearDown does not touch a dead object.
    QList<QPointer<ScriptDocumentBase>> documents;
    QStringList alerts;
    // gtest builds a new fixture for each test, so a changed answer does not carry over to the
    // next one.
    int answer = AppKit::AlertDefaultReturn;
};

}  // namespace

TEST_F(ExternalScripts, SaveSendsTheCompiledScriptBackAndCloseTellsTheOwner)
{
    testsupport::ScriptOwner owner(folder, "Mailer", "");
    ASSERT_TRUE(owner.Ready());
    NOMExternalScriptDocument* document = EditData(owner, QStringLiteral("return 1"), true);
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->isEditable());
    // The owner's toolbar item names the owner's application.
    ASSERT_NE(document->windowToolbarPart().toolbar(), nullptr);
    EXPECT_EQ(document->windowToolbarPart().toolbar()->identifier(), QStringLiteral("ExternalScriptDocumentToolbar"));
    AppKit::ToolbarItem* ownerItem = OwnerItem(document);
    ASSERT_NE(ownerItem, nullptr);
    EXPECT_TRUE(ownerItem->label().startsWith(QStringLiteral("Mailer"))) << ownerItem->label().toStdString();
    EXPECT_TRUE(ownerItem->isEnabled());

    document->setSourceString(QStringLiteral("return 2 + 3"));
    document->saveDocument(nullptr);
    const testsupport::ScriptOwner::Received saved = owner.Last();
    EXPECT_EQ(saved.log, QStringLiteral("EDsv\n"));
    EXPECT_EQ(saved.id, QStringLiteral("rule-7"));
    EXPECT_TRUE(SourceOf(saved.data).contains(QStringLiteral("return 2 + 3")));
    // The edited mark may be cleared only once events have run, so this waits for it. The close
    // below depends on it: a document still marked as edited would ask first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document->isDocumentEdited(); }));

    // Unedited, the close goes on at once; the owner hears of it.
    EXPECT_EQ(AskToClose(document), std::optional<bool>(true));
    // The log accumulates: the save's EDsv line is still there, followed by the notice of the
    // close.
    EXPECT_EQ(owner.Last().log, QStringLiteral("EDsv\nEDcl\n"));
    // The hook would quietly answer an unexpected question with the default button, so an empty
    // list is the proof that neither the save nor the close asked anything.
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ExternalScripts, TheOwnerButtonHasAPictureBeforeAnOwnerIsKnown)
{
    // A script handed over for debugging has no owner until the request names one.
    auto* document = new ExternalScriptDocument(true);
    documents.append(document);
    // No event opened this document, so its windows, and with them the toolbar, are made by hand.
    document->makeWindowControllers();
    document->showWindows();
    ASSERT_NE(document->windowToolbarPart().toolbar(), nullptr);
    AppKit::ToolbarItem* ownerItem = OwnerItem(document);
    ASSERT_NE(ownerItem, nullptr);
    EXPECT_EQ(ownerItem->label(), QStringLiteral("Owner"));
    EXPECT_FALSE(ownerItem->image().isNull());
}

TEST_F(ExternalScripts, SavingToAnOwnerThatIsGoneOrDeafSaysSoAndKeepsTheEdits)
{
    // The two ways a save can fail: an owner whose process has ended, and one still running that
    // does not respond to the save. Each has its own message.
    const struct {
        const char* mode;
        bool kill;
        const char* message;
    } cases[] = {
        {"", true, "Cannot save document because the client application is no longer running."},
        {"no-save", false, "Cannot save document because the application Mailer is not responding."},
    };
    for (const auto& c : cases) {
        testsupport::ScriptOwner owner(folder, "Mailer", c.mode);
        ASSERT_TRUE(owner.Ready());
        NOMExternalScriptDocument* document = EditData(owner, QStringLiteral("return 1"), false);
        ASSERT_NE(document, nullptr);
        document->setSourceString(QStringLiteral("return 4"));
        // The owner is killed only after the document is open, so the opening succeeds and just
        // the save meets a dead process.
        if (c.kill)
            owner.Kill();
        alerts.clear();
        document->saveDocument(nullptr);
        EXPECT_EQ(alerts.join(QLatin1Char('\n')).toStdString(), std::string("Cannot Save Document | ") + c.message);
        // A successful save may clear the edited mark only after events have run, so events are
        // given a moment before checking that the mark is still set.
        QTest::qWait(20);
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_TRUE(document->sourceString().contains(QStringLiteral("return 4")));
    }
}

TEST_F(ExternalScripts, AnOwnerRefusingTheCloseNoticeDoesNotHoldTheCloseUp)
{
    testsupport::ScriptOwner owner(folder, "Mailer", "refuse-close");
    ASSERT_TRUE(owner.Ready());
    NOMExternalScriptDocument* document = EditData(owner, QStringLiteral("return 1"), true);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(AskToClose(document), std::optional<bool>(true));
    // The logged EDcl shows that the notice did reach the owner, so the close went on despite a
    // refusal and not because nothing was sent.
    EXPECT_EQ(owner.Last().log, QStringLiteral("EDcl\n"));

    // Without 'ASnc' the owner is not told.
    testsupport::ScriptOwner quiet(folder, "Quiet", "");
    ASSERT_TRUE(quiet.Ready());
    NOMExternalScriptDocument* unnoticed = EditData(quiet, QStringLiteral("return 1"), false);
    ASSERT_NE(unnoticed, nullptr);
    EXPECT_EQ(AskToClose(unnoticed), std::optional<bool>(true));
    EXPECT_EQ(quiet.Last().log, QString());
}

TEST_F(ExternalScripts, AnEditedCloseAsksAndSaveSendsTheScriptBeforeClosing)
{
    testsupport::ScriptOwner owner(folder, "Mailer", "");
    ASSERT_TRUE(owner.Ready());
    NOMExternalScriptDocument* document = EditData(owner, QStringLiteral("return 1"), true);
    ASSERT_NE(document, nullptr);
    document->setSourceString(QStringLiteral("return 9"));

    answer = AppKit::AlertOtherReturn;  // Cancel
    EXPECT_EQ(AskToClose(document), std::optional<bool>(false));
    EXPECT_EQ(owner.Last().log, QString());
    // Cancel has to end the closing state as well; the same document is asked to close again
    // below.
    EXPECT_FALSE(document->saving().isClosingDocument());

    answer = AppKit::AlertDefaultReturn;  // Save
    EXPECT_EQ(AskToClose(document), std::optional<bool>(true));
    const testsupport::ScriptOwner::Received received = owner.Last();
    // The order matters: the script has to reach the owner before the notice that the document is
    // closed.
    EXPECT_EQ(received.log, QStringLiteral("EDsv\nEDcl\n"));
    EXPECT_TRUE(SourceOf(received.data).contains(QStringLiteral("return 9")));
}

TEST_F(ExternalScripts, AScriptOfAnOwnersObjectIsFetchedAndSetBack)
{
    testsupport::ScriptOwner owner(folder, "Pad", "", "on run\n  return 11\nend run");
    ASSERT_TRUE(owner.Ready());
    CAEDesc event, null, one, object;
    // This is 'edit'/'edit', not the 'edit'/'EDIT' of EditData: the event carries a reference to
    // an object in the owner instead of script text, so the program has to fetch the script
    // itself.
    FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("edit"), FOUR_CHAR_CODE("edit"), nullptr, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event));
    const SInt32 first = 1;
    FailOSErr(AECreateDesc(typeSInt32, &first, sizeof first, &one));
    // Describes document 1 of the null container, which stands for the application that resolves
    // the reference. Passing false leaves `null` and `one` to their own variables instead of
    // having the call dispose of them.
    FailOSErr(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), &null, formAbsolutePosition, &one, false, &object));
    AEPutParamDesc(&event, keyDirectObject, &object);
    const Boolean yes = true;
    AEPutParamPtr(&event, FOUR_CHAR_CODE("ASna"), typeBoolean, &yes, sizeof yes);
    const CAEDesc address = owner.Address();
    AEPutAttributeDesc(&event, keyOriginalAddressAttr, &address);
    OMExternalScriptDocument* document = Open<OMExternalScriptDocument>(event);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->sourceString().contains(QStringLiteral("return 11")));
    // The owner is the script's default target.
    EXPECT_TRUE(document->hasDefaultTarget());

    document->setSourceString(QStringLiteral("on run\n  return 12\nend run"));
    document->saveDocument(nullptr);
    const testsupport::ScriptOwner::Received received = owner.Last();
    // getd comes from opening the document and setd from saving it.
    EXPECT_EQ(received.log, QStringLiteral("getd\nsetd\n"));
    EXPECT_TRUE(SourceOf(received.data).contains(QStringLiteral("return 12")));

    // Revert installs the owner's script again.
    document->setSourceString(QStringLiteral("return 0"));
    document->revertDocumentToSaved(nullptr);
    // The text expected back is the 11 the document was opened with, not the 12 just saved.
    EXPECT_TRUE(document->sourceString().contains(QStringLiteral("return 11")));
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(ExternalScripts, WritingToAFileLeavesTheDocumentItsOwners)
{
    testsupport::ScriptOwner owner(folder, "Mailer", "");
    ASSERT_TRUE(owner.Ready());
    NOMExternalScriptDocument* document = EditData(owner, QStringLiteral("return 1"), false);
    ASSERT_NE(document, nullptr);
    document->setSourceString(QStringLiteral("return 5"));
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString((folder / "copy.scpt").string()));
    QString error;
    // The second pass writes over the file left by the first. After both, the document still has
    // no file URL and stays edited, because a file copy does not count as giving the script back
    // to its owner.
    for (const auto operation : {AppKit::SaveOperation::Save, AppKit::SaveOperation::SaveAs}) {
        ASSERT_TRUE(document->saveToURL(file, QString(), operation, &error)) << error.toStdString();
        EXPECT_TRUE(QFile::exists(file.toLocalFile()));
        EXPECT_TRUE(document->fileURL().isEmpty());
        EXPECT_TRUE(document->isDocumentEdited());
    }
    // Save As is never offered.
    struct Item : AppKit::ValidatedItem {
        QString name;
        Kind kind() const override { return Kind::MenuItem; }
        QString action() const override { return name; }
        QObject* itemObject() override { return nullptr; }
    } saveAs, save;
    saveAs.name = QStringLiteral("saveDocumentAs:");
    save.name = QStringLiteral("saveDocument:");
    EXPECT_FALSE(document->validateMenuItem(saveAs));
    EXPECT_TRUE(document->validateMenuItem(save));
}

// A script handed over for debugging as source text: the document made for it belongs to the
// requester, is named as its window and starts unchanged.
TEST_F(ExternalScripts, AScriptHandedOverForDebuggingIsTheRequestersAndUnchanged)
{
    testsupport::ScriptOwner owner(folder, "Mailer", "");
    ASSERT_TRUE(owner.Ready());
    CAEDesc event, reply, id, script;
    FailOSErr(AECreateAppleEvent(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("DBUG"), nullptr, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event));
    id.SetString(QStringLiteral("debug-1"));
    script.SetString(QStringLiteral("return 5"));
    AEPutParamDesc(&event, FOUR_CHAR_CODE("DSID"), &id);
    AEPutParamDesc(&event, FOUR_CHAR_CODE("DCPT"), &script);
    const CAEDesc address = owner.Address();
    AEPutAttributeDesc(&event, keyOriginalAddressAttr, &address);
    FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply));
    ASSERT_EQ(AEProcessAppleEvent(&event, &reply), noErr);

    QPointer<ExternalScriptDocument> document;
    // The document is not taken from the reply here but looked for among the open documents, for
    // up to 30 seconds. Waiting for the "(Debugging)" ending as well keeps the checks below from
    // running before the document has its name.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (AppKit::Document* each : AppKit::DocumentController::shared()->documents())
            if (auto* external = qobject_cast<ExternalScriptDocument*>(each); external && external->isDebugging())
                document = external;
        return document && document->displayName().endsWith(QStringLiteral("(Debugging)"));
    }, 30000));
    // This document did not come through Open, so it has to be registered here for TearDown to
    // close it.
    documents.append(document.data());
    EXPECT_EQ(document->displayName(), QStringLiteral("Mailer (Debugging)"));
    EXPECT_FALSE(document->isDocumentEdited());
    // Compares just the descriptor types, not the address bytes; the toolbar label below ties the
    // document to this particular owner.
    EXPECT_EQ(document->ownerApplication().GetType(), address.GetType());
    AppKit::ToolbarItem* ownerItem = OwnerItem(document);
    ASSERT_NE(ownerItem, nullptr);
    EXPECT_TRUE(ownerItem->label().startsWith(QStringLiteral("Mailer"))) << ownerItem->label().toStdString();
}
