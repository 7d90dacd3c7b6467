#include "storage/CDropletScriptFile.h"

CDropletScriptFile::CDropletScriptFile(ScriptFileDocument* document, bool carbon)
    : CSEScriptFile(document, false), mCarbon(carbon)
{
}

void CDropletScriptFile::ReadCarbonFlag(CResFile& resources)
{
    mCarbon = resources.ResourceExists(FOUR_CHAR_CODE("carb"), short(0)) ||
              resources.ResourceExists(FOUR_CHAR_CODE("plst"), short(0));
}

void CDropletScriptFile::LoadScript(bool positionWindows, bool flag)
{
    CResFile resources;
    resources.Specify(this, false);
    resources.Open(fsRdPerm);
    struct Closer {
        CResFile& file;
        ~Closer() { file.Close(); }
    } closer{resources};
    ReadCarbonFlag(resources);
    ReadSettings(resources, positionWindows, flag);
    ReadWindowState(resources, positionWindows);
}
