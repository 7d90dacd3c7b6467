#pragma once
// The library scripts of a script document: the list kept and saved with the script, their
// properties and handlers merged into each compile of the script, and the text a flattened
// copy is compiled from (the libraries' source beside the script's own).
#include "storage/ScriptFileDocument.h"

#include "OSA/OSA.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <set>
#include <utility>
#include <vector>

class CFileSpec;
struct FileIdentity;
class LibraryItem;
class QMenu;
class ScriptDocumentBase;
class SProgressDialog;

class ScriptLibraries : public QObject {
    Q_OBJECT
public:
    explicit ScriptLibraries(ScriptDocumentBase& document);

    // A property or handler name that a library defines and the compiled script already has
    // (itself or from an earlier library): the first definition stays.
    struct DuplicateRec {
        QString name;
        std::shared_ptr<CFileSpec> library;  // the library's file
        bool isHandler = false;
    };
    using DuplicateList = std::vector<std::shared_ptr<DuplicateRec>>;

    // The library scripts, in the order their names are merged into a compile.
    const QList<std::shared_ptr<LibraryItem>>& libraries() const { return m_libraries; }
    // Replaces the list: the document is edited and its script no longer compiled.
    void setLibraries(const QList<std::shared_ptr<LibraryItem>>& libraries);
    // Adds a file at the end of the list (a file already in it is not added twice). Throws.
    void addLibrary(const CFileSpec& file, int relativeTo);
    // The list as the script file keeps it, and back (a file read: no edit).
    QList<LibraryReference> libraryReferences() const;
    void takeLibrariesFromFile(const QList<LibraryReference>& references);

    // Copies the libraries' properties and handlers into the newly compiled script; answers
    // the status (-30009 when the user refused the duplicates), the error recorded.
    OSAError mergeLibraries();
    // Whether a merge into this script is under way: its own source is compiled and the
    // libraries are being copied in. A script that uses this one in turn (the two use each
    // other) takes its script as it stands then, instead of asking for another compile.
    bool isMerging() const { return m_merging; }

    // The text of one library file for a flattened copy (already entered in `filesSeen`): a
    // comment line with its name, its source, then the same for each of its own libraries not
    // yet in `filesSeen` (depth first). Throws the status.
    QString flattenLibrary(const CFileSpec& library, std::set<FileIdentity>& filesSeen);
    // The text a flattened copy is compiled from: the script's source with each library's
    // source (and its own libraries') before or after it, each under a comment line with its
    // name. Lines end as in the component's printing, so text already in printed form is
    // compiled once instead of again from its printing. Throws the status.
    QString flattenedText();

    // What the last merge or flattening told the user in an alert before it gave up with
    // userCanceledErr (status 0 when it told nothing): a caller that answers a script hands
    // the script this failure instead of a cancel nobody made. Taking it clears it.
    struct ToldFailure {
        long status = 0;
        QString text;
    };
    ToldFailure takeToldFailure() { return std::exchange(m_toldFailure, {}); }

    // The libraries toolbar item's menu: the libraries (each opens its script), the application
    // support libraries to add at once (anchored there) and the libraries sheet.
    void fillLibrariesMenu(QMenu* menu);

private:
    void mergeLibrary(const LibraryItem& library, DuplicateList& duplicates, SProgressDialog& progress);
    // Tells the user in a sheet of the document's window why a library cannot be used, keeps
    // that for a script's answer, and gives up with userCanceledErr (the user has been told).
    [[noreturn]] void giveUpTelling(long status, const QString& title, const QString& message);

    ScriptDocumentBase& m_document;
    QList<std::shared_ptr<LibraryItem>> m_libraries;
    ToldFailure m_toldFailure;
    bool m_merging = false;
};
