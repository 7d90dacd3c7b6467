/*
 * Forwards each message to the matching handler in one process-wide set, and drops it when the
 * object is null or that handler is empty.
 */
#include "languages/LanguageClients.h"

namespace LanguageClients {

namespace {

Handlers& Installed()
{
    // Built on the first call, so an Install made while other files' statics are still being
    // initialised finds it ready.
    static Handlers handlers;
    return handlers;
}

}  // namespace

void Install(Handlers handlers) { Installed() = std::move(handlers); }

void SetDocumentLanguage(ScriptDocumentBase* document, COSALanguage* language)
{
    if (document && Installed().setLanguage)
        Installed().setLanguage(document, language);
}

void ResetLineInfo(TLOSAScriptModel* model)
{
    if (model && Installed().resetLineInfo)
        Installed().resetLineInfo(model);
}

QString ModelSource(TLOSAScriptModel* model)
{
    if (model && Installed().source)
        return Installed().source(model);
    return {};
}

}  // namespace LanguageClients
