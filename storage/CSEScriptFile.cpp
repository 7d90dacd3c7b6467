#include "storage/CSEScriptFile.h"

#include "storage/ScriptFileCodes.h"
#include "storage/ScriptRTF.h"
#include "storage/UnitBlocks.h"

#include "AppKit/Alert.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/CFileSpec.h"
#include "OSA/OSA.h"
#include "TCLClasses/CDataFile.h"
#include "services/ErrorText.h"

#include <QtEndian>

#include <map>
#include <mutex>

using namespace ScriptFileCodes;

namespace {

constexpr OSType kRTFType = FOUR_CHAR_CODE("RTF ");
constexpr short kSettingsID = 128;
constexpr short kSourceID = 2001;
// The older source and the RTF copy share the number 2000 without colliding, because resources are
// told apart by type as well as by ID.
constexpr short kOldSourceID = 2000;
constexpr short kPreviewID = 2000;
// The fixed part of the settings record. The flags take bytes 12 and 13 and the checksum bytes 34
// to 37; library references start at offset 50, so growing this part would make existing
// references unreadable.
constexpr int kSettingsSize = 50;
constexpr int kFlagsOffset = 12;
constexpr int kChecksumOffset = 34;

// Packs four characters with the first in the highest byte, so versions compare as numbers in the
// order of their text: "2.04" is 0x322E3034 and "2.05" is 0x322E3035. The array size of 5 counts
// the closing zero and rejects literals of another length.
constexpr quint32 Version(const char (&text)[5])
{
    return (quint32(quint8(text[0])) << 24) | (quint32(quint8(text[1])) << 16) | (quint32(quint8(text[2])) << 8) |
           quint32(quint8(text[3]));
}

constexpr quint32 kVersion104 = Version("1.04");
constexpr quint32 kVersion200 = Version("2.00");
constexpr quint32 kVersion204 = Version("2.04");
constexpr quint32 kVersion205 = Version("2.05");

// These bits belong to the compiled file's record. The text file's record gives the same four
// switches other values, so the two sets can't be exchanged.
enum : quint16 { kStudioBit = 1, kWrapBit = 2, kBreakpointsBit = 4, kExceptionsBit = 8 };

// The stored forms of LibraryReference::relativeTo: absolute is 0, 'erel' is 1 and 'prel' is 2.
constexpr OSType kAnchorAbsolute = FOUR_CHAR_CODE("abso");
constexpr OSType kAnchorLibraries = FOUR_CHAR_CODE("erel");
constexpr OSType kAnchorDocument = FOUR_CHAR_CODE("prel");

// Pascal names of the source resources.
const unsigned char kSourceName[] = "\x0bSource Text";
// The first byte is the length, here 0x11 for 17 characters, and must follow a change of the name.
const unsigned char kPreviewName[] = "\x11QuickLook Preview";

// Answers a null string when the bytes can't be decoded, which a caller sees the same way as
// having no saved source.
QString DecodeWith(const QByteArray& bytes, TextEncoding encoding)
{
    std::u16string text;
    if (CarbonCore::DecodeText(std::string_view(bytes.constData(), size_t(bytes.size())), encoding, text) != noErr)
        return QString();
    return QString::fromStdU16String(text);
}

// Whether the encoding gives every ASCII character its own code as one byte; asked of the
// converter once per encoding.
bool KeepsASCII(TextEncoding encoding)
{
    // The answers are kept for the life of the process. The lock covers the lookup and the probe
    // together, so two threads can't change the map at the same time.
    static std::mutex lock;
    static std::map<TextEncoding, bool> known;
    const std::lock_guard hold(lock);
    auto it = known.find(encoding);
    if (it == known.end()) {
        // The probe holds all 128 codes, the zero character included, so both strings are built
        // with an explicit length. An encoding that changes one of the codes, or spends two bytes
        // on a character, fails the comparison.
        std::u16string ascii(128, u'\0');
        std::string expected(128, '\0');
        for (int c = 0; c < 128; ++c) {
            ascii[size_t(c)] = char16_t(c);
            expected[size_t(c)] = char(c);
        }
        std::string bytes;
        const bool keeps = CarbonCore::EncodeText(ascii, encoding, bytes, CarbonCore::Unmappable::Fail) == noErr &&
                           bytes == expected;
        it = known.emplace(encoding, keeps).first;
    }
    return it->second;
}

// Classic text ends its lines with CR: CR LF and LF become CR, in one pass.
QString ClassicLineEnds(const QString& text)
{
    if (!text.contains(QLatin1Char('\n')))
        return text;
    QString result(text.size(), Qt::Uninitialized);
    const QChar* in = text.constData();
    const qsizetype length = text.size();
    QChar* out = result.data();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = in[i];
        // Skipping the LF after a CR makes the pair one line end: "a\r\nb\n" with its five units
        // becomes "a\rb\r" with four. The result can shrink but not grow, so the buffer made for
        // the input's length is enough and is cut at the end.
        if (c == QLatin1Char('\r') && i + 1 < length && in[i + 1] == QLatin1Char('\n'))
            ++i;
        *out++ = c == QLatin1Char('\n') ? QChar(QLatin1Char('\r')) : c;
    }
    result.truncate(out - result.constData());
    return result;
}

