// The parent-script menus of a script document: the toolbar pop-up and the Script menu's
// "Parent Script" submenu are filled by one function and send the same two commands.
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

void ScriptDocumentBase::fillParentScriptMenu(QMenu* menu, ScriptDocumentBase* document)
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

void ScriptDocumentBase::doChangeParentScript(QObject* sender)
{
    const auto* item = qobject_cast<AppKit::MenuItem*>(sender);
    if (!item || !isStopped())
        return;
    bool valid = false;
    const qlonglong number = item->representedObject().toLongLong(&valid);
    if (!valid)
        return;
    for (ScriptDocumentBase* script : OpenScripts()) {
        if (script != this && script->property(kMenuNumberProperty).toLongLong() == number) {
            setParentScript(script);
            return;
        }
    }
}

void ScriptDocumentBase::doClearParentScript(QObject*)
{
    if (!isStopped())
        return;
    setParentScript(nullptr);
}

void ScriptDocumentBase::updateParentScriptButton()
{
    m_windowToolbarPart->updateParentScriptButton();
}
