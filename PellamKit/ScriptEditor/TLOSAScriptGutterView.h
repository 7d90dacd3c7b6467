#pragma once
// TLOSAScriptGutterView: the bar at the left edge of a script editor pane. It holds the pane's
// script scroll view as its content and paints the bar itself: line numbers, the breakpoint
// column, one mark per line (paused line, errors, warnings, frames of the paused call stack,
// marker comments), code-coverage bars over executed statements and a striped background
// while the script is not compiled.
//
// A click in the breakpoint column sets, clears or makes a temporary breakpoint; Shift or
// Option read from the latest mouse or key event while the button is held decide which, and
// Shift also sends doExecute: (doTrace: with Option) up the responder chain. A click on an
// error mark sends the text view's doShowScriptError:. Moving over the bar drives the text
// view's indentation highlight.
//
// Geometry: every rectangle here is in the gutter's widget coordinates (top-left origin),
// lines as the text view lays them out now, so the bar follows wrapping and scrolling.

#include "ScriptEditor/TLOSAScriptModel.h"

#include "Views/BarViews/QVXVBarView.h"

#include "Foundation/NotificationCenter.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QStaticText>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <unordered_map>
#include <vector>

class TLOSAScriptTextView;

class TLOSAScriptGutterView : public QVXVBarView {
    Q_OBJECT
public:
    // What a point of the bar hits.
    enum HitKind {
        kHitNothing = 0,
        kHitBreakpoint = 1,
        kHitMarker = 2,
        kHitRuntimeError = 3,
        kHitCompileError = 4,
        kHitWarning = 5,
    };
    struct Hit {
        SInt32 paragraph = 0;
        int kind = kHitNothing;
        QRectF frame;
    };
    // Where one paragraph stands beside the text.
    struct LineGeometry {
        SInt32 paragraph = 0;
        QRectF statementBox;   // the whole statement, over continued and wrapped lines
        qreal lineTop = 0;     // top of the paragraph's first display line
        qreal lineHeight = 0;
        qreal markTop = 0;     // top of the number and the marks
        qreal baseline = 0;    // the text's baseline on the first display line
    };

    explicit TLOSAScriptGutterView(QWidget* parent = nullptr);
    ~TLOSAScriptGutterView() override;

    static QColor codeCoverageColor();
    static const QFont& gutterFont();
    // The shared artwork by name ("TLBPSet", ...); null when missing.
    static const QImage& image(const QString& name);

    bool positionBarAtLeft() const override { return true; }
    bool positionBarAtTop() const override { return false; }
    QString barDefaultsKey() const override { return {}; }
    double barWidth() const override { return mBarWidth; }
    double barHeight() const override { return mBarWidth; }

    QWidget* textScrollView() const { return contentView(); }
    TLOSAScriptTextView* textView() const;
    TLOSAScriptModel* scriptModel() const;

    // Observes the model and the text view of the pane and lays the bar out again.
    void scriptModelDidChange();
    // Recomputes the width and redraws.
    void reconfigure();

    // The bar's rectangle in widget coordinates.
    QRect barRect() const;
    // The paragraphs the text view shows now, with their geometry.
    std::vector<LineGeometry> visibleLines() const;
    Hit pointToParagraph(QPointF point) const;
    // The mark drawn for a paragraph by priority (errors, warning, current line, called line,
    // marker), and its breakpoint column image; null for none.
    const QImage* markImage(SInt32 paragraph) const;
    const QImage* breakpointImage(SInt32 paragraph) const;
    // The paragraph tracked by a click (-1 when none) and its pressed image.
    SInt32 clickedParagraph() const { return mClickedPara; }
    const QImage* clickImage() const { return mClickImage; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    double calcBarWidth() const;
    // After an edit at `editStart` (-1: the whole text was replaced).
    void textViewTextDidChange(SInt32 editStart);
    void refreshParagraph(SInt32 paragraph);
    void redrawBar();
    QPointF pointToTextPoint(QPointF point) const;
    void observe(const QString& name, const void* object, std::function<void(const Foundation::Notification&)> handler);
    void stopObserving();
    bool geometryOf(SInt32 paragraph, LineGeometry& geometry, long displayPosition = -1) const;
    // Tracking.
    void trackTo(QPointF point, Qt::KeyboardModifiers modifiers);
    void endTracking(QPointF point, Qt::KeyboardModifiers modifiers);
    void resetTracking();
    bool trackedInside(QPointF point) const;

    SInt32 mOldNumParagraphs = 0;
    double mBarWidth = 0;
    SInt32 mClickedPara = -1;
    int mClickKind = kHitNothing;
    const QImage* mClickImage = nullptr;
    // The tracked click: the breakpoint the line had, the widened mark rectangle, the
    // modifiers of the latest event and whether the mouse is over the mark.
    SInt32 mClickStartBP = 0;
    QRectF mClickRect;
    Qt::KeyboardModifiers mClickModifiers;
    bool mClickInside = false;
    // The text changed while the button was held: the click changes nothing.
    bool mClickCancelled = false;
    // The lines an edit changed are marked for drawing; the editor's notices of the same
    // change (the text's length and line count as the edit left them) need not draw the
    // whole bar.
    std::optional<std::pair<SInt32, SInt32>> mEditDrawn;
    QPointF mLastMouse;
    std::vector<Foundation::ObserverToken> mObservers;
    QMetaObject::Connection mScrollConnection;
    QMetaObject::Connection mUpdateConnection;
    QPointer<TLOSAScriptTextView> mObservedTextView;

    // --- Kept between paints ----------------------------------------------------------------------
    // The visible lines' geometry depends only on the text, its styles and the layout: it is
    // kept until an edit, a restyling or a change of the layout (scrolling, size, wrapping,
    // zoom) and reused by every paint in between. The line numbers keep their laid-out text.
    struct LayoutKey {
        long firstVisibleLine = -1;
        long xOffset = 0;
        long lineHeight = 0;
        long wrapMode = 0;
        QSize viewport;
        QPoint viewportOrigin;
        int width = 0;
        qsizetype textLength = -1;
        int paragraphs = -1;
        bool operator==(const LayoutKey&) const = default;
    };
    // A line number laid out once: drawing it again needs no shaping.
    struct NumberText {
        QStaticText text;
        qreal width = 0;
    };
    LayoutKey layoutKey() const;
    const std::vector<LineGeometry>& cachedVisibleLines() const;
    void invalidateLayout() { mLinesValid = false; }
    const NumberText& numberText(SInt32 number) const;
    mutable std::vector<LineGeometry> mLines;
    mutable LayoutKey mLinesKey;
    mutable bool mLinesValid = false;
    mutable std::unordered_map<SInt32, std::unique_ptr<NumberText>> mNumbers;

    // --- Painted pieces kept between paints -----------------------------------------------------
    // The bar's background (grey, or stripes while the script is not compiled) depends only on
    // the bar's size and that state, and a coverage bar only on its size: each is painted once
    // into an image and copied at every paint, which costs a fraction of filling a patterned
    // or rounded area afresh.
    struct BackgroundKey {
        QSize size;
        qreal pixelRatio = 0;
        bool striped = false;
        bool operator==(const BackgroundKey&) const = default;
    };
    const QImage& barBackground(const QRect& bar, bool striped) const;
    const QImage& coverageBar(const QRectF& area) const;
    mutable QImage mBackground;
    mutable BackgroundKey mBackgroundKey;
    mutable std::map<std::array<qreal, 5>, QImage> mCoverageBars;
    // ------------------------------------------------------------------------------------------
};
