#pragma once
// Dictionary windows: the scripting dictionary of one application, scripting addition, sdef
// or resource file (ApplicationViewer), and the one window of all installed scripting
// additions (ScriptingAdditionsViewer). Both are dictionary panes (DictionaryViewer.h).
//
// Dictionaries come from the application model's registry (gApplicationModel), shared with
// every other user of the same file.
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"

#include "MacToolboxLib/CFileSpec.h"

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

    // The dictionary's file changed since it was read: the title bar shows a button that
    // offers to read it again.
    bool isOutOfDate() const { return mIsOutOfDate; }
    QToolButton* outOfDateButton() const { return mOutOfDateView; }
    // Reads the dictionary again; false when it cannot be read (the window stays as it was).
    bool reloadDictionary();

    // The window's state, kept per application in the user defaults under
    // "dictionary:<signature>:<bundle identifier>": frame, page options, search options,
    // stylesheet, text size and the height of the search results.
    QString stateKey() const;
    void saveState() override;
    void restoreState();

public slots:
    // The check the window's timer runs every 4 seconds.
    void periodic();
    // The out-of-date button's action: asks whether to read the dictionary again.
    void doExplainWarning(QObject* sender = nullptr);

protected:
    void awakeFromNib() override;
    QString toolbarIdentifier() const override { return QStringLiteral("ApplicationViewer"); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ApplicationViewer(aux::smart_ptr<Dictionary> dictionary, const CFileSpec& file, const QString& path);

    CFileSpec m_file;
    QString m_path;
    bool mIsOutOfDate = false;
    QPointer<QToolButton> mOutOfDateView;
    QTimer mPeriodic;
};

class ScriptingAdditionsViewer : public DictionaryViewer {
    Q_OBJECT
public:
    // The one viewer, made on first use; null when the additions' dictionary cannot be made.
    static ScriptingAdditionsViewer* scriptingAdditionsViewer();
    static bool hasScriptingAdditionsViewer();
    using DictionaryViewer::showWindow;
    void showWindow() { DictionaryViewer::showWindow(this); }
    bool isScriptingAdditionsPane() const override { return true; }

    ~ScriptingAdditionsViewer() override;

protected:
    void awakeFromNib() override;
    QString toolbarIdentifier() const override { return QStringLiteral("ScriptingAdditionsViewer"); }
    QString documentationPageName() const override;

private:
    explicit ScriptingAdditionsViewer(aux::smart_ptr<Dictionary> dictionary);
};
