/*
 * Runs controller code on arbitrary bytes, taken either as a constant blob or as a memory image.
 * Both entries lead to Run, which makes a user from the constant, sets parameters from the same
 * bytes and evaluates a series of time steps. On the image path Run swaps the replayed memory in
 * for the user's own and lets go of it before returning, because the entry still owns that block
 * and frees it. The seed makers build inputs from the tests' controller and close with one damaged
 * on purpose.
 */
#include "Runtime/Animation/Pelorin/Tests/Fuzz/ControllerFuzzTargets.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/MemoryImage.h"
#include "Runtime/Animation/Pelorin/Tests/ControllerTestSupport.h"

namespace
{
using namespace pelorin;
using pelorin_test::BlobBlock;

// The input in a 16-byte aligned block of its own size.
BlobBlock Aligned(const uint8_t* data, size_t size)
{
    // An empty input still gets 16 bytes, and the copy is then skipped because memcpy must not be
    // given a null pointer even for zero bytes.
    BlobBlock block(size == 0 ? 16 : size);
    if (size > 0)
        std::memcpy(block.Data(), data, size);
    return block;
}

void Run(const ControllerConstant& constant, const uint8_t* data, size_t size, memory::Allocator& allocator,
         ControllerMemory* replacement)
{
    pelorin_test::ControllerUser user(constant, allocator);
    // Nothing has been swapped yet, so on this exit the caller's replacement is untouched.
    if (user.memory == nullptr || user.input == nullptr || user.workspace == nullptr)
        return;
    if (replacement != nullptr)
    {
        DestroyControllerMemory(user.memory, allocator);
        user.memory = nullptr;
        // The image block stands in for the memory; it is freed whole below.
        user.memory = replacement;
    }
    if (user.memory->m_Values.IsNull())
    {
        if (replacement != nullptr)
            user.memory = nullptr; // freed by the caller as one block
        return;
    }
    ValueArray& values = user.Values();
    // A replayed image may count values whose storage it does not hold.
    auto* bools = values.m_BoolValues.Get();
    auto* floats = values.m_FloatValues.Get();
    auto* ints = values.m_IntValues.Get();
    // The bound i < size keeps the reads inside the input; parameters past its end hold the values
    // they had.
    for (uint32_t i = 0; bools != nullptr && i < values.m_BoolCount && i < size; ++i)
        bools[i] = (data[i] & 1) != 0;
    // The byte counts as signed, which gives -8 to 7.9375 in steps of 1/16: 0xF8 is -8 and becomes
    // -0.5.
    for (uint32_t i = 0; floats != nullptr && i < values.m_FloatCount && i < size; ++i)
        floats[i] = static_cast<float>(static_cast<int8_t>(data[i])) / 16.0f;
    // Integers come from the end backwards: with size 4 they read bytes 3, 2, 1, 0, and i < size
    // stops the subtraction from wrapping.
    for (uint32_t i = 0; ints != nullptr && i < values.m_IntCount && i < size; ++i)
        ints[i] = static_cast<int8_t>(data[size - 1 - i]);
    // Bit 0 of this byte already sets the first bool, so bit 1 chooses the goto independently: 2
    // gives false with a goto, 3 gives true with one.
    if (user.input->layerCount > 0 && size > 0 && (data[0] & 2) != 0)
    {
        const StateMachineConstant* machine = GetStateMachineConstant(constant, 0);
        if (machine != nullptr && machine->states.count > 0)
        {
            user.input->gotoRequests[0].stateID = machine->states.data.Get()[0].Get()->lookupIDs[0];
            user.input->gotoRequests[0].transitionDuration = 0.3f;
            user.Machine().m_ActiveGotoState = true;
        }
    }
    const float steps[] = {0.0f, 0.05f, 0.3f, 1.7f, 0.016f, 0.5f};
    for (float step : steps)
        user.Evaluate(step, true);
    if (replacement != nullptr)
    {
        // The image is written after the steps, so the writer meets the memory as evaluation left
        // it, not as it was read.
        dynamic_array<char> image(kMemTempAlloc);
        WriteControllerMemoryImage(*user.memory, image);
        user.memory = nullptr; // freed by the caller as one block
    }
}
} // namespace

