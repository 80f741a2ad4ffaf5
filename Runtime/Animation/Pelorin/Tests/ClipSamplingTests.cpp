#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Animation/Pelorin/ClipSampling.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/Tests/ClipTestSupport.h"
#include "Runtime/Animation/Pelorin/Tests/Fuzz/ClipSamplingFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
using namespace pelorin;
using pelorin_test::AppendFrame;
using pelorin_test::ClipFixture;

class ClipSamplingTest : public ::testing::Test
{
protected:
    // Two streamed curves (curve 1 gets its first key only at t = 1), two dense curves over
    // three frames at 2 per second from t = 0, and two constants.
    void SetUp() override
    {
        AppendFrame(m_Clip.stream, 0.0f, {{0, 0.0f, 0.0f, 1.0f, 10.0f}});           // 10 + u
        AppendFrame(m_Clip.stream, 1.0f, {{1, 0.0f, 1.0f, 0.0f, 5.0f}, {0, 0, 0, 0, 99.0f}, {0, 0, 0, 0, 20.0f}});
        AppendFrame(m_Clip.stream, 100.0f, {{0, 0, 0, 0, 0}});
        m_Clip.samples = {0.0f, 100.0f, 1.0f, 200.0f, 3.0f, 400.0f};
        m_Clip.constants = {7.0f, 8.0f};
        m_Clip.Link(2, 3, 2, 2.0f, 0.0f);
        m_State = CreateClipSamplingState(m_Clip.clip, GetClipCurveCount(m_Clip.clip), m_Allocator);
        m_Buffer = CreateClipValueBuffer(m_Clip.clip, m_Allocator);
        ASSERT_NE(nullptr, m_State);
        ASSERT_NE(nullptr, m_Buffer);
    }
    void TearDown() override
    {
        DestroyClipValueBuffer(m_Buffer, m_Allocator);
        DestroyClipSamplingState(m_State, m_Allocator);
    }

    std::vector<float> Evaluate(float time)
    {
        EvaluateClipCurves(m_Clip.clip, time, *m_State, *m_Buffer);
        return std::vector<float>(m_Buffer->values, m_Buffer->values + m_Buffer->count);
    }

    memory::PelorinAllocator m_Allocator{kMemAnimation};
    ClipFixture m_Clip;
    ClipSamplingState* m_State = nullptr;
    ClipValueBuffer* m_Buffer = nullptr;
};

TEST_F(ClipSamplingTest, CurvesComeOutStreamedDenseThenConstant)
{
    EXPECT_EQ(6u, GetClipCurveCount(m_Clip.clip));
    EXPECT_EQ((std::vector<float>{10.5f, 0.0f, 1.0f, 200.0f, 7.0f, 8.0f}), Evaluate(0.5f));
    EXPECT_EQ((std::vector<float>{10.25f, 0.0f, 0.5f, 150.0f, 7.0f, 8.0f}), Evaluate(0.25f));
    // The later of two keys for one curve in a frame wins; curve 1 starts at t = 1.
    EXPECT_EQ((std::vector<float>{20.0f, 5.25f, 3.0f, 400.0f, 7.0f, 8.0f}), Evaluate(1.5f));
    EXPECT_EQ(8.0f, EvaluateClipCurve(m_Clip.clip, 1.5f, *m_State, 5));
    EXPECT_EQ(7.0f, EvaluateClipCurve(m_Clip.clip, 1.5f, *m_State, 4)) << "S + D is the first constant";
    EXPECT_EQ(0.0f, EvaluateClipCurve(m_Clip.clip, 1.5f, *m_State, 6));
}

