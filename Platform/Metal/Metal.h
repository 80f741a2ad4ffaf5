#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/FoundationObjects.h"
#include "Platform/UIKit/QuartzCore.h"

// The Metal calls the shell and the engine's Metal device make, in place of the
// platform's: a device, command queues and buffers, descriptors (found by class name in
// the framework's bundle), textures and buffers in real memory, encoders whose clears,
// resolves, copies and mip levels are real, and a layer whose drawables are presented on
// a command buffer. Presenting copies the drawable's texture into the layer's contents
// (which the window host shows and tests read). Draws are recorded, never rasterised.
namespace mtl
{
using uikit::Ref;

// Pixel formats (the platform's numbers, which the engine stores).
enum : uint32_t
{
    kPixelFormatInvalid = 0,
    kPixelFormatA8Unorm = 1,
    kPixelFormatR8Unorm = 10,
    kPixelFormatR8Unorm_sRGB = 11,
    kPixelFormatR16Unorm = 20,
    kPixelFormatR16Float = 25,
    kPixelFormatB5G6R5Unorm = 40,
    kPixelFormatA1BGR5Unorm = 41,
    kPixelFormatABGR4Unorm = 42,
    kPixelFormatR32Uint = 53,
    kPixelFormatR32Float = 55,
    kPixelFormatRG16Float = 65,
    kPixelFormatRGBA8Unorm = 70,
    kPixelFormatRGBA8Unorm_sRGB = 71,
    kPixelFormatBGRA8Unorm = 80,
    kPixelFormatBGRA8Unorm_sRGB = 81,
    kPixelFormatRGB10A2Unorm = 90,
    kPixelFormatRG11B10Float = 92,
    kPixelFormatRG32Uint = 103,
    kPixelFormatRG32Float = 105,
    kPixelFormatRGBA16Float = 115,
    kPixelFormatRGBA32Uint = 123,
    kPixelFormatRGBA32Float = 125,
    kPixelFormatPVRTC_RGB_2BPP = 160,
    kPixelFormatPVRTC_RGB_2BPP_sRGB = 161,
    kPixelFormatPVRTC_RGB_4BPP = 162,
    kPixelFormatPVRTC_RGB_4BPP_sRGB = 163,
    kPixelFormatPVRTC_RGBA_2BPP = 164,
    kPixelFormatPVRTC_RGBA_2BPP_sRGB = 165,
    kPixelFormatPVRTC_RGBA_4BPP = 166,
    kPixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
    kPixelFormatEAC_R11Unorm = 170,
    kPixelFormatEAC_R11Snorm = 172,
    kPixelFormatEAC_RG11Unorm = 174,
    kPixelFormatEAC_RG11Snorm = 176,
    kPixelFormatEAC_RGBA8 = 178,
    kPixelFormatEAC_RGBA8_sRGB = 179,
    kPixelFormatETC2_RGB8 = 180,
    kPixelFormatETC2_RGB8_sRGB = 181,
    kPixelFormatETC2_RGB8A1 = 182,
    kPixelFormatETC2_RGB8A1_sRGB = 183,
    kPixelFormatASTC_4x4_sRGB = 186,
    kPixelFormatASTC_5x5_sRGB = 188,
    kPixelFormatASTC_6x6_sRGB = 190,
    kPixelFormatASTC_8x8_sRGB = 194,
    kPixelFormatASTC_10x10_sRGB = 198,
    kPixelFormatASTC_12x12_sRGB = 200,
    kPixelFormatASTC_4x4_LDR = 204,
    kPixelFormatASTC_5x5_LDR = 206,
    kPixelFormatASTC_6x6_LDR = 208,
    kPixelFormatASTC_8x8_LDR = 212,
    kPixelFormatASTC_10x10_LDR = 216,
    kPixelFormatASTC_12x12_LDR = 218,
    kPixelFormatDepth32Float = 252,
    kPixelFormatStencil8 = 253,
};
// How a pixel format is stored: bytes per block of blockWidth x blockHeight texels (1 x 1
// for uncompressed formats). All zero for a format this layer does not know.
struct PixelFormatInfo
{
    uint32_t bytesPerBlock;
    uint32_t blockWidth;
    uint32_t blockHeight;
};
PixelFormatInfo GetPixelFormatInfo(uint32_t pixelFormat);
// Bytes of one texel; 0 for a block-compressed or unknown format.
uint32_t BytesPerPixel(uint32_t pixelFormat);

enum : uint32_t
{
    kTextureType2D = 2,
    kTextureType2DMultisample = 4,
    kTextureTypeCube = 5,
    kTextureType3D = 7,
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

// A region of a texture: origin and size in texels.
struct Region
{
    uint32_t x = 0, y = 0, z = 0;
    uint32_t width = 0, height = 0, depth = 1;
};
inline Region MakeRegion2D(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    Region r;
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    return r;
}

// A texture with its texels in memory: every mip level of every slice (the six faces of a
// cube), rows of width texels (samples of a texel side by side), images of a 3D level one
// after the other. Level 0 of slice 0 comes first, so Contents() and BytesPerRow() give
// the image the shell and the layer read. A texture made over outside memory (a pixel
// buffer's) has one level, keeps its owner alive and writes through to that memory.
class Texture : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Texture)
public:
    ~Texture() override;

