#include "storage/CSEScriptBundle.h"

#include "storage/CSEScriptFile.h"
#include "storage/SafeReplace.h"
#include "storage/ScriptFileKind.h"
#include "storage/ScriptRTF.h"

#include "AppKit/Alert.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Files/AtomicWrite.h"
#include "Files/BundleFiles.h"
#include "Files/UnicodeNames.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "OSA/OSA.h"
#include "services/ErrorText.h"
#include "MacToolboxLib/CFileSpec.h"
#include "TCLClasses/CResFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

const QString kMainScript = QStringLiteral("Contents/Resources/Scripts/main.scpt");
const QString kRecoverRTF = QStringLiteral("Contents/Resources/Scripts/main.recover.rtf");
const QString kRecoverText = QStringLiteral("Contents/Resources/Scripts/main.recover.txt");
const QString kDescription = QStringLiteral("Contents/Resources/description.rtfd/TXT.rtf");
const QString kOldDescription = QStringLiteral("Contents/Resources/description.rtf");
const QString kSettings = QStringLiteral("Contents/Traceleaf.plist");
const QString kOldSettings = QStringLiteral("Contents/Traceleaf.list");
const QString kBundleVersion = QStringLiteral("1.0b1");
// Library anchors as the settings list stores them.
constexpr qint64 kAnchorCodes[] = {FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("asup"), FOUR_CHAR_CODE("docu")};

// A file of the package, read under the rule every reader of a bundle's files keeps
// (Files/BundleFiles.h): inside the package, links resolved (a linked resources folder
// included), a regular file, of a document's size. Its bytes, or the status.
OSStatus ReadPackageFile(const QString& package, const QString& relative, QByteArray& bytes)
{
    std::string data;
    const OSErr status = Files::ReadBundleFile(QFile::encodeName(package).toStdString(),
                                               QFile::encodeName(package + QLatin1Char('/') + relative).toStdString(),
                                               Files::BundleFileLimits::kDocument, data);
    // On failure the caller's bytes stay as they were, so callers must test the status and not the
    // contents.
    if (status == noErr)
        bytes = QByteArray::fromStdString(data);
    return status;
}

void WritePackageFile(const QString& package, const QString& relative, const QByteArray& bytes)
{
    const QString path = package + QLatin1Char('/') + relative;
    // Creates the folders in between, as the skeleton need not have them; folders already there
    // count as success.
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw long(ioErr);
    const OSErr status = Files::WriteFileAtomically(path.toStdString(), std::string_view(bytes.constData(), size_t(bytes.size())));
    if (status != noErr)
        throw long(status);
}

bool IsRecoveryFile(const fs::path& relative)
{
    // Compares the whole path relative to the package, so only this package's own recovery copies
    // match. Those of a script package nested deeper do not, and are left to ConvertInnerScripts.
    return relative == fs::path("Contents/Resources/Scripts/main.recover.rtf") ||
           relative == fs::path("Contents/Resources/Scripts/main.recover.txt");
}

// Copies what the new package lacks from the previous one: folders, regular files and links
// (as links); never follows a link, never replaces a file the new package has.
void CopyMissing(const fs::path& from, const fs::path& to, const fs::path& relative = {})
{
    std::error_code error;
    for (fs::directory_iterator it(from / relative, error), end; !error && it != end; it.increment(error)) {
        const fs::path item = relative / it->path().filename();
        // An old recovery copy must not come back: it would put readable source into a run-only
        // package, or leave an outdated copy beside one newly saved in the other format.
        if (IsRecoveryFile(item))
            continue;
        // Takes the status of the link itself, so a link to a folder is copied as a link and not
        // walked into.
        const fs::file_status status = it->symlink_status();
        const fs::path destination = to / item;
        std::error_code ignored;
        if (fs::is_symlink(status)) {
            if (!fs::exists(fs::symlink_status(destination, ignored)))
                fs::copy_symlink(it->path(), destination, ignored);
        } else if (fs::is_directory(status)) {
            if (!fs::exists(fs::symlink_status(destination, ignored)))
                fs::create_directory(destination, ignored);
            // Checked again after the creation: if the new package has a file or a link under this
            // name, the old folder's contents are not poured into it.
            if (fs::is_directory(fs::symlink_status(destination, ignored)))
                CopyMissing(from, to, item);
        } else if (fs::is_regular_file(status)) {
            if (!fs::exists(fs::symlink_status(destination, ignored)))
                fs::copy_file(it->path(), destination, fs::copy_options::skip_existing, ignored);
        }
    }
}

