/*
 * Checks how particles drawn as meshes are laid out, split into chunks, written and finally drawn.
 * Most tests make a system with a known number of particles, build a format over small grid meshes
 * and compare its numbers with values worked out by hand. The writer test goes on to fill real
 * buffers from such a format. The last test takes the whole path through the renderer, from
 * preparing the geometry for a camera to the draw calls on a recording device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Particles/ParticleMeshGeometry.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

using namespace particles_test;

namespace
{
// Grid meshes have side x side vertices, so a test picks the vertex count of one copy through side
// alone.
class MeshParticleGeometryTest : public ParticleChunkTest
{
protected:
    // A grid mesh with normals (and tangents) and texture coordinates 0 of dimension uv.
    static Mesh* NewParticleMesh(uint32_t side, bool normals, bool tangents, int uvDimension)
    {
        Mesh* mesh = NewGrid(side, normals);
        const uint32_t n = side * side;
        if (tangents)
        {
            std::vector<Vector4f> t(n, Vector4f(1, 0, 0, -1));
            mesh->SetTangents(t.data(), n);
        }
        // Dimension 0 leaves the mesh without texture coordinates, which the layout cases rely on.
        if (uvDimension > 0)
        {
            std::vector<float> uv(static_cast<size_t>(n) * uvDimension, 0.5f);
            mesh->SetUVs(0, uv.data(), uvDimension, n);
        }
        return mesh;
    }

    // count particles of a playing system (no renderer needed for the format).
    ParticleSystem* WithParticles(size_t count)
    {
        ParticleSystem* system = NewEmitter(0.0f, 10.0f);
        // The limit is set before emitting, so that the whole burst fits and the system holds the
        // asked number.
        system->GetInitialModule().maxNumParticles = static_cast<int32_t>(count);
        system->Play();
        system->Emit(static_cast<int32_t>(count), static_cast<int32_t>(count), 0.0f, 0.0f, 0.0f);
        return system;
    }

    // Returns a format that has already been released, and the index lists it was built from end
    // with this call. Callers may use its counts, ends and layout, but must set the mesh data and
    // indices again before writing with it, as the writer test does.
    static MeshParticleFormat Build(std::vector<Mesh*> meshes, const ParticleSystemParticles& particles)
    {
        Mesh* slots[4] = {nullptr, nullptr, nullptr, nullptr};
        dynamic_array<uint16_t> lists[4] = {
            dynamic_array<uint16_t>(kMemTempAlloc), dynamic_array<uint16_t>(kMemTempAlloc),
            dynamic_array<uint16_t>(kMemTempAlloc), dynamic_array<uint16_t>(kMemTempAlloc)};
        for (size_t k = 0; k < meshes.size() && k < 4; ++k)
        {
            slots[k] = meshes[k];
            // A null slot keeps its empty list while later slots are still filled, so a test can
            // place a gap between two meshes.
            if (meshes[k] == nullptr)
                continue;
            const uint16_t* indices = meshes[k]->GetSubMeshIndexData(0);
            lists[k].assign(indices, indices + meshes[k]->GetSubMesh(0).indexCount);
        }
        MeshParticleFormat format;
        BuildMeshParticleFormat(slots, lists, particles, particles.Count(), format);
        ReleaseMeshParticleFormat(format);
        return format;
    }
};

TEST_F(MeshParticleGeometryTest, TheLayoutFollowsTheFirstMeshsNormalsAndTheWidestTextureCoordinates)
{
    struct Case
    {
        const char* what;
        bool normals, tangents;
        int uv0, uv1; // texture-coordinate dimensions of the first and the second mesh (0: none)
        uint32_t mask, channelMask, stride;
        uint16_t uvChannels;
    };
    // Strides add up from position 12, normal 12, tangent 16, colour 4 and 4 per coordinate
    // component: normals and tangents with two coordinates give 12 + 12 + 16 + 4 + 8 = 52. In
    // channelMask, bit 0 is position, bit 1 normal, bit 2 colour, bit 3 coordinates and bit 7
    // tangent, so that case is 0x8F. normalTangentMask keeps just the normal and tangent bits: 2 +
    // 128 = 130.
    const std::vector<Case> cases = {
        {"positions and colour only", false, false, 0, 0, 0, 0x5, 16, 0},
        {"no normals, coordinates", false, false, 2, 2, 0, 0xD, 24, 1},
        {"normals", true, false, 2, 0, 2, 0xF, 36, 1},
        {"normals and tangents", true, true, 2, 2, 130, 0x8F, 52, 1},
        {"coordinates of 2 and 3 components hold 3", true, false, 2, 3, 2, 0xF, 40, 1},
    };
    ParticleSystem* system = WithParticles(10);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* first = NewParticleMesh(3, c.normals, c.tangents, c.uv0);
        // The second mesh has normals: only the first decides them.
        Mesh* second = NewParticleMesh(3, true, true, c.uv1);
        const MeshParticleFormat format = Build({first, second}, system->GetParticles());
        EXPECT_EQ(format.meshCount, 2);
        EXPECT_EQ(format.normalTangentMask, c.mask);
        EXPECT_EQ(format.channelMask, c.channelMask);
        EXPECT_EQ(format.stride, c.stride);
        EXPECT_EQ(format.uvChannelCount, c.uvChannels);
        EXPECT_EQ(format.largestVertexCount, 9u);
    }
    // A missing mesh ends the list; none at the front draws nothing.
    Mesh* mesh = NewParticleMesh(3, true, false, 2);
    EXPECT_EQ(Build({mesh, nullptr, mesh}, system->GetParticles()).meshCount, 1);
    EXPECT_EQ(Build({nullptr, mesh}, system->GetParticles()).meshCount, 0);
}

TEST_F(MeshParticleGeometryTest, ParticlesAreSplitIntoChunksThatSixteenBitIndicesAddress)
{
    struct Case
    {
        uint32_t side; // the mesh has side x side vertices
        size_t particles;
        std::vector<uint32_t> particleEnd;
        bool dropped;
    };
    // Chunks take whole copies, and the ends are running totals. With 100 vertices a copy, 327
    // copies make 32700 and one more would pass the chunk limit; the fourth chunk gets the
    // remaining 1000 - 981 = 19. With 71 x 71 = 5041 vertices only 6 copies fit, so eight chunks
    // hold 48 of the 100 particles and the rest are dropped.
    const std::vector<Case> cases = {
        {10, 1000, {327, 654, 981, 1000}, false},
        {71, 100, {6, 12, 18, 24, 30, 36, 42, 48}, true},
        {2, 5, {5}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.side);
        ParticleSystem* system = WithParticles(c.particles);
        const MeshParticleFormat format = Build({NewParticleMesh(c.side, true, false, 2)}, system->GetParticles());
        // Stops the test on a mismatch, since the loop below indexes the format by the expected
        // chunks.
        ASSERT_EQ(format.chunkCount, c.particleEnd.size());
        const uint32_t vertices = c.side * c.side;
        for (size_t j = 0; j < c.particleEnd.size(); ++j)
        {
            EXPECT_EQ(format.particleEnd[j], c.particleEnd[j]) << j;
            EXPECT_EQ(format.vertexEnd[j], c.particleEnd[j] * vertices) << j;
            // vertexEnd runs over all chunks and reaches 100000 in the first case, beyond what 16
            // bits hold. Only the difference between neighbouring ends has to fit a chunk.
            const uint32_t before = j == 0 ? 0 : format.vertexEnd[j - 1];
            EXPECT_LE(format.vertexEnd[j] - before, kMeshParticleChunkVertices) << j;
        }
        EXPECT_EQ(format.tooManyVertices, c.dropped);
    }
}

TEST_F(MeshParticleGeometryTest, EachParticleDrawsTheMeshItsSeedChooses)
{
    // Meshes of 4 and 9 vertices: each particle's block has its chosen mesh's size.
    ParticleSystem* system = WithParticles(400);
    const ParticleSystemParticles& p = system->GetParticles();
    Mesh* small = NewParticleMesh(2, true, false, 2);
    Mesh* large = NewParticleMesh(3, true, false, 2);
    const MeshParticleFormat format = Build({small, large}, p);
    uint32_t expected = 0, chosenLarge = 0;
    for (size_t i = 0; i < p.Count(); ++i)
    {
        // Repeats the choice from the particle's stored seed, so the total below matches only if
        // the format made the same choice for the particles.
        const uint32_t k = ChooseParticleMesh(p.randomSeed[i], 2);
        ASSERT_LT(k, 2u);
        // k is 0 or 1 here, so the sum counts the particles that chose the larger mesh.
        chosenLarge += k;
        expected += k == 0 ? 4 : 9;
    }
    EXPECT_EQ(format.TotalVertices(), expected);
    // Allows 160 to 240 of the 400 particles to choose the larger mesh.
    EXPECT_NEAR(static_cast<double>(chosenLarge) / 400.0, 0.5, 0.1);
    // One mesh: always the first.
    EXPECT_EQ(ChooseParticleMesh(12345u, 1), 0u);
}

TEST_F(MeshParticleGeometryTest, TheWriterMovesScalesAndTintsEachCopy)
{
    ParticleSystem* system = WithParticles(2);
    ParticleSystemParticles& p = system->GetParticles();
    p.position[0] = Vector3f(10, 0, 0);
    p.position[1] = Vector3f(0, 10, 0);
    // Without rotation, the expected positions follow from size and particle position alone.
    p.rotation[0] = p.rotation[1] = 0.0f;
    // One triangle's worth of grid: 2 x 2 vertices at (0..1, 0..1, 0), red-purple.
    Mesh* mesh = NewParticleMesh(2, true, false, 2);
    const ColorRGBA32 meshColors[4] = {ColorRGBA32(255, 0, 128, 255), ColorRGBA32(255, 0, 128, 255),
                                       ColorRGBA32(255, 0, 128, 255), ColorRGBA32(255, 0, 128, 255)};
    mesh->SetColors32(meshColors, 4);
    MeshParticleFormat format = Build({mesh}, p);
    // Build has released the format, so the mesh data is acquired again here and given back by the
    // release after the write. The index list must also live until the write is done.
    format.mesh[0].data = mesh->AcquireSharedMeshData();
    dynamic_array<uint16_t> list(kMemTempAlloc);
    const uint16_t* indices = mesh->GetSubMeshIndexData(0);
    list.assign(indices, indices + mesh->GetSubMesh(0).indexCount);
    format.mesh[0].indices = list.data();

    ParticleRenderParameters parameters;
    const ColorRGBA32 colors[2] = {ColorRGBA32(128, 128, 128, 255), ColorRGBA32(128, 128, 128, 255)};
    const float sizes[2] = {2.0f, 1.0f};
    std::vector<uint8_t> vertices(format.TotalVertices() * format.stride);
    std::vector<uint16_t> out(format.TotalIndices());
    // The buffer sizes are given in bytes, hence two for each 16-bit index.
    WriteMeshParticles(format, parameters, Vector3f(0, 0, 0), true, p, colors, sizes, nullptr, 2, vertices.data(),
                       vertices.size(), out.data(), out.size() * 2);
    ReleaseMeshParticleFormat(format);
    const auto position = [&](size_t v)
    {
        Vector3f value;
        std::memcpy(&value, vertices.data() + v * format.stride + format.layout[kVertexChannelPosition].offset,
                    sizeof(value));
        return value;
    };
    // Vertex 3 is (1, 1, 0): at twice the size around the first particle, once around the second.
    EXPECT_EQ(position(3), Vector3f(12, 2, 0));
    // The second copy starts at vertex 4, after the four of the first; its corner is (0 + 1, 10 +
    // 1, 0).
    EXPECT_EQ(position(4 + 3), Vector3f(1, 11, 0));
    ColorRGBA32 color;
    std::memcpy(&color, vertices.data() + format.layout[kVertexChannelColor].offset, sizeof(color));
    // Mesh and particle colours multiply per channel: 255 x 128 / 255 = 128 for red, 128 x 128 /
    // 255 = 64 for blue, and alpha stays at 255.
    EXPECT_EQ(color, ColorRGBA32(128, 0, 64, 255));
    // The second copy's indices follow the first's vertices.
    ASSERT_EQ(out.size(), 12u);
    for (size_t t = 0; t < 6; ++t)
        EXPECT_EQ(out[6 + t], out[t] + 4) << t;
}

TEST_F(MeshParticleGeometryTest, RenderModeFourDrawsEachChunkAndWarnsOnceWhenParticlesAreDropped)
{
    ParticleSystem* system = NewEmitter(0.0f, 10.0f);
    system->GetInitialModule().maxNumParticles = 100;
    ParticleSystemRenderer* renderer = system->GetRenderer();
    renderer->SetRenderMode(kParticleRenderMesh);
    renderer->SetMesh(0, PPtr<Mesh>(NewParticleMesh(71, true, false, 2)->GetInstanceID()));
    system->Play();
    system->Emit(100, 100, 0.0f, 0.0f, 0.0f);
    // Two frames drop particles in the same way, so a warning given per frame would be counted
    // twice after the loop.
    for (int frame = 0; frame < 2; ++frame)
    {
        BaseRenderer* visible[1] = {renderer};
        // Cleared in each frame, so the draw count below covers that frame alone: one call for
        // each of the 8 chunks.
        vboDevice.ClearCalls();
        PrepareParticleGeometryForCamera(visible, 1, nullptr);
        const ParticleSystemRenderer::PreparedGeometry& prepared = renderer->GetPreparedGeometry();
        EXPECT_EQ(prepared.meshFormat.chunkCount, 8);
        // 48 copies of the mesh's 5041 vertices, their 70 x 70 x 6 indices each.
        const auto& chunk = *vboDevice.vbo->chunks.back();
        EXPECT_EQ(chunk.releasedVertices, 48u * 5041u);
        EXPECT_EQ(chunk.releasedIndices, 48u * 29400u);
        ParticleSystemRenderer::RenderMultiple(&renderer, 1, Bindings(0xF));
        EXPECT_EQ(vboDevice.CountCalls("DrawChunk"), 8u);
    }
    EXPECT_EQ(std::count(meshes_test::RenderingLog().begin(), meshes_test::RenderingLog().end(),
                         std::string(kMeshParticleTooManyVerticesWarning)),
              1);

    // A deleted mesh is let go: nothing is drawn from it.
    DestroyObjectByInstanceID(renderer->GetCachedMeshes()[0]->GetInstanceID());
    // The renderer's cached slot must be null before the next prepare, or that frame would read a
    // destroyed mesh.
    EXPECT_EQ(renderer->GetCachedMeshes()[0], nullptr);
    BaseRenderer* visible[1] = {renderer};
    vboDevice.ClearCalls();
    PrepareParticleGeometryForCamera(visible, 1, nullptr);
    ParticleSystemRenderer::RenderMultiple(&renderer, 1, Bindings(0xF));
    EXPECT_EQ(vboDevice.CountCalls("DrawChunk"), 0u);
}
} // namespace
