#include "languages/AppleScriptSourceClients.h"

namespace AppleScriptSourceClients {

namespace {

Handlers& Installed()
{
    static Handlers handlers;
    return handlers;
}

}  // namespace

void Install(Handlers handlers) { Installed() = std::move(handlers); }

TellContextModel* ModelOf(TLOSAScriptModel* model)
{
    return (model && Installed().model) ? Installed().model(model) : nullptr;
}

HandlerNavigationView* ViewOf(TLOSAScriptTextView* textView)
{
    return (textView && Installed().textView) ? Installed().textView(textView) : nullptr;
}

TOCModel* MakeTOCModel(COSALanguage* language, TLOSAScriptModel* model)
{
    return (model && Installed().makeTOCModel) ? Installed().makeTOCModel(language, model) : nullptr;
}

}  // namespace AppleScriptSourceClients
