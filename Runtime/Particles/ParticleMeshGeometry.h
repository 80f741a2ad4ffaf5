#pragma once

// Mesh particles: every particle drawn as a copy of one of up to four meshes, moved,
// turned and scaled by the particle, in one interleaved stream. The particles are split
// into at most eight chunks that 16-bit indices can address.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/VertexData.h"

class Mesh;
class ParticleSystemParticles;
class SharedMeshData;
class VertexDeclaration;
struct ParticleRenderParameters;

constexpr uint32_t kMeshParticleMaxMeshes = 4;
constexpr uint32_t kMeshParticleMaxChunks = 8;
// Vertices one chunk holds: its indices stay within 16 bits.
constexpr uint32_t kMeshParticleChunkVertices = 32767;
// The random stream that picks a particle's mesh.
constexpr uint32_t kMeshParticleChoiceStream = 3159510623u;

extern const char* const kMeshParticleTooManyVerticesWarning;

// One mesh a job reads: its data (a reference held until the job ends), the components
// of its texture-coordinate channels 0 to 3 (0: absent) and its triangle-list indices.
struct MeshParticleMeshEntry
{
    SharedMeshData* data = nullptr;
    uint8_t uvDimensions[4] = {0, 0, 0, 0};
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    const uint16_t* indices = nullptr;
};

struct MeshParticleFormat
{
    uint16_t meshCount = 0;
    uint16_t stride = 0;
    uint16_t uvChannelCount = 0;
    uint16_t chunkCount = 0;
    uint32_t largestVertexCount = 0;
    // 0 (no normals), 2 (normals) or 130 (normals and tangents).
    uint32_t normalTangentMask = 0;
    uint32_t channelMask = 0;
    VertexDeclaration* vertexDeclaration = nullptr;
    // Per chunk: the first particle after it and the vertices and indices up to its end.
    uint32_t particleEnd[kMeshParticleMaxChunks] = {};
    uint32_t vertexEnd[kMeshParticleMaxChunks] = {};
    uint32_t indexEnd[kMeshParticleMaxChunks] = {};
    MeshParticleMeshEntry mesh[kMeshParticleMaxMeshes];
    // Where each channel lies in the interleaved vertex (stream 0).
    ChannelInfo layout[kVertexChannelCount];
    bool tooManyVertices = false;

    uint32_t TotalVertices() const { return chunkCount != 0 ? vertexEnd[chunkCount - 1] : 0; }
    uint32_t TotalIndices() const { return chunkCount != 0 ? indexEnd[chunkCount - 1] : 0; }
};

// The mesh of meshCount a particle of this seed is drawn with.
uint32_t ChooseParticleMesh(uint32_t randomSeed, uint32_t meshCount);

// The usable meshes among meshes[0..3] (in order, up to the first missing one), with
// their index lists, the layout and the chunks of the first particleCount particles.
// Takes a reference on each mesh's data: ReleaseMeshParticleFormat gives them back.
// Main thread.
void BuildMeshParticleFormat(Mesh* const* meshes, const dynamic_array<uint16_t>* indexLists,
                             const ParticleSystemParticles& particles, size_t particleCount,
                             MeshParticleFormat& format);
void ReleaseMeshParticleFormat(MeshParticleFormat& format);

// Writes the vertices and indices of the first count particles (at most the format's
// chunks, within the bytes given). colors, sizes per particle; sheetPositions null
// without a texture sheet. moveWithTransform: particles live in the system's space.
// The format's chunk table becomes what was written.
void WriteMeshParticles(MeshParticleFormat& format, const ParticleRenderParameters& parameters, const Vector3f& pivot,
                        bool moveWithTransform, const ParticleSystemParticles& particles, const ColorRGBA32* colors,
                        const float* sizes, const float* sheetPositions, size_t count, uint8_t* vertices,
                        size_t vertexBytes, uint16_t* indices, size_t indexBytes);
