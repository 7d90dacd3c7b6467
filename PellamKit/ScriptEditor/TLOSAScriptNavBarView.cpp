/*
 * Shows a language pop-up and a selection location above a script editor's panes. The bar follows
 * one text view at a time: focus notifications, content changes and visibility changes all end in
 * setCurrentTextView, which moves the signal connections to the new view and refreshes the labels.
 * Selection signals then reach updateTOCLocation, either directly or through a one-shot timer when
 * the script's language supports a table of contents. The language travels both ways: a user's
 * choice is sent out as an action, and a change in the model comes back as a notification that
 * resets the pop-up. Editor view and text view are held in QPointers, so they read as null once
 * destroyed.
 */
#include "ScriptEditor/TLOSAScriptNavBarView.h"

#include "ScriptEditor/TLOSAResponder.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptStrings.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"

#include "AppKit/MainMenu.h"
#include "CocoaAdditions/QVXViewAdditions.h"
#include "Views/QVXNavigationBarView/QVXNavigationBarView.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Counted from the first selection change, because later changes do not restart a running timer.
constexpr int kLocationDelayMs = 300;

QFont SmallFont(qreal points)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points);
    return font;
}

}  // namespace

TLOSAScriptNavBarView::TLOSAScriptNavBarView(QWidget* parent) : QVXHBarView(parent)
{
    setupViews();
}

// The labels still exist when setCurrentTextView(nullptr) clears them, since Qt deletes child
// widgets later, in the QWidget base destructor. Both observers must be removed because their
// lambdas capture this.
TLOSAScriptNavBarView::~TLOSAScriptNavBarView()
{
    setCurrentTextView(nullptr);
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.removeObserver(mLanguageObserver);
    center.removeObserver(mFocusObserver);
    Q_ASSERT_X(!mLocationTimer, "TLOSAScriptNavBarView", "Invalid parameter not satisfying: mLocationTimer == nil");
}

void TLOSAScriptNavBarView::setupViews()
{
    auto* strip = new QWidget;
    strip->setFixedHeight(17);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Left segment: the language pop-up.
    auto* left = new QVXNavigationBarView(strip);
    auto* leftLayout = new QHBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 4, 0);
    mLanguageMenu = new QComboBox(left);
    mLanguageMenu->setObjectName(QStringLiteral("languagePopUp"));
    mLanguageMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // As the location beside it: a line of a larger size is taller than the bar.
    mLanguageMenu->setFont(SmallFont(10));
    mLanguageMenu->setFrame(false);
    mLanguageMenu->setFocusPolicy(Qt::NoFocus);
    mLanguageMenu->setToolTip(TLPellamKitString(QStringLiteral("LanguagePopupTooltip"), QString()));
    leftLayout->addWidget(mLanguageMenu);
    fillLanguages();
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so setLanguage
    // can update the pop-up without sending the action again. The action starts at the focused
    // text view if there is one, otherwise at the bar; the sender is the bar in both cases.
    connect(mLanguageMenu, &QComboBox::activated, this, [this](int) {
        TLTryToPerform(mCurrentTextView ? static_cast<QWidget*>(mCurrentTextView.data()) : static_cast<QWidget*>(this),
                       QStringLiteral("doChangeLanguage:"), this);
    });
    layout->addWidget(left);

    // Right segment: the table-of-contents pop-up with the location over it.
    auto* right = new QVXNavigationBarView(strip);
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    mTOCMenu = new QToolButton(right);
    mTOCMenu->setPopupMode(QToolButton::InstantPopup);
    mTOCMenu->setAutoRaise(true);
    mTOCMenu->setFocusPolicy(Qt::NoFocus);
    mTOCMenu->setToolTip(TLPellamKitString(QStringLiteral("TOCPopupTooltip"), QString()));
    mTOCMenu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mTOCMenu->setFixedHeight(16);
    mTOCMenu->setMenu(new QMenu(mTOCMenu));
    // The filter sees the mouse press before the button handles it, which leaves time to fill the
    // menu that InstantPopup opens on that same press.
    mTOCMenu->installEventFilter(this);
    // The layout sits on the button itself, so the three labels are drawn over its face.
    auto* statusLayout = new QHBoxLayout(mTOCMenu);
    statusLayout->setContentsMargins(3, 0, 16, 0);
    statusLayout->setSpacing(0);
    mTOCStatus = new QLabel(mTOCMenu);
    mTOCIcon = new QLabel(mTOCMenu);
    mTOCName = new QLabel(mTOCMenu);
    for (QLabel* label : {mTOCStatus, mTOCIcon, mTOCName}) {
        label->setFont(SmallFont(10));
        // Automatic format detection could take a name with angle brackets, such as the "<no
        // selected symbol>" placeholder, for markup.
        label->setTextFormat(Qt::PlainText);
        // Presses pass through the labels to the button, where the event filter waits for them.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        statusLayout->addWidget(label);
    }
    mTOCIcon->hide();
    // With an ignored width hint a long name cannot widen the bar; the name takes the space left
    // over by the other two labels, through the stretch at index 2.
    mTOCName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusLayout->setStretch(2, 1);
    rightLayout->addWidget(mTOCMenu);
    layout->addWidget(right, 1);

    setBarView(strip);
    // The comparison is made on QObject pointers, because one object can have different addresses
    // under its different base classes. The notification must therefore carry the view as a
    // QObject pointer. A focused view outside the content view, or any focus change while the bar
    // is off, leaves the current view as it was.
    mFocusObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXTextViewBecameFirstResponder, nullptr, [this](const Foundation::Notification& notification) {
            auto* object = static_cast<QObject*>(const_cast<void*>(notification.object));
            // Only the script text views inside this bar's panes count.
            for (TLOSAScriptTextView* view : mEditorView ? mEditorView->textViews() : QList<TLOSAScriptTextView*>())
                if (static_cast<QObject*>(static_cast<QVXTextView*>(view)) == object && isBarVisible()
                    && QVX::ContainsSubview(contentView(), view)) {
                    setCurrentTextView(view);
                    return;
                }
        });
}

