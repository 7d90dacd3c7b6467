// The type of a file the declared document types do not claim.
#include "Application/TLDocumentController.h"

#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CFileSpec.h"
#include "services/ApplicationQueries.h"
#include "storage/ScriptFileKind.h"

namespace {

const QString kScriptType = QStringLiteral("Script");
const QString kApplicationType = QStringLiteral("Application");

bool IsOneOf(OSType type, std::initializer_list<OSType> types)
{
    for (OSType candidate : types) {
        if (type == candidate)
            return true;
    }
    return false;
}

}  // namespace

// Goes from the cheapest evidence to the dearest: the type code, then the creator, then the file's
// contents. A type that matches no code, such as 0, falls through to the last two tests.
QString TypeOfUndeclaredFile(const CFileSpec& file)
{
    OSType type = 0, creator = 0;
    GetFileTypeAndCreator(&file, &type, &creator);
    // Codes compare exactly, case included, which is why "RSRC" and "rsrc" both appear.
    if (IsOneOf(type, {FOUR_CHAR_CODE("RSRC"), FOUR_CHAR_CODE("FMWK"), FOUR_CHAR_CODE("FNDR"), FOUR_CHAR_CODE("osax"),
                       FOUR_CHAR_CODE("rsrc")}))
        return kApplicationType;
    if (type == FOUR_CHAR_CODE("TEXT"))
        return kScriptType;
    if (type == FOUR_CHAR_CODE("APPL")) {
        // Type "APPL" with creator "aplt" is a Script at once; other creators need a script found
        // inside, or the file is an Application.
        if (creator == FOUR_CHAR_CODE("aplt") || creator == FOUR_CHAR_CODE("dplt"))
            return kScriptType;
        if (GetBundleMainScript(file) || GetAppletResourceKind(file) || HasScriptResource(file))
            return kScriptType;
        return kApplicationType;
    }
    if (HasAppletScriptResources(file) || IsDataForkScript(file))
        return kScriptType;
    // Asked last, so a file that holds a script stays a Script even if it accepts Apple events.
    return AcceptsAppleEvents(file) ? kApplicationType : kScriptType;
}

