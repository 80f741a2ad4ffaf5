#include "Platform/Metal/Metal.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace mtl
{
namespace
{
std::atomic<uint64_t> gLiveTextures{0};

bool ValidSampleCount(const TextureDescription& d)
{
    if (d.textureType == kTextureType2D)
        return d.sampleCount == 1;
    if (d.textureType == kTextureType2DMultisample)
        return (d.sampleCount == 1 || d.sampleCount == 2 || d.sampleCount == 4) && d.mipmapLevelCount == 1;
    return false;
}

bool ValidDescriptor(const TextureDescription& d)
{
    return BytesPerPixel(d.pixelFormat) != 0 && d.width >= 1 && d.height >= 1 && d.width <= kMaxTextureSize &&
           d.height <= kMaxTextureSize && d.depth == 1 && d.arrayLength == 1 && d.mipmapLevelCount >= 1 &&
           ValidSampleCount(d);
}
} // namespace

uint32_t BytesPerPixel(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
    case kPixelFormatRGBA8Unorm:
    case kPixelFormatBGRA8Unorm:
    case kPixelFormatBGRA8Unorm_sRGB:
    case kPixelFormatDepth32Float:
        return 4;
    case kPixelFormatStencil8:
        return 1;
    default:
        return 0;
    }
}

uikit::Class& TextureDescriptor::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("MTLTextureDescriptor", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<TextureDescriptor>(),
                                                    [](uikit::Class::Definition& d) { d.InFramework(uikit::kMetalFrameworkPath); });
    return cls;
}

// ---- Texture -----------------------------------------------------------------------------

uikit::Class& Texture::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("MTLTexture", &uikit::Object::StaticClass(), nullptr,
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

// ---- Device ------------------------------------------------------------------------------

uikit::Class& Device::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("MTLDevice", &uikit::Object::StaticClass(), nullptr,
                                                    [](uikit::Class::Definition& d) { d.InFramework(uikit::kMetalFrameworkPath); });
    return cls;
}

Ref<CommandQueue> Device::NewCommandQueue()
{
    Ref<CommandQueue> queue = Ref<CommandQueue>::Adopt(new CommandQueue());
    queue->m_Device = Ref<Device>(this);
    return queue;
}

Ref<Texture> Device::NewTexture(const TextureDescriptor& descriptor)
{
    if (!ValidDescriptor(descriptor))
        return nullptr;
    const size_t rowBytes =
        static_cast<size_t>(descriptor.width) * descriptor.sampleCount * BytesPerPixel(descriptor.pixelFormat);
    Ref<Texture> texture = Ref<Texture>::Adopt(new Texture());
    gLiveTextures.fetch_add(1, std::memory_order_relaxed);
    texture->m_Descriptor = descriptor;
    texture->m_Device = Ref<Device>(this);
    texture->m_Storage.assign(rowBytes * descriptor.height, 0);
    texture->m_Bytes = texture->m_Storage.data();
    texture->m_BytesPerRow = rowBytes;
    return texture;
}

Ref<Texture> Device::NewTextureOverMemory(const TextureDescriptor& descriptor, uikit::Object* owner, uint8_t* bytes,
                                          size_t bytesPerRow, size_t byteCount)
{
    if (!ValidDescriptor(descriptor) || descriptor.textureType != kTextureType2D || bytes == nullptr)
        return nullptr;
    const size_t rowBytes = static_cast<size_t>(descriptor.width) * BytesPerPixel(descriptor.pixelFormat);
    // The rows must fit what the owner really holds.
    if (bytesPerRow < rowBytes || bytesPerRow > byteCount / descriptor.height)
        return nullptr;
    Ref<Texture> texture = Ref<Texture>::Adopt(new Texture());
    gLiveTextures.fetch_add(1, std::memory_order_relaxed);
    texture->m_Descriptor = descriptor;
    texture->m_Device = Ref<Device>(this);
    texture->m_Owner = Ref<uikit::Object>(owner);
    texture->m_Bytes = bytes;
    texture->m_BytesPerRow = bytesPerRow;
    return texture;
}

void* CreateSystemDefaultDevice()
{
    if (!uikit::IsFrameworkAvailable(uikit::Framework::kMetal))
        return nullptr;
    return new Device();
}

void RegisterMetalFunctions()
{
    uikit::RegisterFrameworkFunction(uikit::Framework::kMetal, "MTLCreateSystemDefaultDevice",
                                     reinterpret_cast<void*>(&CreateSystemDefaultDevice));
}

