// A file dragged from another program onto a script window, as a file manager drags one (its
// URL, and the URL again as text), with the mouse of the journey's display: the drag goes
// between the two programs over the X server's drag-and-drop protocol, the drop sheet asks
// what to insert, and Return inserts the first choice, the text file's contents: a word of
// the statement left open for it, and a line of its own after a finished statement.
#include "DesktopJourney.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using journey::Accessible;
using journey::DesktopJourney;
using journey::WindowID;

class FileDrag : public DesktopJourney {
protected:
    void SetUp() override
    {
        DesktopJourney::SetUp();
        UseScreenReader();
    }
    void TearDown() override
    {
        if (mSource) {
            mSource->kill();
            mSource->waitForFinished(10000);
        }
        DesktopJourney::TearDown();
    }

    // The other program, showing its window, ready to drag `file`.
    void StartDragSource(const std::filesystem::path& file)
    {
        mSource = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.Name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        mSource->setProcessEnvironment(environment);
        mSource->start(QStringLiteral(FILE_DRAG_SOURCE), {QString::fromStdString(file.string())});
        ASSERT_TRUE(mSource->waitForStarted(30000));
        ASSERT_TRUE(Eventually([&] {
            mSource->waitForReadyRead(100);
            mSaid += mSource->readAllStandardOutput();
            return mSaid.contains("ready\n") || mSource->state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(mSaid.contains("ready\n")) << mSource->readAllStandardError().toStdString();
    }

    std::unique_ptr<QProcess> mSource;
    QByteArray mSaid;
};

TEST_F(FileDrag, AFileDraggedFromAnotherProgramOpensTheDropSheet)
{
    const std::filesystem::path folder = Folder("dragged");
    const std::filesystem::path file = folder / "notes.txt";
    std::ofstream(file) << "some notes\n";

    StartProgram();
    const WindowID untitled = user.WaitForWindow("Untitled");
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(user.Activate(untitled));
    Accessible window;
    ASSERT_TRUE(Eventually([&] { return (window = reader.Window("Untitled")).valid(); }));
    Accessible editor;
    ASSERT_TRUE(Eventually([&] {
        editor = reader.Find(window, [&](const Accessible& e) { return reader.Role(e) == "text"; });
        return editor.valid() && !reader.Extents(editor).isEmpty();
    }));
    ASSERT_TRUE(user.Type("set f to "));
    std::string answer;
    ASSERT_TRUE(WaitForAnswer("get text of document 1", "set f to ", &answer)) << answer;

    // The other program's window, beside the script's.
    ASSERT_NO_FATAL_FAILURE(StartDragSource(file));
    const WindowID source = user.WaitForWindow("File Drag Source");
    ASSERT_NE(source, 0u);
    const QRect scriptPlace = reader.Extents(window);
    const int x = scriptPlace.right() + 20 < 1280 - 160 ? scriptPlace.right() + 20 : 0;
    const int y = scriptPlace.right() + 20 < 1280 - 160 ? 0 : scriptPlace.bottom() + 20;
    ASSERT_TRUE(user.Xdotool({"windowmove", "--sync", std::to_string(source), std::to_string(x), std::to_string(y)}));
    const QRect sourcePlace = user.Geometry(source);
    ASSERT_FALSE(sourcePlace.isEmpty());
    const QPoint from = sourcePlace.center();
    ASSERT_GE(from.x(), 0);

    // Pressed in the other program, moved in steps over the script's text, released there,
    // and the sheet's first choice taken with Return.
    auto dropFile = [&] {
        mSaid.clear();
        ASSERT_TRUE(user.Activate(source));
        const QRect text = reader.Extents(editor);
        // Below the one line: the drop goes at the end of the text.
        const QPoint to(text.left() + 40, text.bottom() - 20);
        // Let go once the script window has told the other program it takes the drop.
        std::string failure;
        ASSERT_TRUE(user.Drag(from.x(), from.y(), to.x(), to.y(), &failure, [&] {
            mSource->waitForReadyRead(20);
            mSaid += mSource->readAllStandardOutput();
            return mSaid.contains("accepted");
        })) << failure;
        ASSERT_TRUE(Eventually([&] {
            mSource->waitForReadyRead(100);
            mSaid += mSource->readAllStandardOutput();
            return mSaid.contains("dropped") || mSaid.contains("refused");
        }));
        EXPECT_TRUE(mSaid.contains("dropped")) << mSaid.toStdString();

        // The drop sheet asks what to insert; Return takes its first choice, the text of the file.
        Accessible paste;
        ASSERT_TRUE(Eventually([&] {
            for (const Accessible& shown : reader.Windows()) {
                paste = reader.Find(shown, "push button", "Paste");
                if (paste.valid() && !reader.Extents(paste).isEmpty())
                    return true;
            }
            return false;
        })) << "no drop sheet";
        ASSERT_TRUE(user.Press("Return"));
    };
    ASSERT_NO_FATAL_FAILURE(dropFile());
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "set f to \"some notes\\n\"", &answer)) << answer;

    // After the finished statement the text goes on a line of its own, and the script compiles.
    ASSERT_NO_FATAL_FAILURE(dropFile());
    EXPECT_TRUE(WaitForAnswer("get text of document 1", "set f to \"some notes\\n\"\n\"some notes\\n\"", &answer))
        << answer;
    EXPECT_TRUE(WaitForAnswer("compile document 1", "true", &answer)) << answer;
}

}  // namespace
