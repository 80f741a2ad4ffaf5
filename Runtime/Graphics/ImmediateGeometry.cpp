#include "Runtime/Graphics/ImmediateGeometry.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GfxBuffer.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GraphicsCaps.h"

const char* const kUnknownImmediateShapeError = "Unknown ImmediateShape";

namespace
{
constexpr size_t kOwnBufferBytes = static_cast<size_t>(ImmediateGeometry::kMaxVertices) * ImmediateGeometry::kVertexSize;

// The vertex layout's eight channel records (stream, offset, format, dimension) in the
// mesh channel order; channels outside the mask are absent (all zero).
void BuildLayout(uint32_t channelMask, uint8_t (&records)[8][4])
{
    static const uint8_t kLayout[8][4] = {
        {0, 0, 0, 3},  // position
        {0, 12, 0, 3}, // normal
        {0, 24, 0, 4}, // colour
        {0, 40, 0, 3}, // texture coordinates 0 to 3
        {0, 52, 0, 3}, {0, 64, 0, 3}, {0, 76, 0, 3},
        {0, 0, 0, 0}, // no tangent
    };
    for (int channel = 0; channel < 8; ++channel)
    {
        const bool used = (channelMask & (1u << channel)) != 0;
        for (int k = 0; k < 4; ++k)
            records[channel][k] = used ? kLayout[channel][k] : 0;
    }
}

int32_t ImmediatePrimitiveCount(int32_t count, PrimitiveTopology topology)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        return count - 2;
    case kPrimitiveQuads:
        return count / 4;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return count - 1;
    case kPrimitivePoints:
        return count;
    default:
        return 0;
    }
}

// Unit directions of the dodecahedron's corners and its twelve faces.
const float kDodecahedronCorners[20][3] = {
    {0.607f, 0.0f, 0.795f},    {0.188f, 0.577f, 0.795f},   {-0.491f, 0.357f, 0.795f},  {-0.491f, -0.357f, 0.795f},
    {0.188f, -0.577f, 0.795f}, {0.982f, 0.0f, 0.188f},     {0.795f, 0.577f, -0.188f},  {0.304f, 0.934f, 0.188f},
    {-0.304f, 0.934f, -0.188f}, {-0.795f, 0.577f, 0.188f}, {-0.982f, 0.0f, -0.188f},   {-0.795f, -0.577f, 0.188f},
    {-0.304f, -0.934f, -0.188f}, {0.304f, -0.934f, 0.188f}, {0.795f, -0.577f, -0.188f}, {0.491f, 0.357f, -0.795f},
    {-0.188f, 0.577f, -0.795f}, {-0.607f, 0.0f, -0.795f},  {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f},
};
const uint8_t kDodecahedronFaces[12][5] = {
    {0, 1, 2, 3, 4},     {0, 5, 6, 7, 1},     {1, 7, 8, 9, 2},      {2, 9, 10, 11, 3},
    {3, 11, 12, 13, 4},  {4, 13, 14, 5, 0},   {15, 16, 8, 7, 6},    {16, 17, 10, 9, 8},
    {17, 18, 12, 11, 10}, {18, 19, 14, 13, 12}, {19, 15, 6, 5, 14}, {15, 19, 18, 17, 16},
};
// Corners at this distance put the faces on the sphere of the given size.
constexpr float kDodecahedronScale = 1.258408f;
} // namespace

ImmediateGeometry::ImmediateGeometry(GfxDevice& device, bool usesDynamicVBO, bool genericAttributes)
    : m_Device(device), m_UsesDynamicVBO(usesDynamicVBO)
{
    if (genericAttributes)
    {
        m_DefaultBindings.Bind(0, static_cast<VertexComponent>(kVertexCompAttrib0 + 0));
        m_DefaultBindings.Bind(1, static_cast<VertexComponent>(kVertexCompAttrib0 + 1));
        m_DefaultBindings.Bind(2, static_cast<VertexComponent>(kVertexCompAttrib0 + 2));
        for (int unit = 0; unit < 4; ++unit)
            m_DefaultBindings.Bind(3 + unit, static_cast<VertexComponent>(kVertexCompAttrib0 + 3 + unit));
    }
    else
    {
        m_DefaultBindings.Bind(0, kVertexCompVertex);
        m_DefaultBindings.Bind(1, kVertexCompNormal);
        m_DefaultBindings.Bind(2, kVertexCompColor);
        for (int unit = 0; unit < 4; ++unit)
            m_DefaultBindings.Bind(3 + unit, static_cast<VertexComponent>(kVertexCompTexCoord0 + unit));
    }
    m_Bindings = m_DefaultBindings;
    ResetCurrentVertex();
    m_Saved = m_Current;
}

