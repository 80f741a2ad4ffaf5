#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
constexpr uint32_t kPNC = kVertexChannelMaskPosition | kVertexChannelMaskNormal | kVertexChannelMaskColor;

VertexStreamsLayout Layout(uint32_t s0, uint32_t s1 = 0)
{
    return VertexStreamsLayout{{s0, s1, 0, 0}};
}

// A single-channel data block of `count` vertices in the given format.
struct ChannelBlock
{
    VertexData data;
    ChannelBlock(int channel, ChannelFormat format, uint32_t count)
    {
        ChannelFormats formats = kDefaultChannelFormats;
        formats[channel] = format;
        data.Resize(count, 1u << channel, 0, kDefaultStreamLayout, formats);
    }
    uint8_t* Element(int channel, uint32_t vertex)
    {
        return data.GetDataPtr() + data.GetChannelOffset(channel, vertex);
    }
};

float ReadFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
void WriteFloat(uint8_t* p, float v)
{
    std::memcpy(p, &v, 4);
}
} // namespace

TEST(VertexData, UpdateStreamsPacksStreamsAtSixteenByteOffsets)
{
    VertexData vd;
    vd.UpdateStreams(10, kPNC | kVertexChannelMaskTexCoord0, 0, Layout(kPNC, kVertexChannelMaskTexCoord0),
                     kDefaultChannelFormats);
    EXPECT_EQ(vd.GetStream(0).stride, 28);
    EXPECT_EQ(vd.GetStream(0).offset, 0u);
    EXPECT_EQ(vd.GetChannel(kVertexChannelNormal).offset, 12);
    EXPECT_EQ(vd.GetChannel(kVertexChannelColor).offset, 24);
    EXPECT_EQ(vd.GetStream(1).stride, 8);
    EXPECT_EQ(vd.GetStream(1).offset, 288u);
    EXPECT_EQ(vd.GetChannel(kVertexChannelTexCoord0).stream, 1);
    EXPECT_EQ(vd.GetDataSize(), 368u);
    EXPECT_EQ(vd.GetVertexSize(), 36u);
    EXPECT_EQ(vd.GetChannelMask(), kPNC | kVertexChannelMaskTexCoord0);

    // A channel that no stream takes is dropped and its record cleared.
    vd.UpdateStreams(10, kVertexChannelMaskTangent, 0, Layout(kPNC, kVertexChannelMaskTexCoord0),
                     kDefaultChannelFormats);
    EXPECT_FALSE(vd.HasChannel(kVertexChannelTangent));
    EXPECT_EQ(vd.GetChannel(kVertexChannelTangent), ChannelInfo());
}

TEST(VertexData, ResizeKeepsSharedChannelsAndZeroFillsTheRest)
{
    for (bool twoStreams : {false, true})
    {
        SCOPED_TRACE(twoStreams ? "two streams" : "one stream");
        const VertexStreamsLayout layout =
            twoStreams ? Layout(kVertexChannelMaskPosition | kVertexChannelMaskColor, kVertexChannelMaskTexCoord0)
                       : kDefaultStreamLayout;
        VertexData vd;
        const uint32_t channels = kVertexChannelMaskPosition | kVertexChannelMaskTexCoord0;
        vd.Resize(10, channels, 0, layout, kDefaultChannelFormats);
        StrideIterator<Vector3f> p = vd.MakeStrideIterator<Vector3f>(kVertexChannelPosition);
        for (uint32_t v = 0; v < 10; ++v)
            p[v] = Vector3f(float(v), 1.0f, 2.0f);
        StrideIterator<Vector2f> uv = vd.MakeStrideIterator<Vector2f>(kVertexChannelTexCoord0);
        for (uint32_t v = 0; v < 10; ++v)
            uv[v] = Vector2f(0.5f, float(v));

        vd.Resize(20, kVertexChannelMaskColor, 0, layout, kDefaultChannelFormats);
        p = vd.MakeStrideIterator<Vector3f>(kVertexChannelPosition);
        uv = vd.MakeStrideIterator<Vector2f>(kVertexChannelTexCoord0);
        const StrideIterator<ColorRGBA32> colors = vd.MakeStrideIterator<ColorRGBA32>(kVertexChannelColor);
        for (uint32_t v = 0; v < 20; ++v)
        {
            const bool kept = v < 10;
            EXPECT_EQ(p[v], kept ? Vector3f(float(v), 1.0f, 2.0f) : Vector3f(0, 0, 0)) << v;
            EXPECT_EQ(uv[v].y, kept ? float(v) : 0.0f) << v;
            EXPECT_EQ(colors[v].a, 0) << v;
        }
        // New colours start zero; initialising the new range makes them opaque white.
        vd.InitChannels(10, 10, kVertexChannelMaskColor | kVertexChannelMaskPosition);
        EXPECT_EQ(colors[9].r, 0);
        EXPECT_EQ(colors[10].r, 255);
        EXPECT_EQ(colors[19].a, 255);
        EXPECT_EQ(p[15], Vector3f(0, 0, 0));
        EXPECT_EQ(p[3], Vector3f(3.0f, 1.0f, 2.0f));
        // The spare bytes after the data are zero.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(vd.GetDataPtr()[vd.GetDataSize() + i], 0);
    }
}

