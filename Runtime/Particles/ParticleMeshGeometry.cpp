/*
 * Draws particles as copies of up to four meshes by packing their transformed vertices and indices
 * into one interleaved stream. A MeshParticleFormat carries the state between the steps.
 * BuildMeshParticleFormat picks the meshes, takes references on their data, fixes the vertex
 * layout and splits the particles into chunks. WriteMeshParticles then fills the caller's buffers
 * and rewrites the chunk table, and ReleaseMeshParticleFormat gives the references back. Release
 * must come after the last write, because the writer reads straight from the held mesh data. Both
 * passes pick a particle's mesh from its random seed, so the choice stays the same when particles
 * are reordered in between.
 */
#include "Runtime/Particles/ParticleMeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

const char* const kMeshParticleTooManyVerticesWarning =
    "Mesh particle system has too many vertices - some particles will be ignored";

using namespace particles;

// The result depends on the seed and the mesh count alone, so separate passes agree without
// storing the choice. The unit range is cut into meshCount equal parts and the first part that
// contains the draw wins. The parts include both ends, so a draw on a border goes to the lower
// mesh: with four meshes, 0.5 gives mesh 1, not 2. The last return catches a draw that rounding
// leaves above the final part.
uint32_t ChooseParticleMesh(uint32_t randomSeed, uint32_t meshCount)
{
    if (meshCount <= 1)
        return 0;
    const float r = StreamFloat(randomSeed, kMeshParticleChoiceStream);
    const float step = 1.0f / static_cast<float>(meshCount);
    for (uint32_t k = 0; k < meshCount; ++k)
        if (step * static_cast<float>(k) <= r && r <= step * static_cast<float>(k + 1))
            return k;
    return meshCount - 1;
}

namespace
{
// The readers here take raw floats, so a channel in another format or with too few components
// counts as absent rather than being converted.
bool IsFloatChannel(const VertexData& vertices, int channel, uint8_t minimumDimension)
{
    const ChannelInfo& info = vertices.GetChannel(channel);
    return info.IsValid() && info.format == kVertexFormatFloat && info.dimension >= minimumDimension;
}

// The mesh a particle is drawn with and its vertex and index counts.
struct ChosenMesh
{
    const MeshParticleMeshEntry* entry;
    uint32_t vertices;
    uint32_t indices;
};
ChosenMesh Choose(const MeshParticleFormat& format, const ParticleSystemParticles& particles, size_t i)
{
    const uint32_t k = format.meshCount == 1 ? 0u : ChooseParticleMesh(particles.randomSeed[i], format.meshCount);
    const MeshParticleMeshEntry& entry = format.mesh[k];
    return ChosenMesh{&entry, entry.vertexCount, entry.indexCount};
}
} // namespace

