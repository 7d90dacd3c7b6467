#include "ScriptDocument/ScriptWindowToolbar.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"

#include "services/OSALock.h"

#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/IconCache.h"

#include "languages/ApplicationModel.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Toolbar.h"
#include "AppKit/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// The window's modifier keys reach the document through this filter, whichever of the
// window's views has the focus; so does the end of a sheet on the window (Qt unblocks the
// window when its window-modal dialog goes).
class WindowWatcher : public QObject {
public:
    WindowWatcher(QWidget* window, ScriptDocumentBase* document) : QObject(window), m_window(window), m_document(document)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowUnblocked && watched == m_window && m_document) {
            m_document->_sheetDidClose();
            return false;
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !m_window || !m_document || widget->window() != m_window)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat())
            return false;
        Qt::KeyboardModifiers modifiers = key->modifiers();
        // The event of a modifier key itself may or may not carry its own flag: the key decides.
        const bool down = event->type() == QEvent::KeyPress;
        switch (key->key()) {
        case Qt::Key_Alt:
            modifiers.setFlag(Qt::AltModifier, down);
            break;
        case Qt::Key_Shift:
            modifiers.setFlag(Qt::ShiftModifier, down);
            break;
        case Qt::Key_Control:
            modifiers.setFlag(Qt::ControlModifier, down);
            break;
        case Qt::Key_Meta:
            modifiers.setFlag(Qt::MetaModifier, down);
            break;
        default:
            return false;
        }
        // An event that passes on to ancestors is seen again: telling the document twice is harmless.
        m_document->flagsChanged(modifiers);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<ScriptDocumentBase> m_document;
};

// A 16-point copy of a button's icon for the item's text-only form.
QIcon SmallIcon(const QIcon& icon)
{
    if (icon.isNull())
        return {};
    return QIcon(icon.pixmap(QSize(16, 16)));
}

bool IsOneOf(const QString& identifier, std::initializer_list<QString> identifiers)
{
    for (const QString& one : identifiers)
        if (identifier == one)
            return true;
    return false;
}

}  // namespace

ScriptWindowToolbar::ScriptWindowToolbar(ScriptDocumentBase& document) : QObject(&document), m_document(document) {}

AppKit::Toolbar* ScriptWindowToolbar::setUpWindowToolbar(AppKit::Window* window)
{
    if (m_windowToolbar)
        return m_windowToolbar;
    auto* toolbar = new AppKit::Toolbar(m_document.toolbarID(), window);
    toolbar->setAllowsUserCustomization(true);
    toolbar->setAutosavesConfiguration(true);
    toolbar->setDisplayMode(AppKit::Toolbar::DisplayModeDefault);
    toolbar->setSizeMode(AppKit::Toolbar::SizeModeRegular);
    toolbar->setDelegate(&m_document);
    m_windowToolbar = toolbar;
    window->setToolbar(toolbar);
    // The document answers for the window when it zooms.
    if (!window->delegate())
        window->setDelegate(&m_document);

    // The busy indicator and the target image: the platform's title bar is out of reach, so
    // they sit at the toolbar's trailing edge and come back there whenever the items change.
    auto* accessories = new QWidget;
    accessories->setObjectName(QStringLiteral("titleAccessories"));
    auto* row = new QHBoxLayout(accessories);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    auto* target = new QLabel(accessories);
    target->setObjectName(QStringLiteral("aeTarget"));
    target->setFixedSize(20, 20);
    target->setAlignment(Qt::AlignCenter);
    target->setScaledContents(false);
    target->setFrameShape(QFrame::NoFrame);
    target->setPixmap(QIcon::fromTheme(QStringLiteral("application-x-executable")).pixmap(16, 16));
    target->setToolTip(ScriptWindowText(QStringLiteral("ImplicitTellTooltip")));
    target->setVisible(m_document.hasDefaultTarget());
    auto* busy = new QProgressBar(accessories);
    busy->setObjectName(QStringLiteral("busyIndicator"));
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(18, 18);
    // Hidden while idle, it keeps its place: the toolbar's items stay where they are, and a
    // window made as wide as its toolbar still shows every item once the script runs.
    QSizePolicy keepsPlace = busy->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    busy->setSizePolicy(keepsPlace);
    busy->setVisible(false);
    row->addWidget(target);
    row->addWidget(busy);
    mAETarget = target;
    mBusyIndicator = busy;
    auto* accessoryAction = new QWidgetAction(window);
    accessoryAction->setDefaultWidget(accessories);
    const auto placeAccessories = [toolbar, accessoryAction] {
        if (QToolBar* bar = toolbar->bar()) {
            bar->removeAction(accessoryAction);
            bar->addAction(accessoryAction);
        }
    };
    connect(toolbar, &AppKit::Toolbar::itemsChanged, accessoryAction, placeAccessories);
    connect(toolbar, &AppKit::Toolbar::displayModeChanged, accessoryAction, placeAccessories);
    placeAccessories();

    // The items follow the run state, the window's key changes and the sheets on it.
    connect(&m_document, &ScriptDocumentBase::stateChanged, toolbar, [this, toolbar](int current) {
        // Busy while the script is compiled, runs, waits between trace steps or is being
        // stopped; a pause requested keeps what the run showed. Loading, recording, stopped and
        // paused documents are idle.
        if (mBusyIndicator && current != kStatePausing)
            mBusyIndicator->setVisible(current == kStateStopping || current == kStateCompiling
                                       || current == kStateRunning || current == kStateTraceWait);
        if (mAETarget)
            mAETarget->setVisible(m_document.hasDefaultTarget());
        toolbar->validateVisibleItems();
    });
    if (AppKit::App())
        // The toolbar may outlive the document by a turn of the event loop (its window goes
        // later): a document already gone hears nothing.
        connect(AppKit::App(), &AppKit::Application::mainWindowChanged, toolbar,
                [this, self = QPointer<ScriptWindowToolbar>(this), window](QWidget* main) {
            if (!self)
                return;
            if (main == window || m_windowWasMain)
                m_document._windowDidBecomeKey();
            m_windowWasMain = main == window;
        });
    new WindowWatcher(window, &m_document);
    return toolbar;
}

