#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/IndexHandleAllocator.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GeometryJobs.h"
#include "Runtime/Graphics/GfxBuffer.h"
#include "Runtime/Graphics/GfxDeviceCalls.h"
#include "Runtime/Graphics/GfxDeviceStats.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/TextureID.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

struct ChannelInfo;
class GpuProgram;
class ImmediateGeometry;
class GpuProgramParameters;
class ImageReference;
class ShaderPropertySheet;
class ThreadSharedObject;
class VertexData;
struct GPUSkinningInfo;
struct GpuProgramCreateOutput;
struct ComputeConstantBufferLayout;
struct ComputeProgramResources;
struct ComputeValueParameter;
struct ComputeResources;

typedef void* ShaderSubProgram;     // the shader-language side of a sub-program
typedef void* GPUSkinPoseBuffer;    // a back end's buffer of bone matrices
typedef uintptr_t ComputeProgramHandle;
typedef uint32_t CPUFence;
typedef void (*GfxPluginRenderCallback)(int32_t eventId);

// The one abstract graphics device through which every renderer, texture, mesh, camera,
// GUI and particle system talks to the GPU. Back ends derive from GfxThreadableDevice
// (the OpenGL ES and Metal devices) or from GfxDevice directly (the client that records
// for a render thread). Its calls are declared from one list (GfxDeviceCalls.inc, with what
// each does); abstract ones are implemented by every back end, the others have the base
// behaviour of GfxDevice.cpp.
//
// A device belongs to the thread that owns it (IsRealGfxDeviceThreadOwner); nothing
// here takes a lock except the identifier counters.
class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Every call of the device, declared from the one list of them.
#define TALVO_GFX_CALL(result, name, qualifier, implementation, devices, client, command, parameters)              \
    virtual result name(TALVO_GFX_DECLS parameters) qualifier TALVO_GFX_PURE_##implementation;
