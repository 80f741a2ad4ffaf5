/*
 * Turns a clip and a time into curve values. EvaluateClipCurves fills a buffer section by section,
 * while EvaluateClipCurve finds the section of a single curve, and both use the same streamed,
 * dense and constant helpers. Streamed curves depend on ClipSamplingState: AdvanceStreamedCache
 * reads keys forward up to the time, leaving the current cubic segment of each curve in the cache,
 * and starts over when time goes back. A state therefore belongs to one clip, and sampling it at
 * rising times avoids rereading the stream. States and buffers must be destroyed with the
 * allocator that made them.
 */
#include "Runtime/Animation/Pelorin/ClipSampling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Animation/Clips/ChainedAllocator.h"

namespace pelorin
{
namespace
{
// A frame starts with its time and its key count.
constexpr uint32_t kFrameHeaderWords = 2;
// A key is a curve number followed by four cubic coefficients.
constexpr uint32_t kKeyWords = 5;

uint32_t StreamWordCount(const StreamedClip& stream)
{
    return stream.data.data.IsNull() ? 0 : stream.data.count;
}

uint32_t StreamedCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount;
}

uint32_t ConstantCount(const ConstantClip& constants)
{
    return constants.data.data.IsNull() ? 0 : constants.data.count;
}

// Usable when the samples really fill every frame of every dense curve.
bool DenseUsable(const DenseClip& dense)
{
    if (dense.m_FrameCount < 1 || dense.m_CurveCount == 0 || dense.m_SampleArray.data.IsNull())
        return false;
    // The product is taken in 64 bits: 65536 frames of 65536 curves would wrap to 0 in 32 bits and
    // pass the test.
    return static_cast<uint64_t>(dense.m_FrameCount) * dense.m_CurveCount <= dense.m_SampleArray.count;
}

// Cubic in the time since the segment's key, where c3 is the value at the key and c2 the slope
// there. With c0 = c1 = 0, c2 = 2 and c3 = 5, half a second after the key gives 6.
float Polynomial(const StreamedCurveCache& segment, float time)
{
    const float u = time - segment.segmentTime;
    return segment.c3 + u * (segment.c2 + u * (segment.c1 + u * segment.c0));
}

// Streamed values of the first `count` curves.
void SampleStreamedInto(const StreamedClip& stream, ClipSamplingState& state, float* out, uint32_t count, float time)
{
    AdvanceStreamedCache(stream, state, time);
    count = std::min(count, std::min(state.streamedCount, stream.curveCount));
    for (uint32_t i = 0; i < count; ++i)
        out[i] = Polynomial(state.cache[i], time);
}

// Without usable frames nothing is written, and out keeps what it held.
void SampleDenseInto(const DenseClip& dense, float* out, uint32_t count, float time)
{
    const DenseFrames frames = FindDenseFrames(dense, time);
    if (frames.lower == nullptr)
        return;
    count = std::min(count, dense.m_CurveCount);
    for (uint32_t c = 0; c < count; ++c)
        out[c] = frames.lower[c] + frames.fraction * (frames.upper[c] - frames.lower[c]);
}
} // namespace

uint32_t GetClipCurveCount(const Clip& clip)
{
    return StreamedCount(clip) + clip.m_DenseClip.m_CurveCount + ConstantCount(clip.m_ConstantClip);
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    return clip != nullptr ? GetClipCurveCount(*clip) : 0;
}

// Returns null when either allocation fails, with nothing left allocated. The starting time of
// minus infinity makes the first real sample read the stream from its beginning.
ClipSamplingState* CreateClipSamplingState(const Clip& clip, uint32_t curveCount, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipSamplingState), alignof(ClipSamplingState));
    if (memory == nullptr)
        return nullptr;
    ClipSamplingState* state = new (memory) ClipSamplingState{nullptr, 0, -std::numeric_limits<float>::infinity(), 0, 0};
    const uint32_t streamed = StreamedCount(clip);
    if (streamed != 0)
    {
        state->cache = static_cast<StreamedCurveCache*>(allocator.Allocate(sizeof(StreamedCurveCache) * streamed, alignof(StreamedCurveCache)));
        if (state->cache == nullptr)
        {
            allocator.Deallocate(state);
            return nullptr;
        }
        // An all-zero segment evaluates to 0, which is the value of a curve until its first key
        // has been read.
        std::memset(static_cast<void*>(state->cache), 0, sizeof(StreamedCurveCache) * streamed);
        state->streamedCount = streamed;
    }
    // With 10 streamed, 5 dense and 8 constant curves, before is 15: a curveCount of 18 copies 3
    // constants, 15 copies none and 40 copies all 8.
    const uint64_t before = static_cast<uint64_t>(streamed) + clip.m_DenseClip.m_CurveCount;
    // A count that does not reach past the streamed and dense curves copies no constant;
    // one past all curves copies them all.
    state->constantCount =
        curveCount > before ? static_cast<uint32_t>(std::min<uint64_t>(curveCount - before, ConstantCount(clip.m_ConstantClip))) : 0;
    return state;
}

