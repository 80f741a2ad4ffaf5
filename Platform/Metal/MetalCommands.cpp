// The layer's command side: buffers, samplers, states, libraries and pipelines, command
// buffers with their render and blit encoders, and the GPU that completes them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Platform/Threads/SizedThread.h"

namespace mtl
{
namespace
{
// Each gLive counter goes up in the factory method that makes the object and down in that object's
// destructor. A new place that creates one of these types must add to its counter too, otherwise
// the later destructor takes the unsigned count below zero and it wraps to a huge value.
std::atomic<uint64_t> gLiveBuffers{0};
std::atomic<uint64_t> gLiveSamplers{0};
std::atomic<uint64_t> gLiveDepthStencil{0};
std::atomic<uint64_t> gLiveFunctions{0};
std::atomic<uint64_t> gLiveLibraries{0};
std::atomic<uint64_t> gLivePipelines{0};
std::atomic<uint64_t> gLiveCommandBuffers{0};
// Counts the calls to WaitUntilCompleted, including those that return at once because there is
// nothing to wait for.
std::atomic<uint64_t> gWaits{0};
// Handed out in Commit, not at creation, so serial numbers follow the order of commits. The first
// buffer committed gets 1.
std::atomic<uint64_t> gNextSerial{1};
std::atomic<bool> gLibraryCompilesFail{false};
std::atomic<bool> gPipelineBuildsFail{false};
// Counts pipelines built with success and never goes down, unlike gLivePipelines, which falls when
// a pipeline is destroyed.
std::atomic<uint64_t> gPipelineBuilds{0};

// The GPU: buffers committed while it is held wait here in commit order.
std::mutex gGpuMutex;
// Guarded by gGpuMutex together with gHeld. Clearing it does not empty the queue, so "not held"
// and "nothing waiting" are separate conditions, and Commit tests both.
bool gGpuHeld = false;
// The Refs keep committed buffers alive while they wait, even if the program has dropped its own
// references.
std::deque<Ref<CommandBuffer>> gHeld;

// Passes nullptr where TALVO_METAL_DESCRIPTOR_CLASS passes a factory. It serves the classes whose
// objects come from the device, a queue or a command buffer, and the descriptors that exist by
// name only.
uikit::Class& DefineMetalClass(const char* name)
{
    return uikit::Class::Define(name, &uikit::Object::StaticClass(), nullptr,
                                [](uikit::Class::Definition& d) { d.InFramework(uikit::kMetalFrameworkPath); });
}

// ---- Texel arithmetic ----------------------------------------------------------------------

enum class TexelKind
{
    kUnorm8,  // every byte a channel in 0..1
    kFloat32, // every 4 bytes a float channel
    kFloat16, // every 2 bytes a half channel
    // No channel arithmetic is possible on these texels: Resolve copies the first sample instead
    // of averaging, and GenerateMipmaps leaves the lower levels as they are.
    kOther,
};

// A format missing from this list falls to kOther, so a new format has to be added here before it
// can be averaged. ChannelBytes must agree with the kind chosen, because callers step through a
// texel by that size.
TexelKind KindOf(uint32_t format)
{
    switch (format)
    {
    case kPixelFormatA8Unorm:
    case kPixelFormatR8Unorm:
    case kPixelFormatR8Unorm_sRGB:
    case kPixelFormatRGBA8Unorm:
    case kPixelFormatRGBA8Unorm_sRGB:
    case kPixelFormatBGRA8Unorm:
    case kPixelFormatBGRA8Unorm_sRGB:
    case kPixelFormatStencil8:
        return TexelKind::kUnorm8;
    case kPixelFormatR32Float:
    case kPixelFormatRG32Float:
    case kPixelFormatRGBA32Float:
    case kPixelFormatDepth32Float:
        return TexelKind::kFloat32;
    case kPixelFormatR16Float:
    case kPixelFormatRG16Float:
    case kPixelFormatRGBA16Float:
        return TexelKind::kFloat16;
    default:
        return TexelKind::kOther;
    }
}

bool IsSRGB(uint32_t format)
{
    return format == kPixelFormatRGBA8Unorm_sRGB || format == kPixelFormatBGRA8Unorm_sRGB ||
           format == kPixelFormatR8Unorm_sRGB;
}

// Rebiases the exponent from 127 to 15 and drops the low 13 mantissa bits, which rounds toward
// zero. For 1.0f the exponent field is 127, so the new exponent is 15 and the result is 0x3C00.
uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // Infinity and NaN share the all-ones exponent. A NaN gets a fixed mantissa bit, since
    // shifting its own mantissa down could leave zero and turn it into an infinity.
    if (((bits >> 23) & 0xFF) == 0xFF)
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0));
    // Too large for a half, whose exponent 31 is reserved for infinity and NaN. 65536.0f has
    // exponent field 143, which gives 31 here and so becomes infinity.
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    // Below the smallest normal half, the value is stored as a subnormal: the implicit leading 1
    // is made explicit and shifted into the mantissa. For 2^-15 the exponent is 0, and 0x800000 >>
    // 14 gives 0x200, which is 512 * 2^-24. Below -10 every bit would be shifted out, so only the
    // sign remains.
    if (exponent <= 0)
    {
        if (exponent < -10)
            return static_cast<uint16_t>(sign);
        const uint32_t m = mantissa | 0x800000u;
        return static_cast<uint16_t>(sign | (m >> (14 - exponent)));
    }
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}

