/*
 * Checks that a DynamicBitSet keeps its low bits across resizes, ignores or reads as clear what
 * lies past its size, and gives copies their own words. The expected word counts follow from 32
 * bits per word, so 70 bits take three words.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Containers/DynamicBitSet.h"

namespace
{
TEST(DynamicBitSetTest, ResizeKeepsLowBitsAndNewBitsReadClear)
{
    DynamicBitSet bits(kMemBaseObject);
    bits.Resize(70);
    EXPECT_EQ(bits.WordCount(), 3u);
    for (size_t b : {0u, 31u, 32u, 69u})
        bits.Set(b);
    EXPECT_TRUE(bits.Test(31));
    EXPECT_FALSE(bits.Test(30));
    EXPECT_FALSE(bits.Test(70)); // outside the set

    // Shrinking drops bits past the new size, even inside a kept word.
    bits.Resize(33);
    EXPECT_EQ(bits.WordCount(), 2u);
    // Bit 32 is the lowest bit of the second word and the only one left there, so the word reads
    // 1.
    EXPECT_EQ(bits.Words()[1], 1u);
    bits.Resize(64);
    EXPECT_TRUE(bits.Test(0));
    EXPECT_TRUE(bits.Test(32));
    EXPECT_FALSE(bits.Test(63));

    bits.Reset(0);
    EXPECT_FALSE(bits.Test(0));
    bits.Set(1000); // ignored
    bits.Resize(0);
    EXPECT_EQ(bits.Size(), 0u);
    EXPECT_EQ(bits.Words(), nullptr);
}

TEST(DynamicBitSetTest, CopiesOwnTheirWordsAndFlipStaysInside)
{
    DynamicBitSet bits(kMemBaseObject);
    bits.Resize(40);
    bits.Set(3);
    bits.Set(39);

    DynamicBitSet copy(bits);
    EXPECT_EQ(copy.GetLabel(), kMemBaseObject);
    EXPECT_NE(copy.Words(), bits.Words());
    copy.Flip(3);
    copy.Flip(4);
    copy.Flip(40); // outside: ignored
    EXPECT_TRUE(bits.Test(3));
    EXPECT_FALSE(copy.Test(3));
    EXPECT_TRUE(copy.Test(4));
    EXPECT_TRUE(copy.Test(39));
    EXPECT_EQ(copy.Size(), 40u);

    DynamicBitSet assigned(kMemDefault);
    assigned.Resize(5);
    assigned = copy;
    // Assignment takes over size and bits but keeps the target's label, whereas the copy
    // constructor above took the source's.
    EXPECT_EQ(assigned.GetLabel(), kMemDefault);
    EXPECT_EQ(assigned.Size(), 40u);
    EXPECT_TRUE(assigned.Test(4));
    assigned = DynamicBitSet(kMemDefault);
    EXPECT_EQ(assigned.Size(), 0u);
}
} // namespace
