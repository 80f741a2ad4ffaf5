/*
 * Draws the sky around a camera. DrawSkybox sets the world and projection matrices and the light
 * values, then goes by the pass count of the shader's active sub-shader: six passes draw the cube
 * face by face, any other count draws the sphere. The cube and sphere drawing functions set no
 * matrices, so a direct caller draws with what the device holds at that moment. Each draw first
 * sets a shader pass on the material and hands the resulting channel bindings to DrawSkyboxBuffer.
 * The two vertex buffers and the sphere's vertex count are shared static state, filled on first
 * use and cleared together by ReleaseSkyboxBuffers.
 */
#include "Runtime/Camera/Skybox.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/EffectGeometry.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxBuffer.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Process-wide, made on first use, deleted by ReleaseSkyboxBuffers.
VertexBuffer* s_CubeBuffer = nullptr;
VertexBuffer* s_SphereBuffer = nullptr;
// Goes with s_SphereBuffer: 0 until the sphere is built and 0 again after a release, so read it
// after BuildSkyboxSphereMesh has run.
int32_t s_SphereVertexCount = 0;

using CubeVertex = EffectVertex;
// The draw calls pass the constant as the stride, not sizeof, so a mismatch would make the device
// read vertices at the wrong offsets. 12 bytes of position, 4 of colour and 8 of texture
// coordinate make 24.
static_assert(sizeof(CubeVertex) == kSkyboxCubeVertexSize);

struct SphereVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector3f uvw;
};
// 12 bytes of position, 4 of colour and 12 of texture coordinate make 28, the stride used for
// sphere draws.
static_assert(sizeof(SphereVertex) == kSkyboxSphereVertexSize);

// Corners of each face in the order c0, c1, c2, c3.
constexpr float kCubeFaces[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     // +Z
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}, // -Z
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     // +X
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}}, // -X
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     // +Y
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}, // -Y
};

// Fills the buffer with the six faces one after another, six vertices each, so that DrawSkyboxCube
// can draw a face from vertex face * 6. Returns null when the device gives no buffer; the static
// then stays null and the next call tries again.
VertexBuffer* GetSkyboxCubeBuffer(GfxDevice& device)
{
    if (s_CubeBuffer != nullptr)
        return s_CubeBuffer;
    // Each face is two triangles, c0 c1 c2 and c0 c2 c3, written out without an index buffer. kUV
    // follows the same six steps: c0 is (0, 1), c1 (1, 1), c2 (1, 0) and c3 (0, 0), so the two
    // tables must change together.
    static constexpr int kCorner[6] = {0, 1, 2, 0, 2, 3};
    static constexpr float kUV[6][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};
    CubeVertex vertices[kSkyboxCubeVertexCount];
    for (int face = 0; face < 6; ++face)
    {
        for (int k = 0; k < 6; ++k)
        {
            const float* corner = kCubeFaces[face][kCorner[k]];
            // For face 2 (+X) and k = 3 this writes vertex 15 from corner c0, (1, 1, 1), with
            // texture coordinate (0, 1).
            vertices[face * 6 + k] = CubeVertex{corner[0], corner[1], corner[2], ColorRGBA32(255, 255, 255, 255),
                                                kUV[k][0], kUV[k][1]};
        }
    }
    s_CubeBuffer = device.CreateVertexBuffer();
    if (s_CubeBuffer != nullptr)
        device.UpdateBuffer(s_CubeBuffer, 0, 1, sizeof(vertices), vertices, 0);
    return s_CubeBuffer;
}

Vector3f Normalised(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged instead of being divided by zero.
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : v;
}

// The plain midpoint of two points on the unit sphere lies inside it, so it is pushed back out.
// Between (1, 0, 0) and (0, 1, 0) the average is (0.5, 0.5, 0) with length 0.7071, which becomes
// (0.7071, 0.7071, 0).
Vector3f Midpoint(const Vector3f& a, const Vector3f& b)
{
    return Normalised(Vector3f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f));
}

