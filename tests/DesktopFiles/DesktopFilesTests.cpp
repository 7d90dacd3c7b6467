// The desktop entry and MIME package written from the program's Info.plist: read back the way
// the desktop reads them.

#include "support/ScratchFolder.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using Group = QMap<QString, QString>;

// Parses a desktop entry by the rules of its format; a line that breaks them fails the test.
QMap<QString, Group> ParseDesktopEntry(const QString& path)
{
    // EXPECT_TRUE stands here and not ASSERT_TRUE because googletest's fatal checks need a
    // function returning void. If the open fails, the read gives no text, the map comes back
    // empty, and the caller's own checks fail as well.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QMap<QString, Group> groups;
    QString group;
    // Capture 1 is the key, capture 2 an optional suffix in square brackets, capture 3 the rest of
    // the line. The key cannot hold an equals sign, so the first one ends it: "Exec=run a=b" gives
    // the key Exec and the value "run a=b".
    static const QRegularExpression kEntry(QStringLiteral("^([A-Za-z0-9-]+)(\\[[^\\]]+\\])?=(.*)$"));
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // A file that ends in a newline leaves an empty last piece after the split, so empty lines
        // have to pass here or they would count as bad ones.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Cuts off both brackets: "[Desktop Entry]" has 15 characters, and mid(1, 13) leaves
            // "Desktop Entry".
            group = line.mid(1, line.size() - 2);
            EXPECT_FALSE(groups.contains(group)) << "group twice: " << group.toStdString();
            // The lookup alone inserts an empty group. Without it a group that holds no keys would
            // go unrecorded, and a second header of that name would not be noticed.
            groups[group];
            continue;
        }
        const auto match = kEntry.match(line);
        // An entry before the first header is bad too, as it belongs to no group. The checks
        // record the failure and parsing goes on, so one run can report several bad lines.
        EXPECT_TRUE(match.hasMatch() && !group.isEmpty()) << "bad line: " << line.toStdString();
        EXPECT_FALSE(groups[group].contains(match.captured(1))) << "key twice: " << line.toStdString();
        groups[group][match.captured(1)] = match.captured(3);
    }
    return groups;
}

// The Exec value split into arguments by the format's quoting rules.
QStringList ExecArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    // any notes that a quote was seen in the current argument, so that a quoted empty string still
    // counts as an argument although current is empty.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // A backslash escapes only inside quotes. The character after it is taken as it is and
        // skipped by the loop, so an escaped quote does not end the quoted part. Outside quotes,
        // or as the very last character, a backslash is kept as ordinary text.
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            current += exec[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            // Several spaces in a row end one argument and add no empty ones.
            if (any || !current.isEmpty())
                arguments.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    EXPECT_FALSE(quoted) << exec.toStdString();
    // The last argument has no space after it to end it, so it is added here.
    if (any || !current.isEmpty())
        arguments.append(current);
    return arguments;
}

