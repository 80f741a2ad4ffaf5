/*
 * Copies the enabled flag, weight and time of an Animation component's states to and from flat
 * records, pairing record i with state i by index alone. Both directions cut the caller's count to
 * the component's states before they touch a record. One provider lives in a file global: the
 * create function makes it at most once and registers it, and the release function withdraws the
 * registration before deleting the object.
 */
#include "Runtime/Animation/Legacy/AnimationStateNetwork.h"

#include <algorithm>

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
AnimationStateNetworkProvider* g_AnimationStateNetworkProvider = nullptr;

int32_t NetworkedStateCount(Animation& animation, int32_t count)
{
    // With 3 states, a count of 5 becomes 3 and -1 becomes 0, so the index given to
    // GetStateAtIndex stays in range.
    return std::clamp(count, 0, animation.GetStateCount());
}
} // namespace

int32_t AnimationStateNetworkProvider::GetStateCount(Object& object)
{
    Animation* animation = ObjectCast<Animation>(&object);
    return animation != nullptr ? animation->GetStateCount() : 0;
}

void AnimationStateNetworkProvider::GetStates(Object& object, AnimationStateRecord* records, int32_t count)
{
    Animation* animation = ObjectCast<Animation>(&object);
    if (animation == nullptr || records == nullptr)
        return;
    const int32_t n = NetworkedStateCount(*animation, count);
    for (int32_t i = 0; i < n; ++i)
    {
        const AnimationState& state = *animation->GetStateAtIndex(i);
        records[i].enabled = state.IsEnabled() ? 1 : 0;
        records[i].weight = state.GetWeight();
        // The state keeps its time as a double; the record's float loses precision as the time
        // grows.
        records[i].time = static_cast<float>(state.GetTime());
    }
}

void AnimationStateNetworkProvider::SetStates(Object& object, const AnimationStateRecord* records, int32_t count)
{
    Animation* animation = ObjectCast<Animation>(&object);
    if (animation == nullptr || records == nullptr)
        return;
    const int32_t n = NetworkedStateCount(*animation, count);
    for (int32_t i = 0; i < n; ++i)
    {
        AnimationState& state = *animation->GetStateAtIndex(i);
        state.SetEnabled(records[i].enabled != 0);
        state.WriteWeight(records[i].weight);
        state.SetTime(records[i].time);
    }
}

void CreateAnimationStateNetworkProvider()
{
    if (g_AnimationStateNetworkProvider == nullptr)
        g_AnimationStateNetworkProvider = TALVO_NEW(AnimationStateNetworkProvider, kMemAnimation)();
    SetIAnimationStateNetworkProvider(g_AnimationStateNetworkProvider);
}

void ReleaseAnimationStateNetworkProvider()
{
    // Another provider registered in the meantime stays registered.
    if (GetIAnimationStateNetworkProvider() == g_AnimationStateNetworkProvider)
        SetIAnimationStateNetworkProvider(nullptr);
    TALVO_DELETE(g_AnimationStateNetworkProvider, kMemAnimation);
    // Null again, so that a later create call makes a new provider.
    g_AnimationStateNetworkProvider = nullptr;
}
