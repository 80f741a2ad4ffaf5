/*
 * Keeps Metal textures in ordinary memory and feeds them to a layer that shows them. A device
 * checks a description, lays the mip levels and slices out in one byte block and hands back a
 * texture, whose region copies are bounds-checked against that layout. Size calculations rest on
 * the pixel format table, where an unknown format has zero bytes and is refused before a texture
 * exists. The layer asks its device for a drawable's texture and, on presenting, converts the
 * texels to an RGBA image for its contents. Live textures are counted across devices.
 */
#include "Platform/Metal/Metal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace mtl
{
namespace
{
// Raised by both creation functions right after construction and lowered in the destructor.
// Relaxed order is enough because no other data is published through it.
std::atomic<uint64_t> gLiveTextures{0};

// Textures above this many bytes fail as an allocation on the device would.
constexpr uint64_t kMaxTextureBytes = uint64_t(1) << 30;

// A multisample texture may have 1, 2 or 4 samples but a single level; the other types take
// exactly one sample.
bool ValidSampleCount(const TextureDescription& d)
{
    if (d.textureType == kTextureType2DMultisample)
        return (d.sampleCount == 1 || d.sampleCount == 2 || d.sampleCount == 4) && d.mipmapLevelCount == 1;
    return d.sampleCount == 1;
}

// Levels down to 1 x 1 x 1, counted by halving the largest side: 64 x 36 goes 64, 32, 16, 8, 4, 2,
// 1, which is 7 levels.
uint32_t FullMipCount(uint32_t w, uint32_t h, uint32_t d)
{
    uint32_t m = std::max(std::max(w, h), d);
    uint32_t levels = 1;
    while (m > 1)
    {
        m >>= 1;
        ++levels;
    }
    return levels;
}

// Gate for both texture creation functions. The code after it relies on what it ensures: block
// sizes that are not zero, a height of at least 1, and at most 15 levels (from 16384), which keeps
// the level shifts well below 32 bits.
bool ValidDescriptor(const TextureDescription& d)
{
    if (GetPixelFormatInfo(d.pixelFormat).bytesPerBlock == 0 || d.width < 1 || d.height < 1 ||
        d.width > kMaxTextureSize || d.height > kMaxTextureSize || d.arrayLength != 1 || d.mipmapLevelCount < 1 ||
        !ValidSampleCount(d))
        return false;
    switch (d.textureType)
    {
    case kTextureType2D:
    case kTextureType2DMultisample:
        if (d.depth != 1)
            return false;
        break;
    case kTextureTypeCube:
        if (d.depth != 1 || d.width != d.height)
            return false;
        break;
    case kTextureType3D:
        if (d.depth < 1 || d.depth > 2048)
            return false;
        break;
    default:
        return false;
    }
    // Depth counts for a 3D texture: 4 x 4 x 16 may have 5 levels, where 4 x 4 alone would allow
    // 3.
    const uint32_t depth = d.textureType == kTextureType3D ? d.depth : 1;
    return d.mipmapLevelCount <= FullMipCount(d.width, d.height, depth);
}

// Blocks needed to cover the texels, rounded up: 10 texels in blocks of 4 give (10 + 3) / 4 = 3.
// The block size must not be zero.
uint32_t Blocks(uint32_t texels, uint32_t block)
{
    return (texels + block - 1) / block;
}
} // namespace

PixelFormatInfo GetPixelFormatInfo(uint32_t f)
{
    switch (f)
    {
    case kPixelFormatA8Unorm:
    case kPixelFormatR8Unorm:
    case kPixelFormatR8Unorm_sRGB:
    case kPixelFormatStencil8:
        return {1, 1, 1};
    case kPixelFormatR16Unorm:
    case kPixelFormatR16Float:
    case kPixelFormatB5G6R5Unorm:
    case kPixelFormatA1BGR5Unorm:
    case kPixelFormatABGR4Unorm:
        return {2, 1, 1};
    case kPixelFormatR32Uint:
    case kPixelFormatR32Float:
    case kPixelFormatRG16Float:
    case kPixelFormatRGBA8Unorm:
    case kPixelFormatRGBA8Unorm_sRGB:
    case kPixelFormatBGRA8Unorm:
    case kPixelFormatBGRA8Unorm_sRGB:
    case kPixelFormatRGB10A2Unorm:
    case kPixelFormatRG11B10Float:
    case kPixelFormatDepth32Float:
        return {4, 1, 1};
    case kPixelFormatRG32Uint:
    case kPixelFormatRG32Float:
    case kPixelFormatRGBA16Float:
        return {8, 1, 1};
    case kPixelFormatRGBA32Uint:
    case kPixelFormatRGBA32Float:
        return {16, 1, 1};
    case kPixelFormatPVRTC_RGB_2BPP:
    case kPixelFormatPVRTC_RGB_2BPP_sRGB:
    case kPixelFormatPVRTC_RGBA_2BPP:
    case kPixelFormatPVRTC_RGBA_2BPP_sRGB:
        // 8 bytes cover 8 x 4 = 32 texels, which is 2 bits a texel; the 4BPP formats below spend
        // the same 8 bytes on 16 texels.
        return {8, 8, 4};
    case kPixelFormatPVRTC_RGB_4BPP:
    case kPixelFormatPVRTC_RGB_4BPP_sRGB:
    case kPixelFormatPVRTC_RGBA_4BPP:
    case kPixelFormatPVRTC_RGBA_4BPP_sRGB:
    case kPixelFormatEAC_R11Unorm:
    case kPixelFormatEAC_R11Snorm:
    case kPixelFormatETC2_RGB8:
    case kPixelFormatETC2_RGB8_sRGB:
    case kPixelFormatETC2_RGB8A1:
    case kPixelFormatETC2_RGB8A1_sRGB:
        return {8, 4, 4};
    case kPixelFormatEAC_RG11Unorm:
    case kPixelFormatEAC_RG11Snorm:
    case kPixelFormatEAC_RGBA8:
    case kPixelFormatEAC_RGBA8_sRGB:
    case kPixelFormatASTC_4x4_sRGB:
    case kPixelFormatASTC_4x4_LDR:
        return {16, 4, 4};
    case kPixelFormatASTC_5x5_sRGB:
    case kPixelFormatASTC_5x5_LDR:
        return {16, 5, 5};
    case kPixelFormatASTC_6x6_sRGB:
    case kPixelFormatASTC_6x6_LDR:
        return {16, 6, 6};
    case kPixelFormatASTC_8x8_sRGB:
    case kPixelFormatASTC_8x8_LDR:
        return {16, 8, 8};
    case kPixelFormatASTC_10x10_sRGB:
    case kPixelFormatASTC_10x10_LDR:
        return {16, 10, 10};
    case kPixelFormatASTC_12x12_sRGB:
    case kPixelFormatASTC_12x12_LDR:
        return {16, 12, 12};
    default:
        // Zero bytes marks an unknown format. The block sizes are zero too, so test bytesPerBlock
        // before dividing by them.
        return {0, 0, 0};
    }
}

uint32_t BytesPerPixel(uint32_t pixelFormat)
{
    const PixelFormatInfo info = GetPixelFormatInfo(pixelFormat);
    // Block formats are wider than 1 and an unknown format has width 0, so both end up as 0.
    return info.blockWidth == 1 ? info.bytesPerBlock : 0;
}

uikit::Class& TextureDescriptor::StaticClass()
{
    // Defined on the first call and shared afterwards; the local static makes that happen once,
    // even with several threads.
    static uikit::Class& cls = uikit::Class::Define(
        "MTLTextureDescriptor", &uikit::Object::StaticClass(), uikit::FactoryFor<TextureDescriptor>(),
        [](uikit::Class::Definition& d) { d.InFramework(uikit::kMetalFrameworkPath); });
    return cls;
}

// ---- Texture -----------------------------------------------------------------------------

uikit::Class& Texture::StaticClass()
{
    // No factory is given: the constructor is private, and textures come from a Device, which sets
    // up their memory.
    static uikit::Class& cls =
        uikit::Class::Define("MTLTexture", &uikit::Object::StaticClass(), nullptr,
                             [](uikit::Class::Definition& d) { d.InFramework(uikit::kMetalFrameworkPath); });
    return cls;
}

Texture::~Texture()
{
    gLiveTextures.fetch_sub(1, std::memory_order_relaxed);
}

uint64_t Texture::LiveCount()
{
    return gLiveTextures.load(std::memory_order_relaxed);
}

// Steps by the row pitch, as rows over outside memory may have padding. Samples are filled like
// extra texels: width 64 with 4 samples makes 256 copies a row. Block formats have a texel size of
// 0 here and stay unchanged.
void Texture::Fill(const uint8_t* pattern)
{
    const uint32_t bpp = BytesPerPixel(m_Descriptor.pixelFormat);
    const size_t rowTexels = static_cast<size_t>(m_Descriptor.width) * m_Descriptor.sampleCount;
    for (uint32_t y = 0; y < m_Descriptor.height; ++y)
    {
        uint8_t* row = m_Bytes + y * m_BytesPerRow;
        for (size_t x = 0; x < rowTexels; ++x)
            std::memcpy(row + x * bpp, pattern, bpp);
    }
}

// Halves per level but never falls below 1: a height of 36 at level 6 shifts to 0 and is reported
// as 1. The level must be below 32, so callers check it against the level count first.
uint32_t Texture::LevelWidth(uint32_t level) const
{
    return std::max(m_Descriptor.width >> level, 1u);
}

uint32_t Texture::LevelHeight(uint32_t level) const
{
    return std::max(m_Descriptor.height >> level, 1u);
}

// Only a 3D texture shrinks in depth; the other types have one image per slice at each level.
uint32_t Texture::LevelDepth(uint32_t level) const
{
    return m_Descriptor.textureType == kTextureType3D ? std::max(m_Descriptor.depth >> level, 1u) : 1u;
}

size_t Texture::LevelBytesPerRow(uint32_t level) const
{
    // Level 0 may have the wider pitch of outside memory, so it is stored; lower levels are
    // tightly packed. With 5 x 5 blocks of 16 bytes and width 64, level 1 is 32 wide: 7 blocks,
    // 112 bytes.
    if (level == 0)
        return m_BytesPerRow;
    const PixelFormatInfo info = GetPixelFormatInfo(m_Descriptor.pixelFormat);
    return static_cast<size_t>(Blocks(LevelWidth(level), info.blockWidth)) * info.bytesPerBlock *
           m_Descriptor.sampleCount;
}

size_t Texture::LevelBytesPerImage(uint32_t level) const
{
    const PixelFormatInfo info = GetPixelFormatInfo(m_Descriptor.pixelFormat);
    // Counts rows of blocks, not of texels: 18 texels high in 5 x 5 blocks is 4 rows.
    return LevelBytesPerRow(level) * Blocks(LevelHeight(level), info.blockHeight);
}

// A level's slices lie together, ahead of the next level. For a 4 x 4 RGBA8 cube, level 0 takes 6
// x 64 = 384 bytes, so level 1 of slice 2 starts at 384 + 2 x 16 = 416.
uint8_t* Texture::LevelBytes(uint32_t level, uint32_t slice)
{
    if (level >= m_Descriptor.mipmapLevelCount || slice >= m_Slices || level >= m_LevelOffsets.size())
        return nullptr;
    return m_Bytes + m_LevelOffsets[level] + slice * LevelBytesPerImage(level) * LevelDepth(level);
}

bool Texture::CheckRegion(const Region& r, uint32_t level, uint32_t slice, size_t bytesPerRow) const
{
    if (level >= m_Descriptor.mipmapLevelCount || slice >= m_Slices || m_Descriptor.sampleCount != 1)
        return false;
    const uint32_t w = LevelWidth(level), h = LevelHeight(level), d = LevelDepth(level);
    // Sizes are compared with the room left after the origin, because origin + size could wrap
    // around: x = 60 with width 4294967280 adds up to 44 and would seem to fit. The origin test
    // comes first so that the subtraction cannot wrap either. Empty regions are refused.
    if (r.width == 0 || r.height == 0 || r.depth == 0 || r.x > w || r.width > w - r.x || r.y > h ||
        r.height > h - r.y || r.z > d || r.depth > d - r.z)
        return false;
    const PixelFormatInfo info = GetPixelFormatInfo(m_Descriptor.pixelFormat);
    // Block formats move whole blocks: the region starts on a block and ends on one or at
    // the level's edge.
    if (r.x % info.blockWidth != 0 || r.y % info.blockHeight != 0 ||
        ((r.x + r.width) % info.blockWidth != 0 && r.x + r.width != w) ||
        ((r.y + r.height) % info.blockHeight != 0 && r.y + r.height != h))
        return false;
    // The pitch is measured against a row of blocks; 0 passes and is replaced by the tight pitch
    // in the callers.
    const size_t rowBytes = static_cast<size_t>(Blocks(r.width, info.blockWidth)) * info.bytesPerBlock;
    return bytesPerRow == 0 || bytesPerRow >= rowBytes;
}

// Copies row by row, since the caller's pitches and the texture's may differ. The checks come
// before the first write, so a refused call leaves the texture as it was.
bool Texture::ReplaceRegion(const Region& r, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                            size_t bytesPerImage)
{
    if (bytes == nullptr || !CheckRegion(r, level, slice, bytesPerRow))
        return false;
    const PixelFormatInfo info = GetPixelFormatInfo(m_Descriptor.pixelFormat);
    const size_t rowBytes = static_cast<size_t>(Blocks(r.width, info.blockWidth)) * info.bytesPerBlock;
    const uint32_t rows = Blocks(r.height, info.blockHeight);
    // The row pitch has to be settled first, because the default image pitch is built from it.
    if (bytesPerRow == 0)
        bytesPerRow = rowBytes;
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * rows;
    // Despite the name, this is the start of the requested level and slice.
    uint8_t* level0 = LevelBytes(level, slice);
    const size_t pitch = LevelBytesPerRow(level), image = LevelBytesPerImage(level);
    const auto* src = static_cast<const uint8_t*>(bytes);
    // Origins are turned into blocks before the pitch is applied. In a tightly packed RGBA8 level
    // 64 wide, a region at (8, 4) starts at 4 x 256 + 8 x 4 = byte 1056.
    for (uint32_t z = 0; z < r.depth; ++z)
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(level0 + (r.z + z) * image + (r.y / info.blockHeight + y) * pitch +
                            static_cast<size_t>(r.x / info.blockWidth) * info.bytesPerBlock,
                        src + z * bytesPerImage + y * bytesPerRow, rowBytes);
    return true;
}

// The reverse of ReplaceRegion, under the same checks. There is no image pitch to pass: images of
// a 3D region are written one after the other, so with 4 rows the second starts at 4 x
// bytesPerRow.
bool Texture::GetBytes(void* bytes, size_t bytesPerRow, const Region& r, uint32_t level, uint32_t slice) const
{
    if (bytes == nullptr || !CheckRegion(r, level, slice, bytesPerRow))
        return false;
    const PixelFormatInfo info = GetPixelFormatInfo(m_Descriptor.pixelFormat);
    const size_t rowBytes = static_cast<size_t>(Blocks(r.width, info.blockWidth)) * info.bytesPerBlock;
    const uint32_t rows = Blocks(r.height, info.blockHeight);
    if (bytesPerRow == 0)
        bytesPerRow = rowBytes;
    // LevelBytes has no const form; the cast is fine because the texels are only read here.
    const uint8_t* level0 = const_cast<Texture*>(this)->LevelBytes(level, slice);
    const size_t pitch = LevelBytesPerRow(level), image = LevelBytesPerImage(level);
    auto* dst = static_cast<uint8_t*>(bytes);
    for (uint32_t z = 0; z < r.depth; ++z)
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(dst + (z * rows + y) * bytesPerRow,
                        level0 + (r.z + z) * image + (r.y / info.blockHeight + y) * pitch +
                            static_cast<size_t>(r.x / info.blockWidth) * info.bytesPerBlock,
                        rowBytes);
    return true;
}

// ---- Device ------------------------------------------------------------------------------

uikit::Class& Device::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("MTLDevice", &uikit::Object::StaticClass(), nullptr,
                             [](uikit::Class::Definition& d) { d.InFramework(uikit::kMetalFrameworkPath); });
    return cls;
}

