#pragma once
// CDropletScriptFile: applets and droplets kept in one file, the compiled script and the
// settings in the resource fork as for a compiled script file, the application shell in the
// data fork (never read here). This build reads them; it does not write them.
#include "storage/CSEScriptFile.h"

class CDropletScriptFile : public CSEScriptFile {
public:
    // `carbon`: what the caller takes the applet for; reading replaces it with what the file
    // shows ('carb' 0 or 'plst' 0).
    CDropletScriptFile(ScriptFileDocument* document, bool carbon);

    void LoadScript(bool positionWindows, bool flag) override;
    bool IsCarbonApplet() const override { return mCarbon; }

protected:
    virtual void ReadCarbonFlag(CResFile& resources);

private:
    bool mCarbon;
};
