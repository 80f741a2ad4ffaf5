// The records that cross the device interface, the capability record and the statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Graphics/GfxDeviceStats.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TextureID.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

namespace device_records_test
{
TEST(VertexChannelBindings, ShaderChannelNamesIgnoreCase)
{
    // Case is ignored but the whole name must match. The first texture coordinate set is plain
    // TEXCOORD, so TEXCOORD0 is unknown, and a trailing space is enough to make a name fail.
    const std::pair<const char*, int32_t> cases[] = {
        {"VERTEX", 0},    {"normal", 1},    {"Color", 2},       {"TEXCOORD", 3},  {"texcoord1", 4},
        {"texcoord2", 5}, {"TeXcOoRd3", 6}, {"tangent", 7},     {"TEXCOORD0", -1}, {"TEXCOORD4", -1},
        {"", -1},         {"VERTEX ", -1},  {"VERTEXVERTEXVERTEX", -1}, {"POSITION", -1},
    };
    for (const auto& [name, channel] : cases)
        EXPECT_EQ(channel, GetShaderChannelFromName(name)) << name;
    // A null name is a valid argument and is answered like an unknown one.
    EXPECT_EQ(-1, GetShaderChannelFromName(nullptr));
}

TEST(VertexChannelBindings, BindMarksComponentsAndChannels)
{
    VertexChannelBindings bindings;
    EXPECT_EQ(0u, bindings.boundComponents);
    EXPECT_EQ(0u, bindings.usedChannels);
    for (int8_t channel : bindings.channels)
        EXPECT_EQ(-1, channel);

    // The arguments are the channel and then the component. Without a component there is no entry
    // to write, so the channel mask alone changes.
    bindings.Bind(2, kVertexCompNone);
    EXPECT_EQ(0u, bindings.boundComponents);
    EXPECT_EQ(1u << 2, bindings.usedChannels) << "a channel without a component is still used";

    // Bindings accumulate: bit 2 from the call before stays set. The second texture coordinate is
    // component 5, so both masks gain bit 5 here.
    bindings.Bind(5, static_cast<VertexComponent>(kVertexCompTexCoord0 + 1));
    EXPECT_EQ(1u << 5, bindings.boundComponents);
    EXPECT_EQ((1u << 2) | (1u << 5), bindings.usedChannels);
    // The array is indexed by component and holds the channel that feeds it.
    EXPECT_EQ(5, bindings.channels[5]);
    // Channel -1 must not be turned into a bit, since shifting by a negative count is undefined in
    // C++.
    bindings.Bind(-1, kVertexCompAttrib0);
    EXPECT_EQ(-1, bindings.channels[kVertexCompAttrib0]);
    EXPECT_EQ((1u << 2) | (1u << 5), bindings.usedChannels) << "no channel, no bit";
    bindings.Clear();
    EXPECT_EQ(0u, bindings.usedChannels);
}

TEST(GfxDeviceTypes, PrimitiveCounts)
{
    struct Case
    {
        PrimitiveTopology topology;
        int32_t count;
        int32_t primitives;
        int32_t asTriangles;
    };
    // Lists divide and drop the remainder, so 7 line vertices give 3 lines; a triangle strip of n
    // vertices gives n - 2 and a line strip n - 1. Counting as triangles changes just the quads
    // here: 8 vertices are 2 quads or 4 triangles. Values outside the enumeration give 0.
    const Case cases[] = {
        {kPrimitiveTriangles, 9, 3, 3},      {kPrimitiveTriangleStrip, 6, 4, 4}, {kPrimitiveQuads, 8, 2, 4},
        {kPrimitiveLines, 7, 3, 3},          {kPrimitiveLineStrip, 5, 4, 4},     {kPrimitivePoints, 5, 5, 5},
        {static_cast<PrimitiveTopology>(6), 9, 0, 0}, {static_cast<PrimitiveTopology>(-1), 9, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.primitives, GetPrimitiveCount(c.count, c.topology, false)) << c.topology;
        EXPECT_EQ(c.asTriangles, GetPrimitiveCount(c.count, c.topology, true)) << c.topology;
    }
}

TEST(TextureIdMap, SmallAndLargeIdentifiersKeepTheirRecordsThroughUpdatesAndErasures)
{
    // Identifiers below the direct limit are found by index, the others in the map; both
    // must answer the same whatever is registered, replaced or erased.
    using texture_id_map_detail::kDirectLimit;
    // The values sit on both sides of the direct limit and right at it, where an off-by-one would
    // pick the wrong storage. 1 << 30 is far too large to be used as an index.
    const int32_t ids[] = {1, 2, 63, 64, 65, 1000, static_cast<int32_t>(kDirectLimit) - 1,
                           static_cast<int32_t>(kDirectLimit), static_cast<int32_t>(kDirectLimit) + 7, 1 << 30};
    // Two records per identifier: the first half is registered first, the second half replaces it.
    // The map is given pointers to the elements, so the vector must not grow while they are
    // registered.
    std::vector<int> records(std::size(ids) * 2);
    // The map is shared by the whole process. Dropping it first keeps entries left by another test
    // out of the counts below.
    TextureIdMap::Uninitialize();
    TextureIdMap::Initialize();
    for (size_t i = 0; i < std::size(ids); ++i)
    {
        // Asking for an unregistered identifier must not create an entry, or the count after this
        // loop would still hide a stray one only by luck of the same key.
        EXPECT_EQ(nullptr, TextureIdMap::QueryNativeTexture(TextureID(ids[i]))) << ids[i];
        TextureIdMap::UpdateTexture(TextureID(ids[i]), &records[i]);
    }
    EXPECT_EQ(std::size(ids), TextureIdMap::Count());
    for (size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(&records[i], TextureIdMap::QueryNativeTexture(TextureID(ids[i]))) << ids[i];
    // Neighbours of registered identifiers, zero and negative ones find nothing.
    for (int32_t other : {0, 3, 66, 999, 1001, static_cast<int32_t>(kDirectLimit) + 1, -1, -2, -5})
        EXPECT_EQ(nullptr, TextureIdMap::QueryNativeTexture(TextureID(other))) << other;
    // Replacing keeps one entry; erasing leaves nothing behind either way.
    for (size_t i = 0; i < std::size(ids); ++i)
        TextureIdMap::UpdateTexture(TextureID(ids[i]), &records[std::size(ids) + i]);
    EXPECT_EQ(std::size(ids), TextureIdMap::Count());
    // Every second identifier goes, which takes entries from both the direct range and the map,
    // the last erased one being the direct limit plus 7.
    for (size_t i = 0; i < std::size(ids); i += 2)
        EXPECT_TRUE(TextureIdMap::Erase(TextureID(ids[i])));
    // Erasing reports whether an entry was there, so the second attempt on the same identifier
    // returns false.
    EXPECT_FALSE(TextureIdMap::Erase(TextureID(ids[0])));
    // Survivors must answer with the record from the second half; one from the first half would
    // mean that the replacement was lost.
    for (size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(i % 2 == 0 ? nullptr : &records[std::size(ids) + i], TextureIdMap::QueryNativeTexture(TextureID(ids[i])))
            << ids[i];
    TextureIdMap::Uninitialize();
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, TextureIdMap::QueryNativeTexture(TextureID(id))) << "gone with the map: " << id;
}

TEST(TextureIdMap, KeysAreHashedWithTheIntegerHash)
{
    // Reference values of the 32-bit integer hash.
    EXPECT_EQ(0x6b4ed927u, HashTextureIDKey(0));
    EXPECT_EQ(0xb48681b6u, HashTextureIDKey(1));
    EXPECT_NE(HashTextureIDKey(1), HashTextureIDKey(2));
    TextureIdMap::Uninitialize();
    EXPECT_EQ(nullptr, TextureIdMap::QueryNativeTexture(TextureID(1))) << "no map: nothing found, nothing made";
    // The query above ran without a map and must not have created one.
    EXPECT_FALSE(TextureIdMap::IsInitialized());
    TextureIdMap::Initialize();
    std::vector<int> records(200);
    for (int32_t i = 0; i < 200; ++i)
        TextureIdMap::UpdateTexture(TextureID(i + 1), &records[i]);
    // Removes the odd identifiers 1, 3, 5 and so on. The even ones must still be found afterwards,
    // even where an erased neighbour had affected their position in the table.
    for (int32_t i = 0; i < 200; i += 2)
        EXPECT_TRUE(TextureIdMap::Erase(TextureID(i + 1)));
    EXPECT_EQ(100u, TextureIdMap::Count());
    for (int32_t i = 0; i < 200; ++i)
        EXPECT_EQ(i % 2 == 0 ? nullptr : &records[i], TextureIdMap::QueryNativeTexture(TextureID(i + 1))) << i;
    TextureIdMap::Uninitialize();
}

TEST(TextureID, ConcurrencyIdentifiersFromManyThreadsAreUnique)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 5000;
    std::vector<std::vector<int32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // Each thread fills its own inner vector and the outer one is never resized, so no lock is
        // needed. The index is captured by value because the loop variable moves on while the
        // thread runs.
        threads.emplace_back(
            [&taken, t]
            {
                taken[t].reserve(kPerThread * 2);
                for (int i = 0; i < kPerThread; ++i)
                {
                    taken[t].push_back(AllocateTextureID().m_ID);
                    // Compute buffer identifiers are negated before they join the texture
                    // identifiers; in that form they must be neither 0 nor equal to one of those.
                    taken[t].push_back(-AllocateComputeBufferID());
                }
            });
    }
    // Reading the results is valid only after the joins, which also order the threads' writes
    // before the reads below.
    for (std::thread& thread : threads)
        thread.join();
    std::set<int32_t> all;
    for (const std::vector<int32_t>& ids : taken)
    {
        for (int32_t id : ids)
        {
            EXPECT_NE(0, id);
            all.insert(id);
        }
    }
    // A set drops duplicates, so its size reaches 8 * 5000 * 2 = 80000 only if no two values were
    // equal.
    EXPECT_EQ(static_cast<size_t>(kThreads) * kPerThread * 2, all.size()) << "no identifier handed out twice";
}

