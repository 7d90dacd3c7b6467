// The parent-script link of a script document and its menus: the toolbar pop-up and the Script
// menu's "Parent Script" submenu are filled by one function and send the same two commands.
#include "ScriptDocument/ScriptParentScript.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptWindowToolbar.h"

#include "ScriptDocument/ScriptDocumentToolbar.h"

#include "Application/MainController.h"

#include "AppKit/MainMenu.h"

#include <QMenu>
#include <QToolButton>

namespace {

const char* const kMenuNumberProperty = "parentScriptMenuNumber";

// The number a menu item names a script by: given on first sight and never reused in this
// run, so an item kept from before a script closed cannot choose another one.
qlonglong MenuNumber(ScriptDocumentBase* document)
{
    static qlonglong next = 1;
    QVariant number = document->property(kMenuNumberProperty);
    if (!number.isValid()) {
        number = next++;
        document->setProperty(kMenuNumberProperty, number);
    }
    return number.toLongLong();
}

QList<ScriptDocumentBase*> OpenScripts()
{
    return gMainController ? gMainController->openScripts() : QList<ScriptDocumentBase*>{};
}

}  // namespace

ScriptParentScript::ScriptParentScript(ScriptDocumentBase& document) : m_document(document) {}

bool ScriptParentScript::setParentScript(ScriptDocumentBase* parent)
{
    for (ScriptDocumentBase* above = parent; above; above = above->parentScript())
        if (above == &m_document)
            return false;
    if (parent == m_parentScript)
        return true;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    if (m_parentClosedObserver) {
        center.removeObserver(*m_parentClosedObserver);
        m_parentClosedObserver.reset();
    }
    m_parentScript = parent;
    // Registered for the document: its end removes the observer with its others.
    if (parent)
        m_parentClosedObserver = center.addObserver(&m_document, QStringLiteral("ScriptDocumentDidCloseNotification"),
                                                    parent, [this](const Foundation::Notification&) { setParentScript(nullptr); });
    // The compile mode depends on the parent.
    m_document.m_compiled = false;
    m_document.windowToolbarPart().updateParentScriptButton();
    return true;
}

void ScriptParentScript::fillParentScriptMenu(QMenu* menu, ScriptDocumentBase* document)
{
    menu->clear();

    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    AppKit::MenuItem* none =
        main.addItem(menu, ScriptWindowText(QStringLiteral("none")), QStringLiteral("doClearParentScript:"));
    none->setCheckable(true);
    if (!document) {
        none->setEnabled(false);
        return;
    }
    none->setTarget(document);
    none->setChecked(!document->parentScript());
    none->setItemState(document->parentScript() ? AppKit::OffState : AppKit::OnState);
    none->setEnabled(document->isStopped());

    bool separated = false;
    for (ScriptDocumentBase* script : OpenScripts()) {
        if (script == document || script->parentScript())
            continue;
        if (!separated) {
            menu->addSeparator();
            separated = true;
        }
        AppKit::MenuItem* item = main.addItem(menu, script->displayName(), QStringLiteral("doChangeParentScript:"));
        item->setTarget(document);
        item->setRepresentedObject(MenuNumber(script));
        item->setCheckable(true);
        const bool chosen = document->parentScript() == script;
        item->setChecked(chosen);
        item->setItemState(chosen ? AppKit::OnState : AppKit::OffState);
        item->setEnabled(document->isStopped());
    }
}

void ScriptParentScript::doChangeParentScript(QObject* sender)
{
    const auto* item = qobject_cast<AppKit::MenuItem*>(sender);
    if (!item || !m_document.isStopped())
        return;
    bool valid = false;
    const qlonglong number = item->representedObject().toLongLong(&valid);
    if (!valid)
        return;
    for (ScriptDocumentBase* script : OpenScripts()) {
        if (script != &m_document && script->property(kMenuNumberProperty).toLongLong() == number) {
            setParentScript(script);
            return;
        }
    }
}

void ScriptParentScript::doClearParentScript()
{
    if (!m_document.isStopped())
        return;
    setParentScript(nullptr);
}
