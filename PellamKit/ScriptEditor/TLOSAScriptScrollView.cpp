/*
 * Provides the script editor's vertical scroll bar, which paints marks for lines with coverage
 * hits and for the current line in certain states, and shows a small window naming the top line
 * while the knob is dragged. The scroll views put this bar into a text view before passing the
 * view to their base class. Model notifications and editor updates tell the bar when its marks are
 * out of date; painting then computes them again. Coverage rows are cached between paints, because
 * a script can have very many of them.
 */
#include "ScriptEditor/TLOSAScriptScrollView.h"

#include "ScriptEditor/TLOSAScriptGutterView.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "Foundation/UserDefaults.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

// --- Scroller -------------------------------------------------------------------------------------------

TLOSAScriptVScroller::TLOSAScriptVScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    // A drag runs through these three in order: the press builds the window, each move refreshes
    // it and the release closes it.
    connect(this, &QAbstractSlider::sliderPressed, this, &TLOSAScriptVScroller::beginLocation);
    connect(this, &QAbstractSlider::sliderMoved, this, &TLOSAScriptVScroller::showLocation);
    connect(this, &QAbstractSlider::sliderReleased, this, &TLOSAScriptVScroller::endLocation);
}

// The observers capture this object, so they must be gone before it is. The location window has no
// parent that would delete it, so it is closed here too.
TLOSAScriptVScroller::~TLOSAScriptVScroller()
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    for (const Foundation::ObserverToken& token : mObservers)
        center.removeObserver(token);
    endLocation();
}

// Observers of the previous model are removed first, so repeated calls do not pile them up. The
// new ones are tied to the model the text view has at this moment. Null is accepted and leaves the
// bar without marks.
void TLOSAScriptVScroller::setTextView(TLOSAScriptTextView* textView)
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    for (const Foundation::ObserverToken& token : mObservers)
        center.removeObserver(token);
    mObservers.clear();
    mTextView = textView;
    if (!textView || !textView->scriptModel())
        return;
    const void* model = textView->scriptModel();
    mCoverageValid = false;
    for (const QString& name : {TLOSAScriptModelParaInfoDidChange, TLOSAScriptModelAllParaInfoDidChange,
                                TLOSAScriptModelCurrentParaDidChange})
        mObservers.push_back(center.addObserver(this, name, model, [this](const Foundation::Notification&) {
            mCoverageValid = false;
            // These changes leave the text alone, so no editor update can be counted on to repaint
            // the bar; it is requested here.
            update();
        }));
    // Text edits move the counted lines.
    for (const QString& name : {TLOSAScriptModelDidEditSource, TLOSAScriptModelDidReplaceSource})
        mObservers.push_back(
            center.addObserver(this, name, model, [this](const Foundation::Notification&) { mCoverageValid = false; }));
}

// Runs on each editor update, so it repaints only when the number of display lines or the viewport
// height differs from the last call. The line count is one past the last line's index, and its
// display line therefore serves as the total, with wrapping and folding taken into account.
void TLOSAScriptVScroller::textLinesMayHaveMoved()
{
    if (!mTextView)
        return;
    const long lines = long(mTextView->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                                     mTextView->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT)));
    const std::pair<long, int> shown{lines, mTextView->viewport()->height()};
    if (shown == mShownLines)
        return;
    mShownLines = shown;
    update();
}

// With a knob present the groove loses 4 pixels at either end, and marks are both scaled to and
// limited by this shorter range.
QRect TLOSAScriptVScroller::slotRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect slot = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    if (knobRect().height() > 0)
        slot.adjust(0, 4, 0, -4);
    return slot;
}

QRect TLOSAScriptVScroller::knobRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

