/*
 * Draws into cube render textures one face quad at a time, either to blend two cubes or to fill in
 * and blur mip levels across a pair of them. The planning functions touch no device and return an
 * ordered list of face draws; CubemapBlend and CubemapCopyAndBlur then set each draw's values in a
 * property sheet and hand it to CubemapRenderFace. The order of a copy-and-blur plan matters,
 * because later draws read levels that earlier ones wrote. The material slots are file-wide and
 * are emptied by CleanupCubemapMaterials.
 */
#include "Runtime/Camera/CubemapUtilities.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/EffectGeometry.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
constexpr int32_t kCubeFaces = 6;
// The three material numbers index both g_CubeMaterials and kCubeShaderNames and are stored in
// each planned draw, so all of them must keep the same order.
constexpr int32_t kBlendMaterial = 0;
constexpr int32_t kCopyMaterial = 1;
constexpr int32_t kBlurMaterial = 2;
constexpr int32_t kFilterPoint = 0;
constexpr int32_t kFilterTrilinear = 2;

PPtr<Talvo::Material> g_CubeMaterials[3];
const char* const kCubeShaderNames[3] = {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"};

const InitCleanupRegistration s_CubemapRegistration(nullptr, [](void*) { CleanupCubemapMaterials(); }, 0);

// One row per face in the order +X, -X, +Y, -Y, +Z, -Z, with the corners as A, B, C, D. One
// component stays at 1 or -1 within a row, so interpolating the corners sweeps exactly that face;
// the vectors needn't be unit length, as a cube lookup uses only their direction.
const Vector3f kFaceDirections[kCubeFaces][4] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

struct CubeNames
{
    FastPropertyName mainTex = GetPropertyNameID("_MainTex");
    FastPropertyName texel = GetPropertyNameID("_Texel");
    FastPropertyName level = GetPropertyNameID("_Level");
    FastPropertyName scale = GetPropertyNameID("_Scale");
    FastPropertyName radius = GetPropertyNameID("_Radius");
    FastPropertyName texA = GetPropertyNameID("_TexA");
    FastPropertyName texB = GetPropertyNameID("_TexB");
    FastPropertyName value = GetPropertyNameID("_value");
};
// The ids are looked up once, on the first call, rather than during static initialisation.
const CubeNames& Names()
{
    static const CubeNames names;
    return names;
}

// Appends the faces of faceMask at one mip level, each draw one depth step nearer.
void AddFaces(std::vector<CubemapFaceDraw>& draws, float& z, uint32_t faceMask, int32_t material, int32_t source,
              int32_t destination, int32_t mip, float level, float texel)
{
    // Bit n of the mask selects face n. z is the caller's running depth, so it keeps stepping
    // across successive calls of one plan.
    for (int32_t face = 0; face < kCubeFaces; ++face)
    {
        if ((faceMask & (1u << face)) == 0)
            continue;
        draws.push_back(CubemapFaceDraw{material, source, destination, mip, face, level, texel, z});
        z -= kCubemapDrawDepthStep;
    }
}

// The blur's glossy level of mip u, where b grows by a sixth per level.
float GlossyLevel(int32_t size, int32_t mip)
{
    const double b = static_cast<double>(mip) / 6.0;
    const double c = std::pow(b, 1.9) * 2.0 * size;
    if ((size >> mip) < 2)
        return 7.0f;
    // Finds the largest f from 0 to 8 whose power of two doesn't exceed c, then places c linearly
    // between that power and the next. For size 128 and mip 3, b is 0.5 and c about 68.6, so f is
    // 6 and the level is 5 + 4.6 / 64, about 5.07.
    int32_t f = 8;
    while (f > 0 && std::ldexp(1.0, f) > c)
        --f;
    const double low = std::ldexp(1.0, f);
    return static_cast<float>(f - 1 + (c - low) / (std::ldexp(1.0, f + 1) - low));
}
} // namespace

void GetCubemapFaceDirections(int32_t face, Vector3f& a, Vector3f& b, Vector3f& c, Vector3f& d)
{
    // A face outside 0..5 is clamped: -1 reads face 0 and 7 reads face 5.
    const Vector3f* directions = kFaceDirections[std::clamp(face, 0, kCubeFaces - 1)];
    a = directions[0];
    b = directions[1];
    c = directions[2];
    d = directions[3];
}

