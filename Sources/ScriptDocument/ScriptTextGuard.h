#pragma once
// The guard of a script document's text while a script runs: the editor model refuses edits,
// and a key that would edit the text asks whether to stop the run. The run control owns one
// and switches it on and off with the run state.
#include <QObject>

class QEvent;
class ScriptDocumentBase;

class ScriptTextGuard : public QObject {
public:
    explicit ScriptTextGuard(ScriptDocumentBase& document);

    // On while a run lasts; off gives the text back the editability it had before.
    void guardText(bool running);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askToStopForEdit();

    ScriptDocumentBase& m_document;
    bool m_guardingText = false;
    bool m_editableBeforeRun = true;
    bool m_askingToStop = false;
};
