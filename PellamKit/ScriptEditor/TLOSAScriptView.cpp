#include "ScriptEditor/TLOSAScriptView.h"

#include "ScriptEditor/TLOSAScriptGutterView.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptNavBarView.h"
#include "ScriptEditor/TLOSAScriptPrintView.h"

#include "languages/COSALanguage.h"
#include "ScriptEditor/TLOSAScriptScrollView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "QVXSplitEditor/QVXSplitEditorScrollView.h"

#include "CocoaAdditions/QVXEventAdditions.h"
#include "Foundation/UserDefaults.h"

#include <QAction>
#include <QFocusEvent>
#include <QVBoxLayout>

using AppKit::TextRange;

// --- Editor view --------------------------------------------------------------------------------------

TLOSAScriptView::TLOSAScriptView(QWidget* parent) : QWidget(parent)
{
    setupView();
}

TLOSAScriptView::TLOSAScriptView(QWidget* parent, DeferSetupTag) : QWidget(parent) {}

TLOSAScriptView::~TLOSAScriptView()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(mCompiledObserver);
    // The panes go before the model is let go: each unbinds from it.
    delete mNavBar;
    mNavBar = nullptr;
    mSplitView = nullptr;
}

void TLOSAScriptView::setupView()
{
    if (mSplitView)
        return;
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The navigation bar holds the split view of panes as its content.
    mNavBar = new TLOSAScriptNavBarView(this);
    mSplitView = new TLOSAScriptSplitView(QRect(QPoint(0, 0), size()), this, nullptr);
    mNavBar->setContentView(mSplitView);
    layout->addWidget(mNavBar);
    setFocusProxy(nullptr);
}

void TLOSAScriptView::setScriptModel(TLOSAScriptModel* model)
{
    if (model == mModel)
        return;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.removeObserver(mCompiledObserver);
    mCompiledObserver = {};
    mModel = model;
    update();
    for (TLOSAScriptTextView* textView : textViews())
        textView->setScriptModel(model);
    if (mNavBar) {
        mNavBar->setEditorView(nullptr);
        mNavBar->setEditorView(this);
    }
    if (model) {
        // Items that depend on the compiled state are validated again.
        mCompiledObserver = center.addObserver(this, TLOSAScriptModelCompiledDidChange, model,
                                               [this](const Foundation::Notification&) { update(); });
    }
}

TLOSAScriptTextView* TLOSAScriptView::currentTextView() const
{
    return mSplitView ? mSplitView->currentTextView() : nullptr;
}

QList<TLOSAScriptTextView*> TLOSAScriptView::textViews() const
{
    return mSplitView ? mSplitView->textViews() : QList<TLOSAScriptTextView*>();
}

void TLOSAScriptView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (TLOSAScriptTextView* textView = currentTextView())
        textView->setFocus(event->reason());
}

TextRange TLOSAScriptView::selectedRange() const
{
    const TLOSAScriptTextView* textView = currentTextView();
    return textView ? textView->selectedRange() : TextRange{};
}

void TLOSAScriptView::setSelectedRange(TextRange range)
{
    if (TLOSAScriptTextView* textView = currentTextView())
        textView->setSelectedRange(range);
}

void TLOSAScriptView::scrollRangeToVisible(TextRange range)
{
    if (TLOSAScriptTextView* textView = currentTextView())
        textView->scrollRangeToVisible(range);
}

int TLOSAScriptView::controlSize() const
{
    const TLOSAScriptTextView* textView = currentTextView();
    return textView ? int(textView->controlSize()) : 0;
}

TextDisplayOptions TLOSAScriptView::displayOptions() const
{
    const TLOSAScriptTextView* textView = currentTextView();
    return textView ? textView->displayOptions() : TextDisplayOptions{};
}

void TLOSAScriptView::setDisplayOption(TextDisplayOption option, bool on)
{
    for (TLOSAScriptTextView* textView : textViews())
        textView->setDisplayOption(option, on);
}

bool TLOSAScriptView::showBreakpoints() const
{
    const TLOSAScriptTextView* textView = currentTextView();
    return textView && textView->showBreakpoints();
}

bool TLOSAScriptView::showCodeCoverage() const
{
    const TLOSAScriptTextView* textView = currentTextView();
    return textView && textView->showCodeCoverage();
}

void TLOSAScriptView::setShowBreakpoints(bool show)
{
    for (TLOSAScriptTextView* textView : textViews())
        textView->setShowBreakpoints(show);
}

void TLOSAScriptView::setShowCodeCoverage(bool show)
{
    for (TLOSAScriptTextView* textView : textViews())
        textView->setShowCodeCoverage(show);
}

