// Apple events: the attributes AECreateAppleEvent sets, parameters and attributes put and read
// back, and the check for required parameters a handler did not read.

#include "AETestSupport.h"

#include "AppleEvents/AEConstants.h"

#include <gtest/gtest.h>

using namespace aetest;

namespace {

// The second parameter of the missed parameter test, so that one parameter can be read while the
// other stays unread.
constexpr AEKeyword keyFile = FOUR_CHAR_CODE("kfil");

// The transaction ID is fixed at 7, which CreationSetsTheStandardAttributes compares against. The
// check is an EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one.
Desc NewEvent(AEReturnID returnID = kAutoGenerateReturnID, const AEDesc* target = nullptr)
{
    Desc event;
    EXPECT_EQ(AECreateAppleEvent(kAECoreSuite, kAEGetData, target, returnID, 7, &event), noErr);
    return event;
}

// T must have the size and layout of the data that type stands for, since the value is copied
// straight into it and neither the actual type nor the actual size is asked for. When the read
// fails, a test failure is recorded and the zero value comes back.
template <typename T>
T Attribute(const AEDesc& event, AEKeyword keyword, DescType type)
{
    T value{};
    EXPECT_EQ(AEGetAttributePtr(&event, keyword, type, nullptr, &value, sizeof value, nullptr),
              noErr);
    return value;
}

}  // namespace

TEST(AppleEvents, CreationSetsTheStandardAttributes)
{
    // Eight bytes, the size of a process serial number. The event is not sent here, so the bytes
    // serve just as a payload to compare with the address read back.
    Desc psn = Make(typeProcessSerialNumber, std::string(8, '\1'));
    Desc event = NewEvent(kAutoGenerateReturnID, &psn);
    EXPECT_EQ(event.descriptorType, typeAppleEvent);
    EXPECT_EQ(Attribute<FourCharCode>(event, keyEventClassAttr, typeType), kAECoreSuite);
    EXPECT_EQ(Attribute<FourCharCode>(event, keyEventIDAttr, typeType), kAEGetData);
    EXPECT_EQ(Attribute<SInt32>(event, keyTransactionIDAttr, typeSInt32), 7);

    Desc address;
    // The wildcard type asks for the address as it is stored, so the type and the bytes can both
    // be compared with the original.
    ASSERT_EQ(AEGetAttributeDesc(&event, keyAddressAttr, typeWildCard, &address), noErr);
    EXPECT_EQ(address.descriptorType, typeProcessSerialNumber);
    EXPECT_EQ(address.Bytes(), psn.Bytes());

    // Generated return IDs are positive and differ; a given one is kept.
    const SInt32 first = Attribute<SInt32>(event, keyReturnIDAttr, typeSInt32);
    Desc second = NewEvent();
    EXPECT_GT(first, 0);
    EXPECT_NE(Attribute<SInt32>(second, keyReturnIDAttr, typeSInt32), first);
    Desc given = NewEvent(1234);
    EXPECT_EQ(Attribute<SInt32>(given, keyReturnIDAttr, typeSInt32), 1234);

    Desc noTarget = NewEvent();
    // The address attribute exists even when no target was given: the read succeeds and yields a
    // null descriptor instead of errAEDescNotFound.
    ASSERT_EQ(AEGetAttributeDesc(&noTarget, keyAddressAttr, typeWildCard, address.Out()), noErr);
    EXPECT_EQ(address.descriptorType, typeNull);
}

TEST(AppleEvents, ParametersAndAttributesAreKeptApart)
{
    Desc event = NewEvent();
    Desc direct = Text("doc"), timeout = Long(600);
    ASSERT_EQ(AEPutParamDesc(&event, keyDirectObject, &direct), noErr);
    ASSERT_EQ(AEPutAttributeDesc(&event, keyTimeoutAttr, &timeout), noErr);

    long count = 0;
    ASSERT_EQ(AECountItems(&event, &count), noErr);
    EXPECT_EQ(count, 1);  // parameters only
    Desc out;
    // The timeout was put as an attribute, so a lookup among the parameters must miss it although
    // the keyword is in the event.
    EXPECT_EQ(AEGetParamDesc(&event, keyTimeoutAttr, typeWildCard, &out), errAEDescNotFound);
    EXPECT_EQ(AEGetAttributeDesc(&event, keySubjectAttr, typeWildCard, out.Out()), errAEDescNotFound);
    EXPECT_EQ(Attribute<SInt32>(event, keyTimeoutAttr, typeSInt32), 600);

    // Replacing an attribute keeps one of it; deleting a parameter removes it.
    Desc longer = Long(1200);
    ASSERT_EQ(AEPutAttributeDesc(&event, keyTimeoutAttr, &longer), noErr);
    EXPECT_EQ(Attribute<SInt32>(event, keyTimeoutAttr, typeSInt32), 1200);
    ASSERT_EQ(AEDeleteParam(&event, keyDirectObject), noErr);
    EXPECT_EQ(AESizeOfParam(&event, keyDirectObject, nullptr, nullptr), errAEDescNotFound);
    // The text has a single 'timo' with the second value and no direct object, which proves both
    // the replacement and the deletion. The transaction ID 7 is set too but is not part of the
    // printed form.
    EXPECT_EQ(event.Print(), "'core'\\'getd'{&'addr':'null'(), &'timo':1200}");
}

