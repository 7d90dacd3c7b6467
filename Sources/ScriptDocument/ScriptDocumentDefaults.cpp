// ScriptDocument: the defaults document new documents start from. It is an ordinary script
// file, written by the document's own file classes with the window state and the parts the
// user chose, and read back into a new document as a file is.

#include "ScriptDocument/ScriptDocument.h"

#include "ScriptDocument/DefaultStateSheetController.h"
#include "ScriptDocument/ScriptModel.h"

#include "storage/ScriptFileIO.h"

#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "services/FolderHelpers.h"
#include "services/OSALock.h"

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/FailOSErr.h"

#include "CarbonCore/MacErrors.h"

#include "AppKit/Alert.h"
#include "AppleEvents/AEConstants.h"

#include <QDir>
#include <QMessageBox>

namespace {

const QString kDefaultsFileName = QStringLiteral("Traceleaf Defaults");
constexpr int kNewWindowWidth = 550;
constexpr int kNewWindowHeight = 700;

// The document as the script-file classes see it. Writing answers from the document; reading
// collects what the file holds, so that a file that fails half-way changes nothing.
class DefaultsFileDocument : public ScriptFileDocument {
public:
    explicit DefaultsFileDocument(ScriptDocument& document) : m_document(document) {}

    QString sourceString() const override { return m_read ? m_readSource : m_document.sourceString(); }
    void setSourceString(const QString& source) override
    {
        m_read = true;
        m_readSource = source;
        m_readScript.clear();
        uncompiled = true;
    }
    void setScript(const AEDesc& stored) override
    {
        QByteArray bytes(qsizetype(AEGetDescDataSize(&stored)), Qt::Uninitialized);
        FailOSErr(AEGetDescData(&stored, bytes.data(), Size(bytes.size())));
        m_read = true;
        m_readScript = bytes;
        m_readSource.clear();
        uncompiled = false;
    }
    void storeScript(CAEDesc& stored, bool runOnly) override
    {
        m_document.scriptModel()->compiledScript().Store(stored, !runOnly);
    }
    void storePlaceholder(CAEDesc& stored, bool runOnly) override { scratch().storePlaceholder(stored, runOnly); }
    bool hasOpenHandler() override { return m_document.hasHandlerWithSuiteID(kCoreEventClass, kAEOpenDocuments); }
    void storeRunOnly(const AEDesc& stored, CAEDesc& runOnly) override { scratch().storeRunOnly(stored, runOnly); }

    // What reading found: stored script data, or else source text.
    const QByteArray& readScript() const { return m_readScript; }
    const QString& readSource() const { return m_readSource; }

private:
    // A script-less document of the same component, for the scripts the file classes make.
    ComponentScriptDocument& scratch()
    {
        if (!m_scratch)
            m_scratch = std::make_unique<ComponentScriptDocument>(
                m_document.scriptModel()->component().GetComponent());
        return *m_scratch;
    }

    ScriptDocument& m_document;
    std::unique_ptr<ComponentScriptDocument> m_scratch;
    bool m_read = false;
    QByteArray m_readScript;
    QString m_readSource;
};

}  // namespace

QString ScriptDocument::defaultsFilePath()
{
    const QString folder = FSRefToPath(GetPreferencesFolder());
    if (folder.isEmpty())
        throw long(fnfErr);
    return QDir(folder).filePath(kDefaultsFileName);
}

bool ScriptDocument::loadDefaultScript()
{
    if (m_dontLoadDefaults || !fileName().isEmpty())
        return false;
    const bool wasEdited = isDocumentEdited();
    try {
        const SOSAThreadLocker locker;
        const CFileSpec file(QUrl::fromLocalFile(defaultsFilePath()));
        DefaultsFileDocument read(*this);
        const ScriptFileKind kind = ReadScriptFile(file, read, false);
        if (kind < kTextScript || kind > kBundleApplet)
            return false;
        // A file saved without its text holds a blank script: the document then starts empty.
        const bool compiled = !read.readScript().isEmpty();
        if (!compiled && read.settings.languageID)
            if (COSALanguage* language = gApplicationModel.GetLanguage(*read.settings.languageID))
                setLanguage(language);
        QString error;
        if (!readFromData(compiled ? read.readScript() : read.readSource().toUtf8(), QString(), &error))
            return false;
        if (sourceString().trimmed().isEmpty())
            readFromData(QByteArray(), QString(), &error);
        setScriptType(kind);
        if (!read.settings.description.isEmpty())
            setScriptDescription(read.settings.description);
        setShowStartup(read.settings.showStartup);
        setStayOpen(read.settings.stayOpen);
        set32BitOnly(read.settings.only32Bit);
        // Defaults without a window state of their own still get a new window's size.
        if (read.settings.windowState.isEmpty() || !setWindowState(read.settings.windowState, false))
            placeNewWindow(kNewWindowWidth, kNewWindowHeight);
    } catch (...) {
        // No defaults, an unreadable file or no preferences folder: the document starts empty.
        return false;
    }
    // Starting from the defaults is no edit.
    if (!wasEdited)
        updateChangeCount(ChangeCleared);
    return true;
}

namespace {

// The script must compile before it can be stored, except as text. A failure other than a
// cancelled compile has shown its error.
bool CompilesForDefaults(ScriptDocument& document)
{
    if (document.scriptType() == kScriptTypeText)
        return true;
    return document.ensureCompiled(true, false);
}

}  // namespace

void ScriptDocument::doSetDefaultWindowSizeAndState(QObject*)
{
    if (!CompilesForDefaults(*this))
        return;
    DefaultStateSheetController::showSheet(windowForSheet(), this);
}

bool ScriptDocument::doSaveSizeAndState(bool saveText, bool saveDesc, bool saveLibs, bool saveExprs)
{
    if (!CompilesForDefaults(*this))
        return false;
    unsigned flags = 0;
    if (saveText)
        flags |= kWriteContents;
    if (saveDesc)
        flags |= kWriteDescription;
    if (saveLibs)
        flags |= kWriteLibraries;
    if (saveExprs)
        flags |= kWriteExpressions;
    bool written = false;
    try {
        const SOSAThreadLocker locker;
        DefaultsFileDocument file(*this);
        ScriptFileSettings& settings = file.settings;
        settings.description = scriptDescription();
        settings.showStartup = showStartup();
        settings.stayOpen = stayOpen();
        settings.only32Bit = is32BitOnly();
        settings.breakpointsEnabled = breakpointsEnabled();
        settings.breakOnExceptions = breakOnExceptions();
        settings.windowState = windowState();
        if (COSALanguage* current = language())
            settings.languageID = current->GetLanguageID();
        // The file classes write beside the old defaults and swap the new file in: a failed
        // write leaves the previous defaults as they were.
        written = WriteScriptFile(file, GetPreferencesFolder(), kDefaultsFileName, scriptType(), 4, showStartup(),
                                  stayOpen(), flags, nullptr);
    } catch (...) {
        written = false;
    }
    if (!written) {
        AppKit::Alert alert;
        alert.setMessageText(tr("Cannot save defaults."));
        alert.addButtonWithTitle(tr("OK"));
        if (QMessageBox* box = alert.box())
            box->setWindowTitle(QStringLiteral("Set Default Window Size & State"));
        alert.runModal();
    }
    return written;
}