// ---- Drawables, command buffers and queues ---------------------------------------------

uikit::Class& Drawable::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("CAMetalDrawable", &uikit::Object::StaticClass(), nullptr,
                                                    [](uikit::Class::Definition& d) { d.InFramework(uikit::kQuartzCoreFrameworkPath); });
    return cls;
}

uikit::Class& CommandBuffer::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("MTLCommandBuffer", &uikit::Object::StaticClass(), nullptr,
                                                    [](uikit::Class::Definition& d) { d.InFramework(uikit::kMetalFrameworkPath); });
    return cls;
}

void CommandBuffer::PresentDrawable(Drawable* drawable)
{
    if (drawable != nullptr && !m_Committed)
        m_Presents.emplace_back(drawable);
}

void CommandBuffer::Commit()
{
    if (m_Committed)
        return;
    m_Committed = true;
    for (const Ref<Drawable>& drawable : m_Presents)
    {
        // A drawable is shown once, however often it was scheduled.
        if (drawable->m_Presented || !drawable->m_Layer)
            continue;
        drawable->m_Presented = true;
        if (drawable->m_Texture)
            drawable->m_Layer->PresentTexture(*drawable->m_Texture);
    }
    m_Presents.clear();
}

uikit::Class& CommandQueue::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("MTLCommandQueue", &uikit::Object::StaticClass(), nullptr,
                                                    [](uikit::Class::Definition& d) { d.InFramework(uikit::kMetalFrameworkPath); });
    return cls;
}

Ref<CommandBuffer> CommandQueue::NewCommandBuffer()
{
    return Ref<CommandBuffer>::Adopt(new CommandBuffer());
}

// ---- Layer -------------------------------------------------------------------------------

uikit::Class& MetalLayer::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("CAMetalLayer", &uikit::Layer::StaticClass(), uikit::FactoryFor<MetalLayer>(),
                             [](uikit::Class::Definition& d) { d.InFramework(uikit::kMetalFrameworkPath); });
    return cls;
}

void MetalLayer::SetBackgroundColor(double r, double g, double b, double a)
{
    m_Background[0] = r;
    m_Background[1] = g;
    m_Background[2] = b;
    m_Background[3] = a;
}

Ref<Drawable> MetalLayer::NextDrawable()
{
    if (!m_Device || !m_DrawablesAvailable)
        return nullptr;
    const double w = std::trunc(Bounds().width * ContentsScale());
    const double h = std::trunc(Bounds().height * ContentsScale());
    if (!(w >= 1 && h >= 1 && w <= kMaxTextureSize && h <= kMaxTextureSize))
        return nullptr;
    Ref<Drawable> drawable = Ref<Drawable>::Adopt(new Drawable());
    drawable->m_Layer = Ref<MetalLayer>(this);
    if (!m_WithoutTexture)
    {
        TextureDescriptor d;
        d.pixelFormat = m_PixelFormat;
        d.width = static_cast<uint32_t>(w);
        d.height = static_cast<uint32_t>(h);
        drawable->m_Texture = m_Device->NewTexture(d);
    }
    return drawable;
}

void MetalLayer::PresentTexture(const Texture& texture)
{
    ++m_Presents;
    uikit::Image image;
    image.width = texture.Width();
    image.height = texture.Height();
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    const bool bgra = texture.PixelFormat() == kPixelFormatBGRA8Unorm ||
                      texture.PixelFormat() == kPixelFormatBGRA8Unorm_sRGB;
    if (BytesPerPixel(texture.PixelFormat()) == 4 && texture.SampleCount() == 1)
        for (uint32_t y = 0; y < image.height; ++y)
        {
            const uint8_t* src = texture.Contents() + y * texture.BytesPerRow();
            uint8_t* dst = image.rgba.data() + static_cast<size_t>(y) * image.width * 4;
            for (uint32_t x = 0; x < image.width; ++x)
            {
                dst[4 * x + 0] = src[4 * x + (bgra ? 2 : 0)];
                dst[4 * x + 1] = src[4 * x + 1];
                dst[4 * x + 2] = src[4 * x + (bgra ? 0 : 2)];
                dst[4 * x + 3] = src[4 * x + 3];
            }
        }
    PresentContents(std::move(image));
}
} // namespace mtl