    uint32_t TextureType() const { return m_Descriptor.textureType; }
    uint32_t PixelFormat() const { return m_Descriptor.pixelFormat; }
    uint32_t Width() const { return m_Descriptor.width; }
    uint32_t Height() const { return m_Descriptor.height; }
    uint32_t Depth() const { return m_Descriptor.depth; }
    uint32_t SampleCount() const { return m_Descriptor.sampleCount; }
    uint32_t MipmapLevelCount() const { return m_Descriptor.mipmapLevelCount; }
    // Array slices; six for a cube.
    uint32_t SliceCount() const { return m_Slices; }
    const TextureDescription& GetDescription() const { return m_Descriptor; }
    Device* GetDevice() const { return m_Device.Get(); }
    const std::string& Label() const { return m_Label; }
    void SetLabel(std::string label) { m_Label = std::move(label); }

    size_t BytesPerRow() const { return m_BytesPerRow; }
    uint8_t* Contents() { return m_Bytes; }
    const uint8_t* Contents() const { return m_Bytes; }
    // Fills every texel of level 0, slice 0 with the same bytes (a clear); pattern holds
    // BytesPerPixel bytes.
    void Fill(const uint8_t* pattern);

    // One level of one slice: its first byte, row pitch, bytes of one depth image and the
    // level's size. Null for a level or slice the texture does not have.
    uint8_t* LevelBytes(uint32_t level, uint32_t slice);
    size_t LevelBytesPerRow(uint32_t level) const;
    size_t LevelBytesPerImage(uint32_t level) const;
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    uint32_t LevelDepth(uint32_t level) const;

    // replaceRegion:mipmapLevel:slice:withBytes:bytesPerRow:bytesPerImage:. Block formats
    // take regions on block edges (or to the level's edge) and rows of blocks; a row pitch
    // of 0 means tightly packed (the PVRTC form). False, writing nothing, for a region
    // outside the level, a level or slice it does not have, a multisample texture or a
    // row pitch shorter than a row.
    bool ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                       size_t bytesPerImage);
    bool ReplaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow)
    {
        return ReplaceRegion(region, level, 0, bytes, bytesPerRow, 0);
    }
    // getBytes:bytesPerRow:fromRegion:mipmapLevel: (slice 0) and the slice form; the same
    // checks.
    bool GetBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level, uint32_t slice = 0) const;

    static uint64_t LiveCount();

private:
    friend class Device;
    Texture() = default;
    bool CheckRegion(const Region& region, uint32_t level, uint32_t slice, size_t bytesPerRow) const;
    TextureDescription m_Descriptor;
    Ref<Device> m_Device;
    std::string m_Label;
    std::vector<uint8_t> m_Storage;
    Ref<uikit::Object> m_Owner;
    uint8_t* m_Bytes = nullptr;
    size_t m_BytesPerRow = 0;
    uint32_t m_Slices = 1;
    std::vector<size_t> m_LevelOffsets; // of slice 0; slices of a level follow each other
};