void BuildMeshParticleFormat(Mesh* const* meshes, const dynamic_array<uint16_t>* indexLists,
                             const ParticleSystemParticles& particles, size_t particleCount, MeshParticleFormat& format)
{
    // The reset overwrites the data pointers without releasing them, so a format still holding
    // references must go through ReleaseMeshParticleFormat before it is built again.
    format = MeshParticleFormat();
    uint8_t uvDimension[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < kMeshParticleMaxMeshes; ++k)
    {
        Mesh* mesh = meshes[k];
        // Stopping at the first unusable mesh, instead of skipping it, keeps entries 0 to
        // meshCount - 1 filled without gaps. ChooseParticleMesh results are used directly as
        // indices into them.
        if (mesh == nullptr)
            break;
        const VertexData& vertices = mesh->GetVertexData();
        const uint32_t vertexCount = vertices.GetVertexCount();
        // Positions the writers can read, and indices that stay within the vertices.
        if (vertexCount == 0 || vertices.GetDataPtr() == nullptr ||
            !IsFloatChannel(vertices, kVertexChannelPosition, 3))
            break;
        const dynamic_array<uint16_t>& list = indexLists[k];
        if (std::any_of(list.begin(), list.end(), [&](uint16_t index) { return index >= vertexCount; }))
            break;
        MeshParticleMeshEntry& entry = format.mesh[k];
        entry.data = mesh->AcquireSharedMeshData();
        entry.vertexCount = vertexCount;
        entry.indexCount = static_cast<uint32_t>(list.size());
        // The entry borrows the caller's list, so the list must stay alive and unchanged until the
        // last write.
        entry.indices = list.data();
        for (int j = 0; j < 4; ++j)
        {
            if (!IsFloatChannel(vertices, kVertexChannelTexCoord0 + j, 1))
                continue;
            entry.uvDimensions[j] = vertices.GetChannel(kVertexChannelTexCoord0 + j).dimension;
            uvDimension[j] = std::max<uint8_t>(std::max(uvDimension[j], entry.uvDimensions[j]), 2);
            // This is the highest channel present plus one, not a count of channels: a mesh with
            // only channels 0 and 2 gives 3. The gap at channel 1 still takes room in the vertex
            // and is written as zeros.
            format.uvChannelCount = static_cast<uint16_t>(std::max<int>(format.uvChannelCount, j + 1));
        }
        format.largestVertexCount = std::max(format.largestVertexCount, vertexCount);
        ++format.meshCount;
    }
    if (format.meshCount == 0)
        return;
    for (int j = 0; j < format.uvChannelCount; ++j)
        uvDimension[j] = std::max<uint8_t>(uvDimension[j], 2);

    // Chunks: a new one where the next particle's vertices would pass what 16-bit indices
    // address; at most eight, the particles after the eighth are not drawn.
    uint32_t v = 0, x = 0, s = 0;
    for (size_t i = 0; i < particleCount; ++i)
    {
        // Here v and x are running totals of vertices and indices, and s is the vertex total where
        // the current chunk began. With meshes of 10000 vertices, three particles make 30000; the
        // fourth would reach 40000, above 32767, so the chunk ends at particle 3 and s becomes
        // 30000. Eight such chunks hold 24 particles, and a 25th sets tooManyVertices.
        const ChosenMesh chosen = Choose(format, particles, i);
        if (chosen.vertices + v - s > kMeshParticleChunkVertices)
        {
            format.particleEnd[format.chunkCount] = static_cast<uint32_t>(i);
            format.vertexEnd[format.chunkCount] = v;
            format.indexEnd[format.chunkCount] = x;
            s = v;
            if (++format.chunkCount == kMeshParticleMaxChunks)
            {
                format.tooManyVertices = true;
                break;
            }
        }
        v += chosen.vertices;
        x += chosen.indices;
    }
    // Closes the chunk still open at the end. After a stop at the eighth chunk there is none, and
    // writing here would run past the arrays. Zero particles still give one empty chunk.
    if (format.chunkCount < kMeshParticleMaxChunks)
    {
        format.particleEnd[format.chunkCount] = static_cast<uint32_t>(particleCount);
        format.vertexEnd[format.chunkCount] = v;
        format.indexEnd[format.chunkCount] = x;
        ++format.chunkCount;
    }

    // The first mesh alone decides whether the stream has normals and tangents, and tangents count
    // only together with normals. Other meshes that lack them get zeros in WriteMeshParticles.
    const VertexData& first = format.mesh[0].data->m_VertexData;
    if (IsFloatChannel(first, kVertexChannelNormal, 3))
        format.normalTangentMask = IsFloatChannel(first, kVertexChannelTangent, 4) ? 130u : 2u;
    // One bit per channel: 5 stands for position and colour, which each vertex carries, and the
    // middle term sets one bit per texture channel starting at bit 3. Two texture channels give (8
    // << 2) - 8 = 24, bits 3 and 4; none gives 0.
    format.channelMask = format.normalTangentMask | ((8u << format.uvChannelCount) - 8u) | 5u;
    ChannelFormats formats = kDefaultChannelFormats;
    for (int j = 0; j < 4; ++j)
        formats[kVertexChannelTexCoord0 + j] = ChannelFormat{kVertexFormatFloat, std::max<uint8_t>(uvDimension[j], 2)};
    format.stride =
        static_cast<uint16_t>(CalculateInterleavedChannelLayout(format.channelMask, formats, format.layout));
}

