#pragma once
// The demo's application controller: Traceleaf's menus, then a window for each family of the
// framework's views, cascaded, one of them with a sheet, and a document that opens edited.
// With a screenshot path, it saves a picture of the screen once the windows are up and quits.
#include "Application/MainController.h"

class DemoController : public MainController {
    Q_OBJECT
public:
    explicit DemoController(const QString& screenshotPath, QObject* parent = nullptr);

    void applicationDidFinishLaunching(QObject* sender) override;

private:
    void takeScreenshot();

    QString m_screenshotPath;
};