Ref<CommandQueue> Device::NewCommandQueue()
{
    Ref<CommandQueue> queue = Ref<CommandQueue>::Adopt(new CommandQueue());
    // The queue holds a reference, so its device lives at least as long as it does.
    queue->m_Device = Ref<Device>(this);
    return queue;
}

Ref<Texture> Device::NewTexture(const TextureDescriptor& descriptor)
{
    if (!ValidDescriptor(descriptor))
        return nullptr;
    Ref<Texture> texture = Ref<Texture>::Adopt(new Texture());
    // Must come before the early return below: the destructor runs there too and subtracts one.
    gLiveTextures.fetch_add(1, std::memory_order_relaxed);
    texture->m_Descriptor = descriptor;
    texture->m_Device = Ref<Device>(this);
    texture->m_Slices = descriptor.textureType == kTextureTypeCube ? 6 : 1;
    const PixelFormatInfo info = GetPixelFormatInfo(descriptor.pixelFormat);
    // Set before the loop, because the size of level 0 is computed from it.
    texture->m_BytesPerRow =
        static_cast<size_t>(Blocks(descriptor.width, info.blockWidth)) * info.bytesPerBlock * descriptor.sampleCount;
    uint64_t total = 0;
    for (uint32_t level = 0; level < descriptor.mipmapLevelCount; ++level)
    {
        texture->m_LevelOffsets.push_back(static_cast<size_t>(total));
        total += static_cast<uint64_t>(texture->LevelBytesPerImage(level)) * texture->LevelDepth(level) *
                 texture->m_Slices;
        // Tested after each level and before memory is taken. 16384 x 16384 RGBA8 is exactly 1 <<
        // 30 bytes and passes; one more mip level makes it fail.
        if (total > kMaxTextureBytes)
            return nullptr;
    }
    // Texels start as zero. m_Bytes points into this vector, so it must not be resized afterwards.
    texture->m_Storage.assign(static_cast<size_t>(total), 0);
    texture->m_Bytes = texture->m_Storage.data();
    return texture;
}

