// sdef bytes from anywhere (application bundles, converted terminology, caches): reading must
// never crash or leak, whatever the document holds, and the model it leaves must stand up to
// validation, search and the inherited collections.

#include "dictionary/SDEFEntries.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SDEFDictionary dictionary;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        dictionary.ParseStream(stream);
    } catch (const QVX::XML::Exception&) {
    } catch (const QVX::XML::AbortedException&) {
    }
    dictionary.GetApplicationClass();
    for (const auto& [name, cls] : dictionary.GetClasses()) {
        cls->GetAllElements();
        cls->GetAllProperties();
        cls->GetAllRespondsTo();
        cls->InheritsFrom(0x63617070);
    }
    dictionary.Validate();
    SDEFDictionary::SearchResults results;
    dictionary.Search(0xFFFF, u"a", results);
    dictionary.Search(0x417F, u"", results);
    return 0;
}
