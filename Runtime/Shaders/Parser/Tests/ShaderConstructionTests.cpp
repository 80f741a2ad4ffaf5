// Run-time shaders built from shader text: passes and their state, fallbacks, passes used
// from other shaders (real shader assets, found through the lookup hook), grab passes,
// sub-programs from the text and from binary program data.
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Shaders/Parser/ShaderConstruction.h"
#include "Runtime/Shaders/Parser/Tests/ShaderParserTestSupport.h"
#include "Runtime/Shaders/ShaderLanguageRuntime.h"

namespace
{
using namespace Vantrel;

// Vertex and fragment programs, so that a pass is usable.
const std::string kPrograms = " Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } ";

// The result of one build, which owns the shader. The destructor's body runs before the members
// are destroyed, so the shader goes while the parse tree and the errors still exist. The
// unique_ptr member rules out copies, so a shader cannot be destroyed twice through one.
struct Built
{
    ShaderErrors errors;
    std::unique_ptr<ParseTree::ParsedShader> parse;
    RuntimeShader* shader = nullptr;
    ~Built()
    {
        // Refused texts leave the pointer null.
        if (shader != nullptr)
            DestroyRuntimeShader(shader);
    }
};

// Installs the text parser and a lookup hook that answers from a map of named assets, and takes
// the hook down after each test. A test adds the shaders it refers to with AddAsset before it
// builds the text that uses them.
class ShaderConstructionTest : public shader_test::ShaderFixture
{
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        ShaderLanguageServices services;
        FillRuntimeShaderServices(services);
        // Set after the fill, so this parser stands whatever the fill put there.
        services.parseShader = &ParseShaderForAsset;
        SetShaderLanguageServices(services);
        ShaderLookupHooks hooks;
        hooks.findShader = [](const std::string& name, ShaderLookupContext&) -> Shader*
        {
            // Recorded before the search, so a name that is not found shows up in the list too.
            Names().push_back(name);
            auto found = Assets().find(name);
            return found != Assets().end() ? found->second : nullptr;
        };
        SetShaderLookupHooks(hooks);
    }
    void TearDown() override
    {
        // The hook reads the two static containers, so it is replaced before they are emptied. The
        // map holds plain pointers and deletes nothing; emptying it keeps them from reaching the
        // next test.
        SetShaderLookupHooks(ShaderLookupHooks());
        Assets().clear();
        Names().clear();
        ShaderFixture::TearDown();
    }

    static std::map<std::string, Shader*>& Assets()
    {
        // A static inside the function lets the hook, a lambda without captures, reach the map. It
        // also outlives each test, which is why TearDown clears it.
        static std::map<std::string, Shader*> s_Assets;
        return s_Assets;
    }
    // Every name the lookup was asked for.
    static std::vector<std::string>& Names()
    {
        static std::vector<std::string> s_Names;
        return s_Names;
    }

    // A shader asset made from text and findable by its name.
    Shader* AddAsset(const std::string& name, const std::string& text)
    {
        Shader* shader = shader_test::NewShader(text);
        Assets()[name] = shader;
        return shader;
    }

    // Builds for the Metal renderer and leaves shader, parse tree and messages in the caller's
    // object. The sub-programs in kPrograms name no platform, so the choice of renderer does not
    // filter them out.
    void Build(Built& built, const std::string& text, const ShaderBuildTarget& target = ShaderBuildTarget())
    {
        std::vector<int32_t> references;
        ShaderLookupContext lookup;
        // Points at a local list, so the lookup context is good for this call alone.
        lookup.references = &references;
        built.shader = CreateShaderFromSource(text.data(), text.size(), lookup, &built.parse, built.errors,
                                              kGfxRendererMetal, target);
    }
};

