/*
 * Carries out the save sequence and the resource reading and writing that concrete script file
 * classes share; loading and writing the script itself are empty hooks here. A save points this
 * object at a temporary file, lets the virtual WriteScript fill it, then exchanges it with the
 * target and points the object back. The expression and window helpers move data between a
 * resource file passed in and the document's settings, while the checkout methods open the
 * object's own file for themselves. Descriptions and older expressions pass through the system
 * text encoding, newer expressions through UTF-8. Failures travel as thrown `long` statuses, so
 * the cleanup relies on destructors and on the catch block in SaveScript.
 */
#include "storage/ScriptFile.h"

#include "storage/SafeReplace.h"

#include "AppKit/Alert.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/AtomicWrite.h"
#include "Files/FileHelpers.h"
#include "Files/Sidecars.h"
#include "MacToolboxLib/ForkCopy.h"
#include "MacToolboxLib/SCurResFile.h"
#include "services/ApplicationResources.h"
#include "services/ErrorText.h"

#include <QUrl>
#include <QtEndian>

namespace {

constexpr OSType kExpressionType = FOUR_CHAR_CODE("DBGE");
constexpr OSType kOldExpressionType = FOUR_CHAR_CODE("DBGe");
constexpr OSType kWindowStateType = FOUR_CHAR_CODE("CWst");
constexpr OSType kRemovalListType = FOUR_CHAR_CODE("RDls");
constexpr OSType kCheckoutType = FOUR_CHAR_CODE("ckid");
// Also the one ID used for the window state, the removal list and the checkout record, which are
// single resources rather than runs.
constexpr short kFirstID = 128;
// IDs run from 128 up; more than this many of one type is not a script's.
constexpr int kMaximumExpressions = 4096;

// Detaches a loaded handle into bytes and disposes of it.
QByteArray TakeHandle(Handle handle)
{
    // A null handle and a zero-length one both give empty bytes; a caller that must tell them
    // apart has to ask whether the resource exists, as ResourceBytes does.
    if (!handle)
        return {};
    const QByteArray bytes(*handle, int(GetHandleSize(handle)));
    DisposeHandle(handle);
    return bytes;
}

// The checkout record (at least 14 bytes) marked modified: byte 13 set and word 0 the sum of
// the words after it.
QByteArray MarkedCheckout(QByteArray bytes)
{
    // The flag is set before summing because byte 13 lies in word 3 when the record has 16 bytes
    // or more. With words 1 to 3 holding 1, 2 and 0, the flag turns word 3 into 0x00010000 and
    // word 0 becomes 0x00010003. Word 0 is left out of its own sum, so marking a marked record
    // gives the same bytes, which MarkModifiedReadOnly relies on. Bytes after the last whole word
    // are not summed, and the sum wraps at 32 bits.
    bytes[13] = 1;
    quint32 sum = 0;
    const qsizetype words = bytes.size() / 4;
    for (qsizetype i = 1; i < words; ++i)
        sum += qFromBigEndian<quint32>(bytes.constData() + i * 4);
    qToBigEndian<quint32>(sum, bytes.data());
    return bytes;
}

}  // namespace

bool ItemExists(const CFileSpec& item)
{
    return FSRefValid(&item);
}

QString DecodeSystemText(const QByteArray& bytes)
{
    std::u16string text;
    // Latin-1 gives every byte a character, so text the converter refuses still comes back as
    // something readable instead of failing the load.
    if (CarbonCore::DecodeText(std::string_view(bytes.constData(), size_t(bytes.size())),
                               CarbonCore::SystemTextEncoding(), text) != noErr)
        return QString::fromLatin1(bytes);
    return QString::fromStdU16String(text);
}

QByteArray EncodeSystemText(const QString& text)
{
    std::string bytes;
    // Half surrogate pairs are replaced first, so that the encoder is handed well-formed UTF-16.
    const std::u16string source = CarbonCore::ReplaceUnpairedSurrogates(text.toStdU16String(), u'?');
    CarbonCore::EncodeText(source, CarbonCore::SystemTextEncoding(), bytes,
                           CarbonCore::Unmappable::SubstituteLossByte);
    return QByteArray::fromStdString(bytes);
}

namespace {

constexpr OSType kDescriptionTextType = FOUR_CHAR_CODE("TEXT");
constexpr OSType kDescriptionUnicodeType = FOUR_CHAR_CODE("utxt");
constexpr OSType kDescriptionStyleType = FOUR_CHAR_CODE("styl");

}  // namespace

