#pragma once
// A script document as the script-file classes see it. Writing answers from the document;
// reading collects what the file holds, so that a file that fails half-way changes nothing
// in the document. The caller holds the scripting lock around the file classes' calls.
#include "storage/ScriptFileDocument.h"

#include "MacToolboxLib/COSAID.h"

#include <QByteArray>
#include <QString>

#include <memory>

class ScriptDocumentBase;

class ScriptDocumentFile : public ScriptFileDocument {
public:
    explicit ScriptDocumentFile(ScriptDocumentBase& document);
    ~ScriptDocumentFile() override;

    // Fills `settings` from the document: description, applet options, view switches,
    // watch expressions, window state and language.
    void takeSettingsFromDocument();

    QString sourceString() const override;
    void setSourceString(const QString& source) override;
    void setScript(const AEDesc& stored) override;
    void storeScript(CAEDesc& stored, bool runOnly) override;
    void storePlaceholder(CAEDesc& stored, bool runOnly) override;
    bool hasOpenHandler() override;
    void storeRunOnly(const AEDesc& stored, CAEDesc& runOnly) override;

    // What reading found: stored script data, or else source text.
    const QByteArray& readScript() const { return m_readScript; }
    const QString& readSource() const { return m_readSource; }
    // The stored script read, already loaded into the document's own component instance when
    // it speaks the document's language: the document takes it over instead of loading it
    // again. Empty otherwise.
    COSAID& loadedScript() { return m_loaded; }

private:
    // A script-less document of the same component, for the scripts the file classes make.
    ComponentScriptDocument& scratch();

    ScriptDocumentBase& m_document;
    std::unique_ptr<ComponentScriptDocument> m_scratch;
    // The generic scripting component the scripts read are tried with.
    ComponentInstance m_generic = nullptr;
    bool m_read = false;
    QByteArray m_readScript;
    QString m_readSource;
    COSAID m_loaded;
};