// Left squared because RefineHorizon just compares two distances, which needs no square root.
float DistanceSquared(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

struct Triangle
{
    Vector3f v[3];
};

// Replaces each triangle by four: one at each corner and one in the middle, joined at the edge
// midpoints. The vertex order of the input triangle is kept in all four, so they face the same
// way. Two triangles that share an edge compute the same midpoint for it, up to rounding.
void Subdivide(std::vector<Triangle>& triangles)
{
    std::vector<Triangle> out;
    out.reserve(triangles.size() * 4);
    for (const Triangle& t : triangles)
    {
        const Vector3f ab = Midpoint(t.v[0], t.v[1]);
        const Vector3f bc = Midpoint(t.v[1], t.v[2]);
        const Vector3f ca = Midpoint(t.v[2], t.v[0]);
        out.push_back({{t.v[0], ab, ca}});
        out.push_back({{ab, t.v[1], bc}});
        out.push_back({{ca, bc, t.v[2]}});
        out.push_back({{ab, bc, ca}});
    }
    triangles.swap(out);
}

// Near the horizon the sky changes fastest: triangles there are split across the edge that
// runs most nearly along the horizon.
void RefineHorizon(std::vector<Triangle>& triangles, float threshold)
{
    std::vector<Triangle> out;
    out.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles)
    {
        const float largestY = std::fmax(std::fabs(t.v[0].y), std::fmax(std::fabs(t.v[1].y), std::fabs(t.v[2].y)));
        // One corner above the threshold, on either side of the horizon, keeps the triangle whole.
        // With a threshold of 0.5, heights 0.1, 0.3 and 0.6 are left alone, while 0.1, 0.3 and
        // -0.4 are split.
        if (largestY > threshold)
        {
            out.push_back(t);
            continue;
        }
        // The edge (i, i + 1) whose ends differ least in height; vertex i + 2 is opposite.
        int flattest = 0;
        float smallest = std::fabs(t.v[0].y - t.v[1].y);
        for (int i = 1; i < 3; ++i)
        {
            const float difference = std::fabs(t.v[i].y - t.v[(i + 1) % 3].y);
            // The strict comparison keeps the first edge on a tie. For heights 0.2, 0 and 0 the
            // differences are 0.2, 0 and 0.2, so edge 1 wins and vertex 0 becomes the opposite
            // corner c.
            if (difference < smallest)
            {
                smallest = difference;
                flattest = i;
            }
        }
        // Renaming the corners from the flattest edge on keeps their cyclic order, and with it the
        // winding of the pieces below.
        const Vector3f& a = t.v[flattest];
        const Vector3f& b = t.v[(flattest + 1) % 3];
        const Vector3f& c = t.v[(flattest + 2) % 3];
        const Vector3f bc = Midpoint(b, c);
        const Vector3f ca = Midpoint(c, a);
        // The edge a-b stays whole and the other two are halved. This cuts off the corner at c and
        // leaves the four-sided piece a, b, bc, ca.
        out.push_back({{bc, c, ca}});
        // The four-sided piece is cut along its shorter diagonal, which avoids long thin
        // triangles. Both branches give two triangles, so a split triangle becomes three, as the
        // reserve above allows for.
        if (DistanceSquared(a, bc) <= DistanceSquared(b, ca))
        {
            out.push_back({{a, b, bc}});
            out.push_back({{a, bc, ca}});
        }
        else
        {
            out.push_back({{a, b, ca}});
            out.push_back({{b, bc, ca}});
        }
    }
    triangles.swap(out);
}

std::vector<Triangle> MakeSkyboxSphereTriangles()
{
    const Vector3f top(0, 1, 0), bottom(0, -1, 0);
    const Vector3f xPos(1, 0, 0), xNeg(-1, 0, 0), zPos(0, 0, 1), zNeg(0, 0, -1);
    // The eight faces of an octahedron whose corners lie on the unit sphere. Its edges join
    // neighbouring axes, not opposite ones, so no midpoint falls on the centre, where it could not
    // be normalised.
    std::vector<Triangle> triangles = {
        {{top, zNeg, xPos}},    {{top, xPos, zPos}},    {{top, zPos, xNeg}},    {{top, xNeg, zNeg}},
        {{bottom, xPos, zNeg}}, {{bottom, zPos, xPos}}, {{bottom, xNeg, zPos}}, {{bottom, zNeg, xNeg}},
    };
    // Three rounds take the 8 faces to 32, 128 and then 512 triangles.
    for (int round = 0; round < 3; ++round)
        Subdivide(triangles);
    // The second, narrower band works on the output of the first, so triangles close to the
    // horizon are split again.
    RefineHorizon(triangles, 0.5f);
    RefineHorizon(triangles, 0.25f);
    return triangles;
}

