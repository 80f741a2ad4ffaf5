#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

// A read-only view of texture pixels laid out as images one after another, each with its
// mip levels packed from level 0. Level m of an image is max(1, width >> m) x
// max(1, height >> m) texels of the format.
struct TextureImagesView
{
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    TextureFormat format = kTexFormatNone;
    int32_t imageSize = 0;
    int32_t imageCount = 0;
    int32_t mipCount = 0;

    const uint8_t* GetLevelData(int32_t image, int32_t mip) const;
    // Fills the destination from one image: with chooseMipLevel the level nearest the
    // destination's size is the source. Compressed levels are decoded first; a failed
    // decode answers false. Mode 0 copies to the top-left corner and pads the edges.
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool chooseMipLevel, int32_t image) const;
};

// A texture's CPU pixels: every image with all its levels, then a tail pad of one texel
// for uncompressed formats. Shared by reference with the device (an upload in flight
// keeps its reference), so writers make a private copy first (Texture2D's
// UnshareTextureData). The object itself lives under the Texture label; its bytes under
// the label it was made with.
class SharedTextureData : public ThreadSharedObject
{
public:
    enum AllocationFlags : uint32_t
    {
        kAllocateFill = 0x01, // with kAllocate: every new byte 0xCD
        kAllocate = 0x100,
    };

    SharedTextureData(MemoryLabel label, int32_t width, int32_t height, TextureFormat format, int32_t imageSize,
                      int32_t imageCount, int32_t mipCount, uint32_t allocationFlags);
    // A private copy with a reference count of 1; the bytes keep the source's label.
    SharedTextureData(const SharedTextureData& other);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int32_t GetImageSize() const { return m_ImageSize; }
    int32_t GetImageCount() const { return m_ImageCount; }
    int32_t GetMipCount() const { return m_MipCount; }
    bool HasData() const { return !m_Data.empty(); }
    // Bytes of the images, without the tail pad.
    size_t GetDataSize() const { return HasData() ? static_cast<size_t>(m_ImageSize) * m_ImageCount : 0; }
    uint8_t* GetData() { return m_Data.data(); }
    const uint8_t* GetData() const { return m_Data.data(); }
    uint8_t* GetImageData(int32_t image) { return m_Data.data() + static_cast<size_t>(m_ImageSize) * image; }
    const uint8_t* GetImageData(int32_t image) const
    {
        return m_Data.data() + static_cast<size_t>(m_ImageSize) * image;
    }
    MemoryLabel GetDataLabel() const { return m_Data.get_memory_label(); }

    TextureImagesView GetView() const;
    // A view of one level; false without data, for a compressed format or an index
    // outside the images and levels.
    bool GetImageReference(ImageReference& out, int32_t image, int32_t mip) const;
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool chooseMipLevel, int32_t image) const
    {
        return GetView().ExtractImage(destination, blitMode, chooseMipLevel, image);
    }

private:
    dynamic_array<uint8_t> m_Data;
    int32_t m_Width;
    int32_t m_Height;
    TextureFormat m_Format;
    int32_t m_ImageSize;
    int32_t m_ImageCount;
    int32_t m_MipCount;
};

// The level of a source whose size is nearest above the target's:
// max(0, log2 P(source) - log2 P(target)) over both sides, P the next power of two.
int32_t ChooseSourceMipLevel(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight);

// Bytes read from a byte-swapped stream: formats 2, 7 and 13 reverse every 16-bit unit,
// format 6 every 32-bit unit; other formats are bytes already.
void SwapTextureDataBytes(TextureFormat format, uint8_t* data, size_t byteCount);

// The device size of a texture side: rounded up to the format's block alignment, then to
// a power of two where the caps' non-power-of-two support (and, for compressed formats,
// the compressed restriction) asks for it.
int32_t GetGLTextureSize(int32_t size, bool mipMapped, TextureFormat format);

bool IsPowerOfTwoSize(int32_t value);
int32_t NextPowerOfTwoSize(int32_t value);
