/*
 * Loads and saves scripts as plain source text in the data fork, with options in a resource fork
 * that may be absent on loading. A load decodes the bytes and records the encoding, byte order
 * mark, line ends and text as read in the document's settings; a save uses them to write the file
 * back in the same form. WriteScript creates the file, copies the original's resource fork, writes
 * the text and then updates the options, so that current values replace copied ones.
 */
#include "storage/CTextScriptFile.h"

#include "storage/CSEScriptFile.h"
#include "storage/ScriptFileCodes.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/AtomicWrite.h"
#include "Files/BundleFiles.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/SniffTextEncoding.h"
#include "TCLClasses/CDataFile.h"

#include <QtEndian>

using namespace ScriptFileCodes;

namespace {

constexpr int kRecordSize = 34;
// The four characters as one big-endian number. The reader accepts records above it, such as the
// "2.05" written by WriteSettings.
constexpr quint32 kTextRecordVersion204 = 0x322E3034;  // "2.04"

// The order differs from the compiled file's flags: 1 is wrapping here but studio there. The
// position differs too, with these at byte 8 and those at byte 12.
enum : quint16 { kTextWrapBit = 1, kTextStudioBit = 2, kTextExceptionsBit = 4, kTextBreakpointsBit = 8 };

// Leaves `text` as it was when decoding fails, so the caller must go by the status.
OSStatus Decode(const QByteArray& bytes, TextEncoding encoding, QString& text)
{
    std::u16string units;
    const OSStatus status =
        CarbonCore::DecodeText(std::string_view(bytes.constData(), size_t(bytes.size())), encoding, units, true);
    if (status == noErr)
        text = QString::fromStdU16String(units);
    return status;
}

}  // namespace

// Fails with a thrown status instead of answering empty bytes, so an unreadable file can't pass
// for an empty script.
QByteArray ReadScriptTextFile(const std::string& path)
{
    std::string bytes;
    if (const OSErr status = Files::ReadRegularFile(path, Files::BundleFileLimits::kDocument, bytes))
        throw long(status);
    return QByteArray::fromStdString(bytes);
}

QString DecodeScriptText(const QByteArray& bytes, TextEncoding* encoding, bool* byteOrderMark)
{
    TextEncoding used = SniffTextEncoding(bytes.constData(), size_t(bytes.size()));
    QString text;
    OSStatus status = Decode(bytes, used, text);
    // A second attempt is made only when the sniffer said UTF-8 and the bytes turn out not to be.
    // It uses the encoding from the preferences if that holds a number, else the system's.
    if (status == kTextMalformedInputErr && used == kTextEncodingUTF8) {
        const QVariant stored =
            Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("DefaultTextEncoding"));
        bool isNumber = false;
        const qlonglong number = stored.toLongLong(&isNumber);
        used = stored.isValid() && isNumber ? TextEncoding(number) : CarbonCore::SystemTextEncoding();
        status = Decode(bytes, used, text);
    }
    // Text that cannot be decoded is refused, never opened as an empty script.
    if (status != noErr)
        throw long(status);
    if (encoding)
        *encoding = used;
    // The mark is looked for in the raw bytes and must fit the encoding finally used: FF FE counts
    // for little-endian UTF-16 and for nothing else.
    if (byteOrderMark) {
        *byteOrderMark = (used == kTextEncodingUTF8 && bytes.startsWith("\xEF\xBB\xBF"))
            || (used == kTextEncodingUTF16LE && bytes.startsWith("\xFF\xFE"))
            || (used == kTextEncodingUTF16BE && bytes.startsWith("\xFE\xFF"));
    }
    // An empty file must give an empty string that is not null, because WriteScript takes a null
    // textAsRead to mean that no text was read.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// Tries the wanted encoding and falls back to UTF-8 with a mark. UTF-8 that should carry a mark
// skips both branches and gets it from the last line. Text with a character that a one-byte
// encoding lacks fails the conversion and ends there too, so the file's encoding can differ from
// the one asked for.
std::string EncodeScriptText(const QString& text, TextEncoding encoding, bool byteOrderMark)
{
    const std::u16string units = text.toStdU16String();
    std::string bytes;
    if (encoding == kTextEncodingUTF8 && !byteOrderMark)
        return text.toStdString();
    if (encoding == kTextEncodingUTF16LE || encoding == kTextEncodingUTF16BE) {
        if (byteOrderMark)
            bytes = encoding == kTextEncodingUTF16LE ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
        std::string body;
        if (CarbonCore::EncodeText(units, encoding, body) == noErr)
            return bytes + body;
    } else if (encoding != kTextEncodingUTF8 &&
               CarbonCore::EncodeText(units, encoding, bytes, CarbonCore::Unmappable::Fail) == noErr) {
        return bytes;
    }
    // UTF-8 holds every character: the text is never written with any of them lost.
    return "\xEF\xBB\xBF" + text.toStdString();
}

