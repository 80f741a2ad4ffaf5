#include <gtest/gtest.h>

#include "Runtime/Objects/DynamicBitSet.h"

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
} // namespace