void ReleaseMeshParticleFormat(MeshParticleFormat& format)
{
    for (MeshParticleMeshEntry& entry : format.mesh)
    {
        // Entries past meshCount were never filled and are skipped here. Clearing the pointer
        // keeps a second call from releasing the same reference twice.
        if (entry.data != nullptr)
            entry.data->Release(kMemVertexData);
        entry.data = nullptr;
    }
}

namespace
{
// What of one mesh the writers read, through stride iterators over its held data.
struct MeshChannels
{
    StrideIterator<Vector3f> positions;
    // A stride of 0 marks a channel the mesh does not have, and the writer tests the stride before
    // it reads. The iterators point into the entry's data and are valid only while its reference
    // is held.
    StrideIterator<Vector3f> normals{nullptr, 0};
    StrideIterator<Vector4f> tangents{nullptr, 0};
    StrideIterator<ColorRGBA32> colors{nullptr, 0};
    StrideIterator<ColorRGBAf> floatColors{nullptr, 0};
    StrideIterator<float> uvs[4] = {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}};
};

MeshChannels ChannelsOf(const MeshParticleMeshEntry& entry)
{
    const VertexData& vertices = entry.data->m_VertexData;
    MeshChannels c;
    // Made without a test, because BuildMeshParticleFormat accepts a mesh only when its positions
    // are floats with at least three components.
    c.positions = vertices.MakeStrideIterator<Vector3f>(kVertexChannelPosition);
    if (IsFloatChannel(vertices, kVertexChannelNormal, 3))
        c.normals = vertices.MakeStrideIterator<Vector3f>(kVertexChannelNormal);
    if (IsFloatChannel(vertices, kVertexChannelTangent, 4))
        c.tangents = vertices.MakeStrideIterator<Vector4f>(kVertexChannelTangent);
    const ChannelInfo& color = vertices.GetChannel(kVertexChannelColor);
    if (color.IsValid() && color.dimension == 4 && color.format == kVertexFormatColor)
        c.colors = vertices.MakeStrideIterator<ColorRGBA32>(kVertexChannelColor);
    else if (color.IsValid() && color.dimension == 4 && color.format == kVertexFormatFloat)
        c.floatColors = vertices.MakeStrideIterator<ColorRGBAf>(kVertexChannelColor);
    for (int j = 0; j < 4; ++j)
        if (entry.uvDimensions[j] != 0)
            c.uvs[j] = vertices.MakeStrideIterator<float>(kVertexChannelTexCoord0 + j);
    return c;
}

void ScaleColumns(Matrix4x4f& m, const Vector3f& s)
{
    // Scaling the columns applies the scale before the matrix's rotation, so it acts along the
    // mesh's own axes. The translation column is left alone, so the particle does not move.
    for (int r = 0; r < 3; ++r)
    {
        m.Get(r, 0) *= s.x;
        m.Get(r, 1) *= s.y;
        m.Get(r, 2) *= s.z;
    }
}

// The particle's turn: three angles (z first, then x, then y) or one about its axis.
Quaternionf ParticleRotation(const ParticleSystemParticles& particles, size_t i)
{
    if (particles.uses3DRotation)
        return EulerToQuaternion(Vector3f(particles.rotationX[i], particles.rotationY[i], particles.rotation[i]),
                                 kEulerZXY);
    Vector3f axis(0.0f, 1.0f, 0.0f);
    if (particles.usesAxisOfRotation)
    {
        const Vector3f a = particles.axisOfRotation[i];
        const float length = Magnitude(a);
        // A near-zero axis cannot be normalised without a huge or undefined result, so the y axis
        // set above stays in use.
        if (length > 1e-5f)
            axis = a / length;
    }
    // A unit quaternion holds half the angle, in radians: a turn of pi about y gives (0, 1, 0, 0).
    const float half = particles.rotation[i] * 0.5f;
    const float sn = std::sin(half);
    return Quaternionf(axis.x * sn, axis.y * sn, axis.z * sn, std::cos(half));
}
} // namespace

