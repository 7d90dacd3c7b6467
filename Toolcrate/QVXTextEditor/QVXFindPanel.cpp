// The find panel "QVXFind", the find commands of the menu bar and of the panel, the histories,
// the enabling of the panel's controls and the validation of the find menu items.

#include "QVXTextEditor/QVXFindEngine.h"

#include "QVXTextEditor/QVXTextView.h"

#include "AppKit/Application.h"
#include "AppKit/KeyEquivalents.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/Help.h"
#include "MenuKeys/QVXMenuItemAdditions.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

using AppKit::TextRange;

namespace {

// Looks the key up in the "QVXTextEditor" table of the main bundle. With no bundle, or when the
// lookup gives an empty text, the key itself is returned, so a control shows its English key
// rather than a blank title.
QString KitString(const QString& key)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString text = bundle ? bundle->LocalizedString(key, QString(), QStringLiteral("QVXTextEditor")) : QString();
    return text.isEmpty() ? key : text;
}

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

void Beep()
{
    AppKit::App()->beep();
}

// Keeps a history with the newest string first and each string once: adding "c" to [a, b, c] gives
// [c, a, b]. An empty string leaves the list as it was, so callers may pass whatever they have
// without testing it first.
void AddToHistory(QStringList& history, const QString& string)
{
    if (string.isEmpty())
        return;
    history.removeAll(string);
    history.prepend(string);
}

// The panel's content: while the panel is key, Undo and Redo reach it first along the
// responder chain and go on to the engine, which sends them to the text being searched.
class QVXFindPanelContent : public QWidget {
    Q_OBJECT
public:
    // The engine is borrowed, not owned: the content only passes undo and redo on to it.
    QVXFindPanelContent(QVXFindEngine* engine, QWidget* parent) : QWidget(parent), m_engine(engine) {}
public slots:
    void undo(QObject* sender) { m_engine->undo(sender); }
    void redo(QObject* sender) { m_engine->redo(sender); }

private:
    QVXFindEngine* m_engine;
};

}  // namespace

// ---- Histories

void QVXFindEngine::addToFindHistory(const QString& string)
{
    // The history is updated whether or not the panel exists; the list in the combo box is
    // refilled only once the panel has been built.
    AddToHistory(mFindHistory, string);
    if (mFindStringView) {
        // Refilling the combo box disturbs its edit field: clear() empties it and adding items to
        // the empty box puts the first one in. The text is therefore taken before and set again
        // after, so a user who has typed "fo" still sees "fo" while the list starts with "foo".
        const QString text = mFindStringView->currentText();
        // Each of these steps can fire editTextChanged. With the flag set, findFieldEdited ignores
        // them; without it the emptied field would be saved as the find string.
        mUpdatingControls = true;
        mFindStringView->clear();
        mFindStringView->addItems(mFindHistory);
        mFindStringView->setEditText(text);
        mUpdatingControls = false;
    }
}

void QVXFindEngine::addToReplaceHistory(const QString& string)
{
    AddToHistory(mReplaceHistory, string);
    if (mReplaceStringView) {
        // As with the find history, the field's text is kept over the refill, and the flag stops
        // replaceFieldEdited from taking the emptied field as the new replace string.
        const QString text = mReplaceStringView->currentText();
        mUpdatingControls = true;
        mReplaceStringView->clear();
        mReplaceStringView->addItems(mReplaceHistory);
        mReplaceStringView->setEditText(text);
        mUpdatingControls = false;
    }
}

// ---- The panel

