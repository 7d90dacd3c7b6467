#include "ScriptFixtures.h"

#include "CarbonCore/FourCharCode.h"
#include "Files/FinderInfo.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SequentialArchive.h"
#include "MacToolboxLib/CFileSpec.h"
#include "TCLClasses/CResFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QVariantMap>

#include <stdexcept>
#include <vector>
#include <sys/stat.h>

namespace fixtures {

namespace {

constexpr char kTrailer[] = "\xFA\xDE\xDE\xAD";

OSType Code(const char* text)
{
    return text ? CarbonCore::FourCharCodeFromBytes(text) : 0;
}
const QByteArray kCompiledBody = QByteArray("compiled script body") + QByteArray(kTrailer, 4);

struct Resource {
    const char* type;
    short id;
    QByteArray bytes;
};

void WriteData(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

CFileSpec SpecOf(const QString& path)
{
    return CFileSpec(QUrl::fromLocalFile(path));
}

void SetTypeAndCreator(const QString& path, const char* type, const char* creator)
{
    const CFileSpec spec = SpecOf(path);
    FinderInfo info = spec.GetFinderInfo();
    info.file.fileType = Code(type);
    info.file.fileCreator = Code(creator);
    spec.SetFinderInfo(info);
}

// A file with its data fork, Finder type and creator (null: none) and resources (a fork is
// written only when there are resources).
void MakeFile(const QString& folder, const QString& name, const char* type, const char* creator,
              const QByteArray& data, const std::vector<Resource>& resources = {})
{
    const QString path = QDir(folder).filePath(name);
    WriteData(path, data);
    if (!resources.empty()) {
        CResFile file;
        file.Specify(SpecOf(path), false);
        file.CreateNew(Code(creator), Code(type));
        file.Open(fsRdWrPerm);
        for (const Resource& resource : resources)
            file.StoreData(Code(resource.type), resource.id, resource.bytes.constData(),
                           long(resource.bytes.size()), nullptr, 0);
        file.Close();
    }
    SetTypeAndCreator(path, type, creator);
}

QByteArray Archived(const QVariant& value)
{
    QByteArray bytes;
    if (Foundation::ArchiveSequentially(value, bytes) != noErr)
        throw std::runtime_error("cannot archive");
    return bytes;
}

void MakeBundle(const QString& folder, const QString& name, const char* type, const char* creator,
                const QMap<QString, QByteArray>& files, const QVariant& list = QVariant())
{
    QDir root(QDir(folder).filePath(name));
    root.mkpath(QStringLiteral("Contents/Resources"));
    QVariantMap info{{QStringLiteral("CFBundlePackageType"), QString::fromLatin1(type)},
                     {QStringLiteral("CFBundleSignature"), QString::fromLatin1(creator)},
                     {QStringLiteral("CFBundleName"), name.section(QLatin1Char('.'), 0, 0)}};
    Foundation::WritePropertyListFile(root.filePath(QStringLiteral("Contents/Info.plist")), info);
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = root.filePath(it.key());
        QDir().mkpath(QFileInfo(path).path());
        WriteData(path, it.value());
    }
    if (list.isValid())
        Foundation::WritePropertyListFile(root.filePath(QStringLiteral("Contents/Traceleaf.plist")), list);
}

quint32 BigEndian32(const QByteArray& bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
           (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

// The offset of the resource fork's entry in an AppleDouble sidecar.
qsizetype ResourceForkOffset(const QByteArray& sidecar)
{
    const int entries = (quint8(sidecar[24]) << 8) | quint8(sidecar[25]);
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = 26 + 12 * i;
        if (BigEndian32(sidecar, entry) == 2)
            return qsizetype(BigEndian32(sidecar, entry + 4));
    }
    throw std::runtime_error("no resource fork in the sidecar");
}

QString SidecarOf(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(QStringLiteral("._") + name);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QByteArray Rtf(const char* body)
{
    return QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fmodern Courier;}\\f0 ") + body + "}";
}

}  // namespace

void WriteScriptFixtures(const QString& folder)
{
    const QByteArray source = "display dialog \"Hello\"\n";
    const QVariantMap metaData{{QStringLiteral("kMDItemKeywords"), QVariantList{QStringLiteral("alpha")}},
                               // not a plain value: never reaches the index
                               {QStringLiteral("kMDItemNested"), QVariantMap{{QStringLiteral("x"), 1}}}};
    const QVariantMap windowState{{QStringLiteral("meta-data"), metaData},
                                  {QStringLiteral("frame"), QStringLiteral("{{0, 0}, {400, 300}}")}};

    // Plain-text scripts (kind 1).
    MakeFile(folder, "plain.applescript", "TEXT", "ToyS", source);
    MakeFile(folder, "empty.applescript", "TEXT", "ToyS", QByteArray());
    MakeFile(folder, "described.applescript", "TEXT", "ToyS", source,
             {{"TEXT", 1128, "A described text script"}, {"styl", 128, QByteArray(22, '\0')}});
    MakeFile(folder, "trailer4.applescript", "TEXT", "ToyS", QByteArray(kTrailer, 4));
    MakeFile(folder, "untyped.applescript", nullptr, nullptr, source);

    // Compiled scripts in the data fork (kind 2).
    MakeFile(folder, "trailer5.scpt", "TEXT", "ToyS", QByteArray("x") + QByteArray(kTrailer, 4));
    MakeFile(folder, "compiled.scpt", "osas", "ToyS", kCompiledBody,
             {{"RTF ", 2000, Rtf("display dialog \"Hello\"\\par on run\\par \\tab beep\\par end run\\par ")},
              {"TEXT", 2000, source},
              {"TEXT", 1128, "Says hello to the caf\x8e"},  // Mac OS Roman e-acute
              {"CWst", 128, Archived(windowState)}});
    MakeFile(folder, "no-window-state.scpt", "osas", "ToyS", kCompiledBody,
             {{"TEXT", 2000, source}, {"TEXT", 1128, "No window state"}});

    // Compiled scripts in the resource fork (kind 3).
    MakeFile(folder, "scpt1.scpt", "TEXT", "ToyS", QByteArray(),
             {{"scpt", 1, "compiled"}, {"TEXT", 2000, "say \"one\"\n"}});
    MakeFile(folder, "bare.scpt", "osas", "ToyS", QByteArray(), {{"scpt", 128, "compiled"}});
    MakeFile(folder, "forkless.scpt", "osas", "ToyS", QByteArray("not a stored script"));

    // Applets (kinds 5 and 7).
    MakeFile(folder, "carbon.scpt", nullptr, nullptr, QByteArray(),
             {{"plst", 0, "<plist/>"}, {"TEXT", 2000, "on run\nend run\n"}});
    MakeFile(folder, "classic.scpt", "APPL", "aplt", QByteArray(), {{"RTF ", 2000, Rtf("classic applet")}});

    // No scripts (kinds 8 and 9).
    MakeFile(folder, "debugger.scpt", "asDF", "ToyD", source);
    MakeFile(folder, "other-application.scpt", "APPL", "ttxt", QByteArray("\x7f" "ELF", 4));

    // Bundles (kinds 4, 6 and 9).
    MakeBundle(folder, "Bundle.scptd", "osas", "ToyS",
               {{"Contents/Resources/Scripts/main.scpt", kCompiledBody},
                {"Contents/Resources/Scripts/main.recover.rtf", QByteArray()},
                {"Contents/Resources/Scripts/main.recover.txt", "tell application \"Finder\" to activate\n"},
                {"Contents/Resources/description.rtfd/TXT.rtf", Rtf("A bundled \\'e9clair \\u8364?uro script")}},
               QVariantMap{{QStringLiteral("TLBundleVersion"), QStringLiteral("1.0b1")},
                           {QStringLiteral("TLWindowState"),
                            QVariantMap{{QStringLiteral("meta-data"),
                                         QVariantMap{{QStringLiteral("kMDItemKeywords"),
                                                      QVariantList{QStringLiteral("bundled")}}}}}}});
    MakeBundle(folder, "Applet.app", "APPL", "aplt",
               {{"Contents/Resources/Scripts/main.scpt", kCompiledBody},
                {"Contents/Resources/Scripts/main.recover.rtf", Rtf("applet source")},
                {"Contents/Resources/description.rtf", Rtf("An applet")}});
    MakeBundle(folder, "NoScript.scptd", "BNDL", "????", {{"Contents/Resources/readme.txt", "nothing"}});
    MakeBundle(folder, "EmptyText.scptd", "osas", "ToyS",
               {{"Contents/Resources/Scripts/main.scpt", kCompiledBody},
                {"Contents/Resources/Scripts/main.recover.txt", QByteArray()}});

    // A real sidecar written by another system: 'TEXT' with only a 'styl' resource.
    MakeFile(folder, "demoPackTest.applescript", nullptr, nullptr, source);
    QFile::remove(SidecarOf(folder, "demoPackTest.applescript"));
    QFile::copy(QStringLiteral(TRACELEAF_TEST_DATA "/appledouble/nsbasic-demoPackTest.appledouble"),
                SidecarOf(folder, "demoPackTest.applescript"));

    // --- Damaged ---------------------------------------------------------------------------

    // A sidecar cut in the middle of its resource fork.
    MakeFile(folder, "cut-sidecar.scpt", "osas", "ToyS", kCompiledBody, {{"TEXT", 2000, source}});
    {
        const QString sidecar = SidecarOf(folder, "cut-sidecar.scpt");
        const QByteArray bytes = ReadAll(sidecar);
        WriteData(sidecar, bytes.left(ResourceForkOffset(bytes) + 40));
    }
    // A resource map that starts past the end of the fork.
    MakeFile(folder, "map-past-end.scpt", "osas", "ToyS", kCompiledBody, {{"TEXT", 2000, source}});
    {
        const QString sidecar = SidecarOf(folder, "map-past-end.scpt");
        QByteArray bytes = ReadAll(sidecar);
        const qsizetype fork = ResourceForkOffset(bytes);
        bytes.replace(fork + 4, 4, QByteArray("\x7f\xff\xff\x00", 4));
        WriteData(sidecar, bytes);
    }
    // A window state whose counts and lengths claim more than it holds.
    QByteArray lying = Archived(QVariantMap{{QStringLiteral("meta-data"), QVariantMap()}});
    lying.replace(6, 4, QByteArray("\x7f\xff\xff\xff", 4));  // the dictionary's count
    MakeFile(folder, "lying-window-state.scpt", "osas", "ToyS", kCompiledBody,
             {{"TEXT", 1128, "Lying window state"}, {"CWst", 128, lying}});
    // A bundle list nested far deeper than any list the program writes.
    QByteArray deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (int i = 0; i < 5000; ++i)
        deep += "<array>";
    for (int i = 0; i < 5000; ++i)
        deep += "</array>";
    deep += "</plist>\n";
    MakeBundle(folder, "DeepList.scptd", "osas", "ToyS",
               {{"Contents/Resources/Scripts/main.scpt", kCompiledBody},
                {"Contents/Resources/Scripts/main.recover.txt", "deep\n"},
                {"Contents/Traceleaf.plist", deep}});
    // RTF whose groups are never closed.
    MakeBundle(folder, "Unclosed.scptd", "osas", "ToyS",
               {{"Contents/Resources/Scripts/main.scpt", kCompiledBody},
                {"Contents/Resources/Scripts/main.recover.rtf", "{\\rtf1\\ansi {\\b unclosed {\\i text"}});
    // A bundle whose recovery file is a link to a file outside it.
    WriteData(QDir(folder).filePath("secret.txt"), "the user's secret\n");
    MakeBundle(folder, "Escaping.scptd", "osas", "ToyS", {{"Contents/Resources/Scripts/main.scpt", kCompiledBody}});
    QFile::link(QDir(folder).filePath("secret.txt"),
                QDir(folder).filePath("Escaping.scptd/Contents/Resources/Scripts/main.recover.txt"));
    // A bundle whose resources folder is a link to a folder of the user outside it.
    {
        QDir outside(QDir(folder).filePath("outside-resources"));
        outside.mkpath(QStringLiteral("Scripts"));
        WriteData(outside.filePath("Scripts/main.scpt"), kCompiledBody);
        WriteData(outside.filePath("Scripts/main.recover.txt"), "the user's secret\n");
        WriteData(outside.filePath("description.rtf"), Rtf("the user's secret description"));
        MakeBundle(folder, "EscapingResources.scptd", "osas", "ToyS", {});
        const QString resources = QDir(folder).filePath("EscapingResources.scptd/Contents/Resources");
        QDir(resources).removeRecursively();
        QFile::link(outside.path(), resources);
    }
    // A FIFO where a plain-text script should be: reading it could wait forever.
    ::mkfifo(QFile::encodeName(QDir(folder).filePath("fifo.applescript")).constData(), 0600);
    // A text script larger than any the plug-ins read whole (sparse, so it costs no disk).
    {
        QFile huge(QDir(folder).filePath("huge.applescript"));
        if (!huge.open(QIODevice::WriteOnly) || !huge.resize(40 * 1024 * 1024))
            throw std::runtime_error("cannot make the large file");
    }
}

void WriteLargeRTFScript(const QString& path, int rtfSize)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    while (rtf.size() < rtfSize - 1)
        rtf += "set x to x + 1\\par ";
    rtf.truncate(rtfSize - 1);
    rtf += "}";
    const QFileInfo info(path);
    MakeFile(info.path(), info.fileName(), "osas", "ToyS", kCompiledBody, {{"RTF ", 2000, rtf}});
}

}  // namespace fixtures
