// Read-back of a system's GI data into small textures by type (for the debug views), and
// the cube maps the kit may ask its texture allocator for.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// Limit for each side of a texture made here, for read-backs and cube maps alike. At 4 bytes a
// texel the largest read-back buffer is 4096 x 4096 x 4 = 64 MiB.
constexpr int32_t kMaxReadbackSide = 4096;

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 3.0 gives 255.
uint8_t UnitToByte(float value)
{
    // Written as a negated test so that NaN also ends up as 0 and never reaches the integer cast.
    if (!(value > 0.0f))
        return 0;
    return static_cast<uint8_t>(std::min(value, 1.0f) * 255.0f + 0.5f);
}

// The system's rectangle of an atlas texture, w x h texels from (x, y).
bool CopyAtlasRegion(Texture2D& atlas, int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint8_t>& out)
{
    const SharedTextureData* data = atlas.GetSharedTextureData();
    // The copy below moves raw 4-byte texels without converting them, so no other format can be
    // accepted.
    if (data == nullptr || data->GetData() == nullptr || atlas.GetTextureFormat() != kTexFormatRGBA32)
        return false;
    const int64_t atlasWidth = data->GetWidth();
    const int64_t atlasHeight = data->GetHeight();
    // The sums are made in 64 bits so that a large offset cannot wrap around. A rectangle that
    // sticks out is refused, not clipped.
    if (x < 0 || y < 0 || x + static_cast<int64_t>(width) > atlasWidth || y + static_cast<int64_t>(height) > atlasHeight)
        return false;
    // Row by row, because the atlas advances by atlasWidth texels a row while out is packed at
    // width. The caller must have sized out to width x height x 4 bytes.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(out.data() + static_cast<size_t>(row) * width * 4,
                    data->GetData() + (static_cast<size_t>(y + row) * atlasWidth + x) * 4, static_cast<size_t>(width) * 4);
    return true;
}
} // namespace

