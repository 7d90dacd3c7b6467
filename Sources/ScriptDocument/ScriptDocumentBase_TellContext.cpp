// The tell context of a piece of source: which application (and object) its tell blocks
// address. Applications named by their running process are remembered with their file, so
// that a tell block still names its application after the process has quit.

#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "PellamKit/Utilities/BrowserClasses/CBrowserAbstractItem.h"

#include "languages/COSALanguage.h"
#include "services/OSALock.h"

#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Files/FileHelpers.h"


void ScriptDocumentBase::followTellContextProcess(CAEDesc& application)
{
    TLOSAScriptTextView::followTellContextProcess(application);
}

void ScriptDocumentBase::tellContextApplication(CAEDesc& application, CAEDesc& object, int start, int end)
{
    const SOSAThreadLocker locker;
    // No tell context: the descriptors keep what they hold at this point.
    TryOr(false, [&] {
        if (m_language)
            m_language->GetTellContext(m_editorModel, start, end, false, application, object);
        followTellContextProcess(application);
        return true;
    });
}

bool ScriptDocumentBase::applicationFile(const CAEDescReader& application, FSRef& file)
{
    if (application.GetType() == typeObjectSpecifier) {
        bool isObject = false;
        return CBrowserAbstractItem::FindSpecifierApplication(application, file, isObject);
    }
    try {
        application.GetFileSpec(&file);
        return true;
    } catch (long) {
        return false;
    }
}

bool ScriptDocumentBase::tellContextApplicationFile(FSRef& file)
{
    CAEDesc application, object;
    tellContextApplication(application, object);
    if (!application.HasData() || application.GetType() == typeNull)
        return false;
    return applicationFile(application, file);
}
