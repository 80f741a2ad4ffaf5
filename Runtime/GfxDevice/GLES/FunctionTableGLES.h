#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GLES/ConstantEnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionListGLES.h"
#include "Runtime/GfxDevice/GLES/PlatformGLES.h"

class DebugOutputGLES;
class EnumTablesGLES;
struct ChannelInfo;
struct GfxStencilState;
struct GraphicsCaps;
struct VertexChannelBindings;

// What GetFramebufferInfo reads of the bound draw framebuffer; optional values stay 0.
struct FramebufferInfoGLES
{
    int32_t redBits, greenBits, blueBits, alphaBits, depthBits, stencilBits;
    int32_t samples, sampleBuffers, coverageSamples, coverageBuffers;
};

// A rectangle of a framebuffer in pixels.
struct FramebufferRectGLES
{
    int32_t x, y, width, height;
};

// What a state reset needs of the context that is current: the framebuffer that stands
// for its display (0 when none) and its vertex array, which the reset makes when the
// context has none yet (or GL no longer knows the name) and writes back.
struct ContextDefaultsGLES
{
    uint32_t defaultFramebuffer = 0;
    uint32_t vertexArray = 0;
};

// One vertex stream of a draw in GL terms.
struct VertexStreamGLES
{
    uint32_t buffer = 0;
    int32_t stride = 0;
};

// The device's buffer of default vertex data (kind 0 all bits set, kind 1 white), for
// channels a mesh lacks; sized for at least vertexCount vertices.
struct DefaultVertexStreamGLES
{
    VertexStreamGLES (*get)(void* user, int32_t kind, int32_t vertexCount) = nullptr;
    void* user = nullptr;
};

// What EnableVertexAttrib last set for an attribute.
struct VertexAttribRecordGLES
{
    uint64_t offset;
    int32_t stride;
    uint32_t buffer;
    uint32_t format; // kind | (count - 1) << 2 | type bits
    bool operator==(const VertexAttribRecordGLES& other) const
    {
        return offset == other.offset && stride == other.stride && buffer == other.buffer && format == other.format;
    }
};

// The lowest layer of the OpenGL ES back end: every GL entry point by name (with the
// suffixed fall-backs chosen by level and extensions), extension queries, debug output and
// labels, and a shadow of the GL state that the back end changes most often, so that a
// request equal to the shadow costs no GL call. The device owns one; a process-wide
// pointer names the current one, and GL-layer code outside the device reaches GL through
// it. Used only on the thread that owns the context.
class FunctionTableGLES
{
public:
    static constexpr int kMaxTextureUnits = 32;
    static constexpr int kMaxUniformBufferSlots = 64;
    static constexpr int kMaxTransformFeedbackSlots = 4;
    static constexpr int kMaxShaderStorageSlots = 24;
    static constexpr int kMaxAtomicCounterSlots = 8;
    static constexpr int kMaxVertexAttribs = 11;
    static constexpr uint32_t kUnknownBinding = 0xFFFFFFFF; // the shadow's "-1": the next bind always reaches GL

    // Zeroes every slot and shadow (the cache is invalid until the first ResetState), and
    // takes the platform's lookups and capability profile.
    explicit FunctionTableGLES(const PlatformGLES& platform = GetPlatformGLES());
    ~FunctionTableGLES();
    FunctionTableGLES(const FunctionTableGLES&) = delete;
    FunctionTableGLES& operator=(const FunctionTableGLES&) = delete;

    // With the context current: loads the entry points, detects the capabilities into
    // GetGraphicsCaps(), builds the translation tables, installs the glBindBuffer
    // workaround when asked, probes the render-texture formats and enables debug output
    // when asked. Answers the level detection settled on.
    int32_t Init(int32_t level);
    // Fills the slots for a level (Init's first step, on its own for tests).
    void Load(int32_t level);

