/*
 * Creates, binds and releases the device surfaces behind render textures. Create checks the
 * settings against the device's capabilities and makes the colour, resolve and depth surfaces;
 * from then on most setters refuse changes until the surfaces are released. SetActive creates on
 * demand and hands over to SetActiveSurfaces, which fills in the back buffer for missing surfaces,
 * resolves multisampled targets that are being left and then switches the device. A map from
 * surface to owning texture leads from what the device has bound back to the texture, so Create
 * and DestroySurfaces must keep it in step.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
// Each entry is optional; the code tests a pointer for null before calling it.
RenderTextureHooks g_RenderTextureHooks;
// The cube face of the last activation, which command buffers put back after they ran.
int32_t g_ActiveCubeFace = -1;

// Bytes per pixel of each render-texture format, for memory accounting only.
constexpr int32_t kColorBytesPerPixel[kRTFormatLast + 1] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8,
                                                            16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
// Indexed by depth format. The 24-bit format is counted as 4 bytes a sample.
constexpr int32_t kDepthBytesPerSample[3] = {0, 2, 4};

constexpr int32_t kColorFormatCount = kRTFormatLast + 1;
// The caps' sample-count entries: colour formats, the same in sRGB, then depth formats.
constexpr int32_t kSampleEntrySRGB = kColorFormatCount;
constexpr int32_t kSampleEntryDepth = 2 * kColorFormatCount;
// Bit 11 of the back buffer's flags: the device wants the projection flipped for it.
constexpr int32_t kBackBufferInvertProjection = 1 << 11;

struct SurfacePointerHash
{
    size_t operator()(const RenderSurfaceBase* key) const
    {
        // An odd multiplier is invertible modulo 2^64, so with a 64-bit size_t two different
        // addresses never share a full hash value.
        return static_cast<size_t>(reinterpret_cast<uintptr_t>(key) * 0x106689d45497fdb5ull);
    }
};
typedef DenseHashMap<const RenderSurfaceBase*, RenderTexture*, SurfacePointerHash> RenderTextureSurfaceMap;
// Holds plain pointers and owns neither side. An entry has to go before its surface is destroyed,
// or a later lookup would return a stale owner.
RenderTextureSurfaceMap* g_SurfaceMap = nullptr;
// Sum of the m_RegisteredMemorySize values of all textures that have surfaces at the moment.
int64_t g_CreatedBytes = 0;

void CreateSurfaceMap()
{
    if (g_SurfaceMap != nullptr)
        return;
    g_SurfaceMap = TALVO_NEW(RenderTextureSurfaceMap, kMemTexture)(32, kMemTexture);
    // The table marks free and erased slots with these two keys, so both must be set before the
    // first insertion. Neither value is a multiple of the surface's alignment, so no real surface
    // can have it as its address.
    g_SurfaceMap->SetEmptyKey(reinterpret_cast<const RenderSurfaceBase*>(intptr_t(-1)));
    g_SurfaceMap->SetDeletedKey(reinterpret_cast<const RenderSurfaceBase*>(intptr_t(-2)));
}

void AddToSurfaceMap(const RenderSurfaceBase* surface, RenderTexture* owner)
{
    // Makes the map if InitializeClass has not run yet or CleanupClass has already deleted it.
    CreateSurfaceMap();
    if (surface != nullptr)
        g_SurfaceMap->insert_or_assign(surface, owner);
}

void RemoveFromSurfaceMap(const RenderSurfaceBase* surface)
{
    if (g_SurfaceMap == nullptr || surface == nullptr)
        return;
    // A surface may be absent from the map: when Create fails halfway, DestroySurfaces runs before
    // anything was added.
    auto it = g_SurfaceMap->find(surface);
    if (it != g_SurfaceMap->end())
        g_SurfaceMap->erase(it);
}

bool IsValidAntiAliasing(int32_t samples)
{
    return samples == 1 || samples == 2 || samples == 4 || samples == 8;
}

int32_t ResolveColorFormat(const GfxDevice& device, int32_t format)
{
    // The two default formats are placeholders that the device turns into real ones; other values
    // pass through unchanged.
    if (format == kRTFormatDefaultHDR)
        return device.GetDefaultHDRRTFormat();
    if (format == kRTFormatDefault)
        return device.GetDefaultRTFormat();
    return format;
}

bool IsDepthOrShadowmapFormat(int32_t format)
{
    return format == kRTFormatDepth || format == kRTFormatShadowmap;
}

bool SampleCountAllowed(int32_t mask, int32_t samples)
{
    // Bit n of the mask allows n samples: 0x16 has bits 1, 2 and 4 set, so it allows 1, 2 and 4
    // samples and refuses 8. The upper bound keeps the shift inside the 32-bit word.
    return samples < 31 && ((static_cast<uint32_t>(mask) >> samples) & 1u) != 0;
}

bool IsOpenGLRenderer(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// A surface that came back with the no-storage mark although it was not asked for:
// the device could not make it.
bool SurfaceFailed(const RenderSurfaceBase* surface, int32_t requestedFlags)
{
    // No surface at all counts as a failure, even if the caller asked for one without storage.
    if (surface == nullptr)
        return true;
    return (surface->flags & kSurfaceCreateNeverUsed) != 0 && (requestedFlags & kSurfaceCreateNeverUsed) == 0;
}

int32_t ScreenSide(int32_t (*side)())
{
    // A missing hook gives 0, so the screen rectangle is then empty.
    return side != nullptr ? side() : 0;
}
} // namespace

void SetRenderTextureHooks(const RenderTextureHooks& hooks)
{
    g_RenderTextureHooks = hooks;
}

const RenderTextureHooks& GetRenderTextureHooks()
{
    return g_RenderTextureHooks;
}

RectInt GetScreenRectForRenderTextures()
{
    return RectInt(0, 0, ScreenSide(g_RenderTextureHooks.screenWidth), ScreenSide(g_RenderTextureHooks.screenHeight));
}

// Stored form ---------------------------------------------------------------------------------

template <class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A render texture refers to no other object.
    if constexpr (TransferFunction::IsRemapping())
        return;
    // Dimension and volume depth are not stored, so reading leaves those two fields as they were,
    // which for a new object means 2D and a depth of 1.
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    // The three bools before this take single bytes; aligning puts the settings that follow on a
    // proper boundary.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

RenderTexture::ListLink RenderTexture::s_List;

// Lifetime ------------------------------------------------------------------------------------

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(256), m_Height(256), m_AntiAliasing(1), m_VolumeDepth(1), m_ColorFormat(0),
      m_DepthFormat(kDepthFormat24), m_Dimension(kTexDim2D), m_ShadowSamplingMode(2), m_MipMap(false),
      m_GenerateMips(true), m_SRGB(false), m_CreatedFromScript(false), m_DepthSurfaceFlag(false),
      m_InvertProjection(true), m_SecondaryTexID(CreateTextureIDForTexture()), m_ColorSurface(nullptr),
      m_ResolvedColorSurface(nullptr), m_DepthSurface(nullptr), m_RegisteredMemorySize(0),
      m_SecondaryTextureUsed(false)
{
    // The list strings together links, not textures, so each link has to lead back to its owner.
    m_ListLink.owner = this;
    m_TextureSettings.m_WrapMode = 1;
}

RenderTexture::~RenderTexture()
{
    // Normally PrepareForDestroy has done this; an object deleted without it must not
    // leave surfaces on the device or a dangling link in the list.
    if (IsCreated())
        DestroySurfaces();
    Unlink();
    FreeTextureIDOfTexture(m_SecondaryTexID);
}

void RenderTexture::InitializeClass()
{
    CreateSurfaceMap();
}

void RenderTexture::CleanupClass()
{
    // Safe to run twice. Afterwards the lookup and removal functions treat the null map as an
    // empty one, so textures destroyed later still work.
    if (g_SurfaceMap == nullptr)
        return;
    TALVO_DELETE(g_SurfaceMap, kMemTexture);
    g_SurfaceMap = nullptr;
}

void RenderTexture::Unlink()
{
    m_ListLink.previous->next = m_ListLink.next;
    m_ListLink.next->previous = m_ListLink.previous;
    // A link that is in no list points at itself, which makes a second Unlink harmless.
    // PrepareForDestroy and the destructor both rely on this.
    m_ListLink.previous = m_ListLink.next = &m_ListLink;
}

void RenderTexture::LinkFront()
{
    // Unlinking first means that a texture awakened twice moves to the front instead of breaking
    // the list around its old place.
    Unlink();
    m_ListLink.next = s_List.next;
    m_ListLink.previous = &s_List;
    s_List.next->previous = &m_ListLink;
    s_List.next = &m_ListLink;
}

// The surfaces go first, while the texture is still in the list and the map, so the hook sees a
// texture that holds none. The secondary ID is only unregistered here; the destructor frees it.
void RenderTexture::PrepareForDestroy()
{
    Release();
    if (g_RenderTextureHooks.onRenderTextureDestroyed != nullptr)
        g_RenderTextureHooks.onRenderTextureDestroyed(*this);
    Unlink();
    UnregisterTextureID(m_SecondaryTexID);
    Texture::PrepareForDestroy();
}

// Brings loaded or default fields into the ranges that Create and the size calculations expect.
// Sizes and depth rise to at least 1, while a sample count such as 3 passes the clamp and is
// settled later in Create.
void RenderTexture::AwakeAfterLoad(int32_t)
{
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    // Stored data may name any value; only the three depth formats exist.
    m_DepthFormat = std::clamp(m_DepthFormat, static_cast<int32_t>(kDepthFormatNone),
                               static_cast<int32_t>(kDepthFormat24));
    // Has to come before UpdateTexelSizeAndMipCount below, which derives the mip count from this
    // flag.
    if (IsDepthOrShadowmapFormat(m_ColorFormat))
        m_MipMap = false;
    // The faces of a cube are square, so the width decides and a differing height is dropped.
    if (m_Dimension == kTexDimCube)
        m_Height = m_Width;
    const bool powerOfTwo = IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height);
    // Wrap mode 0 is kept only for power-of-two sizes of formats that are neither depth nor shadow
    // map.
    if ((!powerOfTwo && m_TextureSettings.m_WrapMode == 0) || IsDepthOrShadowmapFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = 1;
    // From here on ForEach, and with it ReleaseAll, can reach the texture.
    LinkFront();
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mipMap)
{
    m_MipCount = 1;
    // A zero side would divide by zero, so the old texel size stays and the mip count remains 1.
    if (m_Width == 0 || m_Height == 0)
        return;
    // A 256 by 64 texture gets 1/256 and 1/64. Both come out positive for positive sizes, which
    // undoes a negative sign set by SetVerticalTexelSizeSign.
    SetTexelSize(1.0f / static_cast<float>(m_Width), 1.0f / static_cast<float>(m_Height));
    if (mipMap)
        m_MipCount = CalculateMipMapCount(m_Width, m_Height, 1);
}

bool RenderTexture::IsNativeDepth() const
{
    // True when the depth surface itself is what gets sampled. Without the matching capability the
    // same formats are treated as colour formats by Create and by the size calculation.
    const GraphicsCaps& caps = GetGraphicsCaps();
    return (m_ColorFormat == kRTFormatDepth && caps.hasDepthTextures) ||
           (m_ColorFormat == kRTFormatShadowmap && caps.hasShadowMaps);
}

int64_t RenderTexture::GetMemoryUsage() const
{
    // Widened to 64 bits before multiplying, since the size can already be the largest 32-bit
    // value. The count is the requested one, not the one Create may have lowered it to.
    return static_cast<int64_t>(m_AntiAliasing) * GetRenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth,
                                                                             m_ColorFormat, m_DepthFormat,
                                                                             m_Dimension, m_MipMap);
}

// Estimates the bytes for one sample per pixel. A 256 by 256 2D texture with 4-byte colour, mips
// and 24-bit depth has 65536 pixels: 262144 colour bytes, 87381 more for the mips and 262144 for
// depth, 611669 in all. Depth is counted once, whatever the number of faces or slices.
int32_t GetRenderTextureMemorySize(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat,
                                   int32_t depthFormat, int32_t dimension, bool mipMap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool nativeDepth = (colorFormat == kRTFormatDepth && caps.hasDepthTextures) ||
                             (colorFormat == kRTFormatShadowmap && caps.hasShadowMaps);
    // Stays 0 for a native depth texture, whose storage is all in the depth part, and for a format
    // outside the table.
    int64_t bytesPerPixel = 0;
    if (!nativeDepth && colorFormat >= 0 && colorFormat <= kRTFormatLast)
        bytesPerPixel = kColorBytesPerPixel[colorFormat];
    // Sizes read from stored data can be anything: every step saturates instead of wrapping.
    const auto saturatingProduct = [](int64_t a, int64_t b)
    {
        int64_t product = 0;
        return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<int64_t>::max() : product;
    };
    // Negative sides count as 0. Two sides below 2^31 multiply to less than 2^62, so this product
    // cannot overflow.
    const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    int64_t colorBytes = saturatingProduct(bytesPerPixel, pixels);
    if (dimension == kTexDimCube)
        colorBytes = saturatingProduct(colorBytes, 6);
    else if (dimension == kTexDim3D)
        colorBytes = saturatingProduct(colorBytes, std::max(volumeDepth, 1));
    if (mipMap && caps.hasMipMapRenderTextures)
    {
        // A full mip chain adds 1/4 + 1/16 + ..., close to a third. Capping at half the range
        // first leaves room for that third.
        colorBytes = std::min(colorBytes, std::numeric_limits<int64_t>::max() / 2);
        colorBytes += colorBytes / 3;
    }
    const int64_t depthBytes =
        depthFormat >= kDepthFormatNone && depthFormat <= kDepthFormat24 ? kDepthBytesPerSample[depthFormat] : 0;
    // Each part is capped at half the 64-bit range, so the sum cannot overflow; the return then
    // limits it to 32 bits.
    const int64_t total = std::min(colorBytes, std::numeric_limits<int64_t>::max() / 2) +
                          std::min(saturatingProduct(pixels, depthBytes), std::numeric_limits<int64_t>::max() / 2);
    return static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

// Goes through checks, choice of mips and samples, distribution of texture IDs, surface creation
// and registration, in that order. The checks come before any surface is made, so a refusal there
// has none to clean up, though the size may already have been halved. A texture that already
// exists returns true untouched.
bool RenderTexture::Create()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderTextures || !HasGfxDevice())
        return false;
    if (IsCreated())
        return true;
    GfxDevice& device = GetGfxDevice();
    Release();

    if (m_Width < 1 || m_Height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", GetInstanceID());
        return false;
    }
    if (m_Dimension == kTexDimCube &&
        (!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height) || m_Width != m_Height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height",
                          GetInstanceID());
        return false;
    }
    // Halves until the device accepts the size: 8192 by 2048 becomes 4096 by 1024 where the limit
    // is 4096. Other than power-of-two sizes are refused rather than scaled. The smaller size is
    // written to the members, so the texture reports what it really has.
    while (!device.IsRenderTargetSizeSupported(m_Width, m_Height))
    {
        // A device that refuses even the smallest size would halve forever.
        const bool smallest = m_Width <= 4 && m_Height <= 4;
        if (!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height) || smallest)
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", GetInstanceID());
            return false;
        }
        if (caps.maxRenderTextureSize <= 3)
        {
            ErrorStringObject("RenderTexture.Create failed: maxRenderTextureSize is too small", GetInstanceID());
            return false;
        }
        // Each side stops at 4, so 8192 by 4 becomes 4096 by 4 and the shape may change.
        m_Width = std::max(m_Width / 2, 4);
        m_Height = std::max(m_Height / 2, 4);
    }
    // Stored data can name a format past the table.
    if (m_ColorFormat < 0 || m_ColorFormat > kRTFormatLast || caps.supportsRenderTextureFormat[m_ColorFormat] == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: format unsupported.", GetInstanceID());
        return false;
    }
    const bool powerOfTwo = IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height);
    if (!powerOfTwo && caps.npotRenderTextureSupport == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: non-power-of-two sizes not supported.", GetInstanceID());
        return false;
    }
    const bool cube = m_Dimension == kTexDimCube;
    const bool volume = m_Dimension == kTexDim3D;
    if (cube && (!caps.hasCubeRenderTextures || IsDepthOrShadowmapFormat(m_ColorFormat)))
    {
        ErrorStringObject("RenderTexture.Create failed: cubemap not supported.", GetInstanceID());
        return false;
    }
    if (volume && (!caps.has3DTextures || !caps.has3DRenderTextures))
    {
        ErrorStringObject("RenderTexture.Create failed: volume texture not supported.", GetInstanceID());
        return false;
    }

    const bool nativeDepth = IsNativeDepth();
    // The depth surface is the whole content of such a texture, so without depth bits there would
    // be nothing to render into or sample.
    if (nativeDepth && m_DepthFormat == kDepthFormatNone)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                            "Changing to a 16 bit depth buffer.",
                            GetInstanceID());
        m_DepthFormat = kDepthFormat16;
    }

    // Only this local is narrowed by what the device can do; m_MipMap keeps the requested setting.
    bool mipMap = m_MipMap && caps.hasMipMapRenderTextures && !(cube && caps.noMipMapsOnCubeRenderTextures) &&
                  !(volume && caps.noMipMapsOn3DRenderTextures) && powerOfTwo;
    // m_ColorFormat keeps a default placeholder; the real format goes to the sample lookup and the
    // colour surfaces.
    const int32_t format = ResolveColorFormat(device, m_ColorFormat);

    int32_t samples = std::clamp(m_AntiAliasing, 1, 8);
    // Only 2D textures are multisampled.
    if (!caps.hasMultisampledRenderTextures || m_Dimension != kTexDim2D)
        samples = 1;
    // The clamp keeps the index inside its own block. Format f is found at f, its sRGB variant at
    // kColorFormatCount + f, and depth format d at twice that count plus d.
    const int32_t colorEntry =
        std::clamp(format, 0, kRTFormatLast) + (m_SRGB ? kSampleEntrySRGB : 0);
    const int32_t depthEntry = kSampleEntryDepth + m_DepthFormat;
    // Colour and depth are drawn together and must have the same sample count, so both masks have
    // to allow it. If 8 is asked for, colour allows up to 4 and depth up to 2, the count goes 8,
    // 4, 2 and stops there.
    while (samples >= 2 && !(SampleCountAllowed(caps.supportedSampleCounts[colorEntry], samples) &&
                             SampleCountAllowed(caps.supportedSampleCounts[depthEntry], samples)))
        samples /= 2;
    samples = std::max(samples, 1);
    // A multisampled surface carries no mip chain.
    if (samples > 1)
        mipMap = false;

    // The texture's own ID goes to the surface that will be sampled: the depth surface for a
    // single-sampled native depth texture, the colour surface when it can be sampled directly, or
    // else the resolve target. An ID left at zero means that the surface has no texture to sample.
    TextureID colorID, resolveID, depthID;
    if (nativeDepth)
    {
        if (samples == 1)
            depthID = m_TexID;
    }
    else
    {
        if (samples == 1 || caps.hasMultisampleAutoResolve)
            colorID = m_TexID;
        else
            resolveID = m_TexID;
    }
    // A single-sampled 2D colour texture can offer its depth for sampling as well, under a second
    // ID, if the device has depth-stencil textures and does not forbid it.
    m_SecondaryTextureUsed = !nativeDepth && m_Dimension == kTexDim2D && samples == 1 &&
                             m_DepthFormat != kDepthFormatNone && caps.hasDepthStencilTextures &&
                             !caps.forbidSampledDepthOfColorRenderTextures;
    if (m_SecondaryTextureUsed)
        depthID = m_SecondaryTexID;

    int32_t colorFlags = 0;
    if (mipMap)
        colorFlags |= kSurfaceCreateMipmap;
    if (m_SRGB)
        colorFlags |= kSurfaceCreateSRGB;
    if (m_GenerateMips)
        colorFlags |= kSurfaceCreateAutoGenMips;
    // Asking for the no-storage mark keeps SurfaceFailed from taking it for a failed creation.
    if (nativeDepth || (samples == 1 && colorID.m_ID == 0))
        colorFlags |= kSurfaceCreateNeverUsed;
    const TextureDimension dimension = static_cast<TextureDimension>(m_Dimension);
    m_ColorSurface = device.CreateRenderColorSurface(colorID, m_Width, m_Height, samples, m_VolumeDepth, dimension,
                                                     format, colorFlags);
    bool failed = SurfaceFailed(m_ColorSurface, colorFlags);
    // Without automatic resolve, the samples have to be copied into a single-sampled surface
    // before they can be read; ResolveAntiAliasedSurface does that.
    const bool needsResolve = samples >= 2 && !caps.hasMultisampleAutoResolve;
    if (needsResolve && !failed)
    {
        const int32_t resolveFlags = colorFlags | kSurfaceCreateResolveTarget;
        // Same size and format as the colour surface but with one sample, because a resolve writes
        // one value for each pixel.
        m_ResolvedColorSurface = device.CreateRenderColorSurface(resolveID, m_Width, m_Height, 1, m_VolumeDepth,
                                                                 dimension, format, resolveFlags);
        failed = SurfaceFailed(m_ResolvedColorSurface, resolveFlags);
    }
    if (!failed)
    {
        int32_t depthFlags = 0;
        if (m_ColorFormat == kRTFormatShadowmap)
        {
            depthFlags |= kSurfaceCreateShadowmap;
            // Overwrites a mode chosen earlier; SetShadowSamplingMode can change it again
            // afterwards.
            m_ShadowSamplingMode = 0;
        }
        if (m_DepthSurfaceFlag)
            depthFlags |= kSurfaceCreateDepthPool;
        // Applies when the texture has no depth at all: the record still exists, but an unbacked
        // one is expected.
        if (depthID.m_ID == 0 && m_DepthFormat == kDepthFormatNone)
            depthFlags |= kSurfaceCreateNeverUsed;
        m_DepthSurface =
            device.CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, dimension, m_DepthFormat, depthFlags);
        failed = SurfaceFailed(m_DepthSurface, depthFlags);
    }
    if (failed)
    {
        ErrorStringObject("RenderTexture.Create failed", GetInstanceID());
        // Copes with whichever of the three surfaces were made, since null ones are skipped. The
        // registered size is still 0 here, so the byte total does not change.
        DestroySurfaces();
        m_SecondaryTextureUsed = false;
        return false;
    }

    // The amount is remembered so that DestroySurfaces takes off exactly what was added, even if a
    // field has changed in between.
    m_RegisteredMemorySize = static_cast<int32_t>(std::min<int64_t>(GetMemoryUsage(), std::numeric_limits<int32_t>::max()));
    g_CreatedBytes += m_RegisteredMemorySize;
    RegisterTextureID(m_TexID, this);
    if (m_SecondaryTextureUsed)
        RegisterTextureID(m_SecondaryTexID, this);
    if (m_CreatedFromScript)
    {
        device.ConfigureRenderSurface(m_ColorSurface, 2, -4);
        device.ConfigureRenderSurface(m_DepthSurface, 2, -4);
    }
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    // The resolve surface stays out of the map: SetActive binds the colour surface, so that is the
    // one looked up later.
    AddToSurfaceMap(m_ColorSurface, this);
    AddToSurfaceMap(m_DepthSurface, this);
    m_ColorSpace = m_SRGB ? 1 : 0;
    // Uses the narrowed value, so the mip count matches the surfaces and not the setting.
    UpdateTexelSizeAndMipCount(mipMap);
    // Comes last, when the surfaces behind both texture IDs exist and m_SecondaryTextureUsed is
    // final.
    ApplySettings();
    return true;
}

// Undoes Create in full or in part. It also works after the device is gone; the pointers are then
// cleared without a device call.
void RenderTexture::DestroySurfaces()
{
    RemoveFromSurfaceMap(m_ColorSurface);
    RemoveFromSurfaceMap(m_DepthSurface);
    g_CreatedBytes -= m_RegisteredMemorySize;
    m_RegisteredMemorySize = 0;
    GfxDevice* device = PeekGfxDevice();
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolvedColorSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        // The hook runs before the device call, while the surface can still be read, so holders
        // can drop their references.
        if (g_RenderTextureHooks.onRenderSurfaceDestroyed != nullptr)
            g_RenderTextureHooks.onRenderSurfaceDestroyed(*surface, this);
        if (device != nullptr)
            device->DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

void RenderTexture::Release()
{
    // The device must not keep a destroyed surface as its target, so an active texture is first
    // replaced by the back buffer.
    if (HasGfxDevice() && GetActive(0) == this)
    {
        ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
        SetActive(nullptr, 0, -1, 0);
    }
    if (IsCreated())
        DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    // Unbinding once up front keeps the Release calls below from finding their texture active and
    // reporting an error. The textures stay listed and can be created again.
    if (HasGfxDevice())
        SetActive(nullptr, 0, -1, 0);
    ForEach([](RenderTexture& texture) { texture.Release(); });
}

RenderTexture* RenderTexture::EnsureCreated(RenderTexture* rt)
{
    if (rt == nullptr || !GetGraphicsCaps().hasRenderTextures)
        return nullptr;
    // The result can be ignored, because IsCreated below answers for a new texture, an existing
    // one and a failure alike.
    rt->Create();
    return rt->IsCreated() ? rt : nullptr;
}

int64_t RenderTexture::GetTotalCreatedMemorySize()
{
    return g_CreatedBytes;
}

RenderTexture* RenderTexture::FindBySurface(const RenderSurfaceBase* surface)
{
    // Back-buffer surfaces are not entered in the map, so they give null, just like an unknown
    // surface.
    if (g_SurfaceMap == nullptr || surface == nullptr)
        return nullptr;
    auto it = g_SurfaceMap->find(surface);
    return it != g_SurfaceMap->end() ? it->second : nullptr;
}

// Settings ------------------------------------------------------------------------------------

bool RenderTexture::RefuseWhenCreated(const char* setting) const
{
    // Guard shared by the setters. The surfaces were built from these fields, so changing one
    // afterwards would make the object disagree with the device. True tells the setter to leave
    // the field alone.
    if (!IsCreated())
        return false;
    ErrorStringObject(FormatString("Setting %s of already created render texture is not supported!", setting),
                      GetInstanceID());
    return true;
}

void RenderTexture::SetWidth(int32_t width)
{
    if (RefuseWhenCreated("width"))
        return;
    // Not checked here: a width below 1 is stored and then refused by Create.
    m_Width = width;
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::SetHeight(int32_t height)
{
    if (RefuseWhenCreated("height"))
        return;
    m_Height = height;
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::SetAntiAliasing(int32_t samples)
{
    if (!IsValidAntiAliasing(samples))
    {
        ErrorStringObject("Invalid antiAliasing value (must be 1, 2, 4 or 8)", GetInstanceID());
        return;
    }
    if (RefuseWhenCreated("anti-aliasing"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetDepthFormat(int32_t format)
{
    if (RefuseWhenCreated("depth format"))
        return;
    if (format < kDepthFormatNone || format > kDepthFormat24)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int32_t format)
{
    if (RefuseWhenCreated("color format"))
        return;
    // This placeholder is replaced at once if there is a device, while the HDR placeholder is kept
    // and resolved in Create.
    if (format == kRTFormatDefault && HasGfxDevice())
        format = GetGfxDevice().GetDefaultRTFormat();
    if (format < 0 || format > kRTFormatLast)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    m_ColorFormat = format;
    if (IsDepthOrShadowmapFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("mipmap mode"))
        return;
    // Stored as false where the device has no mipmapped render textures, so the setting shows what
    // can be had.
    m_MipMap = mipMap && GetGraphicsCaps().hasMipMapRenderTextures;
    UpdateTexelSizeAndMipCount(m_MipMap);
}

void RenderTexture::SetGenerateMips(bool generate)
{
    if (RefuseWhenCreated("mipmap generation"))
        return;
    // Tests the current mip and depth settings, so the outcome depends on those having been set
    // first.
    if (!generate && m_MipMap && m_DepthFormat != kDepthFormatNone)
    {
        WarningStringObject("Mipmapped RenderTextures with manual mip generation can't have depth buffer",
                            GetInstanceID());
        generate = true;
    }
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (RefuseWhenCreated("sRGB mode"))
        return;
    // HDR may be named by the placeholder or by the device's real format, and either one rules
    // sRGB out. A request that cannot be met is stored as false without a message.
    bool hdr = m_ColorFormat == kRTFormatDefaultHDR;
    if (HasGfxDevice())
        hdr = hdr || m_ColorFormat == GetGfxDevice().GetDefaultHDRRTFormat();
    m_SRGB = sRGB && GetActiveColorSpace() == 1 && !hdr;
}

void RenderTexture::SetDimension(int32_t dimension)
{
    if (RefuseWhenCreated("dimension"))
        return;
    // Accepts a value as it is; the limits for cubes and volumes are tested in Create.
    m_Dimension = dimension;
}

void RenderTexture::SetShadowSamplingMode(int32_t mode)
{
    // Works on a created texture too, since the mode belongs to sampling and not to storage. For
    // other formats the call does nothing.
    if (m_ColorFormat != kRTFormatShadowmap || m_ShadowSamplingMode == mode)
        return;
    m_ShadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetDepthBits(int32_t bits)
{
    // Rounds up to an existing format where there is one: 8 gives 16 bits, 17 gives 24, and 32
    // also gives 24.
    SetDepthFormat(bits <= 0 ? kDepthFormatNone : (bits <= 16 ? kDepthFormat16 : kDepthFormat24));
}

int32_t RenderTexture::GetDepthBits() const
{
    // Reports storage size, so the 24-bit format gives 4 * 8 = 32. The clamp guards the table
    // index against values from stored data.
    return kDepthBytesPerSample[std::clamp(m_DepthFormat, 0, 2)] * 8;
}

void RenderTexture::ApplySettings()
{
    GfxDevice* device = GetTextureDevice();
    if (device == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // OpenGL devices may be unable to filter half-float, float or depth textures. The mode is then
    // set to 0 in the texture's own settings, so it stays that way after this call.
    if (IsOpenGLRenderer(device->GetRenderer()))
    {
        if ((IsHalfFilterRestrictedRenderTextureFormat(m_ColorFormat) && !caps.gles.hasHalfFloatLinear) ||
            (IsFloatFilterRestrictedRenderTextureFormat(m_ColorFormat) && !caps.gles.hasFloatLinear) ||
            (m_ColorFormat == kRTFormatDepth && !caps.gles.depthTexturesFilterable))
            m_TextureSettings.m_FilterMode = 0;
    }
    if (IsDepthOrShadowmapFormat(m_ColorFormat) || m_SecondaryTextureUsed)
        m_TextureSettings.m_Aniso = 0;
    const bool nonPowerOfTwo = !IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height);
    // The texture and its separately sampled depth get the same settings.
    ApplySettingsTo(m_TexID, HasMipMap(), nonPowerOfTwo);
    if (m_SecondaryTextureUsed)
        ApplySettingsTo(m_SecondaryTexID, HasMipMap(), nonPowerOfTwo);
}

// Targets -------------------------------------------------------------------------------------

bool RenderTexture::SetActive(RenderTexture* rt, int32_t mipLevel, int32_t cubeFace, uint32_t flags)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    // A null texture, a device without render textures and a failed creation all end in the same
    // place: the back buffer gets bound. A true result therefore does not prove that rt is active.
    if (rt != nullptr && GetGraphicsCaps().hasRenderTextures && EnsureCreated(rt) != nullptr)
    {
        color = rt->m_ColorSurface;
        depth = rt->m_DepthSurface;
        if (!rt->HasMipMap())
            mipLevel = 0;
    }
    else
    {
        rt = nullptr;
    }
    // The addresses of the two locals serve as arrays of one element.
    return SetActiveSurfaces(1, &color, depth, &rt, mipLevel, cubeFace, flags);
}

bool RenderTexture::SetActiveSurfaces(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                      RenderTexture* const* textures, int32_t mipLevel, int32_t cubeFace,
                                      uint32_t flags)
{
    if (!HasGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported = caps.hasRenderTextures != 0;
    // Without render textures there is just the back buffer to bind, so one slot is enough.
    if (!supported)
        count = 1;
    count = std::clamp(count, 1, RenderTargetSetup::kMaxColorSurfaces);

    RenderTargetSetup setup;
    // Clears the unused colour slots as well as depthSlice, which nothing below sets.
    std::memset(static_cast<void*>(&setup), 0, sizeof(setup));
    for (int32_t i = 0; i < count; ++i)
    {
        // Replaced slot by slot, so a null entry among several targets gets the back buffer while
        // the others keep their own surface.
        RenderSurfaceBase* surface = colors != nullptr && colors[i] != nullptr && supported
                                         ? colors[i]
                                         : device.GetBackBufferColorSurface();
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        setup.colorLoadAction[i] = (flags & kRTActivateColorDontLoad) != 0 ? uint8_t(kRenderBufferDontCare) : surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        // The actions count for one activation: they are copied into the setup and go back to 0,
        // which for loading means keeping the contents.
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    setup.colorCount = count;
    RenderSurfaceBase* depthSurface = depth != nullptr && supported ? depth : device.GetBackBufferDepthSurface();
    setup.depth = depthSurface;
    if (depthSurface != nullptr)
    {
        setup.depthLoadAction =
            (flags & kRTActivateDepthDontLoad) != 0 ? uint8_t(kRenderBufferDontCare) : depthSurface->loadAction;
        setup.depthStoreAction = depthSurface->storeAction;
        depthSurface->loadAction = 0;
        depthSurface->storeAction = 0;
    }
    setup.cubeFace = cubeFace;

    const RenderSurfaceBase* first = setup.color[0];
    const bool backBuffer = first == nullptr || first->backBuffer != 0;
    // The back buffer has a single level. A 256 by 256 surface has 9, so a request for level 12
    // becomes 8.
    if (backBuffer || mipLevel < 0)
        mipLevel = 0;
    else
        mipLevel = std::min(mipLevel, CalculateMipMapCount(first->width, first->height, 1) - 1);
    setup.mipLevel = mipLevel;
    // Moves the caller's bits to the places the setup uses: bit 2 to 0, 3 to 1, 1 to 3, and 4
    // stays. 0x0C, with bits 2 and 3, becomes 3. Bit 1 of the result is the request to resolve,
    // tested below.
    setup.flags = ((flags >> 2) & 1u) | (((flags >> 3) & 1u) << 1) | (((flags >> 1) & 1u) << 3) |
                  (((flags >> 4) & 1u) << 4);

    RenderTexture* firstTexture = textures != nullptr ? textures[0] : nullptr;
    // Leaves before the device is touched, so the former targets stay bound.
    if (firstTexture != nullptr && firstTexture->m_Dimension == kTexDim3D)
    {
        LogStringOnce("3D RenderTexture cannot be set as active render target", kLogFlagsError,
                      firstTexture->GetInstanceID());
        return false;
    }

    // Multisampled textures that stop being targets (or are asked to be resolved) resolve now.
    const int32_t activeCount = device.GetActiveRenderTargetCount();
    for (int32_t i = 0; i < activeCount; ++i)
    {
        RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i);
        if (active == nullptr)
            continue;
        // A surface that is also among the new targets will be drawn to further, so resolving it
        // now would be wasted unless the flag asks for it.
        const bool stays = std::find(setup.color, setup.color + count, active) != setup.color + count;
        if (stays && (setup.flags & 2u) == 0)
            continue;
        // Null for a back buffer, which needs no resolve from here.
        RenderTexture* owner = FindBySurface(active);
        if (owner != nullptr && owner->m_AntiAliasing >= 2)
            ResolveAntiAliasedSurface(owner);
    }

    // Must follow the loop above, which asks the device for the targets that are still bound.
    device.SetRenderTargets(setup);
    g_ActiveCubeFace = cubeFace;

    if ((flags & kRTActivateKeepViewport) == 0)
    {
        RectInt viewport;
        if (backBuffer)
        {
            // The current camera's rectangle comes first; without the hook or a camera, the whole
            // screen is used.
            if (g_RenderTextureHooks.currentCameraPixelRect == nullptr || !g_RenderTextureHooks.currentCameraPixelRect(true, viewport))
                viewport = GetScreenRectForRenderTextures();
        }
        else
        {
            // Each level halves the sides: 256 by 128 at level 2 gives a viewport of 64 by 32.
            viewport = RectInt(0, 0, first->width >> mipLevel, first->height >> mipLevel);
        }
        device.SetViewport(viewport);
    }

    // The first matching rule decides: the device's capability, then the back buffer's own flag,
    // then the texture's setting. Surfaces bound without a texture keep the initial true.
    bool invert = true;
    if (caps.renderTexturesNeedNoFlip)
        invert = false;
    else if (backBuffer)
        invert = first != nullptr && (first->flags & kBackBufferInvertProjection) != 0;
    else if (firstTexture != nullptr)
        invert = firstTexture->m_InvertProjection;
    device.SetInvertProjectionMatrix(invert);
    return true;
}

int32_t RenderTexture::GetActiveCubeFace()
{
    return g_ActiveCubeFace;
}

RenderTexture* RenderTexture::GetActive(int32_t index)
{
    if (!HasGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* surface = device.GetActiveRenderColorSurface(index);
    // A depth-only setup has no colour surface, so its texture is found through the depth surface.
    // With the back buffer bound the result is null.
    if (surface == nullptr)
        surface = device.GetActiveRenderDepthSurface();
    return FindBySurface(surface);
}

// Contents ------------------------------------------------------------------------------------

void RenderTexture::GrabPixels(RenderTexture* rt, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (rt == nullptr || !HasGfxDevice())
        return;
    // A failure needs no test of its own, because it leaves the surfaces null and the check on
    // target catches that.
    if (!rt->IsCreated())
        rt->Create();
    // Copied pixels are already single values, so a multisampled texture takes them in its resolve
    // surface.
    RenderSurfaceBase* target = rt->m_AntiAliasing >= 2 ? rt->m_ResolvedColorSurface : rt->m_ColorSurface;
    if (target == nullptr)
        return;
    // Cuts off what lies outside the source: x = -10 with width 100 becomes x = 0 with width 90.
    // The same follows for y, and an area with nothing left is dropped below.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, rt->m_Width);
    height = std::min(height, rt->m_Height);
    if (width <= 0 || height <= 0)
        return;
    GetGfxDevice().CopyTargetIntoRenderTexture(target, x, y, width, height);
}

void RenderTexture::DiscardContents(RenderTexture* rt, bool color, bool depth)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    auto discard = [&device](RenderSurfaceBase* surface)
    {
        if (surface != nullptr)
            device.DiscardContents(surface);
    };
    // Null stands for the back buffer, as it does in SetActive.
    if (rt == nullptr)
    {
        if (color)
            discard(device.GetBackBufferColorSurface());
        if (depth)
            discard(device.GetBackBufferDepthSurface());
        return;
    }
    if (color)
    {
        // A multisampled texture may hold its colour twice, so both copies are given up.
        discard(rt->m_ColorSurface);
        discard(rt->m_ResolvedColorSurface);
    }
    if (depth)
        discard(rt->m_DepthSurface);
}

void RenderTexture::DiscardContents()
{
    if (IsCreated())
        DiscardContents(this, true, true);
}

void RenderTexture::ResolveAntiAliasedSurface(RenderTexture* rt)
{
    // Nothing to do for a texture without a resolve surface, either because it has one sample or
    // because the device resolves by itself.
    if (rt == nullptr || rt->m_ResolvedColorSurface == nullptr || !HasGfxDevice())
        return;
    GetGfxDevice().ResolveColorSurface(rt->m_ColorSurface, rt->m_ResolvedColorSurface);
}

void RenderTexture::SetVerticalTexelSizeSign(RenderTexture* rt, bool positive)
{
    if (rt == nullptr || GetGraphicsCaps().renderTexturesNeedNoFlip)
        return;
    // Starting from the absolute value makes repeated calls with the same sign harmless: with
    // height 256, false gives -1/256 however often it is called.
    const float size = std::fabs(rt->GetTexelSizeY());
    rt->SetTexelSize(rt->GetTexelSizeX(), positive ? size : -size);
}

void SetPassTexture(const Texture* texture, FastPropertyName name, ShaderPassContext& passContext)
{
    // Scale 1 and offset 0 leave texture coordinates unchanged. The value goes into the pass
    // context's sheet, not into a material.
    passContext.properties.SetTextureWithScaleOffset(name, texture, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

RenderTexture* CreateRenderTexture(MemoryLabel label)
{
    return CreateRuntimeTexture<RenderTexture>(kAwakeFromLoadCreatedFromCode, label);
}

void RegisterRenderTextureClass()
{
    RegisterClass<RenderTexture>();
}
