// External editing with a stand-in editor that runs as a separate process and speaks the
// editor suite over the real Apple-event transport: what the open event carries, saves coming
// back as texts, the close, changes nobody takes, and the editor's choice.
#include "PaletteFixture.h"

#include "Utilities/ExternalEditor/ExternalEditor.h"

#include "../dictionary/TextPadProcess.h"
#include "support/ScratchFolder.h"

#include "MacToolboxLib/MainThread.h"

#include "AppKit/Application.h"
#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEReceive.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/FourCharCode.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "Processes/LaunchServices.h"
#include "Processes/Processes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace palettetest;
using dictionarytest::RunMainLoopUntil;
namespace fs = std::filesystem;

class EditClient : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void editorEditorDidModifyString(const QString& text, const QVariant& context)
    {
        texts << text;
        contexts << context;
    }
    Q_INVOKABLE void externalEditorDidClose(const QVariant& context) { closed << context; }

    QStringList texts;
    QVariantList contexts;
    QVariantList closed;
};

namespace {

const QString kEditorID = QStringLiteral("org.traceleaf.tests.FakeEditor");

class ExternalEditorTest : public PaletteTest {
protected:
    void SetUp() override
    {
        PaletteTest::SetUp();
        SetMainThread();
        // Each test reads only what the editor logged for it.
        QFile::remove(LogPath());
        const fs::path applications = fs::path(std::getenv("TRACELEAF_PLATFORM_ROOT")) / "Applications";
        fs::create_directories(applications);
        if (!fs::exists(applications / "FakeEditor.app"))
            fs::copy(FAKE_EDITOR_BUNDLE, applications / "FakeEditor.app", fs::copy_options::recursive);
        // The program takes the editor's events as it does when it runs.
        AEReceivePortInfo info;
        const auto bundle = Foundation::Bundle::MainBundle();
        ASSERT_TRUE(bundle);
        info.bundleIdentifier = bundle->Identifier().toStdString();
        OSType type = 0;
        bundle->GetPackageInfo(type, info.signature);
        ASSERT_EQ(AEOpenReceivePort(info), noErr);
        Foundation::UserDefaults::standardUserDefaults().setString(QStringLiteral("ODBEditorBundleID"), kEditorID);
        Processes::SetSystemOpener([this](const QUrl& url) {
            opened << url;
            return OSStatus(noErr);
        });
    }
    void TearDown() override
    {
        Processes::SetSystemOpener({});
        for (const Processes::ProcessEntry& entry : Processes::RunningProcesses())
            if (entry.bundleIdentifier == kEditorID) {
                const ProcessSerialNumber psn = entry.PSN();
                KillProcess(&psn);
            }
        AECloseReceivePort();
        PaletteTest::TearDown();
    }

