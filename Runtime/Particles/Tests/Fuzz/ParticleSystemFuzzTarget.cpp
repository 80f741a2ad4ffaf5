#include "Runtime/Particles/Tests/Fuzz/ParticleSystemFuzzTarget.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleMeshGeometry.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
TypeTree* gParticleFuzzTree = nullptr;
// Stored mesh references cannot resolve here: a mesh kind of shape emits from this one,
// and the mesh particles are copies of it. Two triangles with normals and colours, and
// index lists of which the second names a vertex past the end.
Mesh* gFuzzMesh = nullptr;

ParticleSystem* NewFuzzSystem()
{
    return static_cast<ParticleSystem*>(
        CreateObjectOfClass(ParticleSystem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void ParticleSystemFuzzInitialize()
{
    PrepareEngineForFuzzing();
    RegisterClassCallbacks(ParticleSystem::kClassID, &RegisterParticleSystemClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    ParticleSystem* system = NewFuzzSystem();
    gParticleFuzzTree = new TypeTree();
    BuildObjectTypeTree(*system, *gParticleFuzzTree, 0);
    DestroyObject(system);
    gFuzzMesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gFuzzMesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const ColorRGBA32 colours[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                    ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 255, 128)};
    gFuzzMesh->SetVertices(corners, 4);
    gFuzzMesh->SetNormals(normals, 4);
    gFuzzMesh->SetColors32(colours, 4);
    const uint32_t triangles[6] = {0, 1, 2, 1, 3, 2};
    gFuzzMesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
    gFuzzMesh->RecalculateBounds();
}

namespace
{
// The mesh particles of what was simulated: the format over the fuzz mesh (once, or twice
// to choose between), written into buffers of what it asks for.
void WriteFuzzMeshParticles(ParticleSystem& system, bool twoMeshes)
{
    ParticleSystemParticles& particles = system.GetParticles();
    Mesh* meshes[4] = {gFuzzMesh, twoMeshes ? gFuzzMesh : nullptr, nullptr, nullptr};
    dynamic_array<uint16_t> lists[4] = {dynamic_array<uint16_t>(kMemTempAlloc), dynamic_array<uint16_t>(kMemTempAlloc),
                                        dynamic_array<uint16_t>(kMemTempAlloc), dynamic_array<uint16_t>(kMemTempAlloc)};
    const uint16_t* indices = gFuzzMesh->GetSubMeshIndexData(0);
    lists[0].assign(indices, indices + 6);
    lists[1].assign(indices, indices + 6);
    MeshParticleFormat format;
    BuildMeshParticleFormat(meshes, lists, particles, particles.Count(), format);
    if (format.meshCount == 0)
        return;
    std::vector<uint8_t> vertices(static_cast<size_t>(format.TotalVertices()) * format.stride);
    std::vector<uint16_t> out(format.TotalIndices());
    std::vector<ColorRGBA32> colors(particles.color.begin(), particles.color.end());
    std::vector<float> sizes(particles.size.begin(), particles.size.end());
    std::vector<float> sheet(particles.Count(), 0.5f);
    ParticleRenderParameters parameters;
    parameters.tilesX = 3;
    parameters.tilesY = 2;
    WriteMeshParticles(format, parameters, Vector3f(0.1f, 0.2f, 0.3f), system.GetSettings().moveWithTransform,
                       particles, colors.data(), sizes.data(), twoMeshes ? sheet.data() : nullptr, particles.Count(),
                       vertices.data(), vertices.size(), out.data(), out.size() * sizeof(uint16_t));
    for (uint16_t index : out)
        if (index >= format.TotalVertices())
            __builtin_trap();
    ReleaseMeshParticleFormat(format);
}
} // namespace

int ParticleSystemFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t reader = data[0];
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    ParticleSystem* system = NewFuzzSystem();
    if ((reader & 2) != 0)
        ReadFieldsWithTree(*system, *gParticleFuzzTree, bytes);
    else if ((reader & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(*system, bytes);
    else
        ReadFields<StreamReadTransfer>(*system, bytes);
    // Whatever was read, a few steps of simulation stay within the particle limit (kept
    // small here so that one input does not take the whole run).
    system->GetInitialModule().maxNumParticles = std::min(system->GetInitialModule().maxNumParticles, 2000);
    // The stored mesh settings (kind, placement, material index, offset, colours) over a
    // mesh that resolves.
    ShapeModule& shape = system->GetShapeModule();
    if (shape.IsMeshKind())
    {
        shape.type = kShapeMesh;
        shape.m_Mesh = PPtr<Mesh>(gFuzzMesh->GetInstanceID());
        shape.UpdateMeshReference();
    }
    system->GetState().playing = true;
    system->GetState().needRestart = false;
    for (int step = 0; step < 3; ++step)
    {
        // The mesh is held around the step as the system's own update holds it.
        shape.AcquireMeshData(system->GetState().worldToLocal);
        system->UpdateSimulation(false, 0.05f);
        shape.ReleaseMeshData();
    }
    WriteFuzzMeshParticles(*system, (reader & 4) != 0);
    // The closed-form pieces over the stored curves: every bound of their integrals' ranges
    // is finite (each one: two near the largest float may sum to an infinity).
    for (const MinMaxCurve* curve : {&system->GetVelocityModule().x, &system->GetForceModule().y,
                                     &system->GetRotationModule().curve, &system->GetInitialModule().startSpeed})
    {
        const std::pair<float, float> once = curve->FindIntegralMinMax();
        const std::pair<float, float> twice = curve->FindDoubleIntegralMinMax();
        for (float v : {once.first, once.second, twice.first, twice.second})
            if (!std::isfinite(v))
                __builtin_trap();
    }
    // The closed form over the same settings: the emission recorded, the particles
    // rebuilt from it and, for a system that may be rebuilt, the box they may reach
    // without looking at them, which is never NaN whatever the curves say.
    system->GetState().settingsChanged = false;
    system->UpdateSimulation(true, 0.25f, true);
    const Vector3f lo = system->GetState().boundsMin, hi = system->GetState().boundsMax;
    for (int k = 0; k < 3 && system->IsProceduralNow(); ++k)
        if (std::isnan(lo[k]) || std::isnan(hi[k]))
            __builtin_trap();
    // The return from culling after up to 25.5 s away, whatever the cycle and lifetimes
    // (rebuilt in closed form when the settings allow it).
    system->GetState().culled = true;
    system->GetState().cullTime = -0.1 * static_cast<double>(reader >> 2);
    system->OnBecameVisible();
    WriteFields(*system);
    DestroyObject(system);
    return 0;
}
