// A script document's side of the run monitors: the Manifest command (what the compiled script
// uses), and the debugging request of another process that a run serves.
#include "ScriptDocument/ScriptRunMonitors.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptDocument/ScriptModel.h"

#include "monitors/ExternalDebuggingTask.h"
#include "monitors/Manifest.h"
#include "monitors/ManifestSheetController.h"

#include "services/ErrorAlert.h"

#include "MacToolboxLib/CFileSpec.h"

#include "PellamKit/Application/PellamApplication.h"

#include <QUrl>

namespace {

QString AppString(const char* key, const char* english)
{
    return PellamLocalizedString(QString::fromLatin1(key), QStringLiteral("Application"), QString::fromUtf8(english));
}

}  // namespace

ScriptRunMonitors::ScriptRunMonitors(ScriptDocumentBase& document) : m_document(document) {}

ScriptRunMonitors::~ScriptRunMonitors() = default;

std::unique_ptr<Manifest> ScriptRunMonitors::generateManifest()
{
    if (!m_document.isAppleScript() || !m_document.ensureCompiled(true, false))
        return nullptr;
    // The data is copied out under the scripting lock, which is given back before the scan.
    CAEDesc data;
    m_document.compiledScriptData(data, 0);
    auto manifest = std::make_unique<Manifest>();
    const QString path = m_document.fileName();
    if (path.isEmpty()) {
        manifest->Generate(data, true);
    } else {
        const QUrl url = QUrl::fromLocalFile(path);
        if (!url.isValid())
            throw long(-108);
        manifest->GenerateForFile(CFileSpec(url), data, true);
    }
    return manifest;
}

void ScriptRunMonitors::doShowManifest()
{
    QWidget* window = m_document.windowForSheet();
    if (!window)
        return;
    std::unique_ptr<Manifest> manifest;
    try {
        manifest = generateManifest();
    } catch (long status) {
        ShowErrorAlert(AppString("CannotGenerateManifest", "The manifest could not be generated."), status, window);
        return;
    } catch (...) {
        return;
    }
    if (!manifest)
        return;
    // The sheet owns the manifest from here on, and its controller goes with the sheet.
    auto* controller = new ManifestSheetController;
    controller->showSheet(window, &m_document, manifest.release());
}

void ScriptRunMonitors::setExternalDebuggingTask(ExternalDebuggingTask* task)
{
    m_externalDebugTask = task;
}

ExternalDebuggingTask* ScriptRunMonitors::externalDebuggingTask() const
{
    return m_externalDebugTask;
}

void ScriptRunMonitors::tellExternalDebuggingTaskDidStop()
{
    // Forgotten first: the task may close this document.
    QPointer<ExternalDebuggingTask> task = m_externalDebugTask;
    m_externalDebugTask = nullptr;
    if (task)
        task->didStop();
}

void ScriptRunMonitors::keepExternalDebuggingDocumentOpen()
{
    if (m_externalDebugTask)
        m_externalDebugTask->cancelAutoCloseDocument();
}