// The text as classic text in the encoding: CR line ends, what the encoding lacks replaced.
QByteArray ClassicText(const QString& text, TextEncoding encoding)
{
    // A script is mostly ASCII: then its bytes are its characters, its line ends made CR in
    // the same pass, without the converter.
    if (KeepsASCII(encoding)) {
        const QChar* in = text.constData();
        const qsizetype length = text.size();
        QByteArray bytes(length, Qt::Uninitialized);
        char* out = bytes.data();
        qsizetype i = 0;
        while (i < length) {
            // Plain ASCII a block at a time, up to a line end or what lies beyond ASCII.
            namespace Blocks = ScriptStorage::UnitBlocks;
            // A block is tried when at least kUnits characters remain. The output is never ahead
            // of the input, so there is room for as many bytes. A count below kUnits means the
            // block stopped early, and the character it stopped at is handled singly below.
            if (length - i >= Blocks::kUnits) {
                const qsizetype plain = Blocks::CopyPlain<0, 0x7F, u'\r', u'\n'>(in + i, out);
                out += plain;
                i += plain;
                if (plain == Blocks::kUnits)
                    continue;
            }
            const char16_t c = in[i].unicode();
            // One character beyond ASCII gives up the fast path. The bytes gathered so far are
            // dropped and the converter below starts again from the beginning of the text.
            if (c >= 0x80)
                break;
            if (c == u'\r' && i + 1 < length && in[i + 1] == QLatin1Char('\n'))
                ++i;
            *out++ = c == u'\n' ? '\r' : char(c);
            ++i;
        }
        // Reached with i equal to length when the whole text was ASCII, and also for an empty
        // text, which answers an empty array.
        if (i == length) {
            bytes.truncate(out - bytes.constData());
            return bytes;
        }
    }
    std::string bytes;
    // Surrogates without a partner become "?" before the converter sees them; characters the
    // encoding lacks become its loss byte instead of failing the conversion.
    CarbonCore::EncodeText(CarbonCore::ReplaceUnpairedSurrogates(ClassicLineEnds(text).toStdU16String(), u'?'),
                           encoding, bytes, CarbonCore::Unmappable::SubstituteLossByte);
    return QByteArray::fromStdString(bytes);
}

void StoreBigEndian16(CResFile& file, OSType type, short id, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    file.StoreData(type, id, bytes, 2, nullptr, 0);
}

}  // namespace

// Tries the copies from the most faithful to the oldest. An RTF copy that can't be read falls
// through to the 'TEXT' copies, but a 'TEXT' 2001 that exists settles the answer, and 2000 is then
// not consulted. Each retrieved handle belongs to this function: its bytes are copied out before
// it is disposed of.
QString ReadRecoveredText(CResFile& resources)
{
    if (!resources.IsOpen())
        return QString();
    if (resources.ResourceExists(kRTFType, kPreviewID)) {
        Handle rtf = resources.RetrieveResource(kRTFType, kPreviewID, nullptr, nullptr);
        const QByteArray bytes = rtf ? QByteArray(*rtf, int(GetHandleSize(rtf))) : QByteArray();
        DisposeHandle(rtf);
        QString text;
        if (ScriptStorage::ReadSourceRTF(bytes, text) == noErr)
            return text;
    }
    if (resources.ResourceExists(kTextType, kSourceID)) {
        Handle source = resources.RetrieveResource(kTextType, kSourceID, nullptr, nullptr);
        const QByteArray bytes = source ? QByteArray(*source, int(GetHandleSize(source))) : QByteArray();
        DisposeHandle(source);
        // Must be the encoding WriteSettings stores 'TEXT' 2001 in. The older 'TEXT' 2000 is read
        // as system text instead.
        return DecodeWith(bytes, kTextEncodingMacChineseTrad);
    }
    if (resources.ResourceExists(kTextType, kOldSourceID)) {
        Handle source = resources.RetrieveResource(kTextType, kOldSourceID, nullptr, nullptr);
        const QByteArray bytes = source ? QByteArray(*source, int(GetHandleSize(source))) : QByteArray();
        DisposeHandle(source);
        return DecodeSystemText(bytes);
    }
    return QString();
}