void TLOSAScriptNavBarView::fillLanguages()
{
    // Clearing loses the current choice, so a caller that refills the list has to select the
    // language again, as setLanguage does. Each language pointer is stored as an integer, which
    // lets findData compare it by value.
    mLanguageMenu->clear();
    for (COSALanguage* language : gApplicationModel.GetLanguages())
        mLanguageMenu->addItem(QString::fromStdU16String(language->GetName()), QVariant::fromValue(quintptr(language)));
    // The segment is wide enough for the longest language name ("AppleScript Debugger"), never
    // narrower than the bar's usual segment.
    if (QWidget* segment = mLanguageMenu->parentWidget()) {
        const QMargins margins = segment->layout() ? segment->layout()->contentsMargins() : QMargins();
        // With margins of 0 and 4, a size hint of 150 gives 154 and the width becomes 164, while a
        // hint of 180 gives 184.
        segment->setFixedWidth(std::max(164, mLanguageMenu->sizeHint().width() + margins.left() + margins.right()));
    }
}

// Returns null when no item is selected, because an invalid QVariant converts to 0.
COSALanguage* TLOSAScriptNavBarView::language() const
{
    return reinterpret_cast<COSALanguage*>(mLanguageMenu->currentData().value<quintptr>());
}

// A language missing from the list causes one refill, as the list may be older than the language.
// If it is still missing, findData gives -1, which deselects everything and makes language()
// return null.
void TLOSAScriptNavBarView::setLanguage(COSALanguage* language)
{
    if (mLanguageMenu->findData(QVariant::fromValue(quintptr(language))) < 0)
        fillLanguages();
    mLanguageMenu->setCurrentIndex(mLanguageMenu->findData(QVariant::fromValue(quintptr(language))));
}