void StoreDescription(CResFile& file, short id, const QString& description)
{
    QString text = description;
    // CR LF has to be folded before the single LF: the other way round "a\r\nb" would become
    // "a\r\rb", with an extra empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const QByteArray system = EncodeSystemText(text);
    file.StoreData(kDescriptionTextType, id, system.constData(), long(system.size()), nullptr, 0);
    file.DeleteResource(kDescriptionStyleType, id);  // runs of an older text would not fit
    // Decoding the encoded bytes again shows whether anything was lost: "é" survives, a Chinese
    // character comes back as '?' and differs. When nothing was lost, an older 'utxt' must go,
    // because ReadDescription prefers it and would return the old text.
    if (DecodeSystemText(system) == text) {
        file.DeleteResource(kDescriptionUnicodeType, id);
        return;
    }
    QByteArray unicode;
    unicode.reserve(text.size() * 2);
    // High byte first whatever the machine's byte order: U+4E2D is stored as 4E 2D.
    for (const QChar c : text)
        unicode.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    file.StoreData(kDescriptionUnicodeType, id, unicode.constData(), long(unicode.size()), nullptr, 0);
}

QString ReadDescription(CResFile& file, short id)
{
    const QByteArray unicode = file.ResourceExists(kDescriptionUnicodeType, id)
                                   ? TakeHandle(file.RetrieveResource(kDescriptionUnicodeType, id, nullptr, nullptr))
                                   : QByteArray();
    // An empty or odd-sized 'utxt' cannot be whole UTF-16 text, so the 'TEXT' form is used
    // instead. The casts to uchar below keep bytes from 0x80 up from being sign-extended into the
    // other half of the character.
    if (unicode.size() % 2 == 0 && !unicode.isEmpty()) {
        QString text(unicode.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t((uchar(unicode[2 * i]) << 8) | uchar(unicode[2 * i + 1])));
        return text;
    }
    if (!file.ResourceExists(kDescriptionTextType, id))
        return {};
    return DecodeSystemText(TakeHandle(file.RetrieveResource(kDescriptionTextType, id, nullptr, nullptr)));
}

CScriptFile::CScriptFile(ScriptFileDocument* document) : mDocument(document) {}

CScriptFile::~CScriptFile()
{
    Close();
}

std::string CScriptFile::Path() const
{
    FSRef folder{};
    HFSUniStr255 name{};
    GetFileSpec(folder, name);
    QString leaf;
    GetName(leaf);
    std::string path = CFileSpec(folder).GetPath();
    // The root folder's path already ends in a slash; others get one here.
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + leaf.toStdString();
}

QString CScriptFile::DisplayName() const
{
    QString name;
    GetName(name);
    return name;
}

QByteArray CScriptFile::ResourceBytes(CResFile& file, OSType type, short id, bool* exists)
{
    // Cleared before the lookup, so the early return reports a missing resource. One that exists
    // with no data gives empty bytes and `exists` true, a difference ReadExpressions depends on.
    if (exists)
        *exists = false;
    if (!file.ResourceExists(type, id))
        return {};
    if (exists)
        *exists = true;
    return TakeHandle(file.RetrieveResource(type, id, nullptr, nullptr));
}

void CScriptFile::StoreBytes(CResFile& file, OSType type, short id, const QByteArray& bytes,
                             const unsigned char* name)
{
    file.StoreData(type, id, bytes.constData(), long(bytes.size()), name, 0);
}

void CScriptFile::MakeResourcesCurrent()
{
    // A file without a resource fork is not opened, and the current resource map then stays
    // whichever it was.
    if (!IsOpen() && HasResFork())
        Open(fsRdPerm);
    if (IsOpen())
        MakeCurrent();
}

void CScriptFile::LoadScript(bool, bool) {}

void CScriptFile::WriteScript(const CFileSpec*, bool, bool) {}

void CScriptFile::SaveScript(const CFileSpec* original, bool showStartup, bool stayOpen)
{
    // Target path, folder and name are all taken before Specify redirects this object; after that,
    // Path() would give the temporary file.
    Close();
    const std::string target = Path();
    const CFileSpec folder = GetParent();
    QString name;
    GetName(name);
    try {
        // Built in a folder of its own beside the target, then exchanged with whatever lies
        // there: a failure leaves the target as it was.
        const ScriptStorage::ReplacementFolder building(target);
        const std::string& temporary = building.itemPath();
        Specify(CFileSpec(QUrl::fromLocalFile(QString::fromStdString(building.folderPath()))), name, true);
        {
            // The new file and its sidecar are written several times over: synced once, whole.
            const Files::SyncDeferral syncedWhenWritten(temporary);
            // Writes through this object now land in the temporary file, while `original`, even
            // when it is the target, can still be read because the exchange comes later.
            WriteScript(original, showStartup, stayOpen);
            Close();
            // Only the Finder flags are taken over; the rest of the Finder information stays as
            // WriteScript left it.
            if (original && ItemExists(*original)) {
                CFileSpec written(GetFileSpec());
                FinderInfo info = written.GetFinderInfo();
                info.file.finderFlags = original->GetFinderInfo().file.finderFlags;
                written.SetFinderInfo(info);
            }
        }
        // Permissions are read from the old item, so this must come before the commit deletes it,
        // and before the sync so that they are flushed with the file.
        Files::TakePermissions(temporary, target);
        // The contents must reach the disk before the exchange; otherwise a power loss could leave
        // the target's name on an incomplete file.
        if (const OSErr status = Files::SyncItem(temporary))
            throw long(status);
        ScriptStorage::CommitReplacement(temporary, target);
        Close();
        Specify(folder, name, true);
    } catch (...) {
        // `building` is already destroyed here, and the temporary folder with it. The object must
        // name the target again, or later calls would look for a file that is gone.
        Close();
        Specify(folder, name, true);
        throw;
    }
}

