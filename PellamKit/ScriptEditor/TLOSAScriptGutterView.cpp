#include "ScriptEditor/TLOSAScriptGutterView.h"

#include "ScriptEditor/TLOSAResponder.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "Foundation/UserDefaults.h"
#include "Views/QVXBandedFill.h"
#include "Views/QVXFrameworkImages.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStaticText>

#include <cmath>

static void InitScriptEditorImages()
{
    Q_INIT_RESOURCE(ScriptEditorImages);
}

namespace {

constexpr double kBreakpointColumn = 22.0;
constexpr double kWidening = 10.0;
const QString kGutterFormatChanged = QStringLiteral("kPrefGutterFormatChanged");
const QString kTextDidChange = TLOSAScriptModelDidEditSource;

bool ShiftOrOption(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::AltModifier);
}

}  // namespace

// --- Shared resources ----------------------------------------------------------------------------------

QColor TLOSAScriptGutterView::codeCoverageColor()
{
    return QColor::fromRgbF(0.0f, 0.0f, 1.0f, 0.3f);
}

const QFont& TLOSAScriptGutterView::gutterFont()
{
    static const QFont font = [] {
        QFont monaco(QStringLiteral("Monaco"));
        monaco.setPointSizeF(9);
        // A family the font database lacks is not loaded to find out: its stand-in would be.
        if (QFontDatabase::families().contains(monaco.family(), Qt::CaseInsensitive)
            && QFontInfo(monaco).family() == QLatin1String("Monaco"))
            return monaco;
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSizeF(9);
        return fixed;
    }();
    return font;
}

const QImage& TLOSAScriptGutterView::image(const QString& name)
{
    static QHash<QString, QImage> images;
    auto found = images.find(name);
    if (found == images.end()) {
        InitScriptEditorImages();
        found = images.insert(name, QVX::NamedImage(name));
    }
    return found.value();
}

// --- Life ---------------------------------------------------------------------------------------------------

TLOSAScriptGutterView::TLOSAScriptGutterView(QWidget* parent) : QVXVBarView(parent)
{
    mBarWidth = 0;
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TLOSAScriptGutterView::~TLOSAScriptGutterView()
{
    if (mClickKind != kHitNothing)
        qApp->removeEventFilter(this);
    stopObserving();
}

TLOSAScriptTextView* TLOSAScriptGutterView::textView() const
{
    QWidget* content = contentView();
    if (!content)
        return nullptr;
    auto* textView = content->findChild<TLOSAScriptTextView*>();
    Q_ASSERT_X(textView, "TLOSAScriptGutterView", "wrong type");
    return textView;
}

TLOSAScriptModel* TLOSAScriptGutterView::scriptModel() const
{
    TLOSAScriptTextView* view = textView();
    return view ? view->scriptModel() : nullptr;
}

void TLOSAScriptGutterView::observe(const QString& name, const void* object,
                                    std::function<void(const Foundation::Notification&)> handler)
{
    mObservers.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(this, name, object, std::move(handler)));
}

void TLOSAScriptGutterView::stopObserving()
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    for (const Foundation::ObserverToken& token : mObservers)
        center.removeObserver(token);
    mObservers.clear();
    disconnect(mScrollConnection);
    disconnect(mUpdateConnection);
}

