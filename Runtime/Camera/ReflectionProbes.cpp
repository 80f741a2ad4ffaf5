/*
 * Keeps one cached reflection blend, built from the default texture and intensity, and copies it
 * out to whoever asks. SetDefaultReflection and Update rebuild the cache through
 * ComputeDefaultBlendInfo; the queries for a blend never do, so a texture that changes in between
 * shows up only at the next rebuild. The manager is a single heap object behind a global pointer,
 * and while that is null the free functions fall back to the caller's default or to a zeroed
 * blend.
 */
#include "Runtime/Camera/ReflectionProbes.h"

#include <cstring>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
ReflectionProbes* g_ReflectionProbes = nullptr;
} // namespace

ReflectionProbes::ReflectionProbes()
{
    // The blend stays zeroed until the first SetDefaultReflection or Update; no texture is looked
    // up during construction.
    ClearReflectionProbeBlendInfo(m_DefaultBlendInfo);
}

void ReflectionProbes::SetDefaultReflection(int32_t textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    // Rebuilt at once, so blends fetched before the next Update already use the new texture and
    // intensity.
    UpdateProbeData();
}

void ReflectionProbes::Update()
{
    UpdateProbeData();
    ProcessRenderQueue();
}

void ReflectionProbes::UpdateProbeData()
{
    m_DefaultBlendInfo = ComputeDefaultBlendInfo();
}

void ReflectionProbes::ProcessRenderQueue()
{
    const QualitySettings* quality = FindQualitySettings();
    // Absent quality settings count as off, so after the first call the value is 0 or 1 and no
    // longer -1.
    m_RealtimeFlagCache = quality != nullptr && quality->GetCurrent().realtimeReflectionProbes ? 1 : 0;
}

ReflectionProbeBlendInfo ReflectionProbes::GetBlendInfo(const AABB& bounds, Transform* probeAnchor) const
{
    AABB sampled = bounds;
    RendererScene::SampleProbeAnchor(probeAnchor, sampled);
    return m_DefaultBlendInfo;
}

Texture* ReflectionProbes::ResolveDefaultTexture() const
{
    if (m_DefaultTexture == 0)
        return nullptr;
    Object* object = LookupObjectByInstanceID(m_DefaultTexture, kLookupMayLoad);
    // An instance ID can name an object of another class, so the class is checked before the cast;
    // a mismatch gives null, just like a failed lookup.
    return object != nullptr && IsDerivedFromClassID(object->GetClassID(), Texture::kClassID)
               ? static_cast<Texture*>(object)
               : nullptr;
}

int32_t ReflectionProbes::GetDefaultTexture() const
{
    if (Texture* texture = ResolveDefaultTexture())
        return texture->GetInstanceID();
    Cubemap* black = GetBlackCubeTexture();
    return black != nullptr ? black->GetInstanceID() : 0;
}

Vector4f ReflectionProbes::GetDefaultDecodeValues() const
{
    return GetTextureDecodeValuesOrDefault(ResolveDefaultTexture(), m_DefaultIntensity);
}

ReflectionProbeBlendInfo ReflectionProbes::ComputeDefaultBlendInfo() const
{
    const Texture* texture = ResolveDefaultTexture();
    ReflectionProbeBlendInfo info;
    ClearReflectionProbeBlendInfo(info);
    const float infinity = std::numeric_limits<float>::infinity();
    for (ReflectionProbeBlendInfo::Probe& probe : info.probes)
    {
        probe.center = Vector3f(0.0f, 0.0f, 0.0f);
        // An infinite extent about the origin gives a box that no position lies outside.
        probe.extent = Vector3f(infinity, infinity, infinity);
        probe.texture = texture != nullptr ? texture->GetTextureID() : GetBlackCubeTextureID();
        probe.hdrDecode = GetTextureDecodeValuesOrDefault(texture, m_DefaultIntensity);
        probe.position = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The loop gave each probe the same values, so a weight of 0 selects the same reflection as
    // another weight would.
    info.blendFactor = 0.0f;
    return info;
}

void CreateReflectionProbes()
{
    // A repeated call keeps the existing manager together with its settings.
    if (g_ReflectionProbes == nullptr)
        g_ReflectionProbes = TALVO_NEW(ReflectionProbes, kMemRenderer)();
}

void DestroyReflectionProbes()
{
    TALVO_DELETE(g_ReflectionProbes, kMemRenderer);
    // Null sends later queries to their fallbacks and lets CreateReflectionProbes build a new
    // manager.
    g_ReflectionProbes = nullptr;
}

ReflectionProbes* GetReflectionProbes()
{
    return g_ReflectionProbes;
}

void ClearReflectionProbeBlendInfo(ReflectionProbeBlendInfo& info)
{
    // Clears raw bytes, so the struct must stay plain data without members that need construction.
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
}

namespace
{
void BlendInfoForUsage(int32_t usage, Transform* anchor, const AABB& worldBounds,
                       const ReflectionProbeBlendInfo& defaultInfo, ReflectionProbeBlendInfo& out)
{
    const ReflectionProbes* probes = GetReflectionProbes();
    // With usage 1 and a live manager the result is the manager's current blend; with usage 0 it
    // is defaultInfo, which the caller may have fetched earlier.
    if (usage > 0 && probes != nullptr)
        out = probes->GetBlendInfo(worldBounds, anchor);
    else
        out = defaultInfo;
}
} // namespace

void GetRendererReflectionProbeBlendInfo(const RenderNode& node, const ReflectionProbeBlendInfo& defaultInfo,
                                         ReflectionProbeBlendInfo& out)
{
    Transform* anchor = node.renderer != nullptr ? node.renderer->GetProbeAnchor() : nullptr;
    BlendInfoForUsage(node.reflectionProbeUsage, anchor, node.worldAABB, defaultInfo, out);
}

void GetRendererReflectionProbeBlendInfo(const BaseRenderer& renderer, const AABB& worldBounds,
                                         const ReflectionProbeBlendInfo& defaultInfo, ReflectionProbeBlendInfo& out)
{
    BlendInfoForUsage(renderer.m_ReflectionProbeUsage, renderer.GetProbeAnchor(), worldBounds, defaultInfo, out);
}

ReflectionProbeBlendInfo GetLoopDefaultReflectionProbeBlendInfo()
{
    if (const ReflectionProbes* probes = GetReflectionProbes())
        return probes->GetDefaultBlendInfo();
    ReflectionProbeBlendInfo none;
    ClearReflectionProbeBlendInfo(none);
    return none;
}

Vector4f GetTextureDecodeValuesOrDefault(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return GetTextureHDRDecodeValues(0, false);
    // Both conditions are needed: active space 1 with a stored space of 0 still gives false.
    const bool linear = GetActiveColorSpace() == 1 && texture->GetStoredColorSpace() != 0;
    return GetTextureHDRDecodeValuesScaled(texture->GetLightmapFormat(), linear, intensity);
}