TEST(VertexData, ResizeInPlaceWhenTheLayoutIsUnchanged)
{
    VertexData vd;
    vd.Resize(4, kVertexChannelMaskPosition, 0, kDefaultStreamLayout, kDefaultChannelFormats);
    StrideIterator<Vector3f> p = vd.MakeStrideIterator<Vector3f>(kVertexChannelPosition);
    for (uint32_t v = 0; v < 4; ++v)
        p[v] = Vector3f(1, 2, float(v));
    vd.Resize(8, 0, 0, kDefaultStreamLayout, kDefaultChannelFormats);
    p = vd.MakeStrideIterator<Vector3f>(kVertexChannelPosition);
    EXPECT_EQ(p[3], Vector3f(1, 2, 3));
    EXPECT_EQ(p[7], Vector3f(0, 0, 0));
    vd.Resize(0, 0, 0, kDefaultStreamLayout, kDefaultChannelFormats);
    EXPECT_EQ(vd.GetDataPtr(), nullptr);
    EXPECT_TRUE(vd.HasChannel(kVertexChannelPosition));
}

TEST(VertexData, CopyChannelsConvertsByTheTable)
{
    struct Case
    {
        const char* what;
        int channel;
        ChannelFormat from;
        ChannelFormat to;
        std::vector<uint8_t> source; // one vertex
        std::vector<float> expectedFloats;
        std::vector<uint8_t> expectedBytes;
    };
    auto floats = [](std::initializer_list<float> values)
    {
        std::vector<uint8_t> bytes(values.size() * 4);
        size_t i = 0;
        for (float v : values)
            std::memcpy(bytes.data() + 4 * i++, &v, 4);
        return bytes;
    };
    auto halves = [](std::initializer_list<uint16_t> values)
    {
        std::vector<uint8_t> bytes(values.size() * 2);
        size_t i = 0;
        for (uint16_t v : values)
            std::memcpy(bytes.data() + 2 * i++, &v, 2);
        return bytes;
    };
    const float smallestDenormal = std::ldexp(1.0f, -24);
    const Case cases[] = {
        // Half denormals scale exactly; a half NaN stays NaN (checked below); w of a
        // widened position is 1.
        {"half position to float x4",
         kVertexChannelPosition,
         {kVertexFormatFloat16, 3},
         {kVertexFormatFloat, 4},
         halves({0x0001, 0xBC00, 0x7C00}),
         {smallestDenormal, -1.0f, std::numeric_limits<float>::infinity(), 1.0f},
         {}},
        {"float position to float x4 keeps w 0",
         kVertexChannelPosition,
         {kVertexFormatFloat, 3},
         {kVertexFormatFloat, 4},
         floats({1, 2, 3}),
         {1, 2, 3, 0},
         {}},
        {"float colour to bytes: alpha 0",
         kVertexChannelColor,
         {kVertexFormatFloat, 3},
         {kVertexFormatColor, 4},
         floats({1.0f, 1.5f, -0.3f}),
         {},
         {255, 255, 0, 0}},
        {"float colour rounding",
         kVertexChannelColor,
         {kVertexFormatFloat, 4},
         {kVertexFormatColor, 4},
         floats({0.5f, 0.1f, 0.999f, 0.0f}),
         {},
         {128, 26, 255, 0}},
        {"colour bytes to float",
         kVertexChannelColor,
         {kVertexFormatColor, 4},
         {kVertexFormatFloat, 4},
         {255, 0, 51, 128},
         {1.0f, 0.0f, 0.2f, 128.0f / 255.0f},
         {}},
        {"float to signed bytes",
         kVertexChannelNormal,
         {kVertexFormatFloat, 3},
         {kVertexFormatByte, 3},
         floats({-1.0f, -1.5f, 1.0f}),
         {},
         {uint8_t(int8_t(-127)), uint8_t(int8_t(-127)), 127}},
        {"signed bytes to float",
         kVertexChannelNormal,
         {kVertexFormatByte, 3},
         {kVertexFormatFloat, 3},
         {uint8_t(int8_t(-127)), 0, 127},
         {-1.0f, 0.0f, 1.0f},
         {}},
        {"same format narrowing",
         kVertexChannelTangent,
         {kVertexFormatFloat, 4},
         {kVertexFormatFloat, 2},
         floats({5, 6, 7, 8}),
         {5, 6},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ChannelBlock source(c.channel, c.from, 1);
        std::memcpy(source.Element(c.channel, 0), c.source.data(), c.source.size());
        ChannelBlock destination(c.channel, c.to, 1);
        CopyChannels(1, 1u << c.channel, source.data, destination.data);
        const uint8_t* out = destination.Element(c.channel, 0);
        for (size_t i = 0; i < c.expectedFloats.size(); ++i)
            EXPECT_EQ(ReadFloat(out + 4 * i), c.expectedFloats[i]) << i;
        for (size_t i = 0; i < c.expectedBytes.size(); ++i)
            EXPECT_EQ(out[i], c.expectedBytes[i]) << i;
    }

    ChannelBlock nanSource(kVertexChannelTexCoord0, {kVertexFormatFloat16, 2}, 1);
    const uint16_t nanHalves[2] = {0x7E00, 0x8000};
    std::memcpy(nanSource.Element(kVertexChannelTexCoord0, 0), nanHalves, 4);
    ChannelBlock nanDestination(kVertexChannelTexCoord0, {kVertexFormatFloat, 2}, 1);
    CopyChannels(1, kVertexChannelMaskTexCoord0, nanSource.data, nanDestination.data);
    EXPECT_TRUE(std::isnan(ReadFloat(nanDestination.Element(kVertexChannelTexCoord0, 0))));
    const float negativeZero = ReadFloat(nanDestination.Element(kVertexChannelTexCoord0, 0) + 4);
    EXPECT_EQ(negativeZero, 0.0f);
    EXPECT_TRUE(std::signbit(negativeZero));
}

TEST(VertexData, UnsupportedConversionIsLoggedPerChannelAndLeavesItsBytes)
{
    ChannelFormats from = kDefaultChannelFormats;
    from[kVertexChannelNormal] = {kVertexFormatUInt32, 3};
    from[kVertexChannelTexCoord0] = {kVertexFormatColor, 4};
    ChannelFormats to = kDefaultChannelFormats;
    to[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
    const uint32_t channels = kVertexChannelMaskPosition | kVertexChannelMaskNormal | kVertexChannelMaskTexCoord0;
    VertexData source;
    source.Resize(2, channels, 0, kDefaultStreamLayout, from);
    source.MakeStrideIterator<Vector3f>(kVertexChannelPosition)[1] = Vector3f(4, 5, 6);
    VertexData destination;
    destination.Resize(2, channels, 0, kDefaultStreamLayout, to);
    std::memset(destination.GetDataPtr() + destination.GetChannelOffset(kVertexChannelTexCoord0), 0x11, 4);

    LogCapture log;
    CopyChannels(2, channels, source, destination);
    EXPECT_EQ(log.Errors(), std::vector<std::string>(2, "Unsupported conversion of vertex formats"));
    EXPECT_EQ(destination.MakeStrideIterator<Vector3f>(kVertexChannelPosition)[1], Vector3f(4, 5, 6));
    EXPECT_EQ(destination.GetDataPtr()[destination.GetChannelOffset(kVertexChannelTexCoord0)], 0x11);
}

TEST(VertexData, ViewsAndStrideIterators)
{
    VertexData vd;
    vd.Resize(3, kVertexChannelMaskPosition | kVertexChannelMaskNormal, 0, kDefaultStreamLayout,
              kDefaultChannelFormats);
    const StrideIterator<Vector3f> p = vd.MakeStrideIterator<Vector3f>(kVertexChannelPosition);
    for (uint32_t v = 0; v < 3; ++v)
        p[v] = Vector3f(float(v), float(v) * 2, float(v) * 3);

    // A view over a plain array, filled by CopyChannels, gives packed positions.
    Vector3f packed[3];
    VertexData view(packed, 3, kVertexChannelPosition, ChannelFormat{kVertexFormatFloat, 3});
    CopyChannels(3, kVertexChannelMaskPosition, vd, view);
    EXPECT_EQ(packed[2], Vector3f(2, 4, 6));

    const StrideIterator<Vector2f> absent = vd.MakeStrideIterator<Vector2f>(kVertexChannelTexCoord1);
    EXPECT_EQ(absent.GetPointer(), nullptr);
    EXPECT_EQ(absent.GetStride(), 1u);
    EXPECT_EQ(vd.MakeStrideIterator<Vector3f>(-1).GetPointer(), nullptr);
    EXPECT_EQ(vd.MakeStrideIterator<Vector3f>(kVertexChannelNormal, 2).GetBytes() - vd.GetDataPtr(), 24 * 2 + 12);
}

TEST(VertexData, SwapEndianessReversesFloatAndHalfComponentsOnly)
{
    ChannelFormats formats = kDefaultChannelFormats;
    formats[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
    const uint32_t channels = kVertexChannelMaskPosition | kVertexChannelMaskColor | kVertexChannelMaskTexCoord0;
    VertexData vd;
    vd.Resize(2, channels, 0, kDefaultStreamLayout, formats);
    uint8_t* v1 = vd.GetDataPtr() + vd.GetChannelOffset(kVertexChannelPosition, 1);
    WriteFloat(v1, 1.0f);
    uint8_t* color = vd.GetDataPtr() + vd.GetChannelOffset(kVertexChannelColor, 1);
    const uint8_t rgba[4] = {1, 2, 3, 4};
    std::memcpy(color, rgba, 4);
    uint8_t* uv = vd.GetDataPtr() + vd.GetChannelOffset(kVertexChannelTexCoord0, 1);
    uv[0] = 0xAA;
    uv[1] = 0xBB;

    vd.SwapEndianess();
    const uint8_t swappedOne[4] = {0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(v1, swappedOne, 4));
    EXPECT_EQ(0, std::memcmp(color, rgba, 4));
    EXPECT_EQ(uv[0], 0xBB);
    EXPECT_EQ(uv[1], 0xAA);
}

TEST(VertexData, CalculateNormalsWeighsByAreaAndSkipsDegenerateTriangles)
{
    const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 2}, {0, 0, 2}};
    Vector3f normals[5];
    // A unit triangle in z = 0, then one degenerate triangle using vertex 3 twice.
    const uint32_t triangles[6] = {0, 1, 2, 3, 3, 4};
    CalculateNormals(StrideIterator<Vector3f>(const_cast<Vector3f*>(positions), 12), triangles, 5, 2,
                     StrideIterator<Vector3f>(normals, 12));
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(normals[v], Vector3f(0, 0, 1)) << v;
    EXPECT_EQ(normals[3], Vector3f(0, 0, 0));
    EXPECT_EQ(normals[4], Vector3f(0, 0, 0));
}
