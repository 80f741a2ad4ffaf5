/*
 * Fills the table of callbacks through which the forward loop prepares, draws and releases a
 * light's shadow map and sets shadow keywords, so the loop needs no direct call into the shadow
 * code.
 */
#include "Runtime/Camera/Shadows/ShadowHooks.h"

#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowCasterRendering.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowReceiving.h"

ForwardShadowHooks MakeForwardShadowHooks()
{
    ForwardShadowHooks hooks;
    hooks.prepareShadowMap = &PrepareShadowMap;
    hooks.renderShadowMap = [](ShadowMapJobHeader& job, ShaderPassContext& context, CachedShadowMap& out)
    {
        // The returned texture is ignored here; the cache entry is filled from the header
        // afterwards.
        RenderShadowMap(job, context);
        GetCachedShadowMapData(job, out);
    };
    hooks.releaseShadowMapJob = &ReleaseShadowMapJobHeader;
    hooks.setShadowKeywords = &SetShadowKeywords;
    hooks.setNoShadowKeywords = &SetNoShadowKeywords;
    hooks.softShadowsAllowed = &SoftShadowsAllowed;
    return hooks;
}
