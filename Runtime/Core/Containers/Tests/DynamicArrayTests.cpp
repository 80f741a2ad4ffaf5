/*
 * Exercises dynamic_array through its public interface: when capacity grows, who owns the storage,
 * which constructor braces select, which allocator a label leads to, and how elements come through
 * moves, copies and empty ranges. The tests build their own arrays, so they share no array state.
 * The brace rules are checked by static_assert, so breaking one stops the build instead of failing
 * a test at run time.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/EngineString.h"

namespace
{
TEST(DynamicArray, GrowthDoublesFromOne)
{
    dynamic_array<int> array;
    EXPECT_EQ(array.capacity(), 0u);
    // Capacity after each push: it doubles only when the array is full, so the fifth element takes
    // it from 4 to 8 and the ninth from 8 to 16.
    const size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (size_t i = 0; i < 9; ++i)
    {
        int& slot = array.push_back(static_cast<int>(i));
        // The returned reference must point into the storage as it is after any growth, not into
        // the block the push has just left.
        EXPECT_EQ(&slot, &array.back());
        EXPECT_EQ(array.capacity(), expected[i]) << "after element " << i + 1;
    }
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(array[i], static_cast<int>(i));
    array.reserve(4);
    EXPECT_EQ(array.capacity(), 16u) << "reserve never shrinks";
}

TEST(DynamicArray, ForeignStorageIsCopiedAtTheFirstGrowthAndNeverFreed)
{
    int storage[4] = {1, 2, 3, 4};
    {
        dynamic_array<int> array;
        array.assign_external(storage, storage + 4);
        EXPECT_FALSE(array.owns_data());
        EXPECT_EQ(array.data(), storage);
        EXPECT_EQ(array.capacity(), 4u);
        array[0] = 10; // writes go to the foreign storage until it must grow
        EXPECT_EQ(storage[0], 10);
        // Size and capacity are both 4 here, so the push has to move everything, the 10 written
        // above included, to an owned block of twice the capacity.
        array.push_back(5);
        EXPECT_TRUE(array.owns_data());
        EXPECT_NE(array.data(), storage);
        EXPECT_EQ(array.capacity(), 8u);
        EXPECT_EQ(array.size(), 5u);
        EXPECT_EQ(array[0], 10);
        EXPECT_EQ(array[4], 5);
    }
    {
        // Destroyed without growing: the foreign storage is left alone (ASan would
        // report a free of stack memory).
        dynamic_array<int> array;
        array.assign_external(storage, storage + 4);
    }
    EXPECT_EQ(storage[3], 4);
}

// A label in braces would make a one-element array holding the label's number; it does not
// compile, while element lists and a label in parentheses do.
template <class Array>
concept BracedFromLabel = requires { Array{kMemDefault}; };
template <class Array>
concept BracedFromElements = requires { Array{typename Array::value_type{}, typename Array::value_type{}}; };
static_assert(!BracedFromLabel<dynamic_array<uint8_t>>);
static_assert(!BracedFromLabel<dynamic_array<int32_t>>);
static_assert(!BracedFromLabel<dynamic_array<uint64_t>>);
static_assert(BracedFromElements<dynamic_array<uint8_t>>);
static_assert(BracedFromElements<dynamic_array<int32_t>>);
static_assert(std::is_constructible_v<dynamic_array<uint8_t>, MemoryLabel>);
// Elements that a label does not convert to take it in braces as before.
static_assert(BracedFromLabel<dynamic_array<std::string>>);
static_assert(BracedFromLabel<dynamic_array<int*>>);

TEST(DynamicArray, StorageUsesTheArraysLabel)
{
    GetMemoryManager().ThreadInitialize(0);
    dynamic_array<float> array(kMemTexture);
    array.resize(100, 1.5f);
    EXPECT_EQ(array.get_memory_label(), kMemTexture);
    // Asking the manager who holds the block shows where the memory really came from, not just
    // which label the array reports.
    BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingBlock(array.data());
    ASSERT_NE(owner, nullptr);
    EXPECT_STREQ(owner->GetName(), "ALLOC_GFX");
    // A float needs only 4-byte alignment; the array's block is held to 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.data()) % 16, 0u);
}

TEST(DynamicArray, NonTrivialElementsAreMovedSafely)
{
    dynamic_array<std::string> strings;
    // Text i ends in i copies of x, so the strings range from short ones to ones too long for a
    // small inline buffer.
    for (int i = 0; i < 50; ++i)
        strings.push_back("text number " + std::to_string(i) + std::string(i, 'x'));
    // The insert moves text 3 to index 4 and text 9 to index 10. Erasing [10, 20) then drops texts
    // 9 to 18, which leaves 50 + 1 - 10 = 41 strings with text 19 at index 10.
    strings.insert(strings.begin() + 3, "inserted");
    strings.erase(strings.begin() + 10, strings.begin() + 20);
    EXPECT_EQ(strings.size(), 41u);
    EXPECT_EQ(strings[3], "inserted");
    EXPECT_EQ(strings[4], "text number 3xxx");
    EXPECT_EQ(strings[10], "text number 19" + std::string(19, 'x'));
    strings.push_back(strings[0]); // an element of the array itself, across a growth
    EXPECT_EQ(strings.back(), "text number 0");

    dynamic_array<std::unique_ptr<int>> owners;
    for (int i = 0; i < 20; ++i)
        owners.emplace_back(new int(i));
    // A unique_ptr cannot be copied, so erase must close the gap by moving the later elements
    // down.
    owners.erase(owners.begin());
    EXPECT_EQ(*owners[0], 1);

    dynamic_array<EngineString> engineStrings;
    for (int i = 0; i < 20; ++i)
        engineStrings.emplace_back(std::string(30 + i, 'e').c_str());
    dynamic_array<EngineString> copy(engineStrings);
    // Clearing the source first proves that the copy holds its own strings; the last one has 30 +
    // 19 = 49 characters.
    engineStrings.clear();
    EXPECT_EQ(copy[19].size(), 49u);
}

TEST(DynamicArray, CopyMoveAndCompare)
{
    dynamic_array<int> a = {1, 2, 3};
    dynamic_array<int> b(a);
    EXPECT_TRUE(a == b);
    dynamic_array<int> c(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_TRUE(b == c);
    c.resize(1);
    EXPECT_EQ(c.size(), 1u);
    // The erased element is also the last one, the edge case with no other element to fill the
    // gap.
    c.erase_swap_back(c.begin());
    EXPECT_TRUE(c.empty());
    b.clear_dealloc();
    EXPECT_EQ(b.capacity(), 0u);
    // Parentheses mean count and value, five nines; braces would give the two elements 5 and 9.
    dynamic_array<int> filled(5, 9);
    EXPECT_EQ(filled[4], 9);
}
} // namespace

// Appending another array's contents must work when either side is empty, storage or not.
TEST(DynamicArray, InsertingEmptyRangesChangesNothing)
{
    dynamic_array<int> empty(kMemTempAlloc);
    const dynamic_array<int> none(kMemTempAlloc);
    // Neither array has held an element, so the position and the range all come from arrays
    // without storage.
    empty.insert(empty.end(), none.begin(), none.end());
    EXPECT_TRUE(empty.empty());
    dynamic_array<std::string> names(kMemTempAlloc);
    const std::vector<std::string> noNames;
    names.insert(names.begin(), noNames.begin(), noNames.end());
    EXPECT_TRUE(names.empty());
    empty.push_back(4);
    // Now the target has storage while the source still has none, and the 4 must stay where it is.
    empty.insert(empty.begin(), none.begin(), none.end());
    ASSERT_EQ(1u, empty.size());
    EXPECT_EQ(4, empty[0]);
}