TEST(AppleEvents, AttributeCallsReachTheFieldsOfARecordButNotAList)
{
    Desc subject = Text("me");
    Desc record = RecordOf({});
    // On a plain record an attribute call writes an ordinary field: the printed form below has no
    // & before the keyword, unlike an event's attributes.
    ASSERT_EQ(AEPutAttributeDesc(&record, keySubjectAttr, &subject), noErr);
    EXPECT_EQ(record.Print(), "{'subj':\"me\"}");
    EXPECT_EQ(AESizeOfAttribute(&record, keySubjectAttr, nullptr, nullptr), noErr);

    Desc list = ListOf({});
    // A list has no keywords to file an attribute under, and the text descriptor on the next line
    // has no fields at all, so both get the same refusal.
    EXPECT_EQ(AEPutAttributeDesc(&list, keySubjectAttr, &subject), errAENotAppleEvent);
    EXPECT_EQ(AESizeOfAttribute(&subject, keySubjectAttr, nullptr, nullptr), errAENotAppleEvent);
}

TEST(AppleEvents, UnreadRequiredParametersAreReported)
{
    Desc event = NewEvent();
    Desc direct = Text("doc"), file = Text("file");
    ASSERT_EQ(AEPutParamDesc(&event, keyDirectObject, &direct), noErr);
    ASSERT_EQ(AEPutParamDesc(&event, keyFile, &file), noErr);
    EXPECT_EQ(AECheckRequiredParameters(&event), errAEParamMissed);

    Desc out;
    ASSERT_EQ(AEGetParamDesc(&event, keyDirectObject, typeChar, &out), noErr);
    // Reading the direct object marks that one alone, so the check still fails, now because of
    // keyFile.
    EXPECT_EQ(AECheckRequiredParameters(&event), errAEParamMissed);
    // The missed keyword attribute names an unread parameter, which lets a handler report what was
    // left over.
    EXPECT_EQ(Attribute<AEKeyword>(event, keyMissedKeywordAttr, typeKeyword), keyFile);

    // Listing it as optional satisfies the check ...
    Desc optional = Code(typeKeyword, keyFile);
    Desc optionalList = ListOf({&optional});
    ASSERT_EQ(AEPutAttributeDesc(&event, keyOptionalKeywordAttr, &optionalList), noErr);
    EXPECT_EQ(AECheckRequiredParameters(&event), noErr);
    // With nothing missed the attribute is absent, so its lookup fails instead of giving a zero
    // keyword.
    EXPECT_EQ(AESizeOfAttribute(&event, keyMissedKeywordAttr, nullptr, nullptr),
              errAEDescNotFound);

    // ... and without it, reading it does; replacing the direct object makes it unread again.
    Desc noneOptional = ListOf({});
    // An empty list replaces the earlier one and keyFile counts as missed again: being optional
    // excused the parameter but did not mark it as read.
    ASSERT_EQ(AEPutAttributeDesc(&event, keyOptionalKeywordAttr, &noneOptional), noErr);
    EXPECT_EQ(AECheckRequiredParameters(&event), errAEParamMissed);
    char buffer[8];
    // Reading through a pointer sets the read mark just as AEGetParamDesc does.
    ASSERT_EQ(AEGetParamPtr(&event, keyFile, typeChar, nullptr, buffer, sizeof buffer, nullptr),
              noErr);
    EXPECT_EQ(AECheckRequiredParameters(&event), noErr);
    // The mark belongs to the value that was read, so putting a new value under the same keyword
    // starts unread.
    ASSERT_EQ(AEPutParamDesc(&event, keyDirectObject, &file), noErr);
    EXPECT_EQ(Attribute<AEKeyword>(event, keyMissedKeywordAttr, typeKeyword), keyDirectObject);

    // Deleting a parameter takes its mark with it.
    ASSERT_EQ(AEDeleteParam(&event, keyDirectObject), noErr);
    // What remains is keyFile, which was read above, so no unread parameter is left.
    EXPECT_EQ(AECheckRequiredParameters(&event), noErr);
    EXPECT_EQ(AECheckRequiredParameters(&direct), errAENotAppleEvent);
}
