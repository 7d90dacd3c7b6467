// Saving script documents through the real script-file classes into a scratch folder and
// reading the files back: the six kinds, the save panel's choices, Save To, autosave (copies
// private to the user), revert, backups, the run-only export, Save As Text, closing, and
// writes that fail half-way (a child process saving under a file-size limit, a folder that is
// gone), the permissions and group every save over an item keeps; what the preview and
// metadata plug-ins find in saved files.

#include "Application/MainController.h"
#include "support/MainLoop.h"
#include "support/ProgramObjects.h"
#include "ScriptDocument/LibraryItem.h"
#include "ScriptDocument/ScriptExporter.h"
#include "ScriptDocument/SavePanelAccessory.h"
#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptDocument/ScriptLibraries.h"

#include "storage/ScriptFileKind.h"

#include "languages/ApplicationModel.h"
#include "services/ApplicationResources.h"

#include "MacToolboxLib/CFileSpec.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/AutosaveRecord.h"
#include "Files/Folders.h"
#include "Files/Resources.h"
#include "AppKit/WindowController.h"
#include "AppKit/DocumentController.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/FinderInfo.h"
#include "TCLClasses/CResFile.h"
#include "Foundation/Bundle.h"
#include "Foundation/MainThread.h"
#include "MacToolboxLib/Applications.h"
#include "Processes/LaunchServices.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"

#include "ScratchFolder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kChildSaveVariable = "TRACELEAF_SAVE_CHILD_FILE";

void InstallComponents()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    testsupport::InstallAndScanComponents();
    // Applets are made from the applet templates of the program's resource file and, as
    // bundles, from the skeleton in the platform root.
    testsupport::InstallAppletSkeleton();
    FSRef ref;
    ResFileRefNum resources = kResFileNotOpened;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(TRACELEAF_APPLICATION_RESOURCES), &ref, nullptr) == noErr &&
        FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, &resources) == noErr)
        SaveApplicationResFile();
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ScriptFileKind KindOnDisk(const QString& path)
{
    try {
        return GetScriptFileKind(CFileSpec(QUrl::fromLocalFile(path)));
    } catch (long) {
        return ScriptFileKind(0);
    }
}

using testsupport::RunMainLoopUntil;

// Whether stored bytes hold the test script's source text (in any of the encodings a stored
// script may use).
// What the command-line host makes of a script file: its exit status and what it printed.
std::pair<int, std::string> RunInHost(const QString& path)
{
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(OSASCRIPT_HOST), {path});
    if (!host.waitForFinished(60000))
        return {-1, "(the host did not end)"};
    return {host.exitCode(), host.readAll().trimmed().toStdString()};
}

bool HoldsSource(const QByteArray& bytes)
{
    const QString text = QStringLiteral("return x + 2");
    const QByteArray utf16le(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray utf16be;
    for (const QChar c : text)
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return bytes.contains(text.toUtf8()) || bytes.contains(utf16le) || bytes.contains(utf16be);
}

const QString kSource = QStringLiteral("on run\n\tset x to 1\n\treturn x + 2\nend run\n");

}  // namespace

class ScriptDocumentSaveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        if (!AppKit::Application::shared())
            new AppKit::Application;
        InstallComponents();
        if (!gMainController)
            new MainController;
    }

    void SetUp() override
    {
        answer = 1000;
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts << alert.messageText() + QLatin1Char('|') + alert.informativeText();
            return answer;
        });
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = QString::fromStdString((testsupport::ScratchRoot() / "saves" / info->name()).string());
        fs::remove_all(folder.toStdString());
        fs::create_directories(folder.toStdString());
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefKeepBackupFiles"));
        Foundation::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PrefRunOnlyNameFormat"));
    }

    void TearDown() override
    {
        AppKit::Alert::setTestHook(nullptr);
        for (auto& document : documents)
            delete document.data();
    }

    ScriptDocument* OpenDocument(const QString& source, const QString& path = {})
    {
        auto* document = new ScriptDocument;
        documents.append(document);
        document->setDontLoadDefaults(true);
        if (!path.isEmpty()) {
            QString error;
            EXPECT_TRUE(document->readFromURL(QUrl::fromLocalFile(path), QStringLiteral("ScriptDocument"), &error))
                << error.toStdString();
            document->setFileURL(QUrl::fromLocalFile(path));
        }
        document->makeWindowControllers();
        document->showWindows();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(document->windowControllers().value(0)->window()));
        if (!source.isNull()) {
            document->setSourceString(source);
            document->updateChangeCount(AppKit::Document::ChangeCleared);
        }
        return document;
    }

    // Makes the choices in a save panel of the document, as the user would.
    static void ChooseInSavePanel(ScriptDocument* document, int kind,
                                  const std::function<void(SavePanelAccessory*)>& more = {})
    {
        QFileDialog panel;
        document->prepareSavePanel(&panel, AppKit::SaveOperation::SaveAs);
        auto* accessory = panel.findChild<SavePanelAccessory*>();
        ASSERT_NE(accessory, nullptr);
        accessory->selectKind(kind);
        if (more)
            more(accessory);
    }

    bool SaveAs(ScriptDocument* document, const QString& path)
    {
        QString error;
        const bool saved = document->saveToURL(QUrl::fromLocalFile(path), QString(), AppKit::SaveOperation::SaveAs, &error);
        if (!saved)
            lastError = error;
        return saved;
    }

    QString Path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    QList<QPointer<ScriptDocument>> documents;
    QStringList alerts;
    int answer = 1000;
    QString folder;
    QString lastError;
};

TEST_F(ScriptDocumentSaveTest, EachKindReopensWithTextDescriptionWindowStateAndBreakpoints)
{
    struct Case {
        int kind;
        const char* name;
    };
    const Case cases[] = {
        {kScriptTypeText, "Text.applescript"},       {kScriptTypeDataFork, "Data.scpt"},
        {kScriptTypeResourceFork, "Resource.scpt"}, {kScriptTypeBundle, "Bundle.scptd"},
        {kScriptTypeApplet, "Applet.app"},           {kScriptTypeBundleApplet, "BundleApplet.app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptDocument* document = OpenDocument(kSource);
        const bool applet = c.kind >= kScriptTypeApplet;
        ChooseInSavePanel(document, c.kind, [&](SavePanelAccessory* accessory) {
            if (applet)
                accessory->stayOpen()->setChecked(true);
        });
        if (c.kind != kScriptTypeText) {
            ASSERT_TRUE(document->ensureCompiled(false, false));
        }
        document->setScriptDescription(QStringLiteral("Kept with %1 \u2192 \u65e5\u672c").arg(QLatin1String(c.name)));
        document->editorModel()->setParagraphBP(2, kParagraphBP);
        document->setSelectedRange(10, 15);
        const QString path = Path(QLatin1String(c.name));
        ASSERT_TRUE(SaveAs(document, path)) << lastError.toStdString();
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(int(KindOnDisk(path)), c.kind);
        EXPECT_EQ(document->scriptType(), c.kind);
        EXPECT_EQ(document->fileName(), path);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(document->stayOpen(), applet);
        document->close();

        ScriptDocument* reopened = OpenDocument(QString(), path);
        EXPECT_EQ(reopened->scriptType(), c.kind);
        EXPECT_TRUE(reopened->sourceString().contains(QStringLiteral("return x + 2")))
            << reopened->sourceString().toStdString();
        EXPECT_EQ(reopened->scriptDescription(), QStringLiteral("Kept with %1 \u2192 \u65e5\u672c").arg(QLatin1String(c.name)));
        EXPECT_EQ(reopened->stayOpen(), applet);
        int start = -1, end = -1;
        reopened->selectedRange(start, end);
        EXPECT_EQ(start, 10);
        EXPECT_EQ(end, 15);
        EXPECT_EQ(reopened->editorModel()->paragraphBP(2), kParagraphBP);
        EXPECT_FALSE(reopened->isDocumentEdited());
        // The command-line host runs what the program saved, as the program would.
        EXPECT_EQ(RunInHost(path), std::make_pair(0, std::string("3")));
    }
}

TEST_F(ScriptDocumentSaveTest, ThePanelEnablesTheKindsControlsAndItsNameFollowsTheKind)
{
    using Enabling = SavePanelAccessory::Enabling;
    // line endings, show startup, stay open, 32-bit only, bundled scripts run-only
    const std::pair<int, Enabling> table[] = {
        {1, {true, false, false, false, false}},  {2, {false, false, false, false, false}},
        {3, {false, false, false, false, false}}, {4, {false, false, false, false, true}},
        {5, {false, true, true, false, false}},   {6, {false, true, true, true, true}},
    };
    ScriptDocument* document = OpenDocument(kSource);
    QFileDialog panel;
    panel.selectFile(QStringLiteral("Untitled"));
    document->prepareSavePanel(&panel, AppKit::SaveOperation::SaveAs);
    auto* accessory = panel.findChild<SavePanelAccessory*>();
    ASSERT_NE(accessory, nullptr);
    auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Untitled.scpt"));
    for (const auto& [kind, expected] : table) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(SavePanelAccessory::enablingForKind(kind), expected);
        accessory->selectKind(kind);
        EXPECT_EQ(accessory->lineEndings()->isEnabled(), expected.lineEndings);
        EXPECT_EQ(accessory->showStartup()->isEnabled(), expected.showStartup);
        EXPECT_EQ(accessory->stayOpen()->isEnabled(), expected.stayOpen);
        EXPECT_EQ(accessory->only32Bit()->isEnabled(), expected.only32Bit);
        EXPECT_EQ(document->lastSavePanel().scriptType, kind);
        EXPECT_TRUE(name->text().endsWith(QLatin1Char('.') + document->saving().extensionForScriptType(kind)))
            << name->text().toStdString();
    }
    accessory->selectKind(1);
    EXPECT_EQ(name->text(), QStringLiteral("Untitled.applescript"));
    // A name the user gave another extension keeps it and gains the kind's.
    name->setText(QStringLiteral("notes.v2"));
    accessory->selectKind(4);
    EXPECT_EQ(name->text(), QStringLiteral("notes.v2.scptd"));
    // A box remembers its choice even while the kind disables it.
    accessory->selectKind(6);
    accessory->only32Bit()->setChecked(true);
    accessory->selectKind(2);
    EXPECT_TRUE(document->lastSavePanel().only32Bit);
    // The document's kind changes only with a Save As.
    EXPECT_EQ(document->scriptType(), int(kScriptTypeDataFork));

    // Which kinds an existing file may be saved as again.
    EXPECT_TRUE(document->canSaveAsScriptType(kScriptTypeDataFork));
    const QString upper = Path(QStringLiteral("UPPER.SCPT"));
    ChooseInSavePanel(document, kScriptTypeDataFork);
    ASSERT_TRUE(SaveAs(document, upper));
    EXPECT_TRUE(document->canSaveAsScriptType(kScriptTypeDataFork));
    EXPECT_FALSE(document->canSaveAsScriptType(kScriptTypeApplet));
    EXPECT_FALSE(document->canSaveAsScriptType(kScriptTypeText));
}