void QVXFindEngine::buildPanel()
{
    // Runs once, when a command first needs the panel and mWindow is still null. Until then the
    // control pointers are unset, which is why the other methods test mWindow or the field they
    // use before touching a control.
    mWindow = new AppKit::Panel();
    mWindow->setObjectName(QStringLiteral("QVXFind"));
    mWindow->setWindowFlag(Qt::Tool);
    mWindow->setWindowTitle(KitString(QStringLiteral("Find")));
    auto* content = new QVXFindPanelContent(this, mWindow);
    auto* grid = new QGridLayout(content);
    auto makeCombo = [&](const QString& label, int row) {
        auto* combo = new QComboBox(content);
        combo->setEditable(true);
        // The lists are filled by addToFindHistory and addToReplaceHistory alone. With another
        // insert policy, Return would also put the typed text into the list, past the rule that
        // each string appears once with the newest first.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // What the user types is what is searched: the history offers itself through the
        // field's list only, never as a completion written into the field.
        combo->setCompleter(nullptr);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(new QLabel(label, content), row, 0);
        grid->addWidget(combo, row, 1);
        return combo;
    };
    mFindStringView = makeCombo(KitString(QStringLiteral("Find:")), 0);
    mReplaceStringView = makeCombo(KitString(QStringLiteral("Replace:")), 1);
    auto* boxes = new QHBoxLayout();
    auto makeBox = [&](const QString& key) {
        auto* box = new QCheckBox(KitString(key), content);
        // A click on the panel's controls leaves the keys where they were (the find field);
        // Tab still reaches them.
        box->setFocusPolicy(Qt::TabFocus);
        boxes->addWidget(box);
        // The signal is clicked, not toggled, so only the user's clicks reach doChanged. The
        // setChecked calls that load the saved settings further down do not write them back.
        connect(box, &QCheckBox::clicked, this, [this, box] { doChanged(box); });
        return box;
    };
    mIgnoreCaseView = makeBox(QStringLiteral("Ignore Case"));
    mWrapAroundView = makeBox(QStringLiteral("Wrap Around"));
    mEntireWordView = makeBox(QStringLiteral("Entire Word"));
    mRegExView = makeBox(QStringLiteral("Regular Expression"));
    mAutoClose = makeBox(QStringLiteral("Close After Find"));
    grid->addLayout(boxes, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout();
    // Each button gets a panel action as a member pointer and passes itself as the sender. This
    // lets First and Next share one action, which tells them apart by comparing the sender with
    // mFindFirstButton; Last and Previous do the same with mFindLastButton.
    auto makeButton = [&](const QString& key, void (QVXFindEngine::*action)(QObject*)) {
        // A title shows as it reads: its ampersand ("Replace & Find") is no mnemonic mark.
        auto* button = new QPushButton(KitString(key).replace(QLatin1Char('&'), QLatin1String("&&")), content);
        // Return belongs to the find field, whose returnPressed is connected below, so no button
        // should become the default one by gaining focus.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, button, action] { (this->*action)(button); });
        return button;
    };
    makeButton(QStringLiteral("Help"), &QVXFindEngine::doHelp)->setObjectName(QStringLiteral("doHelp:"));
    buttons->addStretch(1);
    mReplaceAllButton = makeButton(QStringLiteral("Replace All"), &QVXFindEngine::doPanelReplaceAll);
    mReplaceButton = makeButton(QStringLiteral("Replace"), &QVXFindEngine::doPanelReplace);
    mReplaceAndFindButton = makeButton(QStringLiteral("Replace & Find"), &QVXFindEngine::doPanelReplaceAndFind);
    mFindFirstButton = makeButton(QStringLiteral("First"), &QVXFindEngine::doPanelFindAgainForward);
    mFindLastButton = makeButton(QStringLiteral("Last"), &QVXFindEngine::doPanelFindAgainBackward);
    mFindAgainPrevButton = makeButton(QStringLiteral("Previous"), &QVXFindEngine::doPanelFindAgainBackward);
    mFindAgainButton = makeButton(QStringLiteral("Next"), &QVXFindEngine::doPanelFindAgainForward);
    grid->addLayout(buttons, 3, 0, 1, 2);
    mWindow->setCentralWidget(content);
    mWindow->adjustSize();
    // The panel resizes only horizontally.
    mWindow->setMaximumSize(99999, mWindow->minimumSizeHint().height());

    connect(mFindStringView, &QComboBox::editTextChanged, this, &QVXFindEngine::findFieldEdited);
    connect(mReplaceStringView, &QComboBox::editTextChanged, this, &QVXFindEngine::replaceFieldEdited);
    // The sender here is the combo box, not the First button, so Return searches on like Next
    // instead of starting from the top.
    connect(mFindStringView->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { doPanelFindAgainForward(mFindStringView); });

    auto& center = Foundation::NotificationCenter::defaultCenter();
    // The engine posts this notification itself after it has saved a find string, so its own posts
    // are skipped. Otherwise each typed letter would come back as a setEditText, which moves the
    // cursor to the end of the field.
    center.addObserver(this, QVXFindEngineFindStringChanged, nullptr, [this](const Foundation::Notification& note) {
        if (note.object != this && mFindStringView) {
            mUpdatingControls = true;
            mFindStringView->setEditText(loadFindString());
            mUpdatingControls = false;
        }
    });
    center.addObserver(this, QVX::QVXDidChangeKeystroke, nullptr, [this](const Foundation::Notification&) { rebuildTooltips(); });
    if (AppKit::App()) {
        // A null window leaves mMainWindow at the last real main window; the controls are brought
        // up to date in both cases.
        connect(AppKit::App(), &AppKit::Application::mainWindowChanged, this, [this](QWidget* window) {
            if (window)
                mMainWindow = window;
            populateControls();
        });
        connect(AppKit::App(), &AppKit::Application::keyWindowChanged, this, [this](QWidget* window) {
            if (window == mWindow)
                populateControls();
        });
    }
    // When the application becomes active again the field is read afresh from loadFindString, so a
    // find string that changed in the meantime is shown. The flag keeps this from counting as
    // typing.
    connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && mFindStringView) {
            mUpdatingControls = true;
            mFindStringView->setEditText(loadFindString());
            mUpdatingControls = false;
        }
    });
    // What can be searched may change with the focus, so every focus change reworks the enabling.
    // populateControls therefore runs very often and must not disturb a field the user is typing
    // in.
    connect(qApp, &QApplication::focusChanged, this, [this] { populateControls(); });

    mIgnoreCaseView->setChecked(Defaults().boolForKey(QStringLiteral("PrefFindIgnoreCase")));
    mWrapAroundView->setChecked(Defaults().boolForKey(QStringLiteral("PrefFindWrapSearch")));
    mEntireWordView->setChecked(Defaults().boolForKey(QStringLiteral("PrefFindWholeWord")));
    mAutoClose->setChecked(Defaults().boolForKey(QStringLiteral("AutoClose")));
    mRegExView->setChecked(Defaults().boolForKey(QStringLiteral("PrefFindRegEx")));
    // The edit signals are connected by now, so this first filling has to be marked as the
    // engine's own.
    mUpdatingControls = true;
    mReplaceStringView->setEditText(mReplaceString);
    mUpdatingControls = false;
    populateControls();
    // Puts the current find string at the head of the list, so the history offers it from the
    // start. An empty one adds nothing.
    addToFindHistory(loadFindString());
    rebuildTooltips();
}

