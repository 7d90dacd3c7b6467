#include "TypeDefinition.h"

#include "dictionary/Dictionary.h"
#include "dictionary/DictionaryWindows.h"
#include "languages/ApplicationModel.h"

namespace {

// The entry of the type that a window of the dictionary shows a page for.
const SDEFDictionary::EntryBase* ShownTypeEntry(Dictionary& dictionary, DescType type)
{
    const SDEFDictionary::DataTypeEntry* entry = dictionary.FindTypeByCode(type);
    return entry && !entry->mHidden ? entry : nullptr;
}

}  // namespace

bool ShowTypeDefinition(const aux::smart_ptr<Dictionary>& candidate, DescType type)
{
    if (type == typeNull || type == typeWildCard)
        return false;
    // The window may hold a copy of its own: the entry is found again in the one it shows.
    const auto choose = [type](Dictionary& shown) { return ShownTypeEntry(shown, type); };
    if (candidate && ShownTypeEntry(*candidate, type)
        && DictionaryWindows::ShowApplicationEntry(candidate->GetFileSpec(), choose))
        return true;
    const aux::smart_ptr<Dictionary> additions = gApplicationModel.GetScriptingAdditionsDictionary(true);
    return additions && ShownTypeEntry(*additions, type) && DictionaryWindows::ShowScriptingAdditionsEntry(choose);
}