    // Whether the context reports the extension (and the profile allows it). Always false
    // with "-no-extensions" on the command line.
    bool QueryExtension(const char* name) const;
    // The extension list as text: ES 2.0 the driver's string, else " " + each name.
    std::string GetExtensionString() const;
    // glGetString(GL_VENDOR + which): 0 vendor, 1 renderer, 2 version, 3 extensions.
    const char* GetDriverString(int32_t which) const;
    // glGetIntegerv clamped to the capability profile (the limits detection reads).
    int32_t GetLimit(uint32_t pname) const;
    // 0 glFlush, 1 glFinish, anything else nothing.
    void Submit(int32_t mode);
    // Debug labels; kind is a GLObjectKind. Nothing without EXT_debug_label support, nor
    // when the entry point to call is missing. A zero-terminated text goes with length
    // kZeroTerminatedLabel (0): the EXT entry point rejects a negative length.
    static constexpr int32_t kZeroTerminatedLabel = 0;
    void ObjectLabel(int32_t kind, uint32_t name, int32_t length, const char* text);
    void GetObjectLabel(int32_t kind, uint32_t name, int32_t bufSize, int32_t* length, char* text);

    int32_t GetLevel() const { return m_Level; }
    const PlatformGLES& GetPlatform() const { return m_Platform; }
    EnumTablesGLES& GetEnumTables() { return *m_EnumTables; }
    const EnumTablesGLES& GetEnumTables() const { return *m_EnumTables; }
    DebugOutputGLES& GetDebugOutput() { return *m_DebugOutput; }
    void* GetNativeContext() const { return m_NativeContext; }
    ThreadID GetCreatingThread() const { return m_Thread; }

    // The entry points: one slot per name, null until Load (and where nothing was found).
#define TALVO_GLES_DECLARE_SLOT(name, type) type name = nullptr;
    TALVO_GLES_ALL_SLOTS(TALVO_GLES_DECLARE_SLOT)
#undef TALVO_GLES_DECLARE_SLOT

    // ---- State cache ------------------------------------------------------------------
    // Every setter compares with its shadow and skips GL when equal, except while the
    // cache is invalid (after construction, during ResetState).
    void Enable(GLCapability cap);
    void Disable(GLCapability cap);
    void UseProgram(uint32_t program, bool hasTessellation);
    // which 0 draw, 1 read. When both translate to GL_FRAMEBUFFER a bind sets both shadows.
    void BindFramebuffer(int32_t which, uint32_t name);
    void ActivateTextureUnit(int32_t unit);
    void BindTexture(int32_t unit, uint32_t name, int32_t dimension);
    // Skipped when the active unit already holds name (the dimension is not compared).
    void BindTextureCurrentUnit(uint32_t name, int32_t dimension);
    void BindSampler(int32_t unit, uint32_t sampler);
    // Buffer uploads: the target is the caps' upload target (copy-write when buffers can
    // be copied, else array) except on Mali, which keeps the one asked for.
    void BindBuffer(uint32_t name, int32_t targetIndex);
    void UnbindBuffer(int32_t targetIndex);
    // Also marks the device's vertex input dirty (its three low dirty bits).
    void BindElementArrayBuffer(uint32_t name);
    void BindDrawIndirectBuffer(uint32_t name);
    void BindUniformBuffer(int32_t slot, uint32_t name);
    void BindTransformFeedbackBuffer(int32_t slot, uint32_t name);
    void BindShaderStorageBuffer(int32_t slot, uint32_t name);
    void BindAtomicCounterBuffer(int32_t slot, uint32_t name);
    uint32_t GenVertexArray();
    void DeleteVertexArray(uint32_t& name);
    void BindVertexArray(uint32_t name);
    bool IsVertexArray(uint32_t name);
    // 0 off, 1 cull front faces, 2 back faces; other values are recorded and change nothing.
    void SetCullMode(int32_t mode);
    void SetPolygonMode(bool wireframe);
    void SetPatchVertices(int32_t count);
    // desc is a device state object's stencil descriptor, compared by address.
    void SetStencilState(const GfxStencilState* desc, int32_t reference);

    // Draws. Indices are 16-bit; indexOffset is a byte offset into the bound index buffer.
    void DrawArrays(int32_t topology, int32_t first, int32_t count, int32_t instances);
    void DrawElements(int32_t topology, uint32_t indexOffset, int32_t count, int32_t baseVertex, int32_t instances);
    void DrawCapture(int32_t topology, int32_t count);
    void DrawArraysIndirect(int32_t topology, uint32_t offset);
    // glClear of glMask after the clear values it needs; nothing for mask 0.
    void Clear(uint32_t glMask, const ColorRGBAf& color, float depth, int32_t stencil);