TEST_F(ScriptDocumentSaveTest, SaveToWritesACopyAndAutosaveKeepsUncompiledEditsSilently)
{
    ScriptDocument* document = OpenDocument(kSource);
    const QString path = Path(QStringLiteral("Original.scpt"));
    ChooseInSavePanel(document, kScriptTypeDataFork);
    ASSERT_TRUE(SaveAs(document, path)) << lastError.toStdString();
    const QByteArray saved = FileBytes(path);
    const QString debugID = document->debugID();

    // Save To a text copy: the document keeps its file, kind and edits.
    document->setSourceString(kSource + QStringLiteral("-- edited\n"));
    ChooseInSavePanel(document, kScriptTypeText);
    const QString copy = Path(QStringLiteral("Copy.applescript"));
    QString error;
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(copy), QString(), AppKit::SaveOperation::SaveTo, &error))
        << error.toStdString();
    EXPECT_EQ(int(KindOnDisk(copy)), int(kScriptTypeText));
    EXPECT_TRUE(OpenDocument(QString(), copy)->sourceString().contains(QStringLiteral("-- edited")));
    EXPECT_EQ(document->fileName(), path);
    EXPECT_EQ(document->scriptType(), int(kScriptTypeDataFork));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->debugID(), debugID);

    // An autosave of a script that does not compile keeps the text, writes nothing over the
    // file and shows nothing.
    document->setSourceString(QStringLiteral("return (1 +"));
    ASSERT_TRUE(document->autosaveDocument(&error)) << error.toStdString();
    const QString autosaved = document->autosavedContentsFileURL().toLocalFile();
    EXPECT_TRUE(OpenDocument(QString(), autosaved)->sourceString().contains(QStringLiteral("return (1 +")));
    EXPECT_EQ(FileBytes(path), saved);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();

    // Revert brings the saved script back.
    document->revertDocumentToSaved(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !document->isDocumentEdited(); }));
    EXPECT_TRUE(document->sourceString().contains(QStringLiteral("return x + 2")));
    EXPECT_FALSE(document->sourceString().contains(QStringLiteral("(1 +")));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->scriptType(), int(kScriptTypeDataFork));

    // A compiled bundle's autosave is a package; a save removes it and its sidecar.
    ChooseInSavePanel(document, kScriptTypeBundle);
    ASSERT_TRUE(SaveAs(document, Path(QStringLiteral("Package.scptd"))));
    document->setSourceString(QStringLiteral("return 4"));
    ASSERT_TRUE(document->ensureCompiled(false, false));
    ASSERT_TRUE(document->autosaveDocument(&error)) << error.toStdString();
    const QString package = document->autosavedContentsFileURL().toLocalFile();
    ASSERT_TRUE(QFileInfo(package).isDir());
    ASSERT_TRUE(document->saveToURL(document->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(package).absolutePath() + QStringLiteral("/._") + QFileInfo(package).fileName()));
}

// Scripts often hold passwords: the autosaved copies and their folder are the user's alone,
// whatever the umask and whatever an older folder's mode, for a copy in one file (with its
// sidecar) and for a package.
TEST_F(ScriptDocumentSaveTest, AutosavedCopiesAndTheirFolderAreTheUsersAlone)
{
    const mode_t umask = ::umask(022);
    const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
    const QString folder = AppKit::AutosaveRecord::Folder();
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // The permissions in octal, as ls and chmod write them.
    auto modeOf = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return QString::number(info.st_mode & 07777, 8).toStdString();
    };
    // Nothing for the group or others: the two last digits are 0.
    auto privateOnly = [&](const QString& path) {
        const std::string mode = modeOf(path);
        return mode.size() == 3 && mode.ends_with("00");
    };

    const struct {
        const char* what;
        int kind;
        const char* name;
    } cases[] = {
        {"a compiled script in one file", kScriptTypeDataFork, "Secret.scpt"},
        {"a script bundle", kScriptTypeBundle, "Secret.scptd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptDocument* document = OpenDocument(kSource);
        ChooseInSavePanel(document, c.kind);
        ASSERT_TRUE(SaveAs(document, Path(QString::fromLatin1(c.name)))) << lastError.toStdString();
        document->setSourceString(QStringLiteral("set password to \"hunter2\"\nreturn password\n"));
        ASSERT_TRUE(document->ensureCompiled(false, false));
        QString error;
        ASSERT_TRUE(document->autosaveDocument(&error)) << error.toStdString();
        const QString copy = document->autosavedContentsFileURL().toLocalFile();
        ASSERT_TRUE(copy.startsWith(folder + QLatin1Char('/'))) << copy.toStdString();

        EXPECT_EQ(modeOf(folder), "700");
        if (c.kind == kScriptTypeBundle) {
            ASSERT_TRUE(QFileInfo(copy).isDir());
            EXPECT_EQ(modeOf(copy), "700");
            QDirIterator inside(copy, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (inside.hasNext()) {
                const QString item = inside.next();
                EXPECT_TRUE(privateOnly(item)) << item.toStdString() << ": " << modeOf(item);
            }
        } else {
            EXPECT_EQ(modeOf(copy), "600");
        }
        const QString sidecar = QFileInfo(copy).absolutePath() + QStringLiteral("/._") + QFileInfo(copy).fileName();
        if (QFileInfo::exists(sidecar))
            EXPECT_EQ(modeOf(sidecar), "600");
        document->removeAutosave();
    }
}

TEST_F(ScriptDocumentSaveTest, ANewPlaceOfTheFileIsAnnouncedWithTheOldOne)
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    QList<QVariantMap> heard;
    ScriptDocument* document = OpenDocument(kSource);
    const Foundation::ObserverToken token = center.addObserver(
        nullptr, QStringLiteral("ScriptDocumentURLChangedNotification"), document,
        [&](const Foundation::Notification& notification) { heard << notification.userInfo; });
    ChooseInSavePanel(document, kScriptTypeDataFork);
    ASSERT_TRUE(SaveAs(document, Path(QStringLiteral("First.scpt"))));
    ASSERT_TRUE(SaveAs(document, Path(QStringLiteral("Second.scpt"))));
    center.removeObserver(token);
    ASSERT_EQ(heard.size(), 2);
    EXPECT_FALSE(heard.at(0).contains(QStringLiteral("oldURL")));
    EXPECT_EQ(heard.at(1).value(QStringLiteral("oldURL")).toUrl(), QUrl::fromLocalFile(Path(QStringLiteral("First.scpt"))));
    EXPECT_EQ(document->windowControllers().value(0)->window()->windowFilePath(), Path(QStringLiteral("Second.scpt")));
}

