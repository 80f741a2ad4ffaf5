#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"

// The parse tree of one shader text: plain records that the grammar's actions fill and
// that construction turns into the run-time shader. They live in their own namespace
// because the run-time records of the language seam (Vantrel::ParsedShader, Pass,
// SubShader) already own those names.
namespace Vantrel
{
namespace ParseTree
{
// A render-state value: a literal (name -1) or a material property read at draw time
// (value 0, name the property's id).
struct PropertyValue
{
    float value;
    int32_t name;
};
inline PropertyValue LiteralValue(float value)
{
    return PropertyValue{value, -1};
}

// A colour as stored in a state scope or a texture stage: four values and, when the whole
// colour is one property, that property's id.
struct ColorValue
{
    std::array<PropertyValue, 4> components;
    int32_t name;
};

// Which source channel feeds each of the 28 vertex components, and which are in use.
struct ChannelBindingSet
{
    static constexpr int kComponentCount = 28;
    std::array<int32_t, kComponentCount> source;
    uint32_t boundMask = 0;
    uint32_t sourceMask = 0;
    ChannelBindingSet() { source.fill(-1); }
};

// One "SetTexture" of a pass.
struct TextureStage
{
    int32_t textureName = -1;
    int32_t colorCombiner = 0x01010000;
    int32_t alphaCombiner = 0x01050004;
    ColorValue constantColor = {{LiteralValue(0), LiteralValue(0), LiteralValue(0), LiteralValue(0)}, -1};
    bool hasConstantColor = false;
    bool usesLightmapMatrix = false;
};

// Sub-programs are the same record the binary program reader fills.
using ParsedSubProgram = ParsedGpuProgram;
struct SubProgramDeleter
{
    void operator()(ParsedSubProgram* program) const { DestroyParsedGpuProgram(program); }
};
using SubProgramPtr = std::unique_ptr<ParsedSubProgram, SubProgramDeleter>;
// A new empty sub-program (label Shader, no program index, nothing bound).
SubProgramPtr MakeParsedSubProgram();

// One "Program" block: its sub-programs in source order.
struct ParsedProgram
{
    std::vector<SubProgramPtr> subPrograms;
};

enum ProgramSlot : int32_t
{
    kProgramSlotCount = 6, // slot 0 is never filled by the text
};

// Render state inherited through Category, SubShader and Pass; the root scope holds the
// defaults below.
struct ParserStateScope
{
    std::string name;
    PropertyValue depthTest = LiteralValue(4);
    PropertyValue depthWrite = LiteralValue(1);
    int32_t alphaTestFunction = 0;
    PropertyValue alphaTestReference = LiteralValue(0);
    PropertyValue shininess = LiteralValue(0);
    PropertyValue cullMode = LiteralValue(2);
    PropertyValue offsetFactor = LiteralValue(0);
    PropertyValue offsetUnits = LiteralValue(0);
    bool lighting = false;
    PropertyValue alphaToMask = LiteralValue(0);
    PropertyValue blendSourceColor = LiteralValue(1);
    PropertyValue blendDestinationColor = LiteralValue(0);
    PropertyValue blendSourceAlpha = LiteralValue(1);
    PropertyValue blendDestinationAlpha = LiteralValue(0);
    PropertyValue blendOperationColor = LiteralValue(0);
    PropertyValue blendOperationAlpha = LiteralValue(0);
    PropertyValue colorMask = LiteralValue(15);
    // Alpha 1.1, not 1: tells an unset fixed colour from a written one.
    ColorValue fixedColor = {{LiteralValue(0), LiteralValue(0), LiteralValue(0), LiteralValue(1.1f)}, -1};
    ColorValue materialDiffuse = OpaqueBlack();
    ColorValue materialAmbient = OpaqueBlack();
    ColorValue materialSpecular = OpaqueBlack();
    ColorValue materialEmission = OpaqueBlack();
    bool separateSpecular = false;
    // Stencil operations and compare: [0] both faces, [1] front, [2] back.
    struct StencilFace
    {
        PropertyValue pass = LiteralValue(0);
        PropertyValue fail = LiteralValue(0);
        PropertyValue depthFail = LiteralValue(0);
        PropertyValue compare = LiteralValue(8);
    };
    std::array<StencilFace, 3> stencil;
    PropertyValue stencilReadMask = LiteralValue(255);
    PropertyValue stencilWriteMask = LiteralValue(255);
    PropertyValue stencilReference = LiteralValue(0);
    PropertyValue fogStart = LiteralValue(0);
    PropertyValue fogEnd = LiteralValue(0);
    PropertyValue fogDensity = LiteralValue(0);
    ColorValue fogColor = OpaqueBlack();
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    int32_t colorMaterial = 0;
    ChannelBindingSet channels;
    ShaderTagMap tags;
    int32_t lod = 0;

