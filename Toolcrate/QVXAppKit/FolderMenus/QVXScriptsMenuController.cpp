#include "FolderMenus/QVXScriptsMenuController.h"

#include "AppKit/Application.h"
#include "AppKit/Exceptions.h"
#include "CocoaAdditions/QVXStringAdditions.h"
#include "CocoaAdditions/QVXURLAdditions.h"
#include "Files/Files.h"
#include "Foundation/SystemLog.h"
#include "Processes/LaunchServices.h"
#include "Processes/UniformTypes.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QProcess>
#include <QUrl>

// The source path that contract checks name.
#define kSourcePath "Toolcrate/QVXAppKit/FolderMenus/QVXScriptsMenuController"

namespace {


QVXScriptsMenuController* sInstance = nullptr;

QVXScriptsMenuController::ScriptRunner& Runner()
{
    static QVXScriptsMenuController::ScriptRunner runner;
    return runner;
}

// The type of workflow files, asked once.
const QString& WorkflowType()
{
    static const QString type = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, QStringLiteral("workflow"));
    return type;
}

// The object that runs scripts for the application, when there is one.
QObject* ScriptInvoker()
{
    AppKit::Application* app = AppKit::App();
    for (QObject* candidate : {static_cast<QObject*>(app), app ? app->delegate() : nullptr}) {
        if (candidate && candidate->metaObject()->indexOfMethod("invokeOSAScript(QUrl)") >= 0)
            return candidate;
    }
    return nullptr;
}

bool RefOf(const QString& path, FSRef& ref)
{
    const QByteArray bytes = QFile::encodeName(path);
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.constData()), &ref, nullptr) == noErr;
}

}  // namespace

QVXScriptsMenuController::QVXScriptsMenuController(QObject* parent) : QVXFilesMenuController(parent)
{
    if (sInstance != nullptr)
        AppKit::RaiseAssertion(QStringLiteral(kSourcePath), __LINE__, QStringLiteral("sInstance == nil"));
    sInstance = this;
}

QVXScriptsMenuController::~QVXScriptsMenuController()
{
    if (sInstance == this)
        sInstance = nullptr;
}

QVXScriptsMenuController* QVXScriptsMenuController::controller()
{
    return sInstance;
}

void QVXScriptsMenuController::setScriptRunner(ScriptRunner runner)
{
    Runner() = std::move(runner);
}

void QVXScriptsMenuController::doInvoke(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    AK_ASSERT(item != nullptr, kSourcePath);
    const QString path = pathOfItem(item);
    const QUrl url = QUrl::fromLocalFile(path);
    const QString type = QVX::UniformTypeIdentifier(url);
    const QString name = QFileInfo(path).fileName();

    if (QVX::ConformsToUTI(type, QStringLiteral("com.apple.applescript.text"))
        || QVX::ConformsToUTI(type, QStringLiteral("com.apple.applescript.script"))
        || QVX::ConformsToUTI(type, QStringLiteral("com.quorvex.osa.bundle"))) {
        if (QObject* invoker = ScriptInvoker()) {
            QMetaObject::invokeMethod(invoker, "invokeOSAScript", Qt::DirectConnection, Q_ARG(QUrl, url));
            return;
        }
        runScript(path);
        return;
    }
    if (QVX::ConformsToUTI(type, kUTTypeShellScript)) {
        // The file itself is the program: no shell reads its name, and it gets no arguments.
        QString reason;
        const QFileInfo info(path);
        if (!info.isExecutable()) {
            reason = tr("The file is not marked as executable.");
        } else {
            QProcess process;
            process.setProgram(path);
            process.setStandardInputFile(QProcess::nullDevice());
            if (!process.startDetached())
                reason = process.errorString();
        }
        if (!reason.isEmpty())
            showFailure(tr("The shell script “%1” could not be started.").arg(name), reason);
        return;
    }
    if (QVX::ConformsToUTI(type, kUTTypeApplication)) {
        FSRef ref{};
        OSStatus status = RefOf(path, ref) ? LSOpenFSRef(&ref, nullptr) : OSStatus(fnfErr);
        if (status != noErr)
            showFailure(tr("The application “%1” could not be opened.").arg(name),
                        tr("It could not be launched (error %1).").arg(status));
        return;
    }
    // This desktop knows no workflow type: content sniffing names what such a file holds, so
    // the extension decides too.
    if (QVX::ConformsToUTI(type, WorkflowType())
        || QFileInfo(path).suffix().compare(QLatin1String("workflow"), Qt::CaseInsensitive) == 0) {
        FSRef launcher{};
        if (LSFindApplicationForInfo(kLSUnknownCreator, QString(), QStringLiteral("Automator Launcher"), &launcher,
                                     nullptr) != noErr) {
            showFailure(tr("The workflow “%1” could not be opened.").arg(name),
                        tr("The application “Automator Launcher” is not installed."));
            return;
        }
        FSRef item{};
        OSStatus status = RefOf(path, item) ? noErr : OSStatus(fnfErr);
        if (status == noErr) {
            LSLaunchFSRefSpec spec{&launcher, 1, &item, nullptr, kLSLaunchDontSwitch, nullptr};
            status = LSOpenFromRefSpec(&spec, nullptr);
        }
        if (status != noErr)
            showFailure(tr("The workflow “%1” could not be opened.").arg(name),
                        tr("“Automator Launcher” could not open it (error %1).").arg(status));
        return;
    }
    Foundation::SystemLog(QStringLiteral("Unknown Script type %1 | %2").arg(path, type));
    if (AppKit::App())
        AppKit::App()->beep();
}

void QVXScriptsMenuController::runScript(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QVXScriptRunOutcome outcome;
    if (const ScriptRunner& runner = Runner()) {
        try {
            outcome = runner(path);
        } catch (...) {
            outcome = {false, 0, tr("The script could not be run."), false};
        }
    } else {
        outcome = {false, 0, tr("No scripting component is available."), true};
    }
    if (outcome.succeeded || outcome.errorNumber == -128)
        return;
    if (outcome.loadFailed)
        showFailure(tr("The script “%1” could not be loaded.").arg(name), outcome.message);
    else
        showFailure(tr("Script Error"), outcome.message);
}

#include "moc_QVXScriptsMenuController.cpp"

// The next file of a unity build names its own source path.
#undef kSourcePath
