/*
 * Turns one fuzz input into one texture upload on a Metal device that is made once and kept for
 * the whole process. A fixed header supplies the format, dimension, sizes, mip count, colour space
 * and face stride, and the bytes after it are the pixels. Each run restores the table of supported
 * formats, uploads under a new texture id, reads level 0 back and writes a sub-image if a native
 * texture came of it, then deletes the id. MetalTextureUploadFuzzInitialize has to run first,
 * because it prepares the engine before the device is created.
 */
#include "Runtime/GfxDevice/Metal/Tests/Fuzz/MetalTextureUploadFuzzTarget.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/Tests/Fuzz/MetalFuzzDevice.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
struct MetalUploadFuzzDevice
{
    mtl::Device* layer = nullptr;
    GfxDeviceMetal* device = nullptr;
    uint8_t supported[GraphicsCaps::kTextureFormatCount] = {};
};

MetalUploadFuzzDevice& GetMetalUploadFuzzDevice()
{
    // The static is a plain pointer without a destructor, so the exit handler can still read it.
    static MetalUploadFuzzDevice* s_Fuzz = []
    {
        auto* fuzz = new MetalUploadFuzzDevice();
        fuzz->device = CreateMetalFuzzDevice(fuzz->layer);
        std::copy(std::begin(GetGraphicsCaps().supportsTextureFormat), std::end(GetGraphicsCaps().supportsTextureFormat),
                  fuzz->supported);
        // The device lives for the process; it goes before the layer counts what is left
        // alive at exit, so that a clean run reports nothing.
        std::atexit(
            []
            {
                if (s_Fuzz->device != nullptr)
                    TALVO_DELETE(s_Fuzz->device, kMemGfxDevice);
                s_Fuzz->device = nullptr;
                s_Fuzz->layer->Release();
                s_Fuzz->layer = nullptr;
            });
        return fuzz;
    }();
    return *s_Fuzz;
}

uint16_t ReadMetalUploadU16(const uint8_t* bytes)
{
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
} // namespace

void MetalTextureUploadFuzzInitialize()
{
    PrepareEngineForFuzzing();
    GetMetalUploadFuzzDevice();
}

int MetalTextureUploadFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < kTextureUploadFuzzHeaderSize)
        return 0;
    MetalUploadFuzzDevice& fuzz = GetMetalUploadFuzzDevice();
    if (fuzz.device == nullptr)
        return 0;
    const TextureFormat format = static_cast<TextureFormat>(data[0]);
    static const TextureDimension kDimensions[3] = {kTexDim2D, kTexDim3D, kTexDimCube};
    // The remainder folds any byte onto a valid index: 5 selects kTexDimCube.
    const TextureDimension dimension = kDimensions[data[1] % 3];
    const int32_t mipCount = data[2] % 16;
    const int32_t colorSpace = (data[3] & 1) != 0 ? 1 : 0;
    const int32_t width = ReadMetalUploadU16(data + 4);
    const int32_t height = ReadMetalUploadU16(data + 6);
    const int32_t depth = dimension == kTexDim3D ? ReadMetalUploadU16(data + 8) : 1;
    // The top byte is cast before its shift, because a value of 128 or more moved up by 24 bits
    // would not fit in a signed int.
    const uint32_t faceStride = static_cast<uint32_t>(data[10] | data[11] << 8 | data[12] << 16) |
                                static_cast<uint32_t>(data[13]) << 24;
    GraphicsCaps& caps = GetGraphicsCaps();
    // The table is global and an earlier input may have cleared an entry, so it is refilled from
    // the copy taken at creation before this input clears its own.
    std::copy(std::begin(fuzz.supported), std::end(fuzz.supported), caps.supportsTextureFormat);
    if ((data[3] & 2) != 0 && format >= 0 && format < GraphicsCaps::kTextureFormatCount)
        caps.supportsTextureFormat[format] = 0;

    const uint8_t* pixels = data + kTextureUploadFuzzHeaderSize;
    const size_t pixelBytes = size - kTextureUploadFuzzHeaderSize;
    const TextureID id = fuzz.device->CreateTextureID();
    fuzz.device->UploadMetalTexture(id, dimension, format, pixels, pixelBytes, faceStride, width, height, depth,
                                    mipCount, colorSpace);
    // What was uploaded reads back whole; a sub-image lands inside or not at all.
    if (auto* texture = static_cast<mtl::Texture*>(fuzz.device->GetNativeTexturePointer(id)))
    {
        // The layer's own figure for level 0 sizes the buffer, so it follows the texture that was
        // really made and not the format named in the header.
        std::vector<uint8_t> level0(texture->LevelBytesPerImage(0));
        texture->GetBytes(level0.data(), 0, mtl::MakeRegion2D(0, 0, texture->Width(), texture->Height()), 0);
        fuzz.device->UploadTextureSubData2D(id, pixels, pixelBytes, 0, 0, 0, std::min(width, 64), std::min(height, 64),
                                            format, colorSpace);
    }
    fuzz.device->DeleteTexture(id);
    return 0;
}
