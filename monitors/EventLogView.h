#pragma once
// EventLogView: the read-only log of one script document's runs. It records a start line,
// every Apple event the script sends (as script source rendered by the document's scripting
// component, or in the Apple Event Manager's print form), the replies, the comments of the
// script's `log` command, tell and end-tell lines whenever the target application changes, and
// a stop line. The document drives it from the main thread, holding the scripting lock, since
// rendering calls the component.
//
// Each logged event and reply carries the source offset of the statement that sent it as the
// character property kSourceOffsetProperty; "Go to Source" in the context menu selects that
// statement in the document's editor. The log keeps at most kMaximumLogLength characters:
// when it grows past that, its oldest lines are dropped.
//
// The text lives in an EventLogText, mostly compressed; the view lays out only the lines in
// sight (a text document would keep dozens of bytes for every character of a long log).
// Assistive technologies read it as a list with one item for each line
// (EventLogView_Accessibility.cpp).

#include "MacToolboxLib/CAEDesc.h"

#include "AppKit/Validation.h"

#include "services/AttributedString.h"

#include "EventLogText.h"
#include "QVXTextEditor/TextDisplayOptions.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTextDocument>
#include <QTextFormat>
#include <QHash>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <vector>

class COSAComponent;
class QMenu;
class TLOSAScriptView;

// What the log asks of the script document whose runs it records.
class EventLogDocument {
public:
    virtual ~EventLogDocument() = default;
    // The document's script editor, for Go to Source (null when it has none).
    virtual TLOSAScriptView* editorView() const = 0;
    // The document's window, brought to the front by Go to Source.
    virtual QWidget* documentWindow() const = 0;
};

class EventLogView : public QAbstractScrollArea, public AppKit::ItemValidation, public TextDisplayOptionsView {
    Q_OBJECT
public:
    // The character property ("kSourceOffsetAttribute") holding a logged entry's source offset.
    static constexpr int kSourceOffsetProperty = QTextFormat::UserProperty + 0x51;
    static constexpr qsizetype kMaximumLogLength = 2 * 1024 * 1024;

    enum Format { kSourceFormat = 0, kAlternateSourceFormat = 1, kPrintFormat = 2 };
    enum Logging { kLogNothing = 0, kLogComments = 1, kLogEvents = 2, kLogReplies = 3 };

    explicit EventLogView(QWidget* parent = nullptr);
    ~EventLogView() override;

    void setDocument(EventLogDocument* document) { mDocument = document; }
    EventLogDocument* scriptDocument() const { return mDocument; }

    void startLogging() { mLoggingStopped = false; }
    void stopLogging() { mLoggingStopped = true; }
    bool loggingStopped() const { return mLoggingStopped; }
    int format() const { return mFormat; }
    void setFormat(int format) { mFormat = format; }
    int logging() const { return mLogging; }
    void setLogging(int logging) { mLogging = logging; }
    bool appendLog() const { return mAppendLog; }
    void setAppendLog(bool append) { mAppendLog = append; }
    // Pretty printing applies to the entries logged from then on; the other options redraw
    // the log.
    TextDisplayOptions displayOptions() const override { return mDisplay; }
    void setDisplayOptions(const TextDisplayOptions& options) override;
    bool prettyPrint() const { return mDisplay.prettyPrint; }
    void setPrettyPrint(bool pretty) { mDisplay.prettyPrint = pretty; }
    bool wrapLines() const { return mDisplay.wrapLines; }
    void setWrapLines(bool wrap) { setDisplayOption(&TextDisplayOptions::wrapLines, wrap); }
    bool showInvisibles() const { return mDisplay.showInvisibles; }
    void setShowInvisibles(bool show) { setDisplayOption(&TextDisplayOptions::showInvisibles, show); }
    bool showSpaces() const { return mDisplay.showSpaces; }
    void setShowSpaces(bool show) { setDisplayOption(&TextDisplayOptions::showSpaces, show); }
    bool showTabStops() const { return mDisplay.showTabStops; }
    void setShowTabStops(bool show) { setDisplayOption(&TextDisplayOptions::showTabStops, show); }
    // Whether a tell block is open (the last event went to another application).
    bool insideTellBlock() const;

    void clearLog();
    void scrollToTheEnd();

    // The logging operations. Those that throw pass Apple Event Manager and component
    // statuses on as `long`.
    void scriptStarted(const CAEDescReader& event, const COSAComponent& component);
    void logEvent(const CAEDescReader& event, const COSAComponent& component, long offset);
    void logReply(const CAEDescReader& reply, const COSAComponent& component, long offset);
    void scriptStopped(const COSAComponent& component);
    // One descriptor as one log entry, ended by a line end.
    void displayEvent(const CAEDescReader& desc, bool indent, bool prettyPrint, const COSAComponent& component,
                      long offset);
    void displayComment(const CAEDescReader& desc, bool indent, const COSAComponent& component, long offset)
    {
        displayEvent(desc, indent, false, component, offset);
    }

    QVariantMap saveState() const;
    void restoreState(const QVariantMap& state);

    // The text view's menu with "Go to Source" first, enabled over a logged entry at `pos`.
    QMenu* menuForPosition(const QPoint& pos);
    // The source offset the character at `index` carries; -1 when none.
    long sourceOffsetAt(qsizetype index) const;

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

