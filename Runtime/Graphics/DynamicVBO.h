#pragma once

#include <cstdint>

// The device's buffer for geometry rebuilt every frame. The vertex-buffer code
// implements it; the device only creates it (GfxDevice::CreateDynamicVBO), tells it
// when a frame begins and deletes it.
class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;
    virtual void NewFrame(uint32_t frameNumber) = 0;
};
