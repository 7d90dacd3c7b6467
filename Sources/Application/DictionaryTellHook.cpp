#include "Application/DictionaryTellHook.h"

#include "Application/MainController.h"
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"
#include "ScriptEditor/TLOSAScriptEntryDrop.h"
#include "ScriptDocument/XTLOSAScriptView.h"
#include "PellamKit/DictionaryViewer/DictionaryEntryTokens.h"
#include "PellamKit/DictionaryViewer/DictionaryTell.h"

#include "AppKit/Application.h"
#include "AppKit/Pasteboard.h"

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
    // A dropped entry is written as the dictionary windows write it, at the drop; only entries
    // this process handed out and still holds are read.
    TLOSASetScriptEntryDropWriter([](TLOSAScriptTextView* view, AppKit::Pasteboard* pasteboard) {
        auto* documentView = dynamic_cast<XTLOSAScriptTextView*>(view);
        ScriptDocumentBase* document = documentView ? documentView->document() : nullptr;
        if (!document)
            return false;
        const auto found =
            DictionaryEntryTokens::read(pasteboard->propertyListForType(DictionaryEntryTokens::kPboardType));
        if (!found)
            return false;
        try {
            DictionaryTell::insertInto(view, document->isEditable(), found->entry, found->dictionary);
        } catch (long) {
            if (auto* application = AppKit::Application::shared())
                application->beep();
        }
        return true;
    });
}
