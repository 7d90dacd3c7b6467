#pragma once
// ResultView: the value view of a script document's result pane. It shows the last run's
// result (the document keeps the value), adds "Show Result in Viewer" to its action menu,
// keeps its strip of controls above the value while the pane is resized (a pane too short
// for both gives the value the whole pane), and hands the keyboard focus back to the script's
// text rather than taking it.

#include "ValueView.h"

class ResultView : public ValueView {
    Q_OBJECT
public:
    explicit ResultView(QWidget* parent = nullptr);

    QString viewNibName() const override { return QStringLiteral("ResultValueView"); }
    QString emptyString() const override;
    void noResponderAvailable() override;
    // The height of the strip above the pages, measured at set-up.
    int tabsYPos() const { return mTabsYPos; }
    // Whether the strip is shown (a pane too short for it shows only the value).
    bool stripShown() const;

public slots:
    void doShowResultInViewer(QObject* sender);
    void doOpenSelection(QObject* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int mTabsYPos = 0;
};