void TLOSAScriptGutterView::scriptModelDidChange()
{
    TLOSAScriptTextView* view = textView();
    TLOSAScriptModel* model = scriptModel();
    if (!view || !model)
        return;
    stopObserving();
    mObservedTextView = view;
    invalidateLayout();
    observe(TLOSAScriptModelCompiledDidChange, model, [this](const Foundation::Notification&) {
        invalidateLayout();
        redrawBar();
    });
    observe(TLOSAScriptModelLanguageDidChange, model, [this](const Foundation::Notification&) {
        invalidateLayout();
        reconfigure();
    });
    observe(TLOSAScriptModelCurrentParaDidChange, model, [this](const Foundation::Notification& notification) {
        if (TLOSAScriptModel* current = scriptModel()) {
            const SInt32 now = current->currentParagraph();
            if (now != -1)
                refreshParagraph(now);
        }
        const SInt32 old = notification.userInfo.value(QStringLiteral("oldCurrPara"), -1).toInt();
        if (old != -1)
            refreshParagraph(old);
    });
    observe(TLOSAScriptModelParaInfoDidChange, model, [this](const Foundation::Notification& notification) {
        refreshParagraph(notification.userInfo.value(QStringLiteral("paragraph"), 0).toInt());
    });
    observe(TLOSAScriptModelAllParaInfoDidChange, model, [this](const Foundation::Notification&) { redrawBar(); });
    observe(kTextDidChange, model, [this](const Foundation::Notification& notification) {
        if (mClickKind != kHitNothing)
            mClickCancelled = true;
        invalidateLayout();
        textViewTextDidChange(notification.userInfo.value(QStringLiteral("start"), -1).toInt());
    });
    observe(TLOSAScriptModelDidReplaceSource, model, [this](const Foundation::Notification&) {
        invalidateLayout();
        mEditDrawn.reset();
        textViewTextDidChange(-1);
    });
    observe(TLOSAScriptTextViewShowLineNumbersDidChange, static_cast<QVXTextView*>(view),
            [this](const Foundation::Notification&) { reconfigure(); });
    observe(kGutterFormatChanged, &Foundation::UserDefaults::standardUserDefaults(),
            [this](const Foundation::Notification&) { reconfigure(); });
    // The text view scrolls itself: the bar follows its scrolling, wrapping and zoom.
    mScrollConnection = connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { redrawBar(); });
    mUpdateConnection = connect(view, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        // New styles may join or split statements (continued tokens): the whole bar is drawn
        // again, unless the change is the edit whose lines were just marked for drawing.
        const bool content = updated & QsciScintillaBase::SC_UPDATE_CONTENT;
        if (content)
            invalidateLayout();
        const TLOSAScriptModel* model = scriptModel();
        const bool drawn = mEditDrawn && model && *mEditDrawn == std::make_pair(model->length(), model->paragraphCount());
        if ((updated & QsciScintillaBase::SC_UPDATE_V_SCROLL) || (content && !drawn)) {
            redrawBar();
            mEditDrawn.reset();
        }
    });
    mOldNumParagraphs = model->paragraphCount();
    reconfigure();
}

// --- Width ----------------------------------------------------------------------------------------------------

double TLOSAScriptGutterView::calcBarWidth() const
{
    const TLOSAScriptTextView* view = textView();
    if (!view)
        return 0;
    double width = view->showBreakpoints() ? kBreakpointColumn : 12.0;
    if (view->showLineNumbers()) {
        SInt32 count = scriptModel() ? scriptModel()->paragraphCount() : 0;
        if (count <= 9)
            count = 10;
        width += std::ceil(QFontMetricsF(gutterFont()).horizontalAdvance(QString::number(count))) + 5.0;
    }
    return width;
}

void TLOSAScriptGutterView::reconfigure()
{
    const QRectF previous = calcContentFrame();
    mBarWidth = calcBarWidth();
    tile(previous);
    update();
}

void TLOSAScriptGutterView::textViewTextDidChange(SInt32 editStart)
{
    const double width = calcBarWidth();
    if (width != mBarWidth) {
        const QRectF previous = calcContentFrame();
        mBarWidth = width;
        tile(previous);
        update();
    }
    TLOSAScriptModel* model = scriptModel();
    if (!model)
        return;
    const SInt32 count = model->paragraphCount();
    const bool linesMoved = count != mOldNumParagraphs;
    mOldNumParagraphs = count;
    // An edit changes the bar from the statement it falls in down: that statement's box and
    // coverage bar, and on a line added or removed every number and mark below it. The lines
    // above stay as they are.
    LineGeometry edited;
    if (editStart >= 0
        && geometryOf(model->offsetToStatement(std::min<SInt32>(editStart, model->length())), edited)) {
        const QRect bar = barRect();
        const int top = std::max(bar.top(), int(std::floor(edited.statementBox.top())) - 1);
        if (top <= bar.bottom())
            update(QRect(bar.left(), top, bar.width(), bar.bottom() + 1 - top));
        mEditDrawn = std::make_pair(model->length(), count);
    } else if (linesMoved) {
        update();
    }
}

QRect TLOSAScriptGutterView::barRect() const
{
    return rectForFrame(calcBarFrame());
}

