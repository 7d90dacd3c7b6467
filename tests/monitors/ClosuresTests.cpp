// The open-resource tracker over real Apple events and replies: every kind of resource opened
// and closed, the ways a closing event names its resource, and what is never recorded.

#include "monitors/Closures.h"

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/CAEDesc.h"

#include "AppleEvents/AEConstants.h"
#include "CarbonCore/FourCharCode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

constexpr OSType Code(const char (&text)[5])
{
    return FOUR_CHAR_CODE(text);
}

CAEDesc Address(OSType signature)
{
    CAEDesc address;
    address.Set(typeApplSignature, &signature, sizeof signature);
    return address;
}

CAEDesc Event(OSType eventClass, OSType eventID, OSType target = Code("TxPd"))
{
    const CAEDesc address = Address(target);
    CAEDesc event;
    FailOSErr(AECreateAppleEvent(eventClass, eventID, &address, kAutoGenerateReturnID, kAnyTransactionID, &event));
    return event;
}

CAEDesc Long(SInt32 value)
{
    CAEDesc desc;
    desc.Set(typeSInt32, &value, sizeof value);
    return desc;
}

CAEDesc Short(SInt16 value)
{
    CAEDesc desc;
    desc.Set(typeSInt16, &value, sizeof value);
    return desc;
}

CAEDesc Text(const char* text)
{
    CAEDesc desc;
    desc.Set(typeUTF8Text, text, Size(std::strlen(text)));
    return desc;
}

CAEDesc Reply(const CAEDesc* directObject)
{
    CAEDesc reply;
    reply.MakeRecord();
    if (directObject)
        reply.SetParameter(keyDirectObject, *directObject);
    return reply;
}

void Open(Closures& closures, const ClosureSpecification& kind, const CAEDesc& refCon, const CAEDesc* what)
{
    CAEDesc event = Event(kind.openClass, kind.openID);
    if (what)
        event.SetParameter(kind.whatKey, *what);
    const CAEDesc reply = Reply(&refCon);
    closures.TrackEvent(kind.openClass, kind.openID, event, reply);
}

// Sends the close (or abort) of `kind` naming `key`, by transaction attribute or parameter.
void Close(Closures& closures, const ClosureSpecification& kind, const CAEDesc& key, bool abort = false,
           bool byTransaction = false)
{
    const OSType eventClass = abort ? kind.abortClass : kind.closeClass;
    const OSType eventID = abort ? kind.abortID : kind.closeID;
    CAEDesc event = Event(eventClass, eventID);
    if (byTransaction)
        event.SetAttribute(keyTransactionIDAttr, key);
    else
        event.SetParameter(kind.closeKey, key);
    const CAEDesc reply = Reply(nullptr);
    closures.TrackEvent(eventClass, eventID, event, reply);
}

const ClosureSpecification& Kind(int row)
{
    return kClosureSpecifications[row];
}

}  // namespace

