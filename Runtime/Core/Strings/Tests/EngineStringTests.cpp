/*
 * Checks EngineString and TempString through their public members: where text is stored, how
 * capacity grows, how length errors surface and how strings survive a change of thread, plus
 * FormatString. The expected capacities follow a pattern: up to 22 characters stay inside the
 * 24-byte object, and a heap capacity is the wanted length plus 16, rounded down to a multiple of
 * 16, minus 1. When assign or append has to grow a string, the wanted length is at least twice the
 * old capacity; reserve doesn't double.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

TEST(EngineString, ShortAndLongForms)
{
    struct Case
    {
        size_t length;
        bool heap;
        size_t capacity;
    };
    // The lengths sit on both sides of each step: 31 + 16 = 47 rounds down to 32, so the capacity
    // is 31, while 32 + 16 = 48 gives 47.
    const Case cases[] = {{0, false, 22}, {1, false, 22}, {22, false, 22}, {23, true, 31}, {31, true, 31}, {32, true, 47},
                          {47, true, 47}, {48, true, 63}};
    for (const Case& c : cases)
    {
        std::string text = Repeat('a', c.length);
        EngineString s(text.c_str());
        EXPECT_EQ(s.size(), c.length);
        EXPECT_EQ(s.owns_heap_storage(), c.heap) << c.length;
        EXPECT_EQ(s.capacity(), c.capacity) << c.length;
        EXPECT_EQ(std::string_view(s), text);
        EXPECT_EQ(s.c_str()[c.length], '\0');
        if (!c.heap)
        {
            EXPECT_EQ(static_cast<const void*>(s.c_str()), static_cast<const void*>(&s)) << "stored in place";
        }
    }
    static_assert(sizeof(EngineString) == 24);
    static_assert(sizeof(TempString) == 24);
}

TEST(EngineString, AssignGrowsByDoublingTheCapacity)
{
    EngineString s(Repeat('b', 23).c_str());
    ASSERT_EQ(s.capacity(), 31u);
    // Twice 31 is 62, more than the 40 needed; 62 + 16 = 78 rounds down to 64, which leaves 63.
    s.assign(Repeat('c', 40).c_str(), 40);
    EXPECT_EQ(s.capacity(), 63u) << "twice the old capacity wins over the length";
    EXPECT_EQ(std::string_view(s), Repeat('c', 40));

    EngineString small("x");
    small.assign(Repeat('d', 23).c_str(), 23);
    EXPECT_EQ(small.capacity(), 47u) << "from the in-place capacity of 22, doubled";

    // A shorter text reuses the storage.
    s.assign("short", 5);
    EXPECT_EQ(s.capacity(), 63u);
    EXPECT_EQ(s, "short");
}

TEST(EngineString, SelfAndOverlappingAssignment)
{
    EngineString s(Repeat('e', 30).c_str());
    const EngineString& alias = s;
    s = alias;
    EXPECT_EQ(std::string_view(s), Repeat('e', 30));

    EngineString t("0123456789abcdefghijklmnopqrstuvwxyz");
    // The source lies inside the target's own buffer, so assign must not overwrite bytes it still
    // has to read.
    t.assign(t.c_str() + 10, 5);
    EXPECT_EQ(t, "abcde");
    EngineString u("0123456789");
    u.append(u.c_str(), u.size());
    // The append before this one made 20 characters, which fit in place. This one needs 40, so the
    // storage has to move while the source still points into the old one.
    u.append(u.c_str(), u.size());
    EXPECT_EQ(u, "0123456789012345678901234567890123456789");
}

TEST(TempString, AppendAndReserveRules)
{
    TempString s;
    s.reserve(10);
    EXPECT_EQ(s.capacity(), 22u) << "small reserves stay in place";
    s.reserve(23);
    EXPECT_EQ(s.capacity(), 31u) << "(23 + 16) rounded down to 16, minus 1";
    s.reserve(32);
    EXPECT_EQ(s.capacity(), 47u);
    s.reserve(100);
    EXPECT_EQ(s.capacity(), 111u);
    s.append("hello", 5);
    s.reserve(0);
    EXPECT_EQ(s.capacity(), 22u) << "a reserve below the length of the short form moves back in place";
    EXPECT_EQ(s, "hello");
    EXPECT_FALSE(s.owns_heap_storage());

    TempString grown(Repeat('f', 20).c_str());
    grown.append(Repeat('g', 10).c_str(), 10);
    EXPECT_EQ(grown.size(), 30u);
    EXPECT_EQ(grown.capacity(), 47u) << "grows to max(2 x 22, 30) + 1 rounded to 16";
    EXPECT_THROW(grown.reserve(size_t(2147483632)), std::length_error);
}

TEST(EngineString, LengthLimitRaisesTheStandardError)
{
    EngineString s;
    EXPECT_THROW(s.reserve(EngineString::kMaxLength + 1), std::length_error);
    // The source is null, so the length has to be checked before any byte is read.
    EXPECT_THROW(s.append(static_cast<const char*>(nullptr) + 0, EngineString::kMaxLength + 1), std::length_error);
    EXPECT_TRUE(s.empty());
}

TEST(EngineString, StandardLikeOperations)
{
    EngineString s("Hello");
    s += ", ";
    s += EngineString("world");
    s.push_back('!');
    EXPECT_EQ(s, "Hello, world!");
    EXPECT_EQ(s.size(), 13u);
    EXPECT_EQ(s.find("world"), 7u);
    EXPECT_EQ(s.find('z'), EngineString::npos);
    EXPECT_EQ(s.rfind('o'), 8u);
    EXPECT_EQ(s.substr(7, 5), "world");
    // After the common start "Hello" the longer text is the greater one; against "Help" the fourth
    // character decides, 'l' before 'p'.
    EXPECT_GT(s.compare("Hello"), 0);
    EXPECT_LT(s.compare("Help"), 0);
    EXPECT_TRUE(EngineString("abc") < EngineString("abd"));
    EXPECT_TRUE(EngineString("abc") < "abcd");
    EXPECT_TRUE("abc" == EngineString("abc"));
    EXPECT_EQ(EngineString("a") + "b" + 'c' + std::string_view("d"), "abcd");
    EXPECT_EQ("x" + EngineString("y"), "xy");
    TempString temp("temp");
    EXPECT_TRUE(temp == EngineString("temp"));
    EXPECT_EQ(EngineString(temp) + temp, "temptemp");
    s.erase(5, 7);
    EXPECT_EQ(s, "Hello!");
    s.insert(5, " there");
    EXPECT_EQ(s, "Hello there!");
    s.replace(0, 5, "Goodbye");
    EXPECT_EQ(s, "Goodbye there!");
    s.resize(7);
    EXPECT_EQ(s, "Goodbye");
    s.resize(9, '.');
    EXPECT_EQ(s, "Goodbye..");
    std::string copy(s.begin(), s.end());
    EXPECT_EQ(copy, "Goodbye..");
    EXPECT_TRUE(s.starts_with("Good"));
    EXPECT_TRUE(s.ends_with(".."));
    EXPECT_THROW(s.substr(100), std::out_of_range);

    // Needs a hash that gives equal texts equal values, since the lookup uses a second object.
    std::unordered_set<EngineString> set;
    set.insert(EngineString("key"));
    EXPECT_EQ(set.count(EngineString("key")), 1u);

    EngineString moved(std::move(s));
    EXPECT_EQ(moved, "Goodbye..");
    // Requires a moved-from string to be empty, which is more than std::string promises.
    EXPECT_TRUE(s.empty());
}

TEST(FormatString, FormatsShortAndLongTexts)
{
    EXPECT_EQ(FormatString("%d-%s", 42, "x"), "42-x");
    std::string big(2000, 'q');
    EngineString formatted = FormatString("<%s>", big.c_str());
    // 2000 characters and two brackets exceed the 512-byte stack buffer in VFormatString, so its
    // second formatting pass is the one tested.
    EXPECT_EQ(formatted.size(), 2002u);
    EXPECT_EQ(std::string_view(formatted).substr(0, 3), "<qq");
}

TEST(TempString, ConcurrencyStringsDroppedOnOtherThreads)
{
    // Long temporary strings made on one thread and destroyed on another go back to
    // the allocator that made them.
    GetMemoryManager().ThreadInitialize(0);
    for (int round = 0; round < 20; ++round)
    {
        // 100 to 119 characters are too long for the in-place form, so each string owns heap
        // storage, and the other thread releases it.
        TempString* made = new TempString(Repeat('t', 100 + round).c_str());
        std::thread other([made] { delete made; });
        other.join();
        TempString there;
        // Now the other way round: the text is built on the maker thread, and there is destroyed
        // on this one after the maker has ended. The join also keeps the captured reference valid
        // while the thread runs.
        std::thread maker([&there, round] { there = TempString(Repeat('u', 60 + round).c_str()); });
        maker.join();
        EXPECT_EQ(there.size(), 60u + round);
    }
}
} // namespace