Ref<Texture> Device::NewTextureOverMemory(const TextureDescriptor& descriptor, uikit::Object* owner, uint8_t* bytes,
                                          size_t bytesPerRow, size_t byteCount)
{
    // One plain 2D level with whole-byte texels is accepted, so a row is simply width times texel
    // size.
    if (!ValidDescriptor(descriptor) || descriptor.textureType != kTextureType2D || descriptor.mipmapLevelCount != 1 ||
        BytesPerPixel(descriptor.pixelFormat) == 0 || bytes == nullptr)
        return nullptr;
    const size_t rowBytes = static_cast<size_t>(descriptor.width) * BytesPerPixel(descriptor.pixelFormat);
    // The rows must fit what the owner really holds.
    if (bytesPerRow < rowBytes || bytesPerRow > byteCount / descriptor.height)
        return nullptr;
    Ref<Texture> texture = Ref<Texture>::Adopt(new Texture());
    gLiveTextures.fetch_add(1, std::memory_order_relaxed);
    texture->m_Descriptor = descriptor;
    texture->m_Device = Ref<Device>(this);
    // Keeps the memory alive for as long as the texture; m_Storage stays empty.
    texture->m_Owner = Ref<uikit::Object>(owner);
    texture->m_Bytes = bytes;
    texture->m_BytesPerRow = bytesPerRow;
    texture->m_LevelOffsets.push_back(0);
    return texture;
}

