#pragma once
// The vertical scroller of a script editor pane and the two scroll views that install it.
//
// TLOSAScriptVScroller marks along its track the lines that code coverage counted (short
// lines in the coverage colour, one per track position) and the current line when it holds an
// error or a warning (red); marks under the knob are not drawn. While the knob is dragged a
// small window near the top right of the pane shows the line number and the handler at the
// top of the visible text ("PrefShowLocationWhenScrolling").
//
// The text view scrolls itself: the scroller replaces the text view's own vertical scroll
// bar, which stays shown (the pane's buttons sit on it) even when the text fits.

#include "QVXTextEditor/QVXSplitTextScrollView.h"
#include "QVXTextEditor/QVXTextScrollView.h"

#include "Foundation/NotificationCenter.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>

#include <utility>
#include <vector>

class TLOSAScriptTextView;

class TLOSAScriptVScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit TLOSAScriptVScroller(QWidget* parent = nullptr);
    ~TLOSAScriptVScroller() override;

    TLOSAScriptTextView* textView() const { return mTextView; }
    // Keeps the text view and follows its model's line information.
    void setTextView(TLOSAScriptTextView* textView);

    // The track positions (widget y) of the marks drawn now.
    struct Mark {
        int y = 0;
        bool error = false;   // the red mark of the current line; else a coverage mark
    };
    std::vector<Mark> marks() const;
    // The slot and knob rectangles.
    QRect slotRect() const;
    QRect knobRect() const;

    // The location window while the knob is dragged (null otherwise), and its text.
    QWidget* locationWindow() const { return mScrollingWindow; }
    QString locationText() const;
    bool locationShowsIcon() const;

    // --- Following the text's lines --------------------------------------------------------------
    // The marks stand where their lines are in the whole text's height, so only a change of the
    // text's display lines or of the view's height moves them (the knob repaints the bar by
    // itself): the bar is drawn again only then, not at every keystroke or caret move.
    void textLinesMayHaveMoved();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void beginLocation();
    void showLocation();
    void endLocation();

    QPointer<TLOSAScriptTextView> mTextView;
    std::vector<Foundation::ObserverToken> mObservers;

    // --- Coverage marks kept between paints --------------------------------------------------
    // The track positions of the coverage marks (before the knob is left out) stay as long as
    // the hits, the text and the track's geometry do: a paint then costs no walk over every
    // counted line. Hits and edits drop them; the geometry is compared at each paint.
    struct CoverageKey {
        QRect slot;
        qreal lineHeight = 0;
        qreal displayLines = 0;
        qreal textHeight = 0;
        qreal base = 0;
        int viewportWidth = 0;
        qsizetype textLength = -1;
        int paragraphs = -1;
        std::size_t hits = 0;
        bool operator==(const CoverageKey&) const = default;
    };
    mutable std::vector<int> mCoverageYs;
    mutable CoverageKey mCoverageKey;
    mutable bool mCoverageValid = false;
    // The display lines and view height the marks were placed for.
    std::pair<long, int> mShownLines{-1, -1};
    QPointer<QWidget> mScrollingWindow;
    QLabel* mScrollingText = nullptr;
    QLabel* mScrollingIcon = nullptr;
    QLabel* mScrollingName = nullptr;
};

// Installs the marker scroller on a text view and keeps its scroll bar shown.
void TLOSAInstallScriptScroller(TLOSAScriptTextView* textView);

class TLOSAScriptScrollView : public QVXTextScrollView {
    Q_OBJECT
public:
    explicit TLOSAScriptScrollView(QWidget* parent = nullptr, TLOSAScriptTextView* textView = nullptr);
    void setTextView(QVXTextView* textView) override;
};

class TLOSAScriptSplitScrollView : public QVXSplitTextScrollView {
    Q_OBJECT
public:
    explicit TLOSAScriptSplitScrollView(QWidget* parent = nullptr, TLOSAScriptTextView* textView = nullptr);
    void setTextView(QVXTextView* textView) override;
};
