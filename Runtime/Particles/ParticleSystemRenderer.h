#pragma once

// The renderer of the particle system on the same game object: how particles are shaped
// (billboards facing the view, stretched along their velocity, flat or upright quads, or
// meshes), sorted and limited in screen size. The system hands it world bounds after each
// update; each camera that sees it builds the quads in the dynamic vertex buffer.

#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GeometryJobs.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshUsers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleMeshGeometry.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

class Camera;
class ParticleSystem;

enum ParticleRenderMode : uint16_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4
};

// One quad corner: position, normal, colour, texture coordinate, and the next sheet
// frame's coordinate with the blend in the tangent.
struct ParticleBillboardVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
    float nextU, nextV, blend, zero;
};
static_assert(sizeof(ParticleBillboardVertex) == 52, "the billboard vertex is 52 bytes");

// What the quads of one system need from the camera, the system and the renderer.
struct ParticleRenderParameters
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f particleToWorld;
    Vector3f particleScale = Vector3f(1, 1, 1);
    float minSizeSlope = 0, maxSizeSlope = 0, minSizeConstant = 0, maxSizeConstant = 0;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    // Every particle turned alike and nothing turning them over their life: the quads'
    // rotation is computed once.
    bool uniformRotation = false;
};

// Whether all particles share one rotation (in each of the three angles when they turn
// in 3D) and neither the start values nor a rotation module can make them differ.
bool HasUniformParticleRotation(const ParticleSystem& system, const ParticleSystemParticles& particles);

class ParticleSystemRenderer : public Renderer
{
    TALVO_OBJECT_CLASS(ParticleSystemRenderer, Renderer, 199, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr uint8_t kRendererType = 8;
    // Particles per draw: four vertices each must stay addressable by 16-bit indices.
    static constexpr uint32_t kMaxParticlesPerDraw = 16383;

    ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    // The mesh messages: a changed mesh is cached again, a deleted one let go.
    static void InitializeClass();

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;
    void UpdateSceneMembership() override;
    float GetSortingFudge() const override { return m_SortingFudge; }
    void Render(int32_t subsetIndex, const VertexChannelBindings& channels) override;

    // The system's world bounds after an update.
    void SetBounds(const AABB& bounds);
    const AABB& GetStoredBounds() const { return m_Bounds; }

    uint16_t GetRenderMode() const { return m_RenderMode; }
    uint16_t GetSortMode() const { return m_SortMode; }
    void SetSortMode(uint16_t mode) { m_SortMode = mode; }
    void SetRenderMode(uint16_t mode) { m_RenderMode = mode; }
    float GetVelocityScale() const { return m_VelocityScale; }
    float GetLengthScale() const { return m_LengthScale; }
    const Vector3f& GetPivot() const { return m_Pivot; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float size) { m_MaxParticleSize = size; }
    void SetMesh(int32_t slot, PPtr<Mesh> mesh);

    // The meshes of render mode 4: the usable ones of m_Mesh..m_Mesh3 in order (those of
    // one sub-mesh), each with its triangle list, and the longest extent among them.
    void UpdateCachedMeshes();
    void ForgetCachedMesh(const Mesh* mesh);
    Mesh* const* GetCachedMeshes() const { return m_CachedMeshes; }
    const dynamic_array<uint16_t>* GetCachedMeshIndices() const { return m_CachedIndices; }
    float GetLargestMeshExtent() const { return m_LargestMeshExtent; }
    ParticleSystem* GetParticleSystem() const;

    // The four corners of the first count particles, in world space, into out (4 each);
    // colors and sizes hold one entry per particle drawn, sheetPositions too or null
    // without a texture sheet.
    void GenerateBillboards(const ParticleRenderParameters& parameters, const ParticleSystemParticles& particles,
                            const ColorRGBA32* colors, const float* sizes, const float* sheetPositions,
                            ParticleBillboardVertex* out, size_t count) const;
    // Parameters for the given camera (null: the world axes, no size limits).
    ParticleRenderParameters PrepareParameters(ParticleSystem& system, Camera* camera) const;

    // Where this renderer's quads sit in a camera's shared billboard chunk, and for which
    // view they were made (a later camera of the frame with the same view reuses them).
    struct PreparedGeometry
    {
        DynamicVBOChunkHandle chunk;
        uint32_t firstVertexByte = 0;
        uint32_t particleCount = 0;
        Matrix4x4f worldToClip;
        uint32_t cullingMask = 0;
        bool hasView = false;
        // Mesh particles: where the indices start, the matrix they are drawn with and
        // the layout and chunks the job wrote.
        uint32_t firstIndexByte = 0;
        Matrix4x4f particleToWorld;
        MeshParticleFormat meshFormat;
    };
    const PreparedGeometry& GetPreparedGeometry() const { return m_Prepared; }
    PreparedGeometry& GetPreparedGeometry() { return m_Prepared; }
    // Draws what was prepared for the renderers: all their billboards in one draw call.
    static void RenderMultiple(ParticleSystemRenderer* const* renderers, int32_t count,
                               const VertexChannelBindings& channels);
    // Logs the too-many-vertices warning the first time this renderer drops particles.
    void NoteTooManyVertices();

private:
    void DrawMeshParticles(const VertexChannelBindings& channels) const;

    PreparedGeometry m_Prepared;
    uint16_t m_RenderMode = 0;
    uint16_t m_SortMode = 0;
    float m_MinParticleSize = 0.0f;
    float m_MaxParticleSize = 0.5f;
    float m_CameraVelocityScale = 0.0f;
    float m_VelocityScale = 0.0f;
    float m_LengthScale = 2.0f;
    float m_SortingFudge = 0.0f;
    float m_NormalDirection = 1.0f;
    int32_t m_RenderAlignment = 0;
    Vector3f m_Pivot = Vector3f(0, 0, 0);
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_Mesh1;
    PPtr<Mesh> m_Mesh2;
    PPtr<Mesh> m_Mesh3;
    AABB m_Bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Mesh* m_CachedMeshes[kMeshParticleMaxMeshes] = {nullptr, nullptr, nullptr, nullptr};
    dynamic_array<uint16_t> m_CachedIndices[kMeshParticleMaxMeshes] = {
        dynamic_array<uint16_t>(kMemGeometry), dynamic_array<uint16_t>(kMemGeometry),
        dynamic_array<uint16_t>(kMemGeometry), dynamic_array<uint16_t>(kMemGeometry)};
    MeshUserNode<Object> m_MeshUsers[kMeshParticleMaxMeshes] = {
        MeshUserNode<Object>(this), MeshUserNode<Object>(this), MeshUserNode<Object>(this), MeshUserNode<Object>(this)};
    float m_LargestMeshExtent = 0.0f;
    bool m_TooManyVerticesLogged = false;

public:
    template <class TransferFunction>
    void TransferOwnFields(TransferFunction& transfer);
};

template <class TransferFunction>
void ParticleSystemRenderer::TransferOwnFields(TransferFunction& transfer)
{
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_MinParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_RenderAlignment, "m_RenderAlignment");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Mesh1, "m_Mesh1");
    transfer.Transfer(m_Mesh2, "m_Mesh2");
    transfer.Transfer(m_Mesh3, "m_Mesh3");
}