void* CreateSystemDefaultDevice()
{
    if (!uikit::IsFrameworkAvailable(uikit::Framework::kMetal))
        return nullptr;
    // Each call makes a separate device, and the caller owns the reference behind the raw pointer.
    return new Device();
}

void RegisterMetalFunctions()
{
    // Classes are found by name once defined.
    DefineMetalDescriptorClasses();
    // Called for its effect of defining the class; the result is not needed.
    MetalLayer::StaticClass();
    uikit::RegisterFrameworkFunction(uikit::Framework::kMetal, "MTLCreateSystemDefaultDevice",
                                     reinterpret_cast<void*>(&CreateSystemDefaultDevice));
}

// ---- Drawables, command buffers and queues ---------------------------------------------

uikit::Class& Drawable::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("CAMetalDrawable", &uikit::Object::StaticClass(), nullptr,
                             [](uikit::Class::Definition& d) { d.InFramework(uikit::kQuartzCoreFrameworkPath); });
    return cls;
}

// ---- Layer -------------------------------------------------------------------------------

uikit::Class& MetalLayer::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("CAMetalLayer", &uikit::Layer::StaticClass(), uikit::FactoryFor<MetalLayer>(),
                             [](uikit::Class::Definition& d) { d.InFramework(uikit::kQuartzCoreFrameworkPath); });
    return cls;
}