void ControllerConstantFuzzInitialize() {}

int ControllerConstantFuzzOneInput(const uint8_t* data, size_t size)
{
    BlobBlock block = Aligned(data, size);
    // The check gets the input's size, not the block's: an empty input is judged as zero bytes
    // although 16 are allocated.
    const ControllerConstant* constant = CheckControllerConstantBlob(block.Data(), size);
    if (constant == nullptr)
        return 0;
    memory::PelorinAllocator allocator(kMemAnimation);
    Run(*constant, data, size, allocator, nullptr);
    return 0;
}

void ControllerMemoryImageFuzzInitialize() {}

int ControllerMemoryImageFuzzOneInput(const uint8_t* data, size_t size)
{
    memory::PelorinAllocator allocator(kMemAnimation);
    if (ControllerMemory* alone = ReadControllerMemoryImage(data, size, nullptr, allocator))
    {
        dynamic_array<char> image(kMemTempAlloc);
        WriteControllerMemoryImage(*alone, image, 0, 9);
        // An image is read into one allocation, so one Deallocate frees it, unlike a user's own
        // memory, which Run hands to DestroyControllerMemory.
        allocator.Deallocate(alone);
    }
    BlobBlock block(8192);
    const ControllerConstant* constant = pelorin_test::BuildController(block);
    ControllerMemory* memory = ReadControllerMemoryImage(data, size, constant, allocator);
    if (memory == nullptr)
        return 0;
    Run(*constant, data, size, allocator, memory);
    allocator.Deallocate(memory);
    return 0;
}

std::vector<std::vector<uint8_t>> MakeControllerConstantFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    pelorin_test::ControllerOptions variants[4];
    variants[1].interruptionSource = kInterruptionSourceThenDestination;
    variants[1].goDuration = 3.0f;
    variants[2].selfTransitionOnFlag = true;
    variants[2].canTransitionToSelf = true;
    variants[3].entryRing = true;
    for (const pelorin_test::ControllerOptions& options : variants)
    {
        BlobBlock block(8192);
        pelorin_test::BuildController(block, options);
        seeds.push_back(block.Bytes());
    }
    // A controller whose parameter list is empty but keeps an offset far outside the blob:
    // the checks pass an empty list without following it, so nothing else may (iterating it
    // once computed a pointer from that offset).
    BlobBlock block(8192);
    ControllerConstant* constant = pelorin_test::BuildController(block);
    ValueArrayConstant* values = constant->m_Values.Get();
    values->m_ValueArray.count = 0;
    values->m_ValueArray.data.offset = INT64_MAX - 64;
    seeds.push_back(block.Bytes());
    return seeds;
}

std::vector<std::vector<uint8_t>> MakeControllerMemoryImageFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    BlobBlock block(8192);
    const ControllerConstant* constant = pelorin_test::BuildController(block);
    memory::PelorinAllocator allocator(kMemAnimation);
    pelorin_test::ControllerUser user(*constant, allocator);
    const float steps[] = {0.0f, 0.1f, 0.1f, 0.125f};
    for (float step : steps)
    {
        // The flag is false on the zero step and true on the rest; the images are taken after 0,
        // 0.1, 0.2 and 0.325 in total.
        user.Values().m_BoolValues.Get()[0] = step > 0.05f;
        user.Evaluate(step);
        dynamic_array<char> image(kMemTempAlloc);
        WriteControllerMemoryImage(*user.memory, image);
        seeds.emplace_back(image.begin(), image.end());
    }
    // An image without its values: the reader refuses it (a replayed memory without value
    // storage once took a store through a null pointer).
    const int64_t valuesOffset = user.memory->m_Values.offset;
    user.memory->m_Values.offset = 0;
    dynamic_array<char> image(kMemTempAlloc);
    WriteControllerMemoryImage(*user.memory, image);
    // Put back before user is destroyed, as the values are found through this offset.
    user.memory->m_Values.offset = valuesOffset;
    seeds.emplace_back(image.begin(), image.end());
    return seeds;
}