// Widening is exact, since every half value fits in a float. The sign of zero is kept.
float HalfToFloat(uint16_t h)
{
    const uint32_t sign = (h & 0x8000u) << 16;
    uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // A subnormal half becomes a normal float, so the mantissa is shifted up until its
            // leading 1 reaches bit 10, with the exponent falling by one per shift. 0x200 needs
            // one shift: the exponent goes from 113 to 112, which is 2^-15. The loop ends because
            // a zero mantissa was handled before.
            exponent = 127 - 15 + 1;
            while ((mantissa & 0x400u) == 0)
            {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Clamps first, so out-of-range clear colours saturate instead of wrapping in the byte cast. With
// srgb set, the linear value is encoded by the sRGB curve before scaling: 0.5 gives 188, against
// 128 without it.
uint8_t ToUnorm8(double v, bool srgb)
{
    v = std::clamp(v, 0.0, 1.0);
    if (srgb)
        v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(v * 255.0));
}

// The bytes of one texel holding the colour; 0 when the format is not one this layer
// clears (the texels then keep their bytes).
uint32_t PackColor(uint32_t format, const double color[4], uint8_t out[16])
{
    // Alpha is passed with srgb off in the cases below, because the sRGB curve applies to the
    // colour channels alone. The colour arrives as red, green, blue, alpha, whatever the byte
    // order of the format.
    const bool srgb = IsSRGB(format);
    switch (format)
    {
    case kPixelFormatA8Unorm:
        out[0] = ToUnorm8(color[3], false);
        return 1;
    case kPixelFormatR8Unorm:
    case kPixelFormatR8Unorm_sRGB:
        out[0] = ToUnorm8(color[0], srgb);
        return 1;
    case kPixelFormatRGBA8Unorm:
    case kPixelFormatRGBA8Unorm_sRGB:
        for (int i = 0; i < 4; ++i)
            out[i] = ToUnorm8(color[i], srgb && i < 3);
        return 4;
    case kPixelFormatBGRA8Unorm:
    case kPixelFormatBGRA8Unorm_sRGB:
        // Blue is stored first in these formats, so entries 0 and 2 change places: opaque red {1,
        // 0, 0, 1} becomes the bytes 0, 0, 255, 255.
        out[0] = ToUnorm8(color[2], srgb);
        out[1] = ToUnorm8(color[1], srgb);
        out[2] = ToUnorm8(color[0], srgb);
        out[3] = ToUnorm8(color[3], false);
        return 4;
    case kPixelFormatR16Float:
    case kPixelFormatRG16Float:
    case kPixelFormatRGBA16Float:
    {
        const uint32_t channels = format == kPixelFormatR16Float ? 1 : format == kPixelFormatRG16Float ? 2 : 4;
        for (uint32_t i = 0; i < channels; ++i)
        {
            const uint16_t h = FloatToHalf(static_cast<float>(color[i]));
            std::memcpy(out + 2 * i, &h, 2);
        }
        return channels * 2;
    }
    case kPixelFormatR32Float:
    case kPixelFormatRG32Float:
    case kPixelFormatRGBA32Float:
    {
        const uint32_t channels = format == kPixelFormatR32Float ? 1 : format == kPixelFormatRG32Float ? 2 : 4;
        for (uint32_t i = 0; i < channels; ++i)
        {
            const float f = static_cast<float>(color[i]);
            std::memcpy(out + 4 * i, &f, 4);
        }
        return channels * 4;
    }
    default:
        return 0;
    }
}

// Every texel (and sample) of one level of one slice gets the pattern.
void FillLevel(Texture& texture, uint32_t level, uint32_t slice, const uint8_t* pattern, uint32_t size)
{
    // The size must equal the texture's own texel size, or the repeated pattern would drift across
    // texel borders. A size of 0, which PackColor returns for a format it does not pack, ends here
    // and leaves the level untouched.
    uint8_t* bytes = texture.LevelBytes(level, slice);
    if (bytes == nullptr || size == 0 || size != BytesPerPixel(texture.PixelFormat()))
        return;
    // Runs over the whole level as one block of bytes, so rows, depth planes and samples need no
    // loops of their own.
    const size_t total = texture.LevelBytesPerImage(level) * texture.LevelDepth(level);
    for (size_t offset = 0; offset + size <= total; offset += size)
        std::memcpy(bytes + offset, pattern, size);
}

// One channel value of the texel at byte offset, as a double, and back.
double ReadChannel(TexelKind kind, const uint8_t* p)
{
    // An 8-bit channel is returned in its stored units, 0 to 255, and not scaled to 0..1.
    // WriteChannel expects the same units, so an average can go straight from one to the other.
    // Whatever is neither kUnorm8 nor kFloat32 is read as a half, which is why callers turn kOther
    // away first.
    if (kind == TexelKind::kUnorm8)
        return p[0];
    if (kind == TexelKind::kFloat32)
    {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    uint16_t h;
    std::memcpy(&h, p, 2);
    return HalfToFloat(h);
}

void WriteChannel(TexelKind kind, uint8_t* p, double v)
{
    // Rounds to the nearest byte, with halves going up: an average of 10.5 is stored as 11.
    if (kind == TexelKind::kUnorm8)
        p[0] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    else if (kind == TexelKind::kFloat32)
    {
        const float f = static_cast<float>(v);
        std::memcpy(p, &f, 4);
    }
    else
    {
        const uint16_t h = FloatToHalf(static_cast<float>(v));
        std::memcpy(p, &h, 2);
    }
}

uint32_t ChannelBytes(TexelKind kind)
{
    return kind == TexelKind::kUnorm8 ? 1 : kind == TexelKind::kFloat32 ? 4 : 2;
}

// The samples of each texel of the multisample source averaged into the destination.
void Resolve(Texture& source, Texture& destination, uint32_t level, uint32_t slice)
{
    // Formats and sizes must match because texels are paired by position and copied or averaged
    // channel by channel. On a mismatch nothing is written.
    if (source.PixelFormat() != destination.PixelFormat() || source.Width() != destination.Width() ||
        source.Height() != destination.Height() || destination.SampleCount() != 1)
        return;
    const uint32_t bpp = BytesPerPixel(source.PixelFormat());
    const uint32_t samples = source.SampleCount();
    const TexelKind kind = KindOf(source.PixelFormat());
    const uint8_t* src = source.LevelBytes(0, 0);
    uint8_t* dst = destination.LevelBytes(level, slice);
    if (src == nullptr || dst == nullptr || bpp == 0)
        return;
    for (uint32_t y = 0; y < source.Height(); ++y)
        for (uint32_t x = 0; x < source.Width(); ++x)
        {
            // The samples of one texel lie side by side in the source, so a texel there spans
            // samples * bpp bytes. With 4 samples of 4 bytes, texel 3 starts 48 bytes into its
            // row, and channel byte 1 of its sample 2 is at 48 + 8 + 1 = 57. The destination has
            // one sample, so its texel 3 starts at 12.
            const uint8_t* texel = src + y * source.BytesPerRow() + static_cast<size_t>(x) * samples * bpp;
            uint8_t* out = dst + y * destination.LevelBytesPerRow(level) + static_cast<size_t>(x) * bpp;
            if (kind == TexelKind::kOther)
            {
                // The channels of this format cannot be separated, so the first sample stands for
                // the whole texel.
                std::memcpy(out, texel, bpp);
                continue;
            }
            const uint32_t step = ChannelBytes(kind);
            for (uint32_t c = 0; c < bpp; c += step)
            {
                double sum = 0;
                for (uint32_t s = 0; s < samples; ++s)
                    sum += ReadChannel(kind, texel + s * bpp + c);
                WriteChannel(kind, out + c, sum / samples);
            }
        }
}

// TALVO_METAL_RECORD=FILE: each committed command buffer's passes appended as text.
void RecordCommittedBuffer(const CommandBuffer& buffer);

// The format attribute sits on a separate declaration and lets the compiler check the arguments
// against the format string, as it does for printf.
std::string FormatCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatCall(const char* format, ...)
{
    // vsnprintf cuts the text at 255 characters and still terminates it. Callers with labels of
    // unknown length join strings instead of coming through here.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}
} // namespace

uint64_t LiveObjectCount()
{
    // The counters are read one after another, not as a single snapshot, so the sum is exact only
    // while no other thread makes or destroys objects.
    return Texture::LiveCount() + gLiveBuffers.load() + gLiveSamplers.load() + gLiveDepthStencil.load() +
           gLiveFunctions.load() + gLiveLibraries.load() + gLivePipelines.load() + gLiveCommandBuffers.load();
}

namespace
{
// What the program left alive when it ends, after every static object went (the shell's
// displays among them): a leak of the engine's or the shell's, reported once.
__attribute__((destructor)) void ReportLiveMetalObjectsAtExit()
{
    // The counters can still be read this late: std::atomic of an integer has a trivial
    // destructor, so nothing tears them down with the other static objects. With no objects left,
    // nothing is printed.
    if (LiveObjectCount() == 0)
        return;
    std::fprintf(stderr,
                 "Metal layer: objects still alive at exit: %llu textures, %llu buffers, %llu samplers, %llu "
                 "depth-stencil states, %llu libraries, %llu functions, %llu pipelines, %llu command buffers\n",
                 static_cast<unsigned long long>(Texture::LiveCount()), static_cast<unsigned long long>(gLiveBuffers.load()),
                 static_cast<unsigned long long>(gLiveSamplers.load()),
                 static_cast<unsigned long long>(gLiveDepthStencil.load()),
                 static_cast<unsigned long long>(gLiveLibraries.load()),
                 static_cast<unsigned long long>(gLiveFunctions.load()),
                 static_cast<unsigned long long>(gLivePipelines.load()),
                 static_cast<unsigned long long>(gLiveCommandBuffers.load()));
}
} // namespace

// These 14 names are the five classes that DefineMetalDescriptorClasses defines through
// StaticClass and the nine in its kNameOnly list. A descriptor added in one place needs adding in
// the other.
const char* const kDescriptorClassNames[14] = {
    "MTLDepthStencilDescriptor",
    "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor",
    "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor",
    "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor",
    "MTLVertexDescriptor",
    "MTLVertexAttributeDescriptor",
    "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor",
};

void DefineMetalDescriptorClasses()
{
    // The calls are made for their side effect: the first StaticClass call of a type defines its
    // class. Without them a class would not be defined until C++ code first used the type.
    TextureDescriptor::StaticClass();
    SamplerDescriptor::StaticClass();
    DepthStencilDescriptor::StaticClass();
    RenderPipelineDescriptor::StaticClass();
    RenderPassDescriptor::StaticClass();
    // The descriptors the engine builds its own way: classes by name only, kept for the
    // process as every defined class is.
    static const char* const kNameOnly[] = {
        "MTLStencilDescriptor", "MTLRenderPipelineColorAttachmentDescriptor", "MTLRenderPassAttachmentDescriptor",
        "MTLRenderPassColorAttachmentDescriptor", "MTLRenderPassDepthAttachmentDescriptor",
        "MTLRenderPassStencilAttachmentDescriptor", "MTLVertexDescriptor", "MTLVertexAttributeDescriptor",
        "MTLVertexBufferLayoutDescriptor"};
    // Remembers what was defined, so calling this function again does not define the same name a
    // second time.
    static uikit::Class* s_NameOnly[std::size(kNameOnly)] = {};
    for (size_t i = 0; i < std::size(kNameOnly); ++i)
        if (s_NameOnly[i] == nullptr)
            s_NameOnly[i] = &DefineMetalClass(kNameOnly[i]);
}

// ---- Classes ---------------------------------------------------------------------------------

#define TALVO_METAL_CLASS(Type, Name)                                                                                 \
    uikit::Class& Type::StaticClass()                                                                                  \
    {                                                                                                                  \
        static uikit::Class& cls = DefineMetalClass(Name);                                                             \
        return cls;                                                                                                    \
    }
// Differs from TALVO_METAL_CLASS in passing uikit::FactoryFor<Type>(), which gives the class a way
// to make instances of the C++ type. In both macros the function-local static makes the first call
// define the class and later calls return the same one.
#define TALVO_METAL_DESCRIPTOR_CLASS(Type, Name)                                                                      \
    uikit::Class& Type::StaticClass()                                                                                  \
    {                                                                                                                  \
        static uikit::Class& cls =                                                                                     \
            uikit::Class::Define(Name, &uikit::Object::StaticClass(), uikit::FactoryFor<Type>(),                       \
                                 [](uikit::Class::Definition& d) { d.InFramework(uikit::kMetalFrameworkPath); });     \
        return cls;                                                                                                    \
    }

TALVO_METAL_CLASS(Buffer, "MTLBuffer")
TALVO_METAL_CLASS(SamplerState, "MTLSamplerState")
TALVO_METAL_CLASS(DepthStencilState, "MTLDepthStencilState")
TALVO_METAL_CLASS(Function, "MTLFunction")
TALVO_METAL_CLASS(Library, "MTLLibrary")
TALVO_METAL_CLASS(RenderPipelineState, "MTLRenderPipelineState")
TALVO_METAL_CLASS(RenderCommandEncoder, "MTLRenderCommandEncoder")
TALVO_METAL_CLASS(BlitCommandEncoder, "MTLBlitCommandEncoder")
TALVO_METAL_CLASS(CommandBuffer, "MTLCommandBuffer")
TALVO_METAL_CLASS(CommandQueue, "MTLCommandQueue")
TALVO_METAL_DESCRIPTOR_CLASS(SamplerDescriptor, "MTLSamplerDescriptor")
TALVO_METAL_DESCRIPTOR_CLASS(DepthStencilDescriptor, "MTLDepthStencilDescriptor")
TALVO_METAL_DESCRIPTOR_CLASS(RenderPipelineDescriptor, "MTLRenderPipelineDescriptor")
TALVO_METAL_DESCRIPTOR_CLASS(RenderPassDescriptor, "MTLRenderPassDescriptor")

// ---- Objects the device makes -------------------------------------------------------------

Buffer::~Buffer()
{
    // Takes back the count added in Device::NewBuffer. Relaxed order is enough here and in the
    // counters below, since they are plain tallies and no other data is published through them.
    gLiveBuffers.fetch_sub(1, std::memory_order_relaxed);
}
uint64_t Buffer::LiveCount()
{
    return gLiveBuffers.load(std::memory_order_relaxed);
}
SamplerState::~SamplerState()
{
    gLiveSamplers.fetch_sub(1, std::memory_order_relaxed);
}
uint64_t SamplerState::LiveCount()
{
    return gLiveSamplers.load(std::memory_order_relaxed);
}
DepthStencilState::~DepthStencilState()
{
    gLiveDepthStencil.fetch_sub(1, std::memory_order_relaxed);
}
uint64_t DepthStencilState::LiveCount()
{
    return gLiveDepthStencil.load(std::memory_order_relaxed);
}
Function::~Function()
{
    gLiveFunctions.fetch_sub(1, std::memory_order_relaxed);
}
uint64_t Function::LiveCount()
{
    return gLiveFunctions.load(std::memory_order_relaxed);
}
Library::~Library()
{
    gLiveLibraries.fetch_sub(1, std::memory_order_relaxed);
}
uint64_t Library::LiveCount()
{
    return gLiveLibraries.load(std::memory_order_relaxed);
}
RenderPipelineState::~RenderPipelineState()
{
    gLivePipelines.fetch_sub(1, std::memory_order_relaxed);
}
uint64_t RenderPipelineState::LiveCount()
{
    return gLivePipelines.load(std::memory_order_relaxed);
}

Ref<Function> Library::NewFunction(const std::string& name)
{
    // The source is not parsed: a function exists if its name occurs anywhere in the library's
    // text. The check for an empty name is needed because find reports an empty string as found at
    // position 0.
    if (name.empty() || m_Source.find(name) == std::string::npos)
        return nullptr;
    Ref<Function> function = Ref<Function>::Adopt(new Function());
    gLiveFunctions.fetch_add(1, std::memory_order_relaxed);
    function->m_Name = name;
    return function;
}

Ref<Buffer> Device::NewBuffer(size_t length, uint32_t options)
{
    // A refused length gives a null Ref and no error text, so callers have to test the result. An
    // accepted buffer starts out filled with zeros.
    if (length == 0 || length > kMaxBufferLength)
        return nullptr;
    Ref<Buffer> buffer = Ref<Buffer>::Adopt(new Buffer());
    gLiveBuffers.fetch_add(1, std::memory_order_relaxed);
    buffer->m_Bytes.assign(length, 0);
    buffer->m_Options = options;
    return buffer;
}

Ref<Buffer> Device::NewBuffer(const void* bytes, size_t length, uint32_t options)
{
    if (bytes == nullptr)
        return nullptr;
    // The other overload checks the length, so the same limits hold here. The copy runs only if a
    // buffer came back, and then it has exactly length bytes.
    Ref<Buffer> buffer = NewBuffer(length, options);
    if (buffer)
        std::memcpy(buffer->Contents(), bytes, length);
    return buffer;
}

Ref<SamplerState> Device::NewSamplerState(const SamplerDescriptor& descriptor)
{
    Ref<SamplerState> sampler = Ref<SamplerState>::Adopt(new SamplerState());
    gLiveSamplers.fetch_add(1, std::memory_order_relaxed);
    // The description is taken over at creation, along with the live count that the destructor
    // gives back.
    sampler->m_Description = descriptor;
    return sampler;
}

Ref<DepthStencilState> Device::NewDepthStencilState(const DepthStencilDescriptor& descriptor)
{
    Ref<DepthStencilState> state = Ref<DepthStencilState>::Adopt(new DepthStencilState());
    gLiveDepthStencil.fetch_add(1, std::memory_order_relaxed);
    state->m_Description = descriptor;
    return state;
}

void Device::SetLibraryCompilesFail(bool fail)
{
    // A process-wide switch: it affects NewLibrary calls made from now on and leaves existing
    // libraries usable.
    gLibraryCompilesFail.store(fail);
}

void Device::SetPipelineBuildsFail(bool fail)
{
    gPipelineBuildsFail.store(fail);
}

uint64_t Device::PipelineBuildCount()
{
    return gPipelineBuilds.load();
}

Ref<Library> Device::NewLibrary(const std::string& source, Error* error)
{
    // Either cause gives null, and the error is filled in only when the caller passed a place for
    // it. If the source is empty while compiles are also made to fail, the message names the empty
    // source.
    if (gLibraryCompilesFail.load() || source.empty())
    {
        if (error != nullptr)
            *error = {"Compilation failed", source.empty() ? "empty source" : "compiler unavailable"};
        return nullptr;
    }
    Ref<Library> library = Ref<Library>::Adopt(new Library());
    gLiveLibraries.fetch_add(1, std::memory_order_relaxed);
    library->m_Source = source;
    return library;
}

namespace
{
// Why a pipeline cannot be made of the description; empty when it can.
std::string PipelineProblem(const RenderPipelineDescription& d)
{
    // The checks run in order and the first problem found is the one reported. The forced failure
    // comes first, so it hides any real problem in the description.
    if (gPipelineBuildsFail.load())
        return "pipeline builds are made to fail";
    if (!d.vertexFunction)
        return "no vertex function";
    for (uint32_t i = 0; i < kMaxVertexAttributes; ++i)
    {
        const VertexAttribute& attribute = d.vertexDescriptor.attributes[i];
        if (attribute.format == kVertexFormatInvalid)
            continue;
        // This test must come before layouts is indexed below, because bufferIndex is taken from
        // the description and could lie past the end of the array.
        if (attribute.bufferIndex >= kMaxVertexBufferLayouts)
            return FormatCall("attribute %u reads buffer %u, which has no layout", i, attribute.bufferIndex);
        const VertexBufferLayout& layout = d.vertexDescriptor.layouts[attribute.bufferIndex];
        // A stride of 0 is accepted for a constant step function, where the data does not advance
        // from vertex to vertex. Otherwise, attribute 2 reading buffer 1 with stride 0 gives
        // "attribute 2 reads buffer 1, whose layout has no stride".
        if (layout.stride == 0 && layout.stepFunction != kVertexStepFunctionConstant)
            return FormatCall("attribute %u reads buffer %u, whose layout has no stride", i, attribute.bufferIndex);
    }
    return std::string();
}
} // namespace

Ref<RenderPipelineState> Device::NewRenderPipelineState(const RenderPipelineDescriptor& descriptor, Error* error)
{
    // Validation finishes before anything is created, so a refused description changes neither the
    // live count nor the build count.
    const std::string problem = PipelineProblem(descriptor);
    if (!problem.empty())
    {
        if (error != nullptr)
            *error = {"Pipeline creation failed", problem};
        return nullptr;
    }
    Ref<RenderPipelineState> state = Ref<RenderPipelineState>::Adopt(new RenderPipelineState());
    gLivePipelines.fetch_add(1, std::memory_order_relaxed);
    gPipelineBuilds.fetch_add(1, std::memory_order_relaxed);
    state->m_Description = descriptor;
    return state;
}

// ---- Render and blit encoders -------------------------------------------------------------

void RenderCommandEncoder::SetViewport(double x, double y, double width, double height, double znear, double zfar)
{
    // The state and draw calls of this encoder only leave a line of text; no pixels are drawn. %g
    // keeps six significant digits, so 1920.5 is written in full but 1234567 appears as
    // 1.23457e+06.
    Record(FormatCall("setViewport %g %g %g %g %g %g", x, y, width, height, znear, zfar));
}

void RenderCommandEncoder::SetScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    Record(FormatCall("setScissorRect %u %u %u %u", x, y, width, height));
}

void RenderCommandEncoder::SetRenderPipelineState(RenderPipelineState* state)
{
    // The state is identified in the record by its label, so two states with the same label look
    // alike there. A null state is written as "none".
    Record("setRenderPipelineState " + (state != nullptr ? state->Label() : std::string("none")));
}

void RenderCommandEncoder::SetDepthStencilState(DepthStencilState* state)
{
    Record("setDepthStencilState " + (state != nullptr ? state->Label() : std::string("none")));
}

void RenderCommandEncoder::SetCullMode(uint32_t mode)
{
    Record(FormatCall("setCullMode %u", mode));
}

void RenderCommandEncoder::SetFrontFacingWinding(uint32_t winding)
{
    Record(FormatCall("setFrontFacingWinding %u", winding));
}

void RenderCommandEncoder::SetDepthBias(float depthBias, float slopeScale, float clamp)
{
    Record(FormatCall("setDepthBias %g %g %g", depthBias, slopeScale, clamp));
}

void RenderCommandEncoder::SetTriangleFillMode(uint32_t mode)
{
    Record(FormatCall("setTriangleFillMode %u", mode));
}

void RenderCommandEncoder::SetStencilReferenceValue(uint32_t value)
{
    Record(FormatCall("setStencilReferenceValue %u", value));
}

void RenderCommandEncoder::SetVertexBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    // The record holds the buffer's length, not its identity or contents. A null buffer is written
    // as length 0, and a null texture in the methods below as 0x0.
    Record(FormatCall("setVertexBuffer %zu %zu %u", buffer != nullptr ? buffer->Length() : 0, offset, index));
}