// MTLBuffer: bytes in memory.
class Buffer : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Buffer)
public:
    ~Buffer() override;
    void* Contents() { return m_Bytes.data(); }
    const void* Contents() const { return m_Bytes.data(); }
    size_t Length() const { return m_Bytes.size(); }
    uint32_t Options() const { return m_Options; }
    const std::string& Label() const { return m_Label; }
    void SetLabel(std::string label) { m_Label = std::move(label); }
    static uint64_t LiveCount();

private:
    friend class Device;
    Buffer() = default;
    std::vector<uint8_t> m_Bytes;
    uint32_t m_Options = 0;
    std::string m_Label;
};

// Sampler settings (the platform's values): filters 0 nearest, 1 linear; mip filter 0 not
// mipmapped, 1 nearest, 2 linear; address modes 0 clamp to edge, 2 repeat.
struct SamplerDescription
{
    uint32_t minFilter = 0, magFilter = 0, mipFilter = 0;
    uint32_t maxAnisotropy = 1;
    uint32_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
    std::string label;
};
class SamplerDescriptor : public uikit::Object, public SamplerDescription
{
    UIKIT_OBJECT_CLASS(SamplerDescriptor)
public:
    SamplerDescriptor() = default;
};
class SamplerState : public uikit::Object
{
    UIKIT_OBJECT_CLASS(SamplerState)
public:
    ~SamplerState() override;
    const SamplerDescription& GetDescription() const { return m_Description; }
    const std::string& Label() const { return m_Description.label; }
    static uint64_t LiveCount();

private:
    friend class Device;
    SamplerState() = default;
    SamplerDescription m_Description;
};

// Compare functions, stencil operations, blend factors and operations (the platform's
// values).
enum : uint32_t
{
    kCompareFunctionNever = 0,
    kCompareFunctionLess = 1,
    kCompareFunctionEqual = 2,
    kCompareFunctionLessEqual = 3,
    kCompareFunctionGreater = 4,
    kCompareFunctionNotEqual = 5,
    kCompareFunctionGreaterEqual = 6,
    kCompareFunctionAlways = 7,
};
enum : uint32_t
{
    kStencilOperationKeep = 0,
    kStencilOperationZero = 1,
    kStencilOperationReplace = 2,
    kStencilOperationIncrementClamp = 3,
    kStencilOperationDecrementClamp = 4,
    kStencilOperationInvert = 5,
    kStencilOperationIncrementWrap = 6,
    kStencilOperationDecrementWrap = 7,
};
enum : uint32_t
{
    kBlendFactorZero = 0,
    kBlendFactorOne = 1,
    kBlendFactorSourceColor = 2,
    kBlendFactorOneMinusSourceColor = 3,
    kBlendFactorSourceAlpha = 4,
    kBlendFactorOneMinusSourceAlpha = 5,
    kBlendFactorDestinationColor = 6,
    kBlendFactorOneMinusDestinationColor = 7,
    kBlendFactorDestinationAlpha = 8,
    kBlendFactorOneMinusDestinationAlpha = 9,
    kBlendFactorSourceAlphaSaturated = 10,
};
enum : uint32_t
{
    kBlendOperationAdd = 0,
    kBlendOperationSubtract = 1,
    kBlendOperationReverseSubtract = 2,
    kBlendOperationMin = 3,
    kBlendOperationMax = 4,
};
// Encoder state: cull modes, windings, fill modes, primitives and index types.
enum : uint32_t
{
    kCullModeNone = 0,
    kCullModeFront = 1,
    kCullModeBack = 2,
    kWindingClockwise = 0,
    kWindingCounterClockwise = 1,
    kTriangleFillModeFill = 0,
    kTriangleFillModeLines = 1,
    kPrimitiveTypePoint = 0,
    kPrimitiveTypeLine = 1,
    kPrimitiveTypeLineStrip = 2,
    kPrimitiveTypeTriangle = 3,
    kPrimitiveTypeTriangleStrip = 4,
    kIndexTypeUInt16 = 0,
    kIndexTypeUInt32 = 1,
};
// Vertex attribute formats and step functions.
enum : uint32_t
{
    kVertexFormatInvalid = 0,
    kVertexFormatUChar2 = 1,
    kVertexFormatUChar3 = 2,
    kVertexFormatUChar4 = 3,
    kVertexFormatUChar4Normalized = 9,
    kVertexFormatHalf2 = 25,
    kVertexFormatHalf3 = 26,
    kVertexFormatHalf4 = 27,
    kVertexFormatFloat = 28,
    kVertexFormatFloat2 = 29,
    kVertexFormatFloat3 = 30,
    kVertexFormatFloat4 = 31,
    kVertexStepFunctionConstant = 0,
    kVertexStepFunctionPerVertex = 1,
};