// One sub-shader with four passes: the first checks how state, tags and programs arrive, the other
// three differ just in their light mode and Offset, to show when the offset is dropped.
TEST_F(ShaderConstructionTest, PassesCarryTheirRenderStateTagsAndPrograms)
{
    Built built;
    Build(built, "Shader \"T\" { Properties { _Color (\"C\", Color) = (1, 0, 0, 1) _Gloss (\"G\", Range (0, 1)) = 0.5 "
                 "_Tex (\"T\", 2D) = \"white\" {} }\n"
                 "SubShader { Tags { \"RenderType\" = \"Opaque\" } LOD 300\n"
                 " Pass { Name \"lit\" Lighting On Blend SrcAlpha OneMinusSrcAlpha ZTest [_ZT]\n"
                 "        Stencil { Ref [_Ref] Comp Equal } " + kPrograms + "}\n"
                 " Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 1 " + kPrograms + "}\n"
                 " Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Offset [_F], 1 " + kPrograms + "}\n"
                 " Pass { Offset 1, 1 " + kPrograms + "}\n"
                 "} }");
    ASSERT_NE(built.shader, nullptr) << FirstMessage(built.errors);
    ASSERT_NE(built.parse, nullptr);
    ASSERT_EQ(built.shader->GetSubShaderCount(), 1);
    const SubShader& subShader = built.shader->GetSubShader(0);
    EXPECT_EQ(subShader.lod, 300);
    EXPECT_EQ(subShader.tags.at(GetShaderTagID("RenderType")), GetShaderTagID("Opaque"));
    ASSERT_EQ(subShader.GetPassCount(), 4);

    const Pass& lit = *subShader.GetPass(0);
    // The text says "lit"; pass names are stored in upper case.
    EXPECT_EQ(lit.name, "LIT");
    EXPECT_EQ(lit.tags.at(kShaderTagLightMode), kShaderTagVertex) << "lighting without a light mode is vertex-lit";
    EXPECT_TRUE(lit.state.blend[PassState::kBlendSrc].IsLiteral(5));
    // One Blend pair without a comma sets the alpha factors too, so the destination alpha is 10,
    // the value of OneMinusSrcAlpha.
    EXPECT_TRUE(lit.state.blend[PassState::kBlendDstAlpha].IsLiteral(10));
    // State given as a bracketed property keeps the property's index in place of a literal.
    EXPECT_EQ(lit.state.depth[PassState::kDepthCompare].name, GetPropertyNameID("_ZT").index);
    EXPECT_EQ(lit.state.stencilRef.name, GetPropertyNameID("_Ref").index);
    EXPECT_TRUE(lit.state.stencil[PassState::kStencilBothCompare].IsLiteral(3));
    // The properties that the state reads are gathered in the pass's property set, here the one
    // behind the stencil reference.
    EXPECT_NE(std::find(lit.propertySet.begin(), lit.propertySet.end(), GetPropertyNameID("_Ref").index),
              lit.propertySet.end());
    const Program* vertex = lit.state.GetProgram(PassState::kSlotVertex);
    ASSERT_NE(vertex, nullptr);
    ASSERT_EQ(vertex->GetSubProgramCount(), 1);
    // The code is the single byte "v", with no terminator counted.
    EXPECT_EQ(vertex->GetSubProgram(0)->GetCodeSize(), 1u);
    EXPECT_NE(lit.state.GetProgram(PassState::kSlotFragment), nullptr);

    // A shadow caster's literal 'Offset 1, 1' gives way to the shadow bias; a property
    // offset, or another pass, keeps it.
    EXPECT_TRUE(subShader.GetPass(1)->state.raster[PassState::kRasterDepthBias].IsLiteral(0));
    EXPECT_TRUE(subShader.GetPass(1)->state.raster[PassState::kRasterSlopeDepthBias].IsLiteral(0));
    // Offset's first number is the slope bias and its second the constant bias. With a property as
    // the first, the literal 1 of the second is kept as well.
    EXPECT_EQ(subShader.GetPass(2)->state.raster[PassState::kRasterSlopeDepthBias].name, GetPropertyNameID("_F").index);
    EXPECT_TRUE(subShader.GetPass(2)->state.raster[PassState::kRasterDepthBias].IsLiteral(1));
    EXPECT_TRUE(subShader.GetPass(3)->state.raster[PassState::kRasterDepthBias].IsLiteral(1));

    const ShaderPropertySheet* defaults = built.shader->defaultProperties;
    ASSERT_NE(defaults, nullptr);
    // The Find calls give a position in the sheet, so zero is a hit and a negative result a miss.
    EXPECT_GE(defaults->FindFloat(GetPropertyNameID("_Gloss")), 0);
    EXPECT_GE(defaults->FindVector(GetPropertyNameID("_Color")), 0);
    EXPECT_GE(defaults->FindTexture(GetPropertyNameID("_Tex")), 0);
    EXPECT_TRUE(built.errors.IsEmpty()) << FirstMessage(built.errors);
}

