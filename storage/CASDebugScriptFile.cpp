/*
 * Reads an older debugger script's resource file into the document as source text still to be
 * compiled. LoadScript checks the settings record before it fills in settings, description and
 * source, and reports failure by throwing a long error code.
 */
#include "storage/CASDebugScriptFile.h"

#include "storage/ScriptFileCodes.h"
#include "CarbonCore/MacErrors.h"

#include <QtEndian>

using namespace ScriptFileCodes;

namespace {

constexpr quint32 kNewestVersion = 0x312E3034;  // "1.04"
constexpr long kFileTooNewErr = 1003;
// The reader needs bytes 0-3, 22 and 23 of the record.
constexpr int kNeededRecordSize = 24;

}  // namespace

CASDebugScriptFile::CASDebugScriptFile(ScriptFileDocument* document) : CScriptFile(document) {}

void CASDebugScriptFile::LoadScript(bool, bool)
{
    CResFile resources;
    resources.Specify(this, false);
    resources.Open(fsRdPerm);
    // Closes the resource file on each way out, the throws below included.
    struct Closer {
        CResFile& file;
        ~Closer() { file.Close(); }
    } closer{resources};

    bool exists = false;
    const QByteArray record = ResourceBytes(resources, kSettingsType, 128, &exists);
    if (!exists || record.size() < kNeededRecordSize)
        throw long(resNotFound);
    // Big-endian ASCII digits compare in version order: "1.03" is 0x312E3033 and passes, "1.05" is
    // 0x312E3035 and throws.
    if (qFromBigEndian<quint32>(record.constData()) > kNewestVersion)
        throw long(kFileTooNewErr);
    ReadExtraSettings(resources);

    ScriptFileSettings& settings = document()->settings;
    // A null description leaves the setting as it was.
    if (const QString description = ReadDescription(resources, 1128); !description.isNull())
        settings.description = description;
    const QByteArray source = ResourceBytes(resources, kTextType, 2000, &exists);
    if (!exists)
        throw long(resNotFound);

    document()->setSourceString(DecodeSystemText(source));
    document()->uncompiled = true;
    settings.showStartup = record[23] != 0;
    settings.stayOpen = record[22] != 0;
    document()->dirty = true;
}