CSEScriptFile::CSEScriptFile(ScriptFileDocument* document, bool dataFork) : CScriptFile(document), mDataFork(dataFork)
{
}

void CSEScriptFile::LoadScript(bool positionWindows, bool flag)
{
    CResFile resources;
    resources.Specify(this, false);
    // Closes the map on a normal return and on a throw alike. It is declared after the map, so it
    // runs while the map still exists.
    struct Closer {
        CResFile& file;
        ~Closer() { file.Close(); }
    } closer{resources};
    // A file without a resource fork leaves the document's settings as they are. For a script kept
    // in the resource fork, ReadSettings also loads the script itself.
    if (resources.HasResFork()) {
        resources.Open(fsRdPerm);
        ReadSettings(resources, positionWindows, flag);
    }
    if (!mDataFork && !resources.IsOpen())
        throw long(1002);  // the file does not contain a script
    if (mDataFork) {
        CDataFile data;
        data.Specify(this, false);
        data.Open(fsRdPerm);
        // The descriptor the script is loaded from takes the handle the file was read into: a
        // large script is not copied first. A descriptor without bytes has no handle.
        CAEDesc stored;
        stored.descriptorType = kScriptResource;
        if (Handle bytes = data.ReadAll(); bytes && GetHandleSize(bytes) > 0)
            stored.dataHandle = bytes;
        else
            DisposeHandle(bytes);
        // The data fork is done with before the document sees the script, while the resource map
        // stays open because recovery may need the source copies in it.
        data.Close();
        LoadDataForkScript(stored, resources);
    }
    if (resources.IsOpen())
        ReadWindowState(resources, positionWindows);
}

// A normal return means the document holds either the stored script or the source recovered in its
// place. HandleLoadFailure throws in the remaining cases.
void CSEScriptFile::LoadDataForkScript(const AEDesc& stored, CResFile& resources)
{
    try {
        document()->setScript(stored);
    } catch (long status) {
        HandleLoadFailure(resources, status);
    }
}

// Sorts a refusal into three outcomes. A run-only script is explained here, so userCanceledErr is
// thrown to keep the caller from reporting it again. Positive statuses, such as the 1002 thrown in
// this class, pass through unchanged; zero and negative ones lead to the recovery offer.
void CSEScriptFile::HandleLoadFailure(CResFile& resources, long status)
{
    if (status == errOSASourceNotAvailable) {
        AppKit::Alert alert;
        alert.setAlertStyle(AppKit::Alert::Style::Critical);
        alert.setMessageText(QStringLiteral("Cannot Open Run-Only Script"));
        alert.setInformativeText(QStringLiteral("The script \"%1\" was saved as a Run-Only script.  Run-Only scripts "
                                                "cannot be opened for editing because their source code is not "
                                                "available.")
                                     .arg(DisplayName()));
        alert.addButtonWithTitle(QStringLiteral("OK"));
        alert.runModal();
        throw long(userCanceledErr);
    }
    if (status > 0)
        throw status;
    OfferRecovery(resources, status);
}

void CSEScriptFile::OfferRecovery(CResFile& resources, long status)
{
    // A wait the user canceled says nothing about the state of the script, so no recovery is
    // offered for it.
    if (status == errAEWaitCanceled)
        throw status;
    OfferRecoveredSource(ReadRecoveredText(resources), status);
}