// One face's stencil test (MTLStencilDescriptor).
struct StencilDescription
{
    uint32_t stencilCompareFunction = kCompareFunctionAlways;
    uint32_t stencilFailureOperation = kStencilOperationKeep;
    uint32_t depthFailureOperation = kStencilOperationKeep;
    uint32_t depthStencilPassOperation = kStencilOperationKeep;
    uint32_t readMask = 0xFF;
    uint32_t writeMask = 0xFF;
};

// Depth-stencil state: compare function, depth write and, when set, each face's stencil.
struct DepthStencilDescription
{
    uint32_t depthCompareFunction = kCompareFunctionAlways;
    bool depthWriteEnabled = false;
    bool hasFrontFaceStencil = false;
    bool hasBackFaceStencil = false;
    StencilDescription frontFaceStencil;
    StencilDescription backFaceStencil;
    std::string label;
};
class DepthStencilDescriptor : public uikit::Object, public DepthStencilDescription
{
    UIKIT_OBJECT_CLASS(DepthStencilDescriptor)
public:
    DepthStencilDescriptor() = default;
};
class DepthStencilState : public uikit::Object
{
    UIKIT_OBJECT_CLASS(DepthStencilState)
public:
    ~DepthStencilState() override;
    uint32_t DepthCompareFunction() const { return m_Description.depthCompareFunction; }
    bool DepthWriteEnabled() const { return m_Description.depthWriteEnabled; }
    const DepthStencilDescription& GetDescription() const { return m_Description; }
    const std::string& Label() const { return m_Description.label; }
    static uint64_t LiveCount();

private:
    friend class Device;
    DepthStencilState() = default;
    DepthStencilDescription m_Description;
};

// A compiled library: functions are found by name in the source text.
class Function : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Function)
public:
    ~Function() override;
    const std::string& Name() const { return m_Name; }
    static uint64_t LiveCount();

private:
    friend class Library;
    Function() = default;
    std::string m_Name;
};
class Library : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Library)
public:
    ~Library() override;
    // newFunctionWithName:; null when the source never mentions the name.
    Ref<Function> NewFunction(const std::string& name);
    static uint64_t LiveCount();

private:
    friend class Device;
    Library() = default;
    std::string m_Source;
};
// An error of a failed creation: localised description and failure reason.
struct Error
{
    std::string description;
    std::string reason;
};

// One colour attachment of a pipeline: format, blending and write mask (bits 8 red, 4
// green, 2 blue, 1 alpha).
struct RenderPipelineColorAttachment
{
    uint32_t pixelFormat = kPixelFormatInvalid;
    bool blendingEnabled = false;
    uint32_t rgbBlendOperation = kBlendOperationAdd;
    uint32_t alphaBlendOperation = kBlendOperationAdd;
    uint32_t sourceRGBBlendFactor = kBlendFactorOne;
    uint32_t destinationRGBBlendFactor = kBlendFactorZero;
    uint32_t sourceAlphaBlendFactor = kBlendFactorOne;
    uint32_t destinationAlphaBlendFactor = kBlendFactorZero;
    uint32_t writeMask = 15;
};
// MTLVertexDescriptor: attributes read from buffer layouts.
struct VertexAttribute
{
    uint32_t format = kVertexFormatInvalid;
    uint32_t offset = 0;
    uint32_t bufferIndex = 0;
};
struct VertexBufferLayout
{
    uint32_t stride = 0;
    uint32_t stepFunction = kVertexStepFunctionPerVertex;
    uint32_t stepRate = 1;
};
constexpr uint32_t kMaxVertexAttributes = 31;
constexpr uint32_t kMaxVertexBufferLayouts = 31;
struct VertexDescriptor
{
    VertexAttribute attributes[kMaxVertexAttributes];
    VertexBufferLayout layouts[kMaxVertexBufferLayouts];
};