// What the shader parser marks as a pass never to draw with.
bool IsPassSkipped(const Vantrel::Pass& pass)
{
    return pass.type == Vantrel::Pass::kTypeNeverSupported;
}

// Gives the material's shader only when it has an active sub-shader, so callers check one pointer
// and may then use GetActiveSubShader without a check of its own.
Shader* GetSkyboxShader(Talvo::Material& material)
{
    Shader* shader = material.GetShader();
    return shader != nullptr && shader->GetActiveSubShader() != nullptr ? shader : nullptr;
}

// Draws a run of unindexed triangles with the pass that was set last. Stride and texture
// coordinate dimension must describe the same vertex layout: 24 bytes go with 2 components, 28
// bytes with 3.
void DrawSkyboxBuffer(GfxDevice& device, VertexBuffer* buffer, int32_t stride, int32_t texCoordDimension,
                      int32_t firstVertex, int32_t vertexCount, const VertexChannelBindings& bindings)
{
    const VertexStreamSource stream{buffer, stride};
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, firstVertex, vertexCount, 0};
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, GetEffectVertexDeclaration(device, texCoordDimension), bindings);
}
} // namespace

void DrawSkybox(Talvo::Material* material, const Camera& camera)
{
    if (material == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Declared before the first matrix is changed, so that its destructor puts the old ones back
    // on each way out, including the return for an unusable shader.
    DeviceMVPMatricesState savedMatrices(device);

    const Vector3f position = camera.GetPosition();
    Matrix4x4f world;
    if (!camera.GetIsRenderingStereo())
    {
        // Both shapes reach about 1 unit from their centre, so farSky is their size in the world.
        // A camera with planes at 0.3 and 1000 gets a sky scaled to 10000 and a near plane of
        // 0.003, far in front of it.
        const float nearSky = camera.GetNear() * 0.01f;
        const float farSky = camera.GetFar() * 10.0f;
        Matrix4x4f projection;
        if (camera.GetOrthographic())
        {
            projection.SetIdentity();
            projection.Get(2, 2) = -0.999999f;
            projection.Get(2, 3) = -1.999999f * nearSky;
        }
        else
        {
            const_cast<Camera&>(camera).GetSkyboxProjectionMatrix(nearSky, projection);
            // Far plane at infinity: the sky never clips however far it is drawn.
            projection.Get(2, 2) = -0.999999f;
            // With w equal to the distance d, depth after the divide is 0.999999 - 1.999999 *
            // nearSky / d. It is -1 at the near plane and approaches 0.999999 with distance, so it
            // stays just below the limit of 1.
            projection.Get(2, 3) = -1.999999f * nearSky;
            projection.Get(3, 2) = -1.0f;
        }
        // Placing the shape at the camera cancels the camera's own movement: turning shows another
        // part of the sky, walking does not bring it closer.
        world.SetTranslate(position);
        world.Scale(Vector3f(farSky, farSky, farSky));
        device.SetWorldMatrix(world);
        device.SetProjectionMatrix(projection);
    }
    else
    {
        // The eye's own projection: the sphere must stay inside its far plane.
        const float scale = camera.GetFar() * 0.99f * 0.57735026f;
        // The factor 0.57735026 is 1 / sqrt(3), because a cube corner lies sqrt(3) times farther
        // out than a face centre. With a far plane of 1000 the scale is about 571.6 and the
        // corners end up at 990.
        world.SetTranslate(position);
        world.Scale(Vector3f(scale, scale, scale));
        device.SetWorldMatrix(world);
    }

    // Has to come before the draws below, whose shaders read the sun from these built-in values.
    SetupSkyboxLightParams(device);

    Shader* shader = GetSkyboxShader(*material);
    if (shader == nullptr)
        return;
    if (shader->GetActiveSubShader()->GetPassCount() == 6)
    {
        for (int32_t face = 0; face < 6; ++face)
            DrawSkyboxCube(material, face);
    }
    else
    {
        DrawSkyboxMesh(material);
    }
}

void DrawSkyboxCube(Talvo::Material* material, int32_t face)
{
    if (material == nullptr || face < 0 || face >= 6 || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    VertexBuffer* buffer = GetSkyboxCubeBuffer(device);
    Shader* shader = GetSkyboxShader(*material);
    if (buffer == nullptr || shader == nullptr)
        return;
    Vantrel::SubShader* subShader = shader->GetActiveSubShader();
    // DrawSkybox calls in here for six passes only, but a direct caller may have a shader with
    // fewer.
    if (face >= subShader->GetPassCount())
        return;
    Vantrel::Pass* pass = subShader->GetPass(face);
    if (pass == nullptr || IsPassSkipped(*pass))
        return;
    const VertexChannelBindings bindings = material->SetPassWithShader(*pass, *g_ShaderPassContext, shader, face);
    DrawSkyboxBuffer(device, buffer, kSkyboxCubeVertexSize, 2, face * 6, 6, bindings);
}

void DrawSkyboxPass(Talvo::Material* material, int32_t pass)
{
    if (material == nullptr || !HasGfxDevice())
        return;
    Shader* shader = GetSkyboxShader(*material);
    if (shader == nullptr || pass < 0 || pass >= shader->GetActiveSubShader()->GetPassCount())
        return;
    // The same test as in DrawSkybox, so a pass drawn alone lands on the same shape as in the full
    // sky.
    if (shader->GetActiveSubShader()->GetPassCount() == 6)
    {
        DrawSkyboxCube(material, pass);
        return;
    }
    // Built before the draw because s_SphereVertexCount is filled in by this call.
    VertexBuffer* buffer = BuildSkyboxSphereMesh();
    Vantrel::Pass* chosen = shader->GetActiveSubShader()->GetPass(pass);
    if (buffer != nullptr && chosen != nullptr && !IsPassSkipped(*chosen))
    {
        const VertexChannelBindings bindings = material->SetPassWithShader(*chosen, *g_ShaderPassContext, shader, pass);
        DrawSkyboxBuffer(GetGfxDevice(), buffer, kSkyboxSphereVertexSize, 3, 0, s_SphereVertexCount, bindings);
    }
    if (IsRunningNativeTests())
        ReleaseSkyboxBuffers();
}

void DrawSkyboxMesh(Talvo::Material* material)
{
    if (material == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    VertexBuffer* buffer = BuildSkyboxSphereMesh();
    Shader* shader = GetSkyboxShader(*material);
    if (buffer != nullptr && shader != nullptr)
    {
        Vantrel::SubShader* subShader = shader->GetActiveSubShader();
        for (int32_t index = 0; index < subShader->GetPassCount(); ++index)
        {
            Vantrel::Pass* pass = subShader->GetPass(index);
            if (pass == nullptr || IsPassSkipped(*pass))
                continue;
            // Passes for other light modes are left out here, whereas DrawSkyboxPass draws the
            // pass it is asked for whatever its light mode.
            const int32_t lightMode = pass->GetLightMode();
            if (lightMode != Vantrel::kLightModeAlways && lightMode != Vantrel::kLightModeVertex &&
                lightMode != Vantrel::kLightModeForwardBase)
                continue;
            const VertexChannelBindings bindings =
                material->SetPassWithShader(*pass, *g_ShaderPassContext, shader, index);
            DrawSkyboxBuffer(device, buffer, kSkyboxSphereVertexSize, 3, 0, s_SphereVertexCount, bindings);
        }
    }
    // Native test runs check for leaked device buffers after every test.
    if (IsRunningNativeTests())
        ReleaseSkyboxBuffers();
}

VertexBuffer* BuildSkyboxSphereMesh()
{
    // An existing buffer is returned as it is. Without a device nothing is built and the static is
    // left alone.
    if (s_SphereBuffer != nullptr || !HasGfxDevice())
        return s_SphereBuffer;
    const std::vector<Triangle> triangles = MakeSkyboxSphereTriangles();
    std::vector<SphereVertex> vertices;
    vertices.reserve(triangles.size() * 3);
    // The sphere has radius 1 around the origin, so a vertex position is also the direction from
    // the viewer to that point, which is what a cube map lookup takes. Vertices are repeated per
    // triangle because the sphere is drawn without indices.
    for (const Triangle& t : triangles)
        for (const Vector3f& p : t.v)
            vertices.push_back(SphereVertex{p, ColorRGBA32(255, 255, 255, 255), p});
    GfxDevice& device = GetGfxDevice();
    s_SphereBuffer = device.CreateVertexBuffer();
    // A failed creation leaves the count at 0, and the next call builds the sphere again.
    if (s_SphereBuffer == nullptr)
        return nullptr;
    device.UpdateBuffer(s_SphereBuffer, 0, 1, vertices.size() * sizeof(SphereVertex), vertices.data(), 0);
    s_SphereVertexCount = static_cast<int32_t>(vertices.size());
    return s_SphereBuffer;
}

int32_t GetSkyboxSphereVertexCount()
{
    return s_SphereVertexCount;
}

void ReleaseSkyboxBuffers()
{
    // The buffers can be deleted only through the device, so this has to run while the device
    // still exists.
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (s_CubeBuffer != nullptr)
        device.DeleteBuffer(s_CubeBuffer);
    if (s_SphereBuffer != nullptr)
        device.DeleteBuffer(s_SphereBuffer);
    // Clearing the pointers makes the getters build new buffers instead of handing out deleted
    // ones.
    s_CubeBuffer = nullptr;
    s_SphereBuffer = nullptr;
    s_SphereVertexCount = 0;
}

void SetupSkyboxLightParams(GfxDevice& device)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Scenes whose settings have not loaded yet have no sun.
    const RenderSettings* settings = FindRenderSettings();
    Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    // Used when there is no sun, together with black, so both parameters are written on each call
    // and nothing from an earlier scene stays behind. A sun without a transform keeps this
    // direction but still gives its colour.
    Vector4f direction(0.0f, 0.0f, -1.0f, 0.0f);
    Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
    if (sun != nullptr)
    {
        if (const Transform* transform = static_cast<const Transform*>(sun->GetGameObject().GetTransform()))
        {
            // The local -Z axis turned into world space points against the light's forward axis,
            // which is towards the sun. An unrotated sun gives (0, 0, -1), the same as the
            // default. The fourth component 0 marks a direction rather than a position.
            const Vector3f d = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
            direction = Vector4f(d.x, d.y, d.z, 0.0f);
        }
        // The sun's light is in the sky: no reflection probe, which would see the sky
        // without it, is ever rendered (ReflectionProbes.h).
        const ColorRGBAf final = sun->GetColor() * sun->GetIntensity();
        color = Vector4f(final.r, final.g, final.b, final.a);
    }
    values.SetVectorParam(kShaderVecWorldSpaceLightPos0, direction);
    values.SetVectorParam(kShaderVecLightColor0, color);
    // No vertex lights and no ambient harmonics: the sky is lit by the sun alone.
    for (int32_t index = 0; index < kVertexLightCount; ++index)
        values.SetVectorParam(kShaderVecVertexLightColor0 + index, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    // Both ends are included. This loop and the next rely on the parameter constants between their
    // ends being consecutive and belonging to the same group.
    for (int32_t index = kShaderVecPackedLightPosX0; index <= kShaderVecPackedLightAtten0; ++index)
        values.SetVectorParam(index, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    for (int32_t index = kShaderVecSHAr; index <= kShaderVecSHC; ++index)
        values.SetVectorParam(index, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}
