/*
 * Checks three ownership helpers: a shared pointer that keeps its count per object, a guard that
 * restores a variable at the end of its scope, and a holder of a shared object. Counted makes
 * destruction visible by adding to an integer on the test's stack, so that integer has to outlive
 * the object.
 */
#include "services/SObjCObject.h"
#include "services/SValueChanger.h"
#include "services/SmartPtr.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Counted {
    explicit Counted(int* deletions) : deletions(deletions) {}
    ~Counted() { ++*deletions; }
    int* deletions;
};

}  // namespace

TEST(SmartPtr, IndependentPointersShareOneCount)
{
    int deletions = 0;
    auto* object = new Counted(&deletions);
    aux::smart_ptr<Counted> first(object);
    // Built from the raw pointer and not from first, so a count of 2 shows that the count belongs
    // to the object and not to a chain of copies.
    aux::smart_ptr<Counted> second(object);
    EXPECT_EQ(aux::smart_ptr<Counted>::ShareCount(object), 2);
    first.Free();
    EXPECT_EQ(deletions, 0);
    first.Free();  // a second free of a null pointer does nothing
    second.Free();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(aux::smart_ptr<Counted>::ShareCount(object), 0);
}

TEST(SmartPtr, CopiesAssignmentsAndOrdering)
{
    int deletions = 0;
    auto* a = new Counted(&deletions);
    auto* b = new Counted(&deletions);
    {
        aux::smart_ptr<Counted> p(a);
        aux::smart_ptr<Counted> q(p);
        // p and q compare equal, so the set keeps one of them beside b. That leaves a with three
        // shares: p, q and the set's copy.
        std::set<aux::smart_ptr<Counted>> set{p, q, aux::smart_ptr<Counted>(b)};
        EXPECT_EQ(set.size(), 2u);
        q = b;  // a keeps the shares of p and the set's copy
        EXPECT_EQ(aux::smart_ptr<Counted>::ShareCount(a), 2);
        p = q;
        EXPECT_EQ(aux::smart_ptr<Counted>::ShareCount(a), 1);
    }
    EXPECT_EQ(deletions, 2);
}

TEST(SValueChanger, NestedScopesRestoreInReverseOrder)
{
    long value = 1;
    {
        SValueChanger<long> outer(value, 2);
        EXPECT_EQ(value, 2);
        {
            SValueChanger<long> inner(value, 3);
            EXPECT_EQ(value, 3);
        }
        EXPECT_EQ(value, 2);
    }
    EXPECT_EQ(value, 1);
}

TEST(SObjCObject, DroppingTheHolderKeepsObjectsOthersHold)
{
    auto shared = std::make_shared<int>(5);
    {
        QVX::SObjCObject<int> holder(shared);
        EXPECT_EQ(shared.use_count(), 2);
        holder = shared;  // the same object again changes nothing
        EXPECT_EQ(shared.use_count(), 2);
        holder = std::make_shared<int>(6);
        EXPECT_EQ(shared.use_count(), 1);
        holder = shared;
    }
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(*shared, 5);
}