void RenderCommandEncoder::SetFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    Record(FormatCall("setFragmentBuffer %zu %zu %u", buffer != nullptr ? buffer->Length() : 0, offset, index));
}

void RenderCommandEncoder::SetVertexTexture(Texture* texture, uint32_t index)
{
    Record(FormatCall("setVertexTexture %ux%u %u", texture != nullptr ? texture->Width() : 0,
                      texture != nullptr ? texture->Height() : 0, index));
}

void RenderCommandEncoder::SetFragmentTexture(Texture* texture, uint32_t index)
{
    Record(FormatCall("setFragmentTexture %ux%u %u", texture != nullptr ? texture->Width() : 0,
                      texture != nullptr ? texture->Height() : 0, index));
}

void RenderCommandEncoder::SetVertexSamplerState(SamplerState* sampler, uint32_t index)
{
    Record("setVertexSamplerState " + (sampler != nullptr ? sampler->Label() : std::string("none")) + " " +
           std::to_string(index));
}

void RenderCommandEncoder::SetFragmentSamplerState(SamplerState* sampler, uint32_t index)
{
    Record("setFragmentSamplerState " + (sampler != nullptr ? sampler->Label() : std::string("none")) + " " +
           std::to_string(index));
}

void RenderCommandEncoder::DrawPrimitives(uint32_t primitive, uint32_t start, uint32_t count)
{
    // The arguments are recorded as given, without a check against the bound state or buffers.
    Record(FormatCall("drawPrimitives %u %u %u", primitive, start, count));
}

