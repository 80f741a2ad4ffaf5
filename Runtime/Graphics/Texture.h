#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureID.h"
#include "Runtime/Objects/NamedObject.h"

class GfxDevice;
class ImageReference;

// The sampler settings every texture stores ("GLTextureSettings").
struct GLTextureSettings
{
    static const char* GetTypeName() { return "GLTextureSettings"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;

    int32_t m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;      // 0 turns anisotropic filtering off
    float m_MipBias = 0.0f;
    int32_t m_WrapMode = 0; // 0 repeat, 1 clamp

    void Reset() { *this = GLTextureSettings(); }
    // Filter and wrap mode clamped to their ranges; anisotropy and bias stay.
    void CheckConsistency();
    // 1 without filtering or with m_Aniso 0; otherwise m_Aniso inside the global limits.
    int32_t GetEffectiveAniso() const;
    // Sets the device's sampler state of the texture. A non-power-of-two 2D texture on a
    // device with restricted support samples with clamp; the stored wrap mode stays.
    void Apply(GfxDevice& device, TextureID texture, TextureDimension dimension, bool hasMipMap, int32_t sRGB,
               int32_t shadowSamplingMode, bool nonPowerOfTwo) const;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

// Bits of the upload flags handed to the device with every texture upload.
// The data belongs to a SharedTextureData whose extra reference is handed to the device
// right after the call, so a recording device may keep the pointer.
constexpr uint32_t kUploadTextureShared = 1;
constexpr uint32_t kUploadTextureCreate = 2;
constexpr uint32_t kUploadTextureFromCreationFlag8 = 4;
constexpr uint32_t kUploadTextureReadable = 16;

// The base of every texture kind: the device identity, the stored sampler settings,
// usage mode and colour space, texel size and mip count. Around it lie the process-wide
// policies: the registry from device IDs back to textures, the master texture limit, the
// anisotropic filtering mode with its limits, and the one upload path of 2D mip chains.
// Every texture operation runs on the main thread; without a graphics device (the player
// without a back end, tools) the device calls are skipped and the CPU side still works.
class Texture : public NamedObject
{
    TALVO_OBJECT_CLASS(Texture, NamedObject, 27, true)

public:
    Texture(MemoryLabel label, ObjectCreationMode mode);
    ~Texture() override;

    // Registry creation and teardown, the class's init and clean-up callbacks.
    static void InitializeClass();
    static void CleanupClass();

    void PrepareForDestroy() override;
    void CheckConsistency() override;
    void Reset() override;
    bool IgnoresGarbageDependencies() const override { return true; }

    virtual TextureDimension GetDimension() const = 0;
    // 2: not a depth texture. Render textures answer their own mode.
    virtual int32_t GetShadowSamplingMode() const { return 2; }
    virtual TextureID GetTextureIDForRendering() const { return m_TexID; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual bool CanUseNonPowerOfTwoSize() const { return false; }
    virtual int32_t GetGLWidth() const { return GetDataWidth(); }
    virtual int32_t GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int32_t GetMipmapCount() const { return m_MipCount; }
    virtual void ApplySettings();
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual bool ExtractImage(ImageReference& destination, int32_t blitMode, bool chooseMipLevel,
                              int32_t imageIndex) const = 0;

    // Setters that re-apply the sampler settings when the value changes.
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    void SetWrapMode(int32_t mode);
    void SetLightmapFormat(int32_t format);
    void SetStoredColorSpace(int32_t colorSpace);
    // Stored without re-applying (while the texture is being built).
    void SetStoredColorSpaceNoApply(int32_t colorSpace) { m_ColorSpace = colorSpace; }

    TextureID GetTextureID() const { return m_TexID; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    int32_t GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int32_t GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    int32_t GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    // The colour space handed to the device: the stored one while rendering is linear.
    int32_t GetActiveTextureColorSpace() const;
    // GLTextureSettings::Apply of this texture's settings on one of its device IDs.
    void ApplySettingsTo(TextureID texture, bool hasMipMap, bool nonPowerOfTwo) const;

    // Process-wide policies ------------------------------------------------------------
    static int32_t GetMasterTextureLimit();
    // With reloadNow every loaded texture except procedural ones is unloaded and uploaded
    // again, then the after-reload hooks run.
    static void SetMasterTextureLimit(int32_t limit, bool reloadNow);
    // Every loaded texture in instance-ID order, each looked up again at its turn.
    static void ReloadAll(bool unload, bool upload, bool forceUnloadAll);
    // 0 off (limits 1, 1), 1 per texture (1, 16), 2 forced on (9, 16); every loaded texture
    // re-applies its settings.
    static void SetAnisotropicFilteringMode(int32_t mode, bool force);
    static int32_t GetAnisotropicFilteringMode();
    static void SetAnisoLimits(int32_t minimum, int32_t maximum);
    static void GetAnisoLimits(int32_t& minimum, int32_t& maximum);

    // The registry from device IDs to textures. Inserting a present ID keeps the first.
    static void RegisterTextureID(TextureID texture, Texture* owner);
    static void UnregisterTextureID(TextureID texture);
    static Texture* FindTextureByID(TextureID texture);
    static size_t GetRegisteredTextureCount();

protected:
    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    int32_t m_LightmapFormat;
    int32_t m_ColorSpace;
    float m_TexelSizeX;
    float m_TexelSizeY;
    int32_t m_MipCount;
};

// Class ID of the procedural textures of the shader module, which reloads them itself.
constexpr int32_t kClassIDProceduralTexture = 186;

// What runs after textures were reloaded. The shader module re-creates its procedural
// textures; the sprites flag themselves for a UV update. Missing entries are skipped.
struct TextureReloadHooks
{
    void (*reloadProceduralMaterials)(bool unload, bool upload) = nullptr;
    void (*markAllSpritesForUVUpdate)() = nullptr;
};
void SetTextureReloadHooks(const TextureReloadHooks& hooks);
const TextureReloadHooks& GetTextureReloadHooks();

// A runtime texture object of class T: made under the label, given a runtime instance ID,
// reset and woken with the mode (CreateTexture2D, CreateCubemap, CreateTexture3D).
template <class T>
T* CreateRuntimeTexture(int32_t awakeMode, MemoryLabel label)
{
    void* memory = TALVO_MALLOC_ALIGNED(label, sizeof(T), 16);
    T* texture = new (memory) T(label, kCreateObjectDefault);
    Object::AssignRuntimeInstanceID(texture);
    texture->Reset();
    texture->AwakeAfterLoad(awakeMode);
    return texture;
}

// The device the texture code calls (the main-thread device); null without one.
GfxDevice* GetTextureDevice();
// A fresh texture ID from the real device, or straight from the counter without one.
TextureID CreateTextureIDForTexture();
void FreeTextureIDOfTexture(TextureID texture);

// The one upload path of a 2D mip chain. Drops the master texture limit's top levels
// (never a level whose result would have a side under 8) and the levels the device cannot
// hold by advancing the data pointer; a texture the device cannot hold at any level goes
// up as a 1 x 1 placeholder texel. Never copies pixels. Always true.
bool UploadTexture2DData(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
                         int32_t mipCount, TextureFormat format, uint32_t uploadFlags, int32_t usageMode,
                         int32_t colorSpace, int32_t masterTextureLimit, GfxDevice& device);

// The record the shell's camera capture hands over with every frame: after an 8-byte
// head the native texture, the ID that stands for the camera image and the
// frame-available flag. The rest belongs to the capture layer.
struct CameraCaptureRecord
{
    uint64_t head;
    int64_t nativeTexture;
    uint32_t textureID;
    int16_t frameAvailable;
};
// Called on the thread that delivers frames: stores the handle, flags the frame and has
// the device name the native texture by the record's ID.
void CameraCaptureFrameReady(intptr_t nativeTexture, CameraCaptureRecord* record);
