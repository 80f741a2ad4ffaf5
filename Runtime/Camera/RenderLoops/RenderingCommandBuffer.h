#pragma once

// Recorded rendering commands kept as one byte stream, and the per-event lists of them that
// cameras (23 events) and lights (4) run at fixed points of a frame. Nothing reads a stream
// from stored or script data: buffers come from the engine and from copies of lists.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Shaders/FastPropertyName.h"

class RenderTexture;
class ShaderPropertySheet;
class Texture;
struct ShaderPassContext;

// The command kinds of a stream. Each command starts at a multiple of 4 with its kind as a
// uint32, its arguments right behind it (those of kRenderCommandRunPluginCallback at the
// next multiple of 8).
enum RenderCommandKind : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandSetRenderTarget = 4,
    kRenderCommandSetRenderTargets = 5,
    kRenderCommandBlit = 6,
    kRenderCommandClearTarget = 7,
    kRenderCommandAcquireTemporaryTexture = 8,
    kRenderCommandReleaseTemporaryTexture = 9,
    kRenderCommandSetGlobalFloat = 10,
    kRenderCommandSetGlobalVector = 11,
    kRenderCommandSetGlobalMatrix = 12,
    kRenderCommandSetGlobalTexture = 13,
    kRenderCommandSetShadowSampling = 14,
    kRenderCommandRunPluginCallback = 15,
    kRenderCommandKindCount = 16,
};

// Where a command draws or what it reads: a texture by instance ID, a built-in texture of
// the current camera's render (types 1 to 14: 1 the active target, 2 the camera's target,
// the rest the render loop's slots) or a temporary texture of the buffer by name.
struct RenderTargetIdentifier
{
    int32_t texture = 0;
    int32_t builtinType = 0;
    int32_t temporaryName = -1;

    static RenderTargetIdentifier Texture(int32_t instanceID)
    {
        RenderTargetIdentifier id;
        id.texture = instanceID;
        return id;
    }
    static RenderTargetIdentifier Builtin(int32_t type)
    {
        RenderTargetIdentifier id;
        id.builtinType = type;
        return id;
    }
    static RenderTargetIdentifier Temporary(FastPropertyName name)
    {
        RenderTargetIdentifier id;
        id.temporaryName = name.index;
        return id;
    }
};
static_assert(sizeof(RenderTargetIdentifier) == 12, "an identifier is three int32 in a stream");

typedef void (*RenderPluginCallback)(int32_t eventID);

class RenderingCommandBuffer : public ThreadSharedObject
{
public:
    // Buffers live under this label (the event lists make and free them).
    static constexpr MemoryLabel kLabel = kMemRenderer;

    explicit RenderingCommandBuffer(const char* name = "");
    // The commands and the name; the copy holds no temporary texture of the source, so that
    // each texture goes back to the pool once.
    RenderingCommandBuffer(const RenderingCommandBuffer& source);
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;
    // Frees the name, the temporary list (its textures are not given back) and the stream.
    ~RenderingCommandBuffer() override;

    void Release() const { ThreadSharedObject::Release(kLabel); }

    // Runs the stream; the device's matrices, targets (mip 0 and the cube face active
    // before), the context's stencil flag and a shadow map's sampling come back afterwards.
    void Execute(ShaderPassContext& context);
    // Every temporary texture the buffer still holds back to the pool.
    void ReleaseTemporaryTextures();

    const char* GetName() const { return m_Name.c_str(); }
    void SetName(const char* name) { m_Name = name; }
    const dynamic_array<uint8_t>& GetCommands() const { return m_Commands; }
    size_t GetTemporaryTextureCount() const { return m_TemporaryTextures.size(); }
    RenderTexture* GetTemporaryTexture(FastPropertyName name) const;