void RenderCommandEncoder::DrawIndexedPrimitives(uint32_t primitive, uint32_t indexCount, uint32_t indexType,
                                                 Buffer* indexBuffer, size_t offset)
{
    Record(FormatCall("drawIndexedPrimitives %u %u %u %zu %zu", primitive, indexCount, indexType,
                      indexBuffer != nullptr ? indexBuffer->Length() : 0, offset));
}

void RenderCommandEncoder::EndEncoding()
{
    // Ending twice is harmless: the second call neither records another line nor resolves again.
    if (m_Ended)
        return;
    m_Ended = true;
    Record("endEncoding");
    // Resolving happens here, on the calling thread, and does not wait for the commit or the
    // completion. It takes a multisample texture, a resolve texture and the multisample-resolve
    // store action together, and covers colour attachments only.
    for (RenderPassAttachment& a : m_Pass.colorAttachments)
        if (a.texture && a.resolveTexture && a.storeAction == kStoreActionMultisampleResolve &&
            a.texture->SampleCount() > 1)
            Resolve(*a.texture, *a.resolveTexture, a.level, a.slice);
}

bool BlitCommandEncoder::CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel,
                                         uint32_t sourceX, uint32_t sourceY, uint32_t width, uint32_t height,
                                         Texture* destination, uint32_t destinationSlice, uint32_t destinationLevel,
                                         uint32_t destinationX, uint32_t destinationY)
{
    // The call is recorded before any check, so a refused copy still shows in the record. The copy
    // itself is done at once, not when the command buffer is committed.
    Record(FormatCall("copyFromTexture %u %u %u %u", sourceX, sourceY, width, height));
    if (source == nullptr || destination == nullptr || source->PixelFormat() != destination->PixelFormat())
        return false;
    const size_t bytes = static_cast<size_t>(width) * BytesPerPixel(source->PixelFormat());
    if (bytes == 0 || height == 0)
        return false;
    // Going through a tightly packed staging block means the whole source region is read before
    // anything is written, so source and destination may be the same texture with overlapping
    // regions. A 64 by 32 region of 4-byte texels uses rows of 256 bytes and 8192 bytes in all.
    std::vector<uint8_t> staging(bytes * height);
    if (!source->GetBytes(staging.data(), bytes, MakeRegion2D(sourceX, sourceY, width, height), sourceLevel,
                          sourceSlice))
        return false;
    return destination->ReplaceRegion(MakeRegion2D(destinationX, destinationY, width, height), destinationLevel,
                                      destinationSlice, staging.data(), bytes, 0);
}