struct RenderPipelineDescription
{
    Ref<Function> vertexFunction;
    Ref<Function> fragmentFunction;
    RenderPipelineColorAttachment colorAttachments[8];
    VertexDescriptor vertexDescriptor;
    uint32_t depthAttachmentPixelFormat = kPixelFormatInvalid;
    uint32_t stencilAttachmentPixelFormat = kPixelFormatInvalid;
    uint32_t sampleCount = 1;
    std::string label;
};
class RenderPipelineDescriptor : public uikit::Object, public RenderPipelineDescription
{
    UIKIT_OBJECT_CLASS(RenderPipelineDescriptor)
public:
    RenderPipelineDescriptor() = default;
};
class RenderPipelineState : public uikit::Object
{
    UIKIT_OBJECT_CLASS(RenderPipelineState)
public:
    ~RenderPipelineState() override;
    const std::string& Label() const { return m_Description.label; }
    uint32_t ColorPixelFormat(uint32_t index) const
    {
        return index < 8 ? m_Description.colorAttachments[index].pixelFormat : 0;
    }
    // What the pipeline was made from (its functions included).
    const RenderPipelineDescription& GetDescription() const { return m_Description; }
    static uint64_t LiveCount();

private:
    friend class Device;
    RenderPipelineState() = default;
    RenderPipelineDescription m_Description;
};

class CommandQueue;

class Device : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Device)
public:
    Device() = default;
    const std::string& Name() const { return m_Name; }

    Ref<CommandQueue> NewCommandQueue();
    // Null for an empty or too large size, an unknown format, a cube that is not square,
    // more than one mip level on a multisample texture, more levels than the size has, or
    // a sample count other than 1, 2 or 4 (1 for anything but 2D multisample).
    Ref<Texture> NewTexture(const TextureDescriptor& descriptor);
    // A 2D texture over memory the owner keeps (rows bytesPerRow apart); null when the
    // rows cannot hold the texels.
    Ref<Texture> NewTextureOverMemory(const TextureDescriptor& descriptor, uikit::Object* owner, uint8_t* bytes,
                                      size_t bytesPerRow, size_t byteCount);
    // newBufferWithLength:options: (zero-filled) and newBufferWithBytes:length:options:;
    // null for length 0 or above kMaxBufferLength.
    Ref<Buffer> NewBuffer(size_t length, uint32_t options);
    Ref<Buffer> NewBuffer(const void* bytes, size_t length, uint32_t options);
    Ref<SamplerState> NewSamplerState(const SamplerDescriptor& descriptor);
    Ref<DepthStencilState> NewDepthStencilState(const DepthStencilDescriptor& descriptor);
    // newLibraryWithSource:options:error:; null with the error filled while compiles are
    // made to fail (SetLibraryCompilesFail) or for an empty source.
    Ref<Library> NewLibrary(const std::string& source, Error* error);
    // newRenderPipelineStateWithDescriptor:error:; null with the error filled without a
    // vertex function, for an attribute (one of a valid format) whose buffer has no layout
    // of a stride or a constant step, or while pipeline builds are made to fail
    // (SetPipelineBuildsFail).
    Ref<RenderPipelineState> NewRenderPipelineState(const RenderPipelineDescriptor& descriptor, Error* error);

    // Whether the device answers supportsTextureSampleCount: (tests take it away), and the
    // answer: 1, 2 and 4.
    bool RespondsToSampleCountQuery() const { return m_AnswersSampleCount; }
    void SetRespondsToSampleCountQuery(bool answers) { m_AnswersSampleCount = answers; }
    bool SupportsTextureSampleCount(uint32_t count) const { return count == 1 || count == 2 || count == 4; }

    static void SetLibraryCompilesFail(bool fail);
    static void SetPipelineBuildsFail(bool fail);
    // Pipeline states made since the process started.
    static uint64_t PipelineBuildCount();

