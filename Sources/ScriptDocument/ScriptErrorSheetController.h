#pragma once
// The error sheet of a script document: the last error of its script (a syntax error of a
// check, or the error that ended a run) with its number and message, and for run-time errors
// the partial result, the offending object, the application and the expected type, each in a
// tab of its own as a value outline. A window-modal dialog on the document's window; it ends
// with 1 for OK and 0 for Save As Text (shown only for errors raised while saving), and it
// deletes itself when it has ended. It ends as with OK when the application terminates.
#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTabWidget;
class QTextEdit;
class ScriptDocumentBase;

class ScriptErrorSheetController : public QDialog {
    Q_OBJECT
public:
    // Fills the sheet from the document's last error and shows it on `window`. With `mayWait`,
    // while none of the program's windows is active (the user works in another program), the
    // sheet comes only when the window is next activated, and the window asks for attention.
    static ScriptErrorSheetController* showSheet(QWidget* window, ScriptDocumentBase* document, bool saving,
                                                 bool showLeaks, bool mayWait = false);
    // The sheet attached to `window`, or null.
    static ScriptErrorSheetController* attachedTo(QWidget* window);
    ~ScriptErrorSheetController() override;

    QLabel* titleField() const { return mTitle; }
    QLabel* numberField() const { return mNumber; }
    QTextEdit* messageView() const { return mMessage; }
    QPushButton* saveAsTextButton() const { return mSaveAsText; }
    QTabWidget* valueTabs() const { return mTabs; }

public slots:
    void doOK(QObject* sender = nullptr);
    void doSaveAsText(QObject* sender = nullptr);
    void doHelp(QObject* sender = nullptr);
    // Escape and the window's close button dismiss the sheet as OK does: only the button
    // saves as text.
    void reject() override;

private:
    ScriptErrorSheetController(QWidget* window, ScriptDocumentBase* document, bool runtime, bool showLeaks);
    void sheetDidEnd(int returnCode);

    QLabel* mTitle = nullptr;
    QLabel* mNumber = nullptr;
    QTextEdit* mMessage = nullptr;
    QPushButton* mSaveAsText = nullptr;
    QTabWidget* mTabs = nullptr;
    bool mShowLeaks = false;
    QPointer<ScriptDocumentBase> mDocument;
};