template <class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferOwnFields(transfer);
}

// One renderer's geometry job for one camera. The device writes `output` before the job
// runs; the job holds a reference on the particles (and through them the modules it
// reads), drops it when done and frees itself. The renderer is read only while the
// drawing waits for the job.
// The job of the shared quad index list has no particles and no renderer: it writes the
// indices of count quads.
struct alignas(16) ParticleGeometryJobData
{
    GeometryJobData output;
    ParticleSystemParticles* particles = nullptr;
    const ParticleSystemRenderer* renderer = nullptr;
    ParticleRenderParameters parameters;
    uint32_t count = 0;
    // Mesh particles: the renderer's format, whose chunk table the job rewrites (the
    // drawing waits for the job); null for billboards.
    MeshParticleFormat* meshFormat = nullptr;
    bool moveWithTransform = true;
};

// Quads per draw range, and the most the shared quad index list holds.
constexpr uint32_t kParticleQuadsPerRange = 16384;
// The shared quad index list for a largest renderer of q quads: 6 a quad, capped at one
// range's worth.
inline uint32_t ParticleQuadIndexCount(uint32_t q)
{
    return q > kParticleQuadsPerRange ? kParticleQuadsPerRange * 6 : q * 6;
}

// One camera's particle geometry: the billboards of all the given renderers (those that
// have a particle system with particles and did not prepare for the same view already
// this frame) built by parallel jobs into one chunk of the dynamic vertex buffer, with
// one shared quad index list where the device draws no quads itself.
void PrepareParticleGeometryForCamera(BaseRenderer* const* renderers, int32_t count, Camera* camera);
// The callback of renderer type 8 the particle manager registers: completes the particle
// jobs, then prepares the camera's visible particle renderers.
void ParticleRendererTypeCallback(BaseRenderer* const* renderers, int32_t count, Camera& camera);
void RegisterParticleRendererTypeCallback();
void UnregisterParticleRendererTypeCallback();
void ParticleGeometryJob(void* jobData);

// Reorders the particles for drawing: 1 farthest first, 2 youngest first, 3 oldest first
// (0 and unknown modes keep the order).
void SortParticles(ParticleSystemParticles& particles, const Matrix4x4f& particleToCamera, uint16_t sortMode);

void RegisterParticleSystemRendererClass();