void TLOSAScriptGutterView::redrawBar()
{
    update(barRect());
}

// --- Geometry --------------------------------------------------------------------------------------------------

bool TLOSAScriptGutterView::geometryOf(SInt32 paragraph, LineGeometry& geometry, long displayPosition) const
{
    const TLOSAScriptTextView* view = textView();
    const TLOSAScriptModel* model = scriptModel();
    if (!view || !model)
        return false;
    const QString& text = model->sourceString();
    const qreal top = view->viewport()->mapTo(this, QPoint(0, 0)).y();
    const qreal lineHeight = qreal(view->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0L));
    auto yOf = [&](qsizetype offset) {
        const long position = view->positionFromOffset(offset);
        return top + qreal(view->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position));
    };

    const NSRange statement = model->statementRangeAtParagraph(paragraph, false);
    qsizetype last = statement.location + statement.length;
    // The statement's last character, without the line break that ends it.
    while (last > statement.location && IsParagraphBreak(text.at(last - 1).unicode()))
        --last;
    if (last > statement.location)
        --last;
    const qsizetype first = model->paragraphToOffset(paragraph);
    geometry.paragraph = paragraph;
    geometry.lineTop = displayPosition >= 0
        ? top + qreal(view->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, displayPosition))
        : yOf(first);
    geometry.lineHeight = lineHeight;
    const qreal statementTop = yOf(first);
    const qreal statementBottom = std::max(yOf(last), statementTop) + lineHeight;
    geometry.statementBox = QRectF(0, statementTop, width(), statementBottom - statementTop);

    // Numbers and marks stand on the text's baseline.
    const QFontMetricsF textMetrics(view->typingFont());
    const qreal ascent = std::min(lineHeight, textMetrics.ascent() + std::max<qreal>(0, (lineHeight - textMetrics.height()) / 2));
    static const qreal gutterAscent = QFontMetricsF(gutterFont()).ascent();
    geometry.baseline = geometry.lineTop + ascent;
    geometry.markTop = std::max(geometry.lineTop, geometry.baseline - gutterAscent);
    return true;
}

std::vector<TLOSAScriptGutterView::LineGeometry> TLOSAScriptGutterView::visibleLines() const
{
    std::vector<LineGeometry> lines;
    const TLOSAScriptTextView* view = textView();
    const TLOSAScriptModel* model = scriptModel();
    if (!view || !model || model->length() == 0)
        return lines;
    const QWidget* viewport = view->viewport();
    auto paragraphAtY = [&](int y) {
        const long position = long(view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT, 0UL, long(y)));
        return model->offsetToParagraph(SInt32(view->offsetFromPosition(position)));
    };
    SInt32 firstPara = paragraphAtY(0);
    const SInt32 lastPara = paragraphAtY(viewport->height());
    // A statement that starts above the view still gets its coverage bar.
    firstPara = std::min(firstPara, model->offsetToStatement(model->paragraphToOffset(firstPara)));
    for (SInt32 p = firstPara; p <= lastPara; ++p) {
        LineGeometry geometry;
        if (geometryOf(p, geometry))
            lines.push_back(geometry);
    }
    return lines;
}

TLOSAScriptGutterView::LayoutKey TLOSAScriptGutterView::layoutKey() const
{
    LayoutKey key;
    const TLOSAScriptTextView* view = textView();
    const TLOSAScriptModel* model = scriptModel();
    if (!view || !model)
        return key;
    key.firstVisibleLine = long(view->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    key.xOffset = long(view->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET));
    key.lineHeight = long(view->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0L));
    key.wrapMode = long(view->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE));
    key.viewport = view->viewport()->size();
    key.viewportOrigin = view->viewport()->mapTo(this, QPoint(0, 0));
    key.width = width();
    key.textLength = model->length();
    key.paragraphs = model->paragraphCount();
    return key;
}

const std::vector<TLOSAScriptGutterView::LineGeometry>& TLOSAScriptGutterView::cachedVisibleLines() const
{
    const LayoutKey key = layoutKey();
    if (!mLinesValid || !(key == mLinesKey)) {
        mLines = visibleLines();
        mLinesKey = key;
        mLinesValid = true;
    }
    return mLines;
}

