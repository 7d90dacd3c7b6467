/*
 * Turns a script file into document contents and back by choosing a storage class from the file's
 * kind. Reading classifies the item, makes the matching reader, points it at the file and loads;
 * writing checks the name, makes the class for the requested kind, sets its options and then
 * saves. The run-only export splits a full path into folder and name and goes through the same
 * write. Failures detected here are thrown as `long`, except that the write answers false for a
 * kind it cannot produce.
 */
#include "storage/ScriptFileIO.h"

#include "storage/CASDebugScriptFile.h"
#include "storage/CDropletScriptBundle.h"
#include "storage/CDropletScriptFile.h"
#include "storage/CSEScriptBundle.h"
#include "storage/CSEScriptFile.h"
#include "storage/CTextScriptFile.h"

#include "CarbonCore/MacErrors.h"
#include "Files/Resources.h"

#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr long kNotAScriptErr = 1002;

// The name must be a single path component, so that the file lands directly in the given folder.
// The limit of 255 counts UTF-16 units, as QString does, not bytes.
void CheckName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name.size() > 255)
        throw long(bdNamErr);
}

// Passes on four of the flag bits: 0x05 switches contents and libraries on, description and
// expressions off. The run-only and 32-bit bits are left to WriteScriptFile, which sets them per
// class.
void SetSaveSwitches(CScriptFile& file, unsigned flags)
{
    file.SetSaveContents(flags & kWriteContents);
    file.SetSaveDescription(flags & kWriteDescription);
    file.SetSaveLibraries(flags & kWriteLibraries);
    file.SetSaveExpressions(flags & kWriteExpressions);
}

}  // namespace

// The reader keeps a plain pointer to `document`, so the document must outlive it.
std::unique_ptr<CScriptFile> ScriptFileReaderForKind(ScriptFileKind kind, ScriptFileDocument& document)
{
    switch (kind) {
    case kTextScript:
        return std::make_unique<CTextScriptFile>(&document);
    case kDataForkScript:
    case kResourceForkScript:
        return std::make_unique<CSEScriptFile>(&document, kind == kDataForkScript);
    case kScriptBundle:
        return std::make_unique<CSEScriptBundle>(&document);
    case kBundleApplet:
        return std::make_unique<CDropletScriptBundle>(&document);
    case kOldDebuggerScript:
        return std::make_unique<CASDebugScriptFile>(&document);
    case kCarbonApplet:
    case kClassicApplet:
        return std::make_unique<CDropletScriptFile>(&document, kind == kCarbonApplet);
    default:
        return nullptr;
    }
}

ScriptFileKind ReadScriptFile(const CFileSpec& spec, ScriptFileDocument& document, bool positionWindows,
                              ScriptFileKind* fileKind)
{
    // The kind probes and the reader open the file's resources several times: one read of
    // the fork serves them all.
    const Files::ResourceMapReadScope oneRead;
    const ScriptFileKind kind = GetScriptFileKind(spec);
    // Set before the reader is chosen, so the caller learns the kind even when 1002 is thrown.
    if (fileKind)
        *fileKind = kind;
    std::unique_ptr<CScriptFile> file = ScriptFileReaderForKind(kind, document);
    if (!file)
        throw long(kNotAScriptErr);
    SetSaveSwitches(*file, kWriteContents | kWriteDescription | kWriteLibraries | kWriteExpressions);
    file->Specify(spec, true);
    file->LoadScript(positionWindows, true);
    // Kind 8 comes back as 2, since WriteScriptFile has no case for 8; `fileKind` still says 8.
    return kind == kOldDebuggerScript ? kDataForkScript : kind;
}

bool WriteScriptFile(ScriptFileDocument& document, const CFileSpec& folder, const QString& name, int kind,
                     SInt32 lineEndings, bool showStartup, bool stayOpen, unsigned writeFlags,
                     const CFileSpec* original)
{
    CheckName(name);
    std::unique_ptr<CScriptFile> file;
    switch (kind) {
    case kTextScript:
        file = std::make_unique<CTextScriptFile>(&document, lineEndings);
        break;
    case kDataForkScript:
    case kResourceForkScript: {
        auto compiled = std::make_unique<CSEScriptFile>(&document, kind == kDataForkScript);
        compiled->SetRunOnly(writeFlags & kWriteRunOnly);
        file = std::move(compiled);
        break;
    }
    // The droplet bundle is held as its base class, so one set of option calls serves both kinds.
    case kScriptBundle:
    case kBundleApplet: {
        std::unique_ptr<CSEScriptBundle> bundle;
        if (kind == kBundleApplet)
            bundle = std::make_unique<CDropletScriptBundle>(&document);
        else
            bundle = std::make_unique<CSEScriptBundle>(&document);
        bundle->SetRunOnly(writeFlags & kWriteRunOnly);
        bundle->SetInnerScriptsRunOnly(writeFlags & kWriteInnerScriptsRunOnly);
        bundle->Set32BitOnly(writeFlags & kWrite32BitOnly);
        file = std::move(bundle);
        break;
    }
    case kCarbonApplet: {
        // New applets are Carbon applets whatever the file they came from.
        auto applet = std::make_unique<CDropletScriptFile>(&document, true);
        applet->SetRunOnly(writeFlags & kWriteRunOnly);
        file = std::move(applet);
        break;
    }
    // Kinds 7, 8 and 9 end here, before any target is specified, so nothing is saved.
    default:
        return false;
    }
    SetSaveSwitches(*file, writeFlags);
    file->Specify(folder, name, true);
    file->SaveScript(original, showStartup, stayOpen);
    return true;
}

void ExportRunOnly(ScriptFileDocument& document, const QString& destination, int kind, SInt32 lineEndings,
                   bool showStartup, bool stayOpen, unsigned writeFlags, const CFileSpec* original)
{
    // "/tmp/Out.scpt" gives the name "Out.scpt" and the parent "/tmp". A path ending in '/' has an
    // empty name and fails with bdNamErr; a bare name has an empty parent, which stat rejects,
    // giving fnfErr.
    const std::filesystem::path target(destination.toStdString());
    const QString name = QString::fromStdString(target.filename().string());
    CheckName(name);
    const std::string parent = target.parent_path().string();
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw long(fnfErr);
    // Saved as the document itself is: built beside the destination and exchanged with it.
    const CFileSpec folder(QUrl::fromLocalFile(QString::fromStdString(parent)));
    // Flags 0x0F become 0x1F. An unwritable kind, false from the write, is thrown here as fnfErr.
    if (!WriteScriptFile(document, folder, name, kind, lineEndings, showStartup, stayOpen, writeFlags | kWriteRunOnly,
                         original))
        throw long(fnfErr);
}
