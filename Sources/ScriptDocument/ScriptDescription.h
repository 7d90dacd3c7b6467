#pragma once
// The description of a script document, kept with the script: rich text (HTML), its plain
// form, and the editable text storage made on first use, which while it exists is the
// description. The document owns one and forwards to it.
#include <QPointer>
#include <QString>

class AttributedString;
class QTextDocument;
class ScriptDocumentBase;

class ScriptDescription {
public:
    explicit ScriptDescription(ScriptDocumentBase& document);
    ScriptDescription(const ScriptDescription&) = delete;
    ScriptDescription& operator=(const ScriptDescription&) = delete;

    // The description as plain text and as rich text (HTML). Setting either replaces the
    // description (and its text storage), marks the document edited unless both the old and
    // the new one are empty, and posts "ScriptDescriptionChangedNotification".
    QString scriptDescription() const;
    QString attributedScriptDescription() const;
    void setScriptDescription(const QString& text);
    void setAttributedScriptDescription(const QString& html);
    // The description as the user sees it in its sheet: its text with each run's font, colour
    // and underline, for printing.
    AttributedString styledScriptDescription() const;
    // The description as an editable text, made on first use; its edits mark the document
    // edited.
    QTextDocument* descriptionTextStorage();
    // Shows the sheet that edits the description (one per window).
    void doShowDescription();

private:
    ScriptDocumentBase& m_document;
    QString m_description;  // HTML
    QPointer<QTextDocument> m_descriptionStorage;
};
