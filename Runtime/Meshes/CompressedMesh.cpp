#include "Runtime/Meshes/CompressedMesh.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
const MeshCompressionSettings kCompressionSettings[4] = {
    {-1, -1, -1, -1}, // off: never used for packing
    {20, 8, 16, 8},   // low
    {16, 8, 10, 6},   // medium
    {10, 6, 8, 4},    // high
};

constexpr int kWeightSteps = 31; // bone weights are stored as 5-bit multiples of 1/31

// Pairs (x, y) of a packed array of vectors with `stride` floats each.
dynamic_array<float> TakeXY(const float* values, uint32_t vertexCount, int stride)
{
    dynamic_array<float> xy(kMemTempAlloc);
    xy.resize_uninitialized(size_t(vertexCount) * 2);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        xy[v * 2] = values[v * stride];
        xy[v * 2 + 1] = values[v * stride + 1];
    }
    return xy;
}

// x, y from the pairs, z from unit length and its sign.
Vector3f RebuildUnitVector(float x, float y, bool zPositive)
{
    const float zz = 1.0f - x * x - y * y;
    float z;
    if (zz >= 0.0f)
    {
        z = std::sqrt(zz);
    }
    else
    {
        z = 0.0f;
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
    }
    return Vector3f(x, y, zPositive ? z : -z);
}
} // namespace

const MeshCompressionSettings& GetMeshCompressionSettings(int level)
{
    return kCompressionSettings[level >= 0 && level < 4 ? level : 0];
}

