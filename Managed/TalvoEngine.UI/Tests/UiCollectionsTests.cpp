// The indexed set (swap removal, lookups kept in step, sorting), the object pool's counts
// and refused releases, and the per-type list pools.
#include "Managed/TalvoEngine.UI/Tests/UiTestWorld.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"

using namespace UiTests;
using System::Collections::Generic::List;

namespace
{
using StringSet = UiIndexedSet<System::String*>;

// Builds string sets from short literals and turns them back into text, so that a whole set is
// compared in one expectation.
class UiCollections : public UiWorldTest
{
protected:
    // The tests look elements up through a new call of S and not through the pointer they added,
    // so the set has to match by text.
    static System::String* S(const char* text) { return System::String::New(text); }
    static StringSet* SetOf(std::initializer_list<const char*> items)
    {
        StringSet* set = aot::New<StringSet>();
        for (const char* item : items)
            set->Add(S(item));
        return set;
    }
    // The set's order, and whether every element's recorded index is its position.
    static std::string Order(StringSet* set)
    {
        // A wrong index shows up in the text itself: if a had moved to position 1 while its
        // recorded index stayed 0, the set b, a would read "ba(stale)". Comparing one string thus
        // checks order and lookups together.
        std::string text;
        for (int32_t i = 0; i < set->get_Count(); ++i)
        {
            text += aot::StringToUTF8(set->get_Item(i));
            if (set->IndexOf(set->get_Item(i)) != i)
                text += "(stale)";
        }
        return text;
    }
};

bool IsAorC(System::String* item)
{
    return item->EqualsUTF8("a") || item->EqualsUTF8("c");
}

// The ordinary comparison is negated: "a" against "b" compares below zero, so the result is
// positive and b sorts before a.
int32_t Descending(System::String* a, System::String* b)
{
    return -static_cast<int32_t>(aot::StringToUTF8(a).compare(aot::StringToUTF8(b)));
}
} // namespace

TEST_F(UiCollections, RemovalMovesTheLastElementIntoTheFreedPlace)
{
    // Each case starts from a new set a, b, c, d and names the element to remove, the expected
    // answer and the order left behind.
    struct Case
    {
        const char* remove;
        bool removed;
        const char* order;
    };
    // Removal does not keep the order. Taking b from index 1 moves d, the last element, there and
    // gives a, d, c; code that walks a set while removing must expect this.
    const Case cases[] = {
        {"b", true, "adc"},  // the last one fills the hole
        {"d", true, "abc"},  // the last one goes without moving anything
        {"a", true, "dbc"},
        {"x", false, "abcd"}, // absent: nothing changes
    };
    for (const Case& c : cases)
    {
        StringSet* set = SetOf({"a", "b", "c", "d"});
        EXPECT_EQ(set->Remove(S(c.remove)), c.removed) << c.remove;
        EXPECT_EQ(Order(set), c.order) << c.remove;
        EXPECT_FALSE(set->Contains(S(c.remove))) << c.remove;
    }
}

TEST_F(UiCollections, LookupsAnswerAddIfAbsentAndRefuseDuplicates)
{
    StringSet* set = SetOf({"a", "b"});
    EXPECT_EQ(set->IndexOf(S("b")), 1);
    EXPECT_EQ(set->IndexOf(S("z")), -1);
    EXPECT_FALSE(set->Contains(S("z")));
    // For an element already present AddIfAbsent answers false, while Add further down raises an
    // exception; both leave the set as it was.
    EXPECT_FALSE(set->AddIfAbsent(S("a")));
    EXPECT_EQ(set->get_Count(), 2);
    EXPECT_TRUE(set->AddIfAbsent(S("c")));
    EXPECT_EQ(Order(set), "abc");
    EXPECT_EQ(ManagedTests::RaisedClass([&] { set->Add(S("a")); }), "System.ArgumentException");
    EXPECT_EQ(Order(set), "abc") << "a refused add leaves the set alone";

    // Replacing an element has to drop the old one's lookup entry as well as record the new one,
    // which the Contains check on b confirms.
    set->set_Item(1, S("x"));
    EXPECT_EQ(Order(set), "axc");
    EXPECT_FALSE(set->Contains(S("b")));
    // With three elements the valid indexes are 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(ManagedTests::RaisedClass([&] { set->RemoveAt(3); }), "System.ArgumentOutOfRangeException");
    // Insert and GetEnumerator are refused, each with its own exception, so a caller walks the set
    // by index, as Order does.
    EXPECT_EQ(ManagedTests::RaisedClass([&] { set->Insert(0, S("y")); }), "System.NotSupportedException");
    EXPECT_EQ(ManagedTests::RaisedClass([&] { set->GetEnumerator(); }), "System.NotImplementedException");
    EXPECT_FALSE(set->get_IsReadOnly());

    set->Clear();
    EXPECT_EQ(set->get_Count(), 0);
    // Clear must empty the lookups along with the list, or a would still be found in a set of
    // count 0.
    EXPECT_FALSE(set->Contains(S("a")));
}

