#pragma once
// The tell context of a script document's source: which application (and object) its tell
// blocks address, that application's file and dictionary, and the default target the script
// talks to when it names none, as the user chooses it. The document owns one and forwards
// its commands to it.
#include "MacToolboxLib/CAEDesc.h"

#include <QString>

struct FSRef;
class QObject;
class ScriptDocumentBase;

class ScriptTellContext {
public:
    explicit ScriptTellContext(ScriptDocumentBase& document);

    // The application and object of the tell blocks around source offsets [start, end), as
    // the language finds them; failures leave the descriptors as they are.
    void tellContextApplication(CAEDesc& application, CAEDesc& object, int start, int end);
    // The same for the tell block around the selection.
    void tellContextApplication(CAEDesc& application, CAEDesc& object);
    // The display name of that application's file; empty without one.
    QString tellContextApplicationName();
    // A process the tell context names is remembered with its application's file; once that
    // process has quit, the application stands as that file (while the file is still there).
    // Any other descriptor is left alone. Throws the status of other failures.
    static void followTellContextProcess(CAEDesc& application);
    // The file of an application as a tell context names it: an address or file reference, or
    // an application object by name, identifier or signature looked up among the installed
    // applications; false when there is none.
    static bool applicationFile(const CAEDescReader& application, FSRef& file);
    // The file of the application the tell block at the selection talks to; false for none.
    bool tellContextApplicationFile(FSRef& file);
    // Opens the application of the tell block at the selection in this program.
    void doOpenViewer();

    // The default-target menu's items: "none" (tag 1) clears the target, any other item names
    // an application by its path (while stopped).
    void doChangeDefaultTarget(QObject* sender);

private:
    ScriptDocumentBase& m_document;
};
