#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/GfxDeviceTypes.h"

// The client's state entries: the descriptor first (so an entry reads as the device's
// state object, whose records begin with it), the real device's object at the next
// multiple of 8. The real object is filled once, by the creating call (at once when
// unthreaded, by the render thread's replay of the creating command when threaded).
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