    static QString LogPath() { return QString::fromLocal8Bit(std::getenv("TMPDIR")) + QStringLiteral("/FakeEditor.log"); }
    static QStringList Log()
    {
        QFile log(LogPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static bool WaitForLogLines(int count)
    {
        return RunMainLoopUntil([&] { return Log().size() >= count; });
    }
    // Asks the editor to save `text` (or raw bytes) into the file it opened last and to tell us.
    static void EditorSaves(const QString& text, bool underPrivate = false, const QByteArray& raw = {})
    {
        SendToEditor(FOUR_CHAR_CODE("save"), [&](AppleEvent& event) {
            if (raw.isEmpty())
                AEPutParamPtr(&event, keyDirectObject, typeUnicodeText, text.utf16(), text.size() * 2);
            else
                AEPutParamPtr(&event, FOUR_CHAR_CODE("raw "), FOUR_CHAR_CODE("tdta"), raw.constData(), raw.size());
            if (underPrivate) {
                Boolean yes = true;
                AEPutParamPtr(&event, FOUR_CHAR_CODE("priv"), typeBoolean, &yes, 1);
            }
        });
    }
    static void EditorCloses(const QString& path = {})
    {
        SendToEditor(FOUR_CHAR_CODE("clos"), [&](AppleEvent& event) {
            const QByteArray bytes = path.toUtf8();
            if (!bytes.isEmpty())
                AEPutParamPtr(&event, FOUR_CHAR_CODE("path"), typeUTF8Text, bytes.constData(), bytes.size());
        });
    }
    static void SendToEditor(AEEventID eventID, const std::function<void(AppleEvent&)>& fill)
    {
        const QByteArray target = kEditorID.toUtf8();
        AEAddressDesc address{typeNull, nullptr};
        AECreateDesc(typeApplicationBundleID, target.constData(), target.size(), &address);
        AppleEvent event{typeNull, nullptr};
        AppleEvent reply{typeNull, nullptr};
        AECreateAppleEvent(FOUR_CHAR_CODE("FkEd"), eventID, &address, kAutoGenerateReturnID, kAnyTransactionID, &event);
        AEDisposeDesc(&address);
        fill(event);
        EXPECT_EQ(AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
        AEDisposeDesc(&event);
        AEDisposeDesc(&reply);
    }
    static QString FrontBundleID()
    {
        ProcessSerialNumber front{};
        GetFrontProcess(&front);
        Processes::ProcessEntry entry;
        Processes::LookupProcess(front, entry);
        return entry.bundleIdentifier;
    }

    QList<QUrl> opened;
};

TEST_F(ExternalEditorTest, SavesComeBackAsTextsAndTheCloseDeletesTheFile)
{
    EditClient client;
    ASSERT_TRUE(ExternalEditor::externalEditString(QStringLiteral("say \u201Chi\u201D"), QString(), 0, &client,
                                                   QStringLiteral("ctx")));
    EXPECT_TRUE(ExternalEditor::handlersInstalled());
    ASSERT_TRUE(WaitForLogLines(1));
    // The open event: the file, our creator, neither a line nor a title.
    const QStringList open = Log().at(0).split(QLatin1Char('|'));
    ASSERT_EQ(open.size(), 5);
    const QString path = open[1];
    // Numbered on from the process's earlier edits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/ODBEditor-com\\.qvx\\.traceleaf-\\d{6}\\.txt$")).match(path).hasMatch())
        << path.toStdString();
    EXPECT_EQ(open[2], QStringLiteral("daDU"));
    EXPECT_EQ(open[3], QStringLiteral("-"));
    EXPECT_EQ(open[4], QStringLiteral("-"));
    // A private file in a private folder, holding the text as UTF-16 with its mark.
    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QStringLiteral("say \u201Chi\u201D");
    EXPECT_EQ(written.readAll(),
              QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));

    EditorSaves(QStringLiteral("one"));
    ASSERT_TRUE(RunMainLoopUntil([&] { return client.texts.size() == 1; }));
    // The editor names the file under "/private": still the same edit.
    EditorSaves(QStringLiteral("two \u00E9"), true);
    ASSERT_TRUE(RunMainLoopUntil([&] { return client.texts.size() == 2; }));
    EXPECT_EQ(client.texts, QStringList({"one", "two \u00E9"}));
    EXPECT_EQ(client.contexts, QVariantList({"ctx", "ctx"}));

    EditorCloses();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !client.closed.isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(FrontBundleID(), QStringLiteral("com.qvx.traceleaf"));
    EXPECT_FALSE(ExternalEditor::handlersInstalled());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ExternalEditorTest, LineAndTitleTravelOnlyWhenGivenAndTwoEditsShareTheHandlers)
{
    EditClient first;
    EditClient second;
    ASSERT_TRUE(ExternalEditor::externalEditString(QStringLiteral("a"), QStringLiteral("My Script"), 40000, &first));
    ASSERT_TRUE(WaitForLogLines(1));
    ASSERT_TRUE(ExternalEditor::externalEditString(QStringLiteral("b"), QString(), 12, &second));
    ASSERT_TRUE(WaitForLogLines(2));
    const QStringList one = Log().at(0).split(QLatin1Char('|'));
    const QStringList two = Log().at(1).split(QLatin1Char('|'));
    // A line beyond what the record holds is clamped, not wrapped.
    EXPECT_EQ(one[3], QStringLiteral("32767"));
    EXPECT_EQ(one[4], QStringLiteral("My Script"));
    EXPECT_EQ(two[3], QStringLiteral("12"));
    EXPECT_EQ(two[4], QStringLiteral("-"));
    // Files are numbered on through the process's edits: the second edit's is the next.
    const auto serial = [](const QString& path) {
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("-(\\d{6})\\.txt$")).match(path);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    ASSERT_GT(serial(one[1]), 0);
    EXPECT_EQ(serial(two[1]), serial(one[1]) + 1);
    EXPECT_EQ(ExternalEditor::editCount(), 2);

    // Aborting the first edit keeps the handlers for the second; a later close of the first
    // file is not ours any more.
    ExternalEditor::abortExternalEditorForDelegate(&first);
    EXPECT_TRUE(ExternalEditor::handlersInstalled());
    EditorCloses(one[1]);
    ASSERT_TRUE(WaitForLogLines(3));
    EXPECT_TRUE(Log().at(2).startsWith(QStringLiteral("reply|FCls|"))) << Log().at(2).toStdString();
    EXPECT_TRUE(Log().at(2).endsWith(QStringLiteral("|-1708"))) << Log().at(2).toStdString();
    EXPECT_TRUE(first.closed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(one[1]));

    EditorCloses();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !second.closed.isEmpty(); }));
    EXPECT_FALSE(ExternalEditor::handlersInstalled());
    EXPECT_EQ(ExternalEditor::editCount(), 0);
}

