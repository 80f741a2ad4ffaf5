/*
 * Makes old-format Animator data for tests, as a type tree and optionally as bytes. Both passes
 * run the same Transfer, so the tree describes the bytes field by field. Changing the order, a
 * name or an Align in Transfer changes both together.
 */
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"

namespace animator_test
{
// The Animator's stored form as older data carries it: physics as a flag instead of an
// update mode.
struct OlderAnimatorFields
{
    uint8_t enabled = 1;
    PPtr<Object> avatar;
    PPtr<Object> controller;
    int32_t cullingMode = 1;
    bool applyRootMotion = true;
    bool linearVelocityBlending = false;
    bool animatePhysics = true;
    bool hasTransformHierarchy = true;
    bool allowConstant = true;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Object> gameObject;
        // A default-made reference that callers cannot set, present because the layout begins with
        // it.
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(avatar, "m_Avatar");
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(cullingMode, "m_CullingMode");
        transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
        transfer.Transfer(linearVelocityBlending, "m_LinearVelocityBlending");
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        // Pads after the three flags, so the next group starts on an aligned offset.
        transfer.Align();
        transfer.Transfer(hasTransformHierarchy, "m_HasTransformHierarchy");
        transfer.Transfer(allowConstant, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

// The type tree of the fields as the given version, and their bytes when asked for.
inline void BuildOlderAnimatorFields(OlderAnimatorFields& fields, int32_t version, TypeTree& tree,
                                     dynamic_array<uint8_t>* bytes)
{
    TypeTreeBuildTransfer build(tree, 0);
    build.BeginTransfer("Base", "Animator", nullptr, 0);
    // The version is set on the tree alone, so the bytes do not vary with it.
    build.SetVersion(version);
    fields.Transfer(build);
    build.EndTransfer();
    // Callers that need the tree alone pass null.
    if (bytes == nullptr)
        return;
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    fields.Transfer(write);
    // Finishes the cached write before CopyTo reads the blocks, so that no tail is left in the
    // cache.
    write.GetCachedWriter().CompleteWriting();
    writer.CopyTo(*bytes);
}
} // namespace animator_test