std::vector<TLOSAScriptVScroller::Mark> TLOSAScriptVScroller::marks() const
{
    std::vector<Mark> marks;
    TLOSAScriptModel* model = mTextView ? mTextView->scriptModel() : nullptr;
    if (!model)
        return marks;
    const QRect slot = slotRect();
    const QRect knob = knobRect();
    // A mark may stand above or below the knob, never under it.
    auto allowed = [&](int y) {
        if (y < slot.top() || y > slot.bottom())
            return false;
        return knob.height() <= 0 || y < knob.top() || y > knob.bottom();
    };
    // The whole text's height: what the track stands for.
    const qreal lineHeight = qreal(mTextView->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0L));
    const qreal displayLines = qreal(mTextView->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                                               mTextView->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT)));
    // A text shorter than the viewport is measured as if it filled it, so its marks are not
    // stretched over the track. Ten lines of 15 in a viewport of 600 with a slot of 300 give a
    // scale of 0.5, and the line whose top is at 60 is marked 30 pixels down.
    const qreal textHeight = std::max(lineHeight * displayLines, qreal(mTextView->viewport()->height()));
    if (textHeight <= 0)
        return marks;
    const qreal scale = slot.height() / textHeight;
    // A paragraph's top from its display line: lines are of one height, so no line needs laying
    // out (a script may have tens of thousands of marks).
    const qreal base = mTextView->paragraphArea(0).top();
    auto position = [&](SInt32 paragraph) {
        const long start = mTextView->positionFromOffset(model->paragraphToOffset(paragraph));
        const long line = mTextView->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
        const qreal top = base + lineHeight * qreal(mTextView->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, line));
        return int(std::floor(scale * top + 0.5)) + slot.top();
    };
    if (mTextView->showCodeCoverage()) {
        // Holds the values the rows are computed from; the viewport width is among them because
        // wrapping can shift lines while their total stays the same. For hits only the number is
        // compared, so a change that keeps it equal depends on the observers clearing
        // mCoverageValid.
        const CoverageKey key{slot,
                              lineHeight,
                              displayLines,
                              textHeight,
                              base,
                              mTextView->viewport()->width(),
                              model->length(),
                              model->paragraphCount(),
                              model->hitsSet().size()};
        if (!mCoverageValid || !(key == mCoverageKey)) {
            mCoverageYs.clear();
            // Starts at a value no row can have, so the first hit is always kept.
            int previous = INT_MIN;
            for (SInt32 paragraph : model->hitsSet()) {
                const int y = position(paragraph);
                // On a long script neighbouring lines share a pixel: at 0.3 pixels a line, three
                // or four fall on one row, and one mark is enough for them.
                if (y == previous)
                    continue;
                previous = y;
                mCoverageYs.push_back(y);
            }
            mCoverageKey = key;
            mCoverageValid = true;
        }
        // The knob is checked here and not when the cache is filled, because it moves with every
        // scroll while the rows stay where they are.
        for (int y : mCoverageYs)
            if (allowed(y))
                marks.push_back({y, false});
    }
    // A negative paragraph means there is no current line. This row is computed each time, as it
    // is a single lookup.
    const SInt32 current = model->currentParagraph();
    if (current >= 0) {
        const SInt32 state = model->paragraphState(current);
        if (state >= 3 && state <= 5) {
            const int y = position(current);
            if (allowed(y))
                marks.push_back({y, true});
        }
    }
    return marks;
}

// The normal bar is painted first and the marks go over it. Coverage takes x 2 to 7 and the red
// mark x 8 to 13, so the two can share a height without hiding each other.
void TLOSAScriptVScroller::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    QPainter painter(this);
    const QColor coverage = TLOSAScriptGutterView::codeCoverageColor();
    for (const Mark& mark : marks()) {
        if (mark.error)
            painter.fillRect(QRect(8, mark.y, 6, 2), Qt::red);
        else
            painter.fillRect(QRect(2, mark.y, 6, 1), coverage);
    }
}

// --- Location while the knob is dragged ----------------------------------------------------------------------