const TLOSAScriptGutterView::NumberText& TLOSAScriptGutterView::numberText(SInt32 number) const
{
    auto found = mNumbers.find(number);
    if (found != mNumbers.end())
        return *found->second;
    // A few screens' worth is plenty; scrolling through a long script starts afresh.
    if (mNumbers.size() > 4096)
        mNumbers.clear();
    auto made = std::make_unique<NumberText>();
    const QString digits = QString::number(number);
    made->text.setText(digits);
    made->text.setTextFormat(Qt::PlainText);
    made->text.setPerformanceHint(QStaticText::AggressiveCaching);
    made->text.prepare(QTransform(), gutterFont());
    made->width = QFontMetricsF(gutterFont()).horizontalAdvance(digits);
    return *mNumbers.emplace(number, std::move(made)).first->second;
}

QPointF TLOSAScriptGutterView::pointToTextPoint(QPointF point) const
{
    const TLOSAScriptTextView* view = textView();
    if (!view)
        return {point.x(), -1};
    const QPointF inViewport = point - QPointF(view->viewport()->mapTo(this, QPoint(0, 0)));
    const qreal y = inViewport.y() + view->visibleRect().top();
    const QRectF all = view->rangeArea({0, view->length()});
    const qreal lineHeight = qreal(view->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0L));
    if (y > std::max(all.bottom(), all.top() + lineHeight))
        return {point.x(), -1};
    return {point.x(), y};
}

TLOSAScriptGutterView::Hit TLOSAScriptGutterView::pointToParagraph(QPointF point) const
{
    Hit hit;
    const TLOSAScriptTextView* view = textView();
    const TLOSAScriptModel* model = scriptModel();
    if (!view || !model || model->length() == 0 || !barRect().contains(point.toPoint()))
        return hit;
    if (pointToTextPoint(point).y() < 0)
        return hit;
    const qreal top = view->viewport()->mapTo(this, QPoint(0, 0)).y();
    const long position = long(view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT, 0UL, long(point.y() - top)));
    const SInt32 paragraph = model->offsetToParagraph(SInt32(view->offsetFromPosition(position)));
    LineGeometry geometry;
    if (!geometryOf(paragraph, geometry, position))
        return hit;
    const qreal right = barRect().left() + mBarWidth;
    if (view->showBreakpoints() && model->paragraphCanBeBP(paragraph)) {
        const QImage& canBe = image(QStringLiteral("TLCanBeBP"));
        const QRectF frame(right - kBreakpointColumn, geometry.markTop + 1, canBe.width(), canBe.height());
        if (frame.contains(point))
            return {paragraph, kHitBreakpoint, frame};
    }
    const QImage& current = image(QStringLiteral("TLCurrLine"));
    const QRectF markFrame(right - current.width(), geometry.markTop, current.width(), current.height());
    const LineInfo* info = model->paragraphLineInfo(paragraph);
    if (info && (info->flags & kLineHasMarker)) {
        if (markFrame.contains(point))
            return {paragraph, kHitMarker, markFrame};
    } else {
        const SInt32 state = model->paragraphState(paragraph);
        if (state >= 3 && state <= 5 && markFrame.contains(point))
            return {paragraph, int(state), markFrame};
    }
    return hit;
}

// --- Drawing ---------------------------------------------------------------------------------------------------

