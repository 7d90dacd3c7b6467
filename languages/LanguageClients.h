#pragma once
// The messages the language layer sends to the layers above it. The script documents and the
// editor's script model sit above the languages, so the languages reach them through the
// functions those layers install here at start-up; until then the messages do nothing (and
// the model's text reads as empty).

#include <QString>

#include <functional>

class COSALanguage;
class ScriptDocumentBase;
class TLOSAScriptModel;

namespace LanguageClients {

struct Handlers {
    // `setLanguage:` of a script document.
    std::function<void(ScriptDocumentBase*, COSALanguage*)> setLanguage;
    // `resetLineInfo` of a script model.
    std::function<void(TLOSAScriptModel*)> resetLineInfo;
    // `source` of a script model: its whole text.
    std::function<QString(TLOSAScriptModel*)> source;
};

// Replaces the installed handlers (an empty member keeps that message silent). Install them
// before the languages are used from more than one thread.
void Install(Handlers handlers);

void SetDocumentLanguage(ScriptDocumentBase* document, COSALanguage* language);
void ResetLineInfo(TLOSAScriptModel* model);
QString ModelSource(TLOSAScriptModel* model);

}  // namespace LanguageClients
