#pragma once
// Helpers of the dictionary tests: reading sdef text or a fixture file into a dictionary,
// and finding reports.

#include "dictionary/SDEFEntries.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace sdeftest {

using Dictionary = SDEFDictionary;

inline std::string FixturePath(const std::string& name)
{
    return std::string(TRACELEAF_TEST_DATA) + "/" + name;
}

// Reads sdef text; the XInclude end of a read is swallowed (the report stays).
inline bool ParseText(SDEFDictionary& dictionary, const std::string& text)
{
    std::istringstream stream(text);
    try {
        dictionary.ParseStream(stream);
        return true;
    } catch (QVX::XML::AbortedException&) {
        return false;
    }
}

// The body of a dictionary with one suite.
inline std::string InSuite(const std::string& body, const std::string& suiteAttributes = "")
{
    return "<dictionary><suite name=\"S\" code=\"SUIT\"" + suiteAttributes + ">" + body
        + "</suite></dictionary>";
}

inline std::vector<SDEFDictionary::ErrorReport> ReportsWithCode(const SDEFDictionary& dictionary,
                                                                SInt32 code)
{
    std::vector<SDEFDictionary::ErrorReport> found;
    for (const auto& report : dictionary.GetErrors()) {
        if (report.mCode == code)
            found.push_back(report);
    }
    return found;
}

inline std::vector<SInt32> Codes(const std::vector<SDEFDictionary::ErrorReport>& reports)
{
    std::vector<SInt32> codes;
    for (const auto& report : reports)
        codes.push_back(report.mCode);
    return codes;
}

inline std::string Narrow(const TCLString& text)
{
    return std::string(text.begin(), text.end());
}

}  // namespace sdeftest