void TLOSAScriptGutterView::paintEvent(QPaintEvent* event)
{
    const QRect bar = barRect();
    const QRect dirty = event->rect().intersected(bar);
    if (dirty.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRect(dirty);
    TLOSAScriptModel* model = scriptModel();
    const TLOSAScriptTextView* view = textView();

    // Background: stripes while the script is not compiled.
    const bool striped = model && !model->isCompiled()
        && Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefEditorShowCompiledState"))
        && !image(QStringLiteral("TLConstruction")).isNull();
    QVX::DrawImageInBands(painter, QRectF(dirty), barBackground(bar, striped), QRectF(dirty.translated(-bar.topLeft())));
    // The separator at the bar's right edge.
    QVX::FillInBands(painter, QRectF(bar.left() + mBarWidth - 1, dirty.top(), 1, dirty.height()), QColor(200, 200, 200));
    if (!model || !view || model->length() == 0)
        return;

    const bool numbers = view->showLineNumbers();
    const bool breakpoints = view->showBreakpoints();
    const bool coverage = view->showCodeCoverage();
    const qreal left = bar.left();
    const qreal right = left + mBarWidth;
    static const qreal gutterAscent = QFontMetricsF(gutterFont()).ascent();
    painter.setFont(gutterFont());
    auto drawImage = [&](const QImage* image, qreal x, qreal y) {
        if (image && !image->isNull())
            painter.drawImage(QPointF(x, y), *image);
    };
    for (const LineGeometry& line : cachedVisibleLines()) {
        const SInt32 p = line.paragraph;
        if (line.statementBox.bottom() < dirty.top() || line.statementBox.top() > dirty.bottom() + line.lineHeight)
            continue;
        const auto* data = model->paragraphData(p);
        const SInt32 hits = data ? data->hits : 0;
        if (coverage && hits > 0) {
            const QRectF area(left + 1, line.statementBox.top() + 1, mBarWidth - 3, line.statementBox.height() - 1);
            painter.drawImage(QPointF(std::floor(area.left()), std::floor(area.top())), coverageBar(area));
        }
        if (numbers) {
            const NumberText& number = numberText(p + 1);
            const qreal x = right - (number.width + 14 + (breakpoints ? 10 : 0));
            painter.setPen(hits >= 1 ? QColor(Qt::black) : QColor(Qt::darkGray));
            painter.drawStaticText(QPointF(x, line.baseline - gutterAscent), number.text);
        }
        if (const QImage* mark = markImage(p))
            drawImage(mark, right - mark->width() - 1, line.markTop);
        if (breakpoints)
            if (const QImage* bp = breakpointImage(p))
                drawImage(bp, right - kBreakpointColumn, line.markTop + 1);
    }
}

const QImage& TLOSAScriptGutterView::barBackground(const QRect& bar, bool striped) const
{
    const BackgroundKey key{bar.size(), devicePixelRatioF(), striped};
    if (key == mBackgroundKey && !mBackground.isNull())
        return mBackground;
    mBackgroundKey = key;
    mBackground = QImage(bar.size() * key.pixelRatio, QImage::Format_ARGB32_Premultiplied);
    mBackground.setDevicePixelRatio(key.pixelRatio);
    QPainter painter(&mBackground);
    // The stripes keep their place in the bar's own coordinates.
    painter.translate(-bar.topLeft());
    const QRectF area(bar);
    if (striped)
        QVX::FillInBands(painter, area, QBrush(image(QStringLiteral("TLConstruction"))));
    else
        QVX::FillInBands(painter, area, QColor::fromRgbF(0.9019608f, 0.9019608f, 0.9019608f));
    return mBackground;
}

const QImage& TLOSAScriptGutterView::coverageBar(const QRectF& area) const
{
    // Keyed by size and by where within a pixel the area starts, so a copy covers the pixels
    // that filling the area itself would.
    const qreal x = area.left() - std::floor(area.left());
    const qreal y = area.top() - std::floor(area.top());
    const qreal ratio = devicePixelRatioF();
    const std::array<qreal, 5> key{area.width(), area.height(), x, y, ratio};
    auto found = mCoverageBars.find(key);
    if (found != mCoverageBars.end())
        return found->second;
    if (mCoverageBars.size() > 256)
        mCoverageBars.clear();
    QImage bar((QSizeF(area.width() + x, area.height() + y) * ratio).toSize() + QSize(1, 1),
               QImage::Format_ARGB32_Premultiplied);
    bar.setDevicePixelRatio(ratio);
    bar.fill(Qt::transparent);
    QPainter painter(&bar);
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, area.width(), area.height()), 2, 2);
    painter.fillPath(path, codeCoverageColor());
    painter.end();
    return mCoverageBars.emplace(key, std::move(bar)).first->second;
}