// The package skeleton with the stored script, made by the scripting layer at `package`
// (which does not exist yet).
void CreatePackage(const QString& package, SInt32 kind, const CAEDesc& stored, SInt32 mode)
{
    // The generic component can load stored script data without the caller naming the scripting
    // language it was written in.
    ComponentInstance generic = OpenDefaultComponent(kOSAComponentType, kOSAGenericScriptingComponentSubtype);
    if (!generic)
        throw long(errOSACantOpenComponent);
    OSAID script = kOSANullScript;
    OSAError status = OSALoad(generic, &stored, kOSAModeNull, &script);
    if (status == noErr) {
        const QFileInfo info(package);
        FSRef parent, created;
        const QByteArray folder = QFile::encodeName(info.path());
        // The reference is made for the parent folder, which must exist. The package itself is
        // passed by name, because a reference cannot be made to something not there yet.
        status = FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.constData()), &parent, nullptr);
        if (status == noErr)
            status = OSACreateFile(kind, generic, script, FOUR_CHAR_CODE("scpt"), mode, &parent,
                                   info.fileName().toStdU16String(), &created);
    }
    // The script ID belongs to this component instance, so it is disposed of before the instance
    // is closed. The status is thrown only after both, so a failure leaks neither.
    OSADispose(generic, script);
    CloseComponent(generic);
    if (status != noErr)
        throw long(status);
}

// Keys the previous applet's property list gives the new one even when the new one has them:
// the applet's identity.
const char* const kIdentityKeys[] = {"CFBundleDocumentTypes",   "CFBundleIdentifier",
                                     "CFBundleVersion",         "CFBundleGetInfoString",
                                     "CFBundleShortVersionString", "NSHumanReadableCopyright"};

// Keys the package-making call writes for every script package: the previous package's
// values of these are never carried over into a script package.
const char* const kPackageKeys[] = {
    "CFBundleDevelopmentRegion", "CFBundleExecutable",       "CFBundleIconFile",
    "CFBundleInfoDictionaryVersion", "CFBundleName",         "CFBundlePackageType",
    "CFBundleSignature",         "CFBundleURLTypes",         "CFBundleDocumentTypes",
    "CFBundleAllowMixedLocalizations", "LSMinimumSystemVersionByArchitecture", "LSRequiresCarbon",
    "NSMainNibFile",             "NSPrincipalClass"};

bool IsOneOf(const QString& key, const char* const* begin, const char* const* end)
{
    return std::find_if(begin, end, [&](const char* name) { return key == QLatin1String(name); }) != end;
}

// The user's own keys of the previous package's property list go into the new one. An
// applet's new list keeps the keys that run it (its executable) and takes the previous one's
// keys it lacks and its identity; a script package's takes every key of the previous one but
// those the package-making call writes. Failures change nothing.
void MergeInfoList(const QString& original, const QString& package, bool applet)
{
    const QString info = QStringLiteral("Contents/Info.plist");
    QByteArray oldBytes, newBytes;
    QVariant oldList, newList;
    Foundation::PropertyListFormat format = Foundation::PropertyListFormat::XML;
    if (ReadPackageFile(original, info, oldBytes) != noErr || Foundation::ReadPropertyList(oldBytes, oldList) != noErr ||
        oldList.typeId() != QMetaType::QVariantMap)
        return;
    // Records the format the new list was read in, so that the merged list is written back in the
    // same one.
    if (ReadPackageFile(package, info, newBytes) != noErr ||
        Foundation::ReadPropertyList(newBytes, newList, &format) != noErr || newList.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap previous = oldList.toMap();
    QVariantMap merged = newList.toMap();
    for (auto it = previous.begin(); it != previous.end(); ++it) {
        // For an applet, an old CFBundleIdentifier wins, while an old CFBundleExecutable loses to
        // the new one, which must name the program really in the package. For a script package,
        // CFBundleIdentifier is carried over because it is not among the package keys, but
        // CFBundleName is not.
        const bool take = applet ? IsOneOf(it.key(), std::begin(kIdentityKeys), std::end(kIdentityKeys)) ||
                                       !merged.contains(it.key())
                                 : !IsOneOf(it.key(), std::begin(kPackageKeys), std::end(kPackageKeys));
        if (take)
            merged.insert(it.key(), it.value());
    }
    // Nothing was gained from the previous list, so the file is left unwritten.
    if (merged == newList.toMap())
        return;
    QByteArray bytes;
    if (Foundation::WritePropertyList(merged, format, bytes) == noErr) {
        // The merge is an extra: if the write fails, the save goes on with the list the package
        // was made with.
        try {
            WritePackageFile(package, info, bytes);
        } catch (long) {
        }
    }
}

}  // namespace

