#pragma once
// The base of window controllers that load their own interface file and may print: a
// subclass names its interface in windowNibName and becomes printable by declaring
// `Q_INVOKABLE void printShowingPrintPanel(bool showPanels)`. Print, Page Setup and the
// print toolbar item are enabled only for printable directors.
#include "AppKit/PrintInfo.h"
#include "AppKit/WindowController.h"

#include <functional>
#include <optional>

namespace AppKit {
class PrintOperation;
}

class QVXDirector : public AppKit::WindowController {
    Q_OBJECT
public:
    explicit QVXDirector(QObject* owner = nullptr);

    // Loads the interface file now; false when it gives no window. Call once after
    // construction (the subclass's windowNibName is known only then).
    bool init();

    // Must be overridden: the base raises a contract failure.
    QString windowNibName() const override;
    virtual void awakeFromNib() {}

    bool isPrintable() const;
    // Runs the operation as a sheet on the window, when printable; `didRun` hears whether it
    // printed. Not printable: nothing happens and `didRun` is not called.
    void runModalPrintOperation(AppKit::PrintOperation* operation, std::function<void(bool success)> didRun);
    // The end of page setup: OK (1) makes the edited copy the director's print info.
    void pageLayoutDidEnd(int returnCode, const AppKit::PrintInfo& printInfo);

    // The director's print info, or the shared one while it has none of its own.
    AppKit::PrintInfo printInfo() const;
    void setPrintInfo(const AppKit::PrintInfo& printInfo) { m_printInfo = printInfo; }
    bool hasPrintInfo() const { return m_printInfo.has_value(); }

    bool validateMenuItem(AppKit::ValidatedItem& item) override;
    bool validateUserInterfaceItem(AppKit::ValidatedItem& item) override;
    bool validateToolbarItem(AppKit::ValidatedItem& item) override;

public slots:
    void printDocument(QObject* sender);
    void runPageLayout(QObject* sender);

protected:
    void windowDidLoad() override { awakeFromNib(); }

private:
    std::optional<AppKit::PrintInfo> m_printInfo;
};
