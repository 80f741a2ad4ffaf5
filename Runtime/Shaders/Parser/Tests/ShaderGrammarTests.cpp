/*
 * Parses small shader texts and compares the tree and the messages with what the grammar should
 * give. Most tests go through PassFixture, which wraps a pass body in a minimal shader; the others
 * call Parse with a whole text. Expected property and tag values are looked up in the same name
 * tables the parser uses, so equal names have equal numbers. The later tests cover refused texts,
 * the nesting limit, a scanner failure and parsing on several threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <tuple>
#include <string>
#include <vector>

#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Runtime/Shaders/Parser/Tests/ShaderParserTestSupport.h"

using namespace Vantrel::ParseTree;

namespace
{
// Renderer 16 filters no sub-program.
constexpr int32_t kKeepEveryPlatform = 16;

std::unique_ptr<ParsedShader> Parse(const std::string& text, Vantrel::ShaderErrors& errors,
                                    int32_t renderer = kKeepEveryPlatform)
{
    return ParseShaderSource(text.data(), text.size(), renderer, errors);
}

// The one pass of a shader whose text is a pass body.
struct PassFixture
{
    Vantrel::ShaderErrors errors;
    std::unique_ptr<ParsedShader> shader;

    explicit PassFixture(const std::string& passBody, const std::string& subShaderHead = "")
    {
        shader = Parse("Shader \"T\" { SubShader { " + subShaderHead + " Pass { " + passBody + " } } }", errors);
    }
    // Gives null unless the text made exactly one sub-shader with one normal pass; the test of the
    // kind is what makes the cast valid. A test has to assert on this before it calls State, which
    // dereferences the result unchecked.
    const ParserPass* Pass() const
    {
        if (shader == nullptr || shader->subShaders.size() != 1 || shader->subShaders[0]->passes.size() != 1 ||
            shader->subShaders[0]->passes[0]->kind != kParserPassNormal)
            return nullptr;
        return static_cast<const ParserPass*>(shader->subShaders[0]->passes[0].get());
    }
    const ParserStateScope& State() const { return Pass()->state; }
};

int32_t Id(const char* name)
{
    return GetPropertyNameID(name).index;
}

int32_t Tag(const char* name)
{
    return GetShaderTagID(name);
}

// Both fields count: "ZTest Off" and "ZTest [_ZTest]" both have the value 0, and the name alone
// tells the literal from the property. Numbers are compared exactly, so an expected value has to
// be written as the float the parser gets.
bool operator==(const PropertyValue& a, const PropertyValue& b)
{
    return a.value == b.value && a.name == b.name;
}

// Each row parses one body and looks at one field. A body that sets several fields appears once
// for each field of interest.
TEST(ShaderGrammar, RenderStateCommandsSetTheirValues)
{
    struct StateCase
    {
        const char* body;
        // A pointer to member, so that the table can name the field and one loop can check them
        // all.
        PropertyValue ParserStateScope::*field;
        PropertyValue expected;
    };
    // Factors after a comma go to alpha alone, and without one the first pair serves both. Of two
    // commands for the same state the later wins: "Blend DstColor Zero Blend Off" ends with 1, the
    // value of One. A fog block that gives no start leaves a built-in property there.
    const StateCase cases[] = {
        {"Blend SrcAlpha OneMinusSrcAlpha", &ParserStateScope::blendSourceColor, LiteralValue(5)},
        {"Blend SrcAlpha OneMinusSrcAlpha", &ParserStateScope::blendDestinationAlpha, LiteralValue(10)},
        {"Blend One Zero, DstColor [_D]", &ParserStateScope::blendSourceAlpha, LiteralValue(2)},
        {"Blend One Zero, DstColor [_D]", &ParserStateScope::blendDestinationAlpha, PropertyValue{0, Id("_D")}},
        {"Blend DstColor Zero Blend Off", &ParserStateScope::blendSourceColor, LiteralValue(1)},
        {"BlendOp RevSub", &ParserStateScope::blendOperationAlpha, LiteralValue(2)},
        {"BlendOp Max, [_Op]", &ParserStateScope::blendOperationAlpha, PropertyValue{0, Id("_Op")}},
        {"ZTest [_ZTest]", &ParserStateScope::depthTest, PropertyValue{0, Id("_ZTest")}},
        {"ZTest Off", &ParserStateScope::depthTest, LiteralValue(0)},
        {"ZTest Greater ZTest On", &ParserStateScope::depthTest, LiteralValue(4)},
        {"ZWrite Off", &ParserStateScope::depthWrite, LiteralValue(0)},
        {"ZWrite [_ZW]", &ParserStateScope::depthWrite, PropertyValue{0, Id("_ZW")}},
        {"Cull Front", &ParserStateScope::cullMode, LiteralValue(1)},
        {"Cull Off", &ParserStateScope::cullMode, LiteralValue(0)},
        {"ColorMask RGB", &ParserStateScope::colorMask, LiteralValue(14)},
        {"ColorMask Off", &ParserStateScope::colorMask, LiteralValue(0)},
        {"AlphaToMask On", &ParserStateScope::alphaToMask, LiteralValue(1)},
        {"Offset -1, [_Units]", &ParserStateScope::offsetFactor, LiteralValue(-1)},
        {"Offset -1, [_Units]", &ParserStateScope::offsetUnits, PropertyValue{0, Id("_Units")}},
        {"AlphaTest Greater [_Cutoff]", &ParserStateScope::alphaTestReference, PropertyValue{0, Id("_Cutoff")}},
        {"Material { Shininess 0.7 }", &ParserStateScope::shininess, LiteralValue(0.7f)},
        {"Fog { Range 1, [_End] }", &ParserStateScope::fogEnd, PropertyValue{0, Id("_End")}},
        {"Fog { Density 0.5 }", &ParserStateScope::fogStart, PropertyValue{0, Id("talvo_FogStart")}},
        {"Stencil { Ref [_Ref] ReadMask 3 }", &ParserStateScope::stencilReference, PropertyValue{0, Id("_Ref")}},
        {"Stencil { Ref [_Ref] ReadMask 3 }", &ParserStateScope::stencilReadMask, LiteralValue(3)},
    };
    for (const StateCase& c : cases)
    {
        PassFixture fixture(c.body);
        // Has to be an assertion, since the next line would otherwise dereference a null pass.
        ASSERT_NE(fixture.Pass(), nullptr) << c.body << ": " << FirstMessage(fixture.errors);
        const PropertyValue& value = fixture.State().*c.field;
        EXPECT_TRUE(value == c.expected) << c.body << ": " << value.value << ", " << value.name;
        // Warnings count here too: these bodies must parse without a word.
        EXPECT_TRUE(fixture.errors.IsEmpty()) << c.body << ": " << FirstMessage(fixture.errors);
    }
}

// Covers the commands whose results are not single property values: names, numbers, switches,
// colours and stencil faces, all in one pass body.
TEST(ShaderGrammar, IntegerAndFlagCommands)
{
    PassFixture fixture("Name \"base\" LOD 300 GpuProgramID 7 Lighting On SeparateSpecular On "
                        "AlphaTest [_Func] 0.5 ColorMaterial AmbientAndDiffuse "
                        "Fog { Mode Exp2 Color (1, 0.5, 0) } Material { Diffuse [_Diff] } "
                        "Stencil { CompBack Less FailFront Invert } Color (0.1, 0.2, 0.3, 0.4)");
    ASSERT_NE(fixture.Pass(), nullptr) << FirstMessage(fixture.errors);
    const ParserStateScope& state = fixture.State();
    EXPECT_EQ(state.name, "BASE");
    EXPECT_EQ(state.lod, 300);
    EXPECT_EQ(state.gpuProgramID, 7);
    EXPECT_TRUE(state.lighting);
    EXPECT_TRUE(state.separateSpecular);
    // A bracketed compare gives function 0.
    EXPECT_EQ(state.alphaTestFunction, 0);
    EXPECT_TRUE(state.alphaTestReference == LiteralValue(0.5f));
    EXPECT_EQ(state.colorMaterial, 2);
    EXPECT_EQ(state.fogMode, 3);
    EXPECT_TRUE(state.fogColor.components[3] == LiteralValue(1)) << "three components get alpha 1";
    EXPECT_EQ(state.fogColor.name, -1);
    // A whole colour given as one bracketed name keeps the name on the colour, while its
    // components stay at value 0 with no name, -1.
    EXPECT_EQ(state.materialDiffuse.name, Id("_Diff"));
    EXPECT_TRUE(state.materialDiffuse.components[0] == (PropertyValue{0, -1}));
    // Index 1 is the front face and index 2 the back face. CompBack and FailFront change one field
    // of one face each, so index 0 keeps its default.
    EXPECT_TRUE(state.stencil[2].compare == LiteralValue(2));
    EXPECT_TRUE(state.stencil[1].fail == LiteralValue(5));
    EXPECT_TRUE(state.stencil[0].compare == LiteralValue(8)) << "untouched faces keep always";
    // The third of the four numbers, so an order other than the written one would show.
    EXPECT_TRUE(state.fixedColor.components[2] == LiteralValue(0.3f));
}

// A block starts from a copy of the state around it. Its commands change that copy, so they reach
// what follows inside the block and end with it.
TEST(ShaderGrammar, ScopesInheritAndBlocksOnlyChangeTheirCopy)
{
    Vantrel::ShaderErrors errors;
    // The category sets depth write and culling for what is inside it. The Blend command stands
    // between the two passes on purpose, and the second sub-shader lies outside the category to
    // show the defaults.
    auto shader = Parse("Shader \"T\" { Category { ZWrite Off Cull Front "
                        "SubShader { Tags { \"A\" = \"1\" } LOD 100 Pass { Tags { \"A\" = \"2\" B = C \"B\" = \"3\" } Cull Back } "
                        "Blend One One Pass { } } } SubShader { Pass { } } }",
                        errors);
    ASSERT_NE(shader, nullptr) << FirstMessage(errors);
    ASSERT_EQ(shader->subShaders.size(), 2u);
    const ParsedSubShader& first = *shader->subShaders[0];
    EXPECT_EQ(first.lod, 100);
    // The tags of the first pass went into its own copy, so the sub-shader still has one tag.
    EXPECT_EQ(first.tags, (Vantrel::ShaderTagMap{{Tag("A"), Tag("1")}}));
    ASSERT_EQ(first.passes.size(), 2u);
    const auto& pass0 = static_cast<const ParserPass&>(*first.passes[0]).state;
    const auto& pass1 = static_cast<const ParserPass&>(*first.passes[1]).state;
    // The pass's tags merge into the sub-shader's: values already there stay.
    EXPECT_EQ(pass0.tags, (Vantrel::ShaderTagMap{{Tag("A"), Tag("1")}, {Tag("B"), Tag("3")}}));
    // Cull Back, value 2, replaces the category's Front, value 1, while depth write, which the
    // pass does not mention, stays off.
    EXPECT_TRUE(pass0.cullMode == LiteralValue(2));
    EXPECT_TRUE(pass0.depthWrite == LiteralValue(0));
    // The Blend command comes after this pass, so its destination is still the default 0.
    EXPECT_TRUE(pass0.blendDestinationColor == LiteralValue(0));
    EXPECT_TRUE(pass1.cullMode == LiteralValue(1));
    EXPECT_TRUE(pass1.blendDestinationColor == LiteralValue(1)) << "a command between passes reaches later ones";
    const auto& outside = static_cast<const ParserPass&>(*shader->subShaders[1]->passes[0]).state;
    EXPECT_TRUE(outside.depthWrite == LiteralValue(1)) << "the category's state ends with it";
    EXPECT_TRUE(outside.cullMode == LiteralValue(2));
}

// Covers what stands beside normal passes: use and grab passes, dependencies, the custom editor
// and both forms of the fallback.
TEST(ShaderGrammar, ShaderItemsAndOtherPassKinds)
{
    Vantrel::ShaderErrors errors;
    auto shader = Parse("Shader \"Name/With Space\" { SubShader { UsePass \"A/B/C\" "
                        "GrabPass { \"_Grab\" Name \"grab\" Tags { \"X\" = \"Y\" } Tags { \"X\" = \"Z\" } } } "
                        "Dependency \"Base\" = \"Other\" CustomEditor \"Ed\" Fallback \"Diffuse\", 2 }",
                        errors);
    ASSERT_NE(shader, nullptr) << FirstMessage(errors);
    EXPECT_EQ(shader->name, "Name/With Space");
    // The number after the fallback's name is accepted and does not become part of the name.
    EXPECT_EQ(shader->fallback, "Diffuse");
    EXPECT_FALSE(shader->fallbackOff);
    EXPECT_EQ(shader->customEditor, "Ed");
    EXPECT_EQ(shader->dependencies, (std::vector<std::pair<std::string, std::string>>{{"Base", "Other"}}));
    const auto& passes = shader->subShaders.at(0)->passes;
    ASSERT_EQ(passes.size(), 2u);
    ASSERT_EQ(passes[0]->kind, kParserPassUse);
    // Stored unsplit; dividing it into shader and pass name is left to the construction of the
    // shader.
    EXPECT_EQ(static_cast<const ParserUsePass&>(*passes[0]).passName, "A/B/C");
    ASSERT_EQ(passes[1]->kind, kParserPassGrab);
    const auto& grab = static_cast<const ParserGrabPass&>(*passes[1]);
    EXPECT_EQ(grab.name, "GRAB");
    EXPECT_EQ(grab.textureName, "_Grab");
    // Of two tag blocks with the same key the first one's value stays, so "Z" is dropped.
    EXPECT_EQ(grab.tags, (Vantrel::ShaderTagMap{{Tag("X"), Tag("Y")}}));

    Vantrel::ShaderErrors offErrors;
    auto off = Parse("Shader \"T\" { SubShader { Pass { } } Fallback Off }", offErrors);
    ASSERT_NE(off, nullptr);
    // Off is kept as a flag of its own beside the name, which lets it be told from a shader that
    // has no Fallback line.
    EXPECT_TRUE(off->fallbackOff);
    EXPECT_EQ(off->fallback, "");
}

// One property of each form, checked for its type, default, flags and attributes. The text starts
// with a UTF-8 byte order mark, which the parser has to skip.
TEST(ShaderGrammar, Properties)
{
    Vantrel::ShaderErrors errors;
    auto shader = Parse("\xEF\xBB\xBFShader \"T\" { Properties {\n"
                        "  [HDR][MyAttr] _Color (\"Main Color\", Color) = (1, 0, 0)\n"
                        "  [sRGB] _Vec (\"V\", Vector) = (1, 2, 3, 4)\n"
                        "  _Amount (\"A\", Float) = (5, 6, 7)\n"
                        "  _Gloss (\"G\", Float) = 2\n"
                        "  _Cut (\"C\", Range (0.1, 1)) = 0.5\n"
                        "  _MainTex (\"Base\", 2D) = \"white\" { TexGen SphereMap }\n"
                        "  _Cube (\"Cube\", Cube) = \"\" { Matrix [_M] LightmapMode }\n"
                        "  _Last (\"L\", Any) = \"gray\"\n"
                        "} SubShader { Pass { } } }",
                        errors);
    ASSERT_NE(shader, nullptr) << FirstMessage(errors);
    ASSERT_EQ(shader->properties.size(), 8u);
    const auto& p = shader->properties;
    EXPECT_EQ(p[0].name, "_Color");
    EXPECT_EQ(p[0].description, "Main Color");
    EXPECT_EQ(p[0].type, kParsedPropertyColor);
    // Three components are filled up with 1 as the fourth.
    EXPECT_EQ(p[0].defaultValue, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(p[0].flags, kPropertyHDR);
    // HDR became a flag, so just the attribute with no built-in meaning is kept by name.
    EXPECT_EQ(p[0].unknownAttributes, std::vector<std::string>{"MyAttr"});
    EXPECT_EQ(p[1].type, kParsedPropertyVector);
    EXPECT_EQ(p[1].flags, kPropertyGamma);
    // Declared Float, but its three-number default makes it a vector: the form of the default
    // decides. The missing fourth number becomes 1 here too.
    EXPECT_EQ(p[2].type, kParsedPropertyVector);
    EXPECT_EQ(p[2].defaultValue, (std::array<float, 4>{5, 6, 7, 1}));
    EXPECT_EQ(p[3].type, kParsedPropertyFloat);
    EXPECT_EQ(p[3].defaultValue[0], 2);
    EXPECT_EQ(p[4].type, kParsedPropertyRange);
    // A range keeps its default first, then its lower and upper limits.
    EXPECT_EQ(p[4].defaultValue, (std::array<float, 4>{0.5f, 0.1f, 1, 0}));
    EXPECT_EQ(p[5].type, kParsedPropertyTexture);
    EXPECT_EQ(p[5].defaultTextureName, "white");
    // The dimension comes from the declared word: 2D gives 2, Cube 4 and Any 5.
    EXPECT_EQ(p[5].textureDimension, 2);
    EXPECT_EQ(p[6].textureDimension, 4);
    EXPECT_EQ(p[7].textureDimension, 5);
    EXPECT_EQ(Messages(errors),
              (std::vector<Message>{{"Fixed function TexGen used; it doesn't do anything now", 7, true},
                                    {"Fixed function texture matrix '_M' used; they don't do anything now", 8, true}}));
}

// A combine line is packed into one number for colour and one for alpha. The expected values are
// whole numbers, so a change in any part of the packing shows.
TEST(ShaderGrammar, TextureStagesAndCombiners)
{
    struct CombineCase
    {
        const char* stage;
        int32_t colorCombiner;
        int32_t alphaCombiner;
        const char* warning;
    };
    // Without a comma both numbers are equal; with one, alpha is packed from its own part, and the
    // quad written before the comma does not carry over. The rows with double and quad have 2 and
    // 4 in the top byte where the rest have 1. Removed combiners still give a number besides their
    // warning: "*-" and "*+-" give the same one as the plain "* ... +" row.
    const CombineCase cases[] = {
        {"", 0x01010000, 0x01050004, nullptr},
        {"combine texture * primary double", 0x02010103, 0x02010103, nullptr},
        {"combine previous lerp(texture) constant", 0x01008102, 0x01008102, nullptr},
        {"combine One - texture alpha", 0x010D0000, 0x010D0000, nullptr},
        {"combine texture + previous quad, previous", 0x04010200, 0x01040004, nullptr},
        {"combine texture - previous", 0x01010400, 0x01010400, nullptr},
        {"combine texture * primary + previous", 0x0101A300, 0x0101A300, nullptr},
        {"combine texture * primary - previous", 0x0101A300, 0x0101A300, "Support for SetTexture combiner *- has been removed"},
        {"combine texture * primary + - previous", 0x0101A300, 0x0101A300, "Support for SetTexture combiner *+- has been removed"},
        {"combine texture dot3 primary", 0x01010203, 0x01010203, "Support for SetTexture combiner dot3 has been removed"},
        {"combine texture + - primary", 0x01010203, 0x01010203, "Support for SetTexture combiner +- has been removed"},
    };
    for (const CombineCase& c : cases)
    {
        PassFixture fixture(std::string("SetTexture [_A] { ") + c.stage + " }");
        ASSERT_NE(fixture.Pass(), nullptr) << c.stage << ": " << FirstMessage(fixture.errors);
        ASSERT_EQ(fixture.Pass()->textureStages.size(), 1u);
        const TextureStage& stage = fixture.Pass()->textureStages[0];
        EXPECT_EQ(stage.textureName, Id("_A"));
        EXPECT_EQ(stage.colorCombiner, c.colorCombiner) << c.stage;
        EXPECT_EQ(stage.alphaCombiner, c.alphaCombiner) << c.stage;
        // A row without a warning expects an empty list, so a stray message fails it.
        const std::vector<Message> expected =
            c.warning != nullptr ? std::vector<Message>{{c.warning, 1, true}} : std::vector<Message>{};
        EXPECT_EQ(Messages(fixture.errors), expected) << c.stage;
    }

    // The second stage has no block of its own and must not pick up the first one's constant
    // colour.
    PassFixture stages("SetTexture [_A] { ConstantColor (1, 1, 1, [_X]) Matrix [talvo_LightmapMatrix] } SetTexture [_B]");
    ASSERT_NE(stages.Pass(), nullptr) << FirstMessage(stages.errors);
    const auto& list = stages.Pass()->textureStages;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].hasConstantColor);
    // The lightmap matrix is recognised by its name and kept as a flag.
    EXPECT_TRUE(list[0].usesLightmapMatrix);
    EXPECT_TRUE(list[0].constantColor.components[3] == (PropertyValue{0, Id("_X")}));
    EXPECT_FALSE(list[1].hasConstantColor);
    EXPECT_EQ(list[1].textureName, Id("_B"));
}

// The source array is indexed by the target and holds the channel read there, with -1 for an
// unbound target. Two of the six bindings are refused, and the rest must stand in spite of them.
TEST(ShaderGrammar, ChannelBindings)
{
    PassFixture fixture("BindChannels { Bind \"vertex\", vertex Bind \"Normal\", normal Bind \"normal\", color "
                        "Bind \"texcoord1\", texcoord3 Bind \"nothing\", attr2 Bind \"tangent\", attr0 }");
    ASSERT_NE(fixture.Pass(), nullptr) << FirstMessage(fixture.errors);
    const ChannelBindingSet& channels = fixture.State().channels;
    EXPECT_EQ(channels.source[0], 0);
    // Channel names match whatever their case: the text writes "Normal".
    EXPECT_EQ(channels.source[2], 1);
    EXPECT_EQ(channels.source[1], -1) << "normal to colour is refused";
    // The texture coordinates are numbered apart on the two sides: texcoord1 is channel 4 and
    // texcoord3 is target 7.
    EXPECT_EQ(channels.source[7], 4);
    EXPECT_EQ(channels.source[14], -1) << "a name matching no channel is refused";
    EXPECT_EQ(channels.source[12], 7);
    // One bit per bound target and, below, one per channel read. The refused bindings leave none,
    // so bits 1 and 14 are clear here.
    EXPECT_EQ(channels.boundMask, (1u << 0) | (1u << 2) | (1u << 7) | (1u << 12));
    EXPECT_EQ(channels.sourceMask, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 7));
    // Each message names channel and target, -1 standing for an unknown channel. The list does not
    // follow the text: the binding of "nothing" is written after the one to colour, yet its
    // message is expected first.
    EXPECT_EQ(Messages(fixture.errors), (std::vector<Message>{{"Invalid channel binding (-1 to 14)", 0, false},
                                                              {"Invalid channel binding (1 to 1)", 0, false}}));
}

// One text covers repeated, empty and unknown program blocks, and a sub-program that uses each
// kind of parameter line. The tuples below compare an entry's fields in one go.
TEST(ShaderGrammar, ProgramBlocks)
{
    PassFixture fixture("Program \"vp\" { SubProgram \"opengl \" { \"first\" } }\n"
                        "Program \"vp\" { SubProgram \"gles \" { Keywords { \"FOG_LINEAR\" \"FOG_LINEAR\" } \"old\" \"code\"\n"
                        "  GpuProgramIndex 3 Bind \"vertex\" vertex Bind \"texcoord\" texcoord0\n"
                        "  Vector 3 [_Color] VectorHalf 16 [_P] 3 Float 1 [_F] ScalarInt 2 [_I] VectorBool 5 [_B] 2\n"
                        "  Matrix 0 [_M] MatrixHalf 4 [_H] 3\n"
                        "  ConstBuffer \"A\" 64 Vector 0 [_X] Matrix 16 [_Y] BindCB \"A\" 2 SetBuffer 1 [_Buf]\n"
                        "  SetTexture [_T0] 2D SetTexture [_T1] 2D SetTexture 5 [_T2] Cube 7 SetTexture 6 [_T3] 3D } }\n"
                        "Program \"fp\" { SubProgram { } } Program \"xp\" { }");
    ASSERT_NE(fixture.Pass(), nullptr) << FirstMessage(fixture.errors);
    const ParserPass& pass = *fixture.Pass();
    // Slot 0 belongs to neither "vp" nor "fp", so it stays empty.
    EXPECT_EQ(pass.programs[0], nullptr);
    ASSERT_NE(pass.programs[1], nullptr);
    ASSERT_NE(pass.programs[2], nullptr);
    // A sub-program with nothing inside still counts as one.
    EXPECT_EQ(pass.programs[2]->subPrograms.size(), 1u);
    ASSERT_EQ(pass.programs[1]->subPrograms.size(), 1u) << "the second vp block replaces the first";
    const ParsedSubProgram& sub = *pass.programs[1]->subPrograms[0];
    // Of the two strings in the sub-program, the last is its code.
    EXPECT_EQ(std::string(sub.code.begin(), sub.code.end()), "code");
    // Text does not settle a program type, so it stays 0.
    EXPECT_EQ(sub.programType, 0u);
    EXPECT_EQ(sub.blobIndex, 3);
    EXPECT_EQ(sub.vertexChannels[0], 0);
    EXPECT_EQ(sub.vertexChannels[4], 3);
    const int32_t fog = GetShaderKeywordIndex("FOG_LINEAR");
    ASSERT_GE(fog, 0);
    EXPECT_TRUE(sub.HasKeyword(fog));
    // The keyword is written twice and must set a single bit across the two 64-bit words of the
    // mask.
    EXPECT_EQ(__builtin_popcountll(sub.keywordMask[0]) + __builtin_popcountll(sub.keywordMask[1]), 1);

    // The five values written before ConstBuffer; _X comes after it and belongs to the buffer.
    ASSERT_EQ(sub.globalValues.size(), 5u);
    auto value = [&](size_t i) {
        const auto& v = sub.globalValues[i];
        return std::make_tuple(std::string(v.name.c_str()), v.dataType, v.index, v.rowCount);
    };
    // Name, data type, index and row count. A Vector without a count has four rows, and a Float
    // has one.
    EXPECT_EQ(value(0), std::make_tuple(std::string("_Color"), 0, 3, 4));
    // The number after the bracket is the row count: 3 for this half vector, 2 for the bool vector
    // _B.
    EXPECT_EQ(value(1), std::make_tuple(std::string("_P"), 3, 16, 3));
    EXPECT_EQ(value(2), std::make_tuple(std::string("_F"), 0, 1, 1));
    EXPECT_EQ(value(3), std::make_tuple(std::string("_I"), 1, 2, 1));
    EXPECT_EQ(value(4), std::make_tuple(std::string("_B"), 2, 5, 2));
    ASSERT_EQ(sub.globalMatrices.size(), 2u);
    // A matrix without a count has four rows as well.
    EXPECT_EQ(sub.globalMatrices[0].rowCount, 4);
    EXPECT_EQ(sub.globalMatrices[1].rowCount, 3);
    EXPECT_EQ(sub.globalMatrices[1].dataType, 3);
    ASSERT_EQ(sub.constantBuffers.size(), 1u);
    EXPECT_STREQ(sub.constantBuffers[0].name.c_str(), "A");
    EXPECT_EQ(sub.constantBuffers[0].size, 64);
    ASSERT_EQ(sub.constantBuffers[0].values.size(), 1u);
    EXPECT_STREQ(sub.constantBuffers[0].values[0].name.c_str(), "_X");
    // From the ConstBuffer line on, vectors and matrices go to that buffer: _Y is here and not
    // among the two global matrices.
    ASSERT_EQ(sub.constantBuffers[0].matrices.size(), 1u);
    ASSERT_EQ(sub.constantBufferBindings.size(), 1u);
    EXPECT_EQ(sub.constantBufferBindings[0].index, 2);
    ASSERT_EQ(sub.buffers.size(), 1u);
    EXPECT_EQ(sub.buffers[0].index, 1);
    ASSERT_EQ(sub.textures.size(), 4u);
    // Without an index a texture takes the next number, which serves as its sampler too: _T0 gets
    // 0 and _T1 gets 1.
    EXPECT_EQ(std::make_tuple(sub.textures[0].index, sub.textures[0].sampler, sub.textures[0].dimension),
              std::make_tuple(0, 0, 2));
    EXPECT_EQ(std::make_tuple(sub.textures[1].index, sub.textures[1].sampler), std::make_tuple(1, 1));
    // The index stands before the name and the sampler after the dimension, so this one reads
    // texture 5 through sampler 7. The one after it names no sampler and uses its index, 6.
    EXPECT_EQ(std::make_tuple(sub.textures[2].index, sub.textures[2].sampler, sub.textures[2].dimension),
              std::make_tuple(5, 7, 4));
    EXPECT_EQ(std::make_tuple(sub.textures[3].index, sub.textures[3].sampler, sub.textures[3].dimension),
              std::make_tuple(6, 6, 3));
    EXPECT_EQ(Messages(fixture.errors), (std::vector<Message>{{"Shader program of type 'vp' already exists", 7, false},
                                                              {"Shader program had errors", 8, false}}));
}

// The platform text after the word SubProgram decides whether the renderer keeps the sub-program;
// one without such a text is kept for each renderer tried here.
TEST(ShaderGrammar, SubProgramsForOtherPlatformsAreSkipped)
{
    const std::string body = "Program \"vp\" { SubProgram \"opengl \" { \"gl\" } SubProgram \"gles \" { \"es\" Vector 0 [_V] } "
                             "SubProgram { \"any\" } }";
    struct PlatformCase
    {
        int32_t renderer;
        std::vector<std::string> kept;
    };
    // Renderer 0 matches "opengl ", renderer 2 matches neither text, and 16 filters nothing.
    const PlatformCase cases[] = {
        {0, {"gl", "any"}},
        {2, {"any"}},
        {16, {"gl", "es", "any"}},
    };
    for (const PlatformCase& c : cases)
    {
        Vantrel::ShaderErrors errors;
        auto shader = Parse("Shader \"T\" { SubShader { Pass { " + body + " } } }", errors, c.renderer);
        ASSERT_NE(shader, nullptr) << FirstMessage(errors);
        const auto& pass = static_cast<const ParserPass&>(*shader->subShaders[0]->passes[0]);
        std::vector<std::string> kept;
        for (const auto& sub : pass.programs[1]->subPrograms)
            kept.emplace_back(sub->code.begin(), sub->code.end());
        EXPECT_EQ(kept, c.kept) << "renderer " << c.renderer;
    }
    EXPECT_FALSE(IsSubProgramForOtherPlatform(0, nullptr));
    // The same two words are foreign to renderer 13 and accepted by renderer 14, so one matching
    // word out of several is enough.
    EXPECT_TRUE(IsSubProgramForOtherPlatform(13, "d3d11 xboxone"));
    EXPECT_FALSE(IsSubProgramForOtherPlatform(14, "d3d11 xboxone"));
}

// An OpenGL ES device keeps the sub-programs whose platform words name one of its caps'
// names as a whole word, with or without the trailing space those names carry.
TEST(ShaderGrammar, OpenGLESDevicesMatchTheirPlatformNamesAsWholeWords)
{
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // The caps are shared by the whole process, so they are copied here and put back at the end.
    // The checks in between do not return early; an assertion that did would leave the changed
    // names to the tests that follow.
    const GraphicsCapsGLES saved = gles;
    struct NameCase
    {
        const char* deviceName;
        const char* platformText;
        bool other;
    };
    // Neither "gles" nor "gles30" passes for "gles3", so a common beginning is no match in either
    // direction. A tab separates words as a space does. An empty or blank text names no device and
    // is refused, unlike a missing one.
    const NameCase cases[] = {
        {"gles3 ", "gles3", false},       {"gles3 ", "gles3 ", false},     {"gles3 ", "d3d11 gles3", false},
        {"gles3 ", "gles3\td3d11", false}, {"gles3 ", "gles", true},        {"gles3 ", "gles ", true},
        {"gles3 ", "gles30", true},       {"gles3 ", "", true},            {"gles3 ", "   ", true},
        {"gles ", "gles", false},         {"gles ", "gles3", true},        {"glcore ", "glcore gles3", false},
    };
    for (const NameCase& c : cases)
    {
        gles.shaderApiNameCount = 1;
        gles.shaderApiNames[0] = c.deviceName;
        // These three renderers share the rule that compares device names.
        for (int32_t renderer : {8, 11, 17})
            EXPECT_EQ(c.other, IsSubProgramForOtherPlatform(renderer, c.platformText))
                << "device '" << c.deviceName << "' text '" << c.platformText << "' renderer " << renderer;
    }
    // A device with no names keeps only sub-programs without a platform text.
    gles.shaderApiNameCount = 0;
    EXPECT_TRUE(IsSubProgramForOtherPlatform(11, "gles3"));
    EXPECT_FALSE(IsSubProgramForOtherPlatform(11, nullptr));
    gles = saved;
}

// The refused binding leaves register 0 at -1 and its bit clear. The parse goes on, and normal,
// channel 1, still reaches attr3, register 15.
TEST(ShaderGrammar, SubProgramBindingsAreChecked)
{
    PassFixture fixture("Program \"vp\" { SubProgram { Bind \"unknown\" vertex Bind \"normal\" attr3 } }");
    ASSERT_NE(fixture.Pass(), nullptr) << FirstMessage(fixture.errors);
    const ParsedSubProgram& sub = *fixture.Pass()->programs[1]->subPrograms[0];
    EXPECT_EQ(sub.vertexChannels[0], -1);
    EXPECT_EQ(sub.vertexChannels[15], 1);
    EXPECT_EQ(sub.boundRegisterMask, 1u << 15);
    EXPECT_EQ(Messages(fixture.errors), (std::vector<Message>{{"Invalid channel binding (-1 to 0)", 0, false}}));
}

// No tree comes back from any of these texts, and the message has to carry the line where the
// parse stopped.
TEST(ShaderGrammar, TheFirstSyntaxErrorEndsTheParse)
{
    struct FailCase
    {
        const char* name;
        std::string text;
        Message message;
    };
    const FailCase cases[] = {
        {"a sub-shader without passes", "Shader \"T\" {\n SubShader { }\n Fallback \"X\" }",
         {"Parse error: syntax error", 2, false}},
        {"render state after a SetTexture", "Shader \"T\" { SubShader { Pass { SetTexture [_A]\n ZWrite Off } } }",
         {"Parse error: syntax error", 2, false}},
        {"a missing closing brace", "Shader \"T\" { SubShader { Pass { } }", {"Parse error: syntax error", 1, false}},
        {"text after the shader", "Shader \"T\" { SubShader { Pass { } } } x", {"Parse error: syntax error", 1, false}},
        {"an empty text", "", {"Parse error: syntax error", 1, false}},
        {"a texture property without its block reads Color as a name",
         "Shader \"T\" { Properties { _T (\"T\", 2D) = \"white\"\n _C (\"C\", Color) = (1,1,1,1) } SubShader { Pass { } } }",
         {"Parse error: syntax error", 2, false}},
        {"Bind after SetTexture in a sub-program",
         "Shader \"T\" { SubShader { Pass { Program \"vp\" { SubProgram { SetTexture [_A] 2D\n Bind \"vertex\" vertex } } } } }",
         {"Parse error: syntax error", 2, false}},
        {"CR-only line ends count lines", "Shader \"T\"\r{\rSubShader\r{\r}\r}", {"Parse error: syntax error", 5, false}},
        {"an unterminated string", "Shader \"T\" { SubShader { Pass { Name \"x } } }",
         {"Parse error: syntax error", 1, false}},
        {"an unterminated comment", "Shader \"T\" { SubShader { Pass { } } /* }",
         {"Parse error: Block comment not closed (EOF in comment)", 1, false}},
        {"#error and the parse goes on", "Shader \"T\" { SubShader {\n#error stop here\n } }",
         {"Parse error: syntax error", 3, false}},
    };
    for (const FailCase& c : cases)
    {
        Vantrel::ShaderErrors errors;
        EXPECT_EQ(Parse(c.text, errors), nullptr) << c.name;
        ASSERT_FALSE(errors.IsEmpty()) << c.name;
        const std::vector<Message> messages = Messages(errors);
        // Looks for the message among those reported instead of comparing the whole list, because
        // a text such as the one with #error may bring others.
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end())
            << c.name << ": " << testing::PrintToString(messages);
    }
}

// Unusual texts that have to give a tree: the kinds of line end, nested comments, and a #line
// number far beyond an integer's range. Messages are printed on failure but not compared.
TEST(ShaderGrammar, WellFormedOddities)
{
    const std::string cases[] = {
        // No final line end, CR-only and mixed line ends.
        "Shader \"T\" { SubShader { Pass { } } }",
        "Shader \"T\"\r{\rSubShader\r{\rPass\r{\r}\r}\r}\r",
        "Shader \"T\"\n\r{\r\nSubShader { Pass { } } }",
        // A huge line number and comments everywhere.
        "#line " + std::string(300, '7') + "\nShader /* a /* b */ */ \"T\" { // x\n SubShader { Pass { } } }",
        // A texture property with its empty block lets the next property parse.
        "Shader \"T\" { Properties { _T (\"T\", 2D) = \"white\" {}\n _C (\"C\", Color) = (1,1,1,1) } SubShader { Pass { } } }",
    };
    for (const std::string& text : cases)
    {
        Vantrel::ShaderErrors errors;
        EXPECT_NE(Parse(text, errors), nullptr) << text << ": " << FirstMessage(errors);
    }
}

