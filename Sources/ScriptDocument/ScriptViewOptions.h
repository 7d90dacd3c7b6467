#pragma once
// The view options of a script document's editor: its display options (line numbers, spaces,
// invisibles, tab stops, wrapped lines) and the navigation bar, as the window shows them.
// Setting a display option marks the document edited when it changes (the options travel in
// the file's window state); the navigation bar and the menu toggles do not. The document owns one
// and forwards its toggle commands to it.
#include "QVXTextEditor/TextDisplayOptions.h"

class QObject;
class ScriptDocumentBase;

class ScriptViewOptions {
public:
    explicit ScriptViewOptions(ScriptDocumentBase& document);

    // The editor's options (all off without an editor).
    TextDisplayOptions displayOptions() const;
    bool displayOption(TextDisplayOption option) const { return displayOptions().*option; }
    void setDisplayOption(TextDisplayOption option, bool on);
    bool showNavigationBar() const;
    void setShowNavigationBar(bool show);

    // The menu toggles turn the editor's option over without counting an edit.
    void toggleDisplayOption(TextDisplayOption option);
    void doToggleNavBar(QObject* sender);

private:
    ScriptDocumentBase& m_document;
};
