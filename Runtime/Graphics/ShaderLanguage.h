#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Shader;
class ShaderPropertySheet;
struct ShaderKeywordSet;
struct ShaderPassContext;

// What shaders and materials read of a parsed shader, and the few operations of the shader
// language they call. The language itself (its parser, programs and pass application)
// fills these records and installs the operations; until it does, shaders cannot parse and
// every shader falls back to the error shader.
namespace Vantrel
{
// Tag ID -> value ID (both interned with GetShaderTagID).
using ShaderTagMap = std::map<int32_t, int32_t>;

// The language's own classes (Runtime/Shaders/RuntimeShader.h); code that reads passes
// and sub-shaders includes that header.
class Pass;
class SubShader;

enum DisableBatchingMode : int32_t
{
    kDisableBatchingFalse = 0,
    kDisableBatchingTrue = 1,
    kDisableBatchingLodFading = 2,
};

struct ParsedShader
{
    virtual ~ParsedShader() = default;
    // In declaration order; a parsed shader handed out holds at least one.
    std::vector<SubShader*> subShaders;
    int32_t activeSubShaderIndex = 0;
    int32_t disableBatching = kDisableBatchingFalse;
    int32_t renderQueue = 2000;
    // Every declared property with its default value; owned by the language.
    ShaderPropertySheet* defaultProperties = nullptr;
    // The properties the render states read, and (sorted) the ones the fixed-function
    // programs read; a change to either makes a material's state hashes stale.
    std::vector<FastPropertyName> statePropertyNames;
    std::vector<FastPropertyName> fixedFunctionPropertyNames;
    bool hasFixedFunctionState = false;

    // The sub-shader serving a render-path group (vertex lit 0, vertex lit with lightmaps
    // 1, forward 2, ...), or -1; the language's run-time shader knows.
    virtual int32_t GetRenderPathSubShader(int32_t group) const { return -1; }

    SubShader* GetActiveSubShader() const
    {
        if (activeSubShaderIndex < 0 || static_cast<size_t>(activeSubShaderIndex) >= subShaders.size())
            return nullptr;
        return subShaders[static_cast<size_t>(activeSubShaderIndex)];
    }
};

} // namespace Vantrel

// The language's operations. A null entry is an operation the program does not have:
// parsing answers null, hashes answer 0, the rest do nothing.
struct ShaderLanguageServices
{
    // Parses text (not zero-terminated), reading sub-programs through
    // owner->GetSubProgramData and resolving dependencies (appended to dependencies unless
    // baked); leaves the declared name in the parser's name text (SetShaderParserNameText).
    // Null when the text does not parse or no sub-shader is usable.
    Vantrel::ParsedShader* (*parseShader)(const char* text, size_t length, std::vector<PPtr<Shader>>& dependencies,
                                          bool baked, Vantrel::ShaderErrors& errors, GfxDeviceRenderer renderer,
                                          Shader* owner) = nullptr;
    // Selects the active sub-shader (and those per render path) after a parse.
    void (*postParse)(Vantrel::ParsedShader& shader) = nullptr;
    void (*removeUnsupportedSubShaders)(Vantrel::ParsedShader& shader) = nullptr;
    void (*destroyParsedShader)(Vantrel::ParsedShader* shader) = nullptr;
    // Applies pass passIndex of shader for drawing.
    VertexChannelBindings (*applyPass)(Vantrel::Pass& pass, int32_t propertyHash, const ShaderPropertySheet& properties,
                                       ShaderPassContext& context, Shader* shader, int32_t passIndex) = nullptr;
    int32_t (*computeFixedProgramValuesHash)(const Vantrel::ParsedShader& shader, const ShaderKeywordSet& keywords,
                                             const ShaderPropertySheet& material,
                                             const ShaderPropertySheet& global) = nullptr;
    int32_t (*computeStatePropertiesHash)(const std::vector<FastPropertyName>& names,
                                          const ShaderPropertySheet& material,
                                          const ShaderPropertySheet& global) = nullptr;
    void (*updatePassStates)(Vantrel::ParsedShader& shader, int32_t propertyHash, const ShaderPropertySheet& material,
                             const ShaderPropertySheet& global) = nullptr;
};
void SetShaderLanguageServices(const ShaderLanguageServices& services);
const ShaderLanguageServices& GetShaderLanguageServices();

// The parser's name text: the name the last parsed text declared.
const std::string& GetShaderParserNameText();
void SetShaderParserNameText(const std::string& name);
// The global maximum LOD (the largest int32 from the first start-up on) and the reset of
// both at graphics shutdown. Shaders pick their active sub-shader against it, so a
// change is followed by PostLoad of every run-time shader.
int32_t GetShaderGlobalMaximumLOD();
void SetShaderGlobalMaximumLOD(int32_t lod);
void InitShaderParserGlobals();
void ResetShaderParserGlobals();

// Shader tags: tag names and tag values share one space of IDs, handed out in order of
// first use and compared ASCII case-insensitively; the text kept is the first spelling
// met. Twelve are registered first, so their IDs are fixed.
int32_t GetShaderTagID(const std::string& name);
// The text of a tag or value ID; "<unknown tag>" for one never handed out.
const char* GetShaderTagName(int32_t id);
enum ShaderTagFixedID : int32_t
{
    kShaderTagLightMode = 0,          // "LIGHTMODE"
    kShaderTagShadowCaster = 1,       // "SHADOWCASTER"
    kShaderTagShadowCollector = 2,    // "SHADOWCOLLECTOR"
    kShaderTagVertex = 3,             // "Vertex"
    kShaderTagVertexLM = 4,           // "VertexLM"
    kShaderTagVertexLMRGBM = 5,       // "VertexLMRGBM"
    kShaderTagTrue = 6,               // "true"
    kShaderTagQueue = 7,              // "QUEUE"
    kShaderTagRequireOptions = 8,     // "REQUIREOPTIONS"
    kShaderTagForceNoShadowCasting = 9, // "FORCENOSHADOWCASTING"
    kShaderTagIgnoreProjector = 10,   // "IGNOREPROJECTOR"
    kShaderTagShadowSupport = 11,     // "SHADOWSUPPORT"
    kShaderTagFixedCount = 12,
};