// Each case gives a text, the number of sub-shaders that survive and the complete list of
// messages. A case that is meant to be quiet lists none, so an unexpected message fails it.
TEST_F(ShaderConstructionTest, OutcomesAndMessages)
{
    struct OutcomeCase
    {
        const char* name;
        std::string text;
        int32_t subShaders; // -1: no shader
        std::vector<Message> messages;
    };
    // A usable pass, so that a sub-shader made of it survives and the counts below show which
    // others were dropped.
    const std::string pass = "Pass {" + kPrograms + "}";
    const OutcomeCase cases[] = {
        {"a fallback to itself is refused", "Shader \"T\" { SubShader { " + pass + " } Fallback \"T\" }", 1,
         {{"can't fallback to the same shader name 'T'", 0, true}}},
        {"a use pass without a shader part drops its sub-shader",
         "Shader \"T\" { SubShader { UsePass \"Diffuse\" } SubShader { " + pass + " } }", 1,
         {{"UsePass: unable to separate shader/passname part in 'Diffuse'", -1, false}}},
        {"a use pass starting with '/' too", "Shader \"T\" { SubShader { UsePass \"/BASE\" " + pass + " } SubShader { " + pass + " } }", 1,
         {{"UsePass: unable to separate shader/passname part in '/BASE'", -1, false}}},
        {"a use pass of a missing shader drops its sub-shader quietly",
         "Shader \"T\" { SubShader { UsePass \"Missing/BASE\" } SubShader { " + pass + " } }", 1, {}},
        {"nothing left: the not-supported warning",
         "Shader \"T\" { SubShader { UsePass \"Missing/BASE\" } }", -1,
         {{"Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)", -1, true}}},
        {"nothing left with Fallback Off: no warning",
         "Shader \"T\" { SubShader { UsePass \"Missing/BASE\" } Fallback Off }", -1, {}},
        {"an error in the text refuses the shader", "Shader \"T\" { SubShader { " + pass + " }\n#error no\n}", -1,
         {{"no", 2, false}}},
        {"a failed parse", "Shader \"T\" { SubShader { } }", -1, {{"Parse error: syntax error", 1, false}}},
    };
    for (const OutcomeCase& c : cases)
    {
        Built built;
        Build(built, c.text);
        // The null case is split off before the count is read, and the failure it adds does not
        // stop the remaining cases.
        if (c.subShaders < 0)
            EXPECT_EQ(built.shader, nullptr) << c.name;
        else if (built.shader == nullptr)
            ADD_FAILURE() << c.name << ": " << FirstMessage(built.errors);
        else
            EXPECT_EQ(built.shader->GetSubShaderCount(), c.subShaders) << c.name;
        EXPECT_EQ(Messages(built.errors), c.messages) << c.name;
    }
}

// A used pass is the other shader's own object with one more reference, not a copy. The test then
// covers a pass name that does not match and a shader name that is too long.
TEST_F(ShaderConstructionTest, UsePassesShareThePassesOfOtherShaders)
{
    Shader* other = AddAsset("A/B", "Shader \"A/B\" { SubShader { Pass { Name \"C\" ZWrite Off " + kPrograms + "} } }");
    ASSERT_TRUE(other->IsSupported());
    // Kept to compare addresses with the pass the new shader ends up holding.
    const Pass* shared = AsRuntimeShader(other->GetParsedShader())->GetSubShader(0).GetPass(0);

    Built found;
    Build(found, "Shader \"T\" { SubShader { UsePass \"A/B/C\" Pass {" + kPrograms + "} } }");
    ASSERT_NE(found.shader, nullptr) << FirstMessage(found.errors);
    ASSERT_EQ(found.shader->GetSubShader(0).GetPassCount(), 2);
    EXPECT_EQ(found.shader->GetSubShader(0).GetPass(0), shared);
    // One reference is the asset's and one the new shader's. Without the second, destroying either
    // shader would take the pass away from the other.
    EXPECT_EQ(shared->refCount.load(), 2);
    EXPECT_EQ(Names(), std::vector<std::string>{"A/B"}) << "split at the last '/'";

    // Pass names were upper-cased by the parser and are compared exactly.
    Built lower;
    Build(lower, "Shader \"T\" { SubShader { UsePass \"A/B/c\" } SubShader { Pass {" + kPrograms + "} } }");
    ASSERT_NE(lower.shader, nullptr);
    EXPECT_EQ(lower.shader->GetSubShaderCount(), 1);
    // The empty name shows that the surviving sub-shader is the second one; the first was dropped
    // because "c" is not "C".
    EXPECT_EQ(lower.shader->GetSubShader(0).GetPass(0)->name, "");

    // A shader name longer than 255 characters is cut to 255 for the lookup.
    Names().clear();
    // The lookups of the two builds above are cleared first, so the list holds this build's single
    // request: 300 letters asked for, 255 received.
    Built longName;
    Build(longName, "Shader \"T\" { SubShader { UsePass \"" + std::string(300, 'n') + "/C\" } SubShader { Pass {" +
                        kPrograms + "} } }");
    ASSERT_EQ(Names().size(), 1u);
    EXPECT_EQ(Names()[0], std::string(255, 'n'));
}

// The parse records are filled in by hand, so this covers the conversion to a pass without the
// parser.
TEST_F(ShaderConstructionTest, GrabPassesTakeTheirTextureName)
{
    ParseTree::ParserGrabPass parse;
    parse.name = "GRAB";
    parse.textureName = "_Behind";
    parse.tags[GetShaderTagID("Queue")] = GetShaderTagID("Transparent");
    Pass* pass = CreateGrabPassFromParse(parse);
    EXPECT_EQ(pass->type, Pass::kTypeGrab);
    EXPECT_EQ(pass->name, "GRAB");
    EXPECT_EQ(pass->grabTextureName, GetPropertyNameID("_Behind"));
    EXPECT_EQ(pass->tags, parse.tags);
    // Passes are counted references and the creating call hands one to the caller, who has to give
    // it back.
    pass->Release();

    ParseTree::ParserGrabPass unnamed;
    Pass* fallback = CreateGrabPassFromParse(unnamed);
    EXPECT_EQ(fallback->grabTextureName.index, -1) << "the default grab texture";
    fallback->Release();
}

