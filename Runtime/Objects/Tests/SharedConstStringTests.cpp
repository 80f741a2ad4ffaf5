/*
 * Checks how SharedConstString stores and shares text: names found in the common table point
 * straight into it, and other texts live in counted heap blocks. Comparing c_str() pointers shows
 * whether two holders share storage. GetRefCount() gives the number of holders of a heap block and
 * 0 for static text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Objects/SharedConstString.h"
#include "Runtime/Serialize/CommonString.h"

namespace
{
TEST(SharedConstStringTest, CommonStringsPointIntoTheStaticTable)
{
    SharedConstString name("Transform", kMemBaseObject);
    EXPECT_TRUE(SharedConstString::IsStatic(name.c_str()));
    EXPECT_EQ(name.c_str(), FindCommonString("Transform"));
    EXPECT_STREQ(name.c_str(), "Transform");
    EXPECT_EQ(name.GetRefCount(), 0u);

    // Sharing a static text counts nothing.
    std::vector<SharedConstString> holders(16, name);
    for (const SharedConstString& holder : holders)
        EXPECT_EQ(holder.c_str(), name.c_str());
    EXPECT_EQ(name.GetRefCount(), 0u);
}

TEST(SharedConstStringTest, EmptyTextIsTheTablesFinalByte)
{
    SharedConstString cleared;
    EXPECT_EQ(cleared.c_str(), CommonString(kCommonString_Empty));
    EXPECT_STREQ(cleared.c_str(), "");

    SharedConstString empty("", kMemBaseObject);
    EXPECT_EQ(empty.c_str(), CommonString(kCommonString_Empty));
    empty.SetText(nullptr, kMemBaseObject);
    EXPECT_EQ(empty.c_str(), CommonString(kCommonString_Empty));
}

TEST(SharedConstStringTest, HeapTextIsSharedAndFreedByTheLastHolder)
{
    // Allocated with new so that the test can end the first holder's life while the second still
    // shares its block.
    SharedConstString* first = new SharedConstString("Burn Mark 7", kMemBaseObject);
    EXPECT_FALSE(SharedConstString::IsStatic(first->c_str()));
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(first->GetBlockLabel(), kMemBaseObject);

    SharedConstString second;
    second = *first;
    EXPECT_EQ(second.c_str(), first->c_str());
    EXPECT_EQ(second.GetRefCount(), 2u);

    // The text lives on in the second holder.
    delete first;
    EXPECT_STREQ(second.c_str(), "Burn Mark 7");
    EXPECT_EQ(second.GetRefCount(), 1u);

    // Self-assignment and re-setting to the current text keep it valid.
    second = second;
    // The argument points into the block that second itself holds, so the text has to be copied
    // before that block is released. The label moving to kMemString shows that the request was not
    // skipped for equal text.
    second.SetText(second.c_str(), kMemString);
    EXPECT_STREQ(second.c_str(), "Burn Mark 7");
    EXPECT_EQ(second.GetBlockLabel(), kMemString);
    EXPECT_EQ(second.GetRefCount(), 1u);

    second.Clear();
    EXPECT_STREQ(second.c_str(), "");
}

TEST(SharedConstStringTest, AFullCountGivesTheNextHolderItsOwnCopy)
{
    SharedConstString original("Smoke Emitter", kMemBaseObject);
    // The original plus kMaxRefCount - 1 copies bring the count exactly to its limit, so one more
    // copy cannot share the block.
    std::vector<SharedConstString> holders(SharedConstString::kMaxRefCount - 1, original);
    EXPECT_EQ(original.GetRefCount(), SharedConstString::kMaxRefCount);
    EXPECT_EQ(original.GetBlockLabel(), kMemBaseObject);

    SharedConstString extra(original);
    EXPECT_NE(extra.c_str(), original.c_str());
    EXPECT_STREQ(extra.c_str(), "Smoke Emitter");
    EXPECT_EQ(extra.GetRefCount(), 1u);
    EXPECT_EQ(extra.GetBlockLabel(), kMemBaseObject);
    EXPECT_EQ(original.GetRefCount(), SharedConstString::kMaxRefCount);

    // The vector gives back kMaxRefCount - 1 counts. The extra holder has a block of its own, so
    // only the original remains.
    holders.clear();
    EXPECT_EQ(original.GetRefCount(), 1u);
}
} // namespace
