#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"

class BaseRenderer;
class Texture;
class Transform;
struct RenderNode;

// What every drawn object and the deferred reflections sample for reflections. No
// reflection-probe component exists, so the probe list stays empty and every object gets
// the scene's default reflection, which the render settings set.
class ReflectionProbes
{
public:
    ReflectionProbes();

    // Stores the scene's default reflection (a texture instance ID, 0 for none) and its
    // intensity, then refreshes the default blend.
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    // Once a frame, after the target-texture cameras.
    void Update();
    void UpdateProbeData();
    // Reads the quality level's real-time probe switch; nothing can be queued to render.
    void ProcessRenderQueue();

    ReflectionProbeBlendInfo GetDefaultBlendInfo() const { return m_DefaultBlendInfo; }
    // Every bounds get the default: there is no probe to blend.
    ReflectionProbeBlendInfo GetBlendInfo(const AABB& bounds, Transform* probeAnchor) const;
    // The default texture's instance ID when it resolves, else the built-in black cube's.
    int32_t GetDefaultTexture() const;
    Vector4f GetDefaultDecodeValues() const;

    int32_t GetDefaultTextureInstanceID() const { return m_DefaultTexture; }
    float GetDefaultIntensity() const { return m_DefaultIntensity; }
    // -1 until the first ProcessRenderQueue.
    int32_t GetRealtimeFlagCache() const { return m_RealtimeFlagCache; }

private:
    ReflectionProbeBlendInfo ComputeDefaultBlendInfo() const;
    Texture* ResolveDefaultTexture() const;

    int32_t m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    int32_t m_RealtimeFlagCache = -1;
    ReflectionProbeBlendInfo m_DefaultBlendInfo{};
};

// Made by the render settings' class init, deleted by their clean-up.
void CreateReflectionProbes();
void DestroyReflectionProbes();
// Null outside that lifetime.
ReflectionProbes* GetReflectionProbes();

void ClearReflectionProbeBlendInfo(ReflectionProbeBlendInfo& info);
// A node whose renderer uses probes asks the manager for its bounds; every other node
// gets the given default.
void GetRendererReflectionProbeBlendInfo(const RenderNode& node, const ReflectionProbeBlendInfo& defaultInfo,
                                         ReflectionProbeBlendInfo& out);
// The same for a renderer the loops draw from its culled record and world bounds.
void GetRendererReflectionProbeBlendInfo(const BaseRenderer& renderer, const AABB& worldBounds,
                                         const ReflectionProbeBlendInfo& defaultInfo, ReflectionProbeBlendInfo& out);
// What a loop starts a camera's run with: the manager's default blend, all zero without
// the manager.
ReflectionProbeBlendInfo GetLoopDefaultReflectionProbeBlendInfo();
// The texture's decode values at that intensity; without one, those of a plain texture.
Vector4f GetTextureDecodeValuesOrDefault(const Texture* texture, float intensity);