// Fills the document's settings from the open map and, for a resource-fork file, loads the script
// too. With a data-fork file the script is not loaded yet when this returns.
void CSEScriptFile::ReadSettings(CResFile& resources, bool, bool)
{
    ScriptFileSettings& settings = document()->settings;
    bool hasRecord = false;
    QByteArray record = ResourceBytes(resources, kSettingsType, kSettingsID, &hasRecord);
    // A record too short for its flags says nothing.
    if (record.size() < kFlagsOffset + 2)
        hasRecord = false;
    quint32 version = hasRecord ? qFromBigEndian<quint32>(record.constData()) : 0;
    if (version == kVersion200) {
        // A record that passed the length check may have as few as 14 bytes, so the clearing stops
        // at its end.
        for (int i = 26; i < 34 && i < record.size(); ++i)
            record[i] = 0;
        version = kVersion204;
    }

    if (const QString description = ReadDescription(resources, kDescriptionID); !description.isNull())
        settings.description = description;

    ReadExtraSettings(resources);

    // The resource means "no startup screen": its presence turns the option off, whatever it
    // contains.
    settings.showStartup = !resources.ResourceExists(kNoStartupType, short(0));
    const QByteArray preference = ResourceBytes(resources, kPreferencesType, 128);
    // Matches what WriteSettings stores: 1 and 3 mean stay open, 2 means quit. A missing or
    // one-byte resource counts as quit.
    settings.stayOpen = preference.size() >= 2 && qFromBigEndian<quint16>(preference.constData()) != 2;

    // These defaults stand when there is no usable record. Breakpoints start enabled, so a record
    // up to 2.04, which can't switch them off, leaves them on.
    settings.appleScriptStudio = false;
    settings.wrapLines = false;
    settings.breakpointsEnabled = true;
    settings.breakOnExceptions = false;
    if (hasRecord && version > kVersion104) {
        // The flags are little-endian although the version is big-endian. Bytes 06 00 give 6:
        // wrapping and breakpoints on, studio and exceptions off.
        const quint16 flags = qFromLittleEndian<quint16>(record.constData() + kFlagsOffset);
        settings.appleScriptStudio = flags & kStudioBit;
        settings.wrapLines = flags & kWrapBit;
        // Records of version 2.05 are what this class writes: all four switches round-trip.
        if (version > kVersion204) {
            settings.breakpointsEnabled = flags & kBreakpointsBit;
            settings.breakOnExceptions = flags & kExceptionsBit;
        }
    }
    if (hasRecord)
        ReadLibraryRefs(record);
    settings.showInvisibles = false;
    settings.showLineNumbers = false;

    if (!mDataFork) {
        QByteArray stored;
        bool found = false;
        // The first ID found wins, in this order. Saving uses 128, while 0 and 1 are accepted when
        // reading.
        for (const short id : {short(128), short(0), short(1)}) {
            stored = ResourceBytes(resources, kScriptResource, id, &found);
            if (found)
                break;
        }
        if (!found)
            throw long(1002);  // the file does not contain a script
        CAEDesc script;
        script.Set(kScriptResource, stored.constData(), Size(stored.size()));
        try {
            document()->setScript(script);
        } catch (long status) {
            HandleLoadFailure(resources, status);
        }
    }
    ReadExpressions(resources);
}

// Reads entries of a two-byte length, a four-byte anchor and the alias bytes. With a 66-byte
// record, the entry at 50 has length 10, its alias fills bytes 56 to 65, and the next offset of 66
// ends the loop. An unknown anchor also ends the list, keeping the entries before it. A record of
// 50 bytes or fewer leaves the document's libraries untouched, whereas a longer one replaces them,
// even with an empty list.
void CSEScriptFile::ReadLibraryRefs(const QByteArray& record)
{
    if (record.size() <= kSettingsSize)
        return;
    QList<LibraryReference> libraries;
    qsizetype offset = kSettingsSize;
    while (offset + 6 <= record.size()) {
        const quint16 length = qFromBigEndian<quint16>(record.constData() + offset);
        const OSType anchor = qFromBigEndian<quint32>(record.constData() + offset + 2);
        int relativeTo = 0;
        if (anchor == kAnchorLibraries)
            relativeTo = 1;
        else if (anchor == kAnchorDocument)
            relativeTo = 2;
        else if (anchor != kAnchorAbsolute)
            break;
        if (offset + 6 + length > record.size())
            break;  // an entry running past the record ends the list
        libraries.append({record.mid(offset + 6, length), relativeTo});
        offset += 6 + length;
    }
    document()->settings.libraries = libraries;
}

