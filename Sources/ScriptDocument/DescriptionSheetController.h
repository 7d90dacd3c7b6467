#pragma once
// The sheet that edits a script document's description: the rich text a script file keeps
// with the script (an applet shows it on its startup screen), whether its rulers are shown and
// whether the applet shows its startup screen. A window-modal dialog on the document's window;
// it ends with 1 for OK (the document takes the edits) and 0 for Cancel, and deletes itself
// when it has ended. Its text keeps an undo history of its own, apart from the window's, and
// it ends as with OK when the application terminates, so that edits are not lost.
#include <QDialog>
#include <QPointer>
#include <QTextEdit>

class QCheckBox;
class QPushButton;
class QWidget;
class ScriptDocumentBase;
class DescriptionSheetController;

// The description's editor: Enter (the keypad's) confirms the sheet, Escape cancels it,
// Return breaks the line. Rich text pasted from another program keeps its pictures' places,
// but a picture is never read from the file its markup names: each shows as the broken-image
// mark.
class DescriptionTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit DescriptionTextView(QWidget* parent = nullptr) : QTextEdit(parent) {}
    void setController(DescriptionSheetController* controller) { mController = controller; }

public slots:
    void undo(QObject* sender = nullptr);
    void redo(QObject* sender = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<DescriptionSheetController> mController;
};

class DescriptionSheetController : public QDialog {
    Q_OBJECT
public:
    // Shows the sheet on `window` for `document`; null when either is missing or the window
    // already has one.
    static DescriptionSheetController* showSheet(QWidget* window, ScriptDocumentBase* document);
    // The sheet attached to `window`, or null.
    static DescriptionSheetController* attachedTo(QWidget* window);

    DescriptionTextView* textView() const { return mText; }
    QCheckBox* rulersBox() const { return mShowRulers; }
    QCheckBox* startupBox() const { return mShowDescription; }
    // The row of formatting controls that the rulers setting shows or hides.
    QWidget* ruler() const { return mRuler; }

public slots:
    void doOK(QObject* sender = nullptr);
    void doCancel(QObject* sender = nullptr);
    void doToggleRulers(QObject* sender = nullptr);
    void doHelp(QObject* sender = nullptr);

private:
    DescriptionSheetController(QWidget* window, ScriptDocumentBase* document);
    // Loads the document's description into the editor, as unedited text.
    void loadDescription();
    void scriptDescriptionDidChange(const void* document);
    void sheetDidEnd(int returnCode);

    DescriptionTextView* mText = nullptr;
    QWidget* mRuler = nullptr;
    QPushButton* mCancelButton = nullptr;
    QPushButton* mOKButton = nullptr;
    QCheckBox* mShowRulers = nullptr;
    QCheckBox* mShowDescription = nullptr;
    QPointer<ScriptDocumentBase> mDocument;
    bool mEnded = false;
};