TEST_F(ScriptDocumentSaveTest, AFileInsideABundleFollowsTheBundleOnlyWhenItMoved)
{
    ScriptDocument* bundle = OpenDocument(kSource);
    ChooseInSavePanel(bundle, kScriptTypeBundle);
    const QString first = Path(QStringLiteral("Outer.scptd"));
    ASSERT_TRUE(SaveAs(bundle, first));
    const QString inner = first + QStringLiteral("/Contents/Resources/Inner.applescript");
    ScriptDocument* document = OpenDocument(QStringLiteral("return 1"));
    ChooseInSavePanel(document, kScriptTypeText);
    ASSERT_TRUE(SaveAs(document, inner));
    ScriptDocument* elsewhere = OpenDocument(QStringLiteral("return 2"));
    ChooseInSavePanel(elsewhere, kScriptTypeText);
    ASSERT_TRUE(SaveAs(elsewhere, Path(QStringLiteral("Elsewhere.applescript"))));

    // Save As leaves the old bundle, and the file in it, where they were.
    const QString second = Path(QStringLiteral("Second.scptd"));
    ASSERT_TRUE(SaveAs(bundle, second));
    EXPECT_EQ(document->fileName(), inner);

    // The first bundle moves (renamed on disk, its document told): the file inside follows.
    bundle->setFileURL(QUrl::fromLocalFile(first));
    EXPECT_EQ(document->fileName(), inner);
    const QString moved = Path(QStringLiteral("Moved.scptd"));
    ASSERT_TRUE(QDir().rename(first, moved));
    bundle->setFileURL(QUrl::fromLocalFile(moved));
    EXPECT_EQ(document->fileName(), moved + QStringLiteral("/Contents/Resources/Inner.applescript"));
    EXPECT_EQ(elsewhere->fileName(), Path(QStringLiteral("Elsewhere.applescript")));
}

TEST_F(ScriptDocumentSaveTest, BackupsKeepThePreviousBytesWhenAsked)
{
    ScriptDocument* document = OpenDocument(kSource);
    const QString path = Path(QStringLiteral("Kept.scpt"));
    const QString backup = Path(QStringLiteral("Kept~.scpt"));
    ChooseInSavePanel(document, kScriptTypeDataFork);
    ASSERT_TRUE(SaveAs(document, path));
    const QByteArray first = FileBytes(path);

    document->setSourceString(QStringLiteral("return 2"));
    QString error;
    ASSERT_TRUE(document->saveToURL(document->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
    EXPECT_FALSE(QFile::exists(backup));

    Foundation::UserDefaults::standardUserDefaults().setObject(QStringLiteral("PrefKeepBackupFiles"), true);
    const QByteArray second = FileBytes(path);
    document->setSourceString(QStringLiteral("return 3"));
    ASSERT_TRUE(document->saveToURL(document->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
    EXPECT_EQ(FileBytes(backup), second);
    EXPECT_NE(FileBytes(path), second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(OpenDocument(QString(), backup)->sourceString().contains(QStringLiteral("return 2")));
}

TEST_F(ScriptDocumentSaveTest, RunOnlyCopiesHaveNoSourceAndTheirNameFormatIsPlainText)
{
    ScriptDocument* document = OpenDocument(kSource);
    const QString path = Path(QStringLiteral("Tool.applescript"));
    ChooseInSavePanel(document, kScriptTypeText);
    ASSERT_TRUE(SaveAs(document, path));
    ASSERT_TRUE(document->ensureCompiled(false, false));

    EXPECT_EQ(document->exporter().runOnlyExportName(), QStringLiteral("Tool (run-only)"));
    // The user's format is text: only its placeholder is replaced.
    Foundation::UserDefaults::standardUserDefaults().setObject(QStringLiteral("PrefRunOnlyNameFormat"),
                                                               QStringLiteral("%s %d %@ 100% %@"));
    EXPECT_EQ(document->exporter().runOnlyExportName(), QStringLiteral("%s %d Tool 100% %@"));

    // A compiled copy that keeps its source holds the text, as the check below expects.
    ChooseInSavePanel(document, kScriptTypeDataFork);
    const QString withSource = Path(QStringLiteral("Tool.scpt"));
    QString error;
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(withSource), QString(), AppKit::SaveOperation::SaveTo, &error));
    ASSERT_TRUE(HoldsSource(FileBytes(withSource)));

    // A text document's export panel offers a compiled script with every box disabled.
    QFileDialog panel;
    document->exporter().prepareExportRunOnlyPanel(&panel);
    auto* accessory = panel.findChild<SavePanelAccessory*>();
    ASSERT_NE(accessory, nullptr);
    EXPECT_EQ(accessory->selectedKind(), int(kScriptTypeDataFork));
    for (QCheckBox* box : {accessory->showStartup(), accessory->stayOpen(), accessory->only32Bit(),
                           accessory->bundledScriptsRunOnly()})
        EXPECT_FALSE(box->isEnabled());

    for (const int kind : {int(kScriptTypeDataFork), int(kScriptTypeBundle)}) {
        SCOPED_TRACE(kind);
        accessory->selectKind(kind);
        const QString copy = Path(QStringLiteral("Tool run-only.%1").arg(document->saving().extensionForScriptType(kind)));
        document->exporter().exportRunOnlyTo(copy, false);
        EXPECT_EQ(int(KindOnDisk(copy)), kind);
        EXPECT_FALSE(HoldsSource(FileBytes(
            kind == kScriptTypeBundle ? copy + QStringLiteral("/Contents/Resources/Scripts/main.scpt") : copy)));
    }
    // The document is as it was.
    EXPECT_EQ(document->fileName(), path);
    EXPECT_EQ(document->scriptType(), int(kScriptTypeText));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
}

// Every save that replaces a file the user chose: the new file or package keeps the permission
// bits and group of the one it replaces, and a new one takes the user's file-creation mask.
TEST_F(ScriptDocumentSaveTest, EverySaveOverAnItemKeepsItsPermissionsAndGroup)
{
    const mode_t previousMask = ::umask(027);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    // Another group the item can be given: any for the superuser, else one the user is in.
    std::optional<gid_t> otherGroup;
    if (::geteuid() == 0) {
        otherGroup = ::getegid() + 1;
    } else {
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        for (int i = 0; i < count && !otherGroup; ++i)
            if (groups[i] != ::getegid())
                otherGroup = groups[i];
    }

    const QString libraryPath = Path(QStringLiteral("Library.scpt"));
    ScriptDocument* library = OpenDocument(QStringLiteral("on greet()\n\treturn \"hi\"\nend greet\n"));
    ChooseInSavePanel(library, kScriptTypeDataFork);
    ASSERT_TRUE(SaveAs(library, libraryPath)) << lastError.toStdString();

    enum class Way { Save, SaveTo, ExportRunOnly, ExportFlattened };
    struct Case {
        const char* name;
        int kind;
        Way way;
    };
    const Case cases[] = {
        {"Saved.scpt", kScriptTypeDataFork, Way::Save},
        {"Saved.applescript", kScriptTypeText, Way::Save},
        {"Saved resource.scpt", kScriptTypeResourceFork, Way::Save},
        {"Saved.scptd", kScriptTypeBundle, Way::Save},
        {"Saved.app", kScriptTypeApplet, Way::Save},
        {"Saved bundle.app", kScriptTypeBundleApplet, Way::Save},
        {"Copy.scpt", kScriptTypeDataFork, Way::SaveTo},
        {"Run-only.scpt", kScriptTypeDataFork, Way::ExportRunOnly},
        {"Run-only.scptd", kScriptTypeBundle, Way::ExportRunOnly},
        {"Run-only.app", kScriptTypeApplet, Way::ExportRunOnly},
        {"Flattened.scpt", kScriptTypeDataFork, Way::ExportFlattened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QLatin1String(c.name));
        ScriptDocument* document = OpenDocument(QStringLiteral("greet() & \"!\""));
        document->scriptLibraries().addLibrary(CFileSpec(QUrl::fromLocalFile(libraryPath)), LibraryItem::kProject);
        ASSERT_TRUE(document->ensureCompiled(false, false));
        const auto save = [&] {
            switch (c.way) {
            case Way::Save:
            case Way::SaveTo: {
                ChooseInSavePanel(document, c.kind);
                if (c.way == Way::Save && document->fileName().isEmpty())
                    return SaveAs(document, path);
                const bool saveTo = c.way == Way::SaveTo;
                const QUrl url = saveTo ? QUrl::fromLocalFile(path) : document->fileURL();
                return document->saveToURL(url, QString(),
                                           saveTo ? AppKit::SaveOperation::SaveTo : AppKit::SaveOperation::Save,
                                           &lastError);
            }
            case Way::ExportRunOnly:
            case Way::ExportFlattened: {
                QFileDialog panel;
                document->exporter().prepareExportRunOnlyPanel(&panel);
                panel.findChild<SavePanelAccessory*>()->selectKind(c.kind);
                if (c.way == Way::ExportRunOnly)
                    document->exporter().exportRunOnlyTo(path, false);
                else
                    document->exporter().exportFlattenedTo(path, false);
                return true;
            }
            }
            return false;
        };
        // An applet runs for whoever may read it; a package is a folder, searched where read.
        const bool applet = c.kind == kScriptTypeApplet;
        const bool package = c.kind == kScriptTypeBundle || c.kind == kScriptTypeBundleApplet;
        const auto modeOf = [&] {
            struct stat info {};
            EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
            return info;
        };

        ASSERT_TRUE(save()) << lastError.toStdString();
        EXPECT_EQ(modeOf().st_mode & 07777, applet || package ? 0750u : 0640u);

        const mode_t chosen = applet || package ? 0770 : 0660;
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), chosen), 0);
        if (otherGroup) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid_t(-1), *otherGroup), 0);
        }
        document->setSourceString(QStringLiteral("greet() & \"?\""));
        ASSERT_TRUE(document->ensureCompiled(false, false));
        ASSERT_TRUE(save()) << lastError.toStdString();
        const struct stat replaced = modeOf();
        EXPECT_EQ(replaced.st_mode & 07777, chosen);
        if (otherGroup) {
            EXPECT_EQ(replaced.st_gid, *otherGroup);
        }
        if (c.way != Way::ExportRunOnly) {
            EXPECT_TRUE(OpenDocument(QString(), path)->sourceString().contains(QStringLiteral("\"?\"")));
        }
    }
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
    // Nothing is left beside the saved items but what the saves made.
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const bool sidecar = name.startsWith(QStringLiteral("._"));
        EXPECT_FALSE(name.startsWith(QLatin1Char('.')) && !sidecar) << name.toStdString();
    }
}

