/*
 * Checks the replaced operators from the outside: it allocates with ordinary new-expressions,
 * direct operator calls and standard containers, then asks the allocator behind kMemNewDelete what
 * it received. The fixture initializes the memory manager for the test's thread before each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
class NewDeleteTest : public ::testing::Test
{
protected:
    void SetUp() override { GetMemoryManager().ThreadInitialize(0); }
    static BaseAllocator* NewDeleteAllocator() { return GetMemoryManager().GetAllocator(kMemNewDelete); }
};

// An alignment of 64 makes the compiler choose the align_val_t operators. The size is rounded up
// from 100 to 128, so both elements of an array are aligned.
struct alignas(64) OverAligned
{
    char bytes[100];
};

TEST_F(NewDeleteTest, EveryFormGoesThroughTheNewDeleteLabel)
{
    BaseAllocator* allocator = NewDeleteAllocator();
    ASSERT_STREQ(allocator->GetName(), "IOS new_delete");
    // Compared as a difference, because other code in the program also allocates under this label.
    int before = allocator->GetNumberOfAllocations();

    int* single = new int(5);
    int* array = new int[10];
    int* nothrow = new (std::nothrow) int(6);
    int* nothrowArray = new (std::nothrow) int[3];
    OverAligned* aligned = new OverAligned;
    OverAligned* alignedArray = new OverAligned[2];
    for (void* p : {static_cast<void*>(single), static_cast<void*>(array), static_cast<void*>(nothrow),
                    static_cast<void*>(nothrowArray), static_cast<void*>(aligned), static_cast<void*>(alignedArray)})
    {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(allocator->Contains(p));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(alignedArray) % 64, 0u);
    EXPECT_EQ(allocator->GetNumberOfAllocations(), before + 6);

    delete single;
    delete[] array;
    delete nothrow;
    delete[] nothrowArray;
    delete aligned;
    delete[] alignedArray;
    EXPECT_EQ(allocator->GetNumberOfAllocations(), before);
}

TEST_F(NewDeleteTest, ZeroSizedNewAsksForFourBytes)
{
    // Calls the operator directly, since a compiler may leave out the allocation of a
    // new-expression.
    void* p = ::operator new(0);
    EXPECT_EQ(NewDeleteAllocator()->GetBlockSize(p), 4u);
    ::operator delete(p);
    void* q = ::operator new(0, std::nothrow);
    EXPECT_EQ(NewDeleteAllocator()->GetBlockSize(q), 1u) << "the non-throwing form passes the size unchanged";
    ::operator delete(q);
}

TEST_F(NewDeleteTest, StandardContainersWork)
{
    std::vector<std::string> strings;
    // Even the shortest string, 50 characters, is too long for the usual inline buffer and needs
    // the heap; the last has 50 + 199 = 249.
    for (int i = 0; i < 200; ++i)
        strings.push_back(std::string(50 + i, 'n'));
    auto shared = std::make_shared<std::vector<int>>(1000, 3);
    EXPECT_EQ(strings[199].size(), 249u);
    EXPECT_EQ((*shared)[999], 3);
}
} // namespace