// Tries the RTF copy first and the plain text one if that is missing, empty or unreadable, since a
// save writes one or the other depending on a preference. A null string means neither could be
// read.
QString ReadPackageRecoveredSource(const QString& package)
{
    QByteArray bytes;
    if (ReadPackageFile(package, kRecoverRTF, bytes) == noErr && !bytes.isEmpty()) {
        QString text;
        if (ScriptStorage::ReadSourceRTF(bytes, text) == noErr)
            return text;
    }
    if (ReadPackageFile(package, kRecoverText, bytes) == noErr) {
        std::u16string text;
        if (CarbonCore::DecodeText(std::string_view(bytes.constData(), size_t(bytes.size())), kCFStringEncodingUTF16BE,
                                   text, true) == noErr)
            return QString::fromStdU16String(text);
    }
    return QString();
}

CSEScriptBundle::CSEScriptBundle(ScriptFileDocument* document) : CScriptFile(document) {}

QString CSEScriptBundle::RecoveredSource()
{
    // Turns every failure into a null string, so a caller gets either source or nothing and need
    // not handle exceptions.
    try {
        return ReadPackageRecoveredSource(QString::fromStdString(Path()));
    } catch (...) {
        return QString();
    }
}

// Both arguments go unused: the window state comes from the settings list in the package.
void CSEScriptBundle::LoadScript(bool, bool)
{
    const QString package = QString::fromStdString(Path());
    if (!QFileInfo(package).isDir())
        throw long(fnfErr);
    QByteArray stored;
    if (const OSStatus status = ReadPackageFile(package, kMainScript, stored))
        throw long(status);
    CAEDesc script;
    script.Set(FOUR_CHAR_CODE("scpt"), stored.constData(), Size(stored.size()));
    try {
        document()->setScript(script);
    } catch (long status) {
        // A run-only script is not damaged, so no recovery is offered. Once the alert has been
        // shown the error becomes userCanceledErr (-128), the usual code for an operation that
        // needs no further message.
        if (status == errOSASourceNotAvailable) {
            AppKit::Alert alert;
            alert.setAlertStyle(AppKit::Alert::Style::Critical);
            alert.setMessageText(QStringLiteral("Cannot Open Run-Only Script"));
            alert.setInformativeText(QStringLiteral("The script \"%1\" was saved as a Run-Only script.  Run-Only "
                                                    "scripts cannot be opened for editing because their source code "
                                                    "is not available.")
                                         .arg(DisplayName()));
            alert.addButtonWithTitle(QStringLiteral("OK"));
            alert.runModal();
            throw long(userCanceledErr);
        }
        // Status codes above zero go on to the caller unchanged; the others lead to the recovery
        // offer. If OfferRecovery returns, loading continues below with the description and
        // settings.
        if (status > 0)
            throw;
        OfferRecovery(package, status);
    }

    QByteArray description;
    // The older location is tried only when the current one cannot be read. With neither, or with
    // RTF that does not parse, the document keeps its description.
    if (ReadPackageFile(package, kDescription, description) == noErr ||
        ReadPackageFile(package, kOldDescription, description) == noErr) {
        QString text;
        if (ScriptStorage::ReadSourceRTF(description, text) == noErr)
            document()->settings.description = text;
    }

    QVariant list;
    QByteArray bytes;
    if (ReadPackageFile(package, kSettings, bytes) != noErr || Foundation::ReadPropertyList(bytes, list) != noErr ||
        list.typeId() != QMetaType::QVariantMap) {
        // Drops whatever the first attempt left in the list, so that a failed read of the older
        // file cannot pass it on as settings.
        list = QVariant();
        if (ReadPackageFile(package, kOldSettings, bytes) == noErr)
            Foundation::ReadPropertyList(bytes, list);
    }
    if (list.typeId() == QMetaType::QVariantMap)
        ApplySettingsList(list.toMap());
    ReadExtras(package);
}

SInt32 CSEScriptBundle::GetOSAScriptKind() const
{
    // WritePackage hands this to CreatePackage, so an override alone changes what sort of package
    // is made.
    return kOSAScriptPackage;
}

