// Bounded mutations of the fuzz entry's seeds: every mutated text must parse or fail with
// a message, never crash, hang or leak (run under the sanitizers).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Shaders/Parser/Tests/Fuzz/ShaderSourceFuzzTarget.h"

namespace
{
// A file that cannot be opened yields an empty string rather than an error, so the callers assert
// that the seed is not empty before using it.
std::string ReadSeed(const char* name)
{
    // Binary mode keeps carriage returns and other bytes as stored on every platform.
    std::ifstream file(std::string(TALVO_SHADER_SOURCE_CORPUS) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ShaderSourceFuzz, SeedsParseWhole)
{
    for (const char* name : {"pass-state", "programs", "directives"})
    {
        const std::string seed = ReadSeed(name);
        ASSERT_FALSE(seed.empty()) << name;
        EXPECT_TRUE(ParseShaderSourceInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size())) << name;
    }
}

TEST(ShaderSourceFuzz, MutatedSeedsFailCleanly)
{
    // Bytes that steer the scanner between its conditions.
    static const char kInteresting[] = "{}[]()\"/*#\r\n-.0123456789, =+";
    XorshiftRandom random;
    // One generator runs through all seeds and rounds, so a round's edits depend on every draw
    // before it: to reach a failing round, run the loop from its start.
    random.SetSeed(1234);
    for (const char* name : {"pass-state", "programs", "directives"})
    {
        const std::string seed = ReadSeed(name);
        ASSERT_FALSE(seed.empty()) << name;
        for (int round = 0; round < 400; ++round)
        {
            // Each round starts from the whole seed, so at most four edits separate a text from
            // it.
            std::string text = seed;
            const int edits = 1 + static_cast<int>(random.Get() % 4);
            // An erase or a cut at 0 can empty the text, and the modulo below needs a nonzero
            // size.
            for (int e = 0; e < edits && !text.empty(); ++e)
            {
                const size_t at = random.Get() % text.size();
                switch (random.Get() % 4)
                {
                    // The subtraction leaves out the literal's terminating null.
                    case 0: text[at] = kInteresting[random.Get() % (sizeof(kInteresting) - 1)]; break;
                    case 1: text.erase(at, 1 + random.Get() % 16); break;
                    // substr returns a copy, so the text can be inserted into itself.
                    case 2: text.insert(at, text.substr(random.Get() % text.size(), 1 + random.Get() % 32)); break;
                    default: text.resize(at); break;
                }
            }
            EXPECT_TRUE(ParseShaderSourceInput(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
                << name << " round " << round;
        }
    }
}
} // namespace