bool BlitCommandEncoder::CopyFromBuffer(Buffer* source, size_t sourceOffset, Buffer* destination,
                                        size_t destinationOffset, size_t size)
{
    Record(FormatCall("copyFromBuffer %zu %zu %zu", sourceOffset, destinationOffset, size));
    // Each offset is tested before it is subtracted, so the unsigned differences cannot wrap, as
    // offset + size could. With a length of 100 and an offset of 60, 40 bytes remain, and a size
    // of 50 is refused.
    if (source == nullptr || destination == nullptr || sourceOffset > source->Length() ||
        size > source->Length() - sourceOffset || destinationOffset > destination->Length() ||
        size > destination->Length() - destinationOffset)
        return false;
    // memmove, not memcpy, because source and destination may be the same buffer with overlapping
    // ranges.
    std::memmove(static_cast<uint8_t*>(destination->Contents()) + destinationOffset,
                 static_cast<const uint8_t*>(source->Contents()) + sourceOffset, size);
    return true;
}

void BlitCommandEncoder::GenerateMipmaps(Texture* texture)
{
    Record("generateMipmapsForTexture");
    if (texture == nullptr || texture->SampleCount() != 1)
        return;
    const TexelKind kind = KindOf(texture->PixelFormat());
    const uint32_t bpp = BytesPerPixel(texture->PixelFormat());
    if (kind == TexelKind::kOther || bpp == 0)
        return;
    const uint32_t step = ChannelBytes(kind);
    // Levels are built from the top down within each slice, since each one is averaged from the
    // level just above it. The order cannot be turned round or split up without reading stale
    // texels. Level 0 is only read.
    for (uint32_t slice = 0; slice < texture->SliceCount(); ++slice)
        for (uint32_t level = 1; level < texture->MipmapLevelCount(); ++level)
        {
            const uint8_t* above = texture->LevelBytes(level - 1, slice);
            uint8_t* below = texture->LevelBytes(level, slice);
            const uint32_t aw = texture->LevelWidth(level - 1), ah = texture->LevelHeight(level - 1);
            const size_t abpr = texture->LevelBytesPerRow(level - 1), bbpr = texture->LevelBytesPerRow(level);
            for (uint32_t y = 0; y < texture->LevelHeight(level); ++y)
                for (uint32_t x = 0; x < texture->LevelWidth(level); ++x)
                {
                    // Each texel averages a 2 by 2 block of the level above: x = 3 reads columns 6
                    // and 7. The clamp matters once a side has shrunk to 1, where both indices
                    // become 0 and the same column or row is counted twice, so dividing by 4 still
                    // holds.
                    const uint32_t x0 = std::min(2 * x, aw - 1), x1 = std::min(2 * x + 1, aw - 1);
                    const uint32_t y0 = std::min(2 * y, ah - 1), y1 = std::min(2 * y + 1, ah - 1);
                    for (uint32_t c = 0; c < bpp; c += step)
                    {
                        const double sum = ReadChannel(kind, above + y0 * abpr + x0 * bpp + c) +
                                           ReadChannel(kind, above + y0 * abpr + x1 * bpp + c) +
                                           ReadChannel(kind, above + y1 * abpr + x0 * bpp + c) +
                                           ReadChannel(kind, above + y1 * abpr + x1 * bpp + c);
                        WriteChannel(kind, below + y * bbpr + x * bpp + c, sum / 4.0);
                    }
                }
        }
}