CubemapCopyAndBlurPlan PlanCubemapCopyAndBlur(int32_t size, uint32_t options, uint32_t faceMask, int32_t mipCount,
                                              int32_t lastMip, bool blurToGlossy, bool distinct)
{
    CubemapCopyAndBlurPlan plan;
    if (size <= 0)
        return plan;
    float z = kCubemapFirstDrawDepth;
    const uint32_t allFaces = (1u << kCubeFaces) - 1;
    // Declared outside the loop because its final value tells below why the loop stopped.
    int32_t i = 1;
    for (; (size >> i) > 0 && i <= lastMip; ++i)
    {
        if (i < mipCount)
        {
            // Levels that hold data stay; the last of them reaches the second texture when
            // the odd levels live there.
            if (i == mipCount - 1 && (i & 1) != 0 && distinct && (options & 1u) == 0)
                AddFaces(plan.draws, z, allFaces, kCopyMaterial, 0, 1, i, static_cast<float>(i), 0.0f);
            continue;
        }
        // New levels alternate between the textures, so a blur never reads the texture it writes
        // when the two differ: odd levels go to the second, even ones to the first, each reading
        // the level above. With size 8, mipCount 1 and lastMip 3, level 1 goes first to second
        // with texel 1/4, level 2 second to first with 1/2, and level 3 first to second with 1.
        const bool odd = (i & 1) != 0;
        AddFaces(plan.draws, z, faceMask, kBlurMaterial, odd ? 0 : 1, odd ? 1 : 0, i, static_cast<float>(i - 1),
                 1.0f / static_cast<float>(size >> i));
    }
    // True when the loop ran out of levels instead of stopping at lastMip. For size 8, lastMip 3
    // ends at i = 4 and 8 >> 4 is 0, while lastMip 2 ends at i = 3 with 8 >> 3 still 1, which
    // rules out the glossy branch.
    const bool lastReached = (size >> i) == 0;
    const bool faceBit = (faceMask & 0x20u) != 0;
    if (lastReached && blurToGlossy)
    {
        for (int32_t j = 0; (size >> j) > 0; ++j)
        {
            // The blurred odd levels are already in the second texture; adding the levels that
            // held data and the even ones completes its chain before the glossy copies read it.
            if (j < mipCount || (j & 1) == 0)
                AddFaces(plan.draws, z, allFaces, kCopyMaterial, 0, 1, j, static_cast<float>(j), 0.0f);
        }
        plan.trilinearSecondAt = plan.draws.size();
        // Starts at 1, so level 0 of the first texture is left as it was.
        for (int32_t u = 1; (size >> u) > 0; ++u)
            AddFaces(plan.draws, z, faceMask, kCopyMaterial, 1, 0, u, GlossyLevel(size, u), 0.0f);
        plan.result = faceBit;
    }
    else if (distinct && size >= 2)
    {
        int32_t last = -1;
        for (int32_t odd = 1; (size >> odd) > 0; odd += 2)
        {
            // Only odd levels blurred by this plan live solely in the second texture and need
            // bringing back; -1 in last means there were none.
            if (odd < mipCount || odd > lastMip)
                continue;
            AddFaces(plan.draws, z, allFaces, kCopyMaterial, 1, 0, odd, static_cast<float>(odd), 0.0f);
            last = odd;
        }
        plan.result = faceBit && last >= 0 && (size >> last) == 1;
    }
    return plan;
}

std::vector<CubemapFaceDraw> PlanCubemapBlend(int32_t destinationSize)
{
    std::vector<CubemapFaceDraw> draws;
    for (int32_t mip = 0; destinationSize > 0 && (destinationSize >> mip) > 0; ++mip)
    {
        // Width 4 gives levels 0, 1 and 2, hence 18 draws. CubemapBlend uses only the mip, face,
        // level and depth of these entries.
        for (int32_t face = 0; face < kCubeFaces; ++face)
            draws.push_back(CubemapFaceDraw{kBlendMaterial, 0, 2, mip, face, static_cast<float>(mip), 0.0f,
                                            kCubemapFirstDrawDepth});
    }
    return draws;
}

void CubemapRenderFace(GfxDevice& device, Talvo::Material& material, int32_t pass, ShaderPropertySheet& sheet,
                       RenderTexture* target, int32_t mip, int32_t face, float z)
{
    RenderTexture::SetActive(target, mip, face);
    LoadUnitOrthoMatrix(0, device, -1.0f, 100.0f);
    Shader* shader = material.GetShader();
    const VertexChannelBindings bindings =
        material.SetPass(pass, *g_ShaderPassContext, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
    // Applied after SetPass so that the sheet's values override the material's, then cleared,
    // which is why callers must set their values again before each draw.
    device.ApplyShaderProperties(sheet);
    sheet.Clear(true);
    Vector3f a, b, c, d;
    GetCubemapFaceDirections(face, a, b, c, d);
    const struct
    {
        float x, y;
        Vector3f direction;
    } corners[4] = {{0.0f, 0.0f, a}, {0.0f, 1.0f, d}, {1.0f, 1.0f, c}, {1.0f, 0.0f, b}};
    // The corners go round the quad as A, D, C, B, and each texture coordinate must precede its
    // vertex, which takes the current one.
    device.ImmediateBegin(kPrimitiveQuads, &bindings);
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll(corner.direction.x, corner.direction.y, corner.direction.z);
        device.ImmediateVertex(corner.x, corner.y, z);
    }
    device.ImmediateEnd();
}

