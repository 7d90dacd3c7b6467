#pragma once
// Editing a text in an external text editor that speaks the editor suite of Apple events:
// the text goes into a private temporary file, the editor is launched or brought to the front
// and asked to open the file ('aevt'/'odoc' with the sender's creator, optionally a starting
// line and a title); each save in the editor comes back as 'R*ch'/'FMod' and is delivered to
// the client as the file's new text, the close of its window as 'R*ch'/'FCls', which ends the
// edit and deletes the file. Only an editor that sends these events over the program's
// Apple-event transport works with it.
//
// The client (the delegate) is any QObject; it hears, when it has invokables of these names:
//   editorEditorDidModifyString(QString text, QVariant context)
//   externalEditorDidClose(QVariant context)
//
// Everything but the request thread runs on the main thread; the edit table has no lock.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

struct ExternalEdit {
    QString string;
    QPointer<QObject> delegate;
    QString fileName;
    int line = 0;
    QString title;
    QVariant context;
};

class ExternalEditor {
public:
    // The known editors, tried in this order when the user chose none.
    static const QStringList& knownEditorBundleIDs();

    // Starts an external edit of `text`; false when the temporary file cannot be written. A
    // delegate is required.
    static bool externalEditString(const QString& text, const QString& title, int startingLine, QObject* delegate,
                                   const QVariant& context = {});
    // Forgets every edit of the delegate; its files and the editor are left alone.
    static void abortExternalEditorForDelegate(QObject* delegate);

    // The editor to use: "ODBEditorBundleID" when set, else a known editor that runs, else
    // the first known editor installed; empty when none is installed.
    static QString editorBundleID();
    static QString editorDisplayName();
    // "External Editor" for an empty identifier; else the application's display name.
    static QString editorDisplayNameForBundleID(const QString& bundleID);
    // The editor's identifier once it runs (brought to the front or launched); empty when it
    // cannot be started.
    static QString launchEditor();
    // A new file in the user's private temporary folder holding `text` (UTF-16 with a
    // byte-order mark); empty when it cannot be made.
    static QString tempFileForEditingString(const QString& text);

    static void setODBEventHandlers();
    static void removeODBEventHandlers();
    static bool handlersInstalled();
    // The edits under way.
    static int editCount();
    // The file's path as the edit table keys it.
    static QString editKey(const QString& path);

    // The request thread's body: make sure the editor runs, then send it the open event.
    static void asyncEditStringWithOptions(const ExternalEdit& edit);
};
