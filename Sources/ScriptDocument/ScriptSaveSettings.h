#pragma once
// The choices a script is saved with: its file kind and the settings that kind keeps. A
// document holds three of them: its own (what Save and autosave write), the save panel's last
// choices (what the next Save As, Save To and export start from) and, for the one save a
// script asks for, the settings standing in for the panel's.
#include "monitors/MonitoredDocument.h"

struct ScriptSaveSettings {
    int scriptType = kScriptTypeDataFork;
    // Line-ending codes: 1 CR, 2 LF, 3 CR LF, 4 mixed or unchanged.
    int lineEndings = 4;
    bool showStartup = false;
    bool stayOpen = false;
    bool only32Bit = false;
};