    // kind 0 float, 1 normalised, 2 integer; componentType a GLVertexType.
    void EnableVertexAttrib(int32_t attrib, uint32_t buffer, int32_t kind, int32_t componentCount,
                            int32_t componentType, int32_t stride, uint64_t offset);
    void DisableVertexAttrib(int32_t attrib);
    // Binds every attribute a program reads from the mesh layout (eight channel records)
    // and its streams; streamCount is also the index of the default-data stream.
    void SetupVertexAttributes(const VertexChannelBindings& bindings, const ChannelInfo* declaration,
                               const VertexStreamGLES* streams, int32_t firstVertex, int32_t streamCount,
                               int32_t defaultVertexCount, const DefaultVertexStreamGLES& defaultStream);

    // ---- Shaders and programs (ShaderGLES.cpp) ------------------------------------------
    // Names 0 and 0xFFFFFFFF both mean none; deleting (and a failed check) sets the holder
    // to 0xFFFFFFFF. stage is a shader stage index (vertex 0 ... compute 5).
    uint32_t CreateShader(int32_t stage, const char* source);
    // On failure: prints the shader's source line by line and its stage, deletes it.
    bool CheckShader(uint32_t& name);
    // On failure: logs the driver's link text, deletes the program.
    bool CheckProgram(uint32_t& name);
    void DeleteShader(uint32_t& name);
    // Safe while bound: the bound program is unbound (and the cache told) first.
    void DeleteProgram(uint32_t& name);
    uint32_t CreateProgram();
    // Attaches each stage that names a shader (not 0 nor 0xFFFFFFFF), in the order given.
    uint32_t CreateProgram(uint32_t vs, uint32_t tcs, uint32_t tes, uint32_t gs, uint32_t fs);
    // The link status is not queried.
    uint32_t CreateAndLinkComputeProgram(uint32_t cs);
    void LinkProgram(uint32_t name);

    // ---- Textures and samplers (TextureGLES.cpp) -------------------------------------------
    // Every call that binds a texture to change it re-binds what the active unit held.
    // dimension is a TextureDimension; formatIndex a GL format record index.
    uint32_t GenTexture();
    uint32_t CreateTexture(int32_t dimension, uint32_t formatIndex, int32_t mipCount, int32_t samples,
                           int32_t width, int32_t height, int32_t depth);
    // Allocates the mip chain (immutable where the record allows) and answers the number
    // of levels kept: the chain stops before levels smaller than the format's minimum.
    int32_t TextureStorage(uint32_t name, int32_t dimension, uint32_t formatIndex, int32_t mipCount, int32_t samples,
                           int32_t width, int32_t height, int32_t depth);
    bool CreateSparseTexture(int32_t dimension, uint32_t formatIndex, int32_t levels, int32_t width, int32_t height,
                             int32_t& tileWidth, int32_t& tileHeight, int32_t& nonSparseLevels);
    void CommitTexturePages(int32_t dimension, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width,
                            int32_t height, int32_t depth, bool commit);
    // cubeFace -1 for textures that are not cube maps.
    void UploadTexture(uint32_t name, int32_t dimension, int32_t cubeFace, uint32_t formatIndex, int32_t level,
                       int32_t width, int32_t height, int32_t depth, int32_t imageSize, const void* data);
    void UploadTextureSubData(uint32_t name, int32_t dimension, uint32_t formatIndex, int32_t level, int32_t x,
                              int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, int32_t imageSize,
                              const void* data);
    void GenerateMipmap(uint32_t name, int32_t dimension);
    // Unbinds the texture from every unit that holds it first.
    void DeleteTexture(uint32_t& name);
    // On the texture bound to the active unit.
    void SetTextureParams(int32_t dimension, int32_t filter, int32_t wrap, int32_t anisoLevel, bool hasMips,
                          int32_t shadowMode, float mipBias, int32_t sRGBMode);
    void SetTextureSwizzle(int32_t dimension, uint32_t swizzle);
    uint32_t CreateSampler(int32_t filter, int32_t wrap, int32_t anisoLevel);
    void DeleteSampler(uint32_t& name);