void QVXFindEngine::populateControls()
{
    // The menu commands call this whether or not the panel was ever opened; without a panel there
    // is nothing to bring up to date.
    if (!mWindow)
        return;
    mUpdatingControls = true;
    // The text is set only when it differs, because setEditText would drop the cursor position and
    // selection in the field even for an equal string.
    if (mFindStringView->currentText() != loadFindString())
        mFindStringView->setEditText(loadFindString());
    mUpdatingControls = false;
    const bool rx = mRegExView->isChecked();
    QVXTextView* target = findTarget();
    const bool hasFind = !loadFindString().isEmpty();
    // The four find buttons are enabled together. For example, a read-only text with the find
    // string "foo" enables them and leaves the three replace buttons disabled.
    const QList<QWidget*> findButtons{mFindAgainButton, mFindAgainPrevButton, mFindFirstButton, mFindLastButton};
    // A page searches with the find string, ignore case and wrap only, and replaces nothing.
    const bool page = !target && findWebTarget();
    const bool any = target != nullptr;
    const bool editable = target && target->isReallyEditable();
    mFindStringView->setEnabled(any || page);
    mReplaceStringView->setEnabled(any);
    mIgnoreCaseView->setEnabled(any || page);
    mWrapAroundView->setEnabled(any || page);
    // Entire Word is off while Regular Expression is checked. Its check mark stays, so the setting
    // is back when the regular expression box is cleared.
    mEntireWordView->setEnabled(any && !rx);
    mRegExView->setEnabled(any);
    for (QWidget* button : findButtons)
        button->setEnabled((any && hasFind) || page);
    // Replace works on the selected text, so it asks only for an editable target. Replace All has
    // nothing but the find string to go by and needs that too.
    mReplaceButton->setEnabled(editable);
    mReplaceAndFindButton->setEnabled(editable);
    mReplaceAllButton->setEnabled(editable && hasFind);
}

