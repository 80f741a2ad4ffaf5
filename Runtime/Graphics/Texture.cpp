#include "Runtime/Graphics/Texture.h"

#include <algorithm>
#include <map>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
typedef std::map<int32_t, Texture*> TextureRegistryMap;
TextureRegistryMap* gTextureRegistry = nullptr;

int32_t gMasterTextureLimit = 0;
int32_t gAnisotropicFilteringMode = 1;
int32_t gUserMinAniso = 1;
int32_t gUserMaxAniso = 16;
constexpr int32_t kForcedMinAniso = 9;
constexpr int32_t kMaxAniso = 16;

TextureReloadHooks gTextureReloadHooks;

// An ARGB32 texel (alpha 255, red 128, green 128, blue 255) for textures no level of
// which fits the device.
const uint8_t kUploadPlaceholderTexel[4] = {0xFF, 0x80, 0x80, 0xFF};

void RunAfterReloadHooks(bool unload, bool upload)
{
    if (gTextureReloadHooks.reloadProceduralMaterials != nullptr)
        gTextureReloadHooks.reloadProceduralMaterials(unload, upload);
    if (gTextureReloadHooks.markAllSpritesForUVUpdate != nullptr)
        gTextureReloadHooks.markAllSpritesForUVUpdate();
}

void ApplySettingsToAllTextures()
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindLoadedObjectsOfClass(Texture::kClassID, textures, false);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}
} // namespace

// GLTextureSettings ------------------------------------------------------------------------

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

int32_t GLTextureSettings::GetEffectiveAniso() const
{
    if (m_FilterMode == 0 || m_Aniso == 0)
        return 1;
    if (m_Aniso < gUserMinAniso)
        return gUserMinAniso;
    return std::min(m_Aniso, gUserMaxAniso);
}

void GLTextureSettings::Apply(GfxDevice& device, TextureID texture, TextureDimension dimension, bool hasMipMap,
                              int32_t sRGB, int32_t shadowSamplingMode, bool nonPowerOfTwo) const
{
    int32_t wrap = m_WrapMode;
    if (nonPowerOfTwo && dimension == kTexDim2D && GetGraphicsCaps().npotSupport < 2)
        wrap = 1;
    device.SetTextureParams(texture, dimension, m_FilterMode, wrap, GetEffectiveAniso(), m_MipBias, hasMipMap, sRGB,
                            shadowSamplingMode);
}

// Texture ----------------------------------------------------------------------------------

GfxDevice* GetTextureDevice()
{
    return PeekGfxDevice();
}

TextureID CreateTextureIDForTexture()
{
    return HasGfxDevice() ? GetRealGfxDevice().CreateTextureID() : AllocateTextureID();
}

void FreeTextureIDOfTexture(TextureID texture)
{
    if (texture.IsValid() && HasGfxDevice())
        GetRealGfxDevice().FreeTextureID(texture);
}

