// The checks on the road from a file to an open script window, through the program's own
// document controller and script documents, with the alerts answered by clicking their real
// buttons: a script in the Trash is refused, and a compiled script whose display would start
// applications asks first (TextPad, installed and not running, as the application).
#include "ShellFixture.h"

#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/WindowController.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/UserDefaults.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ComponentBundles.h"
#include "support/PanelAnswerer.h"
#include "support/ScratchFolder.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

const QString kTellTextPad = QStringLiteral("tell application \"TextPad\"\n\tget name of document 1\nend tell\n");

class ScriptOpenChecks : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        testsupport::InstallComponentBundles();
    }

    void SetUp() override
    {
        folder = testsupport::MakeScratchFolder("opening");
        shell = std::make_unique<shelltest::Shell>();
        // The alerts of these tests are the real ones, answered with the mouse.
        AppKit::Alert::setTestHook({});
        auto& defaults = Foundation::UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(QStringLiteral("PrefConfirmAppLaunchOnOpen"));
        defaults.removeObjectForKey(QStringLiteral("PrefConfirmAppLaunchOnOpenIgnored"));
    }

    void TearDown() override
    {
        shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppKit::Document* Open(const QString& path, QString* error = nullptr)
    {
        QString reason;
        AppKit::Document* document =
            shell->documents()->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, &reason);
        if (error)
            *error = reason;
        return document;
    }

    // A compiled script that talks to TextPad, saved by the program (its saved source kept
    // beside it) or, with `keepSource` false, as the stored script's bytes alone.
    QString SaveCompiledScript(const QString& name, bool keepSource)
    {
        auto* document = new ScriptDocument;
        document->setDontLoadDefaults(true);
        document->setSourceString(kTellTextPad);
        EXPECT_TRUE(document->ensureCompiled(false, false));
        const QString path = QString::fromStdString((folder / name.toStdString()).string());
        QString error;
        if (keepSource) {
            EXPECT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), QString(), AppKit::SaveOperation::SaveAs, &error))
                << error.toStdString();
        } else {
            const QByteArray stored = document->dataOfType(QString(), &error);
            EXPECT_FALSE(stored.isEmpty()) << error.toStdString();
            testsupport::WriteFileBytes(path.toStdString(), stored.toStdString());
        }
        delete document;
        return path;
    }

    ScriptDocument* OpenedScript(const QString& path) const
    {
        return qobject_cast<ScriptDocument*>(shell->documents()->documentForURL(QUrl::fromLocalFile(path)));
    }

    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    fs::path folder;
    std::unique_ptr<shelltest::Shell> shell;
};

}  // namespace

// A script inside the Trash (here one folder down in it) is refused with the Trash alert and
// nothing else: no document, no second alert, the file as it was and the open request
// forgotten. Taken out of the Trash, the same file opens.
TEST_F(ScriptOpenChecks, AScriptInTheTrashIsRefusedWithTheTrashAlertAlone)
{
    const fs::path trash = Files::FolderPathForType(kUserDomain, kTrashFolderType);
    fs::create_directories(trash / "Old Scripts");
    const QString trashed = QString::fromStdString((trash / "Old Scripts" / "Thrown Away.applescript").string());
    testsupport::WriteFileBytes(trashed.toStdString(), "return \"kept\"\n");
    const qsizetype documentsBefore = shell->documents()->documents().size();

    {
        testsupport::PanelAnswerer clicker(QStringLiteral("OK"));
        QString error = QStringLiteral("unset");
        EXPECT_EQ(Open(trashed, &error), nullptr);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(clicker.seen.size(), 1u);
        const testsupport::PanelSeen& alert = clicker.seen.front();
        EXPECT_EQ(alert.title, QStringLiteral("The file is in the Trash."));
        EXPECT_TRUE(alert.text.contains(QStringLiteral("Thrown Away"))) << alert.text.toStdString();
        EXPECT_EQ(alert.icon, QMessageBox::Critical);
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
    }
    EXPECT_EQ(shell->documents()->documents().size(), documentsBefore);
    EXPECT_FALSE(ScriptDocumentBase::openingDocumentURLs().contains(QUrl::fromLocalFile(trashed)));
    EXPECT_EQ(Bytes(trashed), QByteArray("return \"kept\"\n"));

    const QString restored = QString::fromStdString((folder / "Thrown Away.applescript").string());
    ASSERT_TRUE(QFile::rename(trashed, restored));
    testsupport::PanelAnswerer clicker(QStringLiteral("OK"));
    ScriptDocument* script = qobject_cast<ScriptDocument*>(Open(restored));
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(clicker.seen.empty());
    EXPECT_TRUE(script->sourceString().contains(QStringLiteral("return \"kept\"")));
}

