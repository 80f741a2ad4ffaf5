// The canvas geometry step reads mesh data that came from files: bounded mutations of
// mesh bytes, index values and draw records (flipped bits, forged numbers, cut inputs)
// write nothing outside the mesh or the mapped buffers and give back every reference.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/UI/Tests/Fuzz/CanvasGeometryFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
template <class T>
void Put(std::vector<uint8_t>& out, T value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(&out[at], &value, sizeof(T));
}

// A quad of four positioned vertices (with the optional channels), its six indices and
// one draw record per (first vertex, count, first index byte, index count, base).
std::vector<uint8_t> QuadInput(uint8_t flags, const std::vector<std::vector<int32_t>>& records)
{
    std::vector<uint8_t> out;
    Put<uint8_t>(out, flags);
    Put<uint16_t>(out, 4);
    Put<uint16_t>(out, 6);
    Put<uint16_t>(out, 16);
    Put<uint16_t>(out, 24);
    if (flags & 32)
    {
        const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 5, 0, 1};
        for (float f : scale)
            Put<float>(out, f);
    }
    // Position, then the other channels of the interleaved default layout, all as bytes.
    size_t vertexBytes = 12;
    vertexBytes += (flags & 4) ? 12 : 0;
    vertexBytes += (flags & 1) ? 4 : 0;
    vertexBytes += (flags & 2) ? 8 : 0;
    vertexBytes += (flags & 8) ? 16 : 0;
    for (int v = 0; v < 4; ++v)
    {
        std::vector<uint8_t> vertex(vertexBytes, 0x3F);
        const float position[3] = {static_cast<float>(v & 1), static_cast<float>(v >> 1), 0};
        std::memcpy(vertex.data(), position, 12);
        out.insert(out.end(), vertex.begin(), vertex.end());
    }
    for (uint16_t i : {0, 1, 2, 2, 3, 1})
        Put<uint16_t>(out, i);
    for (const std::vector<int32_t>& r : records)
    {
        for (int32_t value : r)
            Put<int32_t>(out, value);
        Put<uint8_t>(out, 1);
    }
    return out;
}

std::vector<std::vector<uint8_t>> Seeds()
{
    return {QuadInput(0, {{0, 4, 0, 6, 0}}), QuadInput(1 | 2 | 16, {{0, 4, 0, 6, 0}, {0, 4, 0, 6, 0}}),
            QuadInput(4 | 8 | 32, {{0, 4, 0, 6, 0}}), QuadInput(1, {{1, 3, 0, 6, 0}, {0, 4, 2, 3, 4}})};
}

TEST(CanvasGeometryMutation, MutatedMeshesAndRecordsStayInsideTheirBuffers)
{
    // The entry needs nothing the test process lacks; its start-up would silence the log.
    std::mt19937 random(130);
    const int32_t forged[] = {-1, 0, 1, 3, 65535, 65536, INT32_MIN, INT32_MAX, -65536, 0x7FFF};
    for (const std::vector<uint8_t>& seed : Seeds())
    {
        EXPECT_EQ(0, CanvasGeometryFuzzOneInput(seed.data(), seed.size()));
        for (int round = 0; round < 150; ++round)
        {
            std::vector<uint8_t> bytes(seed);
            switch (round % 4)
            {
            case 0:
                for (int flips = 0; flips < 6; ++flips)
                    bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
            case 2:
            {
                const size_t offset = random() % (bytes.size() - 3);
                const int32_t value = forged[random() % std::size(forged)];
                std::memcpy(&bytes[offset], &value, 4);
                break;
            }
            default:
                bytes.resize(random() % bytes.size());
            }
            EXPECT_EQ(0, CanvasGeometryFuzzOneInput(bytes.data(), bytes.size()));
        }
    }
    EXPECT_EQ(0, CanvasGeometryFuzzOneInput(nullptr, 0));
}

// The seed corpus of the geometry entry (Tests/Fuzz/Corpus/CanvasGeometry; rewritten with
// TALVO_WRITE_FUZZ_SEEDS).
TEST(CanvasGeometryMutation, SeedsAreWritten)
{
    FuzzSeeds seeds("Runtime/UI", "CanvasGeometry");
    const char* const names[] = {"quad", "coloured-linear-twice", "normals-tangents-matrix", "offset-records"};
    const std::vector<std::vector<uint8_t>> inputs = Seeds();
    for (size_t i = 0; i < inputs.size(); ++i)
        seeds.Add(names[i], inputs[i]);
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace
