#pragma once
// TLOSAScriptDropTask: what happens to files dropped on a script's text. A sheet on the
// script window ("TLOSADroppedFiles") asks what to insert at the drop point, by choice:
//
//   0 run the script's open handler with the files (a stopped script with an open handler)
//   1 a tell block for the application (one application file)
//   2 aliases, 3 POSIX paths, 4 HFS paths, 5 Finder references (always)
//   6 the source of the script (one script file)
//   7 open the dictionary of the application or scripting addition (one such file)
//   8 the files' display names
//
// One file gives one value, several a list. The last path style is remembered in
// "DefaultDropPathStyle" (2-6, 8) and "DefaultDropPathFallbackStyle" (never 6) for the next
// drop. Any failure while preparing the sheet shows no sheet; any failure while carrying a
// choice out inserts nothing. One task per drop, held by shared pointer until its sheet ends.

#include "Application/QVXSheetController.h"

#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;
class TLOSAScriptTextView;

class TLOSAScriptDropTask : public QVXSheetController {
    Q_OBJECT
public:
    enum Choice : int {
        kRunOpenHandler = 0,
        kTellBlock = 1,
        kAlias = 2,
        kPOSIXPath = 3,
        kHFSPath = 4,
        kFinderReference = 5,
        kScriptSource = 6,
        kOpenDictionary = 7,
        kDisplayName = 8,
    };

    TLOSAScriptDropTask(TLOSAScriptTextView* editor, const QStringList& files, int location);

    // Prepares the choices and shows the sheet on the editor's window; nothing when the first
    // file cannot be read.
    void performDrop(QObject* sender);

    // The sheet as it stands (for the window's user and for tests).
    bool isChoiceEnabled(int tag) const;
    int selectedChoice() const;
    void selectChoice(int tag);
    QString okTitle() const;
    const QStringList& files() const { return mFiles; }

public slots:
    void doChange(QObject* sender = nullptr);
    void doHelp(QObject* sender = nullptr);

protected:
    void sheetDidEnd(QDialog* sheet, int returnCode) override;

private:
    void carryOut(int tag);
    void insertPathValues(int tag);

    QPointer<TLOSAScriptTextView> mEditor;
    QStringList mFiles;
    int mLocation = -1;
    QPointer<QButtonGroup> mOptions;
    QPointer<QAbstractButton> mOKButton;
};
