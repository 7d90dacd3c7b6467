#pragma once
// The view of a dictionary pane's pages: rich text from the stylesheet's HTML.
//
// A load finishes on the next turn of the event loop and then reports loadFinished, so the
// pane can still read the outgoing page's scroll offsets after asking for a new page. Links are
// never followed by the view itself: a click reports linkClicked. A page loads only the files
// of the stylesheet bundle of its base URL, by the rule for bundle files; any other picture
// is the broken-image mark, at once, and nothing is fetched from the network. Pages have no context menu. A link can be dragged out of the page
// (into a script, which writes the linked entry).
#include <QTextBrowser>
#include <QUrl>

class DictionaryPageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit DictionaryPageView(QWidget* parent = nullptr);

    // Shows HTML (UTF-8) once the event loop turns; `baseUrl` is the stylesheet file's URL, or
    // empty for pages that refer to nothing.
    void loadHTML(const QByteArray& html, const QUrl& baseUrl);
    void loadHTMLString(const QString& html, const QUrl& baseUrl = QUrl());
    // Moves to an anchor of the current page ("#name").
    void goToAnchor(const QString& anchor);
    bool isLoading() const { return mLoading; }
    // The shown page's text (for tests and for the diagnostics command).
    QString pageText() const { return toPlainText(); }

    // The scroll offsets as "x,y", and moving to such offsets (malformed text moves to 0,0).
    QString scrollPosition() const;
    void setScrollPosition(const QString& position);

    // Text size, as a multiplier of the default size.
    double textSizeMultiplier() const { return mMultiplier; }
    void setTextSizeMultiplier(double multiplier);
    bool canMakeTextSmaller() const;
    bool canMakeTextLarger() const;
    void makeTextSmaller();
    void makeTextLarger();

    // Pages one screen down or up.
    void scrollPageDown();
    void scrollPageUp();

    QVariant loadResource(int type, const QUrl& name) override;

    // The text of the link at a point of the viewport (its title), empty when no link is there.
    QString linkTitleAt(const QPoint& point) const;

signals:
    void loadFinished();
    void linkClicked(const QUrl& url);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A link pressed and moved is dragged out: its URL with its title, and the title as text.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void finishLoad();
    void dragLink(const QString& url, const QString& title);

    QPoint mPressPoint;
    QString mPressedLink;

    QByteArray mPendingHTML;
    QUrl mPendingBase;
    QUrl mBase;
    bool mLoading = false;
    int mGeneration = 0;
    double mMultiplier = 1.0;
    qreal mBasePointSize = 0;
};