QString TLOSAScriptVScroller::locationText() const
{
    if (!mScrollingText)
        return {};
    return mScrollingText->text() + (mScrollingName->isVisible() ? mScrollingName->text() : QString());
}

bool TLOSAScriptVScroller::locationShowsIcon() const
{
    // isHidden looks at the label's own setting, so the answer does not depend on the window being
    // on screen yet.
    return mScrollingIcon && !mScrollingIcon->isHidden();
}

// Does nothing without a model or with the preference off; showLocation then returns early as
// well, since no window exists. A window left from an earlier drag is closed before a new one is
// built.
void TLOSAScriptVScroller::beginLocation()
{
    if (!mTextView || !mTextView->scriptModel()
        || !Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefShowLocationWhenScrolling")))
        return;
    endLocation();
    QWidget* pane = mTextView;
    // A frameless window 10 points below the pane's top, its right edge 25 points inside.
    auto* window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    // Closing the window deletes it together with the labels it owns, which endLocation relies on.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(255, 254, 198));
    palette.setColor(QPalette::WindowText, Qt::black);
    window->setPalette(palette);
    window->setWindowOpacity(0.9);
    auto* layout = new QHBoxLayout(window);
    // The window's width is fitted to the text below, within the pane; the layout must not
    // widen it to a long name's full width.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(2, 2, 2, 2);
    mScrollingText = new QLabel(window);
    QFont font = mScrollingText->font();
    font.setPointSizeF(10);
    mScrollingText->setFont(font);
    mScrollingIcon = new QLabel(window);
    mScrollingName = new QLabel(window);
    mScrollingName->setFont(font);
    // Names from a script may contain characters that look like markup; plain text shows them as
    // they are.
    mScrollingText->setTextFormat(Qt::PlainText);
    mScrollingName->setTextFormat(Qt::PlainText);
    layout->setSpacing(0);
    layout->addWidget(mScrollingText);
    layout->addWidget(mScrollingIcon);
    layout->addWidget(mScrollingName, 1);
    const QPoint topRight = pane->mapToGlobal(QPoint(pane->width(), 0));
    // With the pane's right edge at 1000 the window starts at 775 and, being 200 wide, stops at
    // 975. showLocation later changes the width but keeps this right edge.
    window->setGeometry(topRight.x() - 225, topRight.y() + 10, 200, 18);
    mScrollingWindow = window;
    // Text and size are filled in before the window is shown, so it does not appear empty first.
    showLocation();
    window->show();
}

void TLOSAScriptVScroller::showLocation()
{
    if (!mScrollingWindow || !mTextView || !mTextView->scriptModel())
        return;
    TLOSAScriptModel* model = mTextView->scriptModel();
    // The line at the top of the text as the knob stands now (the text follows the knob
    // right after this signal).
    const long topLine = long(mTextView->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, long(sliderPosition())));
    const qsizetype offset =
        mTextView->offsetFromPosition(long(mTextView->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, topLine)));
    // Paragraphs count from 0, the displayed line numbers from 1.
    const SInt32 line = model->offsetToParagraph(SInt32(offset)) + 1;
    QImage icon;
    const QString name = model->locationName(SInt32(offset), &icon);
    // The name "--" is treated like an empty one: the label then shows just "12", where a named
    // place gives "12: ", the icon and the name.
    const bool named = !name.isEmpty() && name != QLatin1String("--");
    mScrollingText->setText(named ? QStringLiteral("%1: ").arg(line) : QString::number(line));
    mScrollingIcon->setPixmap(named && !icon.isNull() ? QPixmap::fromImage(icon) : QPixmap());
    mScrollingIcon->setVisible(named && !icon.isNull());
    mScrollingName->setVisible(named);
    mScrollingName->setText(named ? QStringLiteral(" ") + name : QString());

    // Fit the window: as wide as the text, at most the pane's width less 40, right edge kept.
    QWidget* window = mScrollingWindow;
    // The full name must already be in its label here, since this measures the width it would
    // need; it is shortened only once the final width is known.
    const int textWidth = window->layout()->sizeHint().width();
    // A text 150 wide asks for 156. A pane of 300 allows up to 260, and in a very narrow pane the
    // limit does not drop below 40.
    const int wanted = std::min(textWidth + 6, std::max(40, mTextView->width() - 40));
    // A long name is cut at its tail.
    const int nameRoom = wanted - 6 - mScrollingText->sizeHint().width() - (mScrollingIcon->isVisible() ? mScrollingIcon->sizeHint().width() : 0);
    mScrollingName->setText(mScrollingName->fontMetrics().elidedText(mScrollingName->text(), Qt::ElideRight, std::max(0, nameRoom)));
    const QRect old = window->geometry();
    // QRect's right() is left + width - 1, hence the + 1: a window at 775 and 200 wide has right()
    // 974, and at width 120 it moves to 855, ending at 974 again.
    window->setGeometry(old.right() - wanted + 1, old.top(), wanted, old.height());
}

