/*
 * Installs three callbacks through which dictionary text reaches scripts: one finds the script to
 * write into, one writes a dropped dictionary entry and one a dropped link. The drop writers
 * answer false when the drop is not theirs to write and true once they have dealt with it. The
 * callbacks capture nothing and look up what they need when called, so they can be installed
 * before gMainController is set, as the MainController constructor does.
 */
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
#include "AppKit/WindowController.h"

#include <QUrl>
#include <QWidget>

void InstallDictionaryTellHook()
{
    DictionaryViewer::setScriptTargetProvider([](bool newScript) {
        DictionaryViewer::ScriptTarget target;
        MainController* controller = gMainController;
        // Without a controller the caller gets the target as it was default-made, with no view
        // filled in.
        if (!controller)
            return target;
        // A new script is made in two cases: when the caller asks for one, and when no script is
        // open to take the text.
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
        // The document is reached only through an XTLOSAScriptTextView; a drop on another kind of
        // script view is declined.
        auto* documentView = dynamic_cast<XTLOSAScriptTextView*>(view);
        ScriptDocumentBase* document = documentView ? documentView->document() : nullptr;
        if (!document)
            return false;
        const auto found =
            DictionaryEntryTokens::read(pasteboard->propertyListForType(DictionaryEntryTokens::kPboardType));
        if (!found)
            return false;
        // Failures arrive as thrown long status codes. The user hears a beep, and the drop still
        // counts as handled because the entry was recognised.
        try {
            DictionaryTell::insertInto(view, document->isEditable(), found->entry, found->dictionary);
        } catch (long) {
            if (auto* application = AppKit::Application::shared())
                application->beep();
        }
        return true;
    });
    // A link dragged out of a dictionary page: a command's tell block or call, as a dropped
    // entry is written; any other entry (a class, a suite) its link's title.
    TLOSASetScriptLinkDropWriter([](TLOSAScriptTextView* view, QObject* source, AppKit::Pasteboard* pasteboard) {
        // The link has to come from a window whose controller is a DictionaryViewer, since that
        // viewer resolves the URL to an entry.
        auto* widget = qobject_cast<QWidget*>(source);
        auto* viewer = widget ? qobject_cast<DictionaryViewer*>(AppKit::WindowController::forWindow(widget->window()))
                              : nullptr;
        if (!viewer)
            return false;
        // The data is two parallel lists, URLs first and titles second: [[u], [t]] gives url u and
        // title t. Missing items turn into empty strings, so data without a URL ends at the test
        // below.
        const QVariantList links = pasteboard->propertyListForType(AppKit::WebURLsWithTitlesPboardType).toList();
        const QString url = links.value(0).toList().value(0).toString();
        const QString title = links.value(1).toList().value(0).toString();
        if (url.isEmpty())
            return false;
        const SDEFDictionary::EntryBase* entry = viewer->entryForURL(QUrl(url));
        // A URL that matches no entry gives a null pointer, which fails this cast as a class or
        // suite does, and the title is inserted instead.
        if (dynamic_cast<const SDEFDictionary::CommandEntry*>(entry)) {
            auto* documentView = dynamic_cast<XTLOSAScriptTextView*>(view);
            ScriptDocumentBase* document = documentView ? documentView->document() : nullptr;
            // A view without a document counts as editable here, whereas the entry writer above
            // declines it.
            DictionaryTell::insertInto(view, !document || document->isEditable(), entry, viewer->dictionary());
            return true;
        }
        QVXClipping term;
        term.appendLiteral(title);
        view->insertGeneratedText(term);
        view->setUndoActionName(QStringLiteral("Drop Template"));
        return true;
    });
}
