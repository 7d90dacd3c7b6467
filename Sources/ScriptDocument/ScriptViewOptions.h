#pragma once
// The view options of a script document's editor: line numbers, spaces, invisibles, tab
// stops, wrapped lines and the navigation bar, as the window shows them. The setters of the
// first five mark the document edited when the value changes (the options travel in the
// file's window state); the navigation bar's and the menu toggles do not. The document owns
// one and forwards its toggle commands to it.
class QObject;
class ScriptDocumentBase;

class ScriptViewOptions {
public:
    explicit ScriptViewOptions(ScriptDocumentBase& document);

    bool showLineNumbers() const;
    void setShowLineNumbers(bool show);
    bool showSpaces() const;
    void setShowSpaces(bool show);
    bool showInvisibles() const;
    void setShowInvisibles(bool show);
    bool showTabStops() const;
    void setShowTabStops(bool show);
    bool wrapLines() const;
    void setWrapLines(bool wrap);
    bool showNavigationBar() const;
    void setShowNavigationBar(bool show);

    // The menu toggles flip the view's flag without counting an edit.
    void doToggleWrapLines();
    void doToggleShowLineNumbers();
    void doToggleShowInvisibles();
    void doToggleShowSpaces();
    void doToggleShowTabStops();
    void doToggleNavBar(QObject* sender);

private:
    ScriptDocumentBase& m_document;
};