void QVXFindEngine::rebuildTooltips()
{
    if (!mWindow)
        return;
    // One row per button: the action whose key is shown, and the string key of its tooltip. The
    // action is what the key lookup goes by, so it must be spelled as the menu commands are, with
    // the closing colon.
    struct Tip {
        QPushButton* button;
        const char* action;
        const char* key;
    };
    const Tip tips[] = {
        {mFindAgainButton, "doFindAgainForward:", "FindNextTooltip"},
        {mFindAgainPrevButton, "doFindAgainBackward:", "FindPrevTooltip"},
        {mFindFirstButton, "doPanelFindAgainForward:", "FindFirstTooltip"},
        {mFindLastButton, "doPanelFindAgainBackward:", "FindLastTooltip"},
        {mReplaceButton, "doReplace:", "ReplaceTooltip"},
        {mReplaceAndFindButton, "doReplaceAndFindAgainForward:", "ReplaceAndFindNextTooltip"},
        {mReplaceAllButton, "doReplaceAll:", "ReplaceAllTooltip"},
    };
    for (const Tip& tip : tips) {
        // A throwaway menu item that is never shown. It carries the action so that the menu keys
        // controller can give it the key equivalent for that action; its title does not matter.
        AppKit::MenuItem scratch(QStringLiteral("xxx"), QString::fromLatin1(tip.action));
        QVXMenuKeysController::setKeyForMenuItem(&scratch);
        const QString key = AppKit::ToKeySequence(scratch.keyEquivalent()).toString(QKeySequence::NativeText);
        const QString plainKey = QString::fromLatin1(tip.key);
        // There are two texts per tooltip. Without a key, "FindNextTooltip" is used as it is; with
        // one, "FindNextTooltipX" is looked up and its place holder is filled with the key in the
        // platform's notation. A new row needs both strings.
        tip.button->setToolTip(key.isEmpty() ? KitString(plainKey)
                                             : KitString(plainKey + QLatin1Char('X')).arg(key));
    }
}

void QVXFindEngine::findFieldEdited(const QString& text)
{
    // Changes the engine makes itself are not the user's typing. Any code that sets this field has
    // to raise the flag around the call.
    if (mUpdatingControls)
        return;
    // Each keystroke is saved at once, so the menu commands search for what the field shows even
    // if no panel button was pressed. Saving comes before the notification below, so that
    // observers who load the string get the new one.
    saveFindString(text);
    for (QWidget* button : {mFindAgainButton, mFindAgainPrevButton, mFindFirstButton, mFindLastButton})
        button->setEnabled(!text.isEmpty());
    // Replace All needs a find string as much as the find buttons do.
    QVXTextView* target = findTarget();
    mReplaceAllButton->setEnabled(target && target->isReallyEditable() && !text.isEmpty());
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXFindEngineFindStringChanged, this);
}

void QVXFindEngine::replaceFieldEdited(const QString& text)
{
    // The replace string lives in the engine rather than in the field, so doReplace works without
    // a panel.
    if (!mUpdatingControls)
        mReplaceString = text;
}

void QVXFindEngine::returnFocusToFindField()
{
    if (!mWindow)
        return;
    // The editable combo box and its line edit stand for each other as the focus.
    QWidget* focus = mWindow->focusWidget();
    // With the focus already in the field nothing is done, so the cursor and selection there stay
    // as the user left them.
    if (focus == mFindStringView || focus == mFindStringView->lineEdit())
        return;
    // The focus moves only after the current event is done. The guarded pointer covers a field
    // destroyed in the meantime, and the timer's context object drops the call if the window is
    // gone. Selecting all lets the next typing replace the old string.
    QPointer<QComboBox> field(mFindStringView);
    QTimer::singleShot(1, mWindow, [field] {
        if (!field)
            return;
        field->setFocus(Qt::OtherFocusReason);
        field->lineEdit()->selectAll();
    });
}

// ---- Menu commands

void QVXFindEngine::doFind(QObject* sender)
{
    // A window with a search field of its own (a dictionary, the preferences) finds there.
    if (QWidget* window = AppKit::App() ? AppKit::App()->mainWindow() : nullptr) {
        // A window controller that responds to "doFind:" takes the command over entirely: the
        // panel is then neither built nor shown.
        QObject* controller = AppKit::WindowController::forWindow(window);
        if (controller && AppKit::RespondsToAction(controller, QStringLiteral("doFind:"))) {
            AppKit::PerformAction(controller, QStringLiteral("doFind:"), sender);
            return;
        }
    }
    if (!mWindow)
        buildPanel();
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
    mFindStringView->setFocus(Qt::OtherFocusReason);
}