// Shared by the entry generated from the test's plist and the build's own. The ASSERT leaves this
// helper only; the calling test carries on after it.
void CheckApplicationEntry(const QMap<QString, Group>& entry, const QString& executable)
{
    ASSERT_TRUE(entry.contains(QStringLiteral("Desktop Entry")));
    // On a const QMap the index operator returns a copy. Binding it to a const reference keeps
    // that copy alive to the end of the function.
    const Group& main = entry[QStringLiteral("Desktop Entry")];
    EXPECT_EQ(main.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(main.value(QStringLiteral("Name")), QStringLiteral("Traceleaf"));
    EXPECT_TRUE(main.value(QStringLiteral("MimeType")).endsWith(QLatin1Char(';')));
    EXPECT_TRUE(main.value(QStringLiteral("Categories")).endsWith(QLatin1Char(';')));
    // Desktop entries escape backslashes once more outside the Exec quoting.
    QString exec = main.value(QStringLiteral("Exec"));
    // The two layers of escaping are undone from the outside in: first the one for string values
    // here, then the quoting in ExecArguments. Four backslashes in the file become two here and
    // one in the argument.
    exec.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    // The program's path must come out as one argument in spite of its spaces and quotes, and %U,
    // the field the desktop replaces with the URLs to open, must stand as an argument of its own.
    EXPECT_EQ(ExecArguments(exec), (QStringList{executable, QStringLiteral("%U")}));
}

// What one mime-type element says. The globs add up, while a later parent or comment replaces an
// earlier one; a type without a sub-class-of element keeps an empty parent.
struct MimePackageType {
    QString parent;
    QStringList globs;
    QString comment;
};

QMap<QString, MimePackageType> ParseMimePackage(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QMap<QString, MimePackageType> types;
    QString current;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The desktop's MIME database goes by the namespace, so elements with the right names but
        // another namespace would mean nothing to it.
        EXPECT_EQ(xml.namespaceUri(), QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
        const QString name = xml.name().toString();
        // Starts the type that the elements nested in it are filed under, and enters it in the map
        // even when it has none. The later branches rely on current, so a mime-type element has to
        // come before its details.
        if (name == QLatin1String("mime-type"))
            types[current = xml.attributes().value(QStringLiteral("type")).toString()];
        else if (name == QLatin1String("sub-class-of"))
            types[current].parent = xml.attributes().value(QStringLiteral("type")).toString();
        else if (name == QLatin1String("glob"))
            types[current].globs.append(xml.attributes().value(QStringLiteral("pattern")).toString());
        else if (name == QLatin1String("comment"))
            types[current].comment = xml.readElementText();
    }
    // atEnd() is also true after a parse error, so the loop ends the same way for a broken file
    // and a complete one. Only this check tells them apart.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return types;
}

// Each document type tries another rule: content types beside extensions, a content type nobody
// knows, an extension alone, and a type with the role None. The expected lists in the first test
// follow from these four, so a change here has to be made there too.
const char* const kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>org.example.tl</string>
  <key>CFBundleName</key><string>Traceleaf</string>
  <key>CFBundleDocumentTypes</key><array>
    <dict><key>CFBundleTypeName</key><string>Script</string>
      <key>CFBundleTypeRole</key><string>Editor</string>
      <key>CFBundleTypeExtensions</key><array><string>applescript</string><string>scpt</string><string>scptd</string></array>
      <key>LSItemContentTypes</key><array><string>com.apple.applescript.text</string><string>com.apple.applescript.script</string></array></dict>
    <dict><key>CFBundleTypeName</key><string>Scripting Definition</string>
      <key>CFBundleTypeRole</key><string>Viewer</string>
      <key>LSItemContentTypes</key><array><string>com.apple.scripting-definition</string><string>org.example.unknown</string></array></dict>
    <dict><key>CFBundleTypeName</key><string>Plain</string>
      <key>CFBundleTypeRole</key><string>Viewer</string>
      <key>CFBundleTypeExtensions</key><array><string>txt</string></array></dict>
    <dict><key>CFBundleTypeName</key><string>externalDocument</string>
      <key>CFBundleTypeRole</key><string>None</string>
      <key>CFBundleTypeExtensions</key><array><string>html</string></array></dict>
  </array>
</dict></plist>
)";

// Waits for the generator to end and returns its exit code. QProcess::execute gives -2 when the
// program cannot start and -1 when it crashes, so 0 means that it ran and reported success.
int RunGenerator(const fs::path& plist, const QString& executable, const fs::path& share)
{
    return QProcess::execute(QStringLiteral(DESKTOP_FILES_EXECUTABLE),
                             {QString::fromStdString(plist.string()), executable, QString::fromStdString(share.string())});
}