// Works in three steps: the type decides the size, the texels are gathered in a CPU buffer, and
// only then is a texture created and uploaded. Returns null when a step fails; otherwise a new
// texture on each call.
Texture2D* EnlightenRuntimeManager::GetSystemTexture(const Geo::GeoGuid& guid, int32_t type)
{
    const Hash128 dataHash = GetSystemDataHash(guid);
    RadiosityData* data = m_RadiosityData.FindSystemData(dataHash);
    if (data == nullptr || data->systemCore == nullptr)
        return nullptr;
    int32_t width = 0, height = 0;
    switch (type)
    {
    case kGITextureAlbedo:
    case kGITextureEmission:
    {
        // Emission has no size of its own here: both types use the albedo texture's size, so both
        // texel arrays must have that layout.
        const uint8_t* texels = type == kGITextureAlbedo ? data->GetAlbedoTextureData() : data->GetEmissionTextureData();
        if (texels == nullptr || !data->GetAlbedoTextureSize(width, height))
            return nullptr;
        break;
    }
    case kGITextureIrradiance:
    case kGITextureDirectionality:
        width = data->systemCore->outputWidth;
        height = data->systemCore->outputHeight;
        break;
    case kGITextureInputLighting:
    {
        const int32_t samples = Enlighten::GetNumInputSamples(data->inputWorkspace);
        if (samples <= 0)
            return nullptr;
        // A nearly square image with room for each sample. 10 samples give width 3 and height 10 /
        // 3 + 1 = 4, so 12 texels; 16 samples give 4 x 5. The spare texels stay zero.
        width = std::max(1, static_cast<int32_t>(std::sqrt(static_cast<double>(samples))));
        height = samples / width + 1;
        break;
    }
    default:
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > kMaxReadbackSide || height > kMaxReadbackSide)
        return nullptr;
    LightmapSettings* settings = FindLightmapSettings();
    // The scene mapping is searched by the GUID itself, the radiosity data by the data hash; the
    // two keys are not interchangeable.
    const Hash128 inputHash(guid.A, guid.B);
    const EnlightenSystemInformation* system =
        settings != nullptr ? settings->GetEnlightenSceneMapping().FindSystem(inputHash) : nullptr;
    if (system == nullptr)
        return nullptr;

    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    if (type == kGITextureIrradiance || type == kGITextureDirectionality)
    {
        Texture2D* atlas = GetSystemAtlasTexture(dataHash, type == kGITextureIrradiance ? 0 : 1);
        if (atlas == nullptr || !CopyAtlasRegion(*atlas, system->atlasOffsetX, system->atlasOffsetY, width, height, pixels))
            return nullptr;
    }
    else if (type == kGITextureAlbedo || type == kGITextureEmission)
    {
        const uint8_t* texels = type == kGITextureAlbedo ? data->GetAlbedoTextureData() : data->GetEmissionTextureData();
        std::memcpy(pixels.data(), texels, pixels.size());
    }
    else
    {
        if (m_UpdateManager == nullptr || m_SystemsByGuid.find(guid) == m_SystemsByGuid.end())
            return nullptr;
        const uint32_t samples = static_cast<uint32_t>(Enlighten::GetNumInputSamples(data->inputWorkspace));
        float* lighting = Enlighten::AllocateInputLightingBuffer(samples);
        if (lighting == nullptr)
            return nullptr;
        // Four floats a sample, zeroed so that samples the command does not write read as black.
        std::memset(lighting, 0, static_cast<size_t>(samples) * 4 * sizeof(float));
        Enlighten::CopyInputLightingBufferInfo info;
        info.systemGuid = guid;
        info.buffer = lighting;
        info.sampleCount = samples;
        // The command carries a pointer to the buffer, which is read and freed below, so the flush
        // has to stay between this call and the loop.
        m_UpdateManager->EnqueueCommand(Enlighten::WorkerFunctionParameterCommand<Enlighten::CopyInputLightingBufferInfo>(
            &Enlighten::CopyInputLightingBuffer, info));
        m_UpdateManager->FlushCommands();
        for (uint32_t i = 0; i < samples; ++i)
        {
            // Sample i becomes texel i in row order. The fourth float is ignored, and lighting
            // above 1 is cut off at 255.
            uint8_t* texel = pixels.data() + static_cast<size_t>(i) * 4;
            for (int32_t c = 0; c < 3; ++c)
                texel[c] = UnitToByte(lighting[i * 4 + c]);
            texel[3] = 255;
        }
        Enlighten::FreeInputLightingBuffer(lighting);
    }

    const auto name = FormatString("Talvo GI textype:%d (%dx%d)", type, width, height);
    Texture2D* texture = CreateGITexture(width, height, type, name.c_str());
    if (texture == nullptr)
        return nullptr;
    texture->UnshareTextureData();
    SharedTextureData* target = texture->GetSharedTextureData();
    // The copy writes pixels.size() bytes, so a smaller target is refused. The texture is
    // destroyed because the caller never gets to see it.
    if (target == nullptr || target->GetDataSize() < pixels.size())
    {
        DestroyObject(texture);
        return nullptr;
    }
    std::memcpy(target->GetData(), pixels.data(), pixels.size());
    texture->UploadTexture(false);
    return texture;
}

// Makes a black RGBA32 cube map with six size x size faces, or returns null for a size outside
// 1..4096 or when creation fails.
Cubemap* CreateGICubemap(int32_t size, bool mipmaps)
{
    if (size <= 0 || size > kMaxReadbackSide)
        return nullptr;
    Cubemap* cubemap = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if (cubemap == nullptr)
        return nullptr;
    cubemap->SetHideFlags(61);
    if (!cubemap->InitTexture(size, size, kTexFormatRGBA32, mipmaps ? kTextureCreateMipMaps : 0, 6, -1, 0))
    {
        DestroyObject(cubemap);
        return nullptr;
    }
    cubemap->SetName("Talvo GI cubemap");
    cubemap->SetFilterMode(2);
    cubemap->SetLightmapFormat(2);
    cubemap->SetStoredColorSpaceNoApply(0);
    // Clears the whole data block before the upload, so that no uninitialised memory reaches the
    // GPU.
    if (SharedTextureData* data = cubemap->GetSharedTextureData())
        std::memset(data->GetData(), 0, data->GetDataSize());
    cubemap->UploadTexture(false);
    return cubemap;
}
