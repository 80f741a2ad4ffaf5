#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Shaders/FastPropertyName.h"

struct ShaderPassContext;

// Depth (and stencil) buffer of a render texture.
enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2, // depth and stencil
};

// Render-texture formats with a meaning of their own here.
constexpr int32_t kRTFormatShadowmap = 3;
constexpr int32_t kRTFormatDefault = 7;
constexpr int32_t kRTFormatDefaultHDR = 9;
constexpr int32_t kRTFormatLast = 21;

// Caller flags of RenderTexture::SetActive and SetActiveSurfaces.
enum RenderTextureActivateFlags : uint32_t
{
    kRTActivateKeepViewport = 1 << 0,
    kRTActivatePassToDevice = 1 << 1,
    kRTActivateColorDontLoad = 1 << 2,
    kRTActivateDepthDontLoad = 1 << 3,
    kRTActivateForce = 1 << 4,
};

// What render textures need of the cameras and the screen, which are built on top of the
// graphics resources. The player's composition root installs them; a missing entry means
// no camera is told and the screen is 0 x 0.
struct RenderTextureHooks
{
    // Every camera that uses the surface as a target buffer drops its target buffers.
    void (*onRenderSurfaceDestroyed)(RenderSurfaceBase* surface, Object* texture) = nullptr;
    // Every camera whose target texture this is forgets it.
    void (*onRenderTextureDestroyed)(Object& texture) = nullptr;
    // The current camera's integer pixel rectangle; false when there is no current camera.
    // onlyWhileRendering: false too when the camera is not in the middle of rendering.
    bool (*currentCameraPixelRect)(bool onlyWhileRendering, RectInt& rect) = nullptr;
    int32_t (*screenWidth)() = nullptr;
    int32_t (*screenHeight)() = nullptr;
};
void SetRenderTextureHooks(const RenderTextureHooks& hooks);
const RenderTextureHooks& GetRenderTextureHooks();
// (0, 0, screen width, screen height) through the hooks.
RectInt GetScreenRectForRenderTextures();

// A texture the device draws into: a colour surface, an optional single-sample surface a
// multisampled colour surface resolves into, and a depth surface, made on the device on
// first use from a few settings. Settings other than the shadow sampling mode change only
// while the surfaces do not exist. Main thread only.
//
// Stored form "RenderTexture": the texture's fields, m_Width, m_Height, m_AntiAliasing,
// m_DepthFormat, m_ColorFormat, m_MipMap, m_GenerateMips, m_SRGB, padding to 4,
// m_TextureSettings.
class RenderTexture : public Texture
{
    TALVO_OBJECT_CLASS(RenderTexture, Texture, 84, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    // The surface map's creation and teardown (also the device's render-texture registry).
    static void InitializeClass();
    static void CleanupClass();

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    int64_t GetMemoryUsage() const override;

    TextureDimension GetDimension() const override { return static_cast<TextureDimension>(m_Dimension); }
    int32_t GetShadowSamplingMode() const override { return m_ShadowSamplingMode; }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) const override { return false; }

    // Lifetime ---------------------------------------------------------------------------
    // Makes the device surfaces; true when the texture is created afterwards. A failing
    // step logs its error and leaves no surface.
    bool Create();
    // Releases the surfaces (switching to the back buffer first when this is the active
    // target); the texture can be created again.
    void Release();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    // Makes the back buffer active and releases every render texture (context loss).
    static void ReleaseAll();
    // rt when it is created after asking; null for null or without render-texture support.
    static RenderTexture* EnsureCreated(RenderTexture* rt);