TEST(GraphicsCaps, DefaultsAreConservative)
{
    const GraphicsCaps caps;
    EXPECT_EQ(20, caps.shaderCaps);
    EXPECT_EQ(4u, caps.requiredVertexChannels);
    EXPECT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(64, caps.maxCubeMapSize);
    EXPECT_EQ(128, caps.maxRenderTextureSize);
    EXPECT_EQ(8, caps.maxTextureUnits);
    // Texture formats 0 to 21 start out supported and higher ones do not; among render texture
    // formats just 7 and 9 do.
    for (int i = 0; i < GraphicsCaps::kTextureFormatCount; ++i)
        EXPECT_EQ(i <= 21 ? 1 : 0, caps.supportsTextureFormat[i]) << i;
    for (int i = 0; i < GraphicsCaps::kRenderTextureFormatCount; ++i)
        EXPECT_EQ(i == 7 || i == 9 ? 1 : 0, caps.supportsRenderTextureFormat[i]) << i;
    for (int32_t counts : caps.supportedSampleCounts)
        EXPECT_EQ(-1, counts);
    EXPECT_EQ(1, caps.clearHonoursViewport);
    EXPECT_EQ(1, caps.hasShadowSamplers);
    EXPECT_EQ(1, caps.usesDynamicVBOForImmediate);
    EXPECT_EQ(1, caps.isDesktopGLAgain);
    EXPECT_EQ(0, caps.gles.level);
    EXPECT_EQ(0, caps.gles.glMajorVersion);
}