void CompressedMesh::Compress(Mesh& mesh, const MeshCompressionSettings& settings)
{
    *this = CompressedMesh();
    const VertexData& vd = mesh.GetVertexData();
    const uint32_t vertexCount = vd.GetVertexCount();
    const int count = static_cast<int>(vertexCount);

    if (vd.HasChannel(kVertexChannelPosition))
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        mesh.ExtractVertexArray(positions);
        m_Vertices.PackFloats(&positions.data()->x, 3, sizeof(Vector3f), count, settings.vertexBits, false);
    }

    const dynamic_array<uint8_t>& indexBuffer = mesh.GetIndexBuffer();
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(indexBuffer.size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), indexBuffer.data(), indices.size() * 2);
    m_Triangles.PackInts(indices.data(), static_cast<int>(indices.size()));

    dynamic_array<float> uvs(kMemTempAlloc);
    for (int k = 0; k < 4; ++k)
    {
        const ChannelInfo& channel = vd.GetChannel(kVertexChannelTexCoord0 + k);
        if (!vd.HasChannel(kVertexChannelTexCoord0 + k))
            continue;
        const int dimension = std::min<int>(channel.dimension, 4);
        m_UVInfo |= uint32_t((dimension - 1) | 4) << (4 * k);
        dynamic_array<float> values(kMemTempAlloc);
        mesh.ExtractUVArray(k, values, dimension);
        uvs.insert(uvs.end(), values.begin(), values.end());
    }
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), static_cast<int>(uvs.size()), 1, 1, settings.uvBits, true);

    if (vd.HasChannel(kVertexChannelNormal))
    {
        dynamic_array<Vector3f> normals(kMemTempAlloc);
        mesh.ExtractNormalArray(normals);
        const dynamic_array<float> xy = TakeXY(&normals.data()->x, vertexCount, 3);
        m_Normals.PackFloats(xy.data(), 2, 8, count, settings.normalBits, false);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        signs.resize_uninitialized(vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
            signs[v] = normals[v].z > 0.0f ? 1 : 0;
        m_NormalSigns.PackInts(signs.data(), count);
    }

    if (vd.HasChannel(kVertexChannelTangent))
    {
        dynamic_array<Vector4f> tangents(kMemTempAlloc);
        mesh.ExtractTangentArray(tangents);
        const dynamic_array<float> xy = TakeXY(&tangents.data()->x, vertexCount, 4);
        m_Tangents.PackFloats(xy.data(), 2, 8, count, settings.normalBits, false);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        signs.resize_uninitialized(size_t(vertexCount) * 2);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            signs[v * 2] = tangents[v].z > 0.0f ? 1 : 0;
            signs[v * 2 + 1] = tangents[v].w > 0.0f ? 1 : 0;
        }
        m_TangentSigns.PackInts(signs.data(), count * 2);
    }

    if (vd.HasChannel(kVertexChannelColor))
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        mesh.ExtractColorArray(colors);
        m_FloatColors.PackFloats(&colors.data()->r, 4, 16, count, settings.colorBits, false);
    }

    const dynamic_array<BoneInfluence>& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> boneIndices(kMemTempAlloc);
        for (const BoneInfluence& influence : skin)
        {
            int last = 0;
            for (int k = 1; k < 4; ++k)
            {
                if (influence.weight[k] != 0.0f)
                    last = k;
            }
            int stored = 0;
            int total = 0;
            for (int l = 0; l < 3 && l <= last && total <= kWeightSteps - 1; ++l)
            {
                const int value = static_cast<int>(influence.weight[l] * float(kWeightSteps));
                weights.push_back(uint32_t(std::max(value, 0)));
                boneIndices.push_back(uint32_t(influence.boneIndex[l]));
                total += std::max(value, 0);
                ++stored;
            }
            if (last == 3 && total <= kWeightSteps - 1)
                boneIndices.push_back(uint32_t(influence.boneIndex[stored]));
            else if (last <= 2 && total <= kWeightSteps - 1)
                weights.back() += uint32_t(kWeightSteps - total);
        }
        m_Weights.PackInts(weights.data(), static_cast<int>(weights.size()));
        m_BoneIndices.PackInts(boneIndices.data(), static_cast<int>(boneIndices.size()));
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    const uint32_t vertexCount = m_Vertices.m_NumItems / 3;
    const bool consistent =
        m_Vertices.m_NumItems % 3 == 0 && vertexCount <= kMeshMaxVertexCount &&
        (m_Normals.m_NumItems == 0 ||
         (m_Normals.m_NumItems == vertexCount * 2 && m_NormalSigns.m_NumItems == vertexCount)) &&
        (m_Tangents.m_NumItems == 0 ||
         (m_Tangents.m_NumItems == vertexCount * 2 && m_TangentSigns.m_NumItems == vertexCount * 2)) &&
        (m_FloatColors.m_NumItems == 0 || m_FloatColors.m_NumItems == vertexCount * 4) && m_Vertices.IsConsistent() &&
        m_UV.IsConsistent() && m_Normals.IsConsistent() && m_Tangents.IsConsistent() && m_FloatColors.IsConsistent() &&
        m_Weights.IsConsistent() && m_BoneIndices.IsConsistent() && m_Triangles.IsConsistent() &&
        (m_Normals.m_NumItems == 0 || m_NormalSigns.IsConsistent()) &&
        (m_Tangents.m_NumItems == 0 || m_TangentSigns.IsConsistent());
    if (!consistent)
    {
        ErrorString("Corrupt compressed mesh");
        return false;
    }

    // Index buffer.
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(m_Triangles.m_NumItems);
    m_Triangles.UnpackInts(indices.data());
    mesh.UnshareMeshData();
    SharedMeshData& data = *mesh.m_SharedMeshData;
    data.m_IndexBuffer.resize_uninitialized(indices.size() * 2);
    if (!indices.empty())
        std::memcpy(data.m_IndexBuffer.data(), indices.data(), indices.size() * 2);

    // Channels and formats.
    uint32_t channels = 0;
    ChannelFormats formats = kDefaultChannelFormats;
    if (m_Vertices.m_NumItems != 0)
        channels |= kVertexChannelMaskPosition;
    if (m_Normals.m_NumItems != 0)
        channels |= kVertexChannelMaskNormal;
    int uvDimensions[4] = {0, 0, 0, 0};
    if (m_UVInfo != 0)
    {
        for (int k = 0; k < 4; ++k)
        {
            const uint32_t info = (m_UVInfo >> (4 * k)) & 0xF;
            if ((info & 4) != 0)
                uvDimensions[k] = int(info & 3) + 1;
        }
    }
    else if (m_UV.m_NumItems != 0)
    {
        uvDimensions[0] = 2;
        if (m_UV.m_NumItems == vertexCount * 4)
            uvDimensions[1] = 2;
    }
    for (int k = 0; k < 4; ++k)
    {
        if (uvDimensions[k] == 0)
            continue;
        channels |= 1u << (kVertexChannelTexCoord0 + k);
        formats[kVertexChannelTexCoord0 + k] = ChannelFormat{kVertexFormatFloat, uint8_t(uvDimensions[k])};
    }
    if (m_Tangents.m_NumItems != 0)
        channels |= kVertexChannelMaskTangent;
    const bool floatColors = m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f;
    if (m_FloatColors.m_NumItems != 0)
    {
        channels |= kVertexChannelMaskColor;
        if (floatColors)
            formats[kVertexChannelColor] = ChannelFormat{kVertexFormatFloat, 4};
    }
    mesh.ResizeVertices(vertexCount, channels, channels, formats);
    const VertexData& vd = mesh.GetVertexData();

    if (vertexCount != 0 && (channels & kVertexChannelMaskPosition) != 0)
    {
        m_Vertices.UnpackFloats(reinterpret_cast<float*>(vd.GetDataPtr() + vd.GetChannelOffset(kVertexChannelPosition)),
                                3, int(vd.GetChannelStride(kVertexChannelPosition)));
    }

    // Texture coordinates: one range for all sets, set after set. A short vector leaves
    // the rest of the coordinates zero.
    uint32_t start = 0;
    for (int k = 0; k < 4 && vertexCount != 0; ++k)
    {
        const int dimension = uvDimensions[k];
        if (dimension == 0)
            continue;
        const int channel = kVertexChannelTexCoord0 + k;
        const uint32_t available = start < m_UV.m_NumItems ? (m_UV.m_NumItems - start) / uint32_t(dimension) : 0;
        const uint32_t chunks = std::min(vertexCount, available);
        if (chunks != 0)
            m_UV.UnpackFloats(reinterpret_cast<float*>(vd.GetDataPtr() + vd.GetChannelOffset(channel)), dimension,
                              int(vd.GetChannelStride(channel)), int(start), int(chunks));
        start += vertexCount * uint32_t(dimension);
    }

    if (vertexCount != 0 && m_Normals.m_NumItems != 0)
    {
        dynamic_array<float> xy(kMemTempAlloc);
        xy.resize_uninitialized(size_t(vertexCount) * 2);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        signs.resize_uninitialized(vertexCount);
        m_Normals.UnpackFloats(xy.data(), 2, 8);
        m_NormalSigns.UnpackInts(signs.data());
        const StrideIterator<Vector3f> normals = vd.MakeStrideIterator<Vector3f>(kVertexChannelNormal);
        for (uint32_t v = 0; v < vertexCount; ++v)
            normals[v] = RebuildUnitVector(xy[v * 2], xy[v * 2 + 1], signs[v] != 0);
    }

    if (vertexCount != 0 && m_Tangents.m_NumItems != 0)
    {
        dynamic_array<float> xy(kMemTempAlloc);
        xy.resize_uninitialized(size_t(vertexCount) * 2);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        signs.resize_uninitialized(size_t(vertexCount) * 2);
        m_Tangents.UnpackFloats(xy.data(), 2, 8);
        m_TangentSigns.UnpackInts(signs.data());
        const StrideIterator<Vector4f> tangents = vd.MakeStrideIterator<Vector4f>(kVertexChannelTangent);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const Vector3f t = RebuildUnitVector(xy[v * 2], xy[v * 2 + 1], signs[v * 2] != 0);
            tangents[v] = Vector4f(t.x, t.y, t.z, signs[v * 2 + 1] != 0 ? 1.0f : -1.0f);
        }
    }

    if (vertexCount != 0 && m_FloatColors.m_NumItems != 0)
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize(vertexCount);
        m_FloatColors.UnpackFloats(&colors.data()->r, 4, 16);
        if (floatColors)
        {
            const StrideIterator<ColorRGBAf> out = vd.MakeStrideIterator<ColorRGBAf>(kVertexChannelColor);
            for (uint32_t v = 0; v < vertexCount; ++v)
                out[v] = colors[v];
        }
        else
        {
            const StrideIterator<ColorRGBA32> out = vd.MakeStrideIterator<ColorRGBA32>(kVertexChannelColor);
            for (uint32_t v = 0; v < vertexCount; ++v)
                out[v] = ColorRGBA32(colors[v]);
        }
    }

    if (m_Weights.m_NumItems != 0)
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        weights.resize_uninitialized(m_Weights.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        dynamic_array<uint32_t> boneIndices(kMemTempAlloc);
        boneIndices.resize_uninitialized(m_BoneIndices.m_NumItems);
        m_BoneIndices.UnpackInts(boneIndices.data());

        dynamic_array<BoneInfluence>& skin = data.m_Skin;
        skin.clear();
        skin.resize(vertexCount);
        uint32_t vertex = 0;
        int slot = 0;
        uint32_t total = 0;
        size_t nextIndex = 0;
        for (size_t w = 0; w < weights.size() && vertex < vertexCount && nextIndex < boneIndices.size(); ++w)
        {
            BoneInfluence& influence = skin[vertex];
            influence.weight[slot] = static_cast<float>(double(weights[w]) / double(kWeightSteps));
            influence.boneIndex[slot] = static_cast<int32_t>(boneIndices[nextIndex++]);
            total += weights[w];
            if (total >= uint32_t(kWeightSteps))
            {
                for (int k = slot + 1; k < 4; ++k)
                {
                    influence.weight[k] = 0.0f;
                    influence.boneIndex[k] = 0;
                }
                ++vertex;
                slot = 0;
                total = 0;
            }
            else if (slot == 2)
            {
                if (nextIndex >= boneIndices.size())
                    break;
                influence.weight[3] = static_cast<float>(double(kWeightSteps - total) / double(kWeightSteps));
                influence.boneIndex[3] = static_cast<int32_t>(boneIndices[nextIndex++]);
                ++vertex;
                slot = 0;
                total = 0;
            }
            else
            {
                ++slot;
            }
        }
        mesh.ClearSkinCache();
    }
    return true;
}
