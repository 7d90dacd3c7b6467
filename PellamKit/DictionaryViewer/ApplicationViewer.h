#pragma once
// Dictionary windows: the scripting dictionary of one application, scripting addition, sdef
// or resource file (ApplicationViewer), and the one window of all installed scripting
// additions (ScriptingAdditionsViewer). Each window shows the dictionary as an outline: its
// suites, and in each suite its commands, its classes with their properties and elements, and
// its enumerations with their enumerators.
//
// Dictionaries come from the application model's registry (gApplicationModel), shared with
// every other user of the same file.
#include "AppKit/WindowController.h"
#include "MacToolboxLib/CFileSpec.h"
#include "services/SmartPtr.h"

#include <QPointer>

class Dictionary;
class QTreeWidget;

// What every dictionary window has: the outline of one dictionary.
class DictionaryViewer : public AppKit::WindowController {
    Q_OBJECT
public:
    ~DictionaryViewer() override;

    Dictionary* dictionary() const { return m_dictionary.get(); }
    // The outline (built with the window).
    QTreeWidget* outline();
    // Stores the window's frame in the user defaults, under the name of its dictionary.
    virtual void saveState();

protected:
    DictionaryViewer(aux::smart_ptr<Dictionary> dictionary, QString title, QString autosaveName);
    void loadWindow() override;

private:
    aux::smart_ptr<Dictionary> m_dictionary;
    QString m_title;
    QString m_autosaveName;
    QPointer<QTreeWidget> m_outline;
};

class ApplicationViewer : public DictionaryViewer {
    Q_OBJECT
public:
    // The viewer of the file's dictionary; null when it cannot be read (an alert has told the
    // user why).
    static ApplicationViewer* withContentsOfFileSpec(const FSRef& file);
    // The same from a path. A path whose dictionary cannot be read raises the kit's
    // exception named "NSAppKitIgnoredException" (reason: the "CannotReadDictionaryOSErr"
    // text), which ends the command that asked without a further message.
    static ApplicationViewer* withContentsOfFile(const QString& path);

    // The file whose dictionary the window shows, and its path.
    CFileSpec fileSpec() const { return m_file; }
    QString fileName() const { return m_path; }

    // Moves the window to the next cascade position from its top-left corner.
    void cascadeWindowPosition();

private:
    ApplicationViewer(aux::smart_ptr<Dictionary> dictionary, const CFileSpec& file, const QString& path);

    CFileSpec m_file;
    QString m_path;
};

class ScriptingAdditionsViewer : public DictionaryViewer {
    Q_OBJECT
public:
    // The one viewer, made on first use; null when the additions' dictionary cannot be made.
    static ScriptingAdditionsViewer* scriptingAdditionsViewer();
    static bool hasScriptingAdditionsViewer();
    using DictionaryViewer::showWindow;
    void showWindow() { DictionaryViewer::showWindow(this); }

    ~ScriptingAdditionsViewer() override;

private:
    explicit ScriptingAdditionsViewer(aux::smart_ptr<Dictionary> dictionary);
};