TEST_F(ExternalEditorTest, ChangesNobodyTakesStayOnDiskAndAreShown)
{
    // A client that hears only of the close cannot take the change.
    QObject closeOnly;
    ASSERT_TRUE(ExternalEditor::externalEditString(QStringLiteral("x"), QString(), 0, &closeOnly));
    ASSERT_TRUE(WaitForLogLines(1));
    const QString path = Log().at(0).split(QLatin1Char('|')).at(1);
    const int beeps = AppKit::App()->beepCount();
    EditorSaves(QStringLiteral("kept"));
    ASSERT_TRUE(RunMainLoopUntil([&] { return AppKit::App()->beepCount() > beeps; }));
    EditorCloses();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(ExternalEditor::handlersInstalled());

    // A client that would take it, but the file is no UTF-16: nothing is delivered and the
    // file is kept as well.
    opened.clear();
    EditClient client;
    ASSERT_TRUE(ExternalEditor::externalEditString(QStringLiteral("y"), QString(), 0, &client));
    // The first edit's save and close left a line each.
    ASSERT_TRUE(WaitForLogLines(4));
    const QString second = Log().at(3).split(QLatin1Char('|')).at(1);
    EditorSaves({}, false, QByteArray("odd", 3));
    ASSERT_TRUE(WaitForLogLines(5));
    EXPECT_EQ(Log().at(4), QStringLiteral("reply|FMod|0|0"));
    EditorCloses();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !client.closed.isEmpty(); }));
    EXPECT_TRUE(client.texts.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(second));
    ASSERT_EQ(opened.size(), 1);
}

TEST_F(ExternalEditorTest, TheEditorIsTheChosenOneWhenItIsInstalled)
{
    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    EXPECT_EQ(ExternalEditor::editorBundleID(), kEditorID);
    EXPECT_EQ(ExternalEditor::editorDisplayName(), QStringLiteral("FakeEditor"));
    defaults.setString(QStringLiteral("ODBEditorBundleID"), QStringLiteral("org.example.not-installed"));
    EXPECT_EQ(ExternalEditor::editorBundleID(), QString());
    EXPECT_EQ(ExternalEditor::editorDisplayName(), QStringLiteral("External Editor"));
    // Without an editor the request sends nothing; the edit waits for its client to abort it.
    EditClient client;
    ASSERT_TRUE(ExternalEditor::externalEditString(QStringLiteral("z"), QString(), 0, &client));
    EXPECT_EQ(ExternalEditor::editCount(), 1);
    ExternalEditor::abortExternalEditorForDelegate(&client);
    EXPECT_EQ(ExternalEditor::editCount(), 0);
    EXPECT_FALSE(ExternalEditor::handlersInstalled());
    EXPECT_TRUE(Log().isEmpty());
}

}  // namespace

#include "ExternalEditorTests.moc"