void CScriptFile::CopyResourceFork(const CFileSpec& original)
{
    // A bundle has no resource fork to pass on: its settings live in its own files, which a
    // flat script written from it does not take over.
    if (original.IsFolder())
        return;
    FSRef folder{};
    HFSUniStr255 name{};
    GetFileSpec(folder, name);
    try {
        ::CopyResourceFork(original, CFileSpec(folder), name);
    } catch (long status) {
        // These statuses count as an original with no resources to pass on; any other failure ends
        // the save.
        if (status != -1409 && status != resFNotFound && status != eofErr)
            throw;
    }
    if (!HasResFork())
        return;
    CResFile copy;
    copy.Specify(this, false);
    copy.Open(fsRdWrPerm);
    CResFileCloser closer{copy};
    RemoveResources(&copy);
}

void CScriptFile::RemoveResources(CResFile* target)
{
    Handle list = GetApplicationResource(kRemovalListType, kFirstID, nullptr, nullptr);
    const QByteArray bytes = TakeHandle(list);
    if (bytes.size() < 2)
        return;
    // The list is a big-endian 16-bit count, then 6-byte entries: a four-byte type and a signed
    // 16-bit ID. Entry 1 starts at offset 8. If the count says 3 but the list has 14 bytes, entry
    // 2 would need bytes 14 to 19, so the loop stops after two.
    const int count = qFromBigEndian<quint16>(bytes.constData());
    for (int i = 0; i < count; ++i) {
        const qsizetype offset = 2 + qsizetype(i) * 6;
        if (offset + 6 > bytes.size())
            break;
        const OSType type = qFromBigEndian<quint32>(bytes.constData() + offset);
        const short id = qFromBigEndian<qint16>(bytes.constData() + offset + 4);
        // A resource that cannot be deleted, for instance because the file has none, must not keep
        // the remaining entries from being handled.
        try {
            target->DeleteResource(type, id);
        } catch (long) {
        }
    }
}

void CScriptFile::ReadExtraSettings(CResFile&) {}

void CScriptFile::WriteExtraSettings(CResFile&) {}

bool CScriptFile::ReadExpressions(CResFile& source)
{
    // Each run is read up to its first missing ID: with 128, 129 and 131 present, 131 is not
    // reached. Expressions of the older type come first, those of the newer type after them.
    QStringList expressions;
    for (int i = 0; i < kMaximumExpressions; ++i) {
        bool exists = false;
        const QByteArray bytes = ResourceBytes(source, kOldExpressionType, short(kFirstID + i), &exists);
        if (!exists)
            break;
        // An empty resource adds nothing but does not end the run, so those after it are still
        // read.
        if (!bytes.isEmpty())
            expressions.append(DecodeSystemText(bytes));
    }
    for (int i = 0; i < kMaximumExpressions; ++i) {
        bool exists = false;
        const QByteArray bytes = ResourceBytes(source, kExpressionType, short(kFirstID + i), &exists);
        if (!exists)
            break;
        if (!bytes.isEmpty())
            expressions.append(QString::fromUtf8(bytes));
    }
    // Replaces the document's list even when nothing was found, so no expressions from before the
    // load remain.
    mDocument->settings.expressions = expressions;
    return !expressions.isEmpty();
}

void CScriptFile::WriteExpressions(CResFile& target)
{
    // Both old runs are deleted before the flag is tested, so a save without expressions also
    // drops those copied from the original. Deleting the older type matters too: its expressions
    // are already in the document's list and would be read twice next time.
    for (int i = 0; i < kMaximumExpressions && target.ResourceExists(kOldExpressionType, short(kFirstID + i)); ++i)
        target.DeleteResource(kOldExpressionType, short(kFirstID + i));
    // Every expression of the previous file goes, so that one deleted since stays deleted.
    for (int i = 0; i < kMaximumExpressions && target.ResourceExists(kExpressionType, short(kFirstID + i)); ++i)
        target.DeleteResource(kExpressionType, short(kFirstID + i));
    if (!SavesExpressions())
        return;
    const QStringList& expressions = mDocument->settings.expressions;
    // IDs are given out without gaps, as the reader stops at the first gap; an empty expression
    // still takes its ID.
    for (int i = 0; i < expressions.size() && i < kMaximumExpressions; ++i)
        StoreBytes(target, kExpressionType, short(kFirstID + i), expressions[i].toUtf8());
}