CTextScriptFile::CTextScriptFile(ScriptFileDocument* document, SInt32 lineEndings)
    : CScriptFile(document), mLineEndings(lineEndings)
{
}

// Reading and decoding come before the first change to the document, so a file that can't be read
// leaves its text and settings alone. The resource fork is optional and is read last.
void CTextScriptFile::LoadScript(bool positionWindows, bool)
{
    Close();
    TextEncoding encoding = kTextEncodingUTF8;
    bool byteOrderMark = true;
    const QString text = DecodeScriptText(ReadScriptTextFile(Path()), &encoding, &byteOrderMark);
    const LineEndings style = DetectLineEndings(text, nullptr);
    document()->setSourceString(text);
    document()->settings.lineEndings = style;
    document()->settings.textEncoding = encoding;
    document()->settings.byteOrderMark = byteOrderMark;
    // The text as the file holds it: a save that keeps the line ends takes each line's end from
    // here, whether the file uses one kind of line end or several.
    document()->settings.textAsRead = text;
    document()->uncompiled = true;

    CResFile resources;
    resources.Specify(this, false);
    if (resources.HasResFork()) {
        resources.Open(fsRdPerm);
        struct Closer {
            CResFile& file;
            ~Closer() { file.Close(); }
        } closer{resources};
        ReadSettings(resources, positionWindows);
    }
}

void CTextScriptFile::ReadSettings(CResFile& resources, bool positionWindows)
{
    ScriptFileSettings& settings = document()->settings;
    ReadExtraSettings(resources);
    if (const QString description = ReadDescription(resources, kDescriptionID); !description.isNull())
        settings.description = description;
    settings.showStartup = !resources.ResourceExists(kNoStartupType, short(0));
    // Here presence alone means stay open, while the compiled reader also looks at the value.
    settings.stayOpen = resources.ResourceExists(kPreferencesType, 128);

    settings.appleScriptStudio = false;
    settings.breakpointsEnabled = true;
    settings.breakOnExceptions = false;
    bool hasRecord = false;
    const QByteArray record = ResourceBytes(resources, kSettingsType, 128, &hasRecord);
    // A record too short for its flags says nothing.
    if (hasRecord && record.size() >= 10 && qFromBigEndian<quint32>(record.constData()) > kTextRecordVersion204) {
        const quint16 flags = qFromLittleEndian<quint16>(record.constData() + 8);
        settings.wrapLines = flags & kTextWrapBit;
        // The language code is accepted in either byte order: the bytes 61 73 63 72 read as 'ascr'
        // one way and 'rcsa' the other. The big-endian reading, which WriteSettings produces, is
        // tried first. If neither is installed the language is unset; without an
        // isLanguageInstalled callback the first reading is taken.
        const OSType bigEndian = qFromBigEndian<quint32>(record.constData() + 4);
        const OSType littleEndian = qFromLittleEndian<quint32>(record.constData() + 4);
        const auto installed = [this](OSType id) { return !isLanguageInstalled || isLanguageInstalled(id); };
        if (installed(bigEndian))
            settings.languageID = bigEndian;
        else if (installed(littleEndian))
            settings.languageID = littleEndian;
        else
            settings.languageID.reset();
        settings.appleScriptStudio = flags & kTextStudioBit;
        settings.breakpointsEnabled = flags & kTextBreakpointsBit;
        settings.breakOnExceptions = flags & kTextExceptionsBit;
    }
    ReadWindowState(resources, positionWindows);
}