void CSEScriptBundle::ReadExtras(const QString&) {}

void CSEScriptBundle::PatchAppletBundle(const QString&, const QString&) {}

void CSEScriptBundle::ApplySettingsList(const QVariantMap& list)
{
    // Only a list with exactly this version, stored as a string, is used; with another version
    // none of its settings is applied. Below, a value that is missing or of the wrong type leaves
    // the matching setting alone.
    if (list.value(QStringLiteral("TLBundleVersion")).toString() != kBundleVersion ||
        list.value(QStringLiteral("TLBundleVersion")).typeId() != QMetaType::QString)
        return;
    ScriptFileSettings& settings = document()->settings;
    const auto isBool = [](const QVariant& value) { return value.typeId() == QMetaType::Bool; };
    const QVariant window = list.value(QStringLiteral("TLWindowState"));
    if (window.typeId() == QMetaType::QVariantMap) {
        const QVariant state = window.toMap().value(QStringLiteral("state"));
        if (state.typeId() == QMetaType::QByteArray)
            settings.windowState = state.toByteArray();
    }
    if (const QVariant value = list.value(QStringLiteral("TLBreakpointsEnabled")); isBool(value))
        settings.breakpointsEnabled = value.toBool();
    if (const QVariant value = list.value(QStringLiteral("TLBreakOnExceptions")); isBool(value))
        settings.breakOnExceptions = value.toBool();
    if (const QVariant value = list.value(QStringLiteral("TLExpressions")); value.typeId() == QMetaType::QVariantList) {
        // Entries that are not strings are dropped one by one, and the rest replace the document's
        // expressions as a whole.
        QStringList expressions;
        for (const QVariant& item : value.toList())
            if (item.typeId() == QMetaType::QString)
                expressions.append(item.toString());
        settings.expressions = expressions;
    }
    if (const QVariant value = list.value(QStringLiteral("libraries")); value.typeId() == QMetaType::QVariantList) {
        QList<LibraryReference> libraries;
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap entry = item.toMap();
            const QVariant alias = entry.value(QStringLiteral("alias"));
            bool isNumber = false;
            const qint64 kind = entry.value(QStringLiteral("kind")).toLongLong(&isNumber);
            // Without alias data or a numeric kind the entry cannot be resolved, so it alone is
            // skipped.
            if (alias.typeId() != QMetaType::QByteArray || !isNumber)
                continue;
            int relativeTo = -1;
            for (int i = 0; i < 3; ++i)
                if (kind == kAnchorCodes[i] || kind == i)
                    relativeTo = i;
            if (relativeTo >= 0)
                libraries.append({alias.toByteArray(), relativeTo});
        }
        // Assigned even when empty, so a stored empty list is kept apart from a package that says
        // nothing about libraries.
        settings.libraries = libraries;
    }
}

QVariantMap CSEScriptBundle::SettingsList() const
{
    const ScriptFileSettings& settings = document()->settings;
    QVariantMap list;
    // Written for the record: ApplySettingsList checks TLBundleVersion and does not look at this
    // key.
    list.insert(QStringLiteral("TL4Version"), QStringLiteral("4.5.7"));
    list.insert(QStringLiteral("TLBundleVersion"), kBundleVersion);
    list.insert(QStringLiteral("TLWindowState"), QVariantMap{{QStringLiteral("state"), settings.windowState}});
    list.insert(QStringLiteral("TLBreakpointsEnabled"), settings.breakpointsEnabled);
    list.insert(QStringLiteral("TLBreakOnExceptions"), settings.breakOnExceptions);
    if (SavesExpressions() && !settings.expressions.isEmpty())
        list.insert(QStringLiteral("TLExpressions"), QVariant(settings.expressions).toList());
    if (SavesLibraries()) {
        QVariantList libraries;
        // Libraries that were never set are written as an empty list. An index outside 0 to 2 is
        // written with the first anchor, so -1 comes out as 'macs'.
        for (const LibraryReference& library : settings.libraries.value_or(QList<LibraryReference>()))
            libraries.append(QVariantMap{{QStringLiteral("alias"), library.alias},
                                         {QStringLiteral("kind"),
                                          kAnchorCodes[library.relativeTo >= 0 && library.relativeTo < 3 ? library.relativeTo : 0]}});
        list.insert(QStringLiteral("libraries"), libraries);
    }
    return list;
}

