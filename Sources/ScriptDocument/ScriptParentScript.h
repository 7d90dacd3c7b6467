#pragma once
// The parent script of a script document: the open script whose properties and handlers this
// script's unresolved names reach (compiling this document compiles the parent first), the
// menus that choose it (the toolbar pop-up and the Script menu's "Parent Script" submenu), and
// the question asked before a script that others use as their parent closes. The link is weak:
// a parent that closes or goes is forgotten. The document forwards its commands to it.
#include "Foundation/NotificationCenter.h"

#include <QPointer>

#include <functional>
#include <optional>

class QMenu;
class QObject;
class ScriptDocumentBase;

class ScriptParentScript {
public:
    explicit ScriptParentScript(ScriptDocumentBase& document);

    ScriptDocumentBase* parentScript() const { return m_parentScript; }
    // Refused (false) when `parent` is the document or has the document above it. A new
    // parent makes the script compile again.
    bool setParentScript(ScriptDocumentBase* parent);

    // Fills a parent-script menu for `document`: the toolbar pop-up's for its own document, the
    // Script menu's for the front script (null: only a disabled "none"). "none" clears the
    // parent; after a separator, every other open script without a parent of its own sets it.
    // The items are enabled while `document` is stopped; the current choice is checked.
    static void fillParentScriptMenu(QMenu* menu, ScriptDocumentBase* document);
    // The parent-script items' actions: the script an item names (by the number the menu gave
    // it, so an item left over from a closed script chooses nothing), or none.
    void doChangeParentScript(QObject* sender);
    void doClearParentScript();

    // When open scripts use the document as their parent: asks on a sheet whether to close
    // it anyway, answers `done` with false at once and true (the close stops here); false
    // when nobody depends on the document.
    bool askBeforeClosingParent(const std::function<void(bool)>& done);
    // The sheet's end: Close tells the dependent scripts, then the window closes again.
    void parentsSheetDidEnd(int returnCode);

private:
    ScriptDocumentBase& m_document;
    QPointer<ScriptDocumentBase> m_parentScript;
    std::optional<Foundation::ObserverToken> m_parentClosedObserver;
};
