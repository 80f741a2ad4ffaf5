/*
 * Applies one shader pass to the device and keeps the screen copies that grab passes make. A
 * normal pass goes to its state block, while a grab pass copies the screen through the installed
 * hooks and publishes the texture in the context's properties for later passes. The copies live in
 * one shared record until they are released or forgotten. Hooks have to be set before the first
 * grab, since a grab without them ends with no texture. A further method hashes the parameter
 * values a pass would use, without applying it.
 */
#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/MurmurHash.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"

namespace
{
GrabPassHooks g_GrabHooks;

struct NamedGrabTexture
{
    FastPropertyName name;
    // Null when the temporary could not be taken; the entry then stays listed and the next grab of
    // that name tries again.
    Texture* texture;
};

// The frame's grab textures, until the render loop releases its temporaries.
struct GrabTextures
{
    Texture* defaultTexture = nullptr;
    dynamic_array<NamedGrabTexture> named{kMemDynamicArray};
};

GrabTextures& Grabs()
{
    static GrabTextures s_Grabs;
    return s_Grabs;
}

FastPropertyName GrabTextureName()
{
    return GetPropertyNameID("_GrabTexture");
}

// Returns null without a hook or when the hook has no texture to give, so callers test the result.
// A texture taken here goes back through Release.
Texture* TakeTemporary(int32_t width, int32_t height, bool hdr)
{
    if (g_GrabHooks.getTemporaryTexture == nullptr)
        return nullptr;
    // The pool's stand-ins for the device's default and default HDR formats.
    const int32_t format = hdr ? 9 : 7;
    Texture* texture = g_GrabHooks.getTemporaryTexture(width, height, 2, format, 0, 1);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

void Release(Texture* texture)
{
    if (texture != nullptr && g_GrabHooks.releaseTemporaryTexture != nullptr)
        g_GrabHooks.releaseTemporaryTexture(texture);
}

void CopyScreenInto(Texture* texture, const GrabPassCamera& camera)
{
    const RectT<int32_t> rect(static_cast<int32_t>(std::lround(camera.viewportRect.x)),
                              static_cast<int32_t>(std::lround(camera.viewportRect.y)),
                              static_cast<int32_t>(std::lround(camera.viewportRect.width)),
                              static_cast<int32_t>(std::lround(camera.viewportRect.height)));
    if (g_GrabHooks.grabPixels != nullptr)
        g_GrabHooks.grabPixels(texture, rect);
    // The copy is upside down relative to a texture the engine rendered: shaders read it
    // with a negative vertical texel size.
    texture->SetTexelSize(texture->GetTexelSizeX(), -std::fabs(texture->GetTexelSizeY()));
}

void Publish(Texture* texture, FastPropertyName name, bool isDefault, ShaderPassContext& context)
{
    texture->SetFilterMode(1);
    if (isDefault)
        context.properties.SetTextureWithScaleOffset(name, texture, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    else
        context.properties.SetTexture(name, texture);
}
} // namespace

void SetGrabPassHooks(const GrabPassHooks& hooks)
{
    g_GrabHooks = hooks;
}

const GrabPassHooks& GetGrabPassHooks()
{
    return g_GrabHooks;
}

Texture* GetDefaultGrabTexture()
{
    return Grabs().defaultTexture;
}

size_t GetNamedGrabTextureCount()
{
    return Grabs().named.size();
}

void GrabScreen(FastPropertyName name, ShaderPassContext& context)
{
    GrabPassCamera camera;
    if (g_GrabHooks.getCurrentCamera == nullptr || !g_GrabHooks.getCurrentCamera(camera))
        return;
    int32_t width = 0;
    int32_t height = 0;
    // Without an active render texture the camera's size is used, rounded by adding a half: 1279.6
    // becomes 1280.1 and is cut to 1280.
    if (g_GrabHooks.getActiveRenderTextureSize == nullptr ||
        !g_GrabHooks.getActiveRenderTextureSize(width, height))
    {
        width = static_cast<int32_t>(camera.pixelRect.width + 0.5f);
        height = static_cast<int32_t>(camera.pixelRect.height + 0.5f);
    }
    GrabTextures& grabs = Grabs();
    if (name.IsValid())
    {
        for (const NamedGrabTexture& entry : grabs.named)
        {
            if (entry.name == name && entry.texture != nullptr)
            {
                // One copy per name and frame: later passes read the first one.
                Publish(entry.texture, name, false, context);
                return;
            }
        }
        Texture* texture = TakeTemporary(width, height, camera.hdr);
        bool listed = false;
        // Fills an entry left without a texture by an earlier try, so that a name is listed at
        // most once.
        for (NamedGrabTexture& entry : grabs.named)
        {
            if (entry.name == name)
            {
                entry.texture = texture;
                listed = true;
            }
        }
        if (!listed)
            grabs.named.push_back(NamedGrabTexture{name, texture});
        if (texture == nullptr)
            return;
        CopyScreenInto(texture, camera);
        Publish(texture, name, false, context);
        return;
    }
    // An unnamed grab copies the screen again on each call, so the previous texture is given back
    // first. If no new one can be taken, the pointer is null and does not refer to a released
    // texture.
    Release(grabs.defaultTexture);
    grabs.defaultTexture = TakeTemporary(width, height, camera.hdr);
    if (grabs.defaultTexture == nullptr)
        return;
    CopyScreenInto(grabs.defaultTexture, camera);
    Publish(grabs.defaultTexture, GrabTextureName(), true, context);
}

void ReleaseGrabTextures()
{
    GrabTextures& grabs = Grabs();
    Release(grabs.defaultTexture);
    grabs.defaultTexture = nullptr;
    for (const NamedGrabTexture& entry : grabs.named)
        Release(entry.texture);
    // Entries left here would make the next frame's grabs return early with a released texture.
    grabs.named.clear();
}

void ResetGrabTextures()
{
    GrabTextures& grabs = Grabs();
    grabs.defaultTexture = nullptr;
    grabs.named.clear();
}

namespace Vantrel
{
// Null is also the normal answer for a grab pass, which has no vertex bindings, so callers cannot
// read it as failure.
const VertexChannelBindings* Pass::ApplyPass(int32_t propertyHash, const ShaderPropertySheet& material,
                                             ShaderPassContext& context, Shader* shader)
{
    if (type == kTypeNormal)
        return state.Apply(propertyHash, material, context, shader, this);
    if (type == kTypeGrab)
        GrabScreen(grabTextureName, context);
    return nullptr;
}

// Starts the hashed bytes with the pass address and the keyword bits, then appends the prepared
// values of each stage in slot order. The address separates two passes with equal values, and
// makes the hash meaningful only while this pass object lives.
uint32_t Pass::ComputeParameterHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet& material,
                                    const ShaderPropertySheet& globals, Shader* shader)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const uint64_t identity = reinterpret_cast<uintptr_t>(this);
    buffer.resize_uninitialized(sizeof(identity) + sizeof(keywords.bits));
    std::memcpy(buffer.data(), &identity, sizeof(identity));
    std::memcpy(buffer.data() + sizeof(identity), keywords.bits, sizeof(keywords.bits));
    const BuiltinShaderParamValues* builtins = HasGfxDevice() ? &GetGfxDevice().GetBuiltinParamValues() : nullptr;
    static const BuiltinShaderParamValues s_EmptyBuiltins;
    for (int32_t slot = 0; slot < PassState::kSlotCount; ++slot)
    {
        Program* program = state.GetProgram(slot);
        if (program == nullptr)
            continue;
        ShaderKeywordSet matched;
        int32_t status = kSubProgramFound;
        SubProgram* subProgram = program->FindSubProgram(shader, this, keywords, matched, status);
        if (subProgram == nullptr)
            continue;
        bool usedPerDrawTexture = false;
        // PrepareValues gets no global sheet as an argument, so the scope has to be alive during
        // the call.
        ShaderGlobalSheetScope globalScope(&globals);
        // The current size is passed as the start offset, so each stage's values follow the bytes
        // already there.
        subProgram->GetParameters().PrepareValues(material, builtins != nullptr ? *builtins : s_EmptyBuiltins,
                                                  buffer, static_cast<int32_t>(buffer.size()), nullptr,
                                                  usedPerDrawTexture);
    }
    return MurmurHash2A(buffer.data(), buffer.size(), 0x9747B28Cu);
}
} // namespace Vantrel
