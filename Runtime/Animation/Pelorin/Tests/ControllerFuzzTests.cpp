/*
 * Runs prepared seed blobs and random mutations of them through three fuzz entries, for controller
 * constants, avatar constants and controller memory images, and expects 0 back each time. Each
 * test first initialises its target and checks the seeds themselves: that the blob check accepts
 * them, or that one image is refused. It then hands the inputs to a shared helper, which files
 * them as a corpus and mutates them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/MemoryImage.h"
#include "Runtime/Animation/Pelorin/Tests/Fuzz/AvatarConstantFuzzTarget.h"
#include "Runtime/Animation/Pelorin/Tests/Fuzz/ControllerFuzzTargets.h"
#include "Runtime/Animation/Pelorin/Tests/ControllerTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// The seed corpora of the two controller fuzz entries (Tests/Fuzz/Corpus/<entry>;
// rewritten with TALVO_WRITE_FUZZ_SEEDS), each seed run through its entry and then in
// bounded mutations.
template <class Entry>
void RunSeeds(const char* target, const std::vector<std::vector<uint8_t>>& inputs, Entry entry, unsigned seed)
{
    FuzzSeeds seeds("Runtime/Animation/Pelorin", target);
    for (size_t i = 0; i < inputs.size(); ++i)
        seeds.Add(std::string("seed-") + std::to_string(i), inputs[i]);
    EXPECT_TRUE(seeds.WriteIfAsked());
    // One generator with a fixed start value serves all inputs, so the order of the inputs decides
    // which mutations each one gets.
    std::mt19937 random(seed);
    for (const std::vector<uint8_t>& input : inputs)
    {
        EXPECT_EQ(0, entry(input.data(), input.size()));
        for (int round = 0; round < 30; ++round)
        {
            // Each round mutates a fresh copy of the seed, so changes do not pile up over the 30
            // rounds.
            std::vector<uint8_t> mutated = input;
            // The length 7 is given because the bytes begin with a zero, at which the plain
            // C-string constructor would stop and give an empty string.
            MutateFuzzInput(mutated, random, std::string("\x00\x01\x02\x10\x7f\x80\xff", 7));
            EXPECT_EQ(0, entry(mutated.data(), mutated.size()));
        }
    }
}

TEST(ControllerFuzzTest, ConstantSeedsAndTheirMutationsRunThroughTheEntry)
{
    ControllerConstantFuzzInitialize();
    const std::vector<std::vector<uint8_t>> inputs = MakeControllerConstantFuzzSeeds();
    // Every seed passes the check, the one with an empty, far-pointing parameter list too,
    // so each reaches the evaluation.
    for (const std::vector<uint8_t>& input : inputs)
    {
        // The blob is copied to 16-byte aligned storage, which a byte vector does not promise,
        // while the check gets the exact input size rather than the rounded-up capacity.
        pelorin_test::BlobBlock block(input.size());
        std::memcpy(block.Data(), input.data(), input.size());
        EXPECT_NE(pelorin::CheckControllerConstantBlob(block.Data(), input.size()), nullptr);
    }
    RunSeeds("ControllerConstant", inputs, &ControllerConstantFuzzOneInput, 91);
}

TEST(AvatarBlobFuzzTest, AvatarSeedsPassTheCheckAndTheirMutationsRunThroughTheEntry)
{
    AvatarConstantFuzzInitialize();
    for (const std::vector<uint8_t>& seed : MakeAvatarConstantFuzzSeeds())
    {
        pelorin_test::BlobBlock block(seed.size());
        std::memcpy(block.Data(), seed.data(), seed.size());
        EXPECT_NE(pelorin::CheckAvatarConstantBlob(block.Data(), seed.size()), nullptr) << "a seed is a usable avatar";
    }
    RunSeeds("AvatarConstant", MakeAvatarConstantFuzzSeeds(), &AvatarConstantFuzzOneInput, 93);
}

TEST(ControllerFuzzTest, MemoryImageSeedsAndTheirMutationsRunThroughTheEntry)
{
    ControllerMemoryImageFuzzInitialize();
    const std::vector<std::vector<uint8_t>> inputs = MakeControllerMemoryImageFuzzSeeds();
    // An image without its values is refused, alone and against the controller: nothing
    // replays a memory that has nowhere to keep its parameters.
    pelorin_test::BlobBlock block(8192);
    const pelorin::ControllerConstant* constant = pelorin_test::BuildController(block);
    pelorin::memory::PelorinAllocator allocator(kMemAnimation);
    // The cast gives both list elements one type, without which the loop's list could not be
    // deduced. The image without values must be the last seed, as back() picks it.
    for (const pelorin::ControllerConstant* against : {static_cast<const pelorin::ControllerConstant*>(nullptr), constant})
    {
        pelorin::ControllerMemory* valueless =
            pelorin::ReadControllerMemoryImage(inputs.back().data(), inputs.back().size(), against, allocator);
        EXPECT_EQ(valueless, nullptr);
        if (valueless != nullptr)
            allocator.Deallocate(valueless);
    }
    RunSeeds("ControllerMemoryImage", inputs, &ControllerMemoryImageFuzzOneInput, 92);
}
} // namespace