void DestroyClipSamplingState(ClipSamplingState* state, memory::Allocator& allocator)
{
    if (state == nullptr)
        return;
    if (state->cache != nullptr)
        allocator.Deallocate(state->cache);
    allocator.Deallocate(state);
}

// A count of 0 gives a valid buffer whose values pointer is null, so null as a return value means
// a failed allocation.
ClipValueBuffer* CreateClipValueBufferOfSize(uint32_t count, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipValueBuffer), alignof(ClipValueBuffer));
    if (memory == nullptr)
        return nullptr;
    ClipValueBuffer* buffer = new (memory) ClipValueBuffer{nullptr, 0};
    if (count != 0)
    {
        buffer->values = static_cast<float*>(allocator.Allocate(sizeof(float) * count, alignof(float)));
        if (buffer->values == nullptr)
        {
            allocator.Deallocate(buffer);
            return nullptr;
        }
        std::fill(buffer->values, buffer->values + count, 0.0f);
        buffer->count = count;
    }
    return buffer;
}

ClipValueBuffer* CreateClipValueBuffer(const Clip& clip, memory::Allocator& allocator)
{
    return CreateClipValueBufferOfSize(GetClipCurveCount(clip), allocator);
}

void DestroyClipValueBuffer(ClipValueBuffer* buffer, memory::Allocator& allocator)
{
    if (buffer == nullptr)
        return;
    if (buffer->values != nullptr)
        allocator.Deallocate(buffer->values);
    allocator.Deallocate(buffer);
}

// Leaves in the cache, for each curve, the last key at or before time. Keys overwrite one another
// and no history is kept, so an earlier time has to read again from the first frame.
void AdvanceStreamedCache(const StreamedClip& stream, ClipSamplingState& state, float time)
{
    if (time == state.lastTime)
        return;
    uint32_t position = 0;
    // A NaN time consumes no frame and is stored as lastTime, so the next call comes through here
    // and restarts as well.
    if (time < state.lastTime || std::isnan(time) || std::isnan(state.lastTime))
        state.lastTime = -std::numeric_limits<float>::infinity();
    else
        position = static_cast<uint32_t>(state.readPosition) / 4;

    const uint32_t* words = stream.data.begin();
    const uint32_t wordCount = StreamWordCount(stream);
    const uint32_t curves = std::min(state.streamedCount, stream.curveCount);
    // The first test keeps the unsigned subtraction in the second from wrapping.
    while (position <= wordCount && wordCount - position >= kFrameHeaderWords)
    {
        const float frameTime = std::bit_cast<float>(words[position]);
        const uint32_t keyCount = words[position + 1];
        // Dividing the remaining words by the key size avoids the overflow that multiplying a huge
        // keyCount could cause. The negated time comparison also stops at a NaN frame time.
        const uint32_t left = wordCount - position - kFrameHeaderWords;
        // A frame whose keys run past the data ends the stream.
        if (!(frameTime <= time) || keyCount > left / kKeyWords)
            break;
        const uint32_t* key = words + position + kFrameHeaderWords;
        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            // Skips a key for a curve the cache has no entry for, since writing it would run past
            // the array.
            if (key[0] >= curves)
                continue;
            state.cache[key[0]] = StreamedCurveCache{frameTime, std::bit_cast<float>(key[1]), std::bit_cast<float>(key[2]),
                                                     std::bit_cast<float>(key[3]), std::bit_cast<float>(key[4])};
        }
        // From position 0, a frame with 3 keys ends at 2 + 3 * 5 = 17 words, stored as byte
        // position 68. The limit below keeps that byte position within int32_t.
        const uint64_t next = position + kFrameHeaderWords + static_cast<uint64_t>(keyCount) * kKeyWords;
        if (next > static_cast<uint64_t>(std::numeric_limits<int32_t>::max() / 4))
            break;
        position = static_cast<uint32_t>(next);
    }
    state.lastTime = time;
    state.readPosition = static_cast<int32_t>(position * 4);
}

void SampleStreamedCurves(const StreamedClip& stream, ClipSamplingState& state, float* out, float time)
{
    SampleStreamedInto(stream, state, out, stream.curveCount, time);
}

float SampleStreamedCurve(const StreamedClip& stream, ClipSamplingState& state, uint32_t index, float time)
{
    AdvanceStreamedCache(stream, state, time);
    if (index >= std::min(state.streamedCount, stream.curveCount))
        return 0.0f;
    return Polynomial(state.cache[index], time);
}