TEST_F(ClipSamplingTest, ForwardSamplingReadsOnlyNewFramesAndBackwardReplays)
{
    Evaluate(1.5f);
    const int32_t position = m_State->readPosition;
    EXPECT_GT(position, 0);
    Evaluate(1.5f);
    EXPECT_EQ(position, m_State->readPosition) << "the same time leaves the cache alone";

    // Backward: replayed from the start without clearing, so curve 1 keeps its segment and
    // is evaluated at the earlier time; a fresh state gives it 0.
    const float kept = Evaluate(0.5f)[1];
    EXPECT_FLOAT_EQ(5.0f + (0.5f - 1.0f) * (0.5f - 1.0f), kept);
    ClipSamplingState* fresh = CreateClipSamplingState(m_Clip.clip, 6, m_Allocator);
    EXPECT_EQ(0.0f, EvaluateClipCurve(m_Clip.clip, 0.5f, *fresh, 1));
    DestroyClipSamplingState(fresh, m_Allocator);
}

TEST_F(ClipSamplingTest, DenseFramesClampAndExtrapolateJustBeforeTheStart)
{
    const DenseClip& dense = m_Clip.clip.m_DenseClip;
    struct Case
    {
        float time;
        float value;
    };
    // Frame 0 at t = 0, frame 2 at t = 1; x in (-1, 0) extrapolates from frames 0 and 1.
    const Case cases[] = {{0.0f, 0.0f}, {1.0f, 3.0f}, {5.0f, 3.0f}, {-0.25f, -0.5f}, {-0.5f, 0.0f}, {-3.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.value, SampleDenseCurve(dense, 0, c.time)) << c.time;
}

TEST_F(ClipSamplingTest, RequestedCountDecidesWhichConstantsAreCopied)
{
    ClipSamplingState* state = CreateClipSamplingState(m_Clip.clip, 4, m_Allocator);
    EXPECT_EQ(0u, state->constantCount);
    m_Buffer->values[4] = -1.0f;
    EvaluateClipCurves(m_Clip.clip, 0.5f, *state, *m_Buffer);
    EXPECT_EQ(-1.0f, m_Buffer->values[4]) << "constants past the requested count are not written";
    EXPECT_EQ(7.0f, EvaluateClipCurve(m_Clip.clip, 0.5f, *state, 4));
    DestroyClipSamplingState(state, m_Allocator);
    for (const uint32_t requested : {0u, 2u, 5u, 6u, 100u})
    {
        ClipSamplingState* other = CreateClipSamplingState(m_Clip.clip, requested, m_Allocator);
        EXPECT_EQ(requested > 4 ? std::min(requested - 4, 2u) : 0u, other->constantCount) << requested;
        DestroyClipSamplingState(other, m_Allocator);
    }
}

TEST(ClipSamplingEmptyTest, EmptyClipHasNoBuffer)
{
    memory::PelorinAllocator allocator(kMemAnimation);
    ClipFixture empty;
    empty.Link(0, 0, 0, 0.0f, 0.0f);
    ClipValueBuffer* buffer = CreateClipValueBuffer(empty.clip, allocator);
    ClipSamplingState* state = CreateClipSamplingState(empty.clip, 0, allocator);
    EXPECT_EQ(nullptr, buffer->values);
    EXPECT_EQ(nullptr, state->cache);
    EvaluateClipCurves(empty.clip, 1.0f, *state, *buffer);
    EXPECT_EQ(0.0f, EvaluateClipCurve(empty.clip, 1.0f, *state, 0));
    DestroyClipValueBuffer(buffer, allocator);
    DestroyClipSamplingState(state, allocator);
}

// Clip data whose counts lie: keys for curves that do not exist, a key count past the
// stream's end, a stream that never passes the sample time, dense frames the samples do
// not fill. Nothing is read outside the arrays.
TEST(ClipSamplingBrokenDataTest, ReadsStayInsideTheArrays)
{
    memory::PelorinAllocator allocator(kMemAnimation);
    ClipFixture clip;
    AppendFrame(clip.stream, 0.0f, {{0, 0, 0, 0, 1.0f}, {9, 0, 0, 0, 2.0f}});
    clip.stream.push_back(std::bit_cast<uint32_t>(0.5f));
    clip.stream.push_back(1000000); // keys far past the end
    clip.stream.push_back(0);
    clip.samples = {1.0f, 2.0f, 3.0f};
    clip.constants = {4.0f};
    clip.Link(1, 5, 2, 1.0f, 0.0f); // 5 frames of 2 curves claimed, 3 samples there
    ClipSamplingState* state = CreateClipSamplingState(clip.clip, 50, allocator);
    ClipValueBuffer* buffer = CreateClipValueBufferOfSize(2, allocator);
    EvaluateClipCurves(clip.clip, 2.0f, *state, *buffer);
    EXPECT_EQ(1.0f, buffer->values[0]);
    EXPECT_EQ(0.0f, buffer->values[1]) << "dense frames the samples do not fill produce nothing";
    EXPECT_EQ(1u, state->constantCount);
    EXPECT_EQ(0.0f, EvaluateClipCurve(clip.clip, 2.0f, *state, 2));
    EXPECT_EQ(4.0f, EvaluateClipCurve(clip.clip, 2.0f, *state, 3));
    // A time that is not a number restarts the stream; the next real time reads it again.
    (void)EvaluateClipCurve(clip.clip, std::nanf(""), *state, 0);
    EXPECT_EQ(1.0f, EvaluateClipCurve(clip.clip, 2.0f, *state, 0));
    DestroyClipValueBuffer(buffer, allocator);
    DestroyClipSamplingState(state, allocator);
}

std::vector<std::vector<uint8_t>> ClipSeeds()
{
    std::vector<uint32_t> stream;
    AppendFrame(stream, 0.0f, {{0, 0.0f, 0.0f, 1.0f, 10.0f}, {1, 1.0f, 0, 0, 0}});
    AppendFrame(stream, 1.0f, {{1, 0, 1.0f, 0, 5.0f}});
    AppendFrame(stream, 100.0f, {{0, 0, 0, 0, 0}});
    return {MakeClipSamplingFuzzInput(2, 2, 3, 6, 2.0f, 0.0f, {7.0f, 8.0f}, {0, 100, 1, 200, 3, 400}, stream),
            MakeClipSamplingFuzzInput(0, 1, 4, 3, 30.0f, -0.5f, {1.0f, 2.0f}, {0, 1, 2, 3}, {}),
            MakeClipSamplingFuzzInput(3, 0, 0, 3, 0.0f, 0.0f, {}, {}, stream)};
}

// The seed corpus of the clip-sampling fuzz entry (Tests/Fuzz/Corpus/ClipSampling;
// rewritten with TALVO_WRITE_FUZZ_SEEDS), each seed run through the entry and then in
// bounded mutations.
TEST(ClipSamplingFuzzTest, SeedsAndTheirMutationsRunThroughTheEntry)
{
    FuzzSeeds seeds("Runtime/Animation/Pelorin", "ClipSampling");
    const std::vector<std::vector<uint8_t>> inputs = ClipSeeds();
    const char* names[] = {"streamed-dense-constant", "dense-only", "streamed-only"};
    for (size_t i = 0; i < inputs.size(); ++i)
        seeds.Add(names[i], inputs[i]);
    EXPECT_TRUE(seeds.WriteIfAsked());
    ClipSamplingFuzzInitialize();
    std::mt19937 random(77);
    for (const std::vector<uint8_t>& seed : inputs)
    {
        EXPECT_EQ(0, ClipSamplingFuzzOneInput(seed.data(), seed.size()));
        for (int round = 0; round < 200; ++round)
        {
            std::vector<uint8_t> input = seed;
            MutateFuzzInput(input, random, std::string("\x00\x01\x02\x05\x7f\x80\xff", 7));
            EXPECT_EQ(0, ClipSamplingFuzzOneInput(input.data(), input.size()));
        }
    }
}
} // namespace
