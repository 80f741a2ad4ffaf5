/*
 * Checks the text side of shaders: tag names to ids and back, render queue texts, light modes with
 * their render paths, and the ordered list of shader errors. The first three are mostly tables of
 * input and expected result, with unknown or out-of-range input beside them. Tag ids are interned
 * for the process, so the tag test uses a name of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
TEST(ShaderTagsTest, TheTwelveFixedTagsComeFirstAndAnySpellingFindsThem)
{
    // The position in this array is the expected id, so the order matters and the array must have
    // kShaderTagFixedCount entries.
    const char* const fixed[] = {"LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM",
                                 "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR",
                                 "SHADOWSUPPORT"};
    for (int32_t id = 0; id < kShaderTagFixedCount; ++id)
    {
        std::string lower = fixed[id];
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(id, GetShaderTagID(fixed[id])) << fixed[id];
        EXPECT_EQ(id, GetShaderTagID(lower)) << lower;
        EXPECT_STREQ(fixed[id], GetShaderTagName(id));
    }
    // A new text keeps its first spelling; another case of it is the same tag.
    const int32_t id = GetShaderTagID("RenderType_TagsTest");
    EXPECT_GE(id, kShaderTagFixedCount);
    EXPECT_EQ(id, GetShaderTagID("RENDERTYPE_tagstest"));
    EXPECT_STREQ("RenderType_TagsTest", GetShaderTagName(id));
    EXPECT_STREQ("<unknown tag>", GetShaderTagName(-1));
    EXPECT_STREQ("<unknown tag>", GetShaderTagName(1 << 30));
}

TEST(ShaderTagsTest, QueueTextsGiveANamedQueueAndAnOptionalOffset)
{
    // The queue is a named base plus an offset: "transparent-10" is 3000 - 10 = 2990, and "Overlay
    // 5" is 4000 + 5 = 4005, so a space works like a plus.
    const struct
    {
        const char* text;
        bool parses;
        int32_t queue;
    } cases[] = {
        {"Background", true, 1000},   {"GEOMETRY", true, 2000},      {"Geometry+1", true, 2001},
        {"transparent-10", true, 2990}, {"AlphaTest", true, 2450},   {"Overlay 5", true, 4005},
        {"Overlay+abc", false, 7},     {"Sky", false, 7},            {"", false, 7},
        {"Geometry+99999999999", false, 7},
    };
    for (const auto& c : cases)
    {
        // The 7 shows that a failed parse, whether from an unknown name, a bad offset or one too
        // large for the type, leaves the output untouched.
        int32_t queue = 7;
        EXPECT_EQ(c.parses, ParseRenderQueue(c.text, queue)) << c.text;
        EXPECT_EQ(c.queue, queue) << c.text;
    }
}

TEST(ShaderTagsTest, LightModesMatchAnyCaseAndBelongToTheirRenderPaths)
{
    const struct
    {
        const char* text;
        int32_t mode;
        int32_t group;
    } cases[] = {
        {"Always", 0, 5},       {"vertex", 1, 0},      {"VertexLM", 2, 1},      {"VERTEXLMRGBM", 3, 1},
        {"ForwardBase", 4, 2},  {"ForwardAdd", 5, 2},  {"PrepassBase", 6, 3},   {"PrepassFinal", 7, 3},
        {"ShadowCaster", 8, 5}, {"ShadowCollector", 9, 5}, {"Deferred", 10, 4}, {"Meta", 11, 5},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.mode, Vantrel::FindLightMode(c.text)) << c.text;
        EXPECT_EQ(c.group, Vantrel::GetLightModeRenderPath(c.mode)) << c.text;
    }
    EXPECT_EQ(-1, Vantrel::FindLightMode("Sideways"));
    // 12 is one past Meta, the last light mode, and belongs to no render path.
    EXPECT_EQ(Vantrel::kRenderPathNone, Vantrel::GetLightModeRenderPath(12));
}

TEST(ShaderErrorsTest, ErrorsComeBeforeWarningsRepeatsAreOneAndTransientOnesClear)
{
    Vantrel::ShaderErrors errors;
    // The third argument marks a warning, the fourth an error that survives ClearTransient.
    errors.AddError("late warning", 9, true);
    errors.AddError("kept error", 20, false, true);
    errors.AddError("early error", 3, false);
    errors.AddError("early error", 3, false);
    // Four calls leave three entries, since the repeated text with the same number is stored once.
    EXPECT_EQ(3u, errors.GetCount());
    EXPECT_TRUE(errors.HasErrors());
    std::string order;
    for (const Vantrel::ShaderError& error : errors)
        order += error.message + "|";
    // Errors are ordered by number, 3 before 20; the warning comes last although its 9 is below
    // 20.
    EXPECT_EQ("early error|kept error|late warning|", order);
    EXPECT_EQ(-1, errors.begin()->tag);

    errors.ClearTransient();
    ASSERT_EQ(1u, errors.GetCount());
    EXPECT_EQ("kept error", errors.begin()->message);

    Vantrel::ShaderErrors warnings;
    warnings.AddError("only a warning", 0, true);
    EXPECT_FALSE(warnings.HasErrors());
}
} // namespace