    // ---- Buffer objects (BufferGLES.cpp) ---------------------------------------------------
    // Each binds through BindBuffer (the upload target) and, with the unbind-after-update
    // workaround, unbinds afterwards; CreateBuffer leaves the new buffer bound.
    uint32_t CreateBuffer(int32_t targetIndex, int64_t size, const void* data, uint32_t glUsage);
    void RecreateBuffer(uint32_t name, int32_t targetIndex, int64_t size, const void* data, uint32_t glUsage);
    void UploadBufferSubData(uint32_t name, int32_t targetIndex, int64_t offset, int64_t size, const void* data);
    void* MapBuffer(uint32_t name, int32_t targetIndex, int64_t offset, int64_t length, uint32_t access);
    void UnmapBuffer(uint32_t name, int32_t targetIndex);
    void FlushBuffer(uint32_t name, int32_t targetIndex, int64_t offset, int64_t length);
    void CopyBufferSubData(uint32_t srcName, uint32_t dstName, int64_t srcOffset, int64_t dstOffset, int64_t size);
    void ClearBuffer(uint32_t name, int32_t targetIndex);
    void ClearBufferSubData(uint32_t name, int32_t targetIndex, int64_t offset, int64_t size);
    // Resets every cached binding that holds the buffer to 0 first.
    void DeleteBuffer(uint32_t& name);
    // The generic target index BindBuffer really binds for an update asked on targetIndex.
    int32_t GetUpdateTargetIndex(int32_t targetIndex) const;

    // ---- Framebuffers and renderbuffers (FramebufferGLES.cpp) ------------------------------
    uint32_t GenFramebuffer();
    // Binds fbo as draw, asks for its status and re-binds the previous draw framebuffer;
    // true when complete. With report set an incomplete framebuffer is logged with its
    // status and attachments (DescribeFramebuffer).
    bool CheckFramebuffer(uint32_t fbo, bool report = true);
    // The failure text of the bound draw framebuffer for a status.
    std::string DescribeFramebuffer(uint32_t status);
    // Nothing for 0 or 0xFFFFFFFF. Draw and read bindings of fbo become replacement (0 when
    // it is fbo itself); the holder becomes 0xFFFFFFFF.
    void DeleteFramebuffer(uint32_t& fbo, uint32_t replacement);
    // glDrawBuffers for several buffers or on ES levels, else glDrawBuffer.
    void SetDrawBuffers(int32_t count, const uint32_t* attachments);
    // readBuffer is a colour-buffer index (1 leaves the read buffer alone, 3 + i attachment i);
    // maskKind a blit-mask index (0 colour, 1 depth, 2 stencil, 3 colour and depth). A scaled
    // blit from a multisampled source without scaled resolves goes through tempFbo. The draw
    // and read bindings and the read buffer are restored.
    void BlitFramebuffer(uint32_t srcFbo, int32_t readBuffer, uint32_t dstFbo, uint32_t tempFbo,
                         const FramebufferRectGLES& src, const FramebufferRectGLES& dst, int32_t maskKind);
    // The same rectangle from (0, 0); nothing without framebuffer blits.
    void BlitFramebufferSimple(uint32_t srcFbo, int32_t readBuffer, uint32_t dstFbo, int32_t width, int32_t height,
                               int32_t maskKind);
    FramebufferInfoGLES GetFramebufferInfo();
    // Multisampled storage when samples > 1 and the device has multisampled render targets.
    uint32_t CreateRenderbuffer(int32_t samples, uint32_t formatIndex, int32_t width, int32_t height);
    // Nothing for 0 or 0xFFFFFFFF; the holder becomes 0xFFFFFFFF.
    void DeleteRenderbuffer(uint32_t& name);
    int32_t GetInteger(uint32_t pname);

    // Puts GL into the known state and makes the cache valid. Run when a context becomes
    // current or everything must be assumed changed.
    void ResetState(ContextDefaultsGLES& context);

    // Where BindElementArrayBuffer marks the device's vertex input dirty (null: nowhere).
    void SetVertexInputDirtyBits(uint32_t* bits) { m_VertexInputDirtyBits = bits; }