TEST_F(ScriptDocumentSaveTest, SaveAsTextChoosesTextAndACancelKeepsTheKind)
{
    ScriptDocument* document = OpenDocument(kSource);
    const QString path = Path(QStringLiteral("Compiled.scpt"));
    ChooseInSavePanel(document, kScriptTypeDataFork);
    ASSERT_TRUE(SaveAs(document, path));

    const auto panel = [] {
        QFileDialog* found = nullptr;
        RunMainLoopUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    };

    document->doSaveAsText(nullptr);
    QFileDialog* cancelled = panel();
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(cancelled->findChild<SavePanelAccessory*>()->selectedKind(), int(kScriptTypeText));
    cancelled->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(document->scriptType(), int(kScriptTypeDataFork));
    // The next Save writes the compiled script again.
    document->setSourceString(QStringLiteral("return 5"));
    QString error;
    ASSERT_TRUE(document->saveToURL(document->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
    EXPECT_EQ(int(KindOnDisk(path)), int(kScriptTypeDataFork));

    document->doSaveAsText(nullptr);
    QFileDialog* accepted = panel();
    ASSERT_NE(accepted, nullptr);
    const QString text = Path(QStringLiteral("Compiled.applescript"));
    accepted->selectFile(text);
    static_cast<QDialog*>(accepted)->accept();
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->fileName() == text; }));
    EXPECT_EQ(int(KindOnDisk(text)), int(kScriptTypeText));
    EXPECT_EQ(document->scriptType(), int(kScriptTypeText));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ScriptDocumentSaveTest, AFormatChosenInTheSavePanelSavesUnderTheNameTheFieldShows)
{
    // File ▸ Save As… of a saved script: the user clicks the script's file in the panel's list,
    // picks another format with the keys of the File Format pop-up and presses Return. The
    // copy goes to the name the field shows; the file clicked is left as it was.
    const struct {
        int downs;
        const char* name;
        ScriptFileKind kind;
    } cases[] = {{2, "Kept.scptd", kScriptBundle}, {4, "Kept.app", kBundleApplet}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptDocument* document = OpenDocument(kSource);
        const QString path = Path(QStringLiteral("Kept.scpt"));
        fs::remove_all(path.toStdString());
        ChooseInSavePanel(document, kScriptTypeDataFork);
        ASSERT_TRUE(SaveAs(document, path)) << lastError.toStdString();
        const QByteArray before = FileBytes(path);

        document->saveDocumentAs(nullptr);
        QFileDialog* panel = nullptr;
        ASSERT_TRUE(RunMainLoopUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                    panel = dialog;
            return panel != nullptr;
        }));
        // A question about replacing a file is answered No, and remembered.
        QStringList questions;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    questions << box->text();
                    box->done(QMessageBox::No);
                }
        });
        answerer.start(20);
        // The file clicked in the panel's list, once the panel has read its folder: its name
        // goes into the name field.
        QAbstractItemView* list = nullptr;
        QModelIndex item;
        ASSERT_TRUE(RunMainLoopUntil([&] {
            // The list or the detail view, whichever the panel shows.
            for (const char* name : {"listView", "treeView"})
                if (auto* view = panel->findChild<QAbstractItemView*>(QLatin1String(name)); view && view->isVisible())
                    list = view;
            if (!list)
                return false;
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                if (const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
                    index.data().toString() == QLatin1String("Kept.scpt"))
                    item = index;
            return item.isValid();
        }));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        ASSERT_TRUE(list->selectionModel()->isSelected(item));
        QComboBox* format = panel->findChild<SavePanelAccessory*>()->format();
        format->setFocus();
        for (int i = 0; i < c.downs; ++i)
            QTest::keyClick(format, Qt::Key_Down);
        QTest::keyClick(format, Qt::Key_Return);
        const QString chosen = Path(QLatin1String(c.name));
        EXPECT_TRUE(RunMainLoopUntil([&] { return document->fileName() == chosen; }))
            << document->fileName().toStdString();
        if (panel->isVisible())
            panel->reject();
        EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(KindOnDisk(chosen), c.kind);
        EXPECT_EQ(FileBytes(path), before);
        EXPECT_EQ(KindOnDisk(path), kDataForkScript);
        document->close();
    }
}

TEST_F(ScriptDocumentSaveTest, AWriteIntoAFolderThatIsGoneAlertsOnceAndAnAutosaveStaysSilent)
{
    ScriptDocument* document = OpenDocument(kSource);
    const QString gone = Path(QStringLiteral("gone"));
    fs::create_directories(gone.toStdString());
    const QString path = gone + QStringLiteral("/Script.scpt");
    ChooseInSavePanel(document, kScriptTypeDataFork);
    ASSERT_TRUE(SaveAs(document, path));
    document->setSourceString(QStringLiteral("return 9"));
    fs::remove_all(gone.toStdString());

    bool answered = false, saved = true;
    document->saveDocumentWithCompletion([&](bool ok) {
        answered = true;
        saved = ok;
    });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(saved);
    ASSERT_EQ(alerts.size(), 1) << alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(alerts.constFirst().startsWith(QStringLiteral("The document could not be saved.")));
    EXPECT_TRUE(document->isDocumentEdited());

    // A destination that is a folder is refused the same way, the folder untouched.
    alerts.clear();
    const QString folderInTheWay = Path(QStringLiteral("InTheWay.scpt"));
    fs::create_directories((folderInTheWay + QStringLiteral("/inside")).toStdString());
    EXPECT_FALSE(SaveAs(document, folderInTheWay));
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(fs::exists((folderInTheWay + QStringLiteral("/inside")).toStdString()));

    alerts.clear();
    document->setAutosavedContentsFileURL(QUrl::fromLocalFile(gone + QStringLiteral("/Script (Autosaved)")));
    QString error;
    document->setSourceString(QStringLiteral("return 10"));
    ASSERT_TRUE(document->hasUnautosavedChanges());
    EXPECT_FALSE(document->autosaveDocument(&error));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(document->sourceString().contains(QStringLiteral("return 10")));
    EXPECT_TRUE(document->isDocumentEdited());
}