void TLOSAScriptView::setControlSize(int size)
{
    for (TLOSAScriptTextView* textView : textViews())
        textView->setControlSize(QVXTextView::ControlSize(size));
}

void TLOSAScriptView::finishEditing()
{
    for (TLOSAScriptTextView* textView : textViews())
        textView->finishEditing();
}

QVariantMap TLOSAScriptView::saveState() const
{
    if (TLOSAScriptTextView* textView = currentTextView())
        return textView->saveState();
    const QList<TLOSAScriptTextView*> views = textViews();
    return views.isEmpty() ? QVariantMap() : views.last()->saveState();
}

void TLOSAScriptView::restoreState(const QVariantMap& state)
{
    if (TLOSAScriptTextView* textView = currentTextView())
        textView->restoreState(state);
}

std::unique_ptr<TLOSAScriptPrintView> TLOSAScriptView::printableView(const QString& title, const AttributedString& description) const
{
    AttributedString text;
    if (mModel) {
        // The shown source with its styles, run by run.
        const QString& source = mModel->sourceString();
        const auto& styles = mModel->sourceStyles();
        SInt32 offset = 0;
        while (offset < source.size()) {
            NSRange run{offset, 1};
            const int style = mModel->tokenStyleAt(offset, &run);
            const SInt32 end = std::max<SInt32>(offset + 1, SInt32(run.location + run.length));
            QVariantMap attributes;
            if (style >= 0 && style < kSourceStyleCount) {
                attributes.insert(QLatin1String(NSFontAttributeName), styles[style].font);
                attributes.insert(QLatin1String(NSForegroundColorAttributeName), styles[style].color);
                if (styles[style].underline)
                    attributes.insert(QLatin1String(NSUnderlineStyleAttributeName), 1);
            }
            text.append(source.mid(offset, end - offset), attributes);
            offset = end;
        }
        if (COSALanguage* language = mModel->language())
            language->PrepareForPrinting(&text);
    }
    return TLOSAScriptPrintView::printableView(text, title, description);
}

void TLOSAScriptView::doToggleEditable(QObject*)
{
    if (mModel)
        mModel->setEditable(!mModel->isEditable());
}

bool TLOSAScriptView::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QStringLiteral("doToggleEditable:"))
        if (auto* action = qobject_cast<QAction*>(item.itemObject())) {
            action->setCheckable(true);
            action->setChecked(mModel && mModel->isEditable());
        }
    return true;
}

bool TLOSAScriptView::validateUserInterfaceItem(AppKit::ValidatedItem&)
{
    return true;
}

QVXSplitEditorScrollView* TLOSAScriptView::makeScriptScrollView(QWidget* parent)
{
    return new TLOSAScriptSplitScrollView(parent);
}

TLOSAScriptTextView* TLOSAScriptView::makeScriptTextView(TLOSAScriptModel* model, QWidget* gutter)
{
    return new TLOSAScriptTextView(model, gutter);
}

QWidget* TLOSAScriptView::makeScriptEditorWithFrame(const QRect& frame)
{
    // The pane is the gutter; its content is the scroll view, whose document view is the
    // text view.
    auto* gutter = new TLOSAScriptGutterView;
    gutter->setGeometry(frame);
    TLOSAScriptTextView* textView = makeScriptTextView(mModel, gutter);
    textView->resize(100, 100);
    QVXSplitEditorScrollView* scrollView = makeScriptScrollView(nullptr);
    scrollView->setGeometry(gutter->rectForFrame(gutter->calcContentFrame()));
    if (auto* textScrollView = dynamic_cast<QVXTextViewContainer*>(scrollView))
        textScrollView->setTextView(textView);
    else
        scrollView->setDocumentView(textView);
    gutter->setContentView(scrollView);
    gutter->setBarVisible(true);
    // A new pane shows breakpoints as the panes before it do; the first starts without.
    const QList<TLOSAScriptTextView*> views = textViews();
    textView->setShowBreakpoints(!views.isEmpty() && views.last()->showBreakpoints());
    gutter->scriptModelDidChange();
    return gutter;
}

void TLOSAScriptView::textViewStateDidChange(TLOSAScriptTextView* changed)
{
    static bool sSynchronizing = false;
    bool sync = Foundation::UserDefaults::standardUserDefaults().boolForKey(
        QStringLiteral("PrefEditorSyncSplitViewAppearance"));
    if (QVX::IsShiftKeyDown() || QVX::IsOptionKeyDown())
        sync = !sync;
    if (!sync || sSynchronizing || !changed)
        return;
    sSynchronizing = true;
    const TextDisplayOptions options = changed->displayOptions();
    const bool coverage = changed->showCodeCoverage();
    const bool breakpoints = changed->showBreakpoints();
    for (TLOSAScriptTextView* textView : textViews()) {
        textView->setDisplayOptions(options);
        textView->setShowCodeCoverage(coverage);
        textView->setShowBreakpoints(breakpoints);
    }
    sSynchronizing = false;
}