// Opening a compiled script that would start TextPad asks first. Continue shows the script,
// Cancel opens nothing and says nothing more, Open As Text shows the source saved beside the
// script, uncompiled; a script without saved source gets no Open As Text. With the setting
// off, with TextPad on the list of applications never asked about, and with TextPad running,
// the script opens without a question.
TEST_F(ScriptOpenChecks, ACompiledScriptThatWouldStartAnApplicationAsksFirst)
{
    dictionarytest::TextPadProcess textPad;  // installed, not running
    const QString withSource = SaveCompiledScript(QStringLiteral("Uses TextPad.scpt"), true);
    const QString bare = SaveCompiledScript(QStringLiteral("Bare TextPad.scpt"), false);
    const QByteArray savedBytes = Bytes(withSource);
    const QStringList threeButtons{QStringLiteral("Continue"), QStringLiteral("Cancel"), QStringLiteral("Open As Text")};

    struct Case {
        const char* name;
        QString path;
        const char* answer;
        QStringList buttons;  // empty: no question
        bool opens;
        bool compiled;
    } cases[] = {
        {"continue", withSource, "Continue", threeButtons, true, true},
        {"cancel", withSource, "Cancel", threeButtons, false, false},
        {"open as text", withSource, "Open As Text", threeButtons, true, false},
        {"no saved source", bare, "Continue", {QStringLiteral("Continue"), QStringLiteral("Cancel")}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::PanelAnswerer clicker(QString::fromLatin1(c.answer));
        QString error;
        AppKit::Document* opened = Open(c.path, &error);
        ASSERT_EQ(clicker.seen.size(), 1u);
        const testsupport::PanelSeen& alert = clicker.seen.front();
        EXPECT_EQ(alert.buttons, c.buttons);
        EXPECT_TRUE(alert.text.contains(QFileInfo(c.path).completeBaseName())) << alert.text.toStdString();
        EXPECT_TRUE(alert.text.contains(QStringLiteral("TextPad"))) << alert.text.toStdString();
        EXPECT_TRUE(alert.text.contains(QStringLiteral("this application"))) << alert.text.toStdString();
        ScriptDocument* script = OpenedScript(c.path);
        EXPECT_EQ(opened != nullptr, c.opens) << error.toStdString();
        EXPECT_EQ(script != nullptr, c.opens);
        EXPECT_FALSE(ScriptDocumentBase::openingDocumentURLs().contains(QUrl::fromLocalFile(c.path)));
        if (!c.opens) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        } else if (script) {
            EXPECT_TRUE(script->sourceString().contains(QStringLiteral("get name of document 1")))
                << script->sourceString().toStdString();
            EXPECT_EQ(script->isCompiled(), c.compiled);
            if (!c.compiled) {
                EXPECT_EQ(script->scriptModel()->scriptID(), kOSANullScript);
            }
            ASSERT_FALSE(script->windowControllers().isEmpty());
            script->updateChangeCount(AppKit::Document::ChangeCleared);
            script->close();
        }
        EXPECT_EQ(Bytes(withSource), savedBytes);
    }

    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    const auto opensWithoutQuestion = [&](const char* name) {
        SCOPED_TRACE(name);
        testsupport::PanelAnswerer clicker(QStringLiteral("Cancel"));
        ScriptDocument* script = qobject_cast<ScriptDocument*>(Open(withSource));
        EXPECT_TRUE(clicker.seen.empty());
        ASSERT_NE(script, nullptr);
        EXPECT_TRUE(script->isCompiled());
        script->close();
    };
    defaults.setObject(QStringLiteral("PrefConfirmAppLaunchOnOpen"), false);
    opensWithoutQuestion("setting off");
    defaults.removeObjectForKey(QStringLiteral("PrefConfirmAppLaunchOnOpen"));
    defaults.setObject(QStringLiteral("PrefConfirmAppLaunchOnOpenIgnored"), QStringLiteral("org.traceleaf.TextPad"));
    opensWithoutQuestion("never asked about");
    defaults.removeObjectForKey(QStringLiteral("PrefConfirmAppLaunchOnOpenIgnored"));
    textPad.Start();
    opensWithoutQuestion("running");
}
