#pragma once
// How the AppleScript source services reach the editor, which sits above the languages: the
// editor installs, at start-up, the functions that give the source-services view of its
// script model and of its script text view, and that make its table-of-contents model. Until
// then the services that need them do nothing.

#include <functional>

class COSALanguage;
class HandlerNavigationView;
class TellContextModel;
class TLOSAScriptModel;
class TLOSAScriptTextView;
class TOCModel;

namespace AppleScriptSourceClients {

struct Handlers {
    // The model's text, paragraphs, line records, evaluation and progress.
    std::function<TellContextModel*(TLOSAScriptModel*)> model;
    // The selection of a script text view, its scrolling and the beep.
    std::function<HandlerNavigationView*(TLOSAScriptTextView*)> textView;
    // A new AppleScript table-of-contents model bound to the language and the model; the
    // caller owns it.
    std::function<TOCModel*(COSALanguage*, TLOSAScriptModel*)> makeTOCModel;
};

// Replaces the installed handlers. Install them before the languages are used.
void Install(Handlers handlers);

TellContextModel* ModelOf(TLOSAScriptModel* model);
HandlerNavigationView* ViewOf(TLOSAScriptTextView* textView);
TOCModel* MakeTOCModel(COSALanguage* language, TLOSAScriptModel* model);

}  // namespace AppleScriptSourceClients