// Appends to a record that must be exactly kSettingsSize bytes long by now, since the reader
// expects the first entry there. A relativeTo other than 1 or 2 is stored as absolute.
void CSEScriptFile::WriteLibraryRefs(QByteArray& record)
{
    if (!SavesLibraries() || !document()->settings.libraries)
        return;
    for (const LibraryReference& library : *document()->settings.libraries) {
        if (library.alias.size() > 0xFFFF)
            continue;  // no length field can hold it
        char header[6];
        qToBigEndian<quint16>(quint16(library.alias.size()), header);
        const OSType anchor = library.relativeTo == 1   ? kAnchorLibraries
                              : library.relativeTo == 2 ? kAnchorDocument
                                                        : kAnchorAbsolute;
        qToBigEndian<quint32>(anchor, header + 2);
        record.append(header, 6);
        record.append(library.alias);
    }
}

// Unlike a load, this asks the user nothing and lets no exception out: whatever fails, the answer
// is a null string.
QString CSEScriptFile::RecoveredSource()
{
    try {
        CResFile resources;
        resources.Specify(this, false);
        if (!resources.HasResFork())
            return QString();
        resources.Open(fsRdPerm);
        const QString text = ReadRecoveredText(resources);
        resources.Close();
        return text;
    } catch (...) {
        return QString();
    }
}

QByteArray CSEScriptFile::StoredScript(CAEDesc& stored)
{
    if (SavesContents())
        document()->storeScript(stored, mRunOnly);
    else
        document()->storePlaceholder(stored, mRunOnly);
    if (!stored.HasData() || *stored.dataHandle == nullptr)
        return QByteArray();
    // The array only points into the handle, so disposing of or resizing the handle while the
    // array is in use would leave it dangling.
    return QByteArray::fromRawData(*stored.dataHandle, qsizetype(stored.GetDataSize()));
}

// Preference 1 keeps the original's creator unless it is one of the three listed, 2 gives none,
// and any other value, including the 0 of an unset preference, gives the default.
OSType CSEScriptFile::CreatorFor(const CFileSpec* original)
{
    switch (Foundation::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("PrefTLIsFileCreatorNew"))) {
    case 1: {
        if (!original || !ItemExists(*original))
            return kDefaultCreator;
        const OSType creator = original->GetFinderInfo().file.fileCreator;
        if (creator == FOUR_CHAR_CODE("ascr") || creator == FOUR_CHAR_CODE("dplt") || creator == FOUR_CHAR_CODE("aplt"))
            return kDefaultCreator;
        return creator;
    }
    case 2:
        return 0;
    default:
        return kDefaultCreator;
    }
}

void CSEScriptFile::WriteScript(const CFileSpec* original, bool showStartup, bool stayOpen)
{
    // Must outlive the whole save: the array `stored` points into it, and the data fork is written
    // from it at the end. Taking the script first also means that a failure here leaves no new
    // file behind.
    CAEDesc storedScript;
    const QByteArray stored = StoredScript(storedScript);
    const bool copiesFork = original && ItemExists(*original);
    if (copiesFork) {
        // The original's resource fork, copied next, becomes the new file's map: an empty map
        // made first would only be written over. (Without one to copy, one is made below.)
        if (!ExistsOnDisk())
            CFile::CreateNew(CreatorFor(original), kScriptType);
    } else {
        CreateNew(CreatorFor(original), kScriptType);
    }
    Close();
    if (copiesFork)
        CopyResourceFork(*original);

    {
        // The scope closes the resource map before the data fork of the same file is opened. An
        // original without a resource fork leaves none to copy, so the map may still have to be
        // created here.
        CResFile resources;
        resources.Specify(this, false);
        if (!resources.HasResFork())
            resources.CreateNew(CreatorFor(original), kScriptType);
        resources.Open(fsRdWrPerm);
        struct Closer {
            CResFile& file;
            ~Closer() { file.Close(); }
        } closer{resources};
        WriteSettings(resources, stored, showStartup, stayOpen);
        resources.Update();
    }
    if (mDataFork) {
        CDataFile data;
        data.Specify(this, false);
        data.Open(fsRdWrPerm);
        // Straight from the component's descriptor: the stored bytes are written as they are.
        data.WriteAll(storedScript.dataHandle);
        data.Close();
    }
}