TEST(GraphicsCaps, DeferredLightingNeedsEveryConditionAndEnoughMemory)
{
    GraphicsCaps caps;
    caps.shaderCaps = 30;
    caps.hasRenderTextures = 1;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = 1;
    caps.hasStencilWithDepthTextures = 1;
    caps.deferredLightingFlag = 1;
    caps.supportsDeferredShading = 1;
    // The threshold is 450 and includes 450 itself, while 0 passes although it lies below. The
    // same record is reused, so the adjustment has to recompute the flag in both directions: off
    // at 449, on again at 450.
    const std::pair<int32_t, bool> memory[] = {{400, false}, {449, false}, {450, true}, {0, true}, {4096, true}};
    for (const auto& [megabytes, supported] : memory)
    {
        ApplyFinalCapsAdjustments(caps, megabytes);
        EXPECT_EQ(supported, caps.supportsDeferredLighting != 0) << megabytes;
        // This flag was set to 1 above, so the adjustment has to clear it whatever the amount of
        // memory.
        EXPECT_EQ(0, caps.supportsDeferredShading);
    }
    // From here one condition fails at a time, with 1024 as ample memory. The shader level is
    // restored before the depth format is removed, so each result has a single cause.
    caps.shaderCaps = 20;
    ApplyFinalCapsAdjustments(caps, 1024);
    EXPECT_EQ(0, caps.supportsDeferredLighting);
    caps.shaderCaps = 30;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = 0;
    ApplyFinalCapsAdjustments(caps, 1024);
    EXPECT_EQ(0, caps.supportsDeferredLighting);
}

