#pragma once

#include <cstdint>

#include "Runtime/Graphics/VertexChannelBindings.h"

class IndexBuffer;

// A mesh's buffers prepared for one draw: its index buffer, vertex streams and the
// declaration for the channels asked for. The device's default streams and its dynamic
// vertex buffer fill them too, so the record lives with the device.
struct MeshBuffers
{
    static constexpr int32_t kMaxStreams = 4;

    IndexBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[kMaxStreams] = {};
    int32_t streamCount = 0;
    VertexDeclaration* declaration = nullptr;
    // Set when a mesh, its additional streams and the default streams together needed
    // more streams than the record holds.
    bool streamsDropped = false;
};
