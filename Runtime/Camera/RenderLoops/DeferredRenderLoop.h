#pragma once

// Rendering path 3, deferred shading: one geometry pass writes every object's surface into
// four "Deferred GBuffer" targets and marks its stencil; the default reflection is added,
// then every light is accumulated into the fourth target through the deferred shading
// material; without HDR a final pass writes the lit picture into the camera's target.
// Objects without a deferred sub-shader are left to the forward loop.

#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoop.h"

class RenderTexture;
namespace Talvo
{
class Material;
}

// The deferred object order (see the loop); total up to equal draws.
struct DeferredObjectLess
{
    bool distanceBuckets;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const;
};
// The camera's opaque sort mode: 1 buckets by distance, 2 never, 0 unless the GPU removes
// hidden surfaces itself.
bool UsesDistanceBuckets(int32_t opaqueSortMode);

// The four G-buffer targets' render-texture formats and read/write modes.
struct GBufferFormats
{
    int32_t format[4];
    int32_t readWrite[4];
};
GBufferFormats GetGBufferFormats();
// The reflections texture's format: half floats with HDR where the caps have them, else the
// 10-bit format where they have it, else ARGB32.
int32_t GetDeferredReflectionsFormat(bool hdr);

// The materials of the graphics settings' deferred shading shader (2 passes) and deferred
// reflections shader (1 pass), refreshed on every call; null while the settings name no
// usable shader.
Talvo::Material* GetDeferredShadingMaterial();
Talvo::Material* GetDeferredReflectionsMaterial();
// Forgets both (engine clean-up; the materials stay with the objects).
void ClearDeferredMaterials();
// Interns the names the deferred loop sets (start-up).
void InitDeferredPropertyNames();

// The reflections of the default reflection into "Deferred Reflections" (slot 14); null when
// the pool gives no texture ("Failed to create RenderTexture with format %d").
RenderTexture* RenderDeferredReflections(RenderLoopContext& context, RenderTexture* target);
// Adds them into the light buffer when the reflections shader has its blend pass; false
// when nothing was blended.
bool BlendDeferredReflections(RenderLoopContext& context, RenderTexture* reflections, RenderTexture* lightBuffer);

extern const char* const kDeferredReflectionsTextureError;