void BlitCommandEncoder::EndEncoding()
{
    if (m_Ended)
        return;
    m_Ended = true;
    Record("endEncoding");
}

// ---- Command buffers, queues and the GPU ----------------------------------------------------

CommandBuffer::~CommandBuffer()
{
    gLiveCommandBuffers.fetch_sub(1, std::memory_order_relaxed);
}

uint64_t CommandBuffer::LiveCount()
{
    return gLiveCommandBuffers.load(std::memory_order_relaxed);
}

Ref<RenderCommandEncoder> CommandBuffer::NewRenderCommandEncoder(const RenderPassDescriptor& pass)
{
    // One encoder at a time: a new one is refused after the commit and while any earlier one has
    // not ended. Callers must call EndEncoding first and be ready for null.
    if (m_Committed)
        return nullptr;
    for (const Ref<CommandEncoder>& encoder : m_Encoders)
        if (!encoder->HasEnded())
            return nullptr;
    Ref<RenderCommandEncoder> encoder = Ref<RenderCommandEncoder>::Adopt(new RenderCommandEncoder());
    // The attachments are taken into the encoder's own pass, which EndEncoding later resolves from
    // and RecordCommittedBuffer prints.
    for (int i = 0; i < 8; ++i)
        encoder->m_Pass.colorAttachments[i] = pass.colorAttachments[i];
    encoder->m_Pass.depthAttachment = pass.depthAttachment;
    encoder->m_Pass.stencilAttachment = pass.stencilAttachment;
    // Load actions: a clear writes the value; load and don't care leave the bytes.
    uint8_t pattern[16];
    // Clears are done right here, so a pass without draws still clears its attachments. PackColor
    // fills the pattern and returns its size as part of the same call.
    for (const RenderPassAttachment& a : pass.colorAttachments)
        if (a.texture && a.loadAction == kLoadActionClear)
            FillLevel(*a.texture, a.level, a.slice, pattern, PackColor(a.texture->PixelFormat(), a.clearColor, pattern));
    const RenderPassAttachment& depth = pass.depthAttachment;
    // Only 32-bit float depth is cleared; depth attachments of other formats keep their bytes.
    if (depth.texture && depth.loadAction == kLoadActionClear && depth.texture->PixelFormat() == kPixelFormatDepth32Float)
    {
        const float value = static_cast<float>(depth.clearDepth);
        std::memcpy(pattern, &value, 4);
        FillLevel(*depth.texture, depth.level, depth.slice, pattern, 4);
    }
    const RenderPassAttachment& stencil = pass.stencilAttachment;
    if (stencil.texture && stencil.loadAction == kLoadActionClear && stencil.texture->PixelFormat() == kPixelFormatStencil8)
    {
        // Only the low 8 bits of the clear value reach the texture: 0x1FF is stored as 0xFF.
        pattern[0] = static_cast<uint8_t>(stencil.clearStencil);
        FillLevel(*stencil.texture, stencil.level, stencil.slice, pattern, 1);
    }
    // The command buffer keeps its own reference, which the test for open encoders and the record
    // at commit both rely on after the caller has let go.
    m_Encoders.emplace_back(encoder.Get());
    return encoder;
}

