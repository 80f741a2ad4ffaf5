#pragma once

// Sampling a clip's curves: streamed cubic segments (a key stream read forward through a
// per-instance cache), dense frames (two rows and a lerp) and constants, in one curve
// numbering: streamed first, then dense, then constant. Clip data comes from files: every
// read stays inside the clip's arrays whatever their counts claim (a key stream is read up
// to its end, a dense clip whose samples do not fill its frames produces nothing).

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin
{
namespace memory
{
class Allocator;
}

struct StreamedCurveCache
{
    float segmentTime;
    float c0, c1, c2, c3;
};

struct ClipSamplingState
{
    StreamedCurveCache* cache;
    uint32_t streamedCount;
    float lastTime;       // -infinity while nothing was read
    int32_t readPosition; // byte position of the first frame not yet consumed
    uint32_t constantCount;
};

struct ClipValueBuffer
{
    float* values;
    uint32_t count;
};

uint32_t GetClipCurveCount(const Clip& clip);
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);

// N is the curve count the caller evaluates (normally GetClipCurveCount): constant curves
// at or past N are not copied by EvaluateClipCurves.
ClipSamplingState* CreateClipSamplingState(const Clip& clip, uint32_t curveCount, memory::Allocator& allocator);
void DestroyClipSamplingState(ClipSamplingState* state, memory::Allocator& allocator);
ClipValueBuffer* CreateClipValueBuffer(const Clip& clip, memory::Allocator& allocator);
ClipValueBuffer* CreateClipValueBufferOfSize(uint32_t count, memory::Allocator& allocator);
void DestroyClipValueBuffer(ClipValueBuffer* buffer, memory::Allocator& allocator);

// Streamed values, then dense, then the state's constant count, written in curve order
// (never past the buffer).
void EvaluateClipCurves(const Clip& clip, float time, ClipSamplingState& state, ClipValueBuffer& buffer);
float EvaluateClipCurve(const Clip& clip, float time, ClipSamplingState& state, uint32_t curveIndex);

// The pieces of the two evaluations.
void AdvanceStreamedCache(const StreamedClip& stream, ClipSamplingState& state, float time);
void SampleStreamedCurves(const StreamedClip& stream, ClipSamplingState& state, float* out, float time);
float SampleStreamedCurve(const StreamedClip& stream, ClipSamplingState& state, uint32_t index, float time);
struct DenseFrames
{
    const float* lower; // null when the clip has no usable frames
    const float* upper;
    float fraction;
};
DenseFrames FindDenseFrames(const DenseClip& dense, float time);
void SampleDenseCurves(const DenseClip& dense, float* out, float time);
float SampleDenseCurve(const DenseClip& dense, uint32_t index, float time);
void CopyConstantValues(const ConstantClip& constants, uint32_t count, float* out);
float GetConstantValue(const ConstantClip& constants, uint32_t index);
} // namespace pelorin
