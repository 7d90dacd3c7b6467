// The tell context of a piece of source: which application (and object) its tell blocks
// address. Applications named by their running process are remembered with their file, so
// that a tell block still names its application after the process has quit.

#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptDocument/XTLOSAScriptModel.h"

#include "languages/COSALanguage.h"
#include "services/OSALock.h"

#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacErrors.h"
#include "Files/FileHelpers.h"

#include <map>
#include <tuple>

namespace {

struct ProcessOrder {
    bool operator()(const ProcessSerialNumber& a, const ProcessSerialNumber& b) const
    {
        return std::tie(a.highLongOfPSN, a.lowLongOfPSN) < std::tie(b.highLongOfPSN, b.lowLongOfPSN);
    }
};

// Every process a tell context named, with its application's file, for the life of the
// program. Used under the scripting lock only.
std::map<ProcessSerialNumber, FSRef, ProcessOrder>& ProcessFiles()
{
    static std::map<ProcessSerialNumber, FSRef, ProcessOrder> table;
    return table;
}

}  // namespace

void ScriptDocumentBase::followTellContextProcess(CAEDesc& application)
{
    if (!application.HasData() || application.GetType() != typeProcessSerialNumber)
        return;
    const ProcessSerialNumber process = application.GetPSN();
    FSRef file{};
    try {
        application.GetFileSpec(&file);
        ProcessFiles()[process] = file;
    } catch (long status) {
        if (status != procNotFound)
            throw;
        auto& table = ProcessFiles();
        const auto known = table.find(process);
        if (known == table.end())
            return;
        if (!FSRefValid(&known->second)) {
            table.erase(known);
            return;
        }
        CAEDesc stored;
        stored.Set(typeFSRef, &known->second, sizeof(FSRef));
        application.Free();
        application.Aquire(stored);
    }
}

void ScriptDocumentBase::tellContextApplication(CAEDesc& application, CAEDesc& object, int start, int end)
{
    const SOSAThreadLocker locker;
    try {
        if (m_language)
            m_language->GetTellContext(m_editorModel, start, end, false, application, object);
        followTellContextProcess(application);
    } catch (...) {
        // No tell context: the descriptors keep what they hold at this point.
    }
}