const QImage* TLOSAScriptGutterView::markImage(SInt32 p) const
{
    const TLOSAScriptModel* model = scriptModel();
    if (!model)
        return nullptr;
    const auto* data = model->paragraphData(p);
    const SInt32 state = model->paragraphState(p);
    const SInt32 current = model->currentParagraph();
    const bool trackingHere = mClickedPara == p;
    if (state == 4)
        return trackingHere && mClickKind == 4 ? mClickImage : &image(QStringLiteral("TLError2Line"));
    if (state == 5)
        return trackingHere && mClickKind == 5 ? mClickImage
             : p == current                   ? &image(QStringLiteral("TLCurrLine"))
                                              : &image(QStringLiteral("TLWarningLine"));
    if (state == 3)
        return trackingHere && mClickKind == 3 ? mClickImage : &image(QStringLiteral("TLErrorLine"));
    if (p == current)
        return &image(QStringLiteral("TLCurrLine"));
    if (data && data->called > 0)
        return &image(QStringLiteral("TLCalledLine"));
    if (data && (data->lineInfo.flags & kLineHasMarker))
        return &image(QStringLiteral("TLMarker"));
    return nullptr;
}

const QImage* TLOSAScriptGutterView::breakpointImage(SInt32 p) const
{
    const TLOSAScriptModel* model = scriptModel();
    if (!model || !model->paragraphCanBeBP(p))
        return nullptr;
    if (mClickedPara == p && mClickKind == kHitBreakpoint)
        return mClickImage;
    switch (model->paragraphBP(p)) {
    case kParagraphBP: return &image(QStringLiteral("TLBPSet"));
    case kParagraphTempBP: return &image(QStringLiteral("TLTempBPSet"));
    default: return &image(QStringLiteral("TLCanBeBP"));
    }
}

void TLOSAScriptGutterView::refreshParagraph(SInt32 paragraph)
{
    TLOSAScriptModel* model = scriptModel();
    if (!model)
        return;
    LineGeometry geometry;
    if (paragraph < 0 || paragraph >= model->paragraphCount() || !geometryOf(paragraph, geometry)) {
        update();
        return;
    }
    const QRect bar = barRect();
    update(QRectF(bar.left(), geometry.statementBox.top() - 1, mBarWidth, geometry.statementBox.height() + 2).toAlignedRect());
}

// --- Mouse -------------------------------------------------------------------------------------------------------

void TLOSAScriptGutterView::mouseMoveEvent(QMouseEvent* event)
{
    if (mClickKind != kHitNothing) {
        trackTo(event->position(), event->modifiers());
        return;
    }
    TLOSAScriptTextView* view = textView();
    if (!view)
        return;
    if (barRect().contains(event->position().toPoint())) {
        const QPointF textPoint = pointToTextPoint(event->position());
        view->updateIndentationHightlights(QPointF(0, textPoint.y()));
    } else {
        view->clearIndentationHightlights();
    }
}

void TLOSAScriptGutterView::leaveEvent(QEvent* event)
{
    QVXVBarView::leaveEvent(event);
    if (TLOSAScriptTextView* view = textView())
        view->clearIndentationHightlights();
}

void TLOSAScriptGutterView::focusInEvent(QFocusEvent* event)
{
    QVXVBarView::focusInEvent(event);
    // The text view takes the keyboard.
    if (TLOSAScriptTextView* view = textView())
        view->setFocus(event->reason());
}

void TLOSAScriptGutterView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || mClickKind != kHitNothing) {
        QVXVBarView::mousePressEvent(event);
        return;
    }
    TLOSAScriptModel* model = scriptModel();
    TLOSAScriptTextView* view = textView();
    if (!model || !view)
        return;
    const Hit hit = pointToParagraph(event->position());
    if (hit.kind == kHitBreakpoint || (hit.kind >= kHitRuntimeError && hit.kind <= kHitWarning)) {
        mClickedPara = hit.paragraph;
        mClickKind = hit.kind;
        mClickStartBP = model->paragraphBP(hit.paragraph);
        mClickRect = hit.frame.adjusted(-kWidening, 0, kWidening, 0);
        mClickCancelled = false;
        // Modifier keys pressed or released while the button is held count too.
        qApp->installEventFilter(this);
        trackTo(event->position(), event->modifiers());
        return;
    }
    const QPointF textPoint = pointToTextPoint(event->position());
    if (view->pointInIndentationHightlight(QPointF(0, textPoint.y()))) {
        const int clicks = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
        view->selectIndentationHightlight(clicks);
    }
    resetTracking();
}

