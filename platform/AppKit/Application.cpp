#include "AppKit/Application.h"
#include "AppKit/ActionObserver.h"

#include "AppKit/Alert.h"
#include "AppKit/Document.h"
#include "AppKit/DocumentController.h"
#include "AppKit/Exceptions.h"
#include "AppKit/MainMenu.h"
#include "AppKit/MenuTextStyle.h"
#include "AppKit/RequiredEvents.h"
#include "AppKit/FloatingPanels.h"
#include "AppKit/ScreenFit.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/KeyModifiers.h"
#include "Foundation/MainThread.h"
#include "Processes/LaunchServices.h"
#include "Processes/Processes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <utility>

namespace AppKit {
namespace {

Application* sSharedApplication = nullptr;
std::atomic<UInt32> sModifiers{0};

// Whether the main thread is answering an Apple event (one being handled, or a suspended one
// made current again while the work it asked for goes on).
bool HandlingAppleEvent()
{
    AppleEvent event{typeNull, nullptr};
    return AEGetTheCurrentEvent(&event) == noErr && event.descriptorType != typeNull;
}

// The methods every object or widget has (hide, close, update, deleteLater...) take no
// action: "hide:" is the application's, never a hide of the field that has the focus.
int firstActionMethod(const QMetaObject* meta)
{
    return meta->inherits(&QWidget::staticMetaObject) ? QWidget::staticMetaObject.methodCount()
                                                      : QObject::staticMetaObject.methodCount();
}

int findActionMethod(const QMetaObject* meta, const QString& action, bool& takesSender)
{
    QString name = action;
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    if (name.isEmpty())
        return -1;
    // An action named by a C++ keyword ("delete:") is answered by a slot with a trailing "_".
    for (const QString& method : {name, name + QLatin1Char('_')}) {
        for (const bool withSender : {true, false}) {
            const QByteArray signature = (method + (withSender ? QStringLiteral("(QObject*)") : QStringLiteral("()"))).toLatin1();
            const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()).constData());
            if (index >= firstActionMethod(meta) && meta->method(index).methodType() != QMetaMethod::Signal) {
                takesSender = withSender;
                return index;
            }
        }
    }
    return -1;
}

// The toolbox's modifier bits of Qt's keyboard modifiers: Control is the command key, Meta
// the control key, Alt the option key.
UInt32 toolboxModifiers(Qt::KeyboardModifiers modifiers)
{
    UInt32 bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= cmdKey;
    if (modifiers & Qt::ShiftModifier)
        bits |= shiftKey;
    if (modifiers & Qt::AltModifier)
        bits |= optionKey;
    if (modifiers & Qt::MetaModifier)
        bits |= controlKey;
    return bits;
}

// Keeps the modifier state readable from any thread: refreshed on every input event.
class ModifierWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            sModifiers.store(toolboxModifiers(QGuiApplication::queryKeyboardModifiers()));
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

bool RespondsToAction(const QObject* object, const QString& action)
{
    bool takesSender = false;
    return object && findActionMethod(object->metaObject(), action, takesSender) >= 0;
}

bool PerformAction(QObject* object, const QString& action, QObject* sender)
{
    if (!object)
        return false;
    bool takesSender = false;
    const int index = findActionMethod(object->metaObject(), action, takesSender);
    if (index < 0)
        return false;
    const QMetaMethod method = object->metaObject()->method(index);
    if (takesSender)
        return method.invoke(object, Qt::DirectConnection, Q_ARG(QObject*, sender));
    return method.invoke(object, Qt::DirectConnection);
}

Application::Application(QObject* parent) : QObject(parent)
{
    AK_ASSERT(!sSharedApplication, "platform/AppKit/Application");
    sSharedApplication = this;
    Foundation::SetMainThread();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, &Application::focusChanged);
        app->installEventFilter(new ModifierWatcher(this));
        KeepShownWindowsOnScreen(this);
        KeepPanelsAboveDocumentWindows(this);
        ChooseBetweenSharedKeyEquivalents(this);
        CloseMenusOpenedEmpty(this);
        if (!qobject_cast<MenuTextStyle*>(QApplication::style()))
            QApplication::setStyle(new MenuTextStyle);
    }
    CarbonCore::SetKeyModifierSource([] { return sModifiers.load(); });
    InstallRequiredEventHandlers(this);
    // A help page, web address or folder the desktop had nothing to show with: the opener
    // answers after the caller went on, so the user hears of it here.
    // The opener's thread names no application object: the one still there when the report
    // reaches the main thread shows it, so none that went away meanwhile is used.
    Processes::SetSystemOpenerRefusalHandler([](const QUrl& url, Processes::SystemOpenerFailure failure) {
        Foundation::PerformOnMainThread(
            [url, failure] {
                if (sSharedApplication)
                    sSharedApplication->reportUnopenedURL(url, failure);
            },
            false);
    });
    // Made the front process (an activate, a request that brings the program forward), from
    // this process or another: the program shows itself again.
    Processes::SetBroughtForwardHandler([] {
        Foundation::PerformOnMainThread(
            [] {
                if (sSharedApplication)
                    sSharedApplication->broughtForward();
            },
            Foundation::IsMainThread());
    });
}