// Run by the next test in a child process of its own, under a file-size limit.
TEST_F(ScriptDocumentSaveTest, ChildSavesUnderAFileSizeLimit)
{
    const char* target = std::getenv(kChildSaveVariable);
    if (!target)
        GTEST_SKIP() << "runs only as the child of the file-size test";
    const QString path = QString::fromLocal8Bit(target);
    ScriptDocument* document = OpenDocument(QString(), path);
    document->setSourceString(QStringLiteral("-- %1\nreturn 1\n").arg(QString(300000, QLatin1Char('x'))));
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool saved = true;
    document->saveDocumentWithCompletion([&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    ASSERT_EQ(alerts.size(), 1) << alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(alerts.constFirst().startsWith(QStringLiteral("The document could not be saved.")));
}

TEST_F(ScriptDocumentSaveTest, ASaveThatRunsOutOfRoomLeavesTheOldFileByteForByte)
{
    if (std::getenv(kChildSaveVariable))
        GTEST_SKIP();
    ScriptDocument* document = OpenDocument(kSource);
    const QString path = Path(QStringLiteral("Small.scpt"));
    ChooseInSavePanel(document, kScriptTypeDataFork);
    ASSERT_TRUE(SaveAs(document, path));
    const QByteArray before = FileBytes(path);
    const QByteArray sidecarBefore = FileBytes(Path(QStringLiteral("._Small.scpt")));
    const auto listing = [&] {
        QStringList names;
        for (const auto& entry : fs::directory_iterator(folder.toStdString()))
            names << QString::fromStdString(entry.path().filename().string());
        names.sort();
        return names;
    };
    const QStringList itemsBefore = listing();

    // The child is this test program, started afresh with only the child test selected.
    ::setenv(kChildSaveVariable, path.toLocal8Bit().constData(), 1);
    const std::string filter = "--gtest_filter=ScriptDocumentSaveTest.ChildSavesUnderAFileSizeLimit";
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::unsetenv(kChildSaveVariable);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(FileBytes(Path(QStringLiteral("._Small.scpt"))), sidecarBefore);
    EXPECT_EQ(listing(), itemsBefore);
}

TEST_F(ScriptDocumentSaveTest, AnAppletWithAnIdleHandlerAsksToStayOpenBeforeItIsSaved)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("PrefFixStayOpenApplets"), true);
    const QString idle = QStringLiteral("on idle\n\treturn 5\nend idle\n");
    struct Case {
        int answer;
        bool written;
        bool stayOpen;
    };
    // Enable stay open and save; save as it is; cancel.
    const Case cases[] = {{AppKit::AlertDefaultReturn, true, true},
                          {AppKit::AlertAlternateReturn, true, false},
                          {AppKit::AlertOtherReturn, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptDocument* document = OpenDocument(idle);
        ChooseInSavePanel(document, kScriptTypeApplet);
        alerts.clear();
        answer = c.answer;
        const QString path = Path(QStringLiteral("Idle %1.app").arg(c.answer + 1));
        EXPECT_FALSE(SaveAs(document, path));
        EXPECT_EQ(alerts.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(path));
        QTest::qWait(50);
        ASSERT_TRUE(RunMainLoopUntil([&] { return !c.written || QFileInfo::exists(path); }));
        EXPECT_EQ(QFileInfo::exists(path), c.written);
        EXPECT_EQ(alerts.size(), 1) << alerts.join(QLatin1Char('\n')).toStdString();
        if (!c.written)
            continue;
        EXPECT_EQ(document->stayOpen(), c.stayOpen);
        EXPECT_EQ(document->fileName(), path);
        // Saving again asks no more: the applet stays open, or the user said to save as it is.
        document->setSourceString(idle + QStringLiteral("-- again\n"));
        QString error;
        EXPECT_TRUE(document->saveToURL(document->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
        EXPECT_EQ(alerts.size(), 1);
    }
    defaults.removeObjectForKey(QStringLiteral("PrefFixStayOpenApplets"));
}

TEST_F(ScriptDocumentSaveTest, RevertWhileRunningOffersToStopAndRevertsNothing)
{
    const QString loop = QStringLiteral("repeat\n\tset x to 1\nend repeat\n");
    ScriptDocument* document = OpenDocument(loop);
    ChooseInSavePanel(document, kScriptTypeText);
    ASSERT_TRUE(SaveAs(document, Path(QStringLiteral("Loop.applescript"))));
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->state() == kStateRunning; }));
    const QString running = document->sourceString();
    alerts.clear();
    answer = AppKit::AlertFirstButtonReturn;  // Stop
    document->revertDocumentToSaved(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->isStopped(); }));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.constFirst().startsWith(QStringLiteral("The script is running.")));
    EXPECT_EQ(document->sourceString(), running);
}

TEST_F(ScriptDocumentSaveTest, ABundleAppletUsingA32BitOnlyAdditionAsksFor32BitMode)
{
    // An addition whose code is a 32-bit x86 ELF file, with one command.
    FSRef additionsFolder;
    ASSERT_EQ(FSFindFolder(kUserDomain, kScriptingAdditionsFolderType, true, &additionsFolder), noErr);
    const fs::path bundle = fs::path(CFileSpec(additionsFolder).GetPath()) / "Widgets.osax";
    fs::create_directories(bundle / "Contents/MacOS");
    fs::create_directories(bundle / "Contents/Resources");
    const auto write = [](const fs::path& path, const std::string& bytes) {
        QFile file(QString::fromStdString(path.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), qint64(bytes.size()));
    };
    write(bundle / "Contents/Info.plist",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
          "<key>CFBundleExecutable</key><string>Widgets</string>\n"
          "<key>CFBundleIdentifier</key><string>org.example.widgets</string>\n"
          "<key>CFBundlePackageType</key><string>osax</string>\n"
          "<key>OSAScriptingDefinition</key><string>Widgets.sdef</string>\n</dict>\n</plist>\n");
    write(bundle / "Contents/Resources/Widgets.sdef",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dictionary title=\"W\"><suite name=\"Widget Suite\" "
          "code=\"wdgs\"><command name=\"frobnicate widgets\" code=\"wdgsfrob\"/></suite></dictionary>\n");
    std::string elf("\x7f" "ELF\1\1\1", 7);
    elf.resize(64, '\0');
    elf[18] = 3;  // EM_386
    write(bundle / "Contents/MacOS/Widgets", elf);

    // A text document that never compiled names no addition (and asks nothing).
    ScriptDocument* text = OpenDocument(QStringLiteral("return (1 +"));
    text->doSetTextFile(nullptr);
    EXPECT_FALSE(text->saving().uses32BitScriptingAdditions());

    ScriptDocument* plain = OpenDocument(QStringLiteral("return 1"));
    ASSERT_TRUE(plain->ensureCompiled(false, false));
    EXPECT_FALSE(plain->saving().uses32BitScriptingAdditions());

    ScriptDocument* document = OpenDocument(QStringLiteral("on run\n\t\u00ABevent wdgsfrob\u00BB\nend run\n"));
    ASSERT_TRUE(document->ensureCompiled(false, false));
    EXPECT_TRUE(document->saving().uses32BitScriptingAdditions());

    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("PrefFix32BitApplets"), true);
    ChooseInSavePanel(document, kScriptTypeBundleApplet);
    answer = AppKit::AlertDefaultReturn;  // 32-bit mode and save
    const QString path = Path(QStringLiteral("Widgets.app"));
    EXPECT_FALSE(SaveAs(document, path));
    ASSERT_EQ(alerts.size(), 1);
    ASSERT_TRUE(RunMainLoopUntil([&] { return QFileInfo::exists(path); }));
    EXPECT_TRUE(document->is32BitOnly());
    EXPECT_EQ(alerts.size(), 1);
    // With 32-bit mode chosen in the panel, or as another kind, nothing is asked.
    ChooseInSavePanel(document, kScriptTypeApplet);
    EXPECT_TRUE(SaveAs(document, Path(QStringLiteral("Widgets 2.app"))));
    EXPECT_EQ(alerts.size(), 1);
    defaults.removeObjectForKey(QStringLiteral("PrefFix32BitApplets"));
    fs::remove_all(bundle);
}