void CTextScriptFile::WriteScript(const CFileSpec* original, bool showStartup, bool stayOpen)
{
    OSType creator = kDefaultCreator;
    // With preference 1 the original's creator is kept whatever it is, unlike
    // CSEScriptFile::CreatorFor, which replaces three of them by the default.
    switch (Foundation::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("PrefTLIsFileCreatorNew"))) {
    case 1:
        if (original && ItemExists(*original))
            creator = original->GetFinderInfo().file.fileCreator;
        break;
    case 2:
        creator = 0;
        break;
    default:
        break;
    }
    CreateNew(creator, kTextType);
    Close();
    if (original && ItemExists(*original))
        CopyResourceFork(*original);

    // When the contents are not saved, the text is left out but the options below are still
    // written.
    if (SavesContents()) {
        // The constructor takes the style as a plain number, so it is checked before the cast to
        // LineEndings.
        if (mLineEndings < kLineEndingsCR || mLineEndings > kLineEndingsMixed)
            throw long(paramErr);
        ScriptFileSettings& settings = document()->settings;
        QString text = document()->sourceString();
        // Kept line ends: each line the user left as it was ends as the file had it.
        if (mLineEndings == kLineEndingsMixed && !settings.textAsRead.isNull()) {
            text = RestoreLineEndings(settings.textAsRead, text);
        } else {
            std::u16string units = text.toStdU16String();
            ConvertLineEndings(units, LineEndings(mLineEndings));
            text = QString::fromStdU16String(units);
        }
        // What the file holds from now on, for the next save that keeps its line ends.
        settings.textAsRead = text;
        const std::string bytes = EncodeScriptText(text, settings.textEncoding.value_or(kTextEncodingUTF8),
                                                   settings.byteOrderMark);
        CDataFile data;
        data.Specify(this, false);
        data.Open(fsRdWrPerm);
        // The handle stays owned by this method, so it is disposed of both after a successful
        // write and before an exception is passed on.
        Handle handle = NewHandle(Size(bytes.size()));
        if (!handle)
            throw long(memFullErr);
        std::memcpy(*handle, bytes.data(), bytes.size());
        try {
            data.WriteAll(handle);
        } catch (...) {
            DisposeHandle(handle);
            throw;
        }
        DisposeHandle(handle);
        data.Close();
    }

    CResFile resources;
    resources.Specify(this, false);
    if (!resources.HasResFork())
        resources.CreateNew(creator, kTextType);
    resources.Open(fsRdWrPerm);
    struct Closer {
        CResFile& file;
        ~Closer() { file.Close(); }
    } closer{resources};
    WriteSettings(resources, showStartup, stayOpen);
    resources.Update();
}

// A text file holds its source in the data fork, so compiled scripts and recovery copies in the
// target's resource fork are removed. The three IDs are those CSEScriptFile looks for when
// loading, and a missing one doesn't stop the rest.
void CTextScriptFile::RemoveResources(CResFile* target)
{
    CScriptFile::RemoveResources(target);
    for (const short id : {short(128), short(0), short(1)}) {
        try {
            target->DeleteResource(kScriptResource, id);
        } catch (long) {
        }
    }
    RemoveSavedSource(*target);
}

void CTextScriptFile::WriteSettings(CResFile& resources, bool showStartup, bool stayOpen)
{
    const ScriptFileSettings& settings = document()->settings;
    WriteExtraSettings(resources);
    if (SavesDescription())
        StoreDescription(resources, kDescriptionID, settings.description);
    // The resource's presence is the setting, so turning the startup screen back on means deleting
    // it; otherwise one copied from the original would still suppress it.
    if (!showStartup) {
        const char none[2] = {0, 0};
        resources.StoreData(kNoStartupType, 0, none, 2, nullptr, 0);
    } else {
        resources.DeleteResource(kNoStartupType, 0);
    }
    if (stayOpen) {
        // The big-endian value 1, which the compiled reader takes as stay open too.
        const char one[2] = {0, 1};
        resources.StoreData(kPreferencesType, 128, one, 2, nullptr, 0);
    } else {
        resources.DeleteResource(kPreferencesType, 128);
    }
    WriteWindowState(resources);

    // The version fills bytes 0 to 3, the language 4 to 7 and the flags 8 and 9; the other 24
    // bytes stay zero. An unset language is stored as 0.
    QByteArray record(kRecordSize, '\0');
    std::memcpy(record.data(), "2.05", 4);
    qToBigEndian<quint32>(settings.languageID.value_or(0), record.data() + 4);
    quint16 flags = 0;
    if (settings.wrapLines)
        flags |= kTextWrapBit;
    if (settings.appleScriptStudio)
        flags |= kTextStudioBit;
    if (settings.breakOnExceptions)
        flags |= kTextExceptionsBit;
    if (settings.breakpointsEnabled)
        flags |= kTextBreakpointsBit;
    // Little-endian, as ReadSettings expects: wrapping and breakpoints together make 9, stored as
    // 09 00.
    qToLittleEndian<quint16>(flags, record.data() + 8);
    StoreBytes(resources, kSettingsType, 128, record);
}
