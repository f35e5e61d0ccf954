/*
 * Tests two sorted lists keyed by strings. PointingSortedList holds raw pointers it never frees;
 * OwningSortedList takes unique_ptrs and destroys what it removes, rejects or still holds when it
 * ends. Keys sort by UTF-16 code units, case-sensitively. The Duplicates mode given at
 * construction decides what a second add of an existing key does. Tracked turns each destruction
 * into a count, so ownership can be checked as a number.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "platform/SortedStringList.h"

using namespace portvue;

namespace {

struct Tracked {
    explicit Tracked(int id, int* freed) : id(id), freed(freed) {}
    // Each destruction adds one to *freed, so that counter must outlive every Tracked.
    ~Tracked() { ++*freed; }
    int id;
    int* freed;
};

}  // namespace

TEST(SortedStringList, SortsByCodeUnitsCaseSensitively) {
    int dummy[4] = {};
    PointingSortedList<int> list(Duplicates::Accept);
    // Every entry points to the same int, because only the key order is checked.
    for (const char* k : {"b", "B", "10", "2", "a"}) list.add(k, &dummy[0]);
    QStringList keys;
    for (int i = 0; i < list.count(); ++i) keys << list.keyAt(i);
    // Digits come before upper case and upper case before lower case, so "B" precedes "a".
    EXPECT_EQ(keys, (QStringList{"10", "2", "B", "a", "b"}));
    // Look-up is case-sensitive too, so "A" is not found beside "a".
    EXPECT_EQ(list.indexOf("A"), -1);
}

struct DupCase {
    Duplicates mode;
    int secondAddResult;  // position returned for the second "k"
    int countAfter;
    int lookedUpValue;  // which object a look-up of "k" finds
};

class SortedStringListDuplicates : public ::testing::TestWithParam<DupCase> {};

TEST_P(SortedStringListDuplicates, FollowTheListsRule) {
    const DupCase c = GetParam();
    int one = 1, two = 2, z = 0;
    PointingSortedList<int> list(c.mode);
    list.add("a", &z);
    list.add("k", &one);
    // With Accept the new entry goes in at 1, before the earlier "k", giving ["a", "k"→2, "k"→1].
    // Ignore reports the existing position 1 and adds nothing, and Reject returns -1.
    EXPECT_EQ(list.add("k", &two), c.secondAddResult);
    EXPECT_EQ(list.count(), c.countAfter);
    ASSERT_NE(list.value("k"), nullptr);
    EXPECT_EQ(*list.value("k"), c.lookedUpValue);
    EXPECT_EQ(list.indexOf("k"), 1);  // first entry with the key
}

INSTANTIATE_TEST_SUITE_P(Modes, SortedStringListDuplicates,
                         ::testing::Values(DupCase{Duplicates::Accept, 1, 3, 2},
                                           DupCase{Duplicates::Ignore, 1, 2, 1},
                                           DupCase{Duplicates::Reject, -1, 2, 1}),
                         [](const auto& info) {
                             switch (info.param.mode) {
                                 case Duplicates::Accept:
                                     return std::string("Accept");
                                 case Duplicates::Ignore:
                                     return std::string("Ignore");
                                 default:
                                     return std::string("Reject");
                             }
                         });

TEST(SortedStringList, OwningListFreesRemovedAndRejectedObjectsPointingListNever) {
    int freed = 0;
    {
        OwningSortedList<Tracked> owning(Duplicates::Reject);
        owning.add("x", std::make_unique<Tracked>(1, &freed));
        // The rejected object is destroyed at once, which takes freed to 1.
        EXPECT_EQ(owning.add("x", std::make_unique<Tracked>(2, &freed)), -1);
        EXPECT_EQ(freed, 1);  // the rejected object
        // takeAt hands ownership back to the caller without destroying the object.
        auto taken = owning.takeAt(0);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(taken->id, 1);
        owning.add("y", std::move(taken));
        // On an owning list, removeAt destroys the entry, here the object re-added as "y".
        owning.removeAt(0);
        EXPECT_EQ(freed, 2);
        owning.add("z", std::make_unique<Tracked>(3, &freed));
    }
    EXPECT_EQ(freed, 3);  // destroyed with the list

    Tracked kept(4, &freed);
    {
        PointingSortedList<Tracked> pointing(Duplicates::Accept);
        pointing.add("k", &kept);
        EXPECT_EQ(pointing.indexOfObject(&kept), 0);
        // On a pointing list, removeAt only drops the pointer. kept lives on and is counted only
        // when it leaves scope, after the check below.
        pointing.removeAt(0);
    }
    EXPECT_EQ(freed, 3);
}
