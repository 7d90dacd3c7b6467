// Closing a script that other open scripts use as their parent: the user is asked first, and
// the scripts that depend on it are told before it goes.

#include "ScriptDocument/ScriptDocumentBase.h"

#include "Application/MainController.h"

#include "AppKit/Alert.h"
#include "AppKit/WindowController.h"
#include "AppKit/Window.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"

#include <QPointer>
#include <QTimer>

namespace {

QString Text(const QString& key, const char* english, const QString& table = QStringLiteral("Application"))
{
    const QString fallback = QString::fromUtf8(english);
    if (const auto bundle = Foundation::Bundle::MainBundle())
        return bundle->LocalizedString(key, fallback, table);
    return fallback;
}

}  // namespace

bool ScriptDocumentBase::askBeforeClosingParent(const std::function<void(bool)>& done)
{
    const QList<ScriptDocumentBase*> dependents =
        gMainController ? gMainController->findOpenScriptsWithParent(this) : QList<ScriptDocumentBase*>{};
    if (dependents.isEmpty())
        return false;
    // "A", "A and B", "A, B and C".
    QString names = dependents.constFirst()->displayName();
    for (qsizetype index = 1; index < dependents.size(); ++index) {
        const bool last = index == dependents.size() - 1;
        const QString format = last ? Text(QStringLiteral("andXTemplate"), " and %1")
                                    : Text(QStringLiteral("commaXTemplate"), ", %1");
        names += QString(format).replace(QLatin1String("%1"), dependents[index]->displayName());
    }
    const QString pronoun = dependents.size() == 1 ? Text(QStringLiteral("its"), "its") : Text(QStringLiteral("their"), "their");
    QString message = Text(QStringLiteral("CloseParentScriptMessage"),
                           "%1 will lose %2 parent script when this script closes.");
    // The names are the documents' own: substituted once each, never read as a format.
    message.replace(QLatin1String("%2"), pronoun);
    message.replace(QLatin1String("%1"), names);
    AppKit::Alert* alert = AppKit::Alert::withMessage(
        Text(QStringLiteral("CloseParentScript"), "Other open scripts use this script as their parent."),
        Text(QStringLiteral("Close"), "Close", QStringLiteral("PellamKit")),
        Text(QStringLiteral("Cancel"), "Cancel", QStringLiteral("PellamKit")), QString(), message);
    alert->setAlertStyle(AppKit::Alert::Style::Informational);
    QPointer<ScriptDocumentBase> self(this);
    alert->beginSheetModalForWindow(windowForSheet(), [self, alert](int returnCode) {
        alert->deleteLater();
        if (self)
            self->parentsSheetDidEnd(returnCode);
    });
    // This attempt ends here; a confirmed close starts a new one.
    if (done)
        done(false);
    return true;
}

void ScriptDocumentBase::parentsSheetDidEnd(int returnCode)
{
    if (returnCode != AppKit::AlertDefaultReturn)
        return;
    // Every script that used this one as its parent lets go of it now.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("ScriptDocumentDidCloseNotification"), this);
    QPointer<ScriptDocumentBase> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        for (AppKit::WindowController* controller : self->windowControllers())
            if (auto* window = qobject_cast<AppKit::Window*>(controller->window())) {
                window->performClose(self);
                return;
            }
    });
}