Application::~Application()
{
    Processes::SetBroughtForwardHandler({});
    Processes::SetSystemOpenerRefusalHandler({});
    CarbonCore::SetKeyModifierSource({});
    RemoveRequiredEventHandlers();
    if (sSharedApplication == this)
        sSharedApplication = nullptr;
}

void Application::reportUnopenedURL(const QUrl& url, Processes::SystemOpenerFailure failure)
{
    auto* alert = new Alert;
    alert->setAlertStyle(Alert::Style::Warning);
    const QString name = url.isLocalFile() ? url.toLocalFile() : url.toString();
    alert->setMessageText(tr("No application could open “%1”.").arg(name));
    switch (failure) {
    case Processes::SystemOpenerFailure::NoApplication:
        alert->setInformativeText(tr("The desktop’s opener (xdg-open) found no application to open it with."));
        break;
    case Processes::SystemOpenerFailure::NotInstalled:
        alert->setInformativeText(tr("The desktop’s opener (xdg-open) is not installed."));
        break;
    case Processes::SystemOpenerFailure::NotStarted:
        alert->setInformativeText(tr("The desktop’s opener (xdg-open) could not be started."));
        break;
    }
    alert->addButtonWithTitle(tr("OK"));
    alert->beginSheetModalForWindow(keyWindow() ? keyWindow() : mainWindow(), [alert](int) { alert->deleteLater(); });
}

Application* Application::shared()
{
    return sSharedApplication;
}

void Application::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

void Application::finishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    // The delegate's launch messages are optional invokables of those names; between them the
    // request the process was started with is handled (open application, or open documents).
    auto tell = [this](const char* message) {
        if (m_delegate && RespondsToAction(m_delegate, QString::fromLatin1(message)))
            CatchAtBoundary(message, [&] { PerformAction(m_delegate, QString::fromLatin1(message), this); });
    };
    tell("applicationWillFinishLaunching");
    if (m_processesLaunchEvent) {
        // The work a run that ended without quitting had not saved comes back first.
        if (DocumentController* documents = documentController())
            CatchAtBoundary("reopening autosaved documents",
                            [&] { m_reopenedAutosavedDocuments = documents->reopenAutosavedDocuments() > 0; });
        CatchAtBoundary("launch event", [] { ProcessLaunchEvent(QCoreApplication::arguments().mid(1)); });
    }
    tell("applicationDidFinishLaunching");
}

bool Application::showsWorkingWindow() const
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->parentWidget())
            continue;
        switch (window->windowType()) {
        case Qt::Tool:
        case Qt::Popup:
        case Qt::ToolTip:
        case Qt::SplashScreen:
            continue;
        default:
            return true;
        }
    }
    return QApplication::activeModalWidget() != nullptr;
}

int Application::run()
{
    // The user closing the last window quits as the Quit command does, through terminate:
    // (the delegate's quit request with its list of open documents, the terminating
    // notification), not by Qt ending the event loop beneath them. A close that a request
    // asked for (a script's close command) leaves the program running: the script's next
    // request is answered, and the program quits when a request asks it to.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] {
        if (HandlingAppleEvent())
            return;
        // Looked at once the close is over: a window may be about to replace the one closed.
        performDeferred([this] {
            if (!showsWorkingWindow())
                terminate(this);
        });
    });
    // A run ended before its event loop started (start-up found the program cannot work and
    // asked to terminate) ends here: Qt forgets an exit asked for before its loop runs.
    if (m_terminated)
        return 0;
    finishLaunching();
    if (m_terminated)
        return 0;
    return QApplication::exec();
}

QWidget* Application::keyWindow() const
{
    if (m_keyWindow && m_keyWindow->isVisible())
        return m_keyWindow;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return nullptr;
}

QWidget* Application::mainWindow() const
{
    if (m_mainWindow && m_mainWindow->isVisible())
        return m_mainWindow;
    for (QWidget* window : orderedWindows()) {
        auto* kitWindow = qobject_cast<Window*>(window);
        if (kitWindow && kitWindow->canBecomeMainWindow())
            return window;
    }
    return nullptr;
}

