#include "ScriptDocument/ScriptDocumentFile.h"
#include "ScriptDocument/ScriptLibraries.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"

#include "languages/COSALanguage.h"

#include "MacToolboxLib/FailOSErr.h"

#include "AppleEvents/AEConstants.h"
#include "Components/Components.h"
#include "OSA/OSA.h"

ScriptDocumentFile::ScriptDocumentFile(ScriptDocumentBase& document) : m_document(document) {}

ScriptDocumentFile::~ScriptDocumentFile()
{
    if (m_generic)
        CloseComponent(m_generic);
}

void ScriptDocumentFile::takeSettingsFromDocument()
{
    settings.description = m_document.scriptDescription();
    settings.showStartup = m_document.showStartup();
    settings.stayOpen = m_document.stayOpen();
    settings.only32Bit = m_document.is32BitOnly();
    settings.breakpointsEnabled = m_document.run().breakpointsEnabled;
    settings.breakOnExceptions = m_document.run().breakOnExceptions;
    settings.windowState = m_document.windowState();
    settings.libraries = m_document.scriptLibraries().libraryReferences();
    // The watch expressions: the outline's, or those kept for it while there is none.
    QStringList expressions = m_document.resultPanes().keptExpressions().value_or(QStringList());
    m_document.getExpressions(expressions);
    settings.expressions = expressions;
    settings.textEncoding = m_document.m_textEncoding;
    settings.byteOrderMark = m_document.m_textByteOrderMark;
    settings.textAsRead = m_document.m_textAsRead;
    if (COSALanguage* current = m_document.language())
        settings.languageID = current->GetLanguageID();
}

QString ScriptDocumentFile::sourceString() const
{
    return m_read ? m_readSource : m_document.sourceString();
}

void ScriptDocumentFile::setSourceString(const QString& source)
{
    m_read = true;
    m_readSource = source;
    m_readScript.clear();
    m_loaded.Free();
    uncompiled = true;
}

void ScriptDocumentFile::setScript(const AEDesc& stored)
{
    QByteArray bytes(qsizetype(AEGetDescDataSize(&stored)), Qt::Uninitialized);
    FailOSErr(AEGetDescData(&stored, bytes.data(), Size(bytes.size())));
    // The script is loaded here, through the component that stored it, so that one its
    // component refuses (damaged, or run-only without the source to edit) is refused while
    // the file classes read: they answer with the run-only alert or the recovery offer.
    // A script in the document's own language is loaded into the document's component
    // instance and kept, so that the document takes it over, its source already printed,
    // instead of loading and printing it a second time. Any other goes through the generic
    // component, and the document loads it into the instance of its language.
    ComponentInstance instance = nullptr;
    COSALanguage* const language = m_document.language();
    if (language && ScriptReading::languageOfStoredScript(bytes) == language)
        instance = m_document.scriptModel()->component().mComponent;
    if (!instance) {
        if (!m_generic) {
            m_generic = OpenDefaultComponent(kOSAComponentType, kOSAGenericScriptingComponentSubtype);
            if (!m_generic)
                throw long(errOSACantOpenComponent);
        }
        instance = m_generic;
    }
    COSAID loaded(instance);
    loaded.Load(&stored, kOSAModeNull);
    QString source;
    loaded.GetSource(source);
    m_read = true;
    m_readScript = bytes;
    m_readSource.clear();
    m_loaded.Free();
    if (instance != m_generic)
        m_loaded.Aquire(loaded);
    uncompiled = false;
}

void ScriptDocumentFile::storeScript(CAEDesc& stored, bool runOnly)
{
    m_document.scriptModel()->compiledScript().Store(stored, !runOnly);
}

void ScriptDocumentFile::storePlaceholder(CAEDesc& stored, bool runOnly)
{
    scratch().storePlaceholder(stored, runOnly);
}

bool ScriptDocumentFile::hasOpenHandler()
{
    return m_document.hasHandlerWithSuiteID(kCoreEventClass, kAEOpenDocuments);
}

void ScriptDocumentFile::storeRunOnly(const AEDesc& stored, CAEDesc& runOnly)
{
    scratch().storeRunOnly(stored, runOnly);
}

ComponentScriptDocument& ScriptDocumentFile::scratch()
{
    if (!m_scratch)
        m_scratch = std::make_unique<ComponentScriptDocument>(m_document.scriptModel()->component().GetComponent());
    return *m_scratch;
}