void CSEScriptBundle::OfferRecovery(const QString& package, long status)
{
    // The wait was cancelled, which says nothing about the state of the script, so there is no
    // reason to offer recovery.
    if (status == errAEWaitCanceled)
        throw status;
    OfferRecoveredSource(ReadPackageRecoveredSource(package), status);
}

// The order matters. CreatePackage needs a path where nothing exists yet, this program's files go
// into the skeleton it makes, and the previous package comes last because CopyMissing gives way to
// whatever is already there.
void CSEScriptBundle::WritePackage(const QString& package, const QString& original, bool showStartup, bool stayOpen)
{
    CAEDesc stored;
    if (SavesContents())
        document()->storeScript(stored, mRunOnly);
    else
        document()->storePlaceholder(stored, mRunOnly);
    // The choices are separate mode bits joined into one value; a stay-open applet with a start-up
    // screen that keeps its source gets just the two applet bits.
    CreatePackage(package, GetOSAScriptKind(), stored,
                  (mRunOnly ? kOSAModePreventGetSource : kOSAModeNull) |
                      (showStartup ? kOSAModeShowStartupScreen : 0) | (stayOpen ? kOSAModeStayOpenApplet : 0));

    // These copies hold the source in readable form, so a run-only save must not write them.
    if (!mRunOnly) {
        const QString source = document()->sourceString();
        const QVariant preview =
            Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("PrefSaveQuickLookPreview"));
        if (!source.isEmpty()) {
            // A preference that was never set counts as on, so RTF is the default and plain text
            // is written only when it is set to off.
            if (!preview.isValid() || preview.toBool()) {
                WritePackageFile(package, kRecoverRTF, ScriptStorage::SourceToRTF(source));
            } else {
                std::string text;
                // Unpaired surrogates become question marks first, because the encoder is told to
                // fail on what it cannot map.
                CarbonCore::EncodeText(CarbonCore::ReplaceUnpairedSurrogates(source.toStdU16String(), u'?'),
                                       kCFStringEncodingUTF16BE, text, CarbonCore::Unmappable::Fail, true);
                WritePackageFile(package, kRecoverText, QByteArray::fromStdString(text));
            }
        }
    }
    if (SavesDescription())
        WritePackageFile(package, kDescription, ScriptStorage::SourceToRTF(document()->settings.description));
    if (!mRunOnly) {
        QByteArray list;
        if (Foundation::WritePropertyList(SettingsList(), Foundation::PropertyListFormat::XML, list) != noErr)
            throw long(paramErr);
        WritePackageFile(package, kSettings, list);
    }
    // An original that is a link or a single file contributes nothing; only a real package folder
    // is merged.
    if (!original.isEmpty() && QFileInfo(original).isDir() && !QFileInfo(original).isSymLink()) {
        MergeInfoList(original, package, IsApplet());
        CopyMissing(fs::path(original.toStdString()), fs::path(package.toStdString()));
        // Comes after CopyMissing, since the inner scripts of the previous package are in the new
        // one only from then on.
        if (mInnerRunOnly)
            ConvertInnerScripts(package);
    }
}

void CSEScriptBundle::ConvertInnerScripts(const QString& package)
{
    const fs::path root(package.toStdString());
    const fs::path ownScripts = root / "Contents/Resources/Scripts";
    // Gathered first: the conversion writes new files into the folders being listed.
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root / "Contents/Resources", error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error) || it->is_symlink(error) ||
            Files::IsSidecarName(it->path().filename().string()))
            continue;
        files.push_back(it->path());
    }
    // A listing cut short could leave scripts unconverted with their source still in them, so the
    // save fails instead.
    if (error)
        throw long(ioErr);
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        const bool own = file.parent_path() == ownScripts;
        // The package's own script was already stored by WritePackage, where mRunOnly decides its
        // form.
        if (own && name == "main.scpt")
            continue;
        if (name == "main.recover.rtf" || name == "main.recover.txt") {
            // The saved source of a script package inside this one goes with its script's source.
            if (!own && file.parent_path().filename() == "Scripts")
                ScriptStorage::RemoveItemQuietly(file.string());
            continue;
        }
        ConvertInnerScript(package, file);
    }
}