void QVXFindEngine::doFindAgainForward(QObject*)
{
    // The find commands share a pattern: the text view comes first, the page is tried only when
    // there is none, and a failed search beeps. With neither of them the command ends silently.
    // resetFind goes before each new search in a text view.
    addToFindHistory(loadFindString());
    if (QVXTextView* target = findTarget()) {
        resetFind(target);
        if (!findNext(target, true, false))
            Beep();
    } else if (QTextBrowser* page = findWebTarget()) {
        if (!findNextWeb(page))
            Beep();
    }
}

void QVXFindEngine::doFindAgainBackward(QObject*)
{
    addToFindHistory(loadFindString());
    if (QVXTextView* target = findTarget()) {
        resetFind(target);
        if (!findPrev(target, true, false))
            Beep();
    } else if (QTextBrowser* page = findWebTarget()) {
        if (!findPrevWeb(page))
            Beep();
    }
}

void QVXFindEngine::doFindSelectionForward(QObject*)
{
    QString selected;
    if (QVXTextView* target = findTarget()) {
        selected = target->selectedString();
        // The selection has to be saved before the search, since findNext is not given the string.
        // populateControls then shows it in the panel's field, if there is a panel.
        saveFindString(selected);
        populateControls();
        resetFind(target);
        if (!findNext(target, true, false))
            Beep();
    } else if (QTextBrowser* page = findWebTarget()) {
        selected = page->textCursor().selectedText();
        saveFindString(selected);
        populateControls();
        if (!findNextWeb(page))
            Beep();
    }
    // Tells other observers about the new find string; the engine's own observer skips it. Without
    // a text or a page, selected is still empty and the history drops it.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXFindEngineFindStringChanged, this);
    addToFindHistory(selected);
}

void QVXFindEngine::doFindSelectionBackward(QObject*)
{
    QString selected;
    if (QVXTextView* target = findTarget()) {
        // The same order as in the forward command: save the selection, refresh the panel, then
        // search, here with findPrev.
        selected = target->selectedString();
        saveFindString(selected);
        populateControls();
        resetFind(target);
        if (!findPrev(target, true, false))
            Beep();
    } else if (QTextBrowser* page = findWebTarget()) {
        selected = page->textCursor().selectedText();
        saveFindString(selected);
        populateControls();
        if (!findPrevWeb(page))
            Beep();
    }
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXFindEngineFindStringChanged, this);
    addToFindHistory(selected);
}

void QVXFindEngine::doEnterSearchString(QObject*)
{
    // Takes the selection as the find string without searching, so the selection stays where it is
    // and a later find command starts from it.
    QString selected;
    if (QVXTextView* target = findTarget()) {
        selected = target->selectedString();
        saveFindString(selected);
        populateControls();
    } else if (QTextBrowser* page = findWebTarget()) {
        selected = page->textCursor().selectedText();
        saveFindString(selected);
        populateControls();
    }
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXFindEngineFindStringChanged, this);
    addToFindHistory(selected);
}

void QVXFindEngine::doEnterReplaceString(QObject*)
{
    if (QVXTextView* target = findTarget()) {
        mReplaceString = target->selectedString();
        // The field is filled under the flag because mReplaceString already holds the value. The
        // panel may not exist yet; buildPanel then fills the field from mReplaceString.
        if (mReplaceStringView) {
            mUpdatingControls = true;
            mReplaceStringView->setEditText(mReplaceString);
            mUpdatingControls = false;
        }
        populateControls();
    }
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXFindEngineReplaceStringChanged, this);
}

void QVXFindEngine::doReplace(QObject*)
{
    // The string enters the history even when the replacement then fails.
    addToReplaceHistory(mReplaceString);
    QVXTextView* target = findTarget();
    // The tests run from left to right, so replaceText is reached only with a target and a
    // non-empty selection. Whichever test fails, there is one beep.
    if (!target || target->selectedRange().length == 0 || !replaceText())
        Beep();
}

void QVXFindEngine::doReplaceAndFindAgainForward(QObject* sender)
{
    QVXTextView* target = findTarget();
    // Tested before doReplace is called, so that a missing selection gives one beep and does not
    // go on to a search.
    if (!target || target->selectedRange().length == 0) {
        Beep();
        return;
    }
    doReplace(sender);
    doFindAgainForward(sender);
}