    // ---- The shadows, as the cache believes GL to be -------------------------------------
    bool IsStateCacheValid() const { return m_StateCacheValid; }
    uint64_t GetEnabledCaps() const { return m_EnabledCaps; }
    uint32_t GetCurrentProgram() const { return m_CurrentProgram; }
    bool CurrentProgramHasTessellation() const { return m_ProgramHasTessellation; }
    uint32_t GetBoundFramebuffer(int32_t which) const { return m_BoundFramebuffer[which == 1 ? 1 : 0]; }
    int32_t GetActiveTextureUnit() const { return m_ActiveTextureUnit; }
    uint32_t GetBoundTexture(int32_t unit) const { return m_TextureUnits[unit].texture; }
    int32_t GetBoundTextureDimension(int32_t unit) const { return m_TextureUnits[unit].dimension; }
    uint32_t GetBoundSampler(int32_t unit) const { return m_TextureUnits[unit].sampler; }
    uint32_t GetBoundBuffer(int32_t targetIndex) const { return m_BoundBuffers[targetIndex]; }
    uint32_t GetBoundUniformBuffer(int32_t slot) const { return m_UniformBuffers[slot]; }
    uint32_t GetBoundVertexArray() const { return m_BoundVertexArray; }
    uint32_t GetDefaultVertexArray() const { return m_DefaultVertexArray; }
    uint32_t GetEnabledVertexAttribs() const { return m_EnabledVertexAttribs; }
    const VertexAttribRecordGLES& GetVertexAttribRecord(int32_t attrib) const { return m_VertexAttribs[attrib]; }
    int32_t GetCullMode() const { return m_CullMode; }
    bool GetWireframe() const { return m_Wireframe; }
    int32_t GetPatchVertices() const { return m_PatchVertices; }

private:
    struct TextureUnitShadow
    {
        uint32_t texture;
        int32_t dimension;
        uint32_t sampler;
    };

    void* LookupCore(const char* name) const;
    void* LookupExtension(const char* name) const;
    // Fills slot from name only while it is empty, and only with a found entry point.
    template <class Slot>
    void FillIfEmpty(Slot& slot, const char* name)
    {
        if (slot == nullptr)
            slot = reinterpret_cast<Slot>(LookupExtension(name));
    }
    void InstallBindBufferWorkaround();
    void ForgetBindBufferWorkaroundArrayBuffer();
    void BindIndexedBuffer(uint32_t* shadows, int32_t count, uint32_t glTarget, int32_t slot, uint32_t name);
    void RecordCurrentContext();
    const GraphicsCaps& Caps() const;

    PlatformGLES m_Platform;
    EnumTablesGLES* m_EnumTables;
    DebugOutputGLES* m_DebugOutput;
    void* m_NativeContext;
    ThreadID m_Thread;
    int32_t m_Level;

    bool m_StateCacheValid;
    uint64_t m_EnabledCaps;
    uint32_t m_CurrentProgram;
    bool m_ProgramHasTessellation;
    uint32_t m_BoundFramebuffer[2];
    int32_t m_ActiveTextureUnit;
    TextureUnitShadow m_TextureUnits[kMaxTextureUnits];
    uint32_t m_BoundBuffers[kGLBufferTargetCount];
    uint32_t m_UniformBuffers[kMaxUniformBufferSlots];
    uint32_t m_TransformFeedbackBuffers[kMaxTransformFeedbackSlots];
    uint32_t m_ShaderStorageBuffers[kMaxShaderStorageSlots];
    uint32_t m_AtomicCounterBuffers[kMaxAtomicCounterSlots];
    uint32_t m_BoundVertexArray;
    uint32_t m_DefaultVertexArray;
    uint32_t m_EnabledVertexAttribs;
    VertexAttribRecordGLES m_VertexAttribs[kMaxVertexAttribs];
    int32_t m_CullMode;
    bool m_Wireframe;
    int32_t m_PatchVertices;
    const GfxStencilState* m_StencilState;
    int32_t m_StencilReference;
    uint32_t* m_VertexInputDirtyBits;
};

// The table of the device that is current; null before one initialised.
FunctionTableGLES* GetCurrentFunctionTableGLES();
void SetCurrentFunctionTableGLES(FunctionTableGLES* table);