void ScriptWindowToolbar::willAddItem(AppKit::ToolbarItem* item)
{
    using namespace ScriptToolbarID;
    const QString identifier = item->identifier();
    QToolButton* button = ScriptToolbarButton(item);
    if (!button)
        return;
    if (IsOneOf(identifier, {Run, StepOver, StepInto})) {
        struct Form {
            QPointer<QWidget>* view;
            QPointer<QMenu>* menu;
            QPointer<AppKit::MenuItem>* menuItem;
            QPointer<AppKit::MenuItem>* original;
            const char* titleKey;
            const char* formAction;
            ScriptRunEvents::EventsPopUp popUp;
        };
        const Form form = identifier == Run ? Form{&mExecuteView, &mExecuteMenu, &mExecuteMenuItem, &mOriginalExecuteMenuItem,
                                                   "Execute", "doToolbarExecute:", ScriptRunEvents::EventsPopUp::Execute}
                          : identifier == StepOver
                              ? Form{&mStepOverView, &mStepOverMenu, &mStepOverMenuItem, &mOriginalStepOverMenuItem,
                                     "StepOver", "doStepOver:", ScriptRunEvents::EventsPopUp::StepOver}
                              : Form{&mStepIntoView, &mStepIntoMenu, &mStepIntoMenuItem, &mOriginalStepIntoMenuItem,
                                     "StepInto", "doStepInto:", ScriptRunEvents::EventsPopUp::StepInto};
        *form.view = button;
        auto* menu = new QMenu(button);
        AppKit::MainMenu::watchMenu(menu);
        button->setMenu(menu);
        // The document's run events fill the menu (the standard events, then the event
        // history with its Clear item) and fill it again whenever the history changes.
        m_document.runEventsPart().setEventsPopUp(form.popUp, button);
        *form.menu = menu;
        const QIcon icon = SmallIcon(button->icon());
        auto* textForm = new AppKit::MenuItem(ScriptWindowText(QString::fromLatin1(form.titleKey)),
                                              QString::fromLatin1(form.formAction), {}, item);
        textForm->setTarget(&m_document);
        textForm->setIcon(icon);
        textForm->setMenu(menu);
        if (AppKit::MenuItem* previous = item->menuFormRepresentation()) {
            previous->setIcon(icon);
            *form.original = previous;
        }
        item->setMenuFormRepresentation(textForm);
        *form.menuItem = textForm;
        return;
    }
    if (identifier == DefaultTarget) {
        mTBDefaultTarget = button;
        auto* menu = new QMenu(button);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillDefaultTargetMenu(menu); });
        fillDefaultTargetMenu(menu);
        button->setMenu(menu);
        mDefaultTargetMenu = menu;
        const QIcon icon = SmallIcon(button->icon());
        auto* textForm = new AppKit::MenuItem(ScriptWindowText(QStringLiteral("ImplicitTell")), QString(), {}, item);
        textForm->setIcon(icon);
        textForm->setMenu(menu);
        if (AppKit::MenuItem* previous = item->menuFormRepresentation()) {
            previous->setIcon(icon);
            mOriginalTBDefaultMenuItem = previous;
        }
        item->setMenuFormRepresentation(textForm);
        mTBDefaultMenuItem = textForm;
        return;
    }
    if (identifier == ParentScript) {
        mParentScriptTBView = button;
        auto* menu = new QMenu(button);
        button->setMenu(menu);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            ScriptParentScript::fillParentScriptMenu(menu, &m_document);
            updateParentScriptButton();
        });
        updateParentScriptButton();
    }
}