// May be called with no window open, as beginLocation and the destructor do. The labels belong to
// the window, so their pointers are cleared and not deleted.
void TLOSAScriptVScroller::endLocation()
{
    if (mScrollingWindow) {
        mScrollingWindow->close();
        mScrollingWindow = nullptr;
    }
    mScrollingText = nullptr;
    mScrollingIcon = nullptr;
    mScrollingName = nullptr;
}

// --- Scroll views --------------------------------------------------------------------------------------------

void TLOSAInstallScriptScroller(TLOSAScriptTextView* textView)
{
    // A bar of this type already in place means the view is set up; going on would replace it and
    // connect the update handler a second time.
    if (!textView || qobject_cast<TLOSAScriptVScroller*>(textView->verticalScrollBar()))
        return;
    auto* scroller = new TLOSAScriptVScroller;
    scroller->setTextView(textView);
    textView->replaceVerticalScrollBar(scroller);
    // The editor switches its scroll bar off when the text fits; the pane's buttons live on it.
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroller is the context object, so the connection ends with it and the handler cannot
    // run on a deleted bar.
    QObject::connect(textView, &QsciScintillaBase::SCN_UPDATEUI, scroller, [textView, scroller](int) {
        // The policy is set again only if the editor has changed it, which avoids needless work on
        // each update.
        if (textView->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOn)
            textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroller->textLinesMayHaveMoved();
    });
}

// The base class gets null and the view is set in the body, because a virtual call from the base
// constructor would not reach this class's setTextView and the scroller would not be installed.
TLOSAScriptScrollView::TLOSAScriptScrollView(QWidget* parent, TLOSAScriptTextView* textView)
    : QVXTextScrollView(parent, nullptr)
{
    if (textView)
        setTextView(textView);
}

void TLOSAScriptScrollView::setTextView(QVXTextView* textView)
{
    // The bar is swapped before the base class takes the view, so the base finds the new one in
    // place. Another kind of text view casts to null, is left with its own bar and is still passed
    // on.
    TLOSAInstallScriptScroller(qobject_cast<TLOSAScriptTextView*>(textView));
    QVXTextScrollView::setTextView(textView);
}

TLOSAScriptSplitScrollView::TLOSAScriptSplitScrollView(QWidget* parent, TLOSAScriptTextView* textView)
    : QVXSplitTextScrollView(parent, nullptr)
{
    // Set here and not through the base constructor, so that the override below installs the
    // scroller.
    if (textView)
        setTextView(textView);
}

void TLOSAScriptSplitScrollView::setTextView(QVXTextView* textView)
{
    // Same order as in the plain scroll view: the scroller goes in first, then the split view
    // takes over the text view.
    TLOSAInstallScriptScroller(qobject_cast<TLOSAScriptTextView*>(textView));
    QVXSplitTextScrollView::setTextView(textView);
}

#include "moc_TLOSAScriptScrollView.cpp"
