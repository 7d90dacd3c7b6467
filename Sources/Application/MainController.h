#pragma once
// The program's application controller: it builds the main menu and opens the first window.
#include "Application/QVXMainController.h"

#include <QPointer>

#include "Application/QVXWindow.h"

class MainController : public QVXMainController {
    Q_OBJECT
public:
    explicit MainController(QObject* parent = nullptr);

    // Builds the App, File, Edit, Window and Help menus.
    void buildMainMenu();
    QVXWindow* firstWindow() const { return m_firstWindow; }

public slots:
    void applicationWillFinishLaunching(QObject* sender) override;
    virtual void applicationDidFinishLaunching(QObject* sender);
    void orderFrontStandardAboutPanel(QObject* sender);

private:
    QPointer<QVXWindow> m_firstWindow;
};