TEST_F(UiCollections, RemoveAllTestsTheElementThatMovedIntoTheSamePlace)
{
    StringSet* set = SetOf({"a", "b", "c"});
    // Removing a from index 0 brings c there, and c must go too. Index 0 is therefore tested
    // again; moving on after the first removal would skip c and leave c, b.
    set->RemoveAll(aot::BindStaticDelegate<UiPredicate<System::String*>, &IsAorC>());
    EXPECT_EQ(Order(set), "b");

    StringSet* empty = aot::New<StringSet>();
    empty->RemoveAll(nullptr); // nothing to test, the predicate is never used
    // The set still holds b, so here the null predicate is really called, unlike with the empty
    // set above.
    EXPECT_EQ(ManagedTests::RaisedClass([&] { set->RemoveAll(nullptr); }), "System.NullReferenceException");
}

TEST_F(UiCollections, SortKeepsEveryRecordedIndexTrue)
{
    StringSet* set = SetOf({"c", "a", "d", "b", "e"});
    // Sorting moves the elements, so their recorded indexes must be written anew; Order would mark
    // each one missed as stale.
    set->Sort(aot::BindStaticDelegate<UiComparison<System::String*>, &Descending>());
    EXPECT_EQ(Order(set), "edcba");
    EXPECT_EQ(ManagedTests::RaisedClass([&] { set->Sort(nullptr); }), "System.NullReferenceException");

    // Value elements have a set of their own.
    auto* numbers = aot::New<UiIndexedSet<int32_t>>();
    for (int32_t value : {5, 7, 9})
        numbers->Add(value);
    // The last element 9 moves into the place of 5, leaving 9, 7, so its index changes from 2 to
    // 0.
    EXPECT_TRUE(numbers->Remove(5));
    EXPECT_EQ(numbers->get_Item(0), 9);
    EXPECT_EQ(numbers->IndexOf(9), 0);
}

TEST_F(UiCollections, PoolCountsItsInstancesAndHandsBackTheLastReleased)
{
    using Pool = UiObjectPool<List<int32_t>>;
    Pool* pool = aot::New<Pool>(nullptr, nullptr);
    List<int32_t>* first = pool->Get();
    List<int32_t>* second = pool->Get();
    EXPECT_NE(first, second);
    // The created count is the sum of active and inactive: 2 = 2 + 0 here, and 2 = 0 + 2 after
    // both releases.
    EXPECT_EQ(pool->get_createdCount(), 2);
    EXPECT_EQ(pool->get_activeCount(), 2);
    EXPECT_EQ(pool->get_inactiveCount(), 0);
    pool->Release(first);
    pool->Release(second);
    EXPECT_EQ(pool->get_activeCount(), 0);
    EXPECT_EQ(pool->get_inactiveCount(), 2);
    // The instance released last comes back first, and since it is reused the created count stays
    // at 2.
    EXPECT_EQ(pool->Get(), second);
    EXPECT_EQ(pool->get_createdCount(), 2);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(UiCollections, PoolRefusesAnInstanceItHoldsAtAnyDepthAndNull)
{
    using Pool = UiObjectPool<List<int32_t>>;
    const std::string again = "Error: Internal error. Trying to release an object that is already in the pool; the release is refused.";
    Pool* pool = aot::New<Pool>(nullptr, nullptr);
    List<int32_t>* a = pool->Get();
    List<int32_t>* b = pool->Get();
    pool->Release(a);
    pool->Release(a); // on top
    EXPECT_EQ(TakeLog(), std::vector<std::string>{again});
    pool->Release(b);
    // The pool now holds a below b, so a check of the top instance alone would miss this second
    // release of a.
    pool->Release(a); // under b
    EXPECT_EQ(TakeLog(), std::vector<std::string>{again});
    pool->Release(nullptr);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Error: Internal error. Trying to release null to the pool; the release is refused."});
    // Three refused releases have added nothing; a and b are held once each.
    EXPECT_EQ(pool->get_inactiveCount(), 2);
    // Two borrowers never share an instance.
    List<int32_t>* first = pool->Get();
    List<int32_t>* second = pool->Get();
    EXPECT_NE(first, second);
    // The two held instances are out, so the third Get has to create one and the count rises from
    // 2 to 3. A duplicate entry would have been handed out here instead.
    pool->Get();
    EXPECT_EQ(pool->get_createdCount(), 3);
}

TEST_F(UiCollections, ListPoolsHandOutEmptyListsOnePoolPerElementType)
{
    List<Component*>* list = UiListPool<Component*>::Get();
    // Two elements give the list a count and a capacity, so that the checks below can tell
    // emptying it from dropping its storage.
    list->Add(nullptr);
    list->Add(nullptr);
    int32_t capacity = list->get_Capacity();
    UiListPool<Component*>::Release(list);
    List<Component*>* again = UiListPool<Component*>::Get();
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->get_Count(), 0);
    EXPECT_EQ(again->get_Capacity(), capacity) << "the capacity stays for the next borrower";
    UiListPool<Component*>::Release(again);

    // The two pools have different static types, so their addresses are compared as void pointers.
    EXPECT_NE(static_cast<void*>(UiListPool<Transform*>::PoolOfType()), static_cast<void*>(UiListPool<Component*>::PoolOfType()));
    // Measured from what earlier tests left borrowed (vertex helpers they never disposed).
    int32_t borrowedBefore = UiListPool<Vector3>::PoolOfType()->get_activeCount();
    List<Vector3>* points = UiListPool<Vector3>::Get();
    EXPECT_EQ(points->get_Count(), 0);
    UiListPool<Vector3>::Release(points);
    EXPECT_EQ(UiListPool<Vector3>::PoolOfType()->get_activeCount(), borrowedBefore);
}