Ref<BlitCommandEncoder> CommandBuffer::NewBlitCommandEncoder()
{
    if (m_Committed)
        return nullptr;
    for (const Ref<CommandEncoder>& encoder : m_Encoders)
        if (!encoder->HasEnded())
            return nullptr;
    Ref<BlitCommandEncoder> encoder = Ref<BlitCommandEncoder>::Adopt(new BlitCommandEncoder());
    m_Encoders.emplace_back(encoder.Get());
    return encoder;
}

void CommandBuffer::PresentDrawable(Drawable* drawable)
{
    // Null drawables and requests made after the commit are dropped without notice. The texture is
    // handed to its layer in Commit, not here.
    if (drawable != nullptr && !m_Committed)
        m_Presents.emplace_back(drawable);
}

void CommandBuffer::AddCompletedHandler(std::function<void(CommandBuffer*)> handler)
{
    // Refusing handlers after the commit also means a running handler cannot add to the list that
    // RunCompletion is walking.
    if (handler && !m_Committed)
        m_Handlers.push_back(std::move(handler));
}

void CommandBuffer::RunCompletion()
{
    // The GPU's own thread runs the handlers, as on a device.
    platform::SizedThread gpu(
        128 * 1024,
        [this]
        {
            for (auto& handler : m_Handlers)
                handler(this);
            // Set after the last handler, so the buffer does not count as completed while its
            // handlers run. Release order lets a thread that reads the flag with acquire also see
            // what the handlers wrote.
            m_Completed.store(true, std::memory_order_release);
        });
    // The join makes completion synchronous for the caller, and the thread uses this object and
    // its handler list until then. Clearing the list afterwards frees whatever the handlers
    // captured, which may include references back to this buffer.
    gpu.join();
    m_Handlers.clear();
}

