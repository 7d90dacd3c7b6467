#pragma once
// CSEScriptFile: compiled script files. The stored script lies in the data fork (the file
// ends in the trailer FA DE DE AD) or in 'scpt' 128 of the resource fork; the resource fork
// keeps the settings record 'DBGh' 128 (with the library references after its 50 bytes), the
// description ('TEXT'/'styl' 1128), the start-up and stay-open options ('spsh' 0, 'pref'
// 128), two copies of the source for recovery ('TEXT' 2001 in encoding 2, and the lossless
// RTF 'RTF ' 2000), watch expressions and the window layout.
//
// A script the component cannot load can be opened from its saved source: the user is asked
// first (an alert), and the document then holds uncompiled, changed source. A run-only
// script is refused for editing with an alert and the silent status userCanceledErr.
#include "storage/ScriptFile.h"

class CSEScriptFile : public CScriptFile {
public:
    CSEScriptFile(ScriptFileDocument* document, bool dataFork);

    void LoadScript(bool positionWindows, bool flag) override;
    QString RecoveredSource() override;

    bool IsDataFork() const { return mDataFork; }
    void SetDataFork(bool on) { mDataFork = on; }
    bool IsRunOnly() const { return mRunOnly; }
    void SetRunOnly(bool on) { mRunOnly = on; }

    virtual bool IsCarbonApplet() const { return false; }

protected:
    void WriteScript(const CFileSpec* original, bool showStartup, bool stayOpen) override;
    void RemoveResources(CResFile* target) override;

    virtual void LoadDataForkScript(const AEDesc& stored, CResFile& resources);
    virtual void ReadSettings(CResFile& resources, bool positionWindows, bool flag);
    virtual void WriteSettings(CResFile& resources, const QByteArray& stored, bool showStartup, bool stayOpen);
    virtual void ReadLibraryRefs(const QByteArray& record);
    virtual void WriteLibraryRefs(QByteArray& record);
    // After the document refused the stored script with `status` (0 or below): offers the
    // saved source. Returns when the document now holds it; throws otherwise.
    virtual void OfferRecovery(CResFile& resources, long status);

    // The stored script of the document, or the placeholder when the contents are not saved,
    // stored into `stored`; answers its bytes, which are those of `stored` (a large script's
    // few megabytes are not copied) and stay valid while `stored` is kept unchanged.
    QByteArray StoredScript(CAEDesc& stored);
    // The creator a new compiled file gets, by the creator preference.
    static OSType CreatorFor(const CFileSpec* original);
    // The refusal of a load with `status`: the run-only alert, the recovery offer, or the
    // status passed on.
    void HandleLoadFailure(CResFile& resources, long status);

private:
    bool mDataFork;
    bool mRunOnly = false;
};

// The saved source of a compiled script file's open resource map: the RTF copy, else
// 'TEXT' 2001, else the older 'TEXT' 2000; null when there is none.
QString ReadRecoveredText(CResFile& resources);
// Removes the copies of the source a compiled script file keeps for recovery from its open
// resource map (what a run-only file must not carry); copies that are not there are passed
// over.
void RemoveSavedSource(CResFile& resources);
