#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/FoundationObjects.h"
#include "Platform/UIKit/QuartzCore.h"

// The Metal calls the shell makes, in place of the platform's: a device, command queues
// and buffers, texture descriptors (found by class name in the framework's bundle),
// textures in real memory, and a layer whose drawables are presented on a command buffer.
// Presenting copies the drawable's texture into the layer's contents (which the window
// host shows and tests read); what happened is recorded for inspection. Nothing is drawn:
// the engine's Metal device is not built, so the textures hold what callers write.
namespace mtl
{
using uikit::Ref;

// Pixel formats (the platform's numbers, which the shell stores).
enum : uint32_t
{
    kPixelFormatInvalid = 0,
    kPixelFormatRGBA8Unorm = 70,
    kPixelFormatBGRA8Unorm = 80,
    kPixelFormatBGRA8Unorm_sRGB = 81,
    kPixelFormatDepth32Float = 252,
    kPixelFormatStencil8 = 253,
};
// Bytes of one texel; 0 for a format this layer does not know.
uint32_t BytesPerPixel(uint32_t pixelFormat);

enum : uint32_t
{
    kTextureType2D = 2,
    kTextureType2DMultisample = 4,
};

// The largest width or height a texture may have.
constexpr uint32_t kMaxTextureSize = 16384;

// What a texture is made of.
struct TextureDescription
{
    uint32_t textureType = kTextureType2D;
    uint32_t pixelFormat = kPixelFormatRGBA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t arrayLength = 1;
};

// MTLTextureDescriptor: the description as an object; the class is found by name in the
// framework.
class TextureDescriptor : public uikit::Object, public TextureDescription
{
    UIKIT_OBJECT_CLASS(TextureDescriptor)
public:
    TextureDescriptor() = default;
};

class Device;

// A texture with its texels in memory (level 0 only, rows of width texels, samples of a
// texel side by side). A texture made over outside memory (a pixel buffer's) keeps its
// owner alive and writes through to that memory.
class Texture : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Texture)
public:
    ~Texture() override;

    uint32_t TextureType() const { return m_Descriptor.textureType; }
    uint32_t PixelFormat() const { return m_Descriptor.pixelFormat; }
    uint32_t Width() const { return m_Descriptor.width; }
    uint32_t Height() const { return m_Descriptor.height; }
    uint32_t SampleCount() const { return m_Descriptor.sampleCount; }
    uint32_t MipmapLevelCount() const { return m_Descriptor.mipmapLevelCount; }
    Device* GetDevice() const { return m_Device.Get(); }
    const std::string& Label() const { return m_Label; }
    void SetLabel(std::string label) { m_Label = std::move(label); }

    size_t BytesPerRow() const { return m_BytesPerRow; }
    uint8_t* Contents() { return m_Bytes; }
    const uint8_t* Contents() const { return m_Bytes; }
    // Fills every texel with the same bytes (a clear); pattern holds BytesPerPixel bytes.
    void Fill(const uint8_t* pattern);

    static uint64_t LiveCount();

private:
    friend class Device;
    Texture() = default;
    TextureDescription m_Descriptor;
    Ref<Device> m_Device;
    std::string m_Label;
    std::vector<uint8_t> m_Storage;
    Ref<uikit::Object> m_Owner;
    uint8_t* m_Bytes = nullptr;
    size_t m_BytesPerRow = 0;
};

class CommandQueue;

class Device : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Device)
public:
    Device() = default;
    const std::string& Name() const { return m_Name; }

    Ref<CommandQueue> NewCommandQueue();
    // Null for an empty or too large size, an unknown format, more than one mip level on
    // a multisample texture, or a sample count other than 1, 2 or 4 (1 for 2D).
    Ref<Texture> NewTexture(const TextureDescriptor& descriptor);
    // A 2D texture over memory the owner keeps (rows bytesPerRow apart); null when the
    // rows cannot hold the texels.
    Ref<Texture> NewTextureOverMemory(const TextureDescriptor& descriptor, uikit::Object* owner, uint8_t* bytes,
                                      size_t bytesPerRow, size_t byteCount);

