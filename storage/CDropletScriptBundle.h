#pragma once
// CDropletScriptBundle: bundle applets, application packages whose compiled script is
// "Contents/Resources/Scripts/main.scpt" as in a script package. The package is made as an
// applet or, when the script has an open handler, a droplet; the launch settings (start-up
// screen, stay open) live in the applet's own resource file in the package (named after its
// executable, type "rsrc"); the property list carries the display name and the architecture
// preference, and a save keeps the previous applet's identity keys and whatever else it held.
#include "storage/CSEScriptBundle.h"

class CDropletScriptBundle : public CSEScriptBundle {
public:
    explicit CDropletScriptBundle(ScriptFileDocument* document);

    SInt32 GetOSAScriptKind() const override;
    bool IsApplet() const override { return true; }

protected:
    // Reads the launch settings and the 32-bit preference; a package without them keeps the
    // document's as they are.
    void ReadExtras(const QString& package) override;
    // Sets the display name and the architecture list; failures leave the list as it is.
    void PatchAppletBundle(const QString& package, const QString& displayName) override;
};