Texture::Texture(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_TexID(CreateTextureIDForTexture()), m_LightmapFormat(0), m_ColorSpace(0),
      m_TexelSizeX(1.0f), m_TexelSizeY(1.0f), m_MipCount(1)
{
}

Texture::~Texture() = default;

void Texture::InitializeClass()
{
    if (gTextureRegistry == nullptr)
        gTextureRegistry = TALVO_NEW(TextureRegistryMap, kMemTexture)();
}

void Texture::CleanupClass()
{
    if (gTextureRegistry != nullptr)
        TALVO_DELETE(gTextureRegistry, kMemTexture);
    gTextureRegistry = nullptr;
}

void Texture::PrepareForDestroy()
{
    UnregisterTextureID(m_TexID);
    FreeTextureIDOfTexture(m_TexID);
    m_TexID = TextureID();
}

void Texture::CheckConsistency()
{
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

int32_t Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void Texture::ApplySettingsTo(TextureID texture, bool hasMipMap, bool nonPowerOfTwo) const
{
    if (GfxDevice* device = GetTextureDevice())
    {
        m_TextureSettings.Apply(*device, texture, GetDimension(), hasMipMap, GetActiveTextureColorSpace(),
                                GetShadowSamplingMode(), nonPowerOfTwo);
    }
}

void Texture::ApplySettings()
{
    ApplySettingsTo(m_TexID, HasMipMap(), false);
}

void Texture::SetFilterMode(int32_t mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetWrapMode(int32_t mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetLightmapFormat(int32_t format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int32_t colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

// Process-wide policies ------------------------------------------------------------------

int32_t Texture::GetMasterTextureLimit()
{
    return gMasterTextureLimit;
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reloadNow)
{
    if (gMasterTextureLimit == limit)
        return;
    gMasterTextureLimit = limit;
    if (!reloadNow)
        return;
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindLoadedObjectsOfClass(kClassID, textures, false);
    for (Object* object : textures)
    {
        if (object->GetCachedClassID() == kClassIDProceduralTexture)
            continue;
        Texture* texture = static_cast<Texture*>(object);
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    RunAfterReloadHooks(true, true);
}

void Texture::ReloadAll(bool unload, bool upload, bool forceUnloadAll)
{
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    FindLoadedInstanceIDsOfClass(kClassID, instanceIDs, true);
    for (int32_t instanceID : instanceIDs)
    {
        // A reload may destroy other objects: each is looked up again at its turn.
        Texture* texture = ObjectCast<Texture>(FindObjectInMap(instanceID));
        if (texture == nullptr || texture->GetCachedClassID() == kClassIDProceduralTexture)
            continue;
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (upload)
            texture->UploadToGfxDevice();
    }
    RunAfterReloadHooks(unload, upload);
}

void Texture::SetAnisotropicFilteringMode(int32_t mode, bool force)
{
    if (gAnisotropicFilteringMode == mode && !force)
        return;
    gAnisotropicFilteringMode = mode;
    switch (mode)
    {
    case 0:
        gUserMinAniso = 1;
        gUserMaxAniso = 1;
        break;
    case 2:
        gUserMinAniso = kForcedMinAniso;
        gUserMaxAniso = kMaxAniso;
        break;
    default:
        gUserMinAniso = 1;
        gUserMaxAniso = kMaxAniso;
        break;
    }
    ApplySettingsToAllTextures();
}

int32_t Texture::GetAnisotropicFilteringMode()
{
    return gAnisotropicFilteringMode;
}

void Texture::SetAnisoLimits(int32_t minimum, int32_t maximum)
{
    if (minimum <= 0)
        ErrorString("gUserMinAniso < 1");
    if (maximum > kMaxAniso)
        ErrorString("gUserMaxAniso > 16");
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
}

void Texture::GetAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = gUserMinAniso;
    maximum = gUserMaxAniso;
}

void Texture::RegisterTextureID(TextureID texture, Texture* owner)
{
    if (gTextureRegistry != nullptr && texture.IsValid())
        gTextureRegistry->emplace(texture.m_ID, owner);
}

void Texture::UnregisterTextureID(TextureID texture)
{
    if (gTextureRegistry != nullptr)
        gTextureRegistry->erase(texture.m_ID);
}

Texture* Texture::FindTextureByID(TextureID texture)
{
    if (gTextureRegistry == nullptr)
        return nullptr;
    TextureRegistryMap::const_iterator found = gTextureRegistry->find(texture.m_ID);
    return found != gTextureRegistry->end() ? found->second : nullptr;
}

size_t Texture::GetRegisteredTextureCount()
{
    return gTextureRegistry != nullptr ? gTextureRegistry->size() : 0;
}

void SetTextureReloadHooks(const TextureReloadHooks& hooks)
{
    gTextureReloadHooks = hooks;
}

const TextureReloadHooks& GetTextureReloadHooks()
{
    return gTextureReloadHooks;
}

// Uploads ------------------------------------------------------------------------------

bool UploadTexture2DData(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
                         int32_t mipCount, TextureFormat format, uint32_t uploadFlags, int32_t usageMode,
                         int32_t colorSpace, int32_t masterTextureLimit, GfxDevice& device)
{
    const int32_t last = mipCount - 1;
    int32_t skip = std::min(masterTextureLimit, last);
    while (skip >= 1 && !((width >> skip) >= 8 && (height >> skip) >= 8))
        --skip;

    size_t skippedBytes = 0;
    int32_t dropped = 0;
    auto dropLevel = [&]
    {
        skippedBytes += static_cast<size_t>(CalculateImageSize64(width, height, format));
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++dropped;
    };
    for (int32_t i = 0; i < skip; ++i)
        dropLevel();
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    while (dropped < last && (width > maxSize || height > maxSize))
        dropLevel();

    if (width > maxSize || height > maxSize)
    {
        device.UploadTexture2D(texture, kTexDim2D, kUploadPlaceholderTexel, sizeof(kUploadPlaceholderTexel), 1, 1,
                               kTexFormatARGB32, 1, uploadFlags, usageMode, colorSpace);
        return true;
    }
    // The levels dropped lie inside the data the caller describes; clamped all the same.
    skippedBytes = std::min(skippedBytes, dataSize);
    device.UploadTexture2D(texture, kTexDim2D, data != nullptr ? data + skippedBytes : nullptr, dataSize - skippedBytes,
                           width, height, format, mipCount - dropped, uploadFlags, usageMode, colorSpace);
    return true;
}

// Camera capture ---------------------------------------------------------------------------

void CameraCaptureFrameReady(intptr_t nativeTexture, CameraCaptureRecord* record)
{
    if (record == nullptr)
        return;
    record->nativeTexture = static_cast<int64_t>(nativeTexture);
    record->frameAvailable = 1;
    if (GfxDevice* device = GetTextureDevice())
        device->RegisterNativeTexture(TextureID(static_cast<int32_t>(record->textureID)), nativeTexture, kTexDim2D);
}
