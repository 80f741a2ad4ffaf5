#pragma once

#include <cstdint>

#include "Runtime/Graphics/GfxBuffer.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

// One mesh skinned by the device (GfxDevice::SkinMeshOnGPU): the mesh's vertex stream 0
// (position, then normal and tangent when the channel mask has them, packed), the
// per-vertex bone influences (1, 2 or 4 bones: an int32 index; two floats and two int32
// indices; four floats and four int32 indices), and the buffer the skinned stream goes to.
// With lastThisFrame the device runs every skinning queued this frame.
struct GPUSkinningInfo
{
    VertexStreamSource source;
    VertexBuffer* weightBuffer;
    VertexBuffer* destination;
    uint32_t vertexCount;
    uint32_t bonesPerVertex;
    uint32_t channelMask;
    bool lastThisFrame;
};
