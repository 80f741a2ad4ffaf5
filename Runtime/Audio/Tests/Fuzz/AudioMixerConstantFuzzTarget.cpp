/*
 * Builds a mixer runtime from raw constant bytes and drives it through routing, group lookups,
 * snapshot transitions and mixing. The kit is shared by all inputs, while the block and the
 * runtime belong to one. A constant that Create refuses ends the input early.
 */
#include "Runtime/Audio/Tests/Fuzz/AudioMixerConstantFuzzTarget.h"

#include <cstring>
#include <vector>

#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"
#include "Runtime/Audio/Tests/Fuzz/FuzzSoundKit.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

void AudioMixerConstantFuzzInitialize()
{
    PrepareEngineForFuzzing();
    FuzzSoundKit();
}

int AudioMixerConstantFuzzOneInput(const uint8_t* data, size_t size)
{
    FMOD::System* kit = FuzzSoundKit();
    // The constant is read where it lies in a block of exactly its size, so that a read
    // past its end is one past the block.
    std::vector<uint8_t> block(data, data + size);
    // The first byte serves twice: it is part of the constant and also picks an argument from 0 to
    // 3. The block is declared before the runtime and so outlives it.
    std::unique_ptr<AudioMixerRuntime> runtime =
        AudioMixerRuntime::Create(block.data(), block.size(), kit, size > 0 ? data[0] % 4 : 0, true);
    if (runtime == nullptr)
        return 0;
    const AudioMixerConstantData& constant = runtime->GetConstant();
    runtime->ApplyMuteSolo();
    runtime->ApplyBypass();
    runtime->RouteOutput(nullptr);
    FMOD::ChannelGroup* master = nullptr;
    kit->getMasterChannelGroup(&master);
    runtime->RouteOutput(master);
    for (const AudioMixerConstantGroup& group : constant.groups)
        runtime->FindGroup(group.identifier);
    for (int32_t s = 0; s < static_cast<int32_t>(constant.snapshots.size()) && s < 4; ++s)
    {
        runtime->TransitionToSnapshot(s, 0.5f);
        // The block is mixed halfway through the 0.5 transition; the second update brings the
        // total to 0.75, past its end.
        runtime->Update(0.25f, 1e-6f);
        kit->mixBlock();
        runtime->Update(0.5f, 1e-6f);
    }
    // With a single snapshot both entries are 0, so the same one is blended with itself.
    const int32_t all[2] = {0, static_cast<int32_t>(constant.snapshots.size()) - 1};
    const float weights[2] = {0.5f, 0.5f};
    runtime->TransitionToWeightedSnapshots(all, weights, 2, 1.0f);
    runtime->SetExposedParameter(0, -3.0f);
    runtime->Update(0.5f, 1e-6f);
    kit->mixBlock();
    runtime->Release();
    return 0;
}