void QVXFindEngine::doReplaceAndFindAgainBackward(QObject* sender)
{
    QVXTextView* target = findTarget();
    if (!target)
        return;
    // Read before the replacement, which changes the selection. If {10, 3} is replaced by five
    // letters, the cursor goes back to 10 and the backward search starts in front of the new text;
    // starting behind it could find a match inside the replacement.
    const TextRange selection = target->selectedRange();
    if (selection.length == 0) {
        Beep();
        return;
    }
    doReplace(sender);
    // The replaced text is not searched again.
    target->setSelectedRange({selection.location, 0});
    doFindAgainBackward(sender);
}

void QVXFindEngine::doJumpToSelection(QObject*)
{
    if (QVXTextView* target = findTarget())
        target->scrollRangeToVisible(target->selectedRange());
    else
        Beep();
}

void QVXFindEngine::undo(QObject* sender)
{
    // Undo is handed to the text view by action name. A beep tells the user that there is no text
    // view or that it did not take the action.
    QVXTextView* target = findTarget();
    if (!target || !AppKit::PerformAction(target, QStringLiteral("undo:"), sender))
        Beep();
}

void QVXFindEngine::redo(QObject* sender)
{
    QVXTextView* target = findTarget();
    if (!target || !AppKit::PerformAction(target, QStringLiteral("redo:"), sender))
        Beep();
}

// ---- Panel actions

void QVXFindEngine::doPanelFindAgainForward(QObject* sender)
{
    // The action reads the find field, so the panel has to exist even if the call comes from
    // elsewhere.
    if (!mWindow)
        buildPanel();
    // True for the First button only. Next, Return and a null sender give false.
    const bool fromTop = sender && sender == mFindFirstButton;
    // The search goes by what the field shows now, so it is saved first and the engine and the
    // field agree.
    const QString s = mFindStringView->currentText();
    saveFindString(s);
    addToFindHistory(s);
    bool found = false;
    if (QVXTextView* target = findTarget()) {
        resetFind(target);
        found = findNext(target, true, fromTop);
        if (!found)
            Beep();
    } else if (QTextBrowser* page = findWebTarget()) {
        found = findNextWeb(page);
        if (!found)
            Beep();
    }
    returnFocusToFindField();
    // The panel closes only after a hit. After a miss it stays open, with the find field focused,
    // so the string can be corrected. The stored setting matches the check box because doChanged
    // writes it on each click.
    if (found && Defaults().boolForKey(QStringLiteral("AutoClose")))
        mWindow->hide();
}

void QVXFindEngine::doPanelFindAgainBackward(QObject* sender)
{
    if (!mWindow)
        buildPanel();
    // Mirrors the forward action: true for the Last button only, while Previous gives false.
    const bool fromBottom = sender && sender == mFindLastButton;
    const QString s = mFindStringView->currentText();
    saveFindString(s);
    addToFindHistory(s);
    bool found = false;
    if (QVXTextView* target = findTarget()) {
        resetFind(target);
        found = findPrev(target, true, fromBottom);
        if (!found)
            Beep();
    } else if (QTextBrowser* page = findWebTarget()) {
        found = findPrevWeb(page);
        if (!found)
            Beep();
    }
    returnFocusToFindField();
    if (found && Defaults().boolForKey(QStringLiteral("AutoClose")))
        mWindow->hide();
}

void QVXFindEngine::doPanelReplace(QObject*)
{
    if (mFindStringView)
        addToFindHistory(mFindStringView->currentText());
    addToReplaceHistory(mReplaceString);
    QVXTextView* target = findTarget();
    if (!target) {
        Beep();
        return;
    }
    // With a selection the text is replaced at once, without a search. With only a cursor the next
    // match is found first, or the previous one while Shift is held, and that match is replaced.
    // If there is none, nothing is changed.
    if (target->selectedRange().length == 0) {
        resetFind(target);
        const bool found = shiftHeld() ? findPrev(target, true, false) : findNext(target, true, false);
        if (!found) {
            Beep();
            return;
        }
    }
    if (!replaceText())
        Beep();
}

