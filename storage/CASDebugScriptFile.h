#pragma once
// CASDebugScriptFile: scripts saved by the older generation of the debugger (file type
// 'asDF' or 'ssDF'). They hold source text only; it is read as uncompiled, changed source,
// and the format is never written.
#include "storage/ScriptFile.h"

class CASDebugScriptFile : public CScriptFile {
public:
    explicit CASDebugScriptFile(ScriptFileDocument* document);

    // resNotFound when the settings record or the source is missing or too short; 1003 when
    // the record's version is newer than this reader knows.
    void LoadScript(bool positionWindows, bool flag) override;
};
