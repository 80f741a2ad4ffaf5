/*
 * Carries out the grammar's productions: each action writes what was just read into the
 * ShaderParseContext, which holds the half-built property, pass list, program slots and
 * sub-program between calls. Render state lives on a stack of scopes, where a nested block starts
 * as a copy of the scope around it and its end either stores that copy in a pass or copies chosen
 * fields down. Begin and End actions must therefore come in pairs, innermost first, as End calls
 * move finished objects into their parent and pop the scope. Small helpers turn names and numbers
 * of the text into indices, flags and masks, and refuse or clamp what does not fit.
 */
#include "Runtime/Shaders/Parser/ShaderParseActions.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/ShaderKeywords.h"

namespace Vantrel
{
namespace ParseTree
{
// ---- Records ---------------------------------------------------------------------------

SubProgramPtr MakeParsedSubProgram()
{
    // The same allocation the binary reader makes, so one deleter frees both.
    SubProgramPtr program(TALVO_NEW(ParsedSubProgram, kMemShader)());
    // Room for a typical parameter count, to save regrowth while parameters are added one at a
    // time; larger programs still grow past it.
    program->globalValues.reserve(8);
    program->globalMatrices.reserve(4);
    program->textures.reserve(4);
    return program;
}

// The bottom of the scope stack. Fog values start as references to the talvo_ properties instead
// of literals, so a text that sets no fog still takes them from there.
ParserStateScope ParserStateScope::MakeRoot()
{
    ParserStateScope root;
    root.fogStart = PropertyReference("talvo_FogStart");
    root.fogEnd = PropertyReference("talvo_FogEnd");
    root.fogDensity = PropertyReference("talvo_FogDensity");
    root.fogColor = StoredColor(BracketedColor("talvo_FogColor"));
    return root;
}

// A known name gives the bit at its place in the table, compared without case: "normal" stands at
// index 3 and gives 8. Reordering the table therefore changes the flag values. A result of 0 means
// the name is unknown, and AddPropertyAttribute then keeps its text.
int32_t PropertyAttributeFlag(const char* name)
{
    static const char* const kAttributes[] = {"HideInInspector", "PerRendererData", "NoScaleOffset",
                                              "Normal", "HDR", "Gamma"};
    for (int i = 0; i < 6; ++i)
    {
        if (strcasecmp(name, kAttributes[i]) == 0)
            return 1 << i;
    }
    // "sRGB" is a second spelling for the gamma flag, kept out of the table because it has no bit
    // of its own.
    return strcasecmp(name, "sRGB") == 0 ? kPropertyGamma : 0;
}

// The position in the table is the channel number that IsValidChannelBinding and the source masks
// work with, so the order is fixed: "TexCoord1" gives 4, "tangent" gives 7, and an unknown name
// gives -1.
int32_t ShaderChannelFromName(const char* name)
{
    static const char* const kChannels[] = {"VERTEX",    "NORMAL",    "COLOR",     "TEXCOORD",
                                            "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT"};
    for (int i = 0; i < 8; ++i)
    {
        if (strcasecmp(name, kChannels[i]) == 0)
            return i;
    }
    return -1;
}

// Fixed pairs for the first three channels, where NORMAL and COLOR cross over: source 1 goes to
// target 2 and source 2 to target 1. Sources 3 to 7 may go to any of targets 3 to 11, so TEXCOORD1
// (4) to 5 is accepted while COLOR (2) to 2 is refused.
bool IsValidChannelBinding(int32_t source, int32_t target)
{
    // A name that matched no channel has no bit to set: never accepted.
    if (source < 0 || source > 7 || target < 0 || target >= ChannelBindingSet::kComponentCount)
        return false;
    // Targets from 12 up take any valid source. The range test above must come first, as both
    // numbers are later used as shift counts.
    if (target >= 12)
        return true;
    return (source == 0 && target == 0) || (source == 1 && target == 2) || (source == 2 && target == 1) ||
           (source >= 3 && target >= 3 && target <= 11);
}

// ---- Context -----------------------------------------------------------------------------

TempStrings::~TempStrings()
{
    // All copies are freed together here, so a pointer returned by Copy must not be used after
    // this object is gone.
    for (Block& block : m_Blocks)
        TALVO_FREE(kMemShader, block.data);
}

// Returns a terminated copy of length bytes, or null when memory runs out. The text itself needs
// no terminator. Earlier copies stay where they are when m_Blocks grows, because only the block
// records move, not the memory they point to.
char* TempStrings::Copy(const char* text, size_t length)
{
    const size_t needed = length + 1;
    // A length of SIZE_MAX wraps needed round to 0, which would otherwise pass as a tiny request.
    if (needed == 0)
        return nullptr;
    char* copy = nullptr;
    if (needed > kBlockSize)
    {
        // A text of its own block goes in front, so the current block keeps its room.
        copy = static_cast<char*>(TALVO_MALLOC_NULL(kMemShader, needed));
        if (copy == nullptr)
            return nullptr;
        // Entered with used equal to size, so it has no room left. Should it be the sole block,
        // the next short text finds 0 bytes free and starts a normal block.
        m_Blocks.insert(m_Blocks.begin(), Block{copy, needed, needed});
    }
    else
    {
        if (m_Blocks.empty() || m_Blocks.back().size - m_Blocks.back().used < needed)
        {
            char* data = static_cast<char*>(TALVO_MALLOC_NULL(kMemShader, kBlockSize));
            if (data == nullptr)
                return nullptr;
            m_Blocks.push_back(Block{data, kBlockSize, 0});
        }
        Block& block = m_Blocks.back();
        copy = block.data + block.used;
        block.used += needed;
    }
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

void ShaderParseContext::AdvanceLines(int64_t count)
{
    // Held at the largest line instead of wrapping after a huge #line.
    const int64_t next = static_cast<int64_t>(line) + count;
    line = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
}

void ShaderParseContext::ReportParseError(const char* message)
{
    errors.AddError(std::string("Parse error: ") + message, line, false);
}

void ShaderParseContext::AddError(const std::string& message, int32_t atLine)
{
    errors.AddError(message, atLine, false);
}

void ShaderParseContext::AddWarning(const std::string& message)
{
    // The last argument tells a warning (true) from an error (false).
    errors.AddError(message, line, true);
}

// ---- Values ------------------------------------------------------------------------------

int32_t IntegerPart(float number)
{
    // The range tests come before the cast because converting NaN or an out-of-range float to
    // int32 is undefined behaviour.
    if (std::isnan(number))
        return 0;
    // As a float this constant is 2147483648, the first value that does not fit; the largest float
    // below it, 2147483520, converts normally. The cast drops the fraction, so -2.7 gives -2.
    if (number >= 2147483647.0f)
        return INT32_MAX;
    if (number <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(number);
}

int32_t ProgramIndex(float number)
{
    // NaN fails the comparison too and gives 0.
    return number > 0 ? IntegerPart(number) : 0;
}

std::string UpperCase(const char* text)
{
    std::string upper(text);
    for (char& c : upper)
    {
        // Only ASCII letters change, whatever the locale; other bytes, such as those of UTF-8
        // text, pass through.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

PropertyValue PropertyReference(const char* name)
{
    return PropertyValue{0, GetPropertyNameID(name).index};
}

ColorLiteral MakeColor(PropertyValue r, PropertyValue g, PropertyValue b, PropertyValue a)
{
    return ColorLiteral{nullptr, {r, g, b, a}, -1};
}

ColorLiteral BracketedColor(const char* name)
{
    const PropertyValue none{0, -1};
    // Keeps the caller's pointer, not a copy, so the literal must not outlive the temporary text.
    // StoredColor drops that pointer and keeps the property index, which makes its result fit for
    // scopes and stages that live longer.
    return ColorLiteral{name, {none, none, none, none}, GetPropertyNameID(name).index};
}

ColorValue StoredColor(const ColorLiteral& color)
{
    return ColorValue{{color.components[0], color.components[1], color.components[2], color.components[3]},
                      color.name};
}

// ---- Structure ---------------------------------------------------------------------------

void SetShaderName(ShaderParseContext& context, const char* name)
{
    context.shader->name = name;
}

void BeginSubShader(ShaderParseContext& context)
{
    // The sub-shader gets its own scope, so its tags, LOD and state do not reach the next
    // sub-shader.
    context.PushScope();
    context.passes.clear();
}

void EndSubShader(ShaderParseContext& context)
{
    auto subShader = std::make_unique<ParsedSubShader>();
    // Tags and LOD are read from the sub-shader's scope, so this must happen before PopScope
    // removes it.
    subShader->tags = context.Scope().tags;
    subShader->lod = context.Scope().lod;
    subShader->passes = std::move(context.passes);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before the next
    // sub-shader collects passes.
    context.passes.clear();
    context.PopScope();
    context.shader->subShaders.push_back(std::move(subShader));
}

void BeginPass(ShaderParseContext& context)
{
    context.PushScope();
    // Empties the slots so that a program of an earlier pass neither ends up in this one nor makes
    // EndProgram report a duplicate.
    for (auto& program : context.programs)
        program.reset();
}

void EndPass(ShaderParseContext& context)
{
    auto pass = std::make_unique<ParserPass>();
    // The pass takes the whole scope: state inherited from the sub-shader plus what the pass
    // changed. It has to be copied before PopScope.
    pass->state = context.Scope();
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
        pass->programs[slot] = std::move(context.programs[slot]);
    pass->textureStages = std::move(context.textureStages);
    context.textureStages.clear();
    context.PopScope();
    context.passes.push_back(std::move(pass));
}

void AddUsePass(ShaderParseContext& context, const char* name)
{
    auto pass = std::make_unique<ParserUsePass>();
    pass->passName = name;
    // Shares the list with ordinary passes, which keeps the order of the text. No scope is pushed,
    // since only the name is stored.
    context.passes.push_back(std::move(pass));
}

void MergeTags(ShaderTagMap& into, const ShaderTagMap& from)
{
    for (const auto& [tag, value] : from)
        into.emplace(tag, value);
}

// ---- Properties --------------------------------------------------------------------------

void BeginProperty(ShaderParseContext& context)
{
    context.property = ParsedProperty();
}

void AddPropertyAttribute(ShaderParseContext& context, const char* attribute)
{
    const int32_t flag = PropertyAttributeFlag(attribute);
    // Flags of several attributes add up. Unknown attributes are kept as text in their order and
    // are not an error.
    if (flag != 0)
        context.property.flags |= flag;
    else
        context.property.unknownAttributes.emplace_back(attribute);
}

void SetPropertyDefault(ShaderParseContext& context, ParsedPropertyType type, const float* values)
{
    context.property.type = type;
    // Exactly four floats are read, whatever the type, so values must point to at least four.
    for (int i = 0; i < 4; ++i)
        context.property.defaultValue[i] = values[i];
}

void SetTextureDefault(ShaderParseContext& context, int32_t dimension, const char* textureName)
{
    context.property.type = kParsedPropertyTexture;
    context.property.textureDimension = dimension;
    context.property.defaultTextureName = textureName;
}

void AddProperty(ShaderParseContext& context, const char* name, const char* description)
{
    context.property.name = name;
    context.property.description = description;
    // Attributes and default were already gathered in context.property; name and description
    // complete it. The reset below keeps its flags and attributes from reaching the next property.
    context.shader->properties.push_back(std::move(context.property));
    context.property = ParsedProperty();
}

void WarnTextureMatrix(ShaderParseContext& context, const char* name)
{
    context.AddWarning(FormatString("Fixed function texture matrix '%s' used; they don't do anything now", name).c_str());
}

// ---- State blocks ------------------------------------------------------------------------

void AddChannelBinding(ShaderParseContext& context, const char* sourceName, int32_t target)
{
    const int32_t source = ShaderChannelFromName(sourceName);
    if (!IsValidChannelBinding(source, target))
    {
        context.AddError(FormatString("Invalid channel binding (%d to %d)", source, target).c_str(), 0);
        return;
    }
    ChannelBindingSet& list = context.bindList;
    // COLOR to target 1 stores source[1] = 2, sets bit 1 of boundMask and bit 2 of sourceMask. A
    // later binding of the same target replaces its source.
    list.source[static_cast<size_t>(target)] = source;
    list.boundMask |= 1u << target;
    list.sourceMask |= 1u << source;
}

void MergeChannelBindings(ShaderParseContext& context)
{
    ChannelBindingSet& scope = context.Scope().channels;
    const ChannelBindingSet& list = context.bindList;
    for (int target = 0; target < ChannelBindingSet::kComponentCount; ++target)
    {
        // Targets the list does not bind keep what the scope inherited.
        if ((list.boundMask & (1u << target)) == 0)
            continue;
        scope.source[static_cast<size_t>(target)] = list.source[static_cast<size_t>(target)];
        scope.boundMask |= 1u << target;
    }
    scope.sourceMask |= list.sourceMask;
}

// The block's copy of the scope is on top; its fields go to the scope below it.
namespace
{
template <typename Copy>
void EndBlock(ShaderParseContext& context, Copy copy)
{
    // Without a scope below there is nowhere to copy to, and size() - 2 would wrap round.
    if (context.scopes.size() < 2)
        return;
    // A reference into the stack, so the copy must be finished before PopScope destroys the
    // block's scope.
    const ParserStateScope& block = context.scopes.back();
    copy(context.scopes[context.scopes.size() - 2], block);
    context.PopScope();
}
} // namespace

void EndMaterialBlock(ShaderParseContext& context)
{
    // Only the fields named here survive the block; anything else changed inside it is dropped
    // with its scope. Since the block began as a copy, fields its text did not mention are written
    // back unchanged. A new material setting has to be added to this list, and the fog and stencil
    // blocks follow the same rule.
    EndBlock(context, [](ParserStateScope& to, const ParserStateScope& from) {
        to.materialDiffuse = from.materialDiffuse;
        to.materialAmbient = from.materialAmbient;
        to.materialSpecular = from.materialSpecular;
        to.materialEmission = from.materialEmission;
        to.shininess = from.shininess;
    });
}

void EndFogBlock(ShaderParseContext& context)
{
    EndBlock(context, [](ParserStateScope& to, const ParserStateScope& from) {
        to.fogStart = from.fogStart;
        to.fogEnd = from.fogEnd;
        to.fogDensity = from.fogDensity;
        to.fogColor = from.fogColor;
        to.fogMode = from.fogMode;
    });
}

void EndStencilBlock(ShaderParseContext& context)
{
    EndBlock(context, [](ParserStateScope& to, const ParserStateScope& from) {
        to.stencil = from.stencil;
        to.stencilReadMask = from.stencilReadMask;
        to.stencilWriteMask = from.stencilWriteMask;
        to.stencilReference = from.stencilReference;
    });
}

void SetBlend(ParserStateScope& scope, PropertyValue sourceColor, PropertyValue destinationColor,
              PropertyValue sourceAlpha, PropertyValue destinationAlpha)
{
    scope.blendSourceColor = sourceColor;
    scope.blendDestinationColor = destinationColor;
    scope.blendSourceAlpha = sourceAlpha;
    scope.blendDestinationAlpha = destinationAlpha;
}

void AddTextureStage(ShaderParseContext& context, const char* textureName, const TextureStage& stage)
{
    TextureStage added = stage;
    // The name is kept as a property index, so the stage does not depend on the temporary text.
    added.textureName = GetPropertyNameID(textureName).index;
    context.textureStages.push_back(added);
}

void SetStageMatrix(ShaderParseContext& context, const char* name)
{
    // The lightmap matrix is the one name with an effect, and the comparison is case-sensitive;
    // any other name only gives a warning.
    if (std::strcmp(name, "talvo_LightmapMatrix") == 0)
        context.stage.usesLightmapMatrix = true;
    else
        WarnTextureMatrix(context, name);
}

// ---- Programs ----------------------------------------------------------------------------

void EndProgram(ShaderParseContext& context, const char* type)
{
    static const char* const kTypes[] = {"vp", "fp", "gp", "hp", "dp"};
    int slot = 0;
    for (int i = 0; i < 5; ++i)
    {
        // Slots start at 1, so "vp" goes to 1 and "dp" to 5, while 0 is left to mean that no type
        // matched.
        if (std::strcmp(type, kTypes[i]) == 0)
            slot = i + 1;
    }
    // Taken out of the context before any check, so an unknown type frees the program on return
    // and leaves nothing behind for the next one.
    std::unique_ptr<ParsedProgram> program = std::move(context.program);
    if (slot == 0)
    {
        context.AddError("Shader program had errors", context.line);
        return;
    }
    // A duplicate is reported, yet parsing goes on and the later program takes the slot.
    if (context.programs[static_cast<size_t>(slot)] != nullptr)
        context.AddError(FormatString("Shader program of type '%s' already exists", type).c_str(), context.line);
    context.programs[static_cast<size_t>(slot)] = std::move(program);
}

void BeginSubProgram(ShaderParseContext& context)
{
    // A skipped sub-program is represented by a null pointer. Its text is still parsed, so every
    // action below that fills a sub-program must first test for null.
    if (context.skipSubProgram)
        context.subProgram.reset();
    else
        context.subProgram = MakeParsedSubProgram();
}

void EndSubProgram(ShaderParseContext& context)
{
    if (context.subProgram != nullptr && context.program != nullptr)
        context.program->subPrograms.push_back(std::move(context.subProgram));
    context.subProgram.reset();
    // The skip holds for one sub-program and must be cleared even when nothing was stored.
    context.skipSubProgram = false;
}

void SetSubProgramCode(ShaderParseContext& context, const char* code)
{
    if (context.subProgram == nullptr)
        return;
    // The code is stored as bytes without the terminator, and ends at the first zero byte of the
    // text.
    const size_t length = std::strlen(code);
    context.subProgram->code.assign(reinterpret_cast<const uint8_t*>(code),
                                    reinterpret_cast<const uint8_t*>(code) + length);
}

void AddSubProgramBinding(ShaderParseContext& context, const char* sourceName, int32_t target)
{
    if (context.subProgram == nullptr)
        return;
    const int32_t source = ShaderChannelFromName(sourceName);
    // An unknown channel would later be used as a shift count: refused here.
    if (source < 0 || !context.subProgram->AddVertexChannelBinding(source, target))
        context.AddError(FormatString("Invalid channel binding (%d to %d)", source, target).c_str(), 0);
}

void AddValue(ShaderParseContext& context, const char* name, float index, int32_t dataType, int32_t dimension)
{
    if (context.subProgram != nullptr)
        context.subProgram->AddValueParameter(name, dimension, IntegerPart(index), dataType);
}

void AddMatrix(ShaderParseContext& context, const char* name, float index, int32_t dataType, int32_t dimension)
{
    if (context.subProgram != nullptr)
        context.subProgram->AddMatrixParameter(name, dimension, IntegerPart(index), 4, dataType);
}

void AddTexture(ShaderParseContext& context, const char* name, int32_t index, int32_t sampler, int32_t dimension)
{
    if (context.subProgram == nullptr)
        return;
    if (index < 0)
    {
        // The slot is the number of textures recorded so far: after two textures the third gets
        // index 2 and sampler 2, and the sampler passed in is ignored.
        index = static_cast<int32_t>(context.subProgram->textures.size());
        sampler = index;
    }
    context.subProgram->AddTextureParameter(name, index, sampler, dimension);
}

void ClearKeywords(ShaderParseContext& context)
{
    if (context.subProgram == nullptr)
        return;
    context.subProgram->keywordMask[0] = 0;
    context.subProgram->keywordMask[1] = 0;
}

void AddKeyword(ShaderParseContext& context, const char* keyword)
{
    if (context.subProgram == nullptr)
        return;
    // The mask has room for 128 keywords in two 64-bit words: keyword 70 sets bit 6 of word 1. An
    // index outside that range is ignored without an error. The 64-bit 1 is needed because shifts
    // go up to 63.
    const int32_t index = GetShaderKeywordIndex(keyword);
    if (index >= 0 && index < 128)
        context.subProgram->keywordMask[index / 64] |= uint64_t(1) << (index % 64);
}

namespace
{
bool IsPlatformSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the space-separated platform list names word (its own trailing spaces aside) as a
// whole word: "gles3" and "gles3 " name "gles3 ", "gles" does not.
bool PlatformListHasWord(const char* list, const char* word)
{
    size_t wordLength = std::strlen(word);
    while (wordLength > 0 && IsPlatformSpace(word[wordLength - 1]))
        --wordLength;
    // A blank word would have length 0 and match the empty piece left after trailing spaces in the
    // list.
    if (wordLength == 0)
        return false;
    const char* at = list;
    while (*at != '\0')
    {
        while (IsPlatformSpace(*at))
            ++at;
        const char* start = at;
        while (*at != '\0' && !IsPlatformSpace(*at))
            ++at;
        // Length and text must both agree. For "gles gles3" and the word "gles3 ", trimmed to 5
        // characters, "gles" fails on length and "gles3" matches.
        if (static_cast<size_t>(at - start) == wordLength && std::strncmp(start, word, wordLength) == 0)
            return true;
    }
    return false;
}
} // namespace

// True means the sub-program is not for this renderer. A missing platform text, or a renderer
// without a case below, gives false, so the sub-program is kept.
bool IsSubProgramForOtherPlatform(int32_t renderer, const char* platformText)
{
    if (platformText == nullptr)
        return false;
    const char* name = nullptr;
    switch (renderer)
    {
        case 0: name = "opengl"; break;
        case 1: name = "d3d9"; break;
        case 2: name = "d3d11"; break;
        case 3: name = "ps3"; break;
        case 6: name = "xbox360"; break;
        case 12: name = "psp2"; break;
        case 13: name = "ps4"; break;
        case 14: name = "xboxone"; break;
        case 8:
        case 11:
        case 17:
        {
            // These renderers have no fixed name: the device lists the shader APIs it accepts, and
            // one match with the platform text is enough.
            const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
            // Holds the count to 0 to 4 before it is used to index shaderApiNames.
            const int32_t count = gles.shaderApiNameCount < 0 ? 0 : (gles.shaderApiNameCount > 4 ? 4 : gles.shaderApiNameCount);
            for (int32_t i = 0; i < count; ++i)
            {
                if (gles.shaderApiNames[i] != nullptr && PlatformListHasWord(platformText, gles.shaderApiNames[i]))
                    return false;
            }
            // Also reached when the device lists no names, so such a device accepts no sub-program
            // that has a platform text.
            return true;
        }
        default: return false;
    }
    // A case-sensitive substring search, unlike the whole-word match above: renderer 2 finds its
    // name in "d3d9 d3d11" and gets false, and a longer word containing "d3d11" would count as
    // well.
    return std::strstr(platformText, name) == nullptr;
}
} // namespace ParseTree
} // namespace Vantrel