    void appendString(const QString& text);
    void appendAttributedString(const AttributedString& text, long offset);

    // --- The text and its display (EventLogView_Display.cpp) ---
    const EventLogText& logText() const { return mText; }
    qsizetype characterCount() const { return mText.length(); }
    QString toPlainText() const { return mText.toPlainText(); }
    // The selection, from its anchor to the position it was extended to.
    qsizetype selectionStart() const { return std::min(mAnchor, mPosition); }
    qsizetype selectionEnd() const { return std::max(mAnchor, mPosition); }
    void setSelection(qsizetype anchor, qsizetype position);
    QString selectedText() const;
    // Selects the next occurrence of `what` after the selection (before it, with
    // FindBackward) and brings it into view; false when there is none.
    bool find(const QString& what, QTextDocument::FindFlags options = {});
    // The text position under a point of the viewport, and the caret rectangle of a position
    // in viewport coordinates.
    qsizetype positionAt(const QPoint& point) const;
    QRect positionRect(qsizetype position) const;
    void ensurePositionVisible(qsizetype position);
    // The whole log as a styled document, for printing.
    std::unique_ptr<QTextDocument> printDocument() const;
    // Where a line of the text is drawn, in viewport coordinates; empty while it is out of
    // sight.
    QRect lineRect(qsizetype line) const;

public slots:
    // Edit > Copy and Select All reach the log by these names.
    void copy();
    void selectAll();
    void doGotoSource(QObject* sender);
    void doClearLog(QObject* sender);
    void doTogglePrettyPrint(QObject* sender);
    void doToggleAppendLog(QObject* sender);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // --- The text and its display (EventLogView_Display.cpp) ---
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Lets assistive technologies read the log as a list of lines (once for all views).
    static void installAccessibility();
    void logWithTargetTracking(const CAEDescReader& event, const COSAComponent& component, long offset);
    void renderTellEvent(AEEventID id, const AEDesc* target, const COSAComponent& component);
    AttributedString SourceOf(const CAEDescReader& desc, const COSAComponent& component, long mode) const;
    void appendReply(const CAEDescReader& reply, const COSAComponent& component, long offset);
    void appendErrorLine(const CAEDescReader& reply, const COSAComponent& component, const QString& prefix);
    void trimToLimit();

    // --- The text and its display (EventLogView_Display.cpp) ---
    static constexpr qreal kMargin = 4;
    QTextOption lineOption() const;
    // The laid-out line (by its number in the text), made when not in the cache; the caller
    // holds it while it makes others (which may empty the cache).
    std::shared_ptr<QTextLayout> layoutOf(qsizetype line) const;
    qreal heightOf(qsizetype line) const;
    void forgetLayouts();
    // The lines at the end that fit in the viewport, and the scroll bars set from them.
    qsizetype linesFittingAbove(qsizetype lastLine) const;
    void updateScrollBars();
    void textChanged();
    qsizetype topLine() const;
    QPoint lineOrigin(qsizetype line) const;

    EventLogText mText;
    qsizetype mAnchor = 0;
    qsizetype mPosition = 0;
    // Pretty printing, wrapped lines and the drawn invisibles of the log's text.
    TextDisplayOptions mDisplay;
    bool mSelecting = false;
    mutable QHash<qint64, std::shared_ptr<QTextLayout>> mLayouts;
    mutable qreal mWidestLine = 0;
    QTimer mGeometryTimer;
    // What the scroll bars were last set from: nothing to do while it stays the same.
    struct ScrollBasis {
        qint64 firstLine = -1;
        qsizetype lines = -1, length = -1, longest = -1;
        QSize viewport;
        qreal widest = -1;
        bool operator==(const ScrollBasis&) const = default;
    };
    ScrollBasis mScrollBasis;

    // Drawing while entries pour in: the log is drawn at once after a quiet spell, and at most
    // every kRedrawInterval milliseconds while entries keep coming, so that a script sending
    // thousands of events a second spends its time on them, not on redrawing the window.
    static constexpr int kRedrawInterval = 50;
    void holdRedraws();
    void redrawHeld();
    QTimer mRedrawTimer;

    // The source form of what was logged lately, by everything its rendering reads: a loop
    // sends the same event again and again, and each rendering by the component looks the
    // target application up anew. Kept for one run, at most kMostRendered entries.
    static constexpr int kMostRendered = 256;
    AttributedString renderedSource(const CAEDescReader& desc, const COSAComponent& component, long mode,
                                    bool setTarget);
    QHash<QByteArray, AttributedString> mRendered;

    int mFormat = kSourceFormat;
    int mLogging = kLogReplies;
    bool mLoggingStopped = false;
    bool mAppendLog = true;
    CAEDesc mLastTarget;
    UInt32 mLastTargetChecksum = 0;
    // The target the last event was addressed to, the program itself included: what events
    // and replies are written against.
    CAEDesc mRenderTarget;
    EventLogDocument* mDocument = nullptr;

    // --- Styles of the latest runs: the log's style for the attributes and source offset of a
    // run, found among the last few used before a key is made for it (EventLogView.cpp) ---
    static constexpr size_t kMostRecentStyles = 16;
    struct RecentStyle {
        QVariantMap attributes;
        long offset = -1;
        int style = 0;
    };
    int styleOf(const QVariantMap& attributes, long offset);
    std::vector<RecentStyle> mRecentStyles;
};