QWidget* Application::mainFirstResponder() const
{
    QWidget* window = mainWindow();
    if (auto* kitWindow = qobject_cast<Window*>(window))
        return kitWindow->firstResponder();
    return window ? window->focusWidget() : nullptr;
}

bool Application::isPanel(const QWidget* window)
{
    if (!window)
        return false;
    if (auto* kitWindow = qobject_cast<const Window*>(window))
        return !kitWindow->canBecomeMainWindow();
    return window->windowType() == Qt::Tool;
}

std::vector<QWidget*> Application::orderedWindows() const
{
    std::vector<QWidget*> candidates;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isWindow() && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip)
            candidates.push_back(window);
    }
    // The key and main windows and those once key count even when not among the others.
    candidates.push_back(m_keyWindow);
    candidates.push_back(m_mainWindow);
    for (const QPointer<QWidget>& window : m_activationOrder)
        candidates.push_back(window);
    return orderedAmong(candidates);
}

std::vector<QWidget*> Application::orderedAmong(const std::vector<QWidget*>& candidates) const
{
    // Qt keeps no z-order across the window system; the key and main windows come first, then
    // the other shown windows by how recently they were key, then the ones never key.
    std::vector<QWidget*> windows;
    auto add = [&](QWidget* window) {
        if (window && window->isVisible() && std::find(windows.begin(), windows.end(), window) == windows.end()
            && std::find(candidates.begin(), candidates.end(), window) != candidates.end())
            windows.push_back(window);
    };
    add(m_keyWindow);
    add(m_mainWindow);
    for (const QPointer<QWidget>& window : m_activationOrder)
        add(window);
    for (QWidget* window : candidates)
        add(window);
    return windows;
}

void Application::windowActivated(QWidget* window)
{
    if (!window)
        return;
    window = window->window();
    m_activationOrder.removeAll(nullptr);
    m_activationOrder.removeAll(window);
    m_activationOrder.prepend(window);
    if (m_keyWindow != window) {
        m_keyWindow = window;
        emit keyWindowChanged(window);
    }
    auto* kitWindow = qobject_cast<Window*>(window);
    if (kitWindow && kitWindow->canBecomeMainWindow() && m_mainWindow != window) {
        m_mainWindow = window;
        emit mainWindowChanged(window);
    }
}

void Application::focusChanged(QWidget*, QWidget* now)
{
    if (now)
        windowActivated(now->window());
}

void Application::noteWindowActivated(QWidget* window)
{
    windowActivated(window);
}

void Application::appendWindowChain(QWidget* window, std::vector<QObject*>& chain) const
{
    if (!window)
        return;
    auto add = [&](QObject* object) {
        if (object && std::find(chain.begin(), chain.end(), object) == chain.end())
            chain.push_back(object);
    };
    QWidget* responder = window->focusWidget();
    if (auto* kitWindow = qobject_cast<Window*>(window); kitWindow && kitWindow->firstResponder())
        responder = kitWindow->firstResponder();
    for (QWidget* widget = responder; widget && widget != window; widget = widget->parentWidget())
        add(widget);
    add(window);
    if (WindowController* controller = WindowController::forWindow(window)) {
        add(controller);
        add(controller->document());
    }
}

std::vector<QObject*> Application::responderChain() const
{
    std::vector<QObject*> chain;
    QWidget* key = keyWindow();
    QWidget* main = mainWindow();
    appendWindowChain(key, chain);
    if (main != key)
        appendWindowChain(main, chain);
    chain.push_back(const_cast<Application*>(this));
    if (m_delegate)
        chain.push_back(m_delegate);
    if (DocumentController* controller = documentController())
        chain.push_back(controller);
    return chain;
}

QObject* Application::targetForAction(const QString& action, QObject* target, QObject*) const
{
    if (action.isEmpty())
        return nullptr;
    if (target)
        return RespondsToAction(target, action) ? target : nullptr;
    for (QObject* responder : responderChain()) {
        if (RespondsToAction(responder, action))
            return responder;
    }
    return nullptr;
}

namespace {

ActionObserver& ActionObserverSlot()
{
    static ActionObserver observer;
    return observer;
}

}  // namespace

void SetActionObserver(ActionObserver observer)
{
    ActionObserverSlot() = std::move(observer);
}

