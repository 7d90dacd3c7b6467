// ScriptDocument: the defaults document new documents start from. It is an ordinary script
// file, written by the document's own file classes with the window state and the parts the
// user chose, and read back into a new document as a file is.

#include "ScriptDocument/ScriptDocument.h"

#include "ScriptDocument/DefaultStateSheetController.h"
#include "ScriptDocument/ScriptDocumentFile.h"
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
        ScriptDocumentFile read(*this);
        const ScriptFileKind kind = ReadScriptFile(file, read, false);
        if (kind < kTextScript || kind > kBundleApplet)
            return false;
        // A file saved without its text holds a blank script: the document then starts empty.
        const bool compiled = !read.readScript().isEmpty();
        if (!compiled && read.settings.languageID)
            if (COSALanguage* language = gApplicationModel.GetLanguage(*read.settings.languageID))
                setLanguage(language);
        QString error;
        if (!reading().takeWhatWasRead(read, &error))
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
        ScriptDocumentFile file(*this);
        file.takeSettingsFromDocument();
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