    // Settings ---------------------------------------------------------------------------
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetAntiAliasing(int32_t samples);
    void SetDepthFormat(int32_t format);
    void SetColorFormat(int32_t format);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetDimension(int32_t dimension);
    void SetVolumeDepth(int32_t depth) { m_VolumeDepth = depth; }
    void SetShadowSamplingMode(int32_t mode);
    // Depth in bits as scripts give it: 0 or less none, up to 16 16-bit, more 24-bit.
    void SetDepthBits(int32_t bits);
    int32_t GetDepthBits() const;
    void SetCreatedFromScript(bool fromScript) { m_CreatedFromScript = fromScript; }
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }
    void SetDepthSurfaceFlag(bool flag) { m_DepthSurfaceFlag = flag; }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetVolumeDepth() const { return m_VolumeDepth; }
    int32_t GetAntiAliasing() const { return m_AntiAliasing; }
    int32_t GetDepthFormat() const { return m_DepthFormat; }
    int32_t GetColorFormat() const { return m_ColorFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    bool IsSecondaryTextureUsed() const { return m_SecondaryTextureUsed; }
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolveSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    int32_t GetCreatedMemorySize() const { return m_RegisteredMemorySize; }

    // Targets ----------------------------------------------------------------------------
    // Makes rt the only colour target with its own depth surface; the back buffer for null
    // or a texture that cannot be created.
    static bool SetActive(RenderTexture* rt, int32_t mipLevel = 0, int32_t cubeFace = -1, uint32_t flags = 0);
    // Up to 8 colour surfaces (null: the back buffer's) and a depth surface; textures[i]
    // owns colors[i] (null for the back buffer).
    static bool SetActiveSurfaces(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                  RenderTexture* const* textures, int32_t mipLevel, int32_t cubeFace,
                                  uint32_t flags);
    // The owner of the active colour surface at index (or of the active depth surface when
    // there is none); null for the back buffer.
    static RenderTexture* GetActive(int32_t index = 0);
    // The cube face the last activation asked for (-1: none).
    static int32_t GetActiveCubeFace();

    // Contents ---------------------------------------------------------------------------
    // Copies a rectangle of the current target into rt at the same place, clipped to rt.
    static void GrabPixels(RenderTexture* rt, int32_t x, int32_t y, int32_t width, int32_t height);
    // rt null: the back buffer's surfaces.
    static void DiscardContents(RenderTexture* rt, bool color, bool depth);
    // Both surfaces of a created texture.
    void DiscardContents();
    static void ResolveAntiAliasedSurface(RenderTexture* rt);
    static void SetVerticalTexelSizeSign(RenderTexture* rt, bool positive);

    // The render texture a device surface belongs to (colour or depth), or null.
    static RenderTexture* FindBySurface(const RenderSurfaceBase* surface);
    // Bytes booked on the device by every created render texture.
    static int64_t GetTotalCreatedMemorySize();
    // Every awoken render texture, most recently awoken first.
    template <class Function>
    static void ForEach(Function function)
    {
        for (ListLink* link = s_List.next; link != &s_List;)
        {
            ListLink* next = link->next;
            function(*link->owner);
            link = next;
        }
    }

private:
    struct ListLink
    {
        ListLink* previous = this;
        ListLink* next = this;
        RenderTexture* owner = nullptr;
    };
    static ListLink s_List;

    void Unlink();
    void LinkFront();
    void UpdateTexelSizeAndMipCount(bool mipMap);
    bool RefuseWhenCreated(const char* setting) const;
    void DestroySurfaces();
    bool IsNativeDepth() const;

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_AntiAliasing;
    int32_t m_VolumeDepth;
    int32_t m_ColorFormat;
    int32_t m_DepthFormat;
    int32_t m_Dimension;
    int32_t m_ShadowSamplingMode;
    bool m_MipMap;
    bool m_GenerateMips;
    bool m_SRGB;
    bool m_CreatedFromScript;
    bool m_DepthSurfaceFlag;
    bool m_InvertProjection;
    TextureID m_SecondaryTexID;
    RenderSurfaceBase* m_ColorSurface;
    RenderSurfaceBase* m_ResolvedColorSurface;
    RenderSurfaceBase* m_DepthSurface;
    int32_t m_RegisteredMemorySize;
    ListLink m_ListLink;
    bool m_SecondaryTextureUsed;
};

// The accounting size of a render texture's surfaces (one sample).
int32_t GetRenderTextureMemorySize(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat,
                                   int32_t depthFormat, int32_t dimension, bool mipMap);

// Sets the texture property of the pass context's sheet with scale (1, 1), offset (0, 0).
void SetPassTexture(const Texture* texture, FastPropertyName name, ShaderPassContext& passContext);

// A runtime render texture: reset and woken as made from code, not yet created.
RenderTexture* CreateRenderTexture(MemoryLabel label = kMemBaseObject);

void RegisterRenderTextureClass();