private:
    std::string m_Name = "Talvo Metal Device";
    bool m_AnswersSampleCount = true;
};

// The largest buffer the layer makes.
constexpr size_t kMaxBufferLength = size_t(256) << 20;

// The system's default device, retained for the caller (the function the shell looks up
// by name); null while the Metal framework switch of the UIKit layer is off.
void* CreateSystemDefaultDevice();
// Registers the framework's functions and classes for look-up by name (the switch still
// decides).
void RegisterMetalFunctions();
// The descriptor classes the engine's device looks up by name (classNamed:).
extern const char* const kDescriptorClassNames[14];
// Textures, buffers, samplers, states, libraries, functions, pipelines and command buffers
// alive now. Any left when the program ends are reported on standard error.
uint64_t LiveObjectCount();
// Defines those classes (RegisterMetalFunctions does it too).
void DefineMetalDescriptorClasses();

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

// Load and store actions of an attachment (the platform's values).
enum : uint32_t
{
    kLoadActionDontCare = 0,
    kLoadActionLoad = 1,
    kLoadActionClear = 2,
    kStoreActionDontCare = 0,
    kStoreActionStore = 1,
    kStoreActionMultisampleResolve = 2,
};

struct RenderPassAttachment
{
    Ref<Texture> texture;
    uint32_t level = 0;
    uint32_t slice = 0;
    uint32_t loadAction = kLoadActionDontCare;
    uint32_t storeAction = kStoreActionDontCare;
    Ref<Texture> resolveTexture;
    double clearColor[4] = {0, 0, 0, 1};
    double clearDepth = 1.0;
    uint32_t clearStencil = 0;
};

// MTLRenderPassDescriptor with its eight colour attachments, depth and stencil.
class RenderPassDescriptor : public uikit::Object
{
    UIKIT_OBJECT_CLASS(RenderPassDescriptor)
public:
    RenderPassDescriptor() = default;
    RenderPassAttachment colorAttachments[8];
    RenderPassAttachment depthAttachment;
    RenderPassAttachment stencilAttachment;
};

// Shared by the encoders: a label and the calls recorded in order.
class CommandEncoder : public uikit::Object
{
public:
    const std::vector<std::string>& Calls() const { return m_Calls; }
    bool HasEnded() const { return m_Ended; }
    void SetLabel(std::string label) { m_Label = std::move(label); }

protected:
    void Record(std::string call) { m_Calls.push_back(std::move(call)); }
    std::vector<std::string> m_Calls;
    std::string m_Label;
    bool m_Ended = false;
};

// A render pass: the attachments are loaded (cleared) when it is made, and stored or
// resolved (samples averaged into the resolve texture) at EndEncoding. Every other call
// is recorded with its arguments; nothing is rasterised.
class RenderCommandEncoder : public CommandEncoder
{
    UIKIT_OBJECT_CLASS(RenderCommandEncoder)
public:
    void SetViewport(double x, double y, double width, double height, double znear, double zfar);
    void SetScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void SetRenderPipelineState(RenderPipelineState* state);
    void SetDepthStencilState(DepthStencilState* state);
    void SetCullMode(uint32_t mode);
    void SetFrontFacingWinding(uint32_t winding);
    void SetDepthBias(float depthBias, float slopeScale, float clamp);
    void SetTriangleFillMode(uint32_t mode);
    void SetStencilReferenceValue(uint32_t value);
    void SetVertexBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetVertexTexture(Texture* texture, uint32_t index);
    void SetFragmentTexture(Texture* texture, uint32_t index);
    void SetVertexSamplerState(SamplerState* sampler, uint32_t index);
    void SetFragmentSamplerState(SamplerState* sampler, uint32_t index);
    void DrawPrimitives(uint32_t primitive, uint32_t start, uint32_t count);
    void DrawIndexedPrimitives(uint32_t primitive, uint32_t indexCount, uint32_t indexType, Buffer* indexBuffer,
                               size_t offset);
    // Resolves multisample attachments whose store action asks for it; a second call
    // does nothing.
    void EndEncoding();
    const RenderPassDescriptor& Pass() const { return m_Pass; }

private:
    friend class CommandBuffer;
    RenderCommandEncoder() = default;
    RenderPassDescriptor m_Pass;
};

