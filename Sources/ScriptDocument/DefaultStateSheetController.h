#pragma once
// The sheet that asks which parts of a script document new documents are to start from: the
// window's size and state always, and as chosen the script text, the description, the
// libraries and the watch expressions. A window-modal dialog on the document's window; it
// ends with 1 for OK (the document then writes its defaults) and 0 for Cancel, and deletes
// itself when it has ended. It ends as with Cancel when the application terminates.
#include <QDialog>
#include <QPointer>

class QCheckBox;
class ScriptDocument;

class DefaultStateSheetController : public QDialog {
    Q_OBJECT
public:
    // Shows the sheet on `window` for `document`; null when either is missing.
    static DefaultStateSheetController* showSheet(QWidget* window, ScriptDocument* document);
    // The sheet attached to `window`, or null.
    static DefaultStateSheetController* attachedTo(QWidget* window);

    QCheckBox* sizeAndStateBox() const { return mSizeAndState; }
    QCheckBox* contentsBox() const { return mContents; }
    QCheckBox* descriptionBox() const { return mDescription; }
    QCheckBox* librariesBox() const { return mLibraries; }
    QCheckBox* expressionsBox() const { return mExpressions; }

public slots:
    void doOK(QObject* sender = nullptr);
    void doCancel(QObject* sender = nullptr);
    void doHelp(QObject* sender = nullptr);

private:
    DefaultStateSheetController(QWidget* window, ScriptDocument* document);
    void sheetDidEnd(int returnCode);

    QCheckBox* mSizeAndState = nullptr;
    QCheckBox* mDescription = nullptr;
    QCheckBox* mContents = nullptr;
    QCheckBox* mLibraries = nullptr;
    QCheckBox* mExpressions = nullptr;
    QPointer<ScriptDocument> mDocument;
};