// Setting the same view again does nothing. The observer looks up the model when the notification
// arrives, not when it is registered, and ignores changes to other models. It refreshes the
// location too, since the new language may differ in its support for a table of contents.
void TLOSAScriptNavBarView::setEditorView(TLOSAScriptView* editorView)
{
    if (editorView == mEditorView)
        return;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.removeObserver(mLanguageObserver);
    mLanguageObserver = {};
    mEditorView = editorView;
    if (editorView && editorView->scriptModel())
        setLanguage(editorView->scriptModel()->language());
    mLanguageObserver = center.addObserver(this, TLOSAScriptModelLanguageDidChange, nullptr,
                                           [this](const Foundation::Notification& notification) {
                                               if (mEditorView && mEditorView->scriptModel()
                                                   && notification.object == mEditorView->scriptModel()) {
                                                   setLanguage(mEditorView->scriptModel()->language());
                                                   updateTOCLocation();
                                               }
                                           });
    followContent();
}

void TLOSAScriptNavBarView::setContentView(QWidget* view)
{
    QVXHBarView::setContentView(view);
    followContent();
}

// While the bar is off the current view becomes null, which drops the selection connections, so a
// hidden bar does no work as the user types.
void TLOSAScriptNavBarView::followContent()
{
    TLOSAScriptTextView* current = nullptr;
    if (isBarVisible() && mEditorView)
        current = mEditorView->currentTextView();
    setCurrentTextView(current);
}

void TLOSAScriptNavBarView::setBarVisible(bool visible)
{
    // The base class has to change the state first, because followContent reads isBarVisible().
    QVXHBarView::setBarVisible(visible);
    followContent();
}

void TLOSAScriptNavBarView::showEvent(QShowEvent* event)
{
    QVXHBarView::showEvent(event);
    followContent();
}

void TLOSAScriptNavBarView::hideEvent(QHideEvent* event)
{
    QVXHBarView::hideEvent(event);
}

// A null mLocationTimer means that no update is pending, and textViewDidChangeSelection relies on
// that. The timer is released with deleteLater because this also runs inside its own timeout
// signal, where deleting the sender directly would be unsafe.
void TLOSAScriptNavBarView::cancelLocationUpdate()
{
    if (mLocationTimer) {
        mLocationTimer->stop();
        mLocationTimer->deleteLater();
        mLocationTimer = nullptr;
    }
}

void TLOSAScriptNavBarView::setCurrentTextView(TLOSAScriptTextView* textView)
{
    if (textView == mCurrentTextView)
        return;
    // A pending update was started for the former view, so it is dropped before the switch; the
    // new view's location is computed at once below.
    cancelLocationUpdate();
    for (const QMetaObject::Connection& connection : std::as_const(mSelectionConnections))
        disconnect(connection);
    mSelectionConnections.clear();
    mCurrentTextView = textView;
    updateTOCLocation();
    if (textView) {
        mSelectionConnections << connect(textView, &QsciScintilla::selectionChanged, this,
                                         &TLOSAScriptNavBarView::textViewDidChangeSelection);
        mSelectionConnections << connect(textView, &QsciScintilla::cursorPositionChanged, this,
                                         &TLOSAScriptNavBarView::textViewDidChangeSelection);
        // SCN_UPDATEUI also reports scrolling and content changes, hence the test of the selection
        // flag. One change may arrive through several of these signals; a pending timer merges
        // them into one update.
        mSelectionConnections << connect(textView, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
            if (updated & QsciScintillaBase::SC_UPDATE_SELECTION)
                textViewDidChangeSelection();
        });
    }
}

void TLOSAScriptNavBarView::textViewDidChangeSelection()
{
    TLOSAScriptModel* model = mCurrentTextView ? mCurrentTextView->scriptModel() : nullptr;
    if (!model || !model->language() || !model->language()->SupportsTOC()) {
        updateTOCLocation();
        return;
    }
    // The running timer is left alone. Changes at 0, 100 and 250 ms give one update at 300 ms,
    // which reads the selection as it is then; a change at 350 ms starts a new wait that ends at
    // 650 ms.
    if (mLocationTimer)
        return;
    mLocationTimer = new QTimer(this);
    mLocationTimer->setSingleShot(true);
    connect(mLocationTimer, &QTimer::timeout, this, [this] {
        // The pointer must be cleared here, or the next selection change would find a timer still
        // set and return without scheduling anything.
        cancelLocationUpdate();
        updateTOCLocation();
    });
    mLocationTimer->start(kLocationDelayMs);
}

