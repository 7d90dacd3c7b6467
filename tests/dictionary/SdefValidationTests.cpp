// Whole-dictionary checks (codes 12 to 32) and the options that filter the list.

#include "SdefTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace sdeftest;
using Dict = SDEFDictionary;

namespace {

// The reports of the given codes, as "code entry text".
std::vector<std::string> Checks(const std::string& body, const std::set<int>& codes,
                                bool showHidden = false)
{
    Dict dictionary;
    ParseText(dictionary, InSuite(body));
    dictionary.SetShowHiddenInBrowser(showHidden);
    dictionary.SetReportHarmlessErrors(true);
    dictionary.Validate();
    std::vector<std::string> found;
    for (const auto& report : dictionary.GetErrors()) {
        if (codes.count(report.mCode) == 0)
            continue;
        found.push_back(std::to_string(report.mCode) + " "
                        + (report.mEntry ? Narrow(report.mEntry->mName) : "-") + " "
                        + Narrow(report.mText));
    }
    return found;
}

struct CheckCase {
    const char* name;
    std::set<int> codes;   // the codes the case is about
    std::string body;
    std::vector<std::string> reports;
    bool showHidden = false;
};

class ValidationChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(ValidationChecks, ReportAsTheRulesSay)
{
    EXPECT_EQ(Checks(GetParam().body, GetParam().codes, GetParam().showHidden), GetParam().reports);
}

const CheckCase kCheckCases[] = {
    {"SelfInheritance", {12, 14, 15}, "<class name='a' code='aaaa' inherits='A'/>", {}},
    {"InheritsOwnSubclass", {14},
     "<class name='a' code='aaaa' inherits='b'/><class name='b' code='bbbb' inherits='a'/>",
     {"14 a ", "14 b "}},
    {"ThreeInACircle", {14},
     "<class name='a' code='aaaa' inherits='b'/><class name='b' code='bbbb' inherits='c'/>"
     "<class name='c' code='cccc' inherits='a'/>",
     {}},
    {"UndefinedSuperclass", {12, 14}, "<class name='a' code='aaaa' inherits='nothing'/>",
     {"12 a nothing"}},
    {"SuperclassIsAValueType", {12, 15},
     "<class name='a' code='aaaa' inherits='v'/><value-type name='v' code='vvvv'/>", {"15 a v"}},
    {"ElementTypes", {16, 17},
     "<class name='a' code='aaaa'><element type='e'/><element/><element type='a'/></class>"
     "<enumeration name='e' code='eeee'/>",
     {"16 a e", "17 a "}},
    {"RespondsTo", {20, 21},
     "<class name='a' code='aaaa'><responds-to command='b'/><responds-to command='zip'/>"
     "<responds-to command='opened'/></class><class name='b' code='bbbb'/>"
     "<event name='opened' code='evntopen'/>",
     {"21 a b", "20 a zip"}},
    {"UnusedTypesAndUnreachableClasses", {22, 23},
     "<class name='application' code='capp'/><record-type name='r' code='rrrr'/>"
     "<class name='lonely' code='lone'/><class name='base' code='base'/>"
     "<class name='derived' code='drvd' inherits='base'/>"
     "<class name='parent' code='prnt'/><class name='child' code='chld' inherits='parent'/>"
     "<command name='c' code='aaaabbbb'><parameter name='p' code='pppp' type='derived | parent'/>"
     "</command>",
     {"22 r ", "23 lonely "}},
    {"Identifiers", {24, 25},
     "<command name='my command' code='aaaabbbb'><direct-parameter type='c'/>"
     "<parameter name='_private' code='pppp' type='c'/><parameter name='9lives' code='qqqq' type='c'/>"
     "<parameter name='a-b' code='rrrr' type='c'/></command><class name='c' code='cccc'/>"
     "<class name='' code='dddd'/>",
     {"25 9lives 9lives", "25 a-b a-b", "24  "}},
    {"UndefinedTypes", {18, 19},
     "<command name='c' code='aaaabbbb'><parameter name='p' code='pppp' type='text | bogus'/>"
     "<parameter name='q' code='qqqq'/><result type='nothing'/></command>"
     "<value-type name='text' code='ctxt'/>",
     {"18 c nothing", "18 p bogus", "19 q "}},
    // An empty type name names nothing, even beside a type without a code.
    {"EmptyTypeNames", {17, 18},
     "<class name='a' code='aaaa'><element/><property name='p' code='pppp'><type type=''/>"
     "</property></class><value-type name='v'/>",
     {"17 a ", "18 p "}},
    {"NamesAndCodes", {22, 31, 32},
     "<class name='a' code='aaaa'><property name='name' code='pnam' type='a'/></class>"
     "<class name='b' code='bbbb'><property name='name' code='pNam' type='a'/></class>"
     "<class name='c' code='cccc'><property name='Name' code='pnam' type='a'/></class>"
     "<enumeration name='a' code='eeee'/>",
     {"22 a ", "32 name pnam", "32 Name pnam", "31 name name", "31 name name"}},
    {"SeeAlso", {29, 30},
     "<class name='a' code='aaaa'><tl-see-also name='nothing'/><tl-see-also name='p'/>"
     "<tl-see-also name='hid'/><property name='p' code='pppp' type='a'/></class>"
     "<class name='b' code='bbbb'><property name='p' code='pppp' type='a'/></class>"
     "<class name='hid' code='hidd' hidden='yes'/>",
     {"29 a hid", "29 a nothing", "30 a p"}},
    {"SeeAlsoHiddenShown", {29, 30},
     "<class name='a' code='aaaa'><tl-see-also name='hid'/></class>"
     "<class name='hid' code='hidd' hidden='yes'/>",
     {}, true},
};

INSTANTIATE_TEST_SUITE_P(Rules, ValidationChecks, testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Validation, OptionsFilterTheListWithoutRerunningTheChecks)
{
    Dict dictionary;
    ParseText(dictionary, InSuite("<class name='c' code='cccc' hidden='Yes'/>"
                                  "<record-type name='r' code='rrrr' description='d'/>"));
    const std::size_t reportsAfterRead = dictionary.GetErrors().size();
    const std::vector<SInt32> plain = Codes(*dictionary.Validate());
    const std::size_t reportsAfterChecks = dictionary.GetErrors().size();
    EXPECT_GT(reportsAfterChecks, reportsAfterRead);
    for (SInt32 code : plain)
        EXPECT_TRUE(code != 1 && code != 22 && code != 26) << code;

    dictionary.SetStrictSDEFInterpretation(true);
    dictionary.SetReportHarmlessErrors(true);
    const std::vector<SInt32> all = Codes(*dictionary.Validate());
    EXPECT_EQ(dictionary.GetErrors().size(), reportsAfterChecks);   // no second run
    EXPECT_EQ(all.size(), reportsAfterChecks);
    EXPECT_NE(std::find(all.begin(), all.end(), 1), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), 22), all.end());
}

