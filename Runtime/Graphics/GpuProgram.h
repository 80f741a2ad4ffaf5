#pragma once

// A program the device compiled from a shader sub-program; the back ends derive their
// program classes from it. The device destroys programs through DestroyGpuProgram.
class GpuProgram
{
public:
    virtual ~GpuProgram() = default;
};