void CScriptFile::ReadWindowState(CResFile& source, bool)
{
    bool exists = false;
    const QByteArray state = ResourceBytes(source, kWindowStateType, kFirstID, &exists);
    // Without the resource the document keeps the window state it had.
    if (exists)
        mDocument->settings.windowState = state;
}

void CScriptFile::WriteWindowState(CResFile& target)
{
    StoreBytes(target, kWindowStateType, kFirstID, mDocument->settings.windowState);
}

void CScriptFile::RemoveCheckoutInfo()
{
    CResFile file;
    file.Specify(this, false);
    file.Open(fsRdWrPerm);
    CResFileCloser closer{file};
    file.DeleteResource(kCheckoutType, kFirstID);
}

QByteArray CScriptFile::CheckoutRecord(bool* exists)
{
    CResFile file;
    file.Specify(this, false);
    file.Open(fsRdPerm);
    CResFileCloser closer{file};
    return ResourceBytes(file, kCheckoutType, kFirstID, exists);
}

int CScriptFile::GetCheckoutState()
{
    bool exists = false;
    const QByteArray bytes = CheckoutRecord(&exists);
    if (!exists)
        return 0;
    // A record too short to hold the flags says nothing more than that it is there.
    if (bytes.size() >= 12 && (bytes[10] || bytes[11]))
        return 2;
    if (bytes.size() >= 14 && bytes[13])
        return 3;
    return 1;
}

void CScriptFile::MarkModifiedReadOnly()
{
    // A record already marked needs no write: looked at through a read-only open (which a
    // load's other reads share), the fork is opened for changes only when its bytes change, so
    // marking twice leaves the file as the first mark wrote it.
    {
        bool exists = false;
        const QByteArray bytes = CheckoutRecord(&exists);
        if (!exists || bytes.size() < 14 || MarkedCheckout(bytes) == bytes)
            return;
    }
    // The record is read and tested again through the writable open, so the bytes stored derive
    // from what that open sees and not from the earlier look.
    CResFile file;
    file.Specify(this, false);
    file.Open(fsRdWrPerm);
    CResFileCloser closer{file};
    bool exists = false;
    const QByteArray bytes = ResourceBytes(file, kCheckoutType, kFirstID, &exists);
    if (!exists || bytes.size() < 14)
        return;
    const QByteArray marked = MarkedCheckout(bytes);
    if (marked != bytes)
        StoreBytes(file, kCheckoutType, kFirstID, marked);
}

QString CScriptFile::RecoveredSource()
{
    // Null, not merely empty: OfferRecoveredSource tests isNull, so an empty but non-null text
    // would still be offered to the user.
    return QString();
}

void CScriptFile::OfferRecoveredSource(const QString& text, long status)
{
    if (text.isNull()) {
        if (status != 0)
            throw status;
        return;
    }
    QString reason;
    // The cast keeps the low 32 bits, so a status held as a negative `long`, here -2147450879 for
    // 0x80008001, still matches where `long` has 64 bits.
    if (quint32(status) == 0x80008001u || quint32(status) == 0x80008002u)
        reason = QStringLiteral("the required Scripting System (langauge) is not available");
    else if (status == fnfErr)
        reason = QStringLiteral("the file was not found.  AppleScript may report this error when it cannot locate "
                                "one of the applications used in the script");
    else
        reason = QString::fromStdU16String(GetErrorText(status));
    AppKit::Alert alert;
    alert.setAlertStyle(AppKit::Alert::Style::Critical);
    alert.setMessageText(QStringLiteral("Cannot Open Script"));
    // Both values go into one arg call, which substitutes them in a single pass; a file name that
    // contains "%2" is therefore left as it is.
    alert.setInformativeText(
        QStringLiteral("The script \"%1\" failed to open because %2.\n\nBecause this script was saved with Traceleaf, "
                       "it may be possible to recover its source code.\n\nThe recovered source information may be out "
                       "of date or damaged.  Would you like to proceed with the recovery?")
            .arg(DisplayName(), reason));
    alert.addButtonWithTitle(QStringLiteral("Recover"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    // Thrown before the document is touched, so Cancel leaves its text and flags unchanged.
    if (alert.runModal() != AppKit::AlertFirstButtonReturn)
        throw long(userCanceledErr);
    // The recovered text exists only in the document until it is saved, hence the dirty flag.
    document()->setSourceString(text);
    document()->uncompiled = true;
    document()->dirty = true;
}