bool Application::sendAction(const QString& action, QObject* target, QObject* sender)
{
    QObject* receiver = targetForAction(action, target, sender);
    if (!receiver)
        return false;
    bool sent = false;
    const QByteArray where = action.toLatin1();
    if (ActionObserverSlot())
        ActionObserverSlot()(action, receiver, sender);
    try {
        sent = PerformAction(receiver, action, sender);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        CatchAtBoundary(where.constData(), [&] { handleRunException(error, where.constData()); });
    }
    return sent;
}

void Application::handleRunException(std::exception_ptr error, const char* where)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        LogCurrentException(where);
    }
}

bool Application::validate(ValidatedItem& item, QObject* target) const
{
    QObject* receiver = targetForAction(item.action(), target, item.itemObject());
    if (!receiver)
        return false;
    auto* validation = dynamic_cast<ItemValidation*>(receiver);
    if (!validation)
        return true;
    bool enabled = false;
    CatchAtBoundary("validation", [&] {
        switch (item.kind()) {
        case ValidatedItem::Kind::MenuItem:
            enabled = validation->validateMenuItem(item);
            break;
        case ValidatedItem::Kind::ToolbarItem:
            enabled = validation->validateToolbarItem(item);
            break;
        case ValidatedItem::Kind::Control:
            enabled = validation->validateUserInterfaceItem(item);
            break;
        }
    });
    return enabled;
}

void Application::performDeferred(std::function<void()> work, double delaySeconds)
{
    const int milliseconds = delaySeconds <= 0 ? 0 : int(delaySeconds * 1000.0 + 0.5);
    QTimer::singleShot(milliseconds, this, [work = std::move(work)] { CatchAtBoundary("deferred call", work); });
}

void Application::beep()
{
    ++m_beeps;
    QApplication::beep();
}

void Application::setDocumentController(DocumentController* controller)
{
    m_documentController = controller;
}

DocumentController* Application::documentController() const
{
    return m_documentController ? m_documentController.data() : DocumentController::sharedIfMade();
}

void Application::terminate(QObject*)
{
    if (m_terminating)
        return;
    m_terminating = true;
    // Unsaved documents are reviewed first; only then is the delegate asked.
    DocumentController* documents = documentController();
    auto askDelegate = [this] {
        int reply = TerminateNow;
        if (m_delegate && RespondsToAction(m_delegate, QStringLiteral("applicationShouldTerminate"))) {
            CatchAtBoundary("applicationShouldTerminate", [&] {
                QMetaObject::invokeMethod(m_delegate, "applicationShouldTerminate", Qt::DirectConnection,
                                          Q_RETURN_ARG(int, reply), Q_ARG(QObject*, this));
            });
        }
        if (reply == TerminateNow)
            reallyTerminate();
        else if (reply == TerminateCancel)
            m_terminating = false;
    };
    if (documents && documents->hasEditedDocuments()) {
        documents->reviewUnsavedDocuments(tr("Quit"), true, [this, askDelegate](bool shouldTerminate) {
            if (shouldTerminate)
                askDelegate();
            else
                m_terminating = false;
        });
        return;
    }
    askDelegate();
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (shouldTerminate)
        reallyTerminate();
    else
        m_terminating = false;
}

void Application::reallyTerminate()
{
    if (m_delegate && RespondsToAction(m_delegate, QStringLiteral("applicationWillTerminate")))
        CatchAtBoundary("applicationWillTerminate", [&] { PerformAction(m_delegate, QStringLiteral("applicationWillTerminate"), this); });
    emit willTerminate();
    m_terminated = true;
    QCoreApplication::exit(0);
}

void Application::hide(QObject*)
{
    for (QWidget* window : orderedWindows()) {
        if (window->isMinimized())
            continue;
        m_hiddenWindows.append(window);
        window->showMinimized();
    }
}

void Application::unhide(QObject*)
{
    showHiddenWindows();
}

bool Application::showHiddenWindows()
{
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenWindows, {});
    // Back to front, so that the window in front before Hide is in front again, and active.
    QWidget* front = nullptr;
    for (auto it = hidden.crbegin(); it != hidden.crend(); ++it) {
        QWidget* window = *it;
        if (!window || !window->isVisible() || !window->isMinimized())
            continue;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        front = window;
    }
    if (!front)
        return false;
    front->activateWindow();
    return true;
}

void Application::broughtForward()
{
    if (showHiddenWindows())
        return;
    for (QWidget* window : orderedWindows()) {
        if (window->isMinimized())
            continue;
        window->raise();
        window->activateWindow();
        break;
    }
}

void Application::arrangeInFront(QObject*)
{
    for (QWidget* window : orderedWindows())
        window->raise();
}

}  // namespace AppKit

#include "moc_Application.cpp"