// Each open Category takes room on the parser's stack. 6000 levels have to end in the parser's own
// error, while 1000 closed ones have to parse.
TEST(ShaderGrammar, NestingPastTheStackLimitIsRefused)
{
    std::string text = "Shader \"T\" { ";
    for (int i = 0; i < 6000; ++i)
        text += "Category { ";
    Vantrel::ShaderErrors errors;
    EXPECT_EQ(Parse(text, errors), nullptr);
    // The text also lacks its closing braces, but the limit is met first, so there is no syntax
    // error in the list.
    EXPECT_EQ(Messages(errors), (std::vector<Message>{{"Parse error: memory exhausted", 1, false}}));

    // Deep but within the limit: the scopes of every level are released.
    std::string deep = "Shader \"T\" { ";
    for (int i = 0; i < 1000; ++i)
        deep += "Category { ";
    deep += "SubShader { Pass { } }";
    for (int i = 0; i < 1000; ++i)
        deep += " }";
    deep += " }";
    Vantrel::ShaderErrors deepErrors;
    EXPECT_NE(Parse(deep, deepErrors), nullptr) << FirstMessage(deepErrors);
}

TEST(ShaderGrammar, AScannerFailureFailsThisShaderOnly)
{
    // The scanner cannot take a text longer than its int length: refused before any byte
    // is read, as a parse error instead of ending the process.
    const std::string text = "Shader";
    Vantrel::ShaderErrors errors;
    // The length is far larger than the six characters behind the pointer, so this call relies on
    // the refusal coming before any read.
    EXPECT_EQ(ParseShaderSource(text.data(), static_cast<size_t>(INT32_MAX), kKeepEveryPlatform, errors), nullptr);
    EXPECT_EQ(Messages(errors),
              (std::vector<Message>{{"Parse error: out of dynamic memory in yy_scan_bytes()", 1, false}}));

    Vantrel::ShaderErrors next;
    EXPECT_NE(Parse("Shader \"T\" { SubShader { Pass { } } }", next), nullptr) << "the next parse starts clean";
}

// Four threads parse the same text 50 times each, which makes 200. The text is just read, and each
// parse has its own errors, so what the threads share inside the parser are the tables for
// property names and tags.
TEST(ShaderGrammar, ParsesRunOnSeveralThreadsAtOnce)
{
    const std::string text = "Shader \"T\" { Properties { _C (\"C\", Color) = (1,1,1,1) } SubShader { Tags { \"Q\" = \"G\" } "
                             "Pass { Blend SrcAlpha One Program \"vp\" { SubProgram { \"code\" Vector 0 [_C] } } } } }";
    std::vector<std::thread> threads;
    std::atomic<int> parsed{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
            {
                Vantrel::ShaderErrors errors;
                auto shader = ParseShaderSource(text.data(), text.size(), kKeepEveryPlatform, errors);
                // Successes are counted in an atomic and compared once after the join, so one
                // failed parse on any thread lowers the total.
                if (shader != nullptr && errors.IsEmpty() && shader->subShaders.size() == 1)
                    ++parsed;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(parsed.load(), 200);
}
} // namespace