void ScriptWindowToolbar::didRemoveItem(AppKit::ToolbarItem* item)
{
    using namespace ScriptToolbarID;
    const QString identifier = item->identifier();
    // The menus and text-only forms belong to the item's button and the item: they go with it.
    if (identifier == Run || identifier == StepOver || identifier == StepInto)
        m_document.runEventsPart().setEventsPopUp(identifier == Run        ? ScriptRunEvents::EventsPopUp::Execute
                                                  : identifier == StepOver ? ScriptRunEvents::EventsPopUp::StepOver
                                                                           : ScriptRunEvents::EventsPopUp::StepInto,
                                                  nullptr);
    if (identifier == Run) {
        mExecuteView = nullptr;
        mExecuteMenu = nullptr;
        mExecuteMenuItem = nullptr;
        mOriginalExecuteMenuItem = nullptr;
    } else if (identifier == StepOver) {
        mStepOverView = nullptr;
        mStepOverMenu = nullptr;
        mStepOverMenuItem = nullptr;
        mOriginalStepOverMenuItem = nullptr;
    } else if (identifier == StepInto) {
        mStepIntoView = nullptr;
        mStepIntoMenu = nullptr;
        mStepIntoMenuItem = nullptr;
        mOriginalStepIntoMenuItem = nullptr;
    } else if (identifier == DefaultTarget) {
        mTBDefaultTarget = nullptr;
        mDefaultTargetMenu = nullptr;
        mTBDefaultMenuItem = nullptr;
        mOriginalTBDefaultMenuItem = nullptr;
    } else if (identifier == ParentScript) {
        mParentScriptTBView = nullptr;
    }
}

void ScriptWindowToolbar::fillDefaultTargetMenu(QMenu* menu)
{
    menu->clear();
    AppKit::MainMenu& main = AppKit::MainMenu::shared();
    const QString action = QStringLiteral("doChangeDefaultTarget:");
    AppKit::MenuItem* none = main.addItem(menu, ScriptWindowText(QStringLiteral("none")), action);
    none->setTarget(&m_document);
    none->setTag(1);
    none->setCheckable(true);
    none->setChecked(!m_document.hasDefaultTarget());
    menu->addSeparator();
    // The scripting kit of the other platform does not exist here: its entry stays, disabled.
    AppKit::MenuItem* studio = main.addItem(menu, ScriptWindowText(QStringLiteral("AppleScriptStudio")), QString());
    studio->setTag(2);
    studio->setEnabled(false);
    menu->addSeparator();
    for (const auto& [file, dictionary] : gApplicationModel.GetKnownApplications()) {
        (void)dictionary;
        QString path, name;
        try {
            path = QString::fromStdString(file.GetPath());
            name = QString::fromStdU16String(file.GetDisplayName());
        } catch (long) {
            continue;  // an application that has gone since it became known
        }
        if (path.isEmpty())
            continue;
        AppKit::MenuItem* entry = main.addItem(menu, name.isEmpty() ? path : name, action);
        entry->setTarget(&m_document);
        entry->setRepresentedObject(path);
    }
}

void ScriptWindowToolbar::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    m_optionDown = modifiers.testFlag(Qt::AltModifier);
    if (!m_windowToolbar)
        return;
    for (AppKit::ToolbarItem* item : m_windowToolbar->items())
        if (item->identifier() == ScriptToolbarID::CheckSyntax)
            item->validate();
}

// --- The default target's image ----------------------------------------------------------------------

QIcon ScriptWindowToolbar::buildAETargetIcon(const QImage& icon)
{
    QPixmap image(32, 32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(8, 8, 16, 16), icon);
    // The mark of a target, faint over the icon.
    painter.setOpacity(0.6);
    QPen pen(QColor(40, 90, 200));
    pen.setWidthF(2.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    painter.drawLine(QPointF(16, 0), QPointF(16, 5));
    painter.drawLine(QPointF(16, 27), QPointF(16, 32));
    painter.drawLine(QPointF(0, 16), QPointF(5, 16));
    painter.drawLine(QPointF(27, 16), QPointF(32, 16));
    painter.end();
    return QIcon(image);
}

QImage ScriptWindowToolbar::defaultTargetIcon16() const
{
    if (m_document.hasDefaultTarget()) {
        try {
            FSRef file{};
            {
                const SOSAThreadLocker locker;
                m_document.m_model->defaultTarget().GetFileSpec(&file);
            }
            return QVX::gIconCache.GetIcon16(CFileSpec(file));
        } catch (long) {
            // A target that names no file shows as the program itself.
        }
    }
    return QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("daDU"), FOUR_CHAR_CODE("APPL"));
}

void ScriptWindowToolbar::showDefaultTarget()
{
    const QImage icon = defaultTargetIcon16();
    if (auto* button = qobject_cast<QAbstractButton*>(mTBDefaultTarget.data()))
        button->setIcon(buildAETargetIcon(icon));
    const QIcon small(QPixmap::fromImage(icon));
    for (AppKit::MenuItem* item : {mTBDefaultMenuItem.data(), mOriginalTBDefaultMenuItem.data()})
        if (item)
            item->setIcon(small);
    if (mAETarget)
        mAETarget->setVisible(m_document.hasDefaultTarget());
    if (m_windowToolbar)
        m_windowToolbar->validateVisibleItems();
}

void ScriptWindowToolbar::updateParentScriptButton()
{
    if (auto* button = qobject_cast<QToolButton*>(mParentScriptTBView.data()))
        button->setText(m_document.parentScript() ? m_document.parentScript()->displayName()
                                                  : ScriptWindowText(QStringLiteral("none")));
}

#include "moc_ScriptWindowToolbar.cpp"