ImmediateGeometry::~ImmediateGeometry()
{
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteBuffer(m_VertexBuffer);
    if (m_QuadIndexBuffer != nullptr)
        m_Device.DeleteBuffer(m_QuadIndexBuffer);
}

void ImmediateGeometry::ResetCurrentVertex()
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    for (float& channel : m_Current.color)
        channel = 1.0f;
}

bool ImmediateGeometry::UsesDynamicVBO() const
{
    // Until a device has a dynamic buffer the own buffer carries the geometry.
    return m_UsesDynamicVBO && m_Device.GetDynamicVBO() != nullptr;
}

void ImmediateGeometry::Begin(PrimitiveTopology topology, const VertexChannelBindings* bindings)
{
    if (IsOpen())
        return;
    if (!UsesDynamicVBO() && m_VertexBuffer == nullptr)
    {
        m_VertexBuffer = m_Device.CreateVertexBuffer();
        if (m_VertexBuffer != nullptr)
            m_Device.UpdateBuffer(m_VertexBuffer, 1, 1, kOwnBufferBytes, nullptr, 0);
    }
    m_Bindings = bindings != nullptr ? *bindings : m_DefaultBindings;
    m_Topology = topology;
    Open();
    ResetCurrentVertex();
}

void ImmediateGeometry::Open()
{
    m_VertexCount = 0;
    m_WritePointer = nullptr;
    if (UsesDynamicVBO())
    {
        DynamicVBO* vbo = m_Device.GetDynamicVBO();
        if (vbo->GetChunk(kVertexSize, kMaxVertices, 0, m_Topology, &m_Chunk))
            m_WritePointer = static_cast<uint8_t*>(m_Chunk.vertexData);
        else
            m_Chunk.Reset();
        return;
    }
    if (m_VertexBuffer != nullptr)
        m_WritePointer = static_cast<uint8_t*>(m_Device.BeginBufferWrite(m_VertexBuffer, 0, kOwnBufferBytes));
}

void ImmediateGeometry::Append(const ImmediateVertexData& vertex)
{
    std::memcpy(m_WritePointer + static_cast<size_t>(m_VertexCount) * kVertexSize, &vertex, kVertexSize);
    ++m_VertexCount;
}

void ImmediateGeometry::Vertex(float x, float y, float z)
{
    if (!IsOpen())
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    Append(m_Current);
    if (m_VertexCount == kMaxVertices - 1 && m_Topology == kPrimitiveTriangleStrip)
        m_Saved = m_Current;
    if (m_VertexCount == kMaxVertices)
    {
        Flush();
        Open();
        // The strip goes on with its last two vertices, so its winding is unchanged.
        if (IsOpen() && m_Topology == kPrimitiveTriangleStrip)
        {
            Append(m_Saved);
            Append(m_Current);
        }
    }
}

void ImmediateGeometry::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateGeometry::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateGeometry::TexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < 4; ++unit)
        TexCoord(unit, x, y, z);
}

