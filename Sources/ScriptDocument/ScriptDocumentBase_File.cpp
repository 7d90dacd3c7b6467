// ScriptDocumentBase: following the document's file when it moves. Reading the file is the
// reading part's (ScriptReading), saving and closing the saving part's (ScriptSaving).

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptLibraries.h"

#include "ScriptDocument/ScriptDocumentFile.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/ScriptSavingSupport.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "storage/ScriptFile.h"
#include "storage/ScriptFileIO.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/ApplicationQueries.h"
#include "services/ApplicationResources.h"
#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "monitors/Manifest.h"
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"

#include "Palettes/WindowsPaletteWindow.h"
#include "ScriptDocument/ScriptResultPanes.h"
#include "ScriptDocument/ScriptVariablesOutline.h"
#include "monitors/EventLogViewer.h"
#include "BrowserView.h"
#include "PellamKit/Utilities/BrowserClasses/CBrowserAbstractItem.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FailOSErr.h"

#include "AppKit/Alert.h"
#include "CocoaAdditions/QVXAppleEventManagerAdditions.h"
#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AESend.h"
#include "OSA/OSA.h"
#include "AppKit/Sheets.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Files/FileHelpers.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <set>

namespace {

using ScriptSavingSupport::Localized;
using ScriptSavingSupport::kNotAScriptErr;

}  // namespace

// --- File URL ---------------------------------------------------------------------------------------------

void ScriptDocumentBase::setFileURL(const QUrl& url)
{
    // Read before the base class replaces it, because the notification at the end hands the old
    // URL to the other documents.
    const QUrl old = fileURL();
    QVXDocument::setFileURL(url);
    for (AppKit::WindowController* controller : windowControllers()) {
        if (!controller->isWindowLoaded())
            continue;
        QWidget* window = controller->window();
        // QWidget ignores a file path equal to the one it already has, so the path is cleared
        // first to make the next call take effect even when the URL is unchanged.
        window->setWindowFilePath(QString());
        window->setWindowFilePath(url.isLocalFile() ? url.toLocalFile() : QString());
        if (auto* listed = qobject_cast<WindowsPaletteWindow*>(window))
            listed->refreshPaletteEntry();
    }
    // The document's tab in the event log and the viewer windows of its values show its name.
    if (eventLogView() && EventLogViewer::hasInstance())
        EventLogViewer::instance()->scriptDocumentRenamed(this);
    retitleValueViewers();
    QVariantMap userInfo;
    // A document that had no URL before posts without this key, and observers take its absence to
    // mean there is no old place to follow from.
    if (!old.isEmpty())
        userInfo.insert(QStringLiteral("oldURL"), old);
    // Posted after the base class has taken the new URL, since documentURLDidChange in the other
    // documents asks this one for its fileName() and needs the new path.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("ScriptDocumentURLChangedNotification"), this, userInfo);
}

void ScriptDocumentBase::retitleValueViewers()
{
    // Collects up to three rows: the result, the root of the variables and the root of the
    // expressions. A view or root that is null adds nothing.
    std::vector<CBrowserAbstractItem*> rows;
    if (CBrowserAbstractItem* result = m_resultPanes->resultItem())
        rows.push_back(result);
    if (BrowserView* variables = m_variablesOutline->builtView(); variables && variables->rootItem())
        rows.push_back(variables->rootItem());
    if (BrowserView* expressions = m_resultPanes->builtExpressionsView(); expressions && expressions->rootItem())
        rows.push_back(expressions->rootItem());
    // With nothing to retitle, the lock is not taken at all.
    if (rows.empty())
        return;
    try {
        // Held for the whole loop and released when the try block is left, also by an exception.
        // The first row that throws ends the loop, so the rows after it are not told either, but
        // setFileURL still goes on to post its notification.
        const SOSAThreadLocker locker;
        for (CBrowserAbstractItem* row : rows)
            row->ViewerTitleChanged();
    } catch (...) {
        // A viewer that keeps its old title is no reason to refuse the new name.
        Foundation::LogCaughtFailure(QStringLiteral("A value viewer was not retitled"));
    }
}

void ScriptDocumentBase::observeDocumentURLChanges()
{
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("ScriptDocumentURLChangedNotification"), nullptr,
        [this](const Foundation::Notification& notification) {
            const QVariant oldURL = notification.userInfo.value(QStringLiteral("oldURL"));
            // The document's own change is skipped: it already has its new URL, and only files
            // inside another document's bundle have to follow.
            if (notification.object == this || !oldURL.isValid())
                return;
            // Only script documents post this notification.
            documentURLDidChange(static_cast<const ScriptDocumentBase*>(notification.object), oldURL.toUrl());
        });
}

// Follows a file that lies inside another document's bundle. If the bundle moves from
// /A/Main.scptd to /B/Main.scptd, a document at /A/Main.scptd/Contents/Resources/Lib.scpt keeps
// the part after Contents/ and becomes /B/Main.scptd/Contents/Resources/Lib.scpt.
void ScriptDocumentBase::documentURLDidChange(const ScriptDocumentBase* other, const QUrl& oldURL)
{
    const QString path = fileName();
    if (!other || path.isEmpty() || !oldURL.isLocalFile())
        return;
    // The closing slash limits the match to whole folder names, so a sibling such as ContentsOld
    // does not count as inside.
    const QString oldBundle = oldURL.toLocalFile() + QStringLiteral("/Contents/");
    if (!path.startsWith(oldBundle))
        return;
    // A Save As leaves the old bundle where it was: the file is followed only once it is gone
    // from its old place and stands at the same place in the bundle's new one.
    const QString moved = other->fileName() + QStringLiteral("/Contents/") + path.mid(oldBundle.size());
    // An empty name would make the new path start at /Contents/, so it is refused before that path
    // is used.
    if (other->fileName().isEmpty() || QFileInfo::exists(path) || !QFileInfo::exists(moved))
        return;
    // Going through setFileURL updates the windows and posts a further notification, so a document
    // inside this one's own bundle can follow in turn.
    setFileURL(QUrl::fromLocalFile(moved));
}
