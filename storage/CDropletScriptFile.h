#pragma once
// CDropletScriptFile: applets and droplets kept in one file. The compiled script and the
// settings are in the resource fork as for a compiled script file ('scpt' 128); the program
// that runs them (the applet shell) is the data fork, and the resources that make the file an
// application come from templates in the program's own resource file: the map 'xMAP' 128-131
// (classic applet, classic droplet, Carbon applet, Carbon droplet) names them. A droplet is an
// applet whose script has an open handler.
#include "storage/CSEScriptFile.h"

class CDataFile;

class CDropletScriptFile : public CSEScriptFile {
public:
    // `carbon`: what the caller takes the applet for; reading replaces it with what the file
    // shows ('carb' 0 or 'plst' 0). New applets are written as Carbon applets.
    CDropletScriptFile(ScriptFileDocument* document, bool carbon);

    // Writes the applet: type 'APPL', creator 'dplt' for a droplet else 'aplt', Finder flags
    // of the original file (when there is one) with has-bundle set and has-been-inited
    // cleared, and the execute bits added to the file's permissions.
    void SaveScript(const CFileSpec* original, bool showStartup, bool stayOpen) override;
    void LoadScript(bool positionWindows, bool flag) override;
    bool IsCarbonApplet() const override { return mCarbon; }

protected:
    // Creates the file at this object's specification and writes both forks.
    virtual void WriteApplet(const CFileSpec* original, bool showStartup, bool stayOpen);
    // The template resources under their target types and IDs, and the template data fork.
    // resNotFound (-192) when the map or a template is missing from the program's resources.
    virtual void CopyAppletResources(CResFile& resources, CDataFile& data);
    virtual void ReadCarbonFlag(CResFile& resources);
    // 'scsz' 0: 26 bytes, the first two 0x80 0x00 (128 stored low byte first), the rest zero.
    virtual void WriteSizeResource(CResFile& resources);

private:
    bool mCarbon;
};
