#pragma once

#include "Runtime/Graphics/GfxDeviceStats.h"
#include "Runtime/Player/PlayerLoop.h"

// What the graphics device hands the shell with each presented frame: a copy of its own
// statistics of the frame, then the player loop's phase timings of the same frame (taken
// before the loop zeroes them after the present).
struct TalvoFrameStats
{
    GfxDeviceStats device;
    FrameTimings timings{};
};