TEST_F(ScriptDocumentSaveTest, SavingOverARunningAppletAsksAndQuitsItFirst)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("on idle\n\treturn 1\nend idle\n"));
    ChooseInSavePanel(document, kScriptTypeApplet, [](SavePanelAccessory* accessory) {
        accessory->stayOpen()->setChecked(true);
        accessory->showStartup()->setChecked(false);
    });
    const QString path = Path(QStringLiteral("Running.app"));
    ASSERT_TRUE(SaveAs(document, path)) << lastError.toStdString();

    const QByteArray pathBytes = QFile::encodeName(path);
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(pathBytes.constData()), &ref, nullptr), noErr);
    LSApplicationParameters parameters{};
    parameters.flags = kLSLaunchDontSwitch | kLSLaunchNewInstance;
    parameters.application = &ref;
    ProcessSerialNumber psn{};
    ASSERT_EQ(LSOpenApplication(&parameters, &psn), noErr);
    const pid_t pid = pid_t(psn.lowLongOfPSN);
    // The applet never outlives the test, whichever way it ends.
    const auto reaper = qScopeGuard([pid] {
        if (::kill(pid, 0) == 0)
            ::kill(pid, SIGKILL);
    });
    const CFileSpec applet(QUrl::fromLocalFile(path));
    ASSERT_TRUE(RunMainLoopUntil([&] { return IsApplicationRunning(applet); }));
    // An applet's file is its shell; its script lives in the sidecar's resource fork.
    const QString sidecar = Path(QStringLiteral("._Running.app"));
    const QByteArray before = FileBytes(sidecar);

    // Cancel: nothing is written and the applet runs on.
    document->setSourceString(QStringLiteral("on idle\n\treturn 2\nend idle\n"));
    alerts.clear();
    answer = AppKit::AlertDefaultReturn;
    QString error;
    EXPECT_FALSE(document->saveToURL(document->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
    QTest::qWait(100);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(FileBytes(sidecar), before);
    EXPECT_TRUE(IsApplicationRunning(applet));

    // Quit and save: the applet goes, then the file is written once.
    answer = AppKit::AlertOtherReturn;
    EXPECT_FALSE(document->saveToURL(document->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
    ASSERT_TRUE(RunMainLoopUntil([&] { return !document->isDocumentEdited(); }));
    EXPECT_FALSE(IsApplicationRunning(applet));
    EXPECT_NE(FileBytes(sidecar), before);
    EXPECT_EQ(alerts.size(), 2) << alerts.join(QLatin1Char('\n')).toStdString();
}

// An applet started as the desktop starts a program (its file run, nobody registering it on
// its behalf) counts as running from its start, whatever its kind: while its startup screen
// waits for Run or Quit, and while a script that does not stay open still runs. Saving over
// it asks first and, cancelled, writes nothing. Told to quit on its startup screen, the applet
// ends as its Quit button ends it, and the save goes on.
TEST_F(ScriptDocumentSaveTest, SavingOverAnAppletAsksFromItsStartWhateverItsKind)
{
    struct Case {
        const char* name;
        int kind;
        bool showStartup;
        bool stayOpen;
        const char* source;
    } cases[] = {
        {"Waiting.app", kScriptTypeApplet, true, true, "on idle\n\treturn 1\nend idle\n"},
        {"Waiting Bundle.app", kScriptTypeBundleApplet, true, false, "return 1\n"},
        // Busy until the test ends it (these tests have no scripting additions to delay with).
        {"Busy.app", kScriptTypeApplet, false, false, "repeat\nend repeat\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        ScriptDocument* document = OpenDocument(QString::fromLatin1(c.source));
        ChooseInSavePanel(document, c.kind, [&](SavePanelAccessory* accessory) {
            accessory->showStartup()->setChecked(c.showStartup);
            accessory->stayOpen()->setChecked(c.stayOpen);
        });
        const QString path = Path(QLatin1String(c.name));
        ASSERT_TRUE(SaveAs(document, path)) << lastError.toStdString() << alerts.join(QLatin1Char('\n')).toStdString();
        // What is saved of the applet: a package's files, or the file and its sidecar.
        const auto saved = [&] {
            QByteArray bytes;
            if (QFileInfo(path).isDir()) {
                QDirIterator files(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                QStringList names;
                while (files.hasNext())
                    names << files.next();
                names.sort();
                for (const QString& name : names)
                    bytes += name.toUtf8() + FileBytes(name);
            } else {
                bytes = FileBytes(path) + FileBytes(Path(QStringLiteral("._") + QLatin1String(c.name)));
            }
            return bytes;
        };
        const QByteArray before = saved();

        // A package's executable is the one its property list names.
        const QString executable =
            QFileInfo(path).isDir() ? Foundation::Bundle::BundleWithPath(path)->ExecutablePath() : path;
        ASSERT_TRUE(QFileInfo(executable).isExecutable()) << executable.toStdString();
        QProcess applet;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Its startup screen waits for the user rather than being answered.
        environment.remove(QStringLiteral("TRACELEAF_ALERT_LOG"));
        applet.setProcessEnvironment(environment);
        applet.start(executable, {});
        ASSERT_TRUE(applet.waitForStarted());
        const auto reaper = qScopeGuard([&applet] {
            applet.kill();
            applet.waitForFinished();
        });
        const CFileSpec file(QUrl::fromLocalFile(path));
        ASSERT_TRUE(RunMainLoopUntil([&] { return IsApplicationRunning(file); }))
            << "the applet never counted as running";

        document->setSourceString(QStringLiteral("return 2\n"));
        alerts.clear();
        answer = AppKit::AlertDefaultReturn;  // Cancel
        QString error;
        EXPECT_FALSE(document->saveToURL(document->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
        QTest::qWait(100);
        EXPECT_EQ(alerts.size(), 1) << alerts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(saved(), before);
        EXPECT_EQ(applet.state(), QProcess::Running);

        if (c.showStartup) {
            alerts.clear();
            answer = AppKit::AlertOtherReturn;  // Quit and Save
            EXPECT_FALSE(document->saveToURL(document->fileURL(), QString(), AppKit::SaveOperation::Save, &error));
            ASSERT_TRUE(RunMainLoopUntil([&] { return !document->isDocumentEdited(); }))
                << alerts.join(QLatin1Char('\n')).toStdString();
            // The save waits for the applet to end; the loop above may already have seen it go.
            EXPECT_TRUE(applet.state() == QProcess::NotRunning || applet.waitForFinished(10000));
            EXPECT_EQ(applet.exitCode(), 0);
            EXPECT_FALSE(IsApplicationRunning(file));
            EXPECT_NE(saved(), before);
        }
    }
}

TEST_F(ScriptDocumentSaveTest, ACancelledCloseIsNoLongerPending)
{
    ScriptDocument* document = OpenDocument(kSource);
    document->setSourceString(QStringLiteral("return 1"));
    answer = 1001;  // Cancel
    bool answered = false, shouldClose = true;
    document->canCloseDocument([&](bool close) {
        answered = true;
        shouldClose = close;
    });
    ASSERT_TRUE(RunMainLoopUntil([&] { return answered; }));
    EXPECT_FALSE(shouldClose);
    EXPECT_FALSE(document->saving().isClosingDocument());
}

TEST_F(ScriptDocumentSaveTest, ClosingARunningScriptStopsItAndWaitsForItsThread)
{
    ScriptDocument* document = OpenDocument(QStringLiteral("repeat\n\tset x to 1\nend repeat\n"));
    answer = 1002;  // Don't Save, should the run have changed the text
    document->doExecute(nullptr);
    ASSERT_TRUE(RunMainLoopUntil([&] { return document->scriptModel()->isBusy(); }));
    bool answered = false, shouldClose = false;
    document->canCloseDocument([&](bool close) {
        answered = true;
        shouldClose = close;
    });
    ASSERT_TRUE(RunMainLoopUntil([&] { return answered; }));
    EXPECT_TRUE(shouldClose);
    EXPECT_FALSE(document->scriptModel()->isBusy());
    EXPECT_TRUE(document->saving().isClosingDocument());
}

// What the file manager's preview and the search index get from a saved script: the plug-ins,
// loaded by their host command in a process of its own, read the preview, the description,
// the source and the keywords (the language's name) that the document's save wrote.
TEST_F(ScriptDocumentSaveTest, SavedScriptsPreviewAndIndexThroughThePlugIns)
{
    struct Case {
        int kind;
        const char* name;
        const char* previewType;
        bool sourceAndKeywords;  // a text script keeps only its description beside the text
    };
    const Case cases[] = {
        {kScriptTypeText, "Indexed.applescript", "public.plain-text", false},
        {kScriptTypeDataFork, "Indexed.scpt", "public.rtf", true},
        {kScriptTypeResourceFork, "IndexedResource.scpt", "public.rtf", true},
        {kScriptTypeBundle, "Indexed.scptd", "public.rtf", true},
        {kScriptTypeApplet, "Indexed.app", "public.rtf", true},
        {kScriptTypeBundleApplet, "IndexedBundle.app", "public.rtf", true},
    };
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("PrefSaveQuickLookPreview"), true);
    const auto host = [](const QStringList& arguments, QByteArray& out, QByteArray& err) {
        QProcess process;
        process.start(QStringLiteral(TRACELEAF_PLUGIN_HOST),
                      QStringList{QStringLiteral("--plugins"), QStringLiteral(TRACELEAF_PLUGINS_DIR)} + arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        out = process.readAllStandardOutput();
        err = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptDocument* document = OpenDocument(QStringLiteral("-- caf\u00e9 au lait\n") + kSource);
        ChooseInSavePanel(document, c.kind);
        if (c.kind != kScriptTypeText) {
            ASSERT_TRUE(document->ensureCompiled(false, false));
        }
        // Characters outside Mac Roman too: every reader gets the whole text.
        const QString description = QStringLiteral("Adds two, \u00e0 la carte \u2192 \u65e5\u672c");
        document->setScriptDescription(description);
        ASSERT_NE(document->language(), nullptr);
        const QString language = QString::fromStdU16String(document->language()->GetName());
        const QString path = Path(QLatin1String(c.name));
        ASSERT_TRUE(SaveAs(document, path)) << lastError.toStdString();

        QByteArray out, err;
        const QString preview = Path(QStringLiteral("preview.out"));
        QFile::remove(preview);
        EXPECT_EQ(host({QStringLiteral("preview"), path, preview}, out, err), 0) << err.toStdString();
        EXPECT_EQ(out.trimmed(), QByteArray(c.previewType));
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        const QByteArray previewBytes = FileBytes(preview);
        EXPECT_TRUE(previewBytes.contains("return x + 2")) << previewBytes.left(200).toStdString();
        if (c.sourceAndKeywords) {
            EXPECT_TRUE(previewBytes.startsWith("{\\rtf")) << previewBytes.left(40).toStdString();
        }

        EXPECT_EQ(host({QStringLiteral("metadata"), path}, out, err), 0) << err.toStdString();
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        QVariant parsed;
        ASSERT_EQ(Foundation::ReadPropertyList(out, parsed), noErr) << out.toStdString();
        const QVariantMap attributes = parsed.toMap();
        EXPECT_EQ(attributes.value(QStringLiteral("kMDItemDescription")).toString(), description);
        if (c.sourceAndKeywords) {
            const QString text = attributes.value(QStringLiteral("kMDItemTextContent")).toString();
            EXPECT_TRUE(text.contains(QStringLiteral("return x + 2"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("caf\u00e9 au lait"))) << text.toStdString();
            EXPECT_EQ(attributes.value(QStringLiteral("kMDItemKeywords")).toList(), QVariantList{language});
        } else {
            EXPECT_FALSE(attributes.contains(QStringLiteral("kMDItemTextContent")));
            EXPECT_FALSE(attributes.contains(QStringLiteral("kMDItemKeywords")));
        }
        document->close();
    }
    defaults.removeObjectForKey(QStringLiteral("PrefSaveQuickLookPreview"));
}

namespace {

// A file with the Finder type and creator given and, when there are any, resources.
void MakeTypedFile(const QString& path, const char* type, const char* creator, const QByteArray& data,
                   const std::vector<std::pair<OSType, std::pair<short, QByteArray>>>& resources = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    const CFileSpec spec(QUrl::fromLocalFile(path));
    if (!resources.empty()) {
        CResFile fork;
        fork.Specify(spec, false);
        fork.CreateNew(CarbonCore::FourCharCodeFromBytes(creator), CarbonCore::FourCharCodeFromBytes(type));
        fork.Open(fsRdWrPerm);
        for (const auto& [resourceType, resource] : resources)
            fork.StoreData(resourceType, resource.first, resource.second.constData(), long(resource.second.size()),
                           nullptr, 0);
        fork.Close();
    }
    FinderInfo info = spec.GetFinderInfo();
    info.file.fileType = CarbonCore::FourCharCodeFromBytes(type);
    info.file.fileCreator = CarbonCore::FourCharCodeFromBytes(creator);
    spec.SetFinderInfo(info);
}

}  // namespace

// A text script is written back in the encoding and with the line ends it was read with: CR LF
// text whose bytes are no UTF-8 (read through the Mac Roman fallback) keeps its bytes, UTF-16
// stays UTF-16, lines that end in different ways keep each its own end; a save without an
// edit writes the bytes read.
TEST_F(ScriptDocumentSaveTest, ATextScriptIsSavedInTheEncodingAndLineEndsItWasReadWith)
{
    QByteArray utf16;
    for (const char c : QByteArray("return 1\n"))
        utf16.append(c).append('\0');
    QByteArray utf16Added;
    for (const char c : QByteArray("return 2\n"))
        utf16Added.append(c).append('\0');
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray saved;
    } cases[] = {
        {"latin.applescript", "-- caf\xE9\r\nreturn 1\r\n", "-- caf\xE9\r\nreturn 1\r\nreturn 2\r\n"},
        {"wide.applescript", "\xFF\xFE" + utf16, "\xFF\xFE" + utf16 + utf16Added},
        // Each line keeps its own end; the new one takes the end most lines have.
        {"mixed.applescript", "set a to 1\rset b to 2\nreturn a\r\n-- x\r", "set a to 1\rset b to 2\nreturn a\r\n-- x\rreturn 2\r"},
        {"stray.applescript", "a\r\nb\rc\r\n", "a\r\nb\rc\r\nreturn 2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        ScriptDocument* document = OpenDocument(QString(), path);
        // Saved without an edit: the same bytes.
        QString error;
        ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), QString(), AppKit::SaveOperation::Save, &error))
            << error.toStdString();
        EXPECT_EQ(FileBytes(path), c.bytes);
        document->setSourceString(document->sourceString() + QStringLiteral("return 2\n"));
        ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), QString(), AppKit::SaveOperation::Save, &error))
            << error.toStdString();
        EXPECT_EQ(FileBytes(path), c.saved);
        EXPECT_EQ(KindOnDisk(path), kTextScript);
        document->close();
    }
}

// The program's own document refuses a run-only script with the file classes' alert and offers
// the saved source of a damaged one; neither file is touched.
TEST_F(ScriptDocumentSaveTest, RunOnlyScriptsAreRefusedAndDamagedOnesOfferTheirSavedSource)
{
    ScriptDocument* document = OpenDocument(kSource);
    ChooseInSavePanel(document, kScriptTypeDataFork);
    ASSERT_TRUE(document->ensureCompiled(false, false));
    const QString damaged = Path(QStringLiteral("Damaged.scpt"));
    ASSERT_TRUE(SaveAs(document, damaged)) << lastError.toStdString();
    const QString runOnly = Path(QStringLiteral("RunOnly.scpt"));
    document->exporter().exportRunOnlyTo(runOnly, false);
    document->close();

    const QByteArray runOnlyBytes = FileBytes(runOnly);
    auto* refused = new ScriptDocument;
    documents.append(refused);
    QString error;
    EXPECT_FALSE(refused->readFromURL(QUrl::fromLocalFile(runOnly), QStringLiteral("ScriptDocument"), &error));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("Cannot Open Run-Only Script|"))) << alerts.first().toStdString();
    EXPECT_EQ(FileBytes(runOnly), runOnlyBytes);

    // The stored script cut down to its header and trailer, or cut short (its trailer lost): the
    // component cannot load it, the source saved beside it is offered, and Recover (the default
    // button) opens it as text. A script cut short is never taken for text of its own.
    const QByteArray stored = FileBytes(damaged);
    for (const QByteArray& bytes : {stored.left(16) + stored.right(8), stored.left(stored.size() / 2)}) {
        {
            QFile file(damaged);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        alerts.clear();
        ScriptDocument* recovered = OpenDocument(QString(), damaged);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("Cannot Open Script|"))) << alerts.first().toStdString();
        EXPECT_TRUE(recovered->sourceString().contains(QStringLiteral("return x + 2"))) << recovered->sourceString().toStdString();
        EXPECT_FALSE(recovered->isCompiled());
        EXPECT_TRUE(recovered->isDocumentEdited());
        EXPECT_EQ(FileBytes(damaged), bytes);
        recovered->close();
    }
}