void QVXFindEngine::doPanelReplaceAndFind(QObject*)
{
    if (mFindStringView) {
        addToFindHistory(mFindStringView->currentText());
        saveFindString(mFindStringView->currentText());
    }
    addToReplaceHistory(mReplaceString);
    QVXTextView* target = findTarget();
    if (!target) {
        Beep();
        return;
    }
    // Shift is read once, so both searches below go the same way even if the key is released in
    // between.
    const bool backwards = shiftHeld();
    auto search = [&] { return backwards ? findPrev(target, true, false) : findNext(target, true, false); };
    resetFind(target);
    // A present selection counts as the match: it is replaced and the following match is selected,
    // ready for the next click.
    if (target->selectedRange().length > 0) {
        if (!replaceText())
            Beep();
        search();
    } else {
        resetFind(target);
        // With only a cursor there are two searches. In "a foo b foo" with the cursor at 0,
        // replacing "foo" by "bar", the first search selects the "foo" at 2, which is replaced,
        // and the second selects the one at 8. The beep is for a match that was found but could
        // not be replaced.
        if (search() && !replaceText())
            Beep();
        search();
    }
}

void QVXFindEngine::doPanelReplaceAll(QObject* sender)
{
    doReplaceAll(sender);
}

void QVXFindEngine::doHelp(QObject*)
{
    GotoHelpPage(u"traceleafolder/developfolder/editfolder/editingafolder/find.html");
}

void QVXFindEngine::doChanged(QObject* sender)
{
    // A clicked check box already has its new state when its signal arrives, so it can be stored
    // as it is.
    auto store = [](const QString& key, QCheckBox* box) { Defaults().setBool(key, box->isChecked()); };
    if (sender == mIgnoreCaseView)
        store(QStringLiteral("PrefFindIgnoreCase"), mIgnoreCaseView);
    else if (sender == mWrapAroundView)
        store(QStringLiteral("PrefFindWrapSearch"), mWrapAroundView);
    else if (sender == mEntireWordView)
        store(QStringLiteral("PrefFindWholeWord"), mEntireWordView);
    else if (sender == mRegExView)
        store(QStringLiteral("PrefFindRegEx"), mRegExView);
    else if (sender == mAutoClose)
        store(QStringLiteral("AutoClose"), mAutoClose);
    else if (sender == mReplaceStringView)
        mReplaceString = mReplaceStringView->currentText();
    // The enabling depends on the boxes: checking Regular Expression has to disable Entire Word at
    // once.
    populateControls();
}

// ---- Menu validation

bool QVXFindEngine::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    QVXTextView* target = findTarget();
    // The page counts only when there is no text view, the same precedence the commands follow, so
    // an item is judged by the object its command would act on.
    QTextBrowser* page = target ? nullptr : findWebTarget();
    // With nothing to search, Find is the one command left enabled, since it can still open the
    // panel.
    if (!target && !page)
        return action == QLatin1String("doFind:");
    const bool editable = target && target->isReallyEditable();
    // Past the test above, a null target means that there is a page, so page can be used here
    // without another check.
    const qsizetype sel = target ? target->selectedRange().length : page->textCursor().selectedText().size();
    const bool hasFind = !loadFindString().isEmpty();
    // A page is never editable here, so the replace commands are disabled for it. As an example, a
    // read-only text with four letters selected and the find string "abc" enables Find Next but
    // not Replace.
    if (action == QLatin1String("doReplace:"))
        return editable && sel > 0;
    if (action == QLatin1String("doReplaceAll:") || action == QLatin1String("doReplaceAndFindAgainForward:") ||
        action == QLatin1String("doReplaceAndFindAgainBackward:"))
        return editable && hasFind;
    if (action == QLatin1String("doEnterSearchString:") || action == QLatin1String("doEnterReplaceString:") ||
        action == QLatin1String("doFindSelectionForward:") || action == QLatin1String("doFindSelectionBackward:"))
        return sel > 0;
    if (action == QLatin1String("doFind:") || action == QLatin1String("doJumpToSelection:"))
        return true;
    if (action == QLatin1String("doFindAgainForward:") || action == QLatin1String("doFindAgainBackward:"))
        return hasFind;
    // The panel's Undo and Redo reach the searched text, and name its steps.
    if (action == QLatin1String("undo:")) {
        // The step is named before availability is answered, so the title is set for a disabled
        // item too. For a page the name is empty and the item is disabled.
        AppKit::NameUndoStep(item, target ? target->undoStepName() : QString());
        return target && target->isUndoAvailable();
    }
    if (action == QLatin1String("redo:")) {
        AppKit::NameUndoStep(item, target ? target->redoStepName() : QString());
        return target && target->isRedoAvailable();
    }
    // Any action not named above is disabled, so a new find command needs its own case here before
    // its menu item can be chosen.
    return false;
}

#include "QVXFindPanel.moc"
