/*
 * Feeds arbitrary bytes to the texture classes, either as stored fields or as an image file, and
 * then uses the resulting object. The first header byte picks the kind and the second holds option
 * bits; the rest is the payload. TextureFuzzInitialize must run first, because each input clears
 * the recording device's call log through the global pointer. Capabilities are set anew for each
 * input, and each path destroys the object it created before returning.
 */
#include "Runtime/Graphics/Tests/Fuzz/TextureFuzzTarget.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureImageLoading.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// The device's largest texture while an image file loads: a larger image is decoded scaled
// down to fit (or refused), so every image is decoded whatever size it claims, and what the
// decode allocates stays well under the fuzzing allocation cap (16 MiB of texels, the mip
// chain and the decoders' working memory beside it).
constexpr int32_t kTextureFuzzLargestTexture = 2048;

// Null until TextureFuzzInitialize points it at its static device, which it does not own.
RecordingGfxDevice* gTextureFuzzDevice = nullptr;

// The options choose the transfer flags and the byte order independently, so each combination of
// the two can occur.
void ReadStored(Object& texture, const dynamic_array<uint8_t>& bytes, uint8_t options)
{
    const int32_t flags = (options & kTextureFuzzKeepPixels) != 0 ? kTransferBuiltinResources : 0;
    if ((options & kTextureFuzzSwapped) != 0)
        ReadFields<SwappedStreamReadTransfer>(texture, bytes, flags);
    else
        ReadFields<StreamReadTransfer>(texture, bytes, flags);
}

// What scripts and the renderer do with a texture once it is there.
void ExerciseTexture2D(Texture2D& texture)
{
    // Room for 256 texels, passed along as the count; the stored texture may be larger or smaller
    // than that, and may have no mip level 1.
    std::vector<ColorRGBA32> colors(16 * 16);
    texture.GetPixels32(0, colors.data(), static_cast<int32_t>(colors.size()));
    texture.GetPixels32(1, colors.data(), static_cast<int32_t>(colors.size()));
    ColorRGBAf pixels[4];
    // Writes back just when the 2x2 read succeeded, so uninitialized reads do not feed the
    // texture.
    if (texture.GetPixels(0, 0, 2, 2, 0, pixels, 0))
        texture.SetPixels(0, 0, 2, 2, 4, pixels, 0, 0);
    texture.GetPixelBilinear(0, 0.3f, 0.7f);
    ImageBuffer small(4, 4, kTexFormatRGBA32);
    texture.ExtractImage(small, kImageBlitBilinear, true, 0);
    texture.Apply(true, false);
    WriteFields(texture);
}

} // namespace

void TextureFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeTextureClassesForTests();
    // Static, so the device set globally outlives this call and serves all inputs.
    static RecordingGfxDevice s_Device;
    gTextureFuzzDevice = &s_Device;
    SetGfxDevice(gTextureFuzzDevice);
}

int TextureFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < kTextureFuzzHeaderSize)
        return 0;
    // Any byte selects a valid kind: 7, for example, gives 7 % 5 = 2.
    const uint8_t kind = data[0] % 5;
    const uint8_t options = data[1];
    const uint8_t* payload = data + kTextureFuzzHeaderSize;
    const size_t payloadSize = size - kTextureFuzzHeaderSize;

    // Undoes what the previous input changed, such as the render texture switches or the lower
    // size limit for images, so a result depends on its own input and can be reproduced.
    ResetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 4096;
    caps.npotSupport = (options & kTextureFuzzRestrictedNonPowerOfTwo) != 0 ? 1 : 2;
    caps.has3DTextures = 1;
    gTextureFuzzDevice->ClearCalls();
    // Messages logged once would otherwise stay silent for later inputs, making their behaviour
    // depend on earlier ones.
    ClearLogOnceSet();

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(payload, payload + payloadSize);
    if (kind == kTextureFuzzRenderTexture)
    {
        // Stored sizes, formats and sample counts drive device surface creation.
        caps.hasRenderTextures = 1;
        // Keeps surfaces small while the stored sizes remain arbitrary.
        caps.maxRenderTextureSize = 256;
        caps.npotRenderTextureSupport = (options & kTextureFuzzRestrictedNonPowerOfTwo) != 0 ? 0 : 2;
        caps.hasMultisampledRenderTextures = 1;
        caps.hasCubeRenderTextures = 1;
        caps.hasDepthStencilTextures = 1;
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), 1);
        // -1 sets every bit of a signed entry, whereas the formats above just need a nonzero
        // value.
        std::fill(std::begin(caps.supportedSampleCounts), std::end(caps.supportedSampleCounts), -1);
        RenderTexture* rt = CreateRenderTexture();
        ReadStored(*rt, bytes, options);
        rt->AwakeAfterLoad(3);
        // The grab starts at -1 and asks for 1 << 20 (1048576) pixels each way, far beyond the 256
        // limit, so the rectangle overshoots the surface on all sides.
        if (RenderTexture::SetActive(rt))
            RenderTexture::GrabPixels(rt, -1, -1, 1 << 20, 1 << 20);
        rt->GetMemoryUsage();
        // Deactivated before DestroyObject below, so the global active texture does not refer to a
        // destroyed object.
        RenderTexture::SetActive(nullptr);
        WriteFields(*rt);
        DestroyObject(rt);
        return 0;
    }
    if (kind == kTextureFuzzTexture3D)
    {
        Texture3D* volume = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
        ReadStored(*volume, bytes, options);
        volume->AwakeAfterLoad(3);
        volume->UpdateImageData(true);
        ImageBuffer slice(4, 4, kTexFormatRGBA32);
        volume->ExtractImage(slice, kImageBlitCopy, false, 0);
        WriteFields(*volume);
        DestroyObject(volume);
        return 0;
    }
    // A cubemap is handled through its Texture2D base, so it shares the reading and exercising
    // below; the image file kind starts from a plain 2D texture.
    Texture2D* texture = kind == kTextureFuzzCubemap ? CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject)
                                                     : CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if (kind == kTextureFuzzImageFile)
    {
        // Lowered from 4096 before the load, since the decoder takes its size limit from here. At
        // 4 bytes per texel, 2048 * 2048 comes to 16 MiB.
        caps.maxTextureSize = kTextureFuzzLargestTexture;
        LoadImageIntoTexture(*texture, payload, payloadSize, false, (options & kTextureFuzzNonReadable) != 0);
    }
    else
    {
        ReadStored(*texture, bytes, options);
        texture->AwakeAfterLoad(3);
    }
    // Reached even when the image was refused or the fields were cut short, so the calls also meet
    // textures with little or no data.
    ExerciseTexture2D(*texture);
    DestroyObject(texture);
    return 0;
}