bool CubemapBlend(RenderTexture* a, RenderTexture* b, RenderTexture* destination, float t)
{
    Talvo::Material* material = GetBuiltinEffectMaterial(g_CubeMaterials[kBlendMaterial], kCubeShaderNames[0]);
    if (material == nullptr || destination == nullptr)
        return false;
    const CubeNames& names = Names();
    material->SetTexture(names.texA, a);
    material->SetTexture(names.texB, b);
    material->SetFloat(names.value, std::clamp(t, 0.0f, 1.0f));
    GfxDevice& device = GetGfxDevice();
    ShaderPropertySheet sheet(kMemTempAlloc);
    for (const CubemapFaceDraw& draw : PlanCubemapBlend(destination->GetWidth()))
    {
        sheet.SetFloat(names.level, draw.level);
        CubemapRenderFace(device, *material, 0, sheet, destination, draw.mip, draw.face, draw.z);
    }
    RenderTexture::SetActive(nullptr);
    return true;
}

bool CubemapCopyAndBlur(RenderTexture* first, RenderTexture* second, uint32_t options, uint32_t faceMask,
                        int32_t mipCount, int32_t lastMip, bool blurToGlossy)
{
    if (first == nullptr || second == nullptr)
        return false;
    Talvo::Material* copy = GetBuiltinEffectMaterial(g_CubeMaterials[kCopyMaterial], kCubeShaderNames[1]);
    Talvo::Material* blur = GetBuiltinEffectMaterial(g_CubeMaterials[kBlurMaterial], kCubeShaderNames[2]);
    if (copy == nullptr || blur == nullptr)
        return false;
    // Both start with point filtering, so the blurs and plain copies don't mix neighbouring
    // levels; trilinear comes on later where the plan asks for it.
    first->SetFilterMode(kFilterPoint);
    second->SetFilterMode(kFilterPoint);
    GfxDevice& device = GetGfxDevice();
    const CubeNames& names = Names();
    bool result = false;
    {
        DeviceMVPMatricesState savedMatrices(device);
        // A frame is opened, and later ended, only when none is running, so a call made inside a
        // frame leaves that frame open.
        const bool begunFrame = !device.IsInsideFrame();
        if (begunFrame)
            device.BeginFrame();
        const CubemapCopyAndBlurPlan plan = PlanCubemapCopyAndBlur(first->GetWidth(), options, faceMask, mipCount,
                                                                   lastMip, blurToGlossy, first != second);
        RenderTexture* const textures[2] = {first, second};
        ShaderPropertySheet sheet(kMemTempAlloc);
        for (size_t index = 0; index < plan.draws.size(); ++index)
        {
            const CubemapFaceDraw& draw = plan.draws[index];
            // The glossy copies read the second texture filtered across its levels.
            if (index == plan.trilinearSecondAt)
                second->SetFilterMode(kFilterTrilinear);
            Talvo::Material& material = draw.material == kBlurMaterial ? *blur : *copy;
            material.SetTexture(names.mainTex, textures[draw.source]);
            sheet.SetFloat(names.level, draw.level);
            if (draw.material == kBlurMaterial)
            {
                sheet.SetFloat(names.texel, draw.texel);
                sheet.SetFloat(names.scale, 1.0f);
                sheet.SetFloat(names.radius, 3.0f);
            }
            CubemapRenderFace(device, material, 0, sheet, textures[draw.destination], draw.mip, draw.face, draw.z);
        }
        // Covers a glossy plan with no copies back: at size 1 the index equals the draw count, so
        // the loop never reached it. The -1 test keeps out plans without a glossy step.
        if (plan.trilinearSecondAt >= plan.draws.size() && plan.trilinearSecondAt != static_cast<size_t>(-1))
            second->SetFilterMode(kFilterTrilinear);
        RenderTexture::SetActive(nullptr);
        result = plan.result;
        if (result)
            first->SetFilterMode(kFilterTrilinear);
        if (begunFrame)
            device.EndFrame();
    }
    return result;
}

void CleanupCubemapMaterials()
{
    // Drops only the references; the next operation passes an empty slot to
    // GetBuiltinEffectMaterial.
    for (PPtr<Talvo::Material>& material : g_CubeMaterials)
        material = PPtr<Talvo::Material>();
}
