#pragma once
// CSEScriptBundle: script packages. The compiled script is "Scripts/main.scpt" in the
// package's resources folder; the settings are the property list "Contents/Traceleaf.plist",
// the description "description.rtfd", and the source for recovery "Scripts/main.recover.rtf"
// (or ".txt"). A save builds a complete new package beside the target, carries over every
// file of the previous package the new one lacks (links stay links, nothing outside the
// package is read), and then exchanges it with what lies at the target.
#include "storage/ScriptFile.h"

#include <QVariantMap>

#include <filesystem>

class CSEScriptBundle : public CScriptFile {
public:
    explicit CSEScriptBundle(ScriptFileDocument* document);

    void SaveScript(const CFileSpec* original, bool showStartup, bool stayOpen) override;
    void LoadScript(bool positionWindows, bool flag) override;
    QString RecoveredSource() override;

    bool IsRunOnly() const { return mRunOnly; }
    void SetRunOnly(bool on) { mRunOnly = on; }
    // Whether the other compiled scripts inside the package are stored run-only too.
    bool IsInnerScriptsRunOnly() const { return mInnerRunOnly; }
    void SetInnerScriptsRunOnly(bool on) { mInnerRunOnly = on; }
    // Whether a bundle applet prefers 32-bit code (saved and read back; it changes nothing on
    // this system).
    bool Is32BitOnly() const { return m32BitOnly; }
    void Set32BitOnly(bool on) { m32BitOnly = on; }

    // The package kind the scripting layer makes (OSACreateFile): a script package here.
    virtual SInt32 GetOSAScriptKind() const;
    virtual bool IsApplet() const { return false; }

protected:
    // After the settings of a loaded package: what the package itself keeps beyond them.
    virtual void ReadExtras(const QString& package);
    // The last step of building a package, which will be shown as `displayName`.
    virtual void PatchAppletBundle(const QString& package, const QString& displayName);

    // Builds the package at `path` (which does not exist yet).
    virtual void WritePackage(const QString& path, const QString& original, bool showStartup, bool stayOpen);
    virtual void OfferRecovery(const QString& package, long status);
    // The settings dictionary of the document, as written.
    QVariantMap SettingsList() const;
    // Applies a settings dictionary; values of the wrong type are skipped key by key.
    void ApplySettingsList(const QVariantMap& list);

    // Stores every compiled script of the package's resources but the main one run-only,
    // whichever fork holds it, and removes the copies of their source kept for recovery (a
    // script file's saved source resources, a package's recovery text); links are not
    // followed.
    void ConvertInnerScripts(const QString& package);

private:
    void ConvertInnerScript(const QString& package, const std::filesystem::path& file);

    bool mRunOnly = false;
    bool mInnerRunOnly = false;
    bool m32BitOnly = false;
};

// The recovery text of a package; null when there is none.
QString ReadPackageRecoveredSource(const QString& package);