void CSEScriptBundle::ConvertInnerScript(const QString& package, const fs::path& file)
{
    const QString path = QString::fromStdString(file.string());
    ScriptFileKind kind = kNotAScript;
    try {
        kind = GetScriptFileKind(CFileSpec(QUrl::fromLocalFile(path)));
    } catch (long) {
        return;  // gone since it was listed
    }
    // Passes stored script bytes through the document's run-only conversion and returns the
    // result. Both the data fork and the resource fork cases below use it.
    const auto storeRunOnly = [this](const QByteArray& bytes) {
        CAEDesc stored;
        stored.Set(FOUR_CHAR_CODE("scpt"), bytes.constData(), Size(bytes.size()));
        CAEDesc runOnly;
        document()->storeRunOnly(stored, runOnly);
        QByteArray converted(int(runOnly.GetDataSize()), Qt::Uninitialized);
        runOnly.GetData(converted.data(), Size(converted.size()));
        return converted;
    };
    switch (kind) {
    case kDataForkScript: {
        const QString relative = QString::fromStdString(fs::relative(file, fs::path(package.toStdString())).string());
        QByteArray bytes;
        // Only data longer than four bytes that ends in this mark is converted; other contents
        // stay as they are. The file is read again through ReadPackageFile, so the rules on
        // location and size hold here too.
        if (ReadPackageFile(package, relative, bytes) == noErr && bytes.size() > 4 && bytes.endsWith("\xFA\xDE\xDE\xAD"))
            WritePackageFile(package, relative, storeRunOnly(bytes));
        break;
    }
    case kResourceForkScript:
    case kCarbonApplet:
    case kClassicApplet:
        // These kinds keep the script in the resource fork, which is handled below.
        break;
    default:
        // Anything that is not one of these kinds, such as an image or a sound, is left untouched.
        return;
    }
    // The resource fork: the script itself for the kinds kept there, and for every kind the
    // copies of its source saved for recovery, which a run-only script must not carry.
    CResFile resources;
    resources.Specify(CFileSpec(QUrl::fromLocalFile(path)), false);
    // A data fork script without a resource fork is finished at this point.
    if (!resources.HasResFork())
        return;
    resources.Open(fsRdWrPerm);
    CResFileCloser closer{resources};
    // A data fork script was converted above, so here it only loses its saved source. The other
    // kinds may hold scripts under several IDs, and each one present is replaced under its own ID.
    if (kind != kDataForkScript) {
        for (const short id : {short(128), short(0), short(1)}) {
            if (!resources.ResourceExists(FOUR_CHAR_CODE("scpt"), id))
                continue;
            Handle handle = resources.RetrieveResource(FOUR_CHAR_CODE("scpt"), id, nullptr, nullptr);
            const QByteArray bytes = handle ? QByteArray(*handle, int(GetHandleSize(handle))) : QByteArray();
            // The bytes were copied out on the line above, so the handle can go before the
            // conversion starts.
            DisposeHandle(handle);
            const QByteArray converted = storeRunOnly(bytes);
            resources.StoreData(FOUR_CHAR_CODE("scpt"), id, converted.constData(), long(converted.size()), nullptr, 0);
        }
    }
    RemoveSavedSource(resources);
    resources.Update();
}

void CSEScriptBundle::SaveScript(const CFileSpec* original, bool showStartup, bool stayOpen)
{
    const std::string target = Path();
    QString originalPath;
    // Left empty when there is no previous package, which makes WritePackage skip the merge.
    if (original && ItemExists(*original))
        originalPath = QString::fromStdString(original->GetPath());
    const ScriptStorage::ReplacementFolder building(target);
    const std::string& temporary = building.itemPath();
    {
        // The package's files are each synced as they are written; the folders they are
        // renamed into are synced once, with the package's own when it is put in place.
        const Files::SyncDeferral syncedWhenWritten(temporary);
        WritePackage(QString::fromStdString(temporary), originalPath, showStartup, stayOpen);
        QString displayName = DisplayName();
        // The name shown to the user goes without its extension, in any letter case: "Sorter.app"
        // and "Sorter.APP" both give "Sorter".
        if (displayName.endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
            displayName.chop(4);
        // Runs after WritePackage has merged the old property list, so the display name set here
        // is not overwritten by a value carried over from the previous applet.
        PatchAppletBundle(QString::fromStdString(temporary), displayName);
        Files::TakePermissions(temporary, target);
    }
    // The finished package is synced before the exchange, and a failure here throws while the
    // target is still the old one.
    if (const OSErr status = Files::SyncItem(temporary))
        throw long(status);
    ScriptStorage::CommitReplacement(temporary, target);
}
