#pragma once
// The panel that lists the names a compile found defined twice (by a library and by the
// script or an earlier library) and asks whether to go on with the first definitions.
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptLibraries.h"

#include "Foundation/ObserverRegistrations.h"

#include <QDialog>

class QTableWidget;

class LibraryDuplicatesSheetController : public QDialog {
    Q_OBJECT
public:
    // Shows the list application-modal; true for OK (keep the first definitions), false for
    // Cancel. The application's termination answers Cancel, and so does a request whose sender
    // waits for its reply (the user cannot be asked then: the request is refused with the
    // panel's question).
    static bool showPaneForDocument(ScriptDocumentBase* document, const ScriptLibraries::DuplicateList& duplicates);

    QTableWidget* duplicatesView() const { return mDuplicatesView; }
    // What the panel asks.
    static QString question();

private:
    LibraryDuplicatesSheetController(ScriptDocumentBase* document, const ScriptLibraries::DuplicateList& duplicates);

    QTableWidget* mDuplicatesView = nullptr;
    ScriptLibraries::DuplicateList mDuplicates;
    // The program's termination answers Cancel while the panel is up.
    Foundation::ObserverRegistrations mObservations{this};
};
