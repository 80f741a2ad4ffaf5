// The seed corpus of the AnimatorData fuzz entry (Tests/Fuzz/Corpus/AnimatorData; rewritten
// with TALVO_WRITE_FUZZ_SEEDS), each seed run through the entry and then in bounded
// mutations. The entry sets the engine up for the whole process, so the run has one of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>

#include "Runtime/Animation/Animator/Tests/Fuzz/AnimatorDataFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
void RunAnimatorDataSeeds()
{
    AnimatorDataFuzzInitialize();
    const std::vector<std::vector<uint8_t>> inputs = MakeAnimatorDataFuzzSeeds();
    FuzzSeeds seeds("Runtime/Animation/Animator", "AnimatorData");
    for (size_t i = 0; i < inputs.size(); ++i)
        seeds.Add(std::string("seed-") + std::to_string(i), inputs[i]);
    if (!seeds.WriteIfAsked())
        _exit(2);
    std::mt19937 random(95);
    for (const std::vector<uint8_t>& input : inputs)
    {
        AnimatorDataFuzzOneInput(input.data(), input.size());
        for (int round = 0; round < 30; ++round)
        {
            std::vector<uint8_t> mutated = input;
            MutateFuzzInput(mutated, random, std::string("\x00\x01\x02\x10\x7f\x80\xff", 7));
            AnimatorDataFuzzOneInput(mutated.data(), mutated.size());
        }
    }
    std::fprintf(stderr, "ok %zu\n", inputs.size());
    _exit(0);
}

TEST(AnimatorDataFuzzDeathTest, SeedsAndTheirMutationsRunThroughTheEntry)
{
    EXPECT_EXIT(RunAnimatorDataSeeds(), ::testing::ExitedWithCode(0), "ok 9");
}
} // namespace