void CSEScriptFile::WriteSettings(CResFile& resources, const QByteArray& stored, bool showStartup, bool stayOpen)
{
    const ScriptFileSettings& settings = document()->settings;
    WriteExtraSettings(resources);
    WriteExpressions(resources);

    if (SavesDescription()) {
        StoreDescription(resources, kDescriptionID, settings.description);
    }
    // What is switched off is removed, so that a copy from the previous file cannot turn it on.
    if (!showStartup) {
        const char none[2] = {0, 0};
        resources.StoreData(kNoStartupType, 0, none, 2, nullptr, 0);
    } else {
        resources.DeleteResource(kNoStartupType, 0);
    }
    // The value encodes the kind of file as well as the choice: 3 or 2 for a Carbon applet that
    // stays open or quits, 1 for another file that stays open. Another file that quits has no
    // resource.
    if (stayOpen)
        StoreBigEndian16(resources, kPreferencesType, 128, IsCarbonApplet() ? 3 : 1);
    else if (IsCarbonApplet())
        StoreBigEndian16(resources, kPreferencesType, 128, 2);
    else
        resources.DeleteResource(kPreferencesType, 128);

    WriteWindowState(resources);

    // Taken over exactly the bytes that are stored as the script, so `stored` must not change
    // between here and the write.
    const UInt32 checksum = CalculateChecksumP(stored.constData(), long(stored.size()), 0xFFFFFFFF);
    if (!mDataFork)
        StoreBytes(resources, kScriptResource, 128, stored);

    // A run-only file gets its script and options above but neither the settings record nor the
    // source copies. RemoveResources deletes the source copies its target still holds.
    if (mRunOnly)
        return;
    // Bytes not set below stay zero. The library references follow the fixed part, so they are
    // appended after it is filled in and before the record is stored.
    QByteArray record(kSettingsSize, '\0');
    qToBigEndian<quint32>(kVersion205, record.data());
    quint16 flags = 0;
    if (settings.appleScriptStudio)
        flags |= kStudioBit;
    if (settings.wrapLines)
        flags |= kWrapBit;
    if (settings.breakpointsEnabled)
        flags |= kBreakpointsBit;
    if (settings.breakOnExceptions)
        flags |= kExceptionsBit;
    qToLittleEndian<quint16>(flags, record.data() + kFlagsOffset);
    qToBigEndian<quint32>(150, record.data() + 14);
    std::memcpy(record.data() + 18, "HDLT", 4);
    qToBigEndian<quint32>(150, record.data() + 22);
    qToBigEndian<quint32>(checksum, record.data() + kChecksumOffset);
    WriteLibraryRefs(record);
    StoreBytes(resources, kSettingsType, kSettingsID, record);

    const QString source = document()->sourceString();
    StoreBytes(resources, kTextType, kSourceID, ClassicText(source, kTextEncodingMacChineseTrad),
               kSourceName);
    // The RTF copy is the lossless one recovery prefers; the older copy is left to go stale.
    resources.DeleteResource(kTextType, kOldSourceID);
    // An unset preference counts as on. When no RTF is written, the old one has to go, because
    // ReadRecoveredText prefers it and would return outdated source ahead of the fresh 'TEXT'
    // 2001.
    const QVariant preview =
        Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("PrefSaveQuickLookPreview"));
    if ((!preview.isValid() || preview.toBool()) && !source.isEmpty())
        StoreBytes(resources, kRTFType, kPreviewID, ScriptStorage::SourceToRTF(source), kPreviewName);
    else
        resources.DeleteResource(kRTFType, kPreviewID);
}

void CSEScriptFile::RemoveResources(CResFile* target)
{
    CScriptFile::RemoveResources(target);
    if (mRunOnly)
        RemoveSavedSource(*target);
}

// Each deletion has its own try block, so one missing copy doesn't keep the others from being
// removed.
void RemoveSavedSource(CResFile& resources)
{
    for (const auto& [type, id] : {std::pair{kTextType, kSourceID}, std::pair{kTextType, kOldSourceID},
                                   std::pair{kRTFType, kPreviewID}}) {
        try {
            resources.DeleteResource(type, id);
        } catch (long) {
        }
    }
}
