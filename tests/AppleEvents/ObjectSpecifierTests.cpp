// The shapes of object specifiers and of the range, comparison, logical and offset
// descriptors.

#include "AETestSupport.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEObjects.h"

#include <gtest/gtest.h>

using namespace aetest;

// Exercises the calls that build object specifiers and the range, comparison, logical and offset
// descriptors. Each test makes its inputs with the support helpers, passes them to one creator,
// then checks the result through its fields or its printed form. The dispose argument matters
// throughout: false leaves an input usable, true leaves it with a null data handle.
TEST(ObjectSpecifiers, FieldsAndTheirTypes)
{
    Desc index = Long(1), spec;
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("cwin"), nullptr, formAbsolutePosition, &index,
                                 false, &spec),
              noErr);
    EXPECT_EQ(spec.descriptorType, typeObjectSpecifier);
    EXPECT_TRUE(AECheckIsRecord(&spec));
    EXPECT_EQ(index.descriptorType, typeSInt32);  // inputs kept

    struct Field {
        AEKeyword keyword;
        DescType type;
    } expected[] = {{keyAEDesiredClass, typeType}, {keyAEContainer, typeNull},
                    {keyAEKeyForm, typeEnumerated}, {keyAEKeyData, typeSInt32}};
    Desc record;
    // Coerced to a plain record so that the fields can be read by position, which pins down their
    // order as well as their types.
    ASSERT_EQ(AECoerceDesc(&spec, typeAERecord, &record), noErr);
    for (long i = 1; i <= 4; ++i) {
        AEKeyword keyword = 0;
        DescType type = 0;
        // Positions count from 1 while the array counts from 0, hence i - 1. The null buffer of
        // size 0 asks for the keyword and type without copying any data.
        ASSERT_EQ(AEGetNthPtr(&record, i, typeWildCard, &keyword, &type, nullptr, 0, nullptr),
                  noErr);
        EXPECT_EQ(keyword, expected[i - 1].keyword);
        EXPECT_EQ(type, expected[i - 1].type);
    }
}

TEST(ObjectSpecifiers, NestingIntoTheContainerDisposesOfTheInputs)
{
    Desc index = Long(2), name = Text("Notes"), spec;
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("docu"), nullptr, formName, &name, true, &spec),
              noErr);
    EXPECT_EQ(name.dataHandle, nullptr);
    // The container passed as the result too, as nested specifiers are commonly built.
    ASSERT_EQ(CreateObjSpecifier(FOUR_CHAR_CODE("cpar"), &spec, formAbsolutePosition, &index,
                                 true, &spec),
              noErr);
    EXPECT_EQ(index.dataHandle, nullptr);
    // The inner 'docu' specifier has to survive as the 'from' of the outer one although spec was
    // both container and result. Clearing the result before reading the container would lose it.
    EXPECT_EQ(spec.Print(),
              "'obj '{'want':'cpar', 'from':'obj '{'want':'docu', 'from':'null'(), "
              "'form':'name', 'seld':\"Notes\"}, 'form':'indx', 'seld':2}");
}

TEST(ObjectSpecifiers, RangeComparisonLogicalAndOffsetDescriptors)
{
    Desc first = Long(1), last = Long(3), range;
    ASSERT_EQ(CreateRangeDescriptor(&first, &last, false, &range), noErr);
    EXPECT_EQ(range.Print(), "'rang'{'star':1, 'stop':3}");

    Desc examined = Make(typeObjectBeingExamined, ""), five = Long(5), comparison;
    ASSERT_EQ(CreateCompDescriptor(kAEGreaterThan, &examined, &five, false, &comparison), noErr);
    // The operator is a four-character code, so it prints with its padding spaces.
    EXPECT_EQ(comparison.Print(), "'cmpd'{'relo':'>   ', 'obj1':'exmn'(), 'obj2':5}");

    Desc terms = ListOf({&comparison, &comparison}), logical;
    ASSERT_EQ(CreateLogicalDescriptor(&terms, kAEAND, true, &logical), noErr);
    EXPECT_EQ(terms.dataHandle, nullptr);
    // It passes as a record although its own type is typeLogicalDescriptor, not typeAERecord.
    EXPECT_TRUE(AECheckIsRecord(&logical));
    EXPECT_EQ(logical.descriptorType, typeLogicalDescriptor);

    Desc notAList = Long(1), refused;
    EXPECT_EQ(CreateLogicalDescriptor(&notAList, kAEOR, false, &refused), errAEWrongDataType);
    // A refused call leaves the result as a null descriptor, not a half-built one.
    EXPECT_EQ(refused.descriptorType, typeNull);

    Desc offset;
    ASSERT_EQ(CreateOffsetDescriptor(-1, &offset), noErr);
    EXPECT_EQ(offset.Print(), "-1");
}
