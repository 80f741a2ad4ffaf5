/*
 * Tests the labelled allocation functions against the one process-wide memory manager: a label
 * picks the allocator for a new block, while frees and reallocations must find the block's real
 * owner from its address. Because the manager and its allocators outlive each test, counts are
 * compared with a value read beforehand instead of with zero. Failure cases create a LogCapture
 * first and then compare the logged text and severity. Whatever a test registers with the manager
 * it must also remove.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"

namespace
{
// Readies the calling thread before each test and names the owner of an address, so that
// expectations can compare allocator names.
class MemoryManagerTest : public ::testing::Test
{
protected:
    // Runs again for every test on the same thread, so ThreadInitialize has to accept a thread
    // that is already set up. The temporary label depends on it, as its stack belongs to the
    // thread.
    void SetUp() override { GetMemoryManager().ThreadInitialize(0); }

    static const char* OwnerName(const void* p)
    {
        // Searches by address and ignores labels, so it reveals where a block really lives even if
        // it was routed wrongly.
        BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingBlock(p);
        return owner ? owner->GetName() : "none";
    }
};

// An allocator that refuses every request, for the failure paths.
class RefusingAllocator : public BaseAllocator
{
public:
    RefusingAllocator() : BaseAllocator("REFUSING") {}
    void* Allocate(size_t, int) override { return nullptr; }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
    void Deallocate(void*) override {}
    // It never hands out a block, so it must not claim any address when a search for an owner asks
    // it.
    bool Contains(const void*) const override { return false; }
    size_t GetBlockSize(const void*) const override { return 0; }
};

TEST_F(MemoryManagerTest, SetUpRegistersTheDefaultAllocatorsInOrder)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsSetUp());
    const char* expected[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT",
                              "ALLOC_GFX",     "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    // Asserted before the loop, which would otherwise ask for allocators at indexes that may not
    // exist.
    ASSERT_EQ(manager.GetAllocatorCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(manager.GetAllocatorAt(i)->GetName(), expected[i]);
}

TEST_F(MemoryManagerTest, LabelsRouteToTheirAllocators)
{
    struct Case
    {
        MemoryLabel label;
        const char* allocator;
    };
    const Case cases[] = {
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB"}, {kMemNewDelete, "IOS new_delete"},
        {kMemDynamicGeometry, "ALLOC_GFX"},   {kMemVertexData, "ALLOC_GFX"},        {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"},          {kMemBatchedGeometry, "ALLOC_GFX"},   {kMemTexture, "ALLOC_GFX"},
        {kMemParticles, "ALLOC_DEFAULT"},     {kMemBaseObject, "ALLOC_GAMEOBJECT"}, {kMemProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfiler, "ALLOC_PROFILER"}, {kMemMemoryProfilerString, "ALLOC_PROFILER"},
        {kMemTempOverflow, "ALLOC_DEFAULT"},  {kMemString, "ALLOC_DEFAULT"},        {kMemEditorMetric, "ALLOC_DEFAULT"},
    };
    for (const Case& c : cases)
    {
        // The routing table and the outcome are checked separately: first which allocator the
        // label names, then which one owns a block actually allocated under it.
        EXPECT_STREQ(GetMemoryManager().GetAllocator(c.label)->GetName(), c.allocator) << GetMemoryLabelName(c.label);
        void* p = AllocateLabelled(100, 16, c.label, 0, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(OwnerName(p), c.allocator) << GetMemoryLabelName(c.label);
        FreeLabelled(p, c.label);
    }
}

TEST_F(MemoryManagerTest, LabelNames)
{
    EXPECT_STREQ(GetMemoryLabelName(kMemTempLabels), "TempLabels");
    EXPECT_STREQ(GetMemoryLabelName(kMemDefault), "Default");
    EXPECT_STREQ(GetMemoryLabelName(kMemUTF16String), "UTF16String");
    EXPECT_STREQ(GetMemoryLabelName(kMemEditorMetric), "EditorMetric");
    // 122 equals kMemLabelCount, so it is the first value past the built-in labels. It gets the
    // shared name for custom labels and must not be looked up among the built-in ones.
    EXPECT_STREQ(GetMemoryLabelName(static_cast<MemoryLabel>(122)), "Custom");
    EXPECT_EQ(kMemLabelCount, 122);
}

TEST_F(MemoryManagerTest, CustomLabelsWithoutAnAllocatorUseTheDefaultOne)
{
    // Nothing is registered under this label, so GetAllocator returns null. Allocating,
    // reallocating and freeing must each cope with that and use the default allocator.
    MemoryLabel custom = static_cast<MemoryLabel>(kMemFirstCustomLabel + 300);
    EXPECT_EQ(GetMemoryManager().GetAllocator(custom), nullptr);
    void* p = AllocateLabelled(64, 16, custom, 0, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(OwnerName(p), "ALLOC_DEFAULT");
    void* q = ReallocateLabelled(p, 4000, 16, custom, 0, __FILE__, __LINE__);
    ASSERT_NE(q, nullptr);
    FreeLabelled(q, custom);
}

TEST_F(MemoryManagerTest, AlignmentIsRaisedToSixteen)
{
    struct Case
    {
        size_t requested;
        size_t guaranteed;
    };
    // Requests below 16, including 0, are raised to 16. 24 is not a power of two and goes up to
    // 32, since masking with 24 - 1 would not give an aligned address.
    const Case cases[] = {{0, 16}, {4, 16}, {8, 16}, {16, 16}, {24, 32}, {32, 32}, {64, 64}, {4096, 4096}};
    // These labels lead to five different allocators, so the guarantee is checked for each of them
    // and not just for the default one.
    for (MemoryLabel label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemTexture, kMemNewDelete})
    {
        for (const Case& c : cases)
        {
            void* p = AllocateLabelled(40, c.requested, label, 0, __FILE__, __LINE__);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.guaranteed, 0u)
                << GetMemoryLabelName(label) << " alignment " << c.requested;
            FreeLabelled(p, label);
        }
    }
}

TEST_F(MemoryManagerTest, SizeZeroGivesDistinctBlocks)
{
    void* a = AllocateLabelled(0, 16, kMemDefault, 0, __FILE__, __LINE__);
    void* b = AllocateLabelled(0, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // A size of 0 is raised to 1 byte, which is why two such requests get separate addresses that
    // can each be freed.
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDefault)->GetBlockSize(a), 1u);
    FreeLabelled(a, kMemDefault);
    FreeLabelled(b, kMemDefault);
}

TEST_F(MemoryManagerTest, OverflowIsLoggedWithoutTheOutOfMemoryReport)
{
    LogCapture capture;
    // The size is so close to SIZE_MAX that adding header and alignment would wrap around to a
    // small number. It has to be caught before anything is requested from the system.
    EXPECT_EQ(AllocateLabelled(SIZE_MAX - 100, 16, kMemDefault, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(AllocateLabelled(SIZE_MAX - 100, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__),
              nullptr);
    void* p = TALVO_MALLOC(kMemDefault, 16);
    EXPECT_EQ(ReallocateLabelled(p, SIZE_MAX - 10, 16, kMemDefault, 0, __FILE__, __LINE__), nullptr);
    // A failed reallocation leaves the old block alive, so p still has to be freed.
    FreeLabelled(p, kMemDefault);
    auto messages = capture.messages();
    // One message for each of the three refused calls. An additional out-of-memory report would
    // raise the count.
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& m : messages)
        EXPECT_EQ(m.text, "Overflow in memory allocator.");
    EXPECT_EQ(messages[0].type, kLogTypeError);
    // The option to return null does not silence an overflow; it lowers the message from an error
    // to a warning.
    EXPECT_EQ(messages[1].type, kLogTypeWarning);
}

TEST_F(MemoryManagerTest, OutOfMemoryReportText)
{
    RefusingAllocator refusing;
    MemoryLabel label = GetMemoryManager().AddCustomAllocator(&refusing);
    ASSERT_GE(label, kMemFirstCustomLabel);
    {
        // Each request has its own scope and capture, so the second one can require an empty log
        // although the first has just produced a report.
        LogCapture capture;
        EXPECT_EQ(AllocateLabelled(100, 16, label, 0, "Game/Tool.cpp", 42), nullptr);
        auto messages = capture.messages();
        ASSERT_EQ(messages.size(), 1u);
        const std::string& text = messages[0].text;
        const std::string head = "Could not allocate memory: System out of memory!\n"
                                 "Trying to allocate: 100B with 16 alignment. MemoryLabel: Custom\n"
                                 "Allocation happend at: Line:42 in Game/Tool.cpp\n"
                                 "Memory overview\n\n";
        ASSERT_EQ(text.substr(0, head.size()), head);
        size_t at = text.find("[ ALLOC_DEFAULT ] used: ");
        ASSERT_NE(at, std::string::npos) << text;
        unsigned long long used = 0, peak = 0, reserved = 0;
        // %3c stores three characters without a terminator, so the fourth byte must already be
        // zero for the string comparison.
        char tail[4] = {};
        // The figures depend on what ran before, so they are parsed instead of compared with fixed
        // numbers. The three characters after them show that the line ends in a space and a
        // newline and that the next allocator's entry follows at once.
        EXPECT_EQ(std::sscanf(text.c_str() + at, "[ ALLOC_DEFAULT ] used: %lluB | peak: %lluB | reserved: %lluB%3c", &used,
                              &peak, &reserved, tail),
                  4)
            << text;
        EXPECT_STREQ(tail, " \n[");
        EXPECT_GE(peak, used);
        EXPECT_NE(text.find("[ ALLOC_TEMP_THREAD ]"), std::string::npos);
        EXPECT_EQ(messages[0].type, kLogTypeError);
        // The same text went to the console as a plain print, then as the log entry.
        std::string console = capture.ConsoleText();
        EXPECT_EQ(console.substr(0, text.size()), text);
    }
    {
        LogCapture capture;
        EXPECT_EQ(AllocateLabelled(100, 16, label, kAllocateOptionReturnNullIfOutOfMemory, "x", 1), nullptr);
        EXPECT_TRUE(capture.messages().empty()) << "a caller that copes with null gets no report";
    }
    // The manager holds a pointer to this local object, so the label must be removed before the
    // object goes out of scope.
    GetMemoryManager().RemoveCustomAllocator(label);
    EXPECT_EQ(GetMemoryManager().GetAllocator(label), nullptr);
}

TEST_F(MemoryManagerTest, FreeingUnderTheWrongLabelReachesTheOwner)
{
    BaseAllocator* gfx = GetMemoryManager().GetAllocator(kMemTexture);
    int before = gfx->GetNumberOfAllocations();
    void* p = AllocateLabelled(300, 16, kMemTexture, 0, __FILE__, __LINE__);
    EXPECT_EQ(gfx->GetNumberOfAllocations(), before + 1);
    // kMemBaseObject belongs to ALLOC_GAMEOBJECT, but the block came from ALLOC_GFX. The count
    // falling back there proves that the free followed the address and not the label.
    FreeLabelled(p, kMemBaseObject);
    EXPECT_EQ(gfx->GetNumberOfAllocations(), before);
}

TEST_F(MemoryManagerTest, ReallocateAcrossAllocatorsKeepsTheContents)
{
    BaseAllocator* gfx = GetMemoryManager().GetAllocator(kMemTexture);
    int before = gfx->GetNumberOfAllocations();
    char* p = static_cast<char*>(AllocateLabelled(64, 16, kMemTexture, 0, __FILE__, __LINE__));
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<char>(i);
    // Under another label the block moves to that label's allocator.
    char* q = static_cast<char*>(ReallocateLabelled(p, 200, 16, kMemString, 0, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(OwnerName(q), "ALLOC_DEFAULT");
    // The move must also free the old block in the allocator it came from, or it would leak there.
    EXPECT_EQ(gfx->GetNumberOfAllocations(), before);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(q[i], static_cast<char>(i));
    // Shrinking into a temporary label and back.
    char* t = static_cast<char*>(ReallocateLabelled(q, 32, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(t[i], static_cast<char>(i));
    char* j = static_cast<char*>(ReallocateLabelled(t, 5000, 64, kMemTempJobAlloc, 0, __FILE__, __LINE__));
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(j) % 64, 0u);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(j[i], static_cast<char>(i));
    FreeLabelled(j, kMemTempJobAlloc);

    EXPECT_NE(p = static_cast<char*>(ReallocateLabelled(nullptr, 10, 16, kMemDefault, 0, __FILE__, __LINE__)), nullptr);
    // A null pointer makes the call above a plain allocation, and size 0 makes this one a free
    // that returns null. p must not be used or freed afterwards.
    EXPECT_EQ(ReallocateLabelled(p, 0, 16, kMemDefault, 0, __FILE__, __LINE__), nullptr);
}

TEST_F(MemoryManagerTest, FallbackBlocksAreFreedByTheFallbackAfterSetUp)
{
    BaseAllocator* fallback = GetMemoryManager().GetFallbackAllocator();
    EXPECT_STREQ(fallback->GetName(), "ALLOC_FALLBACK");
    int before = fallback->GetNumberOfAllocations();
    // Allocating on the fallback directly imitates a block made before the manager was set up. It
    // is then freed under a label of another allocator, so only the address leads back to the
    // fallback.
    void* early = fallback->Allocate(128, 16);
    ASSERT_NE(early, nullptr);
    EXPECT_STREQ(OwnerName(early), "ALLOC_FALLBACK");
    FreeLabelled(early, kMemString);
    EXPECT_EQ(fallback->GetNumberOfAllocations(), before);
}

TEST_F(MemoryManagerTest, TempAllocLargerThanTheStackOverflowsAndFreesCorrectly)
{
    // The cast is unchecked and relies on kMemTempAlloc being routed to the per-thread stack
    // allocator.
    auto* tls = static_cast<TLSAllocator<StackAllocator>*>(GetMemoryManager().GetAllocator(kMemTempAlloc));
    StackAllocator* stack = tls->GetCurrentThreadAllocator();
    ASSERT_NE(stack, nullptr);
    // 1024 bytes more than the whole stack block cannot fit even when the stack is empty, so the
    // overflow does not depend on what is already in use.
    size_t big = stack->GetStackBlockSize() + 1024;
    void* p = AllocateLabelled(big, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(stack->InBlock(p));
    EXPECT_GT(stack->GetOverflowBytes(), 0);
    std::memset(p, 1, big);
    FreeLabelled(p, kMemTempAlloc);
    EXPECT_EQ(stack->GetOverflowBytes(), 0);
}

TEST_F(MemoryManagerTest, TypedNewAndDelete)
{
    struct Base
    {
        virtual ~Base() = default;
        int a = 1;
    };
    struct Other
    {
        virtual ~Other() = default;
        int b = 2;
    };
    struct Derived : Base, Other
    {
        explicit Derived(int v) : value(v) {}
        int value;
    };
    Derived* d = TALVO_NEW(Derived, kMemBaseObject)(5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->value, 5);
    EXPECT_STREQ(OwnerName(d), "ALLOC_GAMEOBJECT");
    // The Other part does not start where the object does, so this pointer differs from the
    // address that was allocated. Deleting through it must run Derived's destructor and still free
    // the block at its true start.
    Other* viaSecondBase = d;
    TALVO_DELETE(viaSecondBase, kMemBaseObject);
    int* numbers = static_cast<int*>(TALVO_MALLOC_ALIGNED(kMemDefault, sizeof(int) * 10, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(numbers) % 64, 0u);
    numbers = static_cast<int*>(TALVO_REALLOC(kMemDefault, numbers, sizeof(int) * 1000));
    TALVO_FREE(kMemDefault, numbers);
}

TEST_F(MemoryManagerTest, FrameMaintenanceAndOverview)
{
    GetMemoryManager().FrameMaintenance(false);
    char buffer[4096];
    size_t n = FormatMemoryOverview(buffer, sizeof(buffer));
    // The returned length sets the end of the string, so the test does not depend on a terminator
    // in the buffer.
    std::string text(buffer, n);
    // rfind with position 0 can only match at the very start, which makes this a test for the
    // prefix.
    EXPECT_EQ(text.rfind("Memory overview\n\n[ ALLOC_DEFAULT ] used: ", 0), 0u) << text;
    EXPECT_NE(text.find("[ ALLOC_PROFILER ]"), std::string::npos);
}

TEST(AllocateZeroedSystem, OverflowIsRefused)
{
    LogCapture capture;
    // The product of count and size exceeds SIZE_MAX. Multiplied unchecked it would wrap, so it
    // has to be refused before the allocation.
    EXPECT_EQ(AllocateZeroedSystem(SIZE_MAX / 2, 4), nullptr);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "Overflow in memory allocator.");
    int* zeros = static_cast<int*>(AllocateZeroedSystem(16, sizeof(int)));
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(zeros[15], 0);
    // The memory comes from the system and not from the manager, so it goes back through free and
    // not through FreeLabelled.
    free(zeros);
}
} // namespace
