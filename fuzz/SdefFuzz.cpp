// sdef bytes from anywhere (application bundles, converted terminology, caches): reading must
// never crash or leak, whatever the document holds, and the model it leaves must stand up to
// validation, search, the inherited collections, the row browsers and the writer, whose
// output (documentation aside, which is copied as it came) must always parse again.

#include "dictionary/SDEFEntries.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void WalkRows(const SDEFDictionary::IBrowser* browser, int depth)
{
    if (browser == nullptr || depth > 3)
        return;
    for (long row = -1; row <= browser->GetRowCount(); ++row) {
        browser->GetRowText(row);
        browser->GetRowIconType(row);
        browser->GetRowIsLeaf(row);
        if (const SDEFDictionary::EntryBase* entry = browser->GetRowEntry(row))
            entry->GetFullKind();
        WalkRows(browser->GetRowBrowser(row), depth + 1);
    }
}

}  // namespace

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

    WalkRows(dictionary.GetRootBrowser(), 0);
    for (const auto& [name, suite] : dictionary.GetSuites()) {
        std::basic_ostringstream<char16_t> page;
        page.put(u'<').put(u'x').put(u'>');
        suite->GenerateXML(page, SDEFDictionary::kXMLPageOutput | SDEFDictionary::kXMLNoDocumentation);
        page.put(u'<').put(u'/').put(u'x').put(u'>');
        QVX::XML::NoopProcessor ignore;
        QVX::XML::Parser parser;
        try {
            parser.Parse(&ignore, page.str());
        } catch (const QVX::XML::Exception&) {
            std::abort();   // the writer wrote malformed XML
        }
    }
    return 0;
}
