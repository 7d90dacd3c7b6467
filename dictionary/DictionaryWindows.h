#pragma once
// The dictionary windows as the parts below the dictionary viewer reach them: an outline's
// "Show Definition" or the manifest's Dictionary button opens the window of a dictionary and
// shows one entry's page there. The dictionary viewer, which owns the windows, provides the
// two openers and the program sets them when it starts (PellamDocumentController::
// installDictionaryWindowOpeners); until then nothing opens and the calls answer false.
#include "dictionary/SDEFDictionary.h"

#include <functional>

class CFileSpec;
class Dictionary;

namespace DictionaryWindows {

// Chooses the entry to show from the dictionary the window shows (a window may hold a copy of
// its own); null shows no page.
using EntryChooser = std::function<const SDEFDictionary::EntryBase*(Dictionary& shown)>;

// Brings the window of the application's (or dictionary file's) dictionary to the front,
// opening it when none is open, and shows the chosen entry's page; false when no window opens.
using ApplicationOpener = std::function<bool(const CFileSpec& file, const EntryChooser& choose)>;
// The same for the window of the scripting additions.
using ScriptingAdditionsOpener = std::function<bool(const EntryChooser& choose)>;

void SetOpeners(ApplicationOpener application, ScriptingAdditionsOpener scriptingAdditions);

bool ShowApplicationEntry(const CFileSpec& file, const EntryChooser& choose);
bool ShowScriptingAdditionsEntry(const EntryChooser& choose);

}  // namespace DictionaryWindows
