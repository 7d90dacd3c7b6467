#pragma once
// The About panel: the program's name, version and a line on what it is. There is at most one;
// closing its window lets it go, and the next request builds it again, centred.
#include <QObject>
#include <QPointer>

class QWidget;

class AboutPanelController : public QObject {
    Q_OBJECT
public:
    // The one controller, made (and its window centred) on first use.
    static AboutPanelController* instance();
    // Whether it exists now.
    static bool hasInstance();

    ~AboutPanelController() override;

    QWidget* window() const { return m_window; }
    // Brings the panel to the front as key window.
    void show();

private:
    AboutPanelController();

    QPointer<QWidget> m_window;
};
