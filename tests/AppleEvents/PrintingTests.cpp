// The print form of nested values, text, numbers, codes and raw data.

#include "AETestSupport.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEObjects.h"
#include "CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

using namespace aetest;

// Checks the text that Print gives for descriptors, from single values through nested lists,
// records and specifiers to a whole Apple event. The first test runs a table of types and raw
// bytes. The others build their values from the inside out, since a container is made from
// pointers to finished descriptors, and compare one complete string.
TEST(PrintForm, Values)
{
    struct Case {
        DescType type;
        // A std::string carries its own length, so zero bytes inside a binary value are kept.
        std::string bytes;
        const char* expected;
    } cases[] = {
        {typeSInt32, Bin(SInt32(-42)), "-42"},
        {typeIEEE64BitFloatingPoint, Bin(2.0), "2.0"},
        {typeSInt16, Bin(SInt16(5)), "'shor'(5)"},
        {typeIEEE32BitFloatingPoint, Bin(0.1f), "'sing'(0.1)"},
        {typeFixed, Bin(SInt32(0x18000)), "'fixd'(1.5)"},
        {typeBoolean, "\1", "true"},
        {typeType, Bin(pName), "'pnam'"},
        {typeEnumerated, Bin(FOUR_CHAR_CODE("ID  ")), "'ID  '"},
        {typeType, Bin(FOUR_CHAR_CODE("a'b\x01")), "0x61276201"},
        {typeChar, "say \"hi\"\\\r", "\"say \\\"hi\\\"\\\\\\r\""},
        {typeChar, "caf\x8E", "\"caf\x8E\""},
        {typeUnicodeText, U16(u"caf\u00E9 \u65E5"), "'utxt'(\"caf\x8E \\u65E5\")"},
        {typeUTF8Text, "ok", "'utf8'(\"ok\")"},
        {typeUTF8Text, "\xC3", "'utf8'($C3$)"},
        {FOUR_CHAR_CODE("alis"), "\x01\xAB", "'alis'($01AB$)"},
        {typeSInt32, "abc", "'long'($616263$)"},
        {typeType, "", "'type'()"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.type, c.bytes).Print(), c.expected) << c.expected;
}

TEST(PrintForm, NestedListsRecordsAndSpecifiers)
{
    Desc one = Long(1), two = Text("two"), emptyList = ListOf({});
    Desc inner = ListOf({&two, &emptyList});
    Desc emptyRecord = RecordOf({});
    Desc record = RecordOf({{pName, &inner}, {FOUR_CHAR_CODE("empt"), &emptyRecord}});
    Desc list = ListOf({&one, &record});
    // An empty list and an empty record stay distinguishable as [] and {}, and the record's fields
    // keep the order in which they were given.
    EXPECT_EQ(list.Print(), "[1, {'pnam':[\"two\", []], 'empt':{}}]");

    Desc index = Long(3), spec;
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("cwin"), nullptr, formAbsolutePosition, &index,
                                 false, &spec),
              noErr);
    EXPECT_EQ(spec.Print(), "'obj '{'want':'cwin', 'from':'null'(), 'form':'indx', 'seld':3}");
}

TEST(PrintForm, AppleEventShowsClassIDParametersAndAttributes)
{
    Desc target = Make(typeProcessSerialNumber, std::string(8, '\1'));
    Desc event, direct = Text("doc"), subject = Make(typeNull, "");
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &target,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event),
              noErr);
    ASSERT_EQ(AEPutParamDesc(&event, keyDirectObject, &direct), noErr);
    ASSERT_EQ(AEPutAttributeDesc(&event, keySubjectAttr, &subject), noErr);
    // Parameters come first, then attributes marked with &. The return and transaction IDs given
    // at creation do not appear.
    EXPECT_EQ(event.Print(), "'aevt'\\'odoc'{'----':\"doc\", &'addr':'psn '($0101010101010101$), "
                             "&'subj':'null'()}");

    Handle h = nullptr;
    ASSERT_EQ(AEPrintDescToHandle(&event, &h), noErr);
    // The handle's size bounds the text, so a terminating zero counted in that size would make the
    // comparison fail.
    EXPECT_EQ(std::string(*h, std::size_t(GetHandleSize(h))), event.Print());
    DisposeHandle(h);
}