void WriteMeshParticles(MeshParticleFormat& format, const ParticleRenderParameters& parameters, const Vector3f& pivot,
                        bool moveWithTransform, const ParticleSystemParticles& particles, const ColorRGBA32* colors,
                        const float* sizes, const float* sheetPositions, size_t count, uint8_t* vertices,
                        size_t vertexBytes, uint16_t* indices, size_t indexBytes)
{
    if (format.meshCount == 0 || format.stride == 0 || vertices == nullptr || indices == nullptr)
        return;
    MeshChannels channels[kMeshParticleMaxMeshes];
    for (uint32_t k = 0; k < format.meshCount; ++k)
        channels[k] = ChannelsOf(format.mesh[k]);
    // Both limits are in whole elements, so a vertex or an index is never written in part.
    const size_t vertexRoom = vertexBytes / format.stride;
    const size_t indexRoom = indexBytes / sizeof(uint16_t);
    const bool normals = format.normalTangentMask != 0;
    const bool tangents = format.normalTangentMask == 130;
    const ChannelInfo* layout = format.layout;
    const Vector3f& e = parameters.particleScale;

    const uint32_t tilesX = static_cast<uint32_t>(std::max(parameters.tilesX, 1));
    const uint32_t tilesY = static_cast<uint32_t>(std::max(parameters.tilesY, 1));
    const float frameCount = static_cast<float>(tilesX) * static_cast<float>(tilesY);
    const float tileWidth = 1.0f / static_cast<float>(tilesX);
    const float tileHeight = 1.0f / static_cast<float>(tilesY);

    count = std::min(count, particles.Count());
    size_t written = 0, writtenIndices = 0;
    // Here b counts the vertices already in the current chunk. It is added to the mesh's indices
    // and goes back to 0 with each new chunk, so indices are relative to the chunk's first vertex.
    uint32_t b = 0, chunk = 0;
    size_t drawn = 0;
    // The chunk table is rewritten with what this pass really wrote (sorting may have
    // moved the chunk ends).
    const auto closeChunk = [&](size_t end)
    {
        format.particleEnd[chunk] = static_cast<uint32_t>(end);
        format.vertexEnd[chunk] = static_cast<uint32_t>(written);
        format.indexEnd[chunk] = static_cast<uint32_t>(writtenIndices);
    };
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t k = format.meshCount == 1 ? 0u : ChooseParticleMesh(particles.randomSeed[i], format.meshCount);
        const MeshParticleMeshEntry& mesh = format.mesh[k];
        const MeshChannels& source = channels[k];
        // The chunks were sized before sorting: what does not fit the bytes is left out.
        if (written + mesh.vertexCount > vertexRoom || writtenIndices + mesh.indexCount > indexRoom)
            break;
        // The order of the particles changes how they pack. Meshes of 20000 and 12000 vertices
        // taken alternately pair up as 32000, so four particles need two chunks; sorted as 20000,
        // 20000, 12000, 12000 they need three.
        if (mesh.vertexCount + b > kMeshParticleChunkVertices)
        {
            closeChunk(i);
            b = 0;
            if (++chunk == kMeshParticleMaxChunks)
                break;
        }

        const float s = sizes[i];
        // This matrix holds rotation and position only and is used for normals and tangents, so
        // the particle's size does not change their length. The copy that gets the scale is for
        // positions.
        Matrix4x4f l;
        l.SetTR(particles.position[i], ParticleRotation(particles, i));
        Matrix4x4f m = l;
        ScaleColumns(m, Vector3f(s * e.x, s * e.y, s * e.z));
        if (!moveWithTransform)
            ScaleColumns(m, e);
        // The pivot's y moves the mesh along its z and the pivot's z along its negative y. Added
        // before the matrix is applied, the offset turns with the particle.
        const Vector3f offset = Vector3f(pivot.x, -pivot.z, pivot.y) * s;

        float rect[2] = {0.0f, 0.0f}; // uLeft, vBottom of the current frame
        float blend = 0.0f;
        if (sheetPositions != nullptr)
        {
            // The whole part picks the frame, counted from the top left row by row, and the
            // fraction becomes the blend. With 4 by 2 tiles and a position of 0.7, the product is
            // 5.6: frame 5, blend 0.6, column 1 of row 1, so the rectangle starts at u 0.25 and v
            // 0.
            const float f = std::max(sheetPositions[i], 0.0f) * frameCount;
            // Converting a float beyond the integer's range is undefined, so such values, and NaN,
            // take frame 0.
            const uint32_t n = f < 4294967040.0f ? static_cast<uint32_t>(f) : 0u;
            blend = f - static_cast<float>(n);
            rect[0] = tileWidth * static_cast<float>(n % tilesX);
            rect[1] = 1.0f - tileHeight - tileHeight * static_cast<float>(n / tilesX);
        }
        const ColorRGBA32 white(255, 255, 255, 255);
        for (uint32_t u = 0; u < mesh.vertexCount; ++u)
        {
            uint8_t* out = vertices + (written + u) * format.stride;
            const Vector3f position = m.MultiplyPoint3(source.positions[u] + offset);
            std::memcpy(out + layout[kVertexChannelPosition].offset, &position, sizeof(position));
            if (normals)
            {
                const Vector3f n =
                    source.normals.GetStride() != 0 ? l.MultiplyVector3(source.normals[u]) : Vector3f(0.0f, 0.0f, 0.0f);
                std::memcpy(out + layout[kVertexChannelNormal].offset, &n, sizeof(n));
            }
            if (tangents)
            {
                // A mesh without tangents still writes zeros, since the buffer's old bytes would
                // otherwise stay in the stream. The w component is no direction and is passed on
                // unturned.
                Vector4f t(0.0f, 0.0f, 0.0f, 0.0f);
                if (source.tangents.GetStride() != 0)
                {
                    const Vector4f& st = source.tangents[u];
                    const Vector3f turned = l.MultiplyVector3(Vector3f(st.x, st.y, st.z));
                    t = Vector4f(turned.x, turned.y, turned.z, st.w);
                }
                std::memcpy(out + layout[kVertexChannelTangent].offset, &t, sizeof(t));
            }
            const ColorRGBA32 meshColor = source.colors.GetStride() != 0 ? source.colors[u]
                                          : source.floatColors.GetStride() != 0
                                              ? ColorRGBA32::FromColorRGBAf(source.floatColors[u])
                                              : white;
            const ColorRGBA32 color = MultiplyColor32(colors[i], meshColor);
            std::memcpy(out + layout[kVertexChannelColor].offset, &color, sizeof(color));
            for (int j = 0; j < format.uvChannelCount; ++j)
            {
                const ChannelInfo& target = layout[kVertexChannelTexCoord0 + j];
                float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                // The mesh may have fewer components than the stream. With two against a target of
                // four, the last two stay 0. The sheet's blend goes out only where the mesh has a
                // third component, which it replaces.
                const uint8_t have = mesh.uvDimensions[j];
                if (have != 0)
                {
                    const float* read = &source.uvs[j][u];
                    for (uint8_t c = 0; c < have && c < 4; ++c)
                        values[c] = read[c];
                    if (sheetPositions != nullptr)
                    {
                        values[0] = tileWidth * values[0] + rect[0];
                        values[1] = tileHeight * values[1] + rect[1];
                        if (have >= 3)
                            values[2] = blend;
                    }
                }
                std::memcpy(out + target.offset, values, sizeof(float) * std::min<uint8_t>(target.dimension, 4));
            }
        }
        for (uint32_t t = 0; t < mesh.indexCount; ++t)
            indices[writtenIndices + t] = static_cast<uint16_t>(mesh.indices[t] + b);
        written += mesh.vertexCount;
        writtenIndices += mesh.indexCount;
        b += mesh.vertexCount;
        // Counts complete particles, so a loop that stops early closes its chunk at the last one
        // really written.
        drawn = i + 1;
    }
    if (chunk < kMeshParticleMaxChunks)
    {
        closeChunk(drawn);
        ++chunk;
    }
    format.chunkCount = static_cast<uint16_t>(chunk);
}