TEST(Validation, ErrorNames)
{
    EXPECT_EQ(Dict::GetErrorName({nullptr, 11, {}, nullptr, nullptr}), u"kSDEFError_UnsupportedFeature");
    EXPECT_EQ(Dict::GetErrorName({nullptr, 10, {}, nullptr, nullptr}), u"kSDEFError_UnsupportedFeature");
    EXPECT_EQ(Dict::GetErrorName({nullptr, 32, {}, nullptr, nullptr}),
              u"kError_ConflictingAECodeDefinitions");
    EXPECT_EQ(Dict::GetErrorName({nullptr, 40, {}, nullptr, nullptr}), u"Unknown error 40");
}

TEST(Validation, ReportableRule)
{
    Dict dictionary;
    for (SInt32 code = 0; code <= 32; ++code) {
        const bool strictOnly = code == 1 || code == 3 || code == 6 || code == 7 || code == 9;
        const bool harmless = code == 22 || code == 26;
        EXPECT_EQ(dictionary.IsErrorReportable(code), !strictOnly && !harmless) << code;
    }
}

TEST(Validation, ContainerAndClassNames)
{
    Dict dictionary;
    ParseText(dictionary, InSuite("<class name='b' code='bbbb'/><class name='A' code='aaaa'>"
                                  "<element type='b'/></class>"));
    EXPECT_EQ(dictionary.GetContainerClassNames(), Dict::NameSet{u"A"});
    EXPECT_EQ(dictionary.GetClassNames(), (Dict::NameSet{u"A", u"b"}));
    Dict empty;
    EXPECT_TRUE(empty.GetContainerClassNames().empty());
}

}  // namespace
