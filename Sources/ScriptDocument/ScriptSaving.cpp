// The script document's saving part: the kinds, the save panel's choices, a save a script
// asks for, and Save As Text. The write itself is in ScriptSaving_Write.cpp, the questions
// before a save in ScriptSaving_Questions.cpp, closing and revert in ScriptSaving_Close.cpp.

#include "ScriptDocument/ScriptSaving.h"

#include "ScriptDocument/SavePanelAccessory.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptSavingSupport.h"

#include "storage/ScriptFile.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>

namespace {

using ScriptSavingSupport::Localized;

// Looks kinds up in one table for their names and extensions, and moves choices between two sets
// of settings on the document: its own, m_saveSettings, and the panel's, m_lastSavePanel.
// prepareSavePanel fills the accessory mostly from the first set; from then on each change in the
// accessory passes through savePanelAccessoryChange into the second set alone. saveAsScriptAsks
// lends a script's settings to m_lastSavePanel for one call of saveToURL and then puts the old
// ones back. saveAsText instead changes the document's own kind before the panel opens and undoes
// that if nothing was saved.
struct ScriptKindRow {
    int kind;
    const char* nameKey;
    const char* englishName;
    const char* extension;  // null: the text kind's, which depends on the language
};

// The data-fork row must stay: nameForScriptType falls back to it without a null check. Row order
// has no effect, because the search goes by kind.
constexpr ScriptKindRow kScriptKinds[] = {
    {kScriptTypeText, "TextFileType", "Text", nullptr},
    {kScriptTypeDataFork, "CompiledDataForkFileType", "Script", "scpt"},
    {kScriptTypeResourceFork, "CompiledResourceForkFileType", "Script (resource fork)", "scpt"},
    {kScriptTypeBundle, "CompiledBundleFileType", "Script bundle", "scptd"},
    {kScriptTypeApplet, "ApplicationCarbonFileType", "Application", "app"},
    {kScriptTypeBundleApplet, "ApplicationBundleFileType", "Application bundle", "app"},
};

const ScriptKindRow* RowForKind(int kind)
{
    for (const ScriptKindRow& row : kScriptKinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

}  // namespace

ScriptSaving::ScriptSaving(ScriptDocumentBase& document) : QObject(&document), m_document(document) {}

// --- Kinds -----------------------------------------------------------------------------------------------

QString ScriptSaving::nameForScriptType(int type)
{
    // A kind without a row is named like the data-fork kind, so the caller gets a usable name for
    // any number.
    const ScriptKindRow* row = RowForKind(type);
    if (!row)
        row = RowForKind(kScriptTypeDataFork);
    return Localized(QLatin1String(row->nameKey), row->englishName);
}

QString ScriptSaving::extensionForScriptType(int type) const
{
    // The old debugger's files (not a script) take the text kind's extension.
    constexpr int kNoScript = 9;
    // Text has to be answered before the table is used, since its row holds a null extension. An
    // unknown kind falls through to "scpt" below.
    if (type == kScriptTypeText || type == kNoScript)
        return m_document.isAppleScript() ? QStringLiteral("applescript") : QStringLiteral("txt");
    const ScriptKindRow* row = RowForKind(type);
    return QLatin1String(row ? row->extension : "scpt");
}

bool ScriptSaving::canSaveAsScriptType(int type) const
{
    const QString name = m_document.fileName();
    if (name.isEmpty())
        return true;
    const QString suffix = QFileInfo(name).suffix();
    // Only the file's suffix is lowered, so the table's extensions must be lower case. "Tool.SCPT"
    // passes for both the data-fork and resource-fork kinds, which share "scpt", but not for a
    // bundle, which needs "scptd".
    return suffix.isEmpty() || suffix.toLower() == extensionForScriptType(type);
}

bool ScriptSaving::supportsResources() const
{
    // Asks the document's own kind, not the one currently chosen in a save panel.
    const int kind = m_document.m_saveSettings.scriptType;
    return kind == kScriptTypeBundle || kind == kScriptTypeBundleApplet;
}

bool ScriptSaving::keepBackupFile() const
{
    return Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefKeepBackupFiles"));
}

// --- Save panel ------------------------------------------------------------------------------------------

bool ScriptSaving::prepareSavePanel(QFileDialog* panel)
{
    const ScriptSaveSettings& own = m_document.m_saveSettings;
    auto* accessory = new SavePanelAccessory(SavePanelAccessory::Mode::Save, panel);
    SavePanelAccessory::attach(panel, accessory);
    {
        const QSignalBlocker blocker(accessory);
        accessory->selectKind(own.scriptType);
        // Line endings are the exception here: they start from the last panel choice, while the
        // kind and the three boxes start from the document's own settings.
        accessory->selectLineEndings(m_document.m_lastSavePanel.lineEndings);
        accessory->showStartup()->setChecked(own.showStartup);
        accessory->stayOpen()->setChecked(own.stayOpen);
        accessory->only32Bit()->setChecked(own.only32Bit);
    }
    m_savePanel = panel;
    m_savePanelAccessory = accessory;
    connect(accessory, &SavePanelAccessory::changed, this, &ScriptSaving::savePanelAccessoryChange);
    // Run once by hand, because filling the accessory reported nothing: this copies the starting
    // values into m_lastSavePanel and sets the panel's extension before the user touches a
    // control.
    savePanelAccessoryChange(accessory->format());
    return true;
}

bool ScriptSaving::rememberAppletChoice(SavePanelAccessory* accessory, QObject* control)
{
    // The control is recognised by its address, and just that one box is stored. The true result
    // tells savePanelAccessoryChange to stop, as a box affects neither the kind nor the extension.
    ScriptSaveSettings& lastPanel = m_document.m_lastSavePanel;
    if (control == accessory->showStartup())
        lastPanel.showStartup = accessory->showStartup()->isChecked();
    else if (control == accessory->stayOpen())
        lastPanel.stayOpen = accessory->stayOpen()->isChecked();
    else if (control == accessory->only32Bit())
        lastPanel.only32Bit = accessory->only32Bit()->isChecked();
    else
        return false;
    return true;
}

void ScriptSaving::rememberKindChoice(SavePanelAccessory* accessory, QFileDialog* panel)
{
    ScriptSaveSettings& lastPanel = m_document.m_lastSavePanel;
    lastPanel.scriptType = accessory->selectedKind();
    // The boxes are stored together with the kind, so m_lastSavePanel matches the accessory even
    // when no box was ever clicked.
    lastPanel.showStartup = accessory->showStartup()->isChecked();
    lastPanel.stayOpen = accessory->stayOpen()->isChecked();
    lastPanel.only32Bit = accessory->only32Bit()->isChecked();
    accessory->updateEnabling();
    if (panel)
        SavePanelAccessory::setRequiredExtension(panel, extensionForScriptType(lastPanel.scriptType));
}

void ScriptSaving::savePanelAccessoryChange(QObject* control)
{
    // The QPointer turns null once the accessory is destroyed, so a late call does nothing.
    SavePanelAccessory* accessory = m_savePanelAccessory;
    if (!accessory || rememberAppletChoice(accessory, control))
        return;
    m_document.m_lastSavePanel.lineEndings = accessory->selectedLineEndings();
    rememberKindChoice(accessory, m_savePanel);
}

// --- A save a script asks for --------------------------------------------------------------------------

bool ScriptSaving::saveAsScriptAsks(const QUrl& url, const ScriptSaveSettings& save, long* status, QString* error)
{
    ScriptSaveSettings& lastPanel = m_document.m_lastSavePanel;
    // Copied before the assignments below, because lastPanel is a reference to the live settings.
    // only32Bit is left out on purpose of the swap: it is neither replaced nor restored, so the
    // save sees the panel's remembered value.
    const ScriptSaveSettings remembered{lastPanel.scriptType, lastPanel.lineEndings, lastPanel.showStartup,
                                        lastPanel.stayOpen};
    lastPanel.scriptType = save.scriptType;
    lastPanel.lineEndings = save.lineEndings;
    lastPanel.showStartup = save.showStartup;
    lastPanel.stayOpen = save.stayOpen;
    m_savingForScript = true;
    // Cleared for each save, so that a status left by an earlier one cannot be reported for this
    // one.
    m_scriptedSaveStatus = noErr;
    QString reason;
    // A save of the document's own file is a Save, with a Save's checks, whichever way the
    // script named the file.
    const auto operation = isOwnFile(writtenPath(url)) ? AppKit::SaveOperation::Save : AppKit::SaveOperation::SaveAs;
    const bool saved = m_document.saveToURL(url, QString(), operation, &reason);
    m_savingForScript = false;
    lastPanel.scriptType = remembered.scriptType;
    lastPanel.lineEndings = remembered.lineEndings;
    lastPanel.showStartup = remembered.showStartup;
    lastPanel.stayOpen = remembered.stayOpen;
    if (!saved) {
        // A status recorded during the save wins; -10000 stands in when the save failed without
        // recording one. Both out parameters may be null, and a successful save leaves them
        // untouched.
        if (status)
            *status = m_scriptedSaveStatus != noErr ? m_scriptedSaveStatus : -10000;
        if (error)
            *error = reason;
    }
    return saved;
}

// --- Save As Text ----------------------------------------------------------------------------------------

void ScriptSaving::saveAsText()
{
    const int previous = m_document.m_saveSettings.scriptType;
    // Set before the panel opens, because prepareSavePanel selects the kind found in the
    // document's own settings. After a successful save the document stays a text document.
    m_document.m_saveSettings.scriptType = kScriptTypeText;
    // The callback may run after this object is gone, so it holds a guarded pointer and checks it
    // before reaching the document.
    QPointer<ScriptSaving> self(this);
    m_document.runSavePanel(AppKit::SaveOperation::SaveAs, [self, previous](bool saved) {
        // Cancelled or failed: the next Save must not write text over the compiled file.
        if (self && !saved)
            self->m_document.m_saveSettings.scriptType = previous;
    });
}