TEST(GraphicsCaps, GPURequirementMessages)
{
    struct Case
    {
        int32_t renderer;
        int32_t level;
        int32_t major;
        int32_t minor;
        const char* message;
    };
    // The level sets the version needed: 2.0 for level 1, 3.0 for 2, 3.1 for 3 and 4, and 3.2 for
    // 7. Major and minor are compared together, so 1.9 fails against 2.0. Level 5 asks for nothing
    // here, and renderer 4 gets no message at level 1 even with version 1.0.
    const Case cases[] = {
        {8, 1, 2, 0, ""},
        {8, 1, 1, 9, "OpenGL ES 2.0 is required. Your GPU (Tester) or OpenGL ES drivers only supports OpenGL 1.9"},
        {11, 2, 3, 0, ""},
        {11, 2, 2, 0, "OpenGL ES 3.0 is required. Your GPU (Tester) or OpenGL ES drivers only supports OpenGL 2.0"},
        {11, 2, 0, 0, "Your GPU (Tester) or driver doesn't support OpenGL ES 3"},
        {11, 3, 3, 1, ""},
        {11, 3, 3, 0, "OpenGL ES 3.1 is required. Your GPU (Tester) or OpenGL ES drivers only supports OpenGL 3.0"},
        {8, 4, 3, 0, "OpenGL ES 3.1 is required. Your GPU (Tester) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, 5, 1, 0, ""},
        {17, 7, 3, 1, "OpenGL 3.2 is required. Your GPU (Tester) or OpenGL drivers only supports OpenGL 3.1"},
        {17, 7, 3, 2, ""},
        {16, 0, 0, 0, ""},
        {4, 1, 1, 0, ""},
    };
    GraphicsCaps caps;
    caps.rendererString = "Tester";
    for (const Case& c : cases)
    {
        caps.gles.level = c.level;
        caps.gles.glMajorVersion = c.major;
        caps.gles.glMinorVersion = c.minor;
        EXPECT_EQ(c.message, GetGPURequirementMessage(caps, c.renderer))
            << c.renderer << " level " << c.level << " " << c.major << "." << c.minor;
    }
}

TEST(GfxDeviceStats, ScreenParamsAndTheirMemory)
{
    GfxDeviceStats stats;
    EXPECT_EQ(49152, stats.GetScreenParams().screenBytes);
    // Memory is width * height * (fourth argument + samples * (third + fifth)). Here that is
    // 786432 * (4 + 4 * 8) = 28311552 bytes.
    stats.SetScreenParams(1024, 768, 4, 4, 4, 4);
    EXPECT_EQ(28311552, stats.GetScreenParams().screenBytes);
    // Negative values keep what was stored; samples 0 counts as one.
    stats.SetScreenParams(100, 100, -1, 2, -1, -1);
    EXPECT_EQ(4, stats.GetScreenParams().antiAliasing);
    // Just the fourth argument was replaced, by 2; the stored 4, 4 and 4 samples remain, so each
    // pixel takes 2 + 4 * 8 = 34 bytes.
    EXPECT_EQ(100 * 100 * (2 + 4 * (4 + 4)), stats.GetScreenParams().screenBytes);
    stats.SetScreenParams(100, 100, 4, 4, 4, 0);
    EXPECT_EQ(100 * 100 * (4 + 1 * 8), stats.GetScreenParams().screenBytes);
    // Sizes beyond 32 bits are computed in 64.
    stats.SetScreenParams(65536, 65536, 4, 4, 4, 8);
    // 65536 * 65536 is 2^32, so the expected value also needs a 64-bit first factor; at 68 bytes
    // per pixel the result is 292057776128.
    EXPECT_EQ(int64_t(65536) * 65536 * (4 + 8 * 8), stats.GetScreenParams().screenBytes);
}
} // namespace device_records_test