#define TALVO_GFX_THREADABLE_CALL(result, name, qualifier, implementation, devices, parameters)
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL

    // Shared helpers of every device -------------------------------------------------------
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    int32_t GetDeviceOption() const { return m_DeviceOption; }
    int32_t GetThirdDeviceValue() const { return m_ThirdDeviceValue; }
    // A client takes the three device values from the real device when it attaches.
    void CopyDeviceValuesFrom(const GfxDevice& realDevice);

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }

    bool IsInsideFrame() const { return m_InsideFrame; }
    void SetInsideFrame(bool inside) { m_InsideFrame = inside; }
    bool IsRecordingDisplayList() const { return m_RecordingDisplayList; }
    bool IsInitialized() const { return m_DeviceInitialized; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetInvertFrontFace() const { return m_InvertFrontFace; }
    int32_t GetForcedCullMode() const { return m_ForcedCullMode; }
    int32_t GetGlobalStencilRefBits() const { return m_GlobalStencilRefBits; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }

    // The per-stage built-in object-matrix bindings of the bound programs; each points at
    // the device's empty set until a back end binds a program.
    const BuiltinMatrixParamBindings* GetBuiltinMatrixBindings(ShaderType stage) const
    {
        return m_BuiltinMatrixBindings[stage];
    }
    void SetBuiltinMatrixBindings(ShaderType stage, const BuiltinMatrixParamBindings* bindings);
    const BuiltinMatrixParamBindings& GetEmptyBuiltinMatrixBindings() const { return m_EmptyMatrixBindings; }

    // A handle for a geometry job (GeometryJobRequest::handle); pending until synchronised.
    uint32_t CreateAsyncJobHandle() { return m_AsyncJobHandles.Allocate(); }
    bool IsAsyncJobPending(uint32_t handle) const { return m_AsyncJobHandles.IsValid(handle); }

    // The immediate-mode geometry, made on first use (the caps it reads are final by then).
    ImmediateGeometry& GetImmediateGeometry();

    // Made through CreateDynamicVBO on first use; null when the back end has none.
    DynamicVBO* GetDynamicVBO();
    bool HasDynamicVBO() const { return m_DynamicVBO != nullptr; }
    void DestroyDynamicVBO();

    // Data for vertex channels a mesh lacks: kind 0 all bits set, kind 1 white colour.
    // Entries are 8 bytes; the buffer is refilled with a power-of-two count when it holds
    // fewer than max(vertexCount, 1) entries. Null when the device makes no buffers.
    VertexBuffer* GetDefaultVertexBuffer(int32_t kind, int32_t vertexCount, int32_t& stride);

    // Back ends link every buffer they create and unlink it when it is deleted.
    void RegisterBuffer(GfxBuffer* buffer);
    void UnregisterBuffer(GfxBuffer* buffer);
    // The buffers of one kind, in creation order.
    template <class Function>
    void ForEachBuffer(GfxBufferKind kind, Function function)
    {
        GfxBufferListNode& head = *m_BufferLists[kind];
        for (GfxBufferListNode* node = head.GetNext(); node != &head;)
        {
            GfxBufferListNode* next = node->GetNext();
            function(static_cast<GfxBuffer*>(node));
            node = next;
        }
    }

    // Context-loss recovery: 4 reloads every texture, 2 reports that shaders cannot be
    // reloaded, 1 recreates every render texture.
    enum ReloadResourcesFlags : uint32_t
    {
        kReloadRenderTextures = 1,
        kReloadShaders = 2,
        kReloadTextures = 4,
    };
    void ReloadResourcesAfterContextLoss(uint32_t flags);

    // Called by every back end's destructor before it tears down its API objects; frees
    // the default vertex buffers and the immediate geometry with its buffers.
    void ReleaseDeviceResources();

    static int32_t GetMaxDynamicBatchIndices() { return 0xC000; }

protected:
    BuiltinShaderParamValues m_BuiltinParamValues;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame;
    bool m_RecordingDisplayList;
    bool m_DeviceInitialized;
    int32_t m_FrameCounterValue;
    VertexBuffer* m_DefaultVertexBuffers[2];
    int32_t m_DefaultVertexBufferEntries[2];
    const BuiltinMatrixParamBindings* m_BuiltinMatrixBindings[kShaderTypeCount];
    BuiltinMatrixParamBindings m_EmptyMatrixBindings;
    float m_GlobalDepthBias;
    float m_GlobalSlopeDepthBias;
    int32_t m_GlobalStencilRefBits;
    bool m_InvertProjectionMatrix;
    bool m_InvertFrontFace;
    int32_t m_ForcedCullMode;
    GfxDeviceRenderer m_Renderer;
    int32_t m_DeviceOption;
    int32_t m_ThirdDeviceValue;
    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;
    IndexHandleAllocator m_AsyncJobHandles;
    dynamic_array<uint8_t> m_ScratchBuffer;
    GfxBufferListNode* m_BufferLists[kGfxBufferKindCount];
    DynamicVBO* m_DynamicVBO;
    ImmediateGeometry* m_ImmediateGeometry;
    GeometryJobs m_GeometryJobs;

    // Dynamic batching between a granted BeginDynamicBatching and EndDynamicBatching.
    struct DynamicBatchState
    {
        bool active = false;
        VertexChannelBindings bindings;
        uint32_t channels = 0;
        int32_t stride = 0;
        VertexDeclaration* declaration = nullptr;
        PrimitiveTopology topology = kPrimitiveTriangles;
        int32_t maxVertices = 0;
        int32_t maxIndices = 0;
        int32_t vertexCount = 0;
        int32_t indexCount = 0;
        int32_t meshCount = 0;
        uint8_t* vertexWrite = nullptr;
        uint16_t* indexWrite = nullptr;
        DynamicVBOChunkHandle chunk;
        uint64_t startTime = 0;
    };
    DynamicBatchState m_DynamicBatch;

private:
    void CompleteGeometryJob(GeometryJobRecord& record);
};

// A device that may be driven from a render thread (the OpenGL ES and Metal devices).
class GfxThreadableDevice : public GfxDevice
{
public:
    // A threadable device binds its programs from the render thread: logs the error
    // "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"
    // and binds nothing.
    void SetShadersMainThread(GpuProgram* const* programs, const ShaderPropertySheet* const* properties) override;

#define TALVO_GFX_CALL(result, name, qualifier, implementation, devices, client, command, parameters)
#define TALVO_GFX_THREADABLE_CALL(result, name, qualifier, implementation, devices, parameters)                   \
    virtual result name(TALVO_GFX_DECLS parameters) qualifier TALVO_GFX_PURE_##implementation;
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL
};

// How dynamic batching copies a mesh's vertices into the batch: positions (and normals
// and tangents) transformed by the matrix, the batch's channels in its interleaved
// layout. The mesh code installs it (the player's composition root); without it no mesh
// is batched. Answers the vertices written.
struct DynamicBatchCopyRoutines
{
    int32_t (*copyVertices)(uint8_t* dest, const Matrix4x4f& matrix, const VertexData& vertices, int32_t firstVertex,
                            int32_t vertexCount, uint32_t channels, int32_t transformType) = nullptr;
};
void SetDynamicBatchCopyRoutines(const DynamicBatchCopyRoutines& routines);
const DynamicBatchCopyRoutines& GetDynamicBatchCopyRoutines();

// Where the device flips for a target whose origin is at the top:
// y' = max(0, targetHeight - y - height), height' = max(0, (targetHeight - y) - y').
RectInt FlipRectVertically(const RectInt& rect, int32_t targetHeight);

extern const char* const kSetShadersMainThreadError;
extern const char* const kCannotReloadShadersMessage;
