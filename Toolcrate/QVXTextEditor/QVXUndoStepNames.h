#pragma once
// The names of a text's undo steps, for the Edit menu's Undo and Redo items ("Undo Change
// Case"). The editor underneath keeps one undo stack per document, shared by every view that
// shows the document, and names none of its steps. The views of one document share one record
// of names that follows that stack: a hidden editor on the document (its own, or one the
// document's owner keeps there, see hearThrough) hears where each step begins and each step
// taken back or done again, whichever view (or the script's model) made the change. A command names the step it has just made.
//
// Steps made before the record existed have no names; the record counts the steps taken back
// past what it knows, so names never slide onto steps they were not given to.

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include <Qsci/qsciscintillabase.h>

class QVXUndoStepNames {
public:
    // The record of the document the editor shows now, made when the document has none yet;
    // the editor holds it until it lets go (letGo).
    static std::shared_ptr<QVXUndoStepNames> forEditor(QsciScintillaBase* editor);
    // Lets a hidden editor that a document's owner keeps on the document for as long as it
    // lives hear for the document's record, instead of a hidden editor of the record's own:
    // every editor on a document does its share for each change of it, so each one more makes
    // every edit, and the undo of a step of thousands of them, dearer. The editor's notices of
    // the first change of a step and the last change of an undo or redo (kNotices) are turned
    // on here, and are to stay on.
    static void hearThrough(QsciScintillaBase* editor);
    static constexpr long kNotices = QsciScintillaBase::SC_STARTACTION | QsciScintillaBase::SC_LASTSTEPINUNDOREDO;
    // A step the program opened without first changing the text (it began with an action of
    // its own, which the editor does not announce) in the document the editor shows; nothing
    // when the document has no record.
    static void stepBegunIn(QsciScintillaBase* editor);
    // Empties the undo history of the document the editor shows, with the names of its
    // steps: a text just read from a file starts with nothing to take back.
    static void emptyHistoryOf(QsciScintillaBase* editor);
    ~QVXUndoStepNames();

    // The editor no longer holds the record (it goes, or shows another document). The hidden
    // editor that follows the document lives inside one of the editors that hold the record,
    // as a hidden child: it moves to another of them, so it goes with the last.
    void letGo(QsciScintillaBase* editor);
    // The document the record follows (the editor's document pointer).
    void* document() const { return mDocument; }
    // Names the step made last: the one Undo takes back now.
    void nameLastStep(const QString& name);
    // The names of the step Undo would take back and of the one Redo would do again; empty
    // when it has none.
    QString undoName() const;
    QString redoName() const;

private:
    QVXUndoStepNames(void* document, QsciScintillaBase* editor);
    // Hears the document through a hidden editor of the record's own, a child of `parent`.
    void watchWithOwnEditor(QsciScintillaBase* parent);
    // Hears the document through the editor its owner keeps on it (hearThrough).
    void listenTo(QsciScintillaBase* editor);
    void heard(int type);
    void stepBegun();
    void stepUndone();
    void stepRedone();

    void* mDocument;
    QPointer<QsciScintillaBase> mWatcher;
    QMetaObject::Connection mHeard;
    QMetaObject::Connection mEarGone;
    std::vector<QPointer<QsciScintillaBase>> mHolders;
    // The known steps from the oldest; mNext is where the next step goes, so the step Undo
    // takes back is mNext - 1. Below 0 when steps older than the record were taken back.
    std::vector<QString> mNames;
    long mNext = 0;
};
