#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"

class Object;
class RenderTexture;
class Texture;
struct RenderSurfaceBase;
namespace Talvo
{
class Material;
}

// Draws source into destination (null = back buffer). The scripting layer's invoker of a
// component's image-filter method; tests install native ones.
typedef void (*ImageFilterCallback)(Object& component, RenderTexture* source, RenderTexture* destination);

// One filter of a camera. The component is held by instance ID: a component destroyed
// without unregistering is skipped instead of being called through a stale pointer.
struct ImageFilter
{
    int32_t componentInstanceID = 0;
    ImageFilterCallback callback = nullptr;
    bool transformsToLDR = false;
    bool opaque = false;
};

// A camera's image filters in two ordered lists (after the opaque geometry, after
// everything) and the pooled textures they ping-pong between.
class ImageFilterChain
{
public:
    ImageFilterChain();
    ~ImageFilterChain();
    ImageFilterChain(const ImageFilterChain&) = delete;
    ImageFilterChain& operator=(const ImageFilterChain&) = delete;

    // Inserted at its place by the component's index on its game object; equal indexes
    // keep registration order.
    void AddFilter(const ImageFilter& filter);
    // Removes every entry with this component and callback from both lists.
    void RemoveFilter(const ImageFilter& filter);
    void Prepare(bool renderIntoTexture, bool hdr, int32_t antiAliasing);
    void Run(RenderTexture* finalTarget, bool renderIntoTexture, bool afterOpaque, bool screenComposite, bool hdr);

    RenderTexture* GetSceneTexture() const { return m_SceneTexture; }
    RenderTexture* GetTargetAfterOpaque(bool renderIntoTexture, bool screenComposite) const;
    RenderTexture* GetResultTarget() const { return m_ResultTarget; }

    const dynamic_array<ImageFilter>& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const dynamic_array<ImageFilter>& GetFinalFilters() const { return m_FinalFilters; }
    bool HasFilters() const { return !m_OpaqueFilters.empty() || !m_FinalFilters.empty(); }
    bool HasOpaqueFilters() const { return !m_OpaqueFilters.empty(); }

private:
    // Replaces the spare with a fresh LDR texture; chain pointers naming the old one follow.
    void SwitchToLDRTexture(RenderTexture*& spare);
    // Back to the pool; chain pointers naming it are cleared.
    void ReleaseTexture(RenderTexture* texture);

    dynamic_array<ImageFilter> m_OpaqueFilters;
    dynamic_array<ImageFilter> m_FinalFilters;
    RenderTexture* m_SceneTexture = nullptr;
    RenderTexture* m_AfterOpaqueTexture = nullptr;
    RenderTexture* m_ResultTarget = nullptr;
};

// A pooled texture of the current camera's pixel size named "ImageEffects Temp".
RenderTexture* GetImageFilterTexture(bool depth, bool hdr, int32_t antiAliasing);

// Surfaces to bind for a blit into texture (null = back buffer); false when the texture
// cannot be created. Inside a filter callback, the run's destination of the source's size
// borrows the source's depth so filters depth-test against the scene.
bool GetBlitTargetSurfaces(RenderTexture* texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth);
void SetBlitTarget(RenderTexture* texture, uint32_t flags, int32_t cubeFace);
// The cached copy material of "Hidden/BlitCopy" (null while the shader is missing).
Talvo::Material* GetBlitCopyMaterial();
// Forgets the cached copy material (engine clean-up; the material itself is not destroyed).
void CleanupBlitCopyMaterial();

namespace Graphics
{
// Draws material over the whole destination as one quad, source bound as "_MainTex".
// pass -1 draws every pass.
void Blit(Texture* source, RenderTexture* destination, Talvo::Material* material, int32_t pass, bool setTarget,
          int32_t cubeFace, const Vector2f& scale, const Vector2f& offset);
void BlitCopy(Texture* source, RenderTexture* destination);
} // namespace Graphics

extern const char* const kImageFiltersUnsupportedError;
extern const char* const kBlitShaderMissingError;
extern const char* const kBlitInvalidPassErrorFormat;