// One entry of binary program data: type 5, the code, a channel binding to target.
std::vector<uint8_t> ProgramEntry(const std::string& code, int32_t target)
{
    std::vector<uint8_t> bytes;
    auto word = [&bytes](uint32_t value)
    {
        // The word is appended by growing the buffer and copying its bytes, which needs no
        // alignment of the position.
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &value, 4);
    };
    word(kGpuProgramDataMagic);
    word(5);
    word(0);
    word(0);
    word(0);
    word(0); // keywords
    // The length is that of the code alone; the padding after it is not counted.
    word(static_cast<uint32_t>(code.size()));
    bytes.insert(bytes.end(), code.begin(), code.end());
    // Fills up to the next multiple of four. Seven words make 28 bytes, "binary" brings that to
    // 34, and two zero bytes follow to reach 36.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    word(1); // source mask
    // One binding follows: channel 0 as its source, then the target given by the caller.
    word(1); // bindings
    word(0);
    word(static_cast<uint32_t>(target));
    word(0); // constant buffers
    word(0); // resources
    return bytes;
}

// Four sub-programs take the four ways to get their code: a good entry, an entry that fails to
// load, an index with no entry, and no index at all. The last three end up with their own text.
TEST_F(ShaderConstructionTest, SubProgramsFromBinaryDataOrTheirText)
{
    // Entry 0 is good; entry 1 binds a component past the 28 there are.
    const std::vector<std::vector<uint8_t>> entries = {ProgramEntry("binary", 2), ProgramEntry("corrupt", 40)};
    ShaderBuildTarget target;
    // Hands out pointers into the entries without copying, so the list has to outlive the build.
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    target.readEntry = [&entries](int32_t index, const uint8_t*& data, uint32_t& size)
    {
        if (index < 0 || static_cast<size_t>(index) >= entries.size())
            return false;
        data = entries[static_cast<size_t>(index)].data();
        size = static_cast<uint32_t>(entries[static_cast<size_t>(index)].size());
        return true;
    };
    // Created before the build so that the lines logged by it are there to compare at the end.
    LogCapture log;
    Built built;
    Build(built,
          "Shader \"T\" { SubShader { Pass { Program \"vp\" {\n"
          " SubProgram { \"text a\" GpuProgramIndex 0 } SubProgram { \"text b\" GpuProgramIndex 1 }\n"
          " SubProgram { \"text c\" GpuProgramIndex 9 } SubProgram { \"text d\" Bind \"normal\" attr1 } }\n"
          " Program \"fp\" { SubProgram { \"f\" } } } } }",
          target);
    ASSERT_NE(built.shader, nullptr) << FirstMessage(built.errors);
    const Program* vertex = built.shader->GetSubShader(0).GetPass(0)->state.GetProgram(PassState::kSlotVertex);
    ASSERT_NE(vertex, nullptr);
    ASSERT_EQ(vertex->GetSubProgramCount(), 4);
    struct Expected
    {
        int32_t type;
        std::string code;
        int8_t component;  // the channel bound to this component
        int32_t boundComponent;
    };
    // The binary entry has type 5 and binds channel 0 to component 2. The others have type 0, as
    // text does. The sub-programs b and c write no Bind, yet component 0 is still expected to take
    // channel 0. For d, normal is channel 1 and attr1 is component 13.
    const Expected expected[] = {{5, "binary", 0, 2}, {0, "text b", 0, 0}, {0, "text c", 0, 0}, {0, "text d", 1, 13}};
    for (int32_t i = 0; i < 4; ++i)
    {
        const SubProgram& sub = *vertex->GetSubProgram(i);
        EXPECT_EQ(sub.GetGpuProgramType(), expected[i].type) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sub.GetCode()), sub.GetCodeSize()), expected[i].code) << i;
        EXPECT_EQ(sub.GetChannelBindings().channels[expected[i].boundComponent], expected[i].component) << i;
    }
    // Two lines, in sub-program order: entry 1 was read but refused, index 9 was not found. The
    // one without an index logs nothing.
    EXPECT_EQ(LogCapture::Errors(), (std::vector<std::string>{
                                        "Failed to load GpuProgram from binary shader data in '<unknown shader>'.",
                                        "Failed to find expected binary shader data in '<unknown shader>'."}));
}
} // namespace
