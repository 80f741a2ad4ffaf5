/*
 * Turns the particles of each visible system into vertices for one camera and draws them.
 * PrepareParticleGeometryForCamera, reached from the renderer type callback or from Render,
 * schedules one ParticleGeometryJob per renderer; the job sorts the particles, works out their
 * drawn colours and sizes, and writes quads or mesh copies into a dynamic vertex chunk. The chunk
 * handle and offsets are kept in the renderer's PreparedGeometry, from which RenderMultiple and
 * DrawMeshParticles draw. Simulation jobs must be finished before preparation, since sorting
 * reorders the stored particles. Cached meshes may change only after the geometry jobs are done.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/TriangleStrip.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
// This has to agree with the fields GenerateBillboards writes: position, normal, colour and u/v,
// with the tangent channel left for the second u/v pair, the blend and the zero.
constexpr uint32_t kBillboardChannels = kVertexChannelMaskPosition | kVertexChannelMaskNormal |
                                        kVertexChannelMaskColor | kVertexChannelMaskTexCoord0 |
                                        kVertexChannelMaskTangent;
static_assert(kBillboardChannels == 0x8F, "the billboard layout");

Vector3f Rotate3x3(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// Gives the zero vector for lengths up to 1e-5 rather than dividing by almost nothing. Callers
// rely on it for degenerate cross products, such as a velocity that points straight at the camera.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererType)
{
    m_ReflectionProbeUsage = 0;
    // Out of the scene until the particle system hands over its first bounds.
    SetSecondaryEnabled(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

namespace
{
void RendererMeshChangedHandler(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<ParticleSystemRenderer*>(receiver)->UpdateCachedMeshes();
}

void RendererMeshDeletedHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<ParticleSystemRenderer*>(receiver)->ForgetCachedMesh(payload.GetPointer<Mesh>());
}
} // namespace

// A changed mesh rebuilds the whole cache, since its indices and bounds may differ; a deleted one
// is merely dropped by pointer, without resolving the mesh references again.
void ParticleSystemRenderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidModifyMesh, &RendererMeshChangedHandler, 0);
    RegisterMessageHandler(kClassID, kOnDidModifyMeshDelete, &RendererMeshDeletedHandler, Mesh::kClassID);
}

// The mesh references are in place only after loading, so the cache is built here.
void ParticleSystemRenderer::AwakeAfterLoad(int32_t mode)
{
    Renderer::AwakeAfterLoad(mode);
    UpdateCachedMeshes();
}

// A slot outside the range is ignored. The cache is rebuilt as a whole because a mesh's cached
// place depends on the slots before it.
void ParticleSystemRenderer::SetMesh(int32_t slot, PPtr<Mesh> mesh)
{
    PPtr<Mesh>* slots[kMeshParticleMaxMeshes] = {&m_Mesh, &m_Mesh1, &m_Mesh2, &m_Mesh3};
    if (slot < 0 || slot >= static_cast<int32_t>(kMeshParticleMaxMeshes))
        return;
    *slots[slot] = mesh;
    UpdateCachedMeshes();
}

// Packs the usable meshes to the front of the cache: with meshes in slots 0 and 2 only, they land
// at 0 and 1 and the remaining entries stay null. The index lists are flattened to plain triangles
// here, so the geometry jobs need not know about strips.
void ParticleSystemRenderer::UpdateCachedMeshes()
{
    // Geometry jobs read the cached index lists.
    if (GfxDevice* device = PeekGfxDevice())
        device->SyncAllAsyncJobs();
    m_LargestMeshExtent = 0.0f;
    const PPtr<Mesh> references[kMeshParticleMaxMeshes] = {m_Mesh, m_Mesh1, m_Mesh2, m_Mesh3};
    // Everything is unlinked and emptied first, so that entries past the new number of meshes hold
    // nothing from the previous setup.
    for (uint32_t j = 0; j < kMeshParticleMaxMeshes; ++j)
    {
        m_MeshUsers[j].Unlink();
        m_CachedMeshes[j] = nullptr;
        m_CachedIndices[j].clear();
    }
    uint32_t k = 0;
    for (uint32_t j = 0; j < kMeshParticleMaxMeshes; ++j)
    {
        // Meshes with no submesh or more than one are passed over, as only submesh 0 is ever read.
        Mesh* mesh = references[j].GetInstanceID() != 0 ? static_cast<Mesh*>(references[j]) : nullptr;
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        m_CachedMeshes[k] = mesh;
        dynamic_array<uint16_t>& list = m_CachedIndices[k];
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        if (const uint16_t* indices = mesh->GetSubMeshIndexData(0))
        {
            // The division drops an incomplete last triangle: 8 indices give 6.
            if (subMesh.topology == kPrimitiveTriangles)
                list.assign(indices, indices + subMesh.indexCount / 3 * 3);
            else if (subMesh.topology == kPrimitiveTriangleStrip)
            {
                // The triangles are counted beforehand so that the list has its exact size when
                // the conversion writes into it.
                const int count = CountTrianglesInStrip(indices, static_cast<int>(subMesh.indexCount));
                list.resize_uninitialized(static_cast<size_t>(count) * 3);
                StripToTriangleList(indices, static_cast<int>(subMesh.indexCount), list.data());
            }
        }
        // The link shares its index with the cached mesh, which lets ForgetCachedMesh release both
        // by the same j.
        mesh->AddObjectUser(m_MeshUsers[k]);
        m_LargestMeshExtent = std::max(m_LargestMeshExtent, Magnitude(mesh->GetBounds().GetExtent()));
        ++k;
    }
}

// Jobs may still be reading the mesh, so they are waited for before it goes. The loop does not
// stop at the first match, because one mesh can be set in several slots. Entries are not moved up
// here.
void ParticleSystemRenderer::ForgetCachedMesh(const Mesh* mesh)
{
    if (GfxDevice* device = PeekGfxDevice())
        device->SyncAllAsyncJobs();
    for (uint32_t j = 0; j < kMeshParticleMaxMeshes; ++j)
    {
        if (m_CachedMeshes[j] == mesh)
        {
            m_CachedMeshes[j] = nullptr;
            m_MeshUsers[j].Unlink();
        }
    }
}

// Preparation can hit the vertex limit again for every camera and frame; the flag keeps that to
// one warning.
void ParticleSystemRenderer::NoteTooManyVertices()
{
    if (m_TooManyVerticesLogged)
        return;
    m_TooManyVerticesLogged = true;
    WarningStringObject(kMeshParticleTooManyVerticesWarning, GetInstanceID());
}

// Null when the renderer has no game object or the object has no particle system; callers must
// check.
ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Written as a comparison rather than a clamp so that NaN, which fails it, becomes 0 too.
    m_MinParticleSize = m_MinParticleSize > 0.0f ? m_MinParticleSize : 0.0f;
    // The maximum is never left below the minimum: 0.3 and 0.1 become 0.3 and 0.3. A NaN maximum
    // also takes the minimum, so the minimum has to be settled first.
    m_MaxParticleSize = m_MinParticleSize < m_MaxParticleSize ? m_MaxParticleSize : m_MinParticleSize;
    m_NormalDirection = std::clamp(m_NormalDirection, 0.0f, 1.0f);
    // The clamp lets NaN through, as its comparisons are false; infinities have already become 0
    // or 1 by now.
    if (!std::isfinite(m_NormalDirection))
        m_NormalDirection = 1.0f;
}

// The mesh references are cleared along with the settings, so the cache has to be rebuilt at the
// end or it would still hold the old meshes.
void ParticleSystemRenderer::Reset()
{
    m_RenderMode = 0;
    m_SortMode = 0;
    m_MinParticleSize = 0.0f;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_RenderAlignment = 0;
    m_Pivot = Vector3f(0, 0, 0);
    m_Mesh = m_Mesh1 = m_Mesh2 = m_Mesh3 = PPtr<Mesh>();
    m_Bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    UpdateCachedMeshes();
}

void ParticleSystemRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->OnBecameVisible();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->OnBecameInvisible();
}

// The particle bounds are already in world space, so they replace whatever box the base class set;
// the base call therefore comes first.
void ParticleSystemRenderer::UpdateTransformInfo()
{
    Renderer::UpdateTransformInfo();
    m_WorldAABB = m_Bounds;
}

// Goes backwards from the world box to a local one by enclosing its eight transformed corners.
// Under rotation the result can be larger than the particles need.
void ParticleSystemRenderer::UpdateLocalAABB()
{
    Matrix4x4f worldToLocal = GetEffectiveTransform().GetWorldToLocalMatrix();
    Vector3f corners[8];
    m_Bounds.GetCorners(corners);
    AABB local;
    // Starts from a real corner, not from an empty box at the origin, which would stretch the
    // result to include the origin.
    local.FromMinMax(worldToLocal.MultiplyPoint3(corners[0]), worldToLocal.MultiplyPoint3(corners[0]));
    for (const Vector3f& corner : corners)
        local.Encapsulate(worldToLocal.MultiplyPoint3(corner));
    m_LocalAABB = local;
}

// The constructor switched the renderer off; it is switched on here, before the base class runs,
// once there is a particle system beside it.
void ParticleSystemRenderer::UpdateSceneMembership()
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->QueryComponent<ParticleSystem>() != nullptr)
    {
        if (!GetSecondaryEnabled())
            SetSecondaryEnabled(true);
        SetDirty();
    }
    Renderer::UpdateSceneMembership();
}

// The box reaches m_WorldAABB through UpdateTransformInfo, so the transform is marked dirty even
// though it has not moved.
void ParticleSystemRenderer::SetBounds(const AABB& bounds)
{
    m_Bounds = bounds;
    if (!GetSecondaryEnabled() && GetParticleSystem() != nullptr)
        SetSecondaryEnabled(true);
    SetTransformDirty();
    SetDirty();
}

// Collects what the geometry job needs from the camera and the system, so that the job itself
// never touches the camera. Runs on the preparing thread.
ParticleRenderParameters ParticleSystemRenderer::PrepareParameters(ParticleSystem& system, Camera* camera) const
{
    ParticleRenderParameters p;
    // Must come before localToWorld and the particle scale are read from the state, or the quads
    // would use an older transform.
    system.UpdateEmitterTransform();
    const ParticleSystemRuntimeState& state = system.GetState();
    // Particles that do not move with the transform are stored in world space already, hence the
    // identity.
    p.particleToWorld = system.GetSettings().moveWithTransform ? state.localToWorld : Matrix4x4f::identity;
    p.particleScale = state.particleScale;
    p.worldToCamera = camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity;
    if (!p.worldToCamera.InvertGeneral3D(p.cameraToWorld))
        p.cameraToWorld = Matrix4x4f::identity;
    if (camera != nullptr)
    {
        const float farPlane = camera->GetFar();
        const float aspect = camera->GetAspect();
        // The width of the view: constant for an orthographic camera, measured at the far plane
        // for a perspective one. A far plane of 100, a 90 degree field of view and aspect 1 give
        // 200.
        const float width = camera->GetOrthographic()
                                ? 2.0f * camera->GetOrthographicSize() * aspect
                                : 2.0f * farPlane * std::tan(camera->GetFov() * 0.5f * 0.017453292f) * aspect;
        if (camera->GetOrthographic())
        {
            p.minSizeConstant = m_MinParticleSize * width;
            p.maxSizeConstant = m_MaxParticleSize * width;
        }
        else if (farPlane > 0.0f)
        {
            // Points ahead of the camera have negative z, so the slope is negative to make the
            // limit positive. With width 200, far 100 and a maximum of 0.5 the slope is -1: at z =
            // -10 a particle may be 10 wide, half of the 20 visible there.
            p.minSizeSlope = m_MinParticleSize * -width / farPlane;
            p.maxSizeSlope = m_MaxParticleSize * -width / farPlane;
        }
    }
    else
    {
        // No camera: no screen-size limit.
        p.maxSizeConstant = 1e30f;
    }
    system.GetUVTiles(p.tilesX, p.tilesY);
    p.uniformRotation = HasUniformParticleRotation(system, system.GetParticles());
    return p;
}

// Tells whether one rotation matrix can serve all particles. The modules are checked first because
// that is cheap and usually decides it; the stored values are compared as well, since particles
// may have got their rotation before the settings became constant.
bool HasUniformParticleRotation(const ParticleSystem& system, const ParticleSystemParticles& particles)
{
    const ParticleSystem::RenderModules& modules = system.GetRenderModules();
    const InitialModule& initial = *modules.initial;
    const bool constantStart =
        !initial.enabled ||
        (initial.startRotation.minMaxState == kMMCConstant &&
         (!initial.rotation3D ||
          (initial.startRotationX.minMaxState == kMMCConstant && initial.startRotationY.minMaxState == kMMCConstant)));
    if (!constantStart || modules.rotation->enabled || modules.rotationBySpeed->enabled)
        return false;
    const size_t count = particles.Count();
    // True for zero or one particle, as the loop starts at 1.
    const auto same = [count](const dynamic_array<float>& values) {
        for (size_t i = 1; i < count; ++i)
            if (values[i] != values[0])
                return false;
        return true;
    };
    if (!same(particles.rotation))
        return false;
    // The X and Y arrays are filled only with 3D rotation on, so they must not be indexed without
    // the flag.
    return !particles.uses3DRotation || (same(particles.rotationX) && same(particles.rotationY));
}

namespace
{
// The turn of a quad in its plane, or in 3D: Euler angles (-x, -y, -z) about y, x, then z.
Matrix3x3f ParticleQuadRotation(const ParticleSystemParticles& particles, size_t i)
{
    const float x = particles.uses3DRotation ? -particles.rotationX[i] : 0.0f;
    const float y = particles.uses3DRotation ? -particles.rotationY[i] : 0.0f;
    return EulerToMatrix(Vector3f(x, y, -particles.rotation[i]));
}
} // namespace

// Writes four vertices per particle in world space, particle i at out[4 * i] onwards. The colours
// and sizes must hold at least count elements, in the particles' current order; sheetPositions may
// be null. The output needs room for 4 * count vertices, which the job ensures.
void ParticleSystemRenderer::GenerateBillboards(const ParticleRenderParameters& parameters,
                                                const ParticleSystemParticles& particles, const ColorRGBA32* colors,
                                                const float* sizes, const float* sheetPositions,
                                                ParticleBillboardVertex* out, size_t count) const
{
    Matrix4x4f particleToCamera;
    MultiplyMatrices3x4(parameters.worldToCamera, parameters.particleToWorld, particleToCamera);
    // Blends the normals between two extremes: at 1 the angle is 90 degrees and they follow the
    // camera's z axis; at 0 they point outwards from the centre to the corners.
    const float angle = m_NormalDirection * 90.0f * 0.017453292f;
    const float cornerWeight = std::cos(angle) * (m_RenderMode == kParticleRenderBillboard ? 0.70710677f : 1.0f);
    const Vector3f facing = NormalizeOrZero(Rotate3x3(parameters.cameraToWorld, Vector3f(0, 0, 1))) * std::sin(angle);

    // The basis of the quads: the view's axes, or world or system axes by alignment.
    Matrix4x4f basis = parameters.cameraToWorld;
    if (m_RenderMode == kParticleRenderBillboard && m_RenderAlignment == 1)
        basis = Matrix4x4f::identity;
    Vector3f right = Rotate3x3(basis, Vector3f(1, 0, 0));
    Vector3f up = Rotate3x3(basis, Vector3f(0, 1, 0));
    Vector3f forward = Rotate3x3(basis, Vector3f(0, 0, 1));
    if (m_RenderMode == kParticleRenderHorizontal)
    {
        right = Vector3f(1, 0, 0);
        up = Vector3f(0, 0, 1);
    }
    else if (m_RenderMode == kParticleRenderVertical)
    {
        const Vector3f toCamera = Rotate3x3(parameters.cameraToWorld, Vector3f(0, 0, 1));
        // The quad stays upright and turns about the world's y axis towards the camera. Looking
        // straight up or down the cross product vanishes and the quad has no width.
        right = NormalizeOrZero(Cross(Vector3f(0, 1, 0), toCamera));
        up = Vector3f(0, 1, 0);
    }
    const Vector3f& s = parameters.particleScale;
    const auto scaleAxis = [&](const Vector3f& v) { return Vector3f(v.x * s.x, v.y * s.z, v.z * s.y); };
    right = scaleAxis(right);
    up = scaleAxis(up);
    forward = scaleAxis(forward);
    // When the rotations are uniform, particle 0 stands for all and the matrix is built once
    // rather than per particle.
    Matrix3x3f sharedRotation = Matrix3x3f::identity;
    if (parameters.uniformRotation && particles.Count() > 0)
        sharedRotation = ParticleQuadRotation(particles, 0);

    count = std::min(count, particles.Count());
    // At least one tile each way, so the divisions below cannot be by zero.
    const uint32_t tilesX = static_cast<uint32_t>(std::max(parameters.tilesX, 1));
    const uint32_t tilesY = static_cast<uint32_t>(std::max(parameters.tilesY, 1));
    const float frameCount = static_cast<float>(tilesX) * static_cast<float>(tilesY);
    const float tileWidth = 1.0f / static_cast<float>(tilesX);
    const float tileHeight = 1.0f / static_cast<float>(tilesY);
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f centre = parameters.particleToWorld.MultiplyPoint3(particles.position[i]);
        const Vector3f cameraPoint = particleToCamera.MultiplyPoint3(particles.position[i]);
        const float z = cameraPoint.z;
        // The z here is in camera space, negative ahead of the camera, matching the sign of the
        // slopes from PrepareParameters.
        const float minWorld = parameters.minSizeSlope * z + parameters.minSizeConstant;
        const float maxWorld = parameters.maxSizeSlope * z + parameters.maxSizeConstant;
        const float size = sizes[i];
        // Half the size, raised to the lower limit and then cut to the upper one: size 4 with
        // limits 0 and 3 gives 2, then 1.5. A negative lower limit gives 0 and a negative upper
        // limit is ignored; either can occur behind a perspective camera.
        const float h0 = minWorld >= 0.0f ? 0.5f * std::max(size, minWorld) : 0.0f;
        const float h = maxWorld >= 0.0f && 0.5f * maxWorld < h0 ? 0.5f * maxWorld : h0;
        Vector3f corner[4];
        if (m_RenderMode == kParticleRenderStretched)
        {
            const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
            const float sq = SqrMagnitude(v);
            // Almost still particles get 0, which removes the length term rather than dividing by
            // a tiny speed.
            const float invSpeed = sq > 1e-5f ? 1.0f / std::sqrt(sq) : 0.0f;
            const Vector3f worldVelocity = parameters.particleToWorld.MultiplyVector3(v);
            // Multiplied by the velocity, this gives a tail of speed * m_VelocityScale +
            // m_LengthScale * size. At speed 4, size 0.5, length scale 2 and velocity scale 0, k
            // is 0.25 and the tail lies 1 unit behind. The screen limits affect only the width,
            // through h.
            const float k = m_VelocityScale + m_LengthScale * size * invSpeed;
            const Vector3f tail = centre - worldVelocity * k;
            const Vector3f toCamera = Rotate3x3(parameters.cameraToWorld, Vector3f(0, 0, 1));
            // Perpendicular to both the flight and the view axis, so the strip shows its broad
            // side. It is zero when the particle flies along the view axis.
            const Vector3f side = NormalizeOrZero(Cross(worldVelocity, toCamera)) * h;
            corner[0] = centre + side;
            corner[1] = centre - side;
            corner[2] = tail - side;
            corner[3] = tail + side;
        }
        else
        {
            // The pivot is in units of the particle's own size, before the screen limits. It is
            // added ahead of the rotation, so the quad turns about the particle's position and not
            // about its own middle.
            const Vector3f pivot = m_Pivot * size;
            const float lx[4] = {-h + pivot.x, h + pivot.x, h + pivot.x, -h + pivot.x};
            const float ly[4] = {h + pivot.y, h + pivot.y, -h + pivot.y, -h + pivot.y};
            if (m_RenderMode == kParticleRenderBillboard)
            {
                // The particle's own rotation turns the quad in its plane, or out of it
                // when the particles turn in 3D.
                const Matrix3x3f& rotation = parameters.uniformRotation ? sharedRotation : ParticleQuadRotation(particles, i);
                for (int k = 0; k < 4; ++k)
                {
                    const Vector3f r = rotation.MultiplyVector3(Vector3f(lx[k], ly[k], pivot.z));
                    corner[k] = centre + right * r.x + up * r.y + forward * r.z;
                }
            }
            else
            {
                // Horizontal and vertical quads turn only in their plane; the X and Y rotations
                // and the pivot's z play no part.
                const float r = -particles.rotation[i];
                const float c = std::cos(r), sn = std::sin(r);
                for (int k = 0; k < 4; ++k)
                {
                    const float rx = c * lx[k] + sn * ly[k];
                    const float ry = -sn * lx[k] + c * ly[k];
                    corner[k] = centre + right * rx + up * ry;
                }
            }
        }
        // On a quad centred on the particle, corners 2 and 3 lie opposite 0 and 1, so the
        // negatives of these two directions serve for them.
        const Vector3f o0 = NormalizeOrZero(corner[0] - centre);
        const Vector3f o1 = NormalizeOrZero(corner[1] - centre);
        const Vector3f normals[4] = {facing + o0 * cornerWeight, facing + o1 * cornerWeight, facing - o0 * cornerWeight,
                                     facing - o1 * cornerWeight};
        // The current sheet frame and the next, with the blend between them; frame 0 is
        // the top-left tile and the next frame is not wrapped.
        float rect[2][4] = {{0, 1, 0, 1}, {0, 1, 0, 1}}; // uLeft, uRight, vBottom, vTop
        float blend = 0.0f;
        if (sheetPositions != nullptr)
        {
            // On a sheet of 4 by 2 tiles, position 0.3 gives f = 2.4: frame 2, blended by 0.4 with
            // frame 3. Frame 2 is column 2 of row 0, so u runs from 0.5 to 0.75 and v from 0.5 to
            // 1.
            const float f = std::max(sheetPositions[i], 0.0f) * frameCount;
            // Converting a float beyond the range of uint32_t is undefined, so such values, and
            // NaN, take frame 0.
            const uint32_t n = f < 4294967040.0f ? static_cast<uint32_t>(f) : 0u;
            blend = f - static_cast<float>(n);
            for (uint32_t m = 0; m < 2; ++m)
            {
                const uint32_t frame = n + m;
                const uint32_t column = tilesX != 0 ? frame % tilesX : frame;
                const uint32_t row = tilesX != 0 ? frame / tilesX : 0;
                rect[m][0] = tileWidth * static_cast<float>(column);
                rect[m][1] = rect[m][0] + tileWidth;
                rect[m][2] = 1.0f - tileHeight - tileHeight * static_cast<float>(row);
                rect[m][3] = rect[m][2] + tileHeight;
            }
        }
        // Corners: top-left, top-right, bottom-right, bottom-left.
        const int uSide[4] = {0, 1, 1, 0};
        const int vSide[4] = {3, 3, 2, 2};
        // uSide and vSide are indices into rect: 0 and 1 pick the left or right u, 2 and 3 the
        // bottom or top v. Both frames use the same corners, so they line up when blended.
        for (int k = 0; k < 4; ++k)
        {
            ParticleBillboardVertex& vertex = out[i * 4 + static_cast<size_t>(k)];
            vertex.position = corner[k];
            vertex.normal = normals[k];
            vertex.color = colors[i];
            vertex.u = rect[0][uSide[k]];
            vertex.v = rect[0][vSide[k]];
            vertex.nextU = rect[1][uSide[k]];
            vertex.nextV = rect[1][vSide[k]];
            vertex.blend = blend;
            vertex.zero = 0.0f;
        }
    }
}

// Puts the stored particles themselves into drawing order: by distance for mode 1, by ascending
// agePercent for mode 2 and descending for mode 3. Other modes leave them as they are. Values
// copied from the arrays earlier no longer match afterwards.
void SortParticles(ParticleSystemParticles& particles, const Matrix4x4f& particleToCamera, uint16_t sortMode)
{
    const size_t count = particles.Count();
    if (sortMode == 0 || sortMode > 3 || count < 2)
        return;
    struct SortKey
    {
        uint32_t index;
        uint32_t bits;
    };
    dynamic_array<SortKey> keys(kMemTempAlloc);
    keys.resize_uninitialized(count);
    Matrix4x4f cameraToParticle;
    if (!particleToCamera.InvertGeneral3D(cameraToParticle))
        cameraToParticle = Matrix4x4f::identity;
    // The third row of the matrix is the camera's z axis seen from particle space, so a dot
    // product per particle replaces a full transform.
    const Vector3f axis =
        NormalizeOrZero(Vector3f(particleToCamera.Get(2, 0), particleToCamera.Get(2, 1), particleToCamera.Get(2, 2)));
    const float cameraOffset = Dot(axis, cameraToParticle.GetPosition());
    for (size_t i = 0; i < count; ++i)
    {
        float key;
        if (sortMode == 1)
        {
            // At most -2^-23: the particles behind the camera share the nearest key.
            key = Dot(axis, particles.position[i]) - cameraOffset;
            key = key < -1.1920929e-7f ? key : -1.1920929e-7f;
        }
        else
            key = sortMode == 2 ? 100.0f - particles.agePercent[i] : particles.agePercent[i];
        uint32_t bits;
        // Keys of one sign can be compared as integers. Among negative floats the larger magnitude
        // has the larger bits: -10 is 0xC1200000 and -2 is 0xC0000000, so the particle 10 units
        // away is drawn before the nearer one.
        std::memcpy(&bits, &key, sizeof(bits));
        keys[i] = SortKey{static_cast<uint32_t>(i), bits};
    }
    // The larger bit pattern first: the farthest of the negative distances, the larger age key.
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) { return a.bits > b.bits; });
    // The inverse of the sorted list: destination[old index] is the new place. It allows sorting
    // in place, without a second copy of every attribute array.
    dynamic_array<uint32_t> destination(kMemTempAlloc);
    destination.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        destination[keys[i].index] = static_cast<uint32_t>(i);
    for (size_t i = 0; i < count; ++i)
    {
        // Each swap puts one particle in its place, so this ends.
        while (destination[i] != i)
        {
            // For the sorted order 2, 0, 1 destination is {1, 2, 0}. Swapping 0 with 1 leaves {2,
            // 1, 0}, swapping 0 with 2 leaves {0, 1, 2}, and three particles are in order after
            // two swaps.
            const uint32_t j = destination[i];
            particles.SwapParticles(i, j);
            std::swap(destination[i], destination[j]);
        }
    }
}

// Serves two kinds of request: with particles it writes one renderer's vertices, without them the
// index list shared by the quads. It owns jobData and deletes it on both paths, so the scheduler
// must not use it afterwards.
void ParticleGeometryJob(void* jobData)
{
    ParticleGeometryJobData* job = static_cast<ParticleGeometryJobData*>(jobData);
    if (job->particles == nullptr)
    {
        // The shared quad index list: two triangles a quad, within what was granted.
        uint16_t* indices = static_cast<uint16_t*>(job->output.indexData);
        // A quad takes six 16-bit indices, 12 bytes. A negative byte count is treated as nothing
        // granted.
        const uint32_t granted = static_cast<uint32_t>(std::max(job->output.indexBytes, 0)) / 12u;
        const uint32_t quads = std::min(job->count, granted);
        for (uint32_t q = 0; indices != nullptr && q < quads; ++q)
        {
            // Quad 1 becomes the triangles 4, 5, 6 and 4, 6, 7. The numbers count from the start
            // of a range, which is why ranges further into the chunk can use the same list.
            const uint16_t base = static_cast<uint16_t>(q * 4);
            uint16_t* quad = indices + q * 6;
            quad[0] = base;
            quad[1] = static_cast<uint16_t>(base + 1);
            quad[2] = static_cast<uint16_t>(base + 2);
            quad[3] = base;
            quad[4] = static_cast<uint16_t>(base + 2);
            quad[5] = static_cast<uint16_t>(base + 3);
        }
        TALVO_DELETE(job, kMemTempJobAlloc);
        return;
    }
    ParticleSystemParticles& particles = *job->particles;
    // The cast holds because job->particles comes from AcquireSharedParticles. Reading the modules
    // from the shared record, not from the system, lets the job's reference keep them alive.
    const ParticleSystem::RenderModules& modules = static_cast<SharedParticles&>(particles).modules;
    const size_t vertexBytes = static_cast<size_t>(std::max(job->output.vertexBytes, 0));
    // Mesh particles are limited by the bytes in the writer itself.
    const size_t granted = job->meshFormat != nullptr ? particles.Count() : vertexBytes / (4 * sizeof(ParticleBillboardVertex));
    // The smallest of what was requested, what exists and what fits into the memory received, so
    // neither the arrays nor the output are overrun.
    const size_t count = std::min({static_cast<size_t>(job->count), particles.Count(), granted});
    void* vertices = job->output.vertexData;
    if (vertices != nullptr && count > 0)
    {
        Matrix4x4f particleToCamera;
        MultiplyMatrices3x4(job->parameters.worldToCamera, job->parameters.particleToWorld, particleToCamera);
        // Has to come before the copies of colours and sizes below, which are matched to the
        // particles by index.
        SortParticles(particles, particleToCamera, job->renderer->GetSortMode());
        // Colours and sizes for drawing: the start values through the colour and size
        // modules; the stored particles keep theirs.
        dynamic_array<ColorRGBA32> colors(kMemTempJobAlloc);
        dynamic_array<float> sizes(kMemTempJobAlloc);
        dynamic_array<float> sheet(kMemTempJobAlloc);
        colors.assign(particles.color.begin(), particles.color.begin() + count);
        sizes.assign(particles.size.begin(), particles.size.begin() + count);
        // Each module works on the result of the one before it, so the by-speed modules see values
        // already changed over the lifetime.
        if (modules.color->enabled)
            modules.color->Update(particles, colors.data(), 0, count);
        if (modules.colorBySpeed->enabled)
            modules.colorBySpeed->Update(particles, colors.data(), 0, count);
        if (modules.size->enabled)
            modules.size->Update(particles, sizes.data(), 0, count);
        if (modules.sizeBySpeed->enabled)
            modules.sizeBySpeed->Update(particles, sizes.data(), 0, count);
        if (modules.uv->enabled)
        {
            sheet.resize(count, 0.0f);
            modules.uv->Update(particles, sheet.data(), 0, count);
        }
        // Null tells the writers that there is no sheet animation; billboards then show the whole
        // texture.
        const float* sheetPositions = sheet.empty() ? nullptr : sheet.data();
        if (job->meshFormat != nullptr)
            WriteMeshParticles(*job->meshFormat, job->parameters, job->renderer->GetPivot(), job->moveWithTransform,
                               particles, colors.data(), sizes.data(), sheetPositions, count,
                               static_cast<uint8_t*>(vertices), vertexBytes,
                               static_cast<uint16_t*>(job->output.indexData),
                               static_cast<size_t>(std::max(job->output.indexBytes, 0)));
        else
            job->renderer->GenerateBillboards(job->parameters, particles, colors.data(), sizes.data(), sheetPositions,
                                              static_cast<ParticleBillboardVertex*>(vertices), count);
    }
    else if (job->meshFormat != nullptr)
        job->meshFormat->chunkCount = 0; // nothing written: nothing to draw
    // Done even when nothing was written. The renderer's format itself stays, since
    // DrawMeshParticles reads its counts and chunk ends later.
    if (job->meshFormat != nullptr)
        ReleaseMeshParticleFormat(*job->meshFormat);
    // The job's reference: when the system went meanwhile, this frees the particles and
    // the modules read above.
    ParticleSystem::ReleaseSharedParticles(job->particles);
    TALVO_DELETE(job, kMemTempJobAlloc);
}

namespace
{
// One renderer's job for one camera, holding a reference on the system's particles.
ParticleGeometryJobData* NewParticleGeometryJob(ParticleSystemRenderer& renderer, ParticleSystem& system, Camera* camera,
                                                uint32_t count)
{
    ParticleGeometryJobData* job = TALVO_NEW(ParticleGeometryJobData, kMemTempJobAlloc)();
    job->output = GeometryJobData{};
    // Balanced by ReleaseSharedParticles at the end of ParticleGeometryJob; a job that is created
    // must therefore also be run.
    job->particles = system.AcquireSharedParticles();
    job->renderer = &renderer;
    job->parameters = renderer.PrepareParameters(system, camera);
    job->count = count;
    return job;
}

// Compares the matrices bit by bit. A difference such as 0 against -0 merely causes the geometry
// to be prepared again.
bool SameParticleView(const ParticleSystemRenderer::PreparedGeometry& prepared, const Matrix4x4f& clip, uint32_t mask)
{
    return prepared.hasView && prepared.cullingMask == mask &&
           std::memcmp(prepared.worldToClip.GetPtr(), clip.GetPtr(), sizeof(float) * 16) == 0;
}
} // namespace

// Fills the PreparedGeometry of each particle renderer in the list and waits for the jobs before
// returning. Billboards share one chunk, mesh particles another. The simulation must already be
// synced, as both callers do.
void PrepareParticleGeometryForCamera(BaseRenderer* const* renderers, int32_t count, Camera* camera)
{
    GfxDevice* devicePtr = PeekGfxDevice();
    DynamicVBO* vbo = devicePtr != nullptr ? devicePtr->GetDynamicVBO() : nullptr;
    if (renderers == nullptr || count <= 0 || vbo == nullptr)
        return;
    GfxDevice& device = *devicePtr;
    const Matrix4x4f clip = camera != nullptr ? camera->GetWorldToClipMatrix() : Matrix4x4f::identity;
    const uint32_t mask = camera != nullptr ? camera->GetCullingMask() : 0xFFFFFFFFu;
    const bool nativeQuads = GetGraphicsCaps().hasNativeQuads != 0;

    dynamic_array<GeometryJobRequest> requests(kMemTempAlloc);
    dynamic_array<ParticleSystemRenderer*> preparing(kMemTempAlloc);
    // One more than the renderers, for the index request added at the end.
    requests.reserve(static_cast<size_t>(count) + 1);
    preparing.reserve(static_cast<size_t>(count));
    const uint32_t group = device.CreateAsyncJobHandle();
    uint64_t runningBytes = 0;
    uint32_t largest = 0;
    // Mesh particles go in a chunk of their own, with their own indices.
    dynamic_array<GeometryJobRequest> meshRequests(kMemTempAlloc);
    dynamic_array<ParticleSystemRenderer*> meshPreparing(kMemTempAlloc);
    uint32_t meshGroup = 0;
    uint64_t meshVertexBytes = 0, meshIndexBytes = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // The list holds base renderers; those of another type are skipped.
        ParticleSystemRenderer* renderer = dynamic_cast<ParticleSystemRenderer*>(renderers[i]);
        if (renderer == nullptr)
            continue;
        ParticleSystemRenderer::PreparedGeometry& prepared = renderer->GetPreparedGeometry();
        // Prepared already for this view in this frame: drawn again as it is.
        if (camera != nullptr && vbo->IsHandleValid(prepared.chunk) && SameParticleView(prepared, clip, mask))
            continue;
        ParticleSystem* system = renderer->GetParticleSystem();
        // Everything is reset before the early exits below, so a renderer without particles keeps
        // no handle or count from its previous view.
        prepared.chunk.Reset();
        prepared.particleCount = system != nullptr ? static_cast<uint32_t>(system->GetParticleCount()) : 0u;
        prepared.worldToClip = clip;
        prepared.cullingMask = mask;
        prepared.hasView = camera != nullptr;
        // Follows the order of the requests: after a renderer with 10 particles the next one
        // starts 40 vertices further on.
        prepared.firstVertexByte = static_cast<uint32_t>(runningBytes);
        prepared.meshFormat.meshCount = 0;
        prepared.meshFormat.chunkCount = 0;
        if (prepared.particleCount == 0)
            continue;
        if (renderer->GetRenderMode() == kParticleRenderMesh)
        {
            MeshParticleFormat& format = prepared.meshFormat;
            // Built before scheduling, because the request needs the vertex and index totals up
            // front.
            BuildMeshParticleFormat(renderer->GetCachedMeshes(), renderer->GetCachedMeshIndices(),
                                    system->GetParticles(), prepared.particleCount, format);
            if (format.meshCount == 0)
            {
                prepared.particleCount = 0; // no usable first mesh: nothing drawn
                continue;
            }
            if (format.tooManyVertices)
                renderer->NoteTooManyVertices();
            if (MeshVertexFormat* vertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(format.layout))
                format.vertexDeclaration = vertexFormat->GetVertexDeclaration(format.channelMask, nullptr);
            // Created with the first mesh request, so no handle is left over when there are none.
            if (meshRequests.empty())
                meshGroup = device.CreateAsyncJobHandle();
            ParticleGeometryJobData* job = NewParticleGeometryJob(*renderer, *system, camera, prepared.particleCount);
            // Points into the renderer's own PreparedGeometry, where the job updates it; the wait
            // on meshGroup below ends before anyone draws from it.
            job->meshFormat = &format;
            job->moveWithTransform = system->GetSettings().moveWithTransform;
            prepared.particleToWorld = job->parameters.particleToWorld;
            // Each job's block starts at a multiple of its own stride, as the device lays it out.
            const uint64_t stride = format.stride;
            // Rounds up to the next multiple: with 100 bytes used and a stride of 48, the block
            // starts at 144.
            prepared.firstVertexByte = static_cast<uint32_t>((meshVertexBytes + stride - 1) / stride * stride);
            prepared.firstIndexByte = static_cast<uint32_t>(meshIndexBytes);
            meshVertexBytes = prepared.firstVertexByte + static_cast<uint64_t>(format.TotalVertices()) * stride;
            meshIndexBytes += static_cast<uint64_t>(format.TotalIndices()) * 2;
            GeometryJobRequest request{};
            request.handle = meshGroup;
            request.output = &job->output;
            request.vertexStride = static_cast<int32_t>(format.stride);
            request.vertexCount = static_cast<int32_t>(format.TotalVertices());
            request.indexCount = static_cast<int32_t>(format.TotalIndices());
            meshRequests.push_back(request);
            meshPreparing.push_back(renderer);
            continue;
        }
        ParticleGeometryJobData* job = NewParticleGeometryJob(*renderer, *system, camera, prepared.particleCount);
        GeometryJobRequest request{};
        request.handle = group;
        request.output = &job->output;
        request.vertexStride = static_cast<int32_t>(sizeof(ParticleBillboardVertex));
        request.vertexCount = static_cast<int32_t>(prepared.particleCount * 4);
        request.indexCount = 0;
        requests.push_back(request);
        preparing.push_back(renderer);
        runningBytes += static_cast<uint64_t>(prepared.particleCount) * 4 * sizeof(ParticleBillboardVertex);
        largest = std::max(largest, prepared.particleCount);
    }
    if (!meshRequests.empty())
    {
        DynamicVBOChunkHandle meshChunk;
        // All mesh requests go into one chunk, so each renderer gets the same handle and finds its
        // part by its byte offsets.
        device.ScheduleDynamicVBOGeometryJobs(&ParticleGeometryJob, meshRequests.data(),
                                              static_cast<int32_t>(meshRequests.size()), kPrimitiveTriangles, &meshChunk);
        for (ParticleSystemRenderer* renderer : meshPreparing)
            renderer->GetPreparedGeometry().chunk = meshChunk;
        device.SyncAsyncJob(meshGroup);
        // When billboards follow, the fence is set once after them and covers both chunks.
        if (requests.empty())
            ParticleSystemManager::SetRenderFence(device.InsertCPUFence());
    }
    if (requests.empty())
    {
        device.SyncAsyncJob(group); // frees the handle
        return;
    }
    // Devices without native quads need indices. One list long enough for the largest renderer,
    // but no longer than a range, is shared by all. The null particles pointer marks the job as
    // the index writer, and with no vertices of its own the request does not shift the others'
    // offsets.
    if (!nativeQuads)
    {
        ParticleGeometryJobData* job = TALVO_NEW(ParticleGeometryJobData, kMemTempJobAlloc)();
        job->output = GeometryJobData{};
        job->count = std::min(largest, kParticleQuadsPerRange);
        GeometryJobRequest request{};
        request.handle = group;
        request.output = &job->output;
        request.vertexStride = 1;
        request.vertexCount = 0;
        request.indexCount = static_cast<int32_t>(ParticleQuadIndexCount(largest));
        requests.push_back(request);
    }
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&ParticleGeometryJob, requests.data(), static_cast<int32_t>(requests.size()),
                                          nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles, &chunk);
    for (ParticleSystemRenderer* renderer : preparing)
        renderer->GetPreparedGeometry().chunk = chunk;
    device.SyncAsyncJob(group);
    ParticleSystemManager::SetRenderFence(device.InsertCPUFence());
}

// Runs for the whole list of a camera at once, which is what lets many systems share a chunk.
// Syncing first matters because the jobs scheduled next reorder the particle arrays.
void ParticleRendererTypeCallback(BaseRenderer* const* renderers, int32_t count, Camera& camera)
{
    ParticleSystemManager::SyncJobs(true);
    PrepareParticleGeometryForCamera(renderers, count, &camera);
}

// May be called repeatedly; the callback is added only if it is not in the list yet.
void RegisterParticleRendererTypeCallback()
{
    CallbackArrayT<RendererTypeCallback>* list = GetRendererTypeCallbacks(ParticleSystemRenderer::kRendererType);
    if (list != nullptr && !list->IsRegistered(&ParticleRendererTypeCallback))
        list->Register(&ParticleRendererTypeCallback);
}

void UnregisterParticleRendererTypeCallback()
{
    if (CallbackArrayT<RendererTypeCallback>* list = GetRendererTypeCallbacks(ParticleSystemRenderer::kRendererType))
        list->Unregister(&ParticleRendererTypeCallback);
}

// Particles form a single subset, so other indices draw nothing.
void ParticleSystemRenderer::Render(int32_t subsetIndex, const VertexChannelBindings& channels)
{
    if (subsetIndex != 0)
        return;
    // The simulation jobs of this frame write the particles; they finish first.
    ParticleSystemManager::SyncJobs(true);
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // Prepared by the camera's culling with every other visible particle renderer, or
    // prepared here alone.
    BaseRenderer* self = this;
    const CallbackArrayT<RendererTypeCallback>* callbacks = GetRendererTypeCallbacks(kRendererType);
    // If culling has prepared this view already, the call finds a valid handle and returns without
    // new work. Without a camera the geometry is prepared afresh each time.
    if (camera != nullptr && callbacks != nullptr && !callbacks->Empty())
        callbacks->Invoke(&self, 1, *camera);
    else
        PrepareParticleGeometryForCamera(&self, 1, camera);
    ParticleSystemRenderer* me = this;
    RenderMultiple(&me, 1, channels);
}

// Draws what was prepared and prepares nothing itself; renderers with no particles or an expired
// chunk are left out. Mesh particles are drawn one renderer at a time, billboards together in a
// single DrawChunk.
void ParticleSystemRenderer::RenderMultiple(ParticleSystemRenderer* const* renderers, int32_t count,
                                            const VertexChannelBindings& channels)
{
    GfxDevice* devicePtr = PeekGfxDevice();
    DynamicVBO* vbo = devicePtr != nullptr ? devicePtr->GetDynamicVBO() : nullptr;
    if (renderers == nullptr || count <= 0 || vbo == nullptr)
        return;
    GfxDevice& device = *devicePtr;
    const bool nativeQuads = GetGraphicsCaps().hasNativeQuads != 0;
    for (int32_t i = 0; i < count; ++i)
        if (renderers[i] != nullptr && renderers[i]->m_RenderMode == kParticleRenderMesh)
            renderers[i]->DrawMeshParticles(channels);
    // Billboard vertices are in world space already. This has to follow the mesh particles, which
    // set a world matrix of their own.
    device.SetWorldMatrix(Matrix4x4f::identity);
    // They share the camera's chunk: the first renderer's handle serves all.
    const DynamicVBOChunkHandle* chunk = nullptr;
    dynamic_array<DynamicVBOChunkRange> ranges(kMemTempAlloc);
    ranges.reserve(static_cast<size_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i)
    {
        const ParticleSystemRenderer* renderer = renderers[i];
        if (renderer == nullptr)
            continue;
        const PreparedGeometry& prepared = renderer->m_Prepared;
        if (renderer->m_RenderMode == kParticleRenderMesh || prepared.particleCount == 0 ||
            !vbo->IsHandleValid(prepared.chunk))
            continue;
        if (chunk == nullptr)
            chunk = &prepared.chunk;
        else if (chunk->chunkID != prepared.chunk.chunkID)
            continue; // prepared for another view: not in this chunk
        if (ThreadSharedObject* properties = renderer->GetPropertyBlock())
            device.ApplyShaderPropertiesCopy(*static_cast<ShaderPropertySheet*>(properties));
        uint64_t offset = prepared.firstVertexByte;
        for (uint32_t done = 0; done < prepared.particleCount;)
        {
            // Splits a renderer's quads so that the vertex numbers of a range stay within the
            // shared index list. One quad over the limit gives a full range and a second with 4
            // vertices; both start at index 0 and differ in their vertex offset.
            const uint32_t quads = std::min(prepared.particleCount - done, kParticleQuadsPerRange);
            ranges.push_back(DynamicVBOChunkRange{static_cast<uint32_t>(sizeof(ParticleBillboardVertex)),
                                                  static_cast<uint32_t>(offset), quads * 4, 0u,
                                                  nativeQuads ? 0u : quads * 6});
            offset += static_cast<uint64_t>(quads) * 4 * sizeof(ParticleBillboardVertex);
            done += quads;
        }
    }
    if (chunk == nullptr || ranges.empty())
        return;
    // The declaration is chosen by the channels the shader uses, out of those the billboard layout
    // offers.
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(kBillboardChannels);
    const uint32_t available = format != nullptr ? format->GetAvailableChannels() : kBillboardChannels;
    VertexDeclaration* declaration =
        format != nullptr ? format->GetVertexDeclaration(channels.usedChannels, nullptr) : nullptr;
    vbo->DrawChunk(*chunk, channels, available, declaration, ranges.data(), static_cast<int32_t>(ranges.size()));
}

// Issues one draw per chunk of the format.
void ParticleSystemRenderer::DrawMeshParticles(const VertexChannelBindings& channels) const
{
    GfxDevice* devicePtr = PeekGfxDevice();
    DynamicVBO* vbo = devicePtr != nullptr ? devicePtr->GetDynamicVBO() : nullptr;
    const PreparedGeometry& prepared = m_Prepared;
    const MeshParticleFormat& format = prepared.meshFormat;
    // The job sets chunkCount to 0 when it got no memory, so the unwritten block is not drawn.
    if (vbo == nullptr || prepared.particleCount == 0 || format.meshCount == 0 || format.chunkCount == 0 ||
        !vbo->IsHandleValid(prepared.chunk))
        return;
    GfxDevice& device = *devicePtr;
    // The matrix kept at preparation, so that the vertices and the matrix belong to the same
    // moment even if the system has moved since.
    device.SetWorldMatrixAndType(prepared.particleToWorld, 0);
    if (ThreadSharedObject* properties = GetPropertyBlock())
        device.ApplyShaderPropertiesCopy(*static_cast<ShaderPropertySheet*>(properties));
    uint32_t vertexStart = 0, indexStart = 0;
    for (uint32_t j = 0; j < format.chunkCount; ++j)
    {
        // The ends are running totals within this renderer's block. With vertexEnd 60000 and 90000
        // the second draw starts at vertex 60000 and covers 30000. Offsets are in bytes: the
        // stride per vertex, 2 per index.
        const DynamicVBOChunkRange range{format.stride, prepared.firstVertexByte + format.stride * vertexStart,
                                         format.vertexEnd[j] - vertexStart, prepared.firstIndexByte + 2 * indexStart,
                                         format.indexEnd[j] - indexStart};
        if (range.vertexCount != 0 && range.indexCount != 0)
            vbo->DrawChunk(prepared.chunk, channels, format.channelMask, format.vertexDeclaration, &range, 1);
        // Advanced for an empty chunk too, since the next one is measured from its end.
        vertexStart = format.vertexEnd[j];
        indexStart = format.indexEnd[j];
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

void RegisterParticleSystemRendererClass()
{
    RegisterClass<ParticleSystemRenderer>();
}
