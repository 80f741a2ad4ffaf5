#include "Runtime/Animation/Clips/Tests/Fuzz/AnimationClipFuzzTarget.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
TypeTree* gClipFuzzTree = nullptr;

AnimationClip* NewFuzzClip()
{
    return static_cast<AnimationClip*>(
        CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void AnimationClipFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(AnimationClip::kClassID, &RegisterAnimationClipClass, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    AnimationClip* clip = NewFuzzClip();
    gClipFuzzTree = new TypeTree();
    BuildObjectTypeTree(*clip, *gClipFuzzTree, 0);
    DestroyObject(clip);
}

int AnimationClipFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t reader = data[0];
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    AnimationClip* clip = NewFuzzClip();
    if ((reader & 2) != 0)
        ReadFieldsWithTree(*clip, *gClipFuzzTree, bytes);
    else if ((reader & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(*clip, bytes);
    else
        ReadFields<StreamReadTransfer>(*clip, bytes);
    clip->AwakeAfterLoad(0);
    const std::pair<float, float> range = clip->GetRange();
    (void)clip->GetApparentSpeed();
    (void)clip->IsHumanMotion();
    (void)clip->IsLooping();
    const float middle = (range.first + range.second) * 0.5f;
    for (ClipQuaternionCurve& curve : clip->GetRotationCurves())
        (void)curve.curve.Evaluate(middle);
    for (ClipVector3Curve& curve : clip->GetPositionCurves())
        (void)curve.curve.Evaluate(middle);
    for (ClipFloatCurve& curve : clip->GetFloatCurves())
        (void)curve.curve.Evaluate(middle);
    if (const ClipMuscleConstant* constant = clip->GetMuscleClip())
    {
        // Walk what the animator reads of the blob.
        float sum = 0.0f;
        if (const Clip* curves = constant->m_Clip.Get())
        {
            for (const float value : curves->m_ConstantClip.data)
                sum += value;
            if (const ValueArrayConstant* values = curves->m_Binding.Get())
            {
                for (const ValueConstant& value : values->m_ValueArray)
                    sum += static_cast<float>(value.m_Index);
            }
        }
        for (const ValueDelta& delta : constant->m_ValueArrayDelta)
            sum += delta.m_Start;
        (void)sum;
    }
    dynamic_array<int32_t> selected(kMemTempAlloc);
    clip->SelectAnimationEvents(false, range.second, range.first, selected);
    clip->SelectAnimationEvents(true, range.first, range.second, selected);
    WriteFields(*clip);
    DestroyObject(clip);
    return 0;
}
