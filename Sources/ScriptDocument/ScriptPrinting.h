#pragma once
// The printing of a script document: its page setup (kept for the document's life, not saved)
// and the print of its script, the description first, as a sheet of the document's window.
#include <QVariantMap>

class ScriptDocumentBase;

class ScriptPrinting {
public:
    explicit ScriptPrinting(ScriptDocumentBase& document);

    // File ▸ Page Setup…: the paper, orientation and margins this script prints with.
    void runPageLayout();
    // Prints the script; a job that fails says why on a sheet, a cancelled one says nothing.
    void printShowingPrintPanel(bool showPanels);

private:
    ScriptDocumentBase& m_document;
    // The page setup chosen for this script (a print info's dictionary form); empty until the
    // user chooses one, when the script prints with the shared paper and the script margins.
    QVariantMap m_pageSetup;
};