    // Recording ---------------------------------------------------------------------------
    // shaderPass -1 draws every pass of the material.
    void DrawRenderer(int32_t rendererID, int32_t materialID, int16_t subMeshIndex, int16_t shaderPass);
    // properties null: no property block.
    void DrawMesh(const Matrix4x4f& matrix, int32_t meshID, int32_t materialID, int16_t subMeshIndex,
                  int16_t shaderPass, const ShaderPropertySheet* properties);
    void DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int32_t shaderPass, int32_t topology,
                        int32_t vertexCount, int32_t instanceCount, const ShaderPropertySheet* properties);
    void DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int32_t shaderPass, int32_t topology,
                                int32_t argumentsBuffer, int32_t argumentsOffset,
                                const ShaderPropertySheet* properties);
    void SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace);
    void SetRenderTargets(int32_t colorCount, const RenderTargetIdentifier* colors, const RenderTargetIdentifier& depth,
                          int32_t mipLevel, int32_t cubeFace);
    // materialID 0: a plain copy.
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int32_t materialID,
              int16_t shaderPass);
    void ClearTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil);
    void AcquireTemporaryTexture(FastPropertyName name, int32_t width, int32_t height, int32_t format,
                                 int32_t depthFormat, int32_t filterMode, int32_t readWrite, int32_t antiAliasing);
    void ReleaseTemporaryTexture(FastPropertyName name);
    void SetGlobalFloat(FastPropertyName name, float value);
    void SetGlobalVector(FastPropertyName name, const Vector4f& value);
    void SetGlobalMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetGlobalTexture(FastPropertyName name, const RenderTargetIdentifier& texture);
    void SetShadowSampling(const RenderTargetIdentifier& shadowMap, int32_t mode);
    void RunPluginCallback(RenderPluginCallback callback, int32_t eventID);
    // Bytes appended as they are (streams made by hand).
    void AppendRaw(const void* bytes, size_t size);

private:
    struct TemporaryTexture
    {
        FastPropertyName name;
        RenderTexture* texture;
    };
    class Reader;

    void BeginCommand(RenderCommandKind kind);
    template <class T>
    void Write(const T& value);
    void WriteProperties(const ShaderPropertySheet* properties);
    bool ResolveTexture(int32_t builtinType, int32_t temporaryName, const char* operation, Texture*& texture);
    bool ResolveRenderTexture(const RenderTargetIdentifier& id, const char* operation, RenderTexture*& texture);

    dynamic_array<uint8_t> m_Commands = dynamic_array<uint8_t>(kMemRenderer);
    dynamic_array<TemporaryTexture> m_TemporaryTextures = dynamic_array<TemporaryTexture>(kMemRenderer);
    EngineString m_Name;
};

// The buffers of each event of an owner, run in list order.
class CommandBufferEventLists
{
public:
    CommandBufferEventLists() = default;
    explicit CommandBufferEventLists(int32_t eventCount) { Init(eventCount); }
    CommandBufferEventLists(const CommandBufferEventLists&) = delete;
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;
    // Releases what the lists still hold (an owner's data dropped by copy on write would
    // otherwise keep its buffers forever) and frees the lists.
    ~CommandBufferEventLists();

    // eventCount empty lists (what was there is released first).
    void Init(int32_t eventCount);
    // The same number of events, each list a deep copy of the source's (null entries stay
    // null); what this held before is released.
    void CopyFrom(const CommandBufferEventLists& source);
    // Releases every buffer and empties every list.
    void Clear();
    void Execute(int32_t event, ShaderPassContext& context) const;
    void ReleaseTemporaryTextures();

    // Appends the buffer with one more reference (an event outside the lists is ignored).
    void Add(int32_t event, RenderingCommandBuffer* buffer);
    // Drops the list's references to the buffer.
    void Remove(int32_t event, RenderingCommandBuffer* buffer);
    int32_t GetEventCount() const { return static_cast<int32_t>(m_Lists.size()); }
    size_t GetBufferCount(int32_t event) const;
    RenderingCommandBuffer* GetBuffer(int32_t event, size_t index) const;

private:
    dynamic_array<dynamic_array<RenderingCommandBuffer*>> m_Lists;
};

// The camera's and the lights' event counts.
constexpr int32_t kCameraCommandBufferEventCount = 23;
constexpr int32_t kLightCommandBufferEventCount = 4;

// Streams are only made inside the engine, so their callbacks are trusted. The fuzz entry
// replays foreign bytes: it sends every callback to one of its own instead.
void SetRenderPluginCallbackRedirect(RenderPluginCallback redirect);

extern const char* const kUnknownRenderCommandError;
extern const char* const kTemporaryTextureNotFoundWarning;
extern const char* const kBuiltinTextureNotFoundWarning;
