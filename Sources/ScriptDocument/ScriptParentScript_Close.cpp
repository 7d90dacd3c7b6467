// Closing a script that other open scripts use as their parent: the user is asked first, and
// the scripts that depend on it are told before it goes.

#include "ScriptDocument/ScriptParentScript.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptSavingSupport.h"

#include "Application/MainController.h"

#include "AppKit/Alert.h"
#include "AppKit/WindowController.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"

#include <QPointer>
#include <QTimer>

using ScriptSavingSupport::Localized;

bool ScriptParentScript::askBeforeClosingParent(const std::function<void(bool)>& done)
{
    const QList<ScriptDocumentBase*> dependents =
        gMainController ? gMainController->findOpenScriptsWithParent(&m_document) : QList<ScriptDocumentBase*>{};
    if (dependents.isEmpty())
        return false;
    // "A", "A and B", "A, B and C".
    QString names = dependents.constFirst()->displayName();
    for (qsizetype index = 1; index < dependents.size(); ++index) {
        const bool last = index == dependents.size() - 1;
        const QString format = last ? Localized(QStringLiteral("andXTemplate"), " and %1")
                                    : Localized(QStringLiteral("commaXTemplate"), ", %1");
        names += QString(format).replace(QLatin1String("%1"), dependents[index]->displayName());
    }
    const QString pronoun = dependents.size() == 1 ? Localized(QStringLiteral("its"), "its") : Localized(QStringLiteral("their"), "their");
    QString message = Localized(QStringLiteral("CloseParentScriptMessage"),
                           "%1 will lose %2 parent script when this script closes.");
    // The names are the documents' own: substituted once each, never read as a format.
    message.replace(QLatin1String("%2"), pronoun);
    message.replace(QLatin1String("%1"), names);
    AppKit::Alert* alert = AppKit::Alert::withMessage(
        Localized(QStringLiteral("CloseParentScript"), "Other open scripts use this script as their parent."),
        Localized(QStringLiteral("Close"), "Close", QStringLiteral("PellamKit")),
        Localized(QStringLiteral("Cancel"), "Cancel", QStringLiteral("PellamKit")), QString(), message);
    alert->setAlertStyle(AppKit::Alert::Style::Informational);
    QPointer<ScriptDocumentBase> self(&m_document);
    alert->beginSheetModalForWindow(m_document.windowForSheet(), [self, alert](int returnCode) {
        alert->deleteLater();
        if (self)
            self->parentScriptPart().parentsSheetDidEnd(returnCode);
    });
    // This attempt ends here; a confirmed close starts a new one.
    if (done)
        done(false);
    return true;
}

void ScriptParentScript::parentsSheetDidEnd(int returnCode)
{
    if (returnCode != AppKit::AlertDefaultReturn)
        return;
    // Every script that used this one as its parent lets go of it now.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("ScriptDocumentDidCloseNotification"), &m_document);
    QPointer<ScriptDocumentBase> self(&m_document);
    QTimer::singleShot(0, &m_document, [self] {
        if (!self)
            return;
        for (AppKit::WindowController* controller : self->windowControllers())
            if (auto* window = qobject_cast<AppKit::Window*>(controller->window())) {
                window->performClose(self);
                return;
            }
    });
}
