/*
 * Runs a camera's image filters over its rendered scene and provides the blits that filters draw
 * with. Prepare takes a scene texture and an after-opaque texture from the temporary pool, a Run
 * for the opaque filters may follow, and the Run for the final filters hands both textures back.
 * Within a run the filters alternate between two textures until the last one writes the
 * destination. The run's source and destination sit in a global state that GetBlitTargetSurfaces
 * reads, so a blit inside a callback can keep using the source's depth.
 */
#include "Runtime/Camera/ImageFilters.h"

#include <cstdio>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"

using Talvo::Material;

const char* const kImageFiltersUnsupportedError =
    "can't use image filters (npot-RT are not supported or RT are disabled completely)";
const char* const kBlitShaderMissingError = "Unable to use Blit. Shader is not yet initialized!";
const char* const kBlitInvalidPassErrorFormat = "Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d";

namespace
{
// The copy material lives for the process once made; clean-up only forgets it.
Material* g_BlitCopyMaterial = nullptr;
// Shared by all chains, so the unsupported message is logged once per process and not once per
// camera or frame.
bool g_UnsupportedReported = false;

void CleanupBlitCopyMaterialCallback(void*)
{
    CleanupBlitCopyMaterial();
}
const InitCleanupRegistration s_BlitRegistration(nullptr, &CleanupBlitCopyMaterialCallback, 0);

// The run in progress, read by GetBlitTargetSurfaces; a run nested in a filter callback
// saves and restores them.
struct FilterRunState
{
    // Set just before Run resolves a filter's target and cleared after the callback, so both that
    // lookup and the callback's own blits get the source's depth.
    bool inCallback = false;
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
};
FilterRunState g_Run;

bool CanUseImageFilters()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasRenderTextures != 0 && caps.npotRenderTextureSupport != 0;
}

Object* FindComponent(int32_t instanceID)
{
    return instanceID != 0 ? FindObjectInMap(instanceID) : nullptr;
}

// Gives -1 for a missing component or one without a game object, which sorts its filter ahead of
// those with a real index.
int32_t ComponentIndexOf(int32_t instanceID)
{
    Component* component = dynamic_cast<Component*>(FindComponent(instanceID));
    if (component == nullptr)
        return -1;
    GameObject* gameObject = component->GetGameObjectPtr();
    if (gameObject == nullptr)
        return -1;
    return gameObject->GetComponentIndex(component);
}

void ReleaseToPool(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
        pool->ReleaseTempBuffer(texture);
}
} // namespace

// Chain ----------------------------------------------------------------------------------------

ImageFilterChain::ImageFilterChain() : m_OpaqueFilters(kMemDynamicArray), m_FinalFilters(kMemDynamicArray) {}

ImageFilterChain::~ImageFilterChain() = default;

void ImageFilterChain::AddFilter(const ImageFilter& filter)
{
    dynamic_array<ImageFilter>& list = filter.opaque ? m_OpaqueFilters : m_FinalFilters;
    const int32_t index = ComponentIndexOf(filter.componentInstanceID);
    size_t position = 0;
    // Searches from the back for the last filter whose component index is not greater, so filters
    // with equal indexes keep the order they were added in. With indexes 1, 3, 3, a new 3 goes to
    // the end, a 2 goes to position 1 and a 0 to the front. Indexes are looked up at this moment;
    // a later reordering of components does not re-sort the list.
    for (size_t i = list.size(); i > 0; --i)
    {
        if (ComponentIndexOf(list[i - 1].componentInstanceID) <= index)
        {
            position = i;
            break;
        }
    }
    list.insert(list.begin() + position, filter);
}

void ImageFilterChain::RemoveFilter(const ImageFilter& filter)
{
    // Searches both lists whatever the filter's opaque flag says, and drops every entry with the
    // same component and callback, duplicates included. Kept entries slide down in place, which
    // preserves their order.
    for (dynamic_array<ImageFilter>* list : {&m_OpaqueFilters, &m_FinalFilters})
    {
        size_t kept = 0;
        for (size_t i = 0; i < list->size(); ++i)
        {
            const ImageFilter& entry = (*list)[i];
            if (entry.componentInstanceID == filter.componentInstanceID && entry.callback == filter.callback)
                continue;
            (*list)[kept++] = entry;
        }
        list->resize(kept);
    }
}

