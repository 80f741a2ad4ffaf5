#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// Blit modes of ImageReference::BlitImage.
enum ImageBlitMode : int32_t
{
    kImageBlitCopy = 0,      // copy and convert the overlapping region
    kImageBlitPoint = 1,     // point resampling to the destination size
    kImageBlitBilinear = 2,  // bilinear resampling to the destination size
    kImageBlitFiltered = 3,  // filtered resize (Mitchell down, B-spline up)
};

// ClearImage flags.
enum ImageClearFlags : int32_t
{
    kClearImageColor = 1,
    kClearImageAlpha = 2,
};

// A non-owning view of a rectangle of pixels in one format. Row 0 is simply the
// first row in memory (the bottom row of a texture image). A view whose data is
// null (bad size, format without per-pixel storage, null pointer) is a null
// image: every operation on it does nothing.
class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* image);

    TextureFormat GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    bool IsValid() const { return m_Image != nullptr; }

    // Row y, computed in pointer-sized arithmetic so large images do not wrap.
    uint8_t* GetRowPtr(int32_t y) const
    {
        return m_Image + static_cast<ptrdiff_t>(m_RowBytes) * y;
    }

    ImageReference ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const;
    void FlipImageY();
    void BlitImage(const ImageReference& source, int32_t mode = kImageBlitCopy);
    void BlitImageAt(int32_t x, int32_t y, const ImageReference& source);
    void ClearImage(const ColorRGBA32& color, int32_t flags);

    // Whether a view of these parameters may point at pixels.
    static bool CanHoldData(int32_t width, int32_t height, TextureFormat format);

protected:
    TextureFormat m_Format = kTexFormatNone;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// An image that owns its pixel memory (16-byte aligned, 16 spare bytes at the end).
class ImageBuffer : public ImageReference
{
public:
    ImageBuffer() = default;
    ImageBuffer(int32_t width, int32_t height, TextureFormat format);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    void ReformatImage(int32_t width, int32_t height, TextureFormat format, bool exactSize = false);
    void SetImage(const ImageReference& source, bool exactSize = false);
    void ConvertFrom(const ImageReference& source, int32_t width, int32_t height, TextureFormat format, int32_t mode);
    void ConvertImage(int32_t width, int32_t height, TextureFormat format, int32_t mode);

private:
    static uint8_t* AllocateBlock(int32_t width, int32_t height, TextureFormat format, int32_t rowBytes);
    static void FreeBlock(uint8_t* block);
};

// Copies the last used pixel of each used row into the rest of the row, then the
// last used row into the rows below it.
void PadImageEdges(const ImageReference& image, int32_t usedWidth, int32_t usedHeight);

// Copies whole block rows of a block-compressed image into a destination with a
// different row length, optionally zeroing what the source does not cover. It reads (and
// writes) CalculateCompressedBlockCopySize bytes of each side, which can be more than the
// image size of formats whose size is not whole blocks (ETC sides off the block grid,
// PVRTC): callers pad such sources and check such destinations.
int64_t CalculateCompressedBlockCopySize(TextureFormat format, int32_t width, int32_t height);
void CopyCompressedBlocks(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                          uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, bool zeroFill);

// Turns a 4-byte image holding a two-channel normal (x in byte 3, y in byte 1)
// into a displayable normal map.
void UnpackNormalMapImage(const ImageReference& image);

// Fills mip levels 1 .. n-1 of a packed mip chain from level 0.
void CreateMipMap(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format);
// The same for a chain that holds only levelCount levels (at most the full chain).
void CreateMipMapLevels(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format,
                        int32_t levelCount);

// The filtered resize behind blit mode 3, exposed for callers that want the sRGB
// colour space. Returns false when the formats have no resize format or the
// resize was refused; the destination is then unchanged.
bool ResizeImageFiltered(const ImageReference& source, const ImageReference& destination, bool srgb);