// Kept as given, without clamping; neither NextDrawable nor PresentTexture reads it.
void MetalLayer::SetBackgroundColor(double r, double g, double b, double a)
{
    m_Background[0] = r;
    m_Background[1] = g;
    m_Background[2] = b;
    m_Background[3] = a;
}

// Makes a new drawable per call that holds a reference to this layer. A drawable can come back
// without a texture, also when the device refuses the format or size, so callers must check
// GetTexture.
Ref<Drawable> MetalLayer::NextDrawable()
{
    if (!m_Device || !m_DrawablesAvailable)
        return nullptr;
    // Both sides must be set; 0 x 100 falls back to the bounds for both.
    const bool sized = m_DrawableWidth > 0 && m_DrawableHeight > 0;
    const double w = std::trunc(sized ? m_DrawableWidth : Bounds().width * ContentsScale());
    const double h = std::trunc(sized ? m_DrawableHeight : Bounds().height * ContentsScale());
    // Written as a negated condition so that NaN, which fails every comparison, is refused too. It
    // also keeps the conversions to uint32_t below in range.
    if (!(w >= 1 && h >= 1 && w <= kMaxTextureSize && h <= kMaxTextureSize))
        return nullptr;
    Ref<Drawable> drawable = Ref<Drawable>::Adopt(new Drawable());
    drawable->m_Layer = Ref<MetalLayer>(this);
    if (!m_WithoutTexture)
    {
        // The remaining fields keep their defaults: 2D, one level, one sample.
        TextureDescriptor d;
        d.pixelFormat = m_PixelFormat;
        d.width = static_cast<uint32_t>(w);
        d.height = static_cast<uint32_t>(h);
        drawable->m_Texture = m_Device->NewTexture(d);
    }
    return drawable;
}