TEST(DesktopFiles, TheDocumentTypesBecomeTheEntrysMimeTypesAndTheProgramsOwnTypesArePackaged)
{
    const fs::path folder = testsupport::MakeScratchFolder("desktop");
    testsupport::WriteFileBytes(folder / "Info.plist", kInfoPlist);
    // A path that needs the Exec quoting.
    const QString executable = QStringLiteral("/opt/my apps/Trace\"leaf $HOME\\x");
    ASSERT_EQ(RunGenerator(folder / "Info.plist", executable, folder / "share"), 0);

    // The name of the file comes from CFBundleIdentifier, not from the program's name.
    const auto entry = ParseDesktopEntry(QString::fromStdString((folder / "share/applications/org.example.tl.desktop").string()));
    CheckApplicationEntry(entry, executable);
    // The comparison is exact, order included. The txt extension alone yields text/plain, while
    // org.example.unknown and the html of the None type leave no trace. The two scheme handlers
    // come last, though the plist names no schemes.
    EXPECT_EQ(entry[QStringLiteral("Desktop Entry")].value(QStringLiteral("MimeType")),
              QStringLiteral("text/x-applescript;application/x-compiled-applescript;"
                             "application/x-scripting-definition+xml;text/plain;"
                             "x-scheme-handler/applescript;x-scheme-handler/tlapplescript;"));

    const auto types = ParseMimePackage(QString::fromStdString((folder / "share/mime/packages/org.example.tl.xml").string()));
    // QMap sorts its keys, so the expected names stand in alphabetical order and not in the order
    // of the file. text/plain is in the entry's list but must not be defined in the package.
    EXPECT_EQ(types.keys(), (QStringList{QStringLiteral("application/x-compiled-applescript"),
                                         QStringLiteral("application/x-scripting-definition+xml"),
                                         QStringLiteral("text/x-applescript")}));
    EXPECT_EQ(types[QStringLiteral("text/x-applescript")].parent, QStringLiteral("text/plain"));
    EXPECT_EQ(types[QStringLiteral("text/x-applescript")].globs, QStringList{QStringLiteral("*.applescript")});
    EXPECT_FALSE(types[QStringLiteral("text/x-applescript")].comment.isEmpty());
    EXPECT_EQ(types[QStringLiteral("application/x-compiled-applescript")].parent, QString());
    // The plist also lists scptd beside scpt, and the exact comparison makes sure that it gets no
    // pattern.
    EXPECT_EQ(types[QStringLiteral("application/x-compiled-applescript")].globs, QStringList{QStringLiteral("*.scpt")});
    EXPECT_EQ(types[QStringLiteral("application/x-scripting-definition+xml")].parent, QStringLiteral("application/xml"));
    // This pattern does not come from the plist, whose Scripting Definition type lists no
    // extensions.
    EXPECT_EQ(types[QStringLiteral("application/x-scripting-definition+xml")].globs, QStringList{QStringLiteral("*.sdef")});
}

TEST(DesktopFiles, AnUnreadableInfoPlistWritesNothing)
{
    const fs::path folder = testsupport::MakeScratchFolder("broken");
    testsupport::WriteFileBytes(folder / "Info.plist", "<plist><dict><key>CFBundleName</key>");
    EXPECT_NE(RunGenerator(folder / "Info.plist", QStringLiteral("/bin/true"), folder / "share"), 0);
    // The first plist breaks off in the middle; this one is well-formed XML but holds no
    // identifier, name or types. Both must be refused.
    testsupport::WriteFileBytes(folder / "Info.plist", "<plist version=\"1.0\"><dict></dict></plist>");
    EXPECT_NE(RunGenerator(folder / "Info.plist", QStringLiteral("/bin/true"), folder / "share"), 0);
    // Not even the output folder may be there after the two failed runs.
    EXPECT_FALSE(fs::exists(folder / "share"));
}

TEST(DesktopFiles, TheBuildsOwnEntryStartsTheProgramForItsSchemes)
{
    const auto entry = ParseDesktopEntry(QStringLiteral(TRACELEAF_DESKTOP_ENTRY));
    CheckApplicationEntry(entry, QStringLiteral(TRACELEAF_EXECUTABLE));
    // Splitting first makes the check below compare whole types, so a longer scheme that merely
    // begins the same would not pass.
    const QStringList mimeTypes = entry[QStringLiteral("Desktop Entry")].value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
    EXPECT_TRUE(mimeTypes.contains(QStringLiteral("x-scheme-handler/applescript")));
    // The result is not needed: the parser's own checks fail the test if the package cannot be
    // opened, is not well-formed or uses another namespace.
    ParseMimePackage(QStringLiteral(TRACELEAF_MIME_PACKAGE));
}

}  // namespace