// Copies and mip generation, done at once.
class BlitCommandEncoder : public CommandEncoder
{
    UIKIT_OBJECT_CLASS(BlitCommandEncoder)
public:
    // False, copying nothing, when a region leaves either texture or the formats differ.
    bool CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, uint32_t sourceX,
                         uint32_t sourceY, uint32_t width, uint32_t height, Texture* destination,
                         uint32_t destinationSlice, uint32_t destinationLevel, uint32_t destinationX,
                         uint32_t destinationY);
    bool CopyFromBuffer(Buffer* source, size_t sourceOffset, Buffer* destination, size_t destinationOffset,
                        size_t size);
    // Each level below the first from the one above with a 2x2 box filter (uncompressed
    // 8-bit and float formats; others are left as they are).
    void GenerateMipmaps(Texture* texture);
    void EndEncoding();

private:
    friend class CommandBuffer;
    BlitCommandEncoder() = default;
};

class CommandBuffer : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CommandBuffer)
public:
    ~CommandBuffer() override;
    // Null when a pass of this buffer is still encoding or the buffer was committed.
    Ref<RenderCommandEncoder> NewRenderCommandEncoder(const RenderPassDescriptor& pass);
    Ref<BlitCommandEncoder> NewBlitCommandEncoder();
    // Presents the drawable once the buffer is committed (nothing for null).
    void PresentDrawable(Drawable* drawable);
    // Called with this buffer when the GPU has completed it (on the GPU's thread).
    void AddCompletedHandler(std::function<void(CommandBuffer*)> handler);
    // Runs what was scheduled and hands the buffer to the GPU; a second commit does nothing.
    void Commit();
    // Blocks until the GPU completed the buffer; a held GPU completes it (and every buffer
    // committed before) for the wait.
    void WaitUntilCompleted();
    bool IsCommitted() const { return m_Committed; }
    bool IsCompleted() const { return m_Completed.load(std::memory_order_acquire); }
    size_t ScheduledPresents() const { return m_Presents.size(); }
    size_t HandlerCount() const { return m_Handlers.size(); }
    uint64_t SerialNumber() const { return m_Serial; }
    const std::vector<Ref<CommandEncoder>>& Encoders() const { return m_Encoders; }

    static uint64_t LiveCount();
    // The GPU the tests control: held, committed buffers wait; released (the default) they
    // complete at once, in order, on another thread.
    static void SetGpuHeld(bool held);
    // Completes every held buffer in commit order (on another thread) and waits for them.
    static void CompleteHeldCommandBuffers();
    // How often WaitUntilCompleted was called.
    static uint64_t WaitCount();

private:
    friend class CommandQueue;
    friend class GpuTimeline;
    CommandBuffer() = default;
    void RunCompletion();
    std::vector<Ref<Drawable>> m_Presents;
    std::vector<Ref<CommandEncoder>> m_Encoders;
    std::vector<std::function<void(CommandBuffer*)>> m_Handlers;
    bool m_Committed = false;
    std::atomic<bool> m_Completed{false};
    uint64_t m_Serial = 0;
};

class CommandQueue : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CommandQueue)
public:
    Device* GetDevice() const { return m_Device.Get(); }
    // commandBuffer (new, retained for the caller).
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

    // setDrawableSize: pixels of the drawables (0 x 0, the default: the bounds times the
    // contents scale).
    void SetDrawableSize(double width, double height)
    {
        m_DrawableWidth = width;
        m_DrawableHeight = height;
    }
    double DrawableWidth() const { return m_DrawableWidth; }
    double DrawableHeight() const { return m_DrawableHeight; }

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
    double m_DrawableWidth = 0;
    double m_DrawableHeight = 0;
};
} // namespace mtl