// A script opened from its file shows in the editor as the file holds it: a compiled one as
// compiled, a text one as not yet compiled.
TEST_F(ScriptDocumentSaveTest, AnOpenedScriptShowsCompiledAsItsFileHoldsIt)
{
    for (const int kind : {kScriptTypeDataFork, kScriptTypeText}) {
        SCOPED_TRACE(kind);
        ScriptDocument* document = OpenDocument(kSource);
        ChooseInSavePanel(document, kind);
        ASSERT_TRUE(document->ensureCompiled(false, false));
        const QString path = Path(kind == kScriptTypeText ? QStringLiteral("Shown.applescript") : QStringLiteral("Shown.scpt"));
        ASSERT_TRUE(SaveAs(document, path)) << lastError.toStdString();
        document->close();

        ScriptDocument* opened = OpenDocument(QString(), path);
        EXPECT_EQ(opened->isCompiled(), kind != kScriptTypeText);
        EXPECT_EQ(opened->editorModel()->isCompiled(), opened->isCompiled());
        opened->close();
    }
}

// Watch expressions travel with a saved compiled script and are back in its pane when it is
// opened again.
TEST_F(ScriptDocumentSaveTest, WatchExpressionsAreSavedWithTheScriptAndComeBack)
{
    ScriptDocument* document = OpenDocument(kSource);
    ChooseInSavePanel(document, kScriptTypeDataFork);
    const QStringList expressions{QStringLiteral("x + 1"), QString::fromUtf8("\"caf\u00E9\"")};
    document->setExpressions(expressions);
    const QString path = Path(QStringLiteral("Watched.scpt"));
    ASSERT_TRUE(SaveAs(document, path)) << lastError.toStdString();
    document->close();

    ScriptDocument* reopened = OpenDocument(QString(), path);
    QStringList shown;
    reopened->getExpressions(shown);
    EXPECT_EQ(shown, expressions);
}