void TLOSAScriptGutterView::mouseReleaseEvent(QMouseEvent* event)
{
    if (mClickKind == kHitNothing || event->button() != Qt::LeftButton) {
        QVXVBarView::mouseReleaseEvent(event);
        return;
    }
    endTracking(event->position(), event->modifiers());
}

bool TLOSAScriptGutterView::eventFilter(QObject* watched, QEvent* event)
{
    if (mClickKind != kHitNothing && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta
            || key->key() == Qt::Key_Control) {
            trackTo(mLastMouse, key->modifiers());
            return true;
        }
    }
    return QVXVBarView::eventFilter(watched, event);
}

bool TLOSAScriptGutterView::trackedInside(QPointF point) const
{
    return mClickRect.contains(point);
}

void TLOSAScriptGutterView::trackTo(QPointF point, Qt::KeyboardModifiers modifiers)
{
    mLastMouse = point;
    mClickModifiers = modifiers;
    mClickInside = trackedInside(point);
    const bool held = ShiftOrOption(modifiers);
    const QImage* pressed = nullptr;
    const QImage* released = nullptr;
    switch (mClickKind) {
    case kHitBreakpoint:
        if (mClickStartBP == kParagraphNoBP) {
            pressed = &image(held ? QStringLiteral("TLTempBPSet") : QStringLiteral("TLBPSet"));
            released = &image(QStringLiteral("TLCanBeBP"));
        } else if (mClickStartBP == kParagraphBP) {
            pressed = &image(held ? QStringLiteral("TLTempBPSet") : QStringLiteral("TLCanBeBP"));
            released = &image(QStringLiteral("TLBPSet"));
        } else {
            pressed = &image(QStringLiteral("TLCanBeBP"));
            released = &image(QStringLiteral("TLTempBPSet"));
        }
        break;
    case kHitRuntimeError:
        pressed = &image(QStringLiteral("TLClickedLine"));
        released = &image(QStringLiteral("TLErrorLine"));
        break;
    case kHitCompileError:
        pressed = &image(QStringLiteral("TLError2LineClicked"));
        released = &image(QStringLiteral("TLError2Line"));
        break;
    case kHitWarning:
        pressed = &image(QStringLiteral("TLWarningLineClicked"));
        released = &image(QStringLiteral("TLWarningLine"));
        break;
    default:
        return;
    }
    mClickImage = mClickInside ? pressed : released;
    refreshParagraph(mClickedPara);
}

void TLOSAScriptGutterView::endTracking(QPointF point, Qt::KeyboardModifiers modifiers)
{
    trackTo(point, modifiers);
    qApp->removeEventFilter(this);
    const SInt32 paragraph = mClickedPara;
    const int kind = mClickKind;
    const bool inside = mClickInside;
    const SInt32 startBP = mClickStartBP;
    const Qt::KeyboardModifiers held = mClickModifiers;
    const bool cancelled = mClickCancelled;
    resetTracking();
    refreshParagraph(paragraph);
    TLOSAScriptModel* model = scriptModel();
    if (!inside || !model || cancelled)
        return;
    if (kind == kHitBreakpoint) {
        // The line may have gone while the button was held.
        if (paragraph >= model->paragraphCount() || !model->paragraphCanBeBP(paragraph)
            || model->paragraphBP(paragraph) != startBP)
            return;
        SInt32 outcome = kParagraphNoBP;
        if (startBP == kParagraphNoBP)
            outcome = ShiftOrOption(held) ? kParagraphTempBP : kParagraphBP;
        else if (startBP == kParagraphBP)
            outcome = ShiftOrOption(held) ? kParagraphTempBP : kParagraphNoBP;
        model->setParagraphBP(paragraph, outcome);
        if (outcome == kParagraphTempBP && (held & Qt::ShiftModifier))
            TLTryToPerform(this, (held & Qt::AltModifier) ? QStringLiteral("doTrace:") : QStringLiteral("doExecute:"), this);
    } else if (TLOSAScriptTextView* view = textView()) {
        TLTryToPerform(view, QStringLiteral("doShowScriptError:"), this);
    }
}

void TLOSAScriptGutterView::resetTracking()
{
    mClickKind = kHitNothing;
    mClickedPara = -1;
    mClickImage = nullptr;
    mClickInside = false;
}

#include "moc_TLOSAScriptGutterView.cpp"