void CommandBuffer::Commit()
{
    if (m_Committed)
        return;
    // Set before everything else, so from here on encoders, presents and handlers are refused and
    // a second Commit does nothing.
    m_Committed = true;
    m_Serial = gNextSerial.fetch_add(1);
    // Comes after the serial number is assigned, because the record prints it.
    RecordCommittedBuffer(*this);
    // Drawables are shown at commit time, even while the GPU is held and the buffer's completion
    // is still to come.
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
    {
        std::lock_guard<std::mutex> lock(gGpuMutex);
        // A buffer also joins the queue when the GPU is no longer held but older buffers still
        // wait, so it cannot overtake them. If A and B were held, the hold was lifted and C is now
        // committed, the queue becomes A, B, C and is completed in that order below.
        if (gGpuHeld || !gHeld.empty())
        {
            gHeld.emplace_back(this);
            if (gGpuHeld)
                return;
        }
    }
    if (IsCompleted())
        return;
    // Runs outside the lock, because completion handlers may commit or wait themselves and would
    // then need gGpuMutex. A buffer that was never queued is still open after this and is
    // completed by the call below.
    CompleteHeldCommandBuffers();
    if (!IsCompleted())
        RunCompletion();
}

void CommandBuffer::WaitUntilCompleted()
{
    // Counted before the early return, so waits on uncommitted or already completed buffers are
    // included.
    gWaits.fetch_add(1);
    if (!m_Committed || IsCompleted())
        return;
    // The held GPU finishes everything up to this buffer, in order.
    for (;;)
    {
        Ref<CommandBuffer> next;
        {
            std::lock_guard<std::mutex> lock(gGpuMutex);
            if (gHeld.empty())
                break;
            // The buffer is taken out under the lock, and the lock is released before its handlers
            // run. With A, B and C held, waiting for B completes A and B and leaves C queued. This
            // works while the GPU is still held, so a wait does not hang on it.
            next = gHeld.front();
            gHeld.pop_front();
        }
        next->RunCompletion();
        if (next.Get() == this)
            break;
    }
}

void CommandBuffer::SetGpuHeld(bool held)
{
    std::lock_guard<std::mutex> lock(gGpuMutex);
    // Lifting the hold completes nothing by itself. Waiting buffers stay queued until the next
    // Commit, a WaitUntilCompleted or a CompleteHeldCommandBuffers call takes them.
    gGpuHeld = held;
}

void CommandBuffer::CompleteHeldCommandBuffers()
{
    for (;;)
    {
        // Takes one buffer per turn and locks again each time, so buffers that handlers add to the
        // queue are completed in the same run. gGpuHeld is not consulted: calling this completes
        // the queue even during a hold.
        Ref<CommandBuffer> next;
        {
            std::lock_guard<std::mutex> lock(gGpuMutex);
            if (gHeld.empty())
                return;
            next = gHeld.front();
            gHeld.pop_front();
        }
        next->RunCompletion();
    }
}

uint64_t CommandBuffer::WaitCount()
{
    return gWaits.load();
}

namespace
{
std::string AttachmentText(const char* name, const RenderPassAttachment& a)
{
    // An unused attachment adds no line at all, so the record lists only the slots in use.
    if (!a.texture)
        return std::string();
    // The text " resolve" shows that a resolve texture is attached, whatever the store action is.
    // EndEncoding resolves only if the store action asks for it too.
    return FormatCall("  %s %ux%u format %u samples %u level %u slice %u load %u store %u%s\n", name, a.texture->Width(),
                      a.texture->Height(), a.texture->PixelFormat(), a.texture->SampleCount(), a.level, a.slice,
                      a.loadAction, a.storeAction, a.resolveTexture ? " resolve" : "");
}

void RecordCommittedBuffer(const CommandBuffer& buffer)
{
    // The variable is read once, at the first commit of the process; changing it later has no
    // effect. Unset or empty turns recording off.
    static const char* const s_Path = std::getenv("TALVO_METAL_RECORD");
    if (s_Path == nullptr || *s_Path == '\0')
        return;
    std::string text = FormatCall("commandBuffer %llu\n", static_cast<unsigned long long>(buffer.SerialNumber()));
    for (const Ref<CommandEncoder>& encoder : buffer.Encoders())
    {
        // Encoders that are not render encoders are written as blit passes, so a third kind of
        // encoder would need a branch of its own here.
        if (const auto* render = dynamic_cast<const RenderCommandEncoder*>(encoder.Get()))
        {
            text += " renderPass\n";
            const RenderPassDescriptor& pass = render->Pass();
            for (int i = 0; i < 8; ++i)
                text += AttachmentText(("color" + std::to_string(i)).c_str(), pass.colorAttachments[i]);
            text += AttachmentText("depth", pass.depthAttachment);
            text += AttachmentText("stencil", pass.stencilAttachment);
        }
        else
            text += " blitPass\n";
        for (const std::string& call : encoder->Calls())
            text += "  " + call + "\n";
    }
    static std::mutex s_FileMutex;
    // The whole text is built first and written under one lock, so buffers committed on different
    // threads do not mix their lines in the file. It is opened for appending each time, and if
    // that fails the text is dropped and the commit goes on.
    std::lock_guard<std::mutex> lock(s_FileMutex);
    if (FILE* file = std::fopen(s_Path, "a"))
    {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}
} // namespace

Ref<CommandBuffer> CommandQueue::NewCommandBuffer()
{
    Ref<CommandBuffer> buffer = Ref<CommandBuffer>::Adopt(new CommandBuffer());
    // Matches the subtraction in the CommandBuffer destructor. The buffer has no serial number
    // from gNextSerial until it is committed.
    gLiveCommandBuffers.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}
} // namespace mtl