TEST(Closures, EveryKindIsRecordedAndClosedByItsReference)
{
    struct Case {
        int row;
        const char* kindName;
        bool canAbort;
    };
    const Case cases[] = {
        {0, "open for access (Standard Additions)", false},
        {1, "openResourceFile (QVX Scripting Additions)", false},
        {2, "openFile (QVX Scripting Additions)", false},
        {3, "open resource file (Resource Access)", false},
        {4, "res open (Resource Utilities)", false},
        {5, "transaction", true},
        {6, "dd create dialog (Dialog Director)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kindName);
        const ClosureSpecification& kind = Kind(c.row);
        EXPECT_STREQ(kind.kindName, c.kindName);
        EXPECT_EQ(kind.abortClass != Code("null"), c.canAbort);

        Closures closures;
        const CAEDesc what = Text("/tmp/some file");
        Open(closures, kind, Long(40 + c.row), &what);
        ASSERT_TRUE(closures.HasOpenClosures());
        const auto& entry = closures.GetClosureInstances().front();
        EXPECT_EQ(entry->GetSpecification(), &kind);
        EXPECT_EQ(entry->GetRefCon().GetLong(), 40 + c.row);
        EXPECT_EQ(entry->GetTargetApp().GetSignature(), Code("TxPd"));
        EXPECT_TRUE(SameDescriptorData(entry->GetWhat(), what));

        Close(closures, kind, Long(99));  // another resource: nothing closes
        EXPECT_EQ(closures.GetClosureInstances().size(), 1u);
        Close(closures, kind, Long(40 + c.row), false, kind.closeByTransaction);
        EXPECT_FALSE(closures.HasOpenClosures());

        if (c.canAbort) {
            Open(closures, kind, Long(7), nullptr);
            Close(closures, kind, Long(7), true, true);
            EXPECT_FALSE(closures.HasOpenClosures());
        }
    }
}

TEST(Closures, AShortReferenceIsKeptAsALongAndClosedEitherWay)
{
    const ClosureSpecification& access = Kind(0);
    Closures closures;
    Open(closures, access, Short(12), nullptr);
    ASSERT_EQ(closures.GetClosureInstances().front()->GetRefCon().GetType(), typeSInt32);
    Close(closures, access, Short(12));
    EXPECT_FALSE(closures.HasOpenClosures());

    Open(closures, access, Long(12), nullptr);
    Close(closures, access, Short(12));
    EXPECT_FALSE(closures.HasOpenClosures());
}

TEST(Closures, NamingWhatWasOpenedClosesTheOldestEntryOnlyForKindsThatAllowIt)
{
    const CAEDesc file = Text("/tmp/notes.txt");
    Closures closures;
    Open(closures, Kind(0), Long(1), &file);
    Open(closures, Kind(0), Long(2), &file);
    Close(closures, Kind(0), file);
    ASSERT_EQ(closures.GetClosureInstances().size(), 1u);
    EXPECT_EQ(closures.GetClosureInstances().front()->GetRefCon().GetLong(), 2);

    // A dialog is closed only by its own reference.
    Closures dialogs;
    const CAEDesc dialog = Text("my dialog");
    Open(dialogs, Kind(6), Long(5), &dialog);
    Close(dialogs, Kind(6), dialog);
    EXPECT_TRUE(dialogs.HasOpenClosures());
    Close(dialogs, Kind(6), Long(5));
    EXPECT_FALSE(dialogs.HasOpenClosures());
}

TEST(Closures, ATransactionIsNamedByItsAttributeOrElseItsDirectParameter)
{
    const ClosureSpecification& transaction = Kind(5);
    Closures closures;
    Open(closures, transaction, Long(31), nullptr);
    Open(closures, transaction, Long(32), nullptr);
    Close(closures, transaction, Long(32), false, true);
    ASSERT_EQ(closures.GetClosureInstances().size(), 1u);
    Close(closures, transaction, Long(31), true, false);  // 'ttrm' without 'tran', by '----'
    EXPECT_FALSE(closures.HasOpenClosures());
}

TEST(Closures, AnOpeningReplyWithoutADirectParameterRecordsNothing)
{
    Closures closures;
    CAEDesc event = Event(Code("rdwr"), Code("open"));
    const CAEDesc reply = Reply(nullptr);
    try {
        closures.TrackEvent(Code("rdwr"), Code("open"), event, reply);
        ADD_FAILURE() << "nothing thrown";
    } catch (long status) {
        EXPECT_EQ(status, errAEDescNotFound);
    }
    EXPECT_FALSE(closures.HasOpenClosures());

    // Events of no known kind change nothing.
    Open(closures, Kind(0), Long(3), nullptr);
    CAEDesc other = Event(Code("core"), Code("clos"));
    other.SetParameter(keyDirectObject, Long(3));
    closures.TrackEvent(Code("core"), Code("clos"), other, reply);
    EXPECT_EQ(closures.GetClosureInstances().size(), 1u);
}

// Two references with one checksum are still two resources: the checksum only narrows the
// comparison. The colliding value is solved for: the checksum is affine over GF(2) in the data
// bits for data of one length, so flipping the first byte can be cancelled by flipping a
// combination of the last 32 bits.
TEST(Closures, EqualChecksumsOfDifferentReferencesDoNotClose)
{
    using Bytes = std::array<UInt8, 8>;
    const auto checksum = [](const Bytes& bytes) {
        CAEDesc desc;
        desc.Set(FOUR_CHAR_CODE("Qdat"), bytes.data(), Size(bytes.size()));
        // Without the final "plus one", which is an addition, not a bit flip.
        return CalculateAEDescChecksum(desc, 0) - 1;
    };
    const Bytes base{1, 2, 3, 4, 5, 6, 7, 8};
    const UInt32 baseSum = checksum(base);
    const auto effect = [&](int bit) {  // the checksum change of flipping one bit
        Bytes flipped = base;
        flipped[bit / 8] ^= UInt8(0x80 >> (bit % 8));
        return checksum(flipped) ^ baseSum;
    };
    // Solve sum(x_k * effect(32 + k)) = effect(0) over GF(2).
    std::array<UInt32, 32> columns{};
    for (int k = 0; k < 32; ++k)
        columns[k] = effect(32 + k);
    UInt32 target = effect(0);
    std::array<UInt64, 32> rows{};  // row r: bit k of each column, then the target bit at 32
    for (int r = 0; r < 32; ++r) {
        for (int k = 0; k < 32; ++k)
            rows[r] |= UInt64((columns[k] >> r) & 1) << k;
        rows[r] |= UInt64((target >> r) & 1) << 32;
    }
    int pivotRow = 0;
    std::array<int, 32> pivotOf{};
    pivotOf.fill(-1);
    for (int k = 0; k < 32 && pivotRow < 32; ++k) {
        int found = -1;
        for (int r = pivotRow; r < 32; ++r)
            if ((rows[r] >> k) & 1) {
                found = r;
                break;
            }
        if (found < 0)
            continue;
        std::swap(rows[found], rows[pivotRow]);
        for (int r = 0; r < 32; ++r)
            if (r != pivotRow && ((rows[r] >> k) & 1))
                rows[r] ^= rows[pivotRow];
        pivotOf[k] = pivotRow++;
    }
    Bytes collision = base;
    collision[0] ^= 0x80;
    for (int k = 0; k < 32; ++k)
        if (pivotOf[k] >= 0 && ((rows[pivotOf[k]] >> 32) & 1))
            collision[4 + k / 8] ^= UInt8(0x80 >> (k % 8));
    ASSERT_EQ(checksum(collision), baseSum);
    ASSERT_NE(collision, base);

    CAEDesc opened, named;
    opened.Set(FOUR_CHAR_CODE("Qdat"), base.data(), 8);
    named.Set(FOUR_CHAR_CODE("Qdat"), collision.data(), 8);
    Closures closures;
    Open(closures, Kind(0), opened, nullptr);
    Close(closures, Kind(0), named);
    EXPECT_TRUE(closures.HasOpenClosures());
    Close(closures, Kind(0), opened);
    EXPECT_FALSE(closures.HasOpenClosures());
}
