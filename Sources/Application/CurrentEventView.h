#pragma once
// The event bar: an 18-point bar at the top of a script window's editor area that shows, as
// source text in small gray type, the Apple event with which the script document runs its
// script. It is hidden whenever there is no such event; its visibility is never stored. The
// text field is made with the first non-empty text and kept for the view's life.
#include "Views/BarViews/QVXHBarView.h"

class QLabel;

class CurrentEventView : public QVXHBarView {
    Q_OBJECT
public:
    explicit CurrentEventView(QWidget* parent = nullptr);

    QString barDefaultsKey() const override { return {}; }
    bool isInitiallyVisible() const override { return false; }
    bool positionBarAtTop() const override { return true; }
    double barHeight() const override { return 18; }

    // Shows `text` in the bar (a null or empty text hides the bar).
    void setCurrentEvent(const QString& text);
    // The field's text; null while there is no field.
    QString currentEvent() const;
    void setBarVisible(bool visible) override;

    // The field that shows the event (null until the first non-empty text).
    QLabel* eventField() const { return mCurrentEventView; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void layOutField();

    QLabel* mCurrentEventView = nullptr;
};
