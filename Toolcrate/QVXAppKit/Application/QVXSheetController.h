#pragma once
// Runs a small dialog from an interface file as a sheet on a window, without a controller
// class of its own: the file's controls are reached through ten general outlets, OK ends
// with 1 and Cancel with 0, and the result goes to the caller's continuation together with
// the controller. A sheet still up when the application terminates is cancelled first.
//
// Controllers are shared: the caller may drop its reference once the sheet is up; the shown
// sheet keeps its controller alive until it has ended.
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include <QDialog>
#include <QWidget>

class QVXSheetController : public QObject, public std::enable_shared_from_this<QVXSheetController> {
    Q_OBJECT
public:
    using DidEnd = std::function<void(QVXSheetController& controller, int returnCode)>;

    // A plain controller for the named interface file (whatever class asks).
    static std::shared_ptr<QVXSheetController> controllerWithNib(const QString& nibName);

    // Loads the interface file with the controller as owner; the file must connect the
    // sheet outlet (setSheet).
    explicit QVXSheetController(const QString& nibName);
    ~QVXSheetController() override;

    QDialog* sheet() const { return m_sheet; }
    // The outlets the interface file connects (1 to 10).
    QWidget* view(int number) const;
    void setSheet(QDialog* sheet);
    void setView(int number, QWidget* view);

    bool isShown() const { return m_shown; }

    // Shows the sheet on `parent`; `didEnd` hears the controller and the return code once.
    void showSheet(QWidget* parent, DidEnd didEnd);

public slots:
    virtual void doOK(QObject* sender);
    virtual void doCancel(QObject* sender);

protected:
    // The end of the sheet: hides it, tells the continuation, and lets the controller go.
    // An override takes over the whole ending.
    virtual void sheetDidEnd(QDialog* sheet, int returnCode);
    // The clean-up an overriding sheetDidEnd must do too.
    void finishSheet();

private:
    void applicationTerminating();

    QPointer<QDialog> m_sheet;
    std::array<QPointer<QWidget>, 10> m_views;
    DidEnd m_didEnd;
    std::shared_ptr<QVXSheetController> m_keepAlive;
    bool m_shown = false;
};
