#include "Application/DictionaryTellHook.h"

#include "Application/MainController.h"
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

void InstallDictionaryTellHook()
{
    DictionaryViewer::setScriptTargetProvider([](bool newScript) {
        DictionaryViewer::ScriptTarget target;
        MainController* controller = gMainController;
        if (!controller)
            return target;
        ScriptDocumentBase* document = newScript ? nullptr : controller->findTopScript();
        if (!document)
            document = controller->createNewScript();
        if (!document || !document->editorView())
            return target;
        target.textView = document->editorView()->currentTextView();
        target.editable = document->isEditable();
        return target;
    });
}