void TLOSAScriptNavBarView::updateTOCLocation()
{
    TLOSAScriptTextView* view = mCurrentTextView;
    TLOSAScriptModel* model = view ? view->scriptModel() : nullptr;
    if (!view || !model) {
        mTOCStatus->clear();
        mTOCIcon->hide();
        mTOCName->clear();
        return;
    }
    // The labels keep their previous text while the view reports this state.
    if (view->hightlightingBalance())
        return;
    const AppKit::TextRange selection = view->selectedRange();
    const SInt32 paragraph = model->offsetToParagraph(SInt32(selection.location));
    const int line = paragraph + 1;
    // Paragraphs and offsets count from 0, the display from 1. If paragraph 2 starts at offset 40
    // and the selection at 43, the location reads 3:4.
    const int column = int(selection.location - model->paragraphToOffset(paragraph)) + 1;
    if (!model->language() || !model->language()->SupportsTOC()) {
        mTOCStatus->setText(QStringLiteral("%1:%2").arg(line).arg(column));
        mTOCIcon->hide();
        mTOCName->clear();
        return;
    }
    QImage icon;
    QString name = model->locationName(SInt32(selection.location), &icon);
    if (name.isEmpty())
        name = QStringLiteral("<no selected symbol>");
    // For five selected characters at 3:4 the prefix is "3:4 ∆ 5" plus two spaces that set it off
    // from the name. An empty selection leaves out the length.
    const QString prefix = selection.length > 0
        ? QStringLiteral("%1:%2 %3 %4  ").arg(line).arg(column).arg(QChar(0x2206)).arg(selection.length)
        : QStringLiteral("%1:%2  ").arg(line).arg(column);
    mTOCStatus->setText(prefix);
    if (icon.isNull()) {
        mTOCIcon->hide();
        mTOCName->setText(name);
    } else {
        mTOCIcon->setPixmap(QPixmap::fromImage(icon));
        mTOCIcon->show();
        mTOCName->setText(QStringLiteral(" ") + name);
    }
}

QString TLOSAScriptNavBarView::locationText() const
{
    // U+FFFC, the object replacement character, stands for the icon. isHidden() reports the
    // label's own state, whereas isVisible() would also be false whenever a parent is not shown.
    return mTOCStatus->text() + (mTOCIcon->isHidden() ? QString() : QString(QChar(0xFFFC))) + mTOCName->text();
}

bool TLOSAScriptNavBarView::locationShowsIcon() const
{
    return !mTOCIcon->isHidden();
}

void TLOSAScriptNavBarView::rebuildTOCMenu(Qt::KeyboardModifiers modifiers)
{
    if (!mCurrentTextView)
        return;
    // Control, Alt or Meta turns showAll off; Shift alone does not.
    const bool showAll = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    mCurrentTextView->buildTOCMenu(mTOCMenu->menu(), QStringLiteral("_doTOCSelection:"), showAll);
}

bool TLOSAScriptNavBarView::eventFilter(QObject* watched, QEvent* event)
{
    // The menu is built when the user presses the pop-up, not while the selection moves.
    if (watched == mTOCMenu && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            rebuildTOCMenu(mouse->modifiers());
    }
    return QVXHBarView::eventFilter(watched, event);
}

void TLOSAScriptNavBarView::doToggleNavBar(QObject*)
{
    setBarVisible(!isBarVisible());
}

bool TLOSAScriptNavBarView::validateMenuItem(AppKit::ValidatedItem& item)
{
    // The title names what the next toggle will do. Every item is reported as enabled, including
    // those with other actions.
    if (item.action() == QLatin1String("doToggleNavBar:"))
        if (auto* action = qobject_cast<QAction*>(item.itemObject()))
            action->setText(isBarVisible() ? TLPellamKitString(QStringLiteral("HideNavBar"), QStringLiteral("Hide Navigation Bar"))
                                           : TLPellamKitString(QStringLiteral("ShowNavBar"), QStringLiteral("Show Navigation Bar")));
    return true;
}

bool TLOSAScriptNavBarView::validateToolbarItem(AppKit::ValidatedItem&)
{
    return true;
}

#include "moc_TLOSAScriptNavBarView.cpp"