// A file that is no script is refused, never opened as text; a file in the older debugger's
// format opens converted, changed and untitled, so that its next Save asks for a new file.
TEST_F(ScriptDocumentSaveTest, AFileThatIsNoScriptIsRefusedAndAConvertedOneIsSavedAnew)
{
    const QString tool = Path(QStringLiteral("tool"));
    const QByteArray executable = QByteArrayLiteral("\x7F" "ELF\x02\x01\x01\0binary");
    MakeTypedFile(tool, "APPL", "????", executable);
    ASSERT_EQ(KindOnDisk(tool), kNotAScript);
    AppKit::DocumentController* controller = AppKit::DocumentController::shared();
    QList<AppKit::DocumentType> types = controller->documentTypes();
    const auto scriptType = std::find_if(types.begin(), types.end(),
                                         [](const AppKit::DocumentType& type) { return type.name == QLatin1String("Script"); });
    if (scriptType == types.end()) {
        types.append({QStringLiteral("Script"), {}, {}, QStringLiteral("ScriptDocument"), QStringLiteral("Editor")});
        controller->setDocumentTypes(types);
    }
    QString error;
    const QUrl toolURL = QUrl::fromLocalFile(tool);
    EXPECT_EQ(controller->makeDocumentWithContentsOfURL(toolURL, QStringLiteral("Script"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("not a script"))) << error.toStdString();
    EXPECT_EQ(FileBytes(tool), executable);
    // The host refuses it too, in words and with a failing status, instead of running nothing.
    const auto [status, output] = RunInHost(tool);
    EXPECT_EQ(status, 2);
    EXPECT_NE(output.find("not a script"), std::string::npos) << output;

    // A script whose file another program has since replaced with an executable is never
    // saved over it.
    const QString replaced = Path(QStringLiteral("Replaced.applescript"));
    testsupport::WriteFileBytes(replaced.toStdString(), "return 1\n");
    ScriptDocument* opened = OpenDocument(QString(), replaced);
    testsupport::WriteFileBytes(replaced.toStdString(), executable.toStdString());
    opened->setSourceString(QStringLiteral("return 2\n"));
    EXPECT_FALSE(opened->saveToURL(QUrl::fromLocalFile(replaced), QString(), AppKit::SaveOperation::Save, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a script"))) << error.toStdString();
    EXPECT_EQ(FileBytes(replaced), executable);

    QByteArray settings(60, '\0');
    settings.replace(0, 4, "1.04");
    settings[22] = 1;  // stays open
    const QString old = Path(QStringLiteral("Old Debugger Script"));
    MakeTypedFile(old, "asDF", "ToyS", QByteArray(),
                  {{FOUR_CHAR_CODE("DBGh"), {128, settings}}, {FOUR_CHAR_CODE("TEXT"), {2000, "return 5"}}});
    const QByteArray oldBytes = FileBytes(old);
    AppKit::Document* converted =
        controller->makeDocumentWithContentsOfURL(QUrl::fromLocalFile(old), QStringLiteral("Script"), &error);
    ASSERT_NE(converted, nullptr) << error.toStdString();
    auto* script = qobject_cast<ScriptDocument*>(converted);
    documents.append(script);
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->fileURL().isEmpty());
    EXPECT_TRUE(script->isDocumentEdited());
    EXPECT_EQ(script->scriptType(), kScriptTypeDataFork);
    EXPECT_TRUE(script->sourceString().contains(QStringLiteral("return 5")));
    EXPECT_EQ(FileBytes(old), oldBytes);
}

// A bundle saved again keeps the keys the user put into its property list; a run-only copy of
// it keeps its other scripts, made run-only when asked.
TEST_F(ScriptDocumentSaveTest, ABundleKeepsItsOwnPropertyListKeysAndItsRunOnlyCopyItsOtherScripts)
{
    ScriptDocument* document = OpenDocument(kSource);
    ChooseInSavePanel(document, kScriptTypeBundle);
    ASSERT_TRUE(document->ensureCompiled(false, false));
    const QString bundle = Path(QStringLiteral("Kept.scptd"));
    ASSERT_TRUE(SaveAs(document, bundle)) << lastError.toStdString();
    const QString info = bundle + QStringLiteral("/Contents/Info.plist");
    QVariant list;
    ASSERT_EQ(Foundation::ReadPropertyList(FileBytes(info), list), noErr);
    const QVariantMap madeKeys = list.toMap();
    QVariantMap keys = madeKeys;
    keys.insert(QStringLiteral("TLUserKey"), QStringLiteral("mine"));
    QByteArray written;
    ASSERT_EQ(Foundation::WritePropertyList(keys, Foundation::PropertyListFormat::XML, written), noErr);
    {
        QFile file(info);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(written);
    }
    // Another compiled script inside the bundle, with its source.
    const QString inner = bundle + QStringLiteral("/Contents/Resources/Scripts/Helper.scpt");
    QFile::copy(bundle + QStringLiteral("/Contents/Resources/Scripts/main.scpt"), inner);
    ASSERT_TRUE(HoldsSource(FileBytes(inner)));

    document->setSourceString(kSource + QStringLiteral("-- edited\n"));
    ASSERT_TRUE(document->ensureCompiled(false, false));
    QString error;
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(bundle), QString(), AppKit::SaveOperation::Save, &error))
        << error.toStdString();
    ASSERT_EQ(Foundation::ReadPropertyList(FileBytes(info), list), noErr);
    EXPECT_EQ(list.toMap().value(QStringLiteral("TLUserKey")).toString(), QStringLiteral("mine"));
    for (auto it = madeKeys.begin(); it != madeKeys.end(); ++it)
        EXPECT_TRUE(list.toMap().contains(it.key())) << it.key().toStdString();
    EXPECT_TRUE(QFileInfo::exists(inner));

    QFileDialog panel;
    document->exporter().prepareExportRunOnlyPanel(&panel);
    auto* accessory = panel.findChild<SavePanelAccessory*>();
    ASSERT_NE(accessory, nullptr);
    accessory->selectKind(kScriptTypeBundle);
    accessory->bundledScriptsRunOnly()->setChecked(true);
    const QString copy = Path(QStringLiteral("Kept (run-only).scptd"));
    document->exporter().exportRunOnlyTo(copy, false);
    const QString copiedInner = copy + QStringLiteral("/Contents/Resources/Scripts/Helper.scpt");
    ASSERT_TRUE(QFileInfo::exists(copiedInner));
    EXPECT_FALSE(HoldsSource(FileBytes(copiedInner)));
    EXPECT_FALSE(HoldsSource(FileBytes(copy + QStringLiteral("/Contents/Resources/Scripts/main.scpt"))));
    ASSERT_EQ(Foundation::ReadPropertyList(FileBytes(copy + QStringLiteral("/Contents/Info.plist")), list), noErr);
    EXPECT_EQ(list.toMap().value(QStringLiteral("TLUserKey")).toString(), QStringLiteral("mine"));
}

// A run-only copy with its bundled scripts made run-only keeps no source of them anywhere: not
// in a compiled script's data fork, not in a script kept in a resource fork, not in the
// copies of the source saved beside them for recovery, not in the recovery text of a script
// package inside the bundle. Each still runs.
TEST_F(ScriptDocumentSaveTest, ARunOnlyCopyKeepsNoSourceOfTheScriptsInsideItsBundle)
{
    ScriptDocument* document = OpenDocument(kSource);
    ChooseInSavePanel(document, kScriptTypeBundle);
    ASSERT_TRUE(document->ensureCompiled(false, false));
    const QString bundle = Path(QStringLiteral("Holder.scptd"));
    ASSERT_TRUE(SaveAs(document, bundle)) << lastError.toStdString();

    // Scripts saved by the program, each with the source copies it keeps, put into the bundle.
    struct Inner {
        int kind;
        const char* name;
    };
    const Inner inners[] = {{kScriptTypeDataFork, "Data.scpt"},
                            {kScriptTypeResourceFork, "Resource.scpt"},
                            {kScriptTypeBundle, "Nested.scptd"}};
    const fs::path scripts = fs::path(bundle.toStdString()) / "Contents/Resources/Scripts";
    for (const Inner& inner : inners) {
        ScriptDocument* saved = OpenDocument(kSource);
        ChooseInSavePanel(saved, inner.kind);
        ASSERT_TRUE(saved->ensureCompiled(false, false));
        const QString path = Path(QLatin1String(inner.name));
        ASSERT_TRUE(SaveAs(saved, path)) << lastError.toStdString();
        saved->close();
        fs::copy(path.toStdString(), scripts / inner.name, fs::copy_options::recursive);
        const fs::path sidecar = fs::path(Path(QStringLiteral("._") + QLatin1String(inner.name)).toStdString());
        if (fs::exists(sidecar))
            fs::copy(sidecar, scripts / ("._" + std::string(inner.name)));
    }
    const auto sourceIn = [](const fs::path& item) {
        std::vector<std::string> holding;
        std::vector<fs::path> files{item, item.parent_path() / ("._" + item.filename().string())};
        if (fs::is_directory(item))
            for (const auto& entry : fs::recursive_directory_iterator(item))
                files.push_back(entry.path());
        for (const fs::path& file : files)
            if (fs::is_regular_file(file) && HoldsSource(FileBytes(QString::fromStdString(file.string()))))
                holding.push_back(file.filename().string());
        return holding;
    };
    for (const Inner& inner : inners)
        ASSERT_FALSE(sourceIn(scripts / inner.name).empty()) << inner.name;

    QFileDialog panel;
    document->exporter().prepareExportRunOnlyPanel(&panel);
    auto* accessory = panel.findChild<SavePanelAccessory*>();
    ASSERT_NE(accessory, nullptr);
    accessory->selectKind(kScriptTypeBundle);
    accessory->bundledScriptsRunOnly()->setChecked(true);
    const QString copy = Path(QStringLiteral("Holder (run-only).scptd"));
    document->exporter().exportRunOnlyTo(copy, false);
    const fs::path copiedScripts = fs::path(copy.toStdString()) / "Contents/Resources/Scripts";
    for (const Inner& inner : inners) {
        SCOPED_TRACE(inner.name);
        const fs::path copied = copiedScripts / inner.name;
        EXPECT_EQ(int(KindOnDisk(QString::fromStdString(copied.string()))), inner.kind);
        EXPECT_EQ(sourceIn(copied), std::vector<std::string>{});
        EXPECT_EQ(RunInHost(QString::fromStdString(copied.string())), std::make_pair(0, std::string("3")));
        EXPECT_FALSE(sourceIn(scripts / inner.name).empty());  // the bundle itself is only read
    }
}