    static ColorValue OpaqueBlack()
    {
        return ColorValue{{LiteralValue(0), LiteralValue(0), LiteralValue(0), LiteralValue(1)}, -1};
    }
    // The root scope: the defaults above with the fog values read from the built-in
    // fog properties.
    static ParserStateScope MakeRoot();
};

enum ParserPassKind : int32_t
{
    kParserPassNormal = 0,
    kParserPassUse = 1,
    kParserPassGrab = 2,
};

struct ParserBasePass
{
    explicit ParserBasePass(ParserPassKind passKind) : kind(passKind) {}
    ParserBasePass(const ParserBasePass&) = delete;
    ParserBasePass& operator=(const ParserBasePass&) = delete;
    virtual ~ParserBasePass() = default;
    ParserPassKind kind;
};

struct ParserPass final : ParserBasePass
{
    ParserPass() : ParserBasePass(kParserPassNormal) {}
    // The scope as it stood at the pass's closing brace (name, state, tags, LOD).
    ParserStateScope state;
    std::vector<TextureStage> textureStages;
    // 1 "vp", 2 "fp", 3 "gp", 4 "hp", 5 "dp".
    std::array<std::unique_ptr<ParsedProgram>, kProgramSlotCount> programs;
};

struct ParserUsePass final : ParserBasePass
{
    ParserUsePass() : ParserBasePass(kParserPassUse) {}
    // "shader/pass".
    std::string passName;
};

struct ParserGrabPass final : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kParserPassGrab) {}
    std::string name; // upper-cased
    std::string textureName; // empty: the default grab texture
    ShaderTagMap tags;
};

struct ParsedSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    ShaderTagMap tags;
    int32_t lod = 0;
};

enum ParsedPropertyType : int32_t
{
    kParsedPropertyColor = 0,
    kParsedPropertyVector = 1,
    kParsedPropertyFloat = 2,
    kParsedPropertyRange = 3,
    kParsedPropertyTexture = 4,
};

enum ParsedPropertyFlags : int32_t
{
    kPropertyHideInInspector = 1 << 0,
    kPropertyPerRendererData = 1 << 1,
    kPropertyNoScaleOffset = 1 << 2,
    kPropertyNormal = 1 << 3,
    kPropertyHDR = 1 << 4,
    kPropertyGamma = 1 << 5,
};

struct ParsedProperty
{
    std::string name;
    std::string description;
    std::vector<std::string> unknownAttributes;
    int32_t type = kParsedPropertyColor;
    int32_t flags = 0;
    // Colour or vector; a float uses [0]; a range holds default, minimum, maximum.
    std::array<float, 4> defaultValue = {0, 0, 0, 0};
    std::string defaultTextureName;
    int32_t textureDimension = 5;
};

struct ParsedShader
{
    std::vector<ParsedProperty> properties;
    std::vector<std::unique_ptr<ParsedSubShader>> subShaders;
    std::string name;
    std::string customEditor;
    std::string fallback;
    // (dependency name, shader name).
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};

// The attribute flag of a bracketed property attribute (any case); 0 when it is none of them.
int32_t PropertyAttributeFlag(const char* name);
// A binding source channel by name (any case): VERTEX 0, NORMAL 1, COLOR 2, TEXCOORD 3,
// TEXCOORD1..3 4..6, TANGENT 7; -1 otherwise.
int32_t ShaderChannelFromName(const char* name);
// Whether a BindChannels pair is allowed (the source channel can feed that component).
bool IsValidChannelBinding(int32_t source, int32_t target);
} // namespace ParseTree
} // namespace Vantrel