// Counts the present, then hands over a tightly packed RGBA copy, so later changes to the texture
// do not reach the image.
void MetalLayer::PresentTexture(const Texture& texture)
{
    ++m_Presents;
    uikit::Image image;
    image.width = texture.Width();
    image.height = texture.Height();
    // The new bytes are zero, so a texture the copy below skips (multisample, or not 4 bytes a
    // texel) is shown as transparent black.
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    const bool bgra =
        texture.PixelFormat() == kPixelFormatBGRA8Unorm || texture.PixelFormat() == kPixelFormatBGRA8Unorm_sRGB;
    if (BytesPerPixel(texture.PixelFormat()) == 4 && texture.SampleCount() == 1)
        for (uint32_t y = 0; y < image.height; ++y)
        {
            // The source steps by the texture's pitch, the destination by exactly 4 bytes a texel.
            const uint8_t* src = texture.Contents() + y * texture.BytesPerRow();
            uint8_t* dst = image.rgba.data() + static_cast<size_t>(y) * image.width * 4;
            for (uint32_t x = 0; x < image.width; ++x)
            {
                // Red and blue trade places for BGRA: bytes 10, 20, 30, 255 become 30, 20, 10,
                // 255.
                dst[4 * x + 0] = src[4 * x + (bgra ? 2 : 0)];
                dst[4 * x + 1] = src[4 * x + 1];
                dst[4 * x + 2] = src[4 * x + (bgra ? 0 : 2)];
                dst[4 * x + 3] = src[4 * x + 3];
            }
        }
    PresentContents(std::move(image));
}
} // namespace mtl