private:
    std::string m_Name = "Talvo Metal Device";
};

// The system's default device, retained for the caller (the function the shell looks up
// by name); null while the Metal framework switch of the UIKit layer is off.
void* CreateSystemDefaultDevice();
// Registers the framework's functions for look-up by name (the switch still decides).
void RegisterMetalFunctions();

class MetalLayer;

// CAMetalDrawable: a texture of the layer's drawable size.
class Drawable : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Drawable)
public:
    Texture* GetTexture() const { return m_Texture.Get(); }
    MetalLayer* Layer() const { return m_Layer.Get(); }
    bool WasPresented() const { return m_Presented; }

private:
    friend class MetalLayer;
    friend class CommandBuffer;
    Drawable() = default;
    Ref<Texture> m_Texture;
    Ref<MetalLayer> m_Layer;
    bool m_Presented = false;
};

class CommandBuffer : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CommandBuffer)
public:
    // Presents the drawable once the buffer is committed (nothing for null).
    void PresentDrawable(Drawable* drawable);
    // Runs what was scheduled; a second commit does nothing.
    void Commit();
    bool IsCommitted() const { return m_Committed; }
    size_t ScheduledPresents() const { return m_Presents.size(); }

private:
    friend class CommandQueue;
    CommandBuffer() = default;
    std::vector<Ref<Drawable>> m_Presents;
    bool m_Committed = false;
};

class CommandQueue : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CommandQueue)
public:
    Device* GetDevice() const { return m_Device.Get(); }
    Ref<CommandBuffer> NewCommandBuffer();

private:
    friend class Device;
    CommandQueue() = default;
    Ref<Device> m_Device;
};

// CAMetalLayer. The drawable size is the bounds times the contents scale (truncated).
class MetalLayer : public uikit::Layer
{
    UIKIT_OBJECT_CLASS(MetalLayer)
public:
    MetalLayer() = default;

    Device* GetDevice() const { return m_Device.Get(); }
    void SetDevice(Device* device) { m_Device = Ref<Device>(device); }
    uint32_t PixelFormat() const { return m_PixelFormat; }
    void SetPixelFormat(uint32_t format) { m_PixelFormat = format; }
    bool FramebufferOnly() const { return m_FramebufferOnly; }
    void SetFramebufferOnly(bool value) { m_FramebufferOnly = value; }
    bool PresentsWithTransaction() const { return m_PresentsWithTransaction; }
    void SetPresentsWithTransaction(bool value) { m_PresentsWithTransaction = value; }
    bool DrawsAsynchronously() const { return m_DrawsAsynchronously; }
    void SetDrawsAsynchronously(bool value) { m_DrawsAsynchronously = value; }
    // Device RGB components; opaque black is {0, 0, 0, 1}.
    const double* BackgroundColor() const { return m_Background; }
    void SetBackgroundColor(double r, double g, double b, double a);

    // The next drawable; null without a device, with an empty size, or when tests made
    // drawables run out. A drawable without texture stands for a failed allocation.
    Ref<Drawable> NextDrawable();
    void SetDrawablesAvailable(bool available) { m_DrawablesAvailable = available; }
    void SetDrawablesWithoutTexture(bool withoutTexture) { m_WithoutTexture = withoutTexture; }

    uint64_t PresentCount() const { return m_Presents; }

private:
    friend class CommandBuffer;
    void PresentTexture(const Texture& texture);
    Ref<Device> m_Device;
    uint32_t m_PixelFormat = kPixelFormatBGRA8Unorm;
    bool m_FramebufferOnly = true;
    bool m_PresentsWithTransaction = false;
    bool m_DrawsAsynchronously = false;
    double m_Background[4] = {0, 0, 0, 0};
    bool m_DrawablesAvailable = true;
    bool m_WithoutTexture = false;
    uint64_t m_Presents = 0;
};
} // namespace mtl