// Finds the two rows around a time. With begin time 0 and 30 samples per second, 0.05 seconds
// gives x = 1.5: rows 1 and 2 with fraction 0.5. From the last frame on, and at x of -1 or below,
// both rows are the same end frame, so the fraction has no effect.
DenseFrames FindDenseFrames(const DenseClip& dense, float time)
{
    if (!DenseUsable(dense))
        return DenseFrames{nullptr, nullptr, 0.0f};
    float x = (time - dense.m_BeginTime) * dense.m_SampleRate;
    // Far outside the frames every time gives an end frame; NaN gives frame 0.
    if (std::isnan(x))
        x = 0.0f;
    // Converting a float outside the int32_t range is undefined, and this bound also leaves room
    // for i + 1.
    x = std::clamp(x, -1.0e9f, 1.0e9f);
    float whole = 0.0f;
    const float fraction = std::modf(x, &whole);
    const int32_t i = static_cast<int32_t>(whole);
    const int32_t last = dense.m_FrameCount - 1;
    const int32_t lower = std::min(std::max(i, 0), last);
    const int32_t upper = std::min(i + 1 <= 0 ? 0 : i + 1, last);
    const float* samples = dense.m_SampleArray.begin();
    return DenseFrames{samples + static_cast<size_t>(lower) * dense.m_CurveCount,
                       samples + static_cast<size_t>(upper) * dense.m_CurveCount, fraction};
}

void SampleDenseCurves(const DenseClip& dense, float* out, float time)
{
    SampleDenseInto(dense, out, dense.m_CurveCount, time);
}

// Gives 0 for unusable frames or an index out of range, whereas SampleDenseCurves leaves its
// output alone when the frames are unusable.
float SampleDenseCurve(const DenseClip& dense, uint32_t index, float time)
{
    const DenseFrames frames = FindDenseFrames(dense, time);
    if (frames.lower == nullptr || index >= dense.m_CurveCount)
        return 0.0f;
    return frames.lower[index] + frames.fraction * (frames.upper[index] - frames.lower[index]);
}

void CopyConstantValues(const ConstantClip& constants, uint32_t count, float* out)
{
    count = std::min(count, ConstantCount(constants));
    if (count != 0)
        std::copy(constants.data.begin(), constants.data.begin() + count, out);
}

float GetConstantValue(const ConstantClip& constants, uint32_t index)
{
    return index < ConstantCount(constants) ? constants.data.begin()[index] : 0.0f;
}

// A buffer of 12 for 10 streamed and 5 dense curves takes all 10, then 2 dense values, then no
// constants.
void EvaluateClipCurves(const Clip& clip, float time, ClipSamplingState& state, ClipValueBuffer& buffer)
{
    float* out = buffer.values;
    uint32_t room = buffer.values != nullptr ? buffer.count : 0;
    const uint32_t streamed = StreamedCount(clip);
    // A buffer made for the clip holds each section whole; a shorter one is filled as far
    // as it goes.
    if (streamed > 0)
    {
        if (room >= streamed)
            SampleStreamedCurves(clip.m_StreamedClip, state, out, time);
        else
            SampleStreamedInto(clip.m_StreamedClip, state, out, room, time);
        const uint32_t step = std::min(streamed, room);
        out += step;
        room -= step;
    }
    const uint32_t dense = clip.m_DenseClip.m_CurveCount;
    if (dense > 0)
    {
        if (room >= dense)
            SampleDenseCurves(clip.m_DenseClip, out, time);
        else
            SampleDenseInto(clip.m_DenseClip, out, room, time);
        // Steps over the whole section even when its frames were unusable and wrote nothing, so
        // the constants still land at their own curve numbers.
        const uint32_t step = std::min(dense, room);
        out += step;
        room -= step;
    }
    if (state.constantCount > 0)
        CopyConstantValues(clip.m_ConstantClip, std::min(state.constantCount, room), out);
}

// With 10 streamed and 5 dense curves, curve 12 is dense curve 2 and curve 16 is constant 1. The
// state's constantCount is not consulted here, and a number past the last curve gives 0.
float EvaluateClipCurve(const Clip& clip, float time, ClipSamplingState& state, uint32_t curveIndex)
{
    const uint32_t streamed = StreamedCount(clip);
    if (curveIndex < streamed)
        return SampleStreamedCurve(clip.m_StreamedClip, state, curveIndex, time);
    curveIndex -= streamed;
    if (curveIndex < clip.m_DenseClip.m_CurveCount)
        return SampleDenseCurve(clip.m_DenseClip, curveIndex, time);
    return GetConstantValue(clip.m_ConstantClip, curveIndex - clip.m_DenseClip.m_CurveCount);
}
} // namespace pelorin
