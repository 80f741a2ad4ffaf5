#pragma once

#include <cstdint>

#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class GfxDevice;
class IndexBuffer;
class VertexBuffer;

// One vertex of immediate geometry as it is written to the buffer (88 bytes): position,
// normal, colour and the four texture coordinates, all floats.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertexData) == 88, "immediate vertices are 88 bytes");

// Immediate-mode drawing of a device: begin a topology, set attributes, add vertices,
// end. Vertices are copied once each into a chunk of the dynamic vertex buffer (or the
// device's own buffer) in batches of 768; a full batch is drawn and a new one started,
// a triangle strip continuing with its last two vertices.
class ImmediateGeometry
{
public:
    static constexpr int32_t kMaxVertices = 768;
    static constexpr int32_t kVertexSize = 88;
    static constexpr int32_t kQuadIndexCount = kMaxVertices / 4 * 6;
    // Channels of the vertex layout: everything but the tangent.
    static constexpr uint32_t kChannelMask = 0x7F;

    // usesDynamicVBO and genericAttributes come from the caps: the first picks the dynamic
    // vertex buffer (when the device has one) over the own buffer, the second the generic
    // attribute components for the default bindings.
    ImmediateGeometry(GfxDevice& device, bool usesDynamicVBO, bool genericAttributes);
    // Deletes the own buffers through the device.
    ~ImmediateGeometry();
    ImmediateGeometry(const ImmediateGeometry&) = delete;
    ImmediateGeometry& operator=(const ImmediateGeometry&) = delete;

    void Begin(PrimitiveTopology topology, const VertexChannelBindings* bindings);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    // Units 0-3; others are ignored.
    void TexCoord(int32_t unit, float x, float y, float z);
    void End();
    // 0 a cube, 1 a dodecahedron; anything else logs "Unknown ImmediateShape".
    void Shape(float x, float y, float z, float size, int32_t shape);
    // Position and normal 0, colour white, texture coordinates 0.
    void ResetCurrentVertex();

    bool IsOpen() const { return m_WritePointer != nullptr; }
    int32_t GetVertexCount() const { return m_VertexCount; }
    const VertexChannelBindings& GetDefaultBindings() const { return m_DefaultBindings; }
    const ImmediateVertexData& GetCurrentVertex() const { return m_Current; }

private:
    bool UsesDynamicVBO() const;
    void Open();
    void Flush();
    void Append(const ImmediateVertexData& vertex);
    IndexBuffer* GetQuadIndexBuffer();

    GfxDevice& m_Device;
    VertexChannelBindings m_Bindings;
    VertexChannelBindings m_DefaultBindings;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_QuadIndexBuffer = nullptr;
    uint8_t* m_WritePointer = nullptr;
    DynamicVBOChunkHandle m_Chunk;
    ImmediateVertexData m_Current;
    ImmediateVertexData m_Saved;
    int32_t m_VertexCount = 0;
    PrimitiveTopology m_Topology = kPrimitiveTriangles;
    bool m_UsesDynamicVBO;
};

extern const char* const kUnknownImmediateShapeError;