// Returns null when there is no pool or the pool yields nothing, so callers have to cope with a
// missing texture.
RenderTexture* GetImageFilterTexture(bool depth, bool hdr, int32_t antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    if (pool == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const int32_t format = hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat();
    // The pool takes a depth-format code, not a bit count.
    RenderTexture* texture =
        pool->GetTempBuffer(-1, -1, depth ? kDepthFormat24 : kDepthFormatNone, format, 0, 0, antiAliasing);
    if (texture == nullptr)
        return nullptr;
    // Blit decides whether to flip from the sign of the texel height, so it is set explicitly on
    // each texture handed out.
    RenderTexture::SetVerticalTexelSizeSign(texture, true);
    texture->SetName("ImageEffects Temp");
    return texture;
}

void ImageFilterChain::Prepare(bool renderIntoTexture, bool hdr, int32_t antiAliasing)
{
    if (!HasFilters() && !renderIntoTexture)
        return;
    if (!CanUseImageFilters())
    {
        if (!g_UnsupportedReported)
        {
            g_UnsupportedReported = true;
            ErrorString(kImageFiltersUnsupportedError);
        }
        // Run makes the same support check and returns early, so it does not go on to use textures
        // that were not made here.
        return;
    }
    // Of the two textures this one is asked for with depth, because the scene is rendered into it;
    // filters writing elsewhere can borrow that depth.
    m_SceneTexture = GetImageFilterTexture(true, hdr, antiAliasing);
    bool afterOpaqueHDR = hdr;
    for (const ImageFilter& filter : m_OpaqueFilters)
    {
        // One converting filter anywhere in the opaque list is enough, because this texture
        // receives the output of the whole list.
        if (filter.transformsToLDR)
            afterOpaqueHDR = false;
    }
    m_AfterOpaqueTexture = GetImageFilterTexture(false, afterOpaqueHDR, antiAliasing);
}

RenderTexture* ImageFilterChain::GetTargetAfterOpaque(bool renderIntoTexture, bool screenComposite) const
{
    // This is the choice Run makes for the opaque destination and the final source, so the three
    // conditions have to change together. With one opaque and one final filter and no render into
    // a texture, the answer is the after-opaque texture; with screenComposite set it is the scene
    // texture.
    if (m_OpaqueFilters.empty() || (m_FinalFilters.empty() && !renderIntoTexture) ||
        (!renderIntoTexture && screenComposite))
        return m_SceneTexture;
    return m_AfterOpaqueTexture;
}

void ImageFilterChain::SwitchToLDRTexture(RenderTexture*& spare)
{
    if (spare == nullptr)
        return;
    // Taken while the old texture is still held, so the pool cannot hand the same one back. The
    // members are redirected before the release so that neither keeps pointing at a texture that
    // has gone back.
    RenderTexture* fresh = GetImageFilterTexture(false, false, 1);
    if (m_SceneTexture == spare)
        m_SceneTexture = fresh;
    if (m_AfterOpaqueTexture == spare)
        m_AfterOpaqueTexture = fresh;
    ReleaseToPool(spare);
    spare = fresh;
}

void ImageFilterChain::ReleaseTexture(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    // Clearing the members first keeps the end of the final run from releasing the same texture a
    // second time.
    if (m_SceneTexture == texture)
        m_SceneTexture = nullptr;
    if (m_AfterOpaqueTexture == texture)
        m_AfterOpaqueTexture = nullptr;
    ReleaseToPool(texture);
}

void ImageFilterChain::Run(RenderTexture* finalTarget, bool renderIntoTexture, bool afterOpaque, bool screenComposite,
                           bool hdr)
{
    if (!CanUseImageFilters())
        return;
    // Stands as the result if the run draws nothing; it is replaced further down once a filter
    // list or a copy has been processed.
    m_ResultTarget = RenderTexture::GetActive(0);

    RenderTexture* source;
    RenderTexture* destination;
    if (afterOpaque)
    {
        source = m_SceneTexture;
        destination = (renderIntoTexture || (!m_FinalFilters.empty() && !screenComposite)) ? m_AfterOpaqueTexture
                                                                                           : finalTarget;
    }
    else
    {
        // Mirrors the destination choice of the opaque run: what that run wrote to the
        // after-opaque texture is what this one has to read.
        const bool readAfterOpaque =
            !m_OpaqueFilters.empty() && (renderIntoTexture || (!m_FinalFilters.empty() && !screenComposite));
        source = readAfterOpaque ? m_AfterOpaqueTexture : m_SceneTexture;
        destination = finalTarget;
    }

    const FilterRunState saved = g_Run;
    g_Run.inCallback = false;
    g_Run.source = source;
    g_Run.destination = destination;

    // Filters added or removed by a callback take effect at the next run.
    dynamic_array<ImageFilter> filters(afterOpaque ? m_OpaqueFilters : m_FinalFilters, kMemTempAlloc);
    GfxDevice& device = GetGfxDevice();
    // The textures this run takes from the pool; whatever the chain does not keep goes
    // back at the end, however the ping-pong left them.
    dynamic_array<RenderTexture*> made(kMemTempAlloc);
    // Removes a texture from the release list once it has gone back to the pool by another route,
    // so the clean-up does not release it twice.
    auto forget = [&made](RenderTexture* texture)
    {
        for (size_t k = 0; k < made.size(); ++k)
        {
            if (made[k] == texture)
            {
                made.erase(made.begin() + k);
                return;
            }
        }
    };
    RenderTexture* current = source;
    RenderTexture* spare = nullptr;
    bool hdrNow = hdr;
    // Without a conversion, three filters starting from S go S to T, T to S, S to destination: the
    // texture just read becomes the next spare, so one extra texture serves a list of any length.
    // The source's contents may therefore be overwritten during the run.
    for (size_t i = 0; i < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        RenderTexture* target;
        if (i + 1 == filters.size())
        {
            target = destination;
        }
        else
        {
            if (filter.transformsToLDR && hdrNow)
            {
                // A null spare is left alone by the switch; with hdrNow false, the allocation
                // below then makes an LDR texture.
                RenderTexture* old = spare;
                SwitchToLDRTexture(spare);
                if (spare != old)
                {
                    forget(old);
                    if (spare != nullptr)
                        made.push_back(spare);
                }
                hdrNow = false;
            }
            if (spare == nullptr)
            {
                spare = GetImageFilterTexture(false, hdrNow, 1);
                if (spare != nullptr)
                    made.push_back(spare);
            }
            target = spare;
        }

        // A component destroyed without unregistering its filter is skipped.
        Object* component = FindComponent(filter.componentInstanceID);
        g_Run.inCallback = true;
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
        if (component != nullptr && filter.callback != nullptr && GetBlitTargetSurfaces(target, color, depth))
        {
            if (color != nullptr && !color->backBuffer)
                device.DiscardContents(color);
            if (depth != nullptr)
            {
                // Depth that belongs to the texture being read, or to the back buffer, has its
                // state reset and is not discarded, because its contents may still be needed after
                // this filter.
                const bool sourceDepth = current != nullptr && depth == current->GetDepthSurface();
                if (sourceDepth || depth == device.GetBackBufferDepthSurface())
                    device.ResetSurfaceContentState(depth);
                else
                    device.DiscardContents(depth);
            }
            filter.callback(*component, current, target);
        }
        g_Run.inCallback = false;

        bool released = false;
        // After a conversion the texture just read is given back and not kept as the spare, so the
        // next filter that needs one gets a new LDR texture. For an HDR list A, B, C with B
        // converting, A's output is released once B has read it and C reads B's LDR output.
        if (filter.transformsToLDR && hdr && current != nullptr && !hdrNow)
        {
            forget(current);
            ReleaseTexture(current);
            released = true;
        }
        if (!released && current != nullptr)
            RenderTexture::SetVerticalTexelSizeSign(current, true);
        spare = released ? nullptr : current;
        current = target;
    }

    bool blitted = false;
    // Without final filters nothing would move the scene out of the intermediate texture, so it is
    // copied to the target here. The opaque run needs no such copy.
    if (renderIntoTexture && !afterOpaque && filters.empty())
    {
        if (finalTarget == nullptr)
        {
            if (RenderSurfaceBase* backDepth = device.GetBackBufferDepthSurface())
                backDepth->loadAction = kRenderBufferClear;
        }
        Graphics::BlitCopy(source, finalTarget);
        blitted = true;
    }

    if (g_Run.source != nullptr && g_Run.destination != nullptr && g_Run.source->GetDepthSurface() != nullptr)
    {
        RenderSurfaceBase* sourceDepth = g_Run.source->GetDepthSurface();
        RenderSurfaceBase* activeDepth = device.GetActiveRenderDepthSurface();
        const int32_t width = activeDepth != nullptr ? activeDepth->width : 0;
        const int32_t height = activeDepth != nullptr ? activeDepth->height : 0;
        const int32_t samples = activeDepth != nullptr ? activeDepth->samples : 1;
        // Puts the source's depth back next to the active colour, so later drawing can test
        // against the scene's depth. This needs equal size and sample count; a missing active
        // depth counts as 0 by 0 and so does not match a source with a real size.
        if (activeDepth != sourceDepth && width == sourceDepth->width && height == sourceDepth->height &&
            samples == sourceDepth->samples)
        {
            RenderSurfaceBase* color = device.GetActiveRenderColorSurface(0);
            RenderTexture* owner = g_Run.destination;
            RenderTexture::SetActiveSurfaces(1, &color, sourceDepth, &owner, 0, -1, 0);
        }
    }

    if (!filters.empty() || blitted)
        m_ResultTarget = destination;

    for (RenderTexture* texture : made)
    {
        // The two member textures are skipped because the final run may still need them. A switch
        // to LDR can have made one of these textures a member.
        if (texture != m_SceneTexture && texture != m_AfterOpaqueTexture && texture != destination)
            ReleaseToPool(texture);
    }

    if (!afterOpaque)
    {
        // The after-opaque texture is about to return to the pool, so it must not remain as the
        // result target.
        if (m_AfterOpaqueTexture != nullptr && m_AfterOpaqueTexture == m_ResultTarget)
            m_ResultTarget = nullptr;
        ReleaseToPool(m_SceneTexture);
        // Guards against a double release should both members point at the same texture.
        if (m_AfterOpaqueTexture != m_SceneTexture)
            ReleaseToPool(m_AfterOpaqueTexture);
        m_SceneTexture = nullptr;
        m_AfterOpaqueTexture = nullptr;
    }
    // Restores the state of an enclosing run, whose callback may go on blitting after this one
    // returns.
    g_Run = saved;
}

// Blit -----------------------------------------------------------------------------------------

bool GetBlitTargetSurfaces(RenderTexture* texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
{
    // A null texture stands for the back buffer and cannot fail. For a real texture, false means
    // it could not be created, and color and depth are then left as the caller set them.
    if (texture == nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        return true;
    }
    if (!texture->IsCreated() && !texture->Create())
        return false;
    RenderTexture* source = g_Run.source;
    // A filter writing to the run's destination gets the source's depth in place of the
    // destination's own, provided both have the same width and height. Other targets, and blits
    // outside a callback, use their own depth.
    if (g_Run.inCallback && source != nullptr && texture == g_Run.destination &&
        texture->GetWidth() == source->GetWidth() && texture->GetHeight() == source->GetHeight())
    {
        if (!source->IsCreated())
            source->Create();
        color = texture->GetColorSurface();
        depth = source->GetDepthSurface();
        return true;
    }
    color = texture->GetColorSurface();
    depth = texture->GetDepthSurface();
    return true;
}

void SetBlitTarget(RenderTexture* texture, uint32_t flags, int32_t cubeFace)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetBlitTargetSurfaces(texture, color, depth);
    RenderTexture::SetActiveSurfaces(1, &color, depth, &texture, 0, cubeFace, flags);
}

Material* GetBlitCopyMaterial()
{
    if (g_BlitCopyMaterial != nullptr)
        return g_BlitCopyMaterial;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    if (shader == nullptr)
    {
        // The failure is not remembered, so later calls look for the shader again and log again
        // until it is found.
        ErrorString(kBlitShaderMissingError);
        return nullptr;
    }
    g_BlitCopyMaterial = Material::CreateMaterial(shader, 61);
    return g_BlitCopyMaterial;
}

void CleanupBlitCopyMaterial()
{
    g_BlitCopyMaterial = nullptr;
}

namespace Graphics
{
void Blit(Texture* source, RenderTexture* destination, Material* material, int32_t pass, bool setTarget,
          int32_t cubeFace, const Vector2f& scale, const Vector2f& offset)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* active = RenderTexture::GetActive(0);
    const bool msaa = active != nullptr && active->GetAntiAliasing() > 1;
    // With setTarget false the quad goes to whatever target is bound and destination is ignored,
    // unless the active texture is multisampled; then the destination is bound regardless.
    if (msaa || setTarget)
        SetBlitTarget(destination, msaa ? 2u : 0u, cubeFace);

    bool flip = false;
    float u = 1.0f;
    float v = 1.0f;
    bool mainTexSet = false;
    if (source != nullptr)
    {
        if (material->HasProperty(kPropertyMainTex))
        {
            material->SetTexture(kPropertyMainTex, source);
            material->SetTextureScaleOffset(kPropertyMainTex, scale, offset);
            mainTexSet = true;
        }
        flip = source->GetTexelSizeY() < 0.0f;
        // The image may fill just part of its allocated surface, so the quad's texture coordinates
        // stop at the used part: 200 data columns in a surface 256 wide give u = 0.78125. The size
        // checks rule out a division by zero.
        if (source->GetLightmapFormat() == 6 && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
        {
            u = static_cast<float>(source->GetDataWidth()) / static_cast<float>(source->GetGLWidth());
            v = static_cast<float>(source->GetDataHeight()) / static_cast<float>(source->GetGLHeight());
        }
    }

    {
        DeviceMVPMatricesState savedMatrices(device);
        LoadUnitOrthoMatrix(0, device, -1.0f, 100.0f);
        const int32_t passCount = material->GetPassCount();
        ShaderPassContext& context = *g_ShaderPassContext;
        // A pass of -1 draws every pass in order, each over the last. Other values must lie in 0
        // to passCount - 1, otherwise nothing is drawn and an error is logged.
        if (pass == -1)
        {
            for (int32_t p = 0; p < passCount; ++p)
            {
                const VertexChannelBindings channels = material->SetPass(p, context, 0);
                DrawUnitQuad(device, &channels, flip, u, v);
            }
        }
        else if (pass >= 0 && pass < passCount)
        {
            const VertexChannelBindings channels = material->SetPass(pass, context, 0);
            DrawUnitQuad(device, &channels, flip, u, v);
        }
        else
        {
            char message[512];
            std::snprintf(message, sizeof(message), kBlitInvalidPassErrorFormat, pass, material->GetName(), passCount);
            ErrorString(message);
        }
    }
    // Leaves the material without a main texture, so it does not hold on to the source. A texture
    // it had there before the blit is not put back.
    if (mainTexSet)
        material->SetTexture(kPropertyMainTex, nullptr);
}

void BlitCopy(Texture* source, RenderTexture* destination)
{
    // With a null source and a real destination the copy shader is bypassed, and pixels are
    // grabbed from the current render target into the destination below.
    if (source != nullptr || destination == nullptr)
    {
        if (Material* copy = GetBlitCopyMaterial())
            Blit(source, destination, copy, -1, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        return;
    }
    Rectf rect(0.0f, 0.0f, static_cast<float>(destination->GetGLWidth()),
               static_cast<float>(destination->GetGLHeight()));
    // The current camera's target rectangle takes precedence over the destination's full size, so
    // a grab during a camera's render covers that camera's area.
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        if (Camera* camera = manager->GetCurrentCamera())
            rect = camera->GetRenderTargetRect();
    }
    const RectInt pixels = AdjustRectForTarget(GetGfxDevice(), RoundRectToRectInt(rect));
    RenderTexture::GrabPixels(destination, pixels.x, pixels.y, pixels.width, pixels.height);
}
} // namespace Graphics
