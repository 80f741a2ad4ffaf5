/*
 * Builds a clip from the input's counts, constants, samples and key stream, then samples it at a
 * fixed run of times, first all curves together and then one by one. A single sampling state is
 * carried through all the times, so the result of one step can influence the next. The claimed
 * counts are passed on as read and need not match the data that follows. MakeClipSamplingFuzzInput
 * writes the layout that the entry function reads, so the two must change together.
 */
#include "Runtime/Animation/Pelorin/Tests/Fuzz/ClipSamplingFuzzTarget.h"

#include <cstring>

#include "Runtime/Animation/Pelorin/ClipSampling.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/Tests/ClipTestSupport.h"

namespace
{
// Reads in sequence and gives zeros after the end. The position stays at or below the size, so the
// remaining length cannot wrap.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float()
    {
        float value = 0.0f;
        if (size - at >= sizeof(value))
        {
            std::memcpy(&value, data + at, sizeof(value));
            at += sizeof(value);
        }
        else
        {
            // A tail too short for a float is skipped, so the reads that follow see the end.
            at = size;
        }
        return value;
    }
    // At most `count` floats, as many as the input still has.
    std::vector<float> Floats(size_t count)
    {
        std::vector<float> values;
        values.reserve(std::min(count, (size - at) / sizeof(float)));
        while (values.size() < count && size - at >= sizeof(float))
            values.push_back(Float());
        return values;
    }
};
} // namespace

void ClipSamplingFuzzInitialize()
{
}

int ClipSamplingFuzzOneInput(const uint8_t* data, size_t size)
{
    Reader reader{data, size};
    const uint8_t streamed = reader.Byte();
    const uint8_t dense = reader.Byte();
    const uint8_t frames = reader.Byte();
    const uint8_t requested = reader.Byte();
    const float sampleRate = reader.Float();
    const float beginTime = reader.Float();
    pelorin_test::ClipFixture fixture;
    fixture.constants = reader.Floats(reader.Byte());
    fixture.samples = reader.Floats(reader.Byte());
    // Whole words are taken until fewer than four bytes remain; 10 bytes give 2 words and the last
    // 2 bytes are ignored.
    while (size - reader.at >= sizeof(uint32_t))
    {
        uint32_t word;
        std::memcpy(&word, data + reader.at, sizeof(word));
        reader.at += sizeof(word);
        fixture.stream.push_back(word);
    }
    // Linking comes after the arrays are filled, so the clip is set up over their final contents.
    fixture.Link(streamed, frames, dense, sampleRate, beginTime);

    pelorin::memory::PelorinAllocator allocator(kMemAnimation);
    pelorin::ClipSamplingState* state = pelorin::CreateClipSamplingState(fixture.clip, requested, allocator);
    pelorin::ClipValueBuffer* buffer = pelorin::CreateClipValueBuffer(fixture.clip, allocator);
    // Either creation can fail on its own, so both pointers are handed back before leaving.
    if (state == nullptr || buffer == nullptr)
    {
        pelorin::DestroyClipValueBuffer(buffer, allocator);
        pelorin::DestroyClipSamplingState(state, allocator);
        return 0;
    }
    // The order steps forward, back from 1.0 to 0.5, and then far out on both sides, to move the
    // shared state in both directions. beginTime comes from raw input bits and may be NaN or
    // infinite.
    const float times[] = {-1.0f, 0.0f, 0.25f, 1.0f, 0.5f, beginTime, 1.0e30f, -1.0e30f, 3.0f};
    for (const float time : times)
    {
        pelorin::EvaluateClipCurves(fixture.clip, time, *state, *buffer);
        // The range runs two past the last curve: with 5 curves, indices 0 to 6 are asked for.
        for (uint32_t curve = 0; curve < pelorin::GetClipCurveCount(fixture.clip) + 2; ++curve)
            (void)pelorin::EvaluateClipCurve(fixture.clip, time, *state, curve);
    }
    pelorin::DestroyClipValueBuffer(buffer, allocator);
    pelorin::DestroyClipSamplingState(state, allocator);
    return 0;
}

std::vector<uint8_t> MakeClipSamplingFuzzInput(uint8_t streamedCurves, uint8_t denseCurves, uint8_t frames,
                                               uint8_t requestedCurves, float sampleRate, float beginTime,
                                               const std::vector<float>& constants, const std::vector<float>& samples,
                                               const std::vector<uint32_t>& stream)
{
    std::vector<uint8_t> bytes = {streamedCurves, denseCurves, frames, requestedCurves};
    auto append = [&bytes](const void* value, size_t length)
    {
        const uint8_t* from = static_cast<const uint8_t*>(value);
        bytes.insert(bytes.end(), from, from + length);
    };
    append(&sampleRate, sizeof(float));
    append(&beginTime, sizeof(float));
    // Each count is one byte, so constants and samples are limited to 255 entries. The stream has
    // no count and must stay last.
    bytes.push_back(static_cast<uint8_t>(constants.size()));
    append(constants.data(), constants.size() * sizeof(float));
    bytes.push_back(static_cast<uint8_t>(samples.size()));
    append(samples.data(), samples.size() * sizeof(float));
    append(stream.data(), stream.size() * sizeof(uint32_t));
    return bytes;
}