// --- Split editor -----------------------------------------------------------------------------------

TLOSAScriptSplitView::TLOSAScriptSplitView(const QRect& frame, TLOSAScriptView* modelView, QWidget* parent)
    : QVXSplitEditorView(parent), mModelView(modelView)
{
    setGeometry(frame);
    setupSplitEditorView();
    // The current pane follows the keyboard focus among the panes.
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXTextViewBecameFirstResponder, nullptr,
        [this](const Foundation::Notification& notification) { currentTextViewDidChange(notification); });
}

TLOSAScriptSplitView::~TLOSAScriptSplitView()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    for (const QPointer<TLOSAScriptTextView>& textView : std::as_const(mTextViews))
        if (textView)
            textView->disconnect(this);
}

QList<TLOSAScriptTextView*> TLOSAScriptSplitView::textViews() const
{
    QList<TLOSAScriptTextView*> views;
    for (const QPointer<TLOSAScriptTextView>& textView : mTextViews)
        if (textView)
            views.append(textView);
    return views;
}

TLOSAScriptTextView* TLOSAScriptSplitView::findTLOSAScriptTextViewIn(QWidget* view)
{
    if (!view)
        return nullptr;
    if (auto* textView = qobject_cast<TLOSAScriptTextView*>(view))
        return textView;
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (TLOSAScriptTextView* found = findTLOSAScriptTextViewIn(widget))
                return found;
    return nullptr;
}

QWidget* TLOSAScriptSplitView::makeEditorContentView(const QRect&, QWidget* source)
{
    Q_ASSERT_X(mModelView, "TLOSAScriptSplitView", "mModelView");
    if (!mModelView)
        return nullptr;
    QWidget* pane = mModelView->makeScriptEditorWithFrame(rect());
    TLOSAScriptTextView* textView = findTLOSAScriptTextViewIn(pane);
    if (TLOSAScriptTextView* from = findTLOSAScriptTextViewIn(source)) {
        // The new pane starts as the one it was split from: options, selection, scrolling.
        textView->restoreState(from->saveState());
        textView->setShowLineNumbers(from->showLineNumbers());
        textView->setShowBreakpoints(from->showBreakpoints());
        textView->setShowCodeCoverage(from->showCodeCoverage());
        textView->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE,
                                from->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
        textView->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, from->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET));
    } else {
        textView->setWrapLines(false);
    }
    if (mTextViews.isEmpty())
        mTextViews.reserve(2);
    mTextViews.append(textView);
    mCurrentTextView = textView;
    observe(textView);
    return pane;
}

void TLOSAScriptSplitView::observe(TLOSAScriptTextView* textView)
{
    auto changed = [this, textView] {
        if (mModelView)
            mModelView->textViewStateDidChange(textView);
    };
    connect(textView, &QVXTextView::wrapLinesChanged, this, changed);
    connect(textView, &TLOSAScriptTextView::showLineNumbersChanged, this, changed);
    connect(textView, &TLOSAScriptTextView::showBreakpointsChanged, this, changed);
    connect(textView, &QVXTextView::showInvisiblesChanged, this, changed);
    connect(textView, &QVXTextView::showSpacesChanged, this, changed);
    connect(textView, &QVXTextView::showTabStopsChanged, this, changed);
}

QWidget* TLOSAScriptSplitView::editorContentViewRemoved(QWidget* contentView)
{
    TLOSAScriptTextView* textView = findTLOSAScriptTextViewIn(contentView);
    Q_ASSERT_X(textView, "TLOSAScriptSplitView", "wrong type!");
    if (textView) {
        textView->disconnect(this);
        mTextViews.removeAll(textView);
        if (mCurrentTextView == textView)
            mCurrentTextView = nullptr;
    }
    return contentView;
}

void TLOSAScriptSplitView::currentTextViewDidChange(const Foundation::Notification& notification)
{
    for (const QPointer<TLOSAScriptTextView>& textView : std::as_const(mTextViews))
        if (textView && notification.object == static_cast<const void*>(static_cast<QVXTextView*>(textView.data()))) {
            mCurrentTextView = textView;
            return;
        }
}

QVariantMap TLOSAScriptSplitView::saveState() const
{
    return mCurrentTextView ? mCurrentTextView->saveState() : QVariantMap();
}

void TLOSAScriptSplitView::restoreState(const QVariantMap& state)
{
    if (mCurrentTextView)
        mCurrentTextView->restoreState(state);
}

#include "moc_TLOSAScriptView.cpp"
