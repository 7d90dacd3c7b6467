#include "dictionary/DictionaryWindows.h"

namespace DictionaryWindows {
namespace {

ApplicationOpener& Application()
{
    static ApplicationOpener opener;
    return opener;
}

ScriptingAdditionsOpener& ScriptingAdditions()
{
    static ScriptingAdditionsOpener opener;
    return opener;
}

}  // namespace

void SetOpeners(ApplicationOpener application, ScriptingAdditionsOpener scriptingAdditions)
{
    Application() = std::move(application);
    ScriptingAdditions() = std::move(scriptingAdditions);
}

bool ShowApplicationEntry(const CFileSpec& file, const EntryChooser& choose)
{
    return Application() && Application()(file, choose);
}

bool ShowScriptingAdditionsEntry(const EntryChooser& choose)
{
    return ScriptingAdditions() && ScriptingAdditions()(choose);
}

}  // namespace DictionaryWindows
