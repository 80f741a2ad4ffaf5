#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "Runtime/Graphics/GfxBuffer.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

// The objects the device client hands out at once. Each has a slot for the real device's
// object, filled once by the creating call: at once when the client is unthreaded, by the
// render thread's replay of the creating command when it is threaded. Later commands name
// the proxy; whoever calls the real device uses the object in its slot.

// The client's state entries: the descriptor first (so an entry reads as the device's
// state object, whose records begin with it), the real device's object at the next
// multiple of 8.
template <class Descriptor, class RealState>
struct ClientStateEntry
{
    Descriptor sourceState{};
    const RealState* realState = nullptr;
};

typedef ClientStateEntry<GfxBlendState, DeviceBlendState> ClientBlendState;
typedef ClientStateEntry<GfxDepthState, DeviceDepthState> ClientDepthState;
typedef ClientStateEntry<GfxStencilState, DeviceStencilState> ClientStencilState;
typedef ClientStateEntry<GfxRasterState, DeviceRasterState> ClientRasterState;

static_assert(offsetof(ClientBlendState, realState) == 16, "blend entry: real object after the descriptor");
static_assert(offsetof(ClientDepthState, realState) == 8, "depth entry: real object after the descriptor");
static_assert(offsetof(ClientStencilState, realState) == 16, "stencil entry: real object after the descriptor");
static_assert(offsetof(ClientRasterState, realState) == 16, "raster entry: real object after the descriptor");

// The real object behind a state object the client handed out (null stays null).
template <class Entry, class State>
const auto* RealStateOf(const State* state)
{
    return state != nullptr ? reinterpret_cast<const Entry*>(state)->realState : nullptr;
}

// An argument of a device call as the real device takes it: a state object the client handed
// out becomes the real one, a surface proxy what `realSurface` makes of it (the client and the
// render thread find real surfaces differently), anything else stays as it is.
template <class T, class RealSurface>
decltype(auto) RealCallArgument(T&& value, const RealSurface& realSurface)
{
    using Value = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<Value, const DeviceBlendState*>)
        return RealStateOf<ClientBlendState>(value);
    else if constexpr (std::is_same_v<Value, const DeviceDepthState*>)
        return RealStateOf<ClientDepthState>(value);
    else if constexpr (std::is_same_v<Value, const DeviceStencilState*>)
        return RealStateOf<ClientStencilState>(value);
    else if constexpr (std::is_same_v<Value, const DeviceRasterState*>)
        return RealStateOf<ClientRasterState>(value);
    else if constexpr (std::is_same_v<Value, RenderSurfaceBase*>)
        return realSurface(value);
    else
        return std::forward<T>(value);
}

// The client's side of a vertex or index buffer: what the last UpdateBuffer said, the
// staging memory of an open BeginBufferWrite, and the real buffer.
class ThreadedBuffer
{
public:
    int32_t usage = 0;
    int32_t mode = 0;
    uint64_t size = 0;
    void* staging = nullptr;
    uint64_t stagingOffset = 0;
    uint64_t stagingSize = 0;
    GfxBuffer* realBuffer = nullptr;
    // The size of the last update as the replay saw it (the replay's own copy: the main
    // thread may already have changed `size` for a later update).
    uint64_t replayedSize = 0;
};

// The two buffer kinds the engine asks for, each with the client's side.
class ThreadedIndexBuffer final : public IndexBuffer, public ThreadedBuffer
{
};
class ThreadedVertexBuffer final : public VertexBuffer, public ThreadedBuffer
{
};

// The client's side of a buffer the client made (the kind tells which proxy it is).
inline ThreadedBuffer* ThreadedBufferOf(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    if (buffer->GetKind() == kGfxBufferKindIndex)
        return static_cast<ThreadedIndexBuffer*>(buffer);
    return static_cast<ThreadedVertexBuffer*>(buffer);
}

// A skin-pose buffer: the bone count of the last update and the real pose buffer.
struct ThreadedGPUSkinPoseBuffer
{
    int32_t boneCount = 0;
    GPUSkinPoseBuffer realPoseBuffer = nullptr;
    int32_t GetBoneCount() const { return boneCount; }
};

// One vertex declaration per layout; the creating command is written once (created flag).
class ThreadedVertexDeclaration final : public VertexDeclaration
{
public:
    VertexDeclaration* realDeclaration = nullptr;
    uint8_t created = 0;
};
static_assert(sizeof(ThreadedVertexDeclaration) == 24, "vertex declaration proxy is 24 bytes");

class ThreadedVertexDeclarationCache final : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const ChannelInfo* channels) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// What a render surface holds since it was last set up: 0 nothing or discarded, 1
// cleared, 2 drawn to, 3 replaced as a target while its contents were set.
enum ClientSurfaceContent : int32_t
{
    kClientSurfaceEmpty = 0,
    kClientSurfaceCleared = 1,
    kClientSurfaceDrawn = 2,
    kClientSurfaceReplaced = 3,
};

// The record the client's AllocRenderSurface hands out: the surface fields, the real
// surface and the content state.
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* realSurface;
    int32_t contentState;
};
static_assert(sizeof(RenderSurfaceBase) == 32, "surface description is 32 bytes");
static_assert(sizeof(ClientRenderSurface) == 48, "client surface record is 48 bytes");

// The real compute program behind the handle the client hands out (the handle is the
// cell's address).
struct ComputeProgramCell
{
    ComputeProgramHandle realProgram = 0;
};
static_assert(sizeof(ComputeProgramCell) == 8, "compute program cell is 8 bytes");

// One constant buffer: the real handle (0 until made) and the size the caller asked for.
struct ConstantBufferCell
{
    uint64_t realBuffer = 0;
    int32_t size = 0;
};
static_assert(sizeof(ConstantBufferCell) == 16, "constant buffer cell is 16 bytes");