void ImmediateGeometry::TexCoord(int32_t unit, float x, float y, float z)
{
    if (unit < 0 || unit >= 4)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void ImmediateGeometry::End()
{
    if (IsOpen())
        Flush();
}

IndexBuffer* ImmediateGeometry::GetQuadIndexBuffer()
{
    if (m_QuadIndexBuffer != nullptr)
        return m_QuadIndexBuffer;
    m_QuadIndexBuffer = m_Device.CreateIndexBuffer();
    if (m_QuadIndexBuffer == nullptr)
        return nullptr;
    uint16_t indices[kQuadIndexCount];
    for (int32_t quad = 0; quad < kMaxVertices / 4; ++quad)
    {
        const uint16_t c = static_cast<uint16_t>(quad * 4);
        uint16_t* out = indices + quad * 6;
        out[0] = static_cast<uint16_t>(c + 1);
        out[1] = static_cast<uint16_t>(c + 2);
        out[2] = c;
        out[3] = static_cast<uint16_t>(c + 2);
        out[4] = static_cast<uint16_t>(c + 3);
        out[5] = c;
    }
    m_Device.UpdateBuffer(m_QuadIndexBuffer, 0, 1, sizeof(indices), indices, 0);
    return m_QuadIndexBuffer;
}

void ImmediateGeometry::Flush()
{
    const int32_t count = m_VertexCount;
    const int32_t primitives = ImmediatePrimitiveCount(count, m_Topology);
    uint8_t layout[8][4];
    BuildLayout(m_Bindings.usedChannels & kChannelMask, layout);
    VertexDeclaration* declaration = m_Device.GetVertexDeclaration(reinterpret_cast<const ChannelInfo*>(layout));

    if (UsesDynamicVBO())
    {
        DynamicVBO* vbo = m_Device.GetDynamicVBO();
        vbo->ReleaseChunk(m_Chunk, static_cast<uint32_t>(count), 0);
        if (primitives > 0)
            vbo->DrawChunk(m_Chunk, m_Bindings, kChannelMask, declaration, nullptr, 0);
        m_Chunk.Reset();
    }
    else if (m_VertexBuffer != nullptr)
    {
        m_Device.EndBufferWrite(m_VertexBuffer, static_cast<size_t>(count) * kVertexSize);
        if (primitives >= 1)
        {
            PrimitiveTopology topology = m_Topology;
            IndexBuffer* indexBuffer = nullptr;
            int32_t indexCount = 0;
            if (topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
            {
                indexBuffer = GetQuadIndexBuffer();
                topology = kPrimitiveTriangles;
                indexCount = count / 4 * 6;
            }
            const VertexStreamSource stream{m_VertexBuffer, kVertexSize};
            const DrawBuffersRange range{topology, 0, indexCount, 0, 0, count, 0};
            if (indexBuffer != nullptr || indexCount == 0)
                m_Device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, m_Bindings);
        }
    }
    m_WritePointer = nullptr;
    m_VertexCount = 0;
}

void ImmediateGeometry::Shape(float x, float y, float z, float size, int32_t shape)
{
    if (shape == 0)
    {
        const float a = x - size, A = x + size, b = y - size, B = y + size, c = z - size, C = z + size;
        const float corners[24][3] = {
            {A, b, c}, {a, b, c}, {a, B, c}, {A, B, c}, {a, b, C}, {A, b, C}, {A, B, C}, {a, B, C},
            {a, B, c}, {a, b, c}, {a, b, C}, {a, B, C}, {A, b, c}, {A, B, c}, {A, B, C}, {A, b, C},
            {a, b, c}, {A, b, c}, {A, b, C}, {a, b, C}, {A, B, c}, {a, B, c}, {a, B, C}, {A, B, C},
        };
        Begin(kPrimitiveQuads, nullptr);
        Normal(0.0f, 0.0f, 0.0f);
        for (const float* corner : corners)
            Vertex(corner[0], corner[1], corner[2]);
        End();
        return;
    }
    if (shape == 1)
    {
        const float scale = size * kDodecahedronScale;
        auto corner = [&](int k) {
            Vertex(x + scale * kDodecahedronCorners[k][0], y + scale * kDodecahedronCorners[k][1],
                   z + scale * kDodecahedronCorners[k][2]);
        };
        Begin(kPrimitiveTriangles, nullptr);
        Normal(0.0f, 0.0f, 0.0f);
        for (const uint8_t* face : kDodecahedronFaces)
        {
            for (int fan = 1; fan <= 3; ++fan)
            {
                corner(face[0]);
                corner(face[fan]);
                corner(face[fan + 1]);
            }
        }
        End();
        return;
    }
    ErrorString(kUnknownImmediateShapeError);
}
