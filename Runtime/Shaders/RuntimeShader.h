#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/PassState.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"

class Shader;
class ShaderPropertySheet;
struct ShaderPassContext;

// How construction finds other shaders by name (fallbacks, passes used from other
// shaders, dependencies): the shaders being loaded together, and whether to look only
// among them.
struct ShaderLookupContext
{
    // Instance IDs of the shaders this one refers to.
    std::vector<int32_t>* references = nullptr;
    // Bit 0: look only among the listed shaders.
    int32_t flags = 0;
    // The same list in the form the shader asset keeps (its dependencies); used instead
    // of references when set.
    std::vector<PPtr<Shader>>* shaders = nullptr;
};

// Finding a shader by name for construction. Without a hook the shader name map is asked
// (FindShaderForDependency), which also parses the shader found; tests install their own.
struct ShaderLookupHooks
{
    Shader* (*findShader)(const std::string& name, ShaderLookupContext& context) = nullptr;
};
void SetShaderLookupHooks(const ShaderLookupHooks& hooks);
const ShaderLookupHooks& GetShaderLookupHooks();
// Null when not found. The parser's name text is kept across the call.
Shader* FindShaderForConstruction(const std::string& name, ShaderLookupContext& context);

namespace Vantrel
{
class RuntimeShader;

// One pass of a sub-shader: its render state and programs, tags and name. Shared between
// a sub-shader, the copies of it in other shaders' fallbacks and the passes other shaders
// use by name; made with one reference, destroyed when the last is released.
class Pass
{
public:
    enum Type : int32_t
    {
        kTypeNormal = 0,
        kTypeNeverSupported = 1,
        kTypeGrab = 2,
    };

    explicit Pass(int32_t type = kTypeNormal);
    // Public so stand-in shaders can own passes outright; shared passes use Release.
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // At zero the pass is destroyed and freed (it must have been made with TALVO_NEW
    // under the Shader label, as construction does).
    void Release();
    // Made under the Shader label with one reference.
    static Pass* Create(int32_t type = kTypeNormal);

    // From the LIGHTMODE tag: the light mode index into the state (0, with the error
    // "Invalid lightMode: <value>", for a value that names none), and whether the pass
    // asks for soft vegetation (REQUIREOPTIONS containing SOFTVEGETATION).
    void ResolveLightMode();
    int32_t GetLightMode() const { return state.lightMode; }
    bool IsSupported() const;

    // Draws with this pass: a normal pass applies its state and answers the vertex
    // program's channel bindings; a grab pass copies the screen and answers null.
    const VertexChannelBindings* ApplyPass(int32_t propertyHash, const ShaderPropertySheet& material,
                                           ShaderPassContext& context, Shader* shader);
    // A hash of the parameter values the chosen variants read for these keywords.
    uint32_t ComputeParameterHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet& material,
                                  const ShaderPropertySheet& globals, Shader* shader);

    PassState state;
    // Upper-cased by the parser; passes of other shaders are found by it.
    std::string name;
    int32_t type;
    std::atomic<int32_t> refCount;
    bool requiresSoftVegetation = false;
    ShaderTagMap tags;
    // -1: "_GrabTexture".
    FastPropertyName grabTextureName;
    // Sorted user property names the pass reads through its stencil reference and its
    // programs' parameters.
    GpuProgramUserNames propertySet;
};

// An ordered list of passes with the tags, LOD and render-path flags they share.
class SubShader
{
public:
    SubShader();
    // A fallback copy: shares the passes (a reference each), copies the tags, LOD,
    // shadow-casting flag and shadow-caster index; the render-path flags are recomputed
    // by PostLoad and the queue starts unset.
    SubShader(const SubShader& other);
    // Releases every pass.
    ~SubShader();
    SubShader& operator=(const SubShader&) = delete;

    // Appends a pass, taking over the caller's reference.
    void AddPass(Pass* pass);
    int32_t GetPassCount() const { return static_cast<int32_t>(passes.size()); }
    Pass* GetPass(int32_t index) const { return passes[static_cast<size_t>(index)]; }

    void PostLoad();
    // Drops passes the device cannot run (with every pass of the same render path);
    // false when the sub-shader is left unusable.
    bool RemoveUnsupportedPasses();
    // The first pass whose LIGHTMODE is "SHADOWCASTER" (any case), or -1.
    int32_t FindShadowCasterPass() const;
    // Appends every pass of that exact name, each with a new reference.
    void FindPassesByName(const std::string& passName, std::vector<Pass*>& out) const;

    // Each holds one reference.
    std::vector<Pass*> passes;
    ShaderTagMap tags;
    int32_t lod = 0;
    // Bit g: a pass serves render-path group g.
    int32_t renderPathMask = 0;
    bool hasForwardAdd = false;
    bool forwardAddSupportsShadows = false;
    bool usesLitRenderPaths = false;
    bool castsShadows = true;
    // castsShadows and a shadow-caster pass: what the Shader asset asks before it looks
    // at shadowCasterPassIndex.
    bool hasShadowCaster = false;
    int32_t shadowCasterPassIndex = -1;
    // -1 when the sub-shader gives no QUEUE tag.
    int32_t queue = -1;
};

// A shader at run time: its sub-shaders (the fallback's appended), which one is active
// for the current maximum LOD and which serves each render path, and the defaults of its
// properties. Owned by its Shader asset.
class RuntimeShader : public ParsedShader
{
public:
    RuntimeShader();
    // Releases the default sheet and destroys every sub-shader.
    ~RuntimeShader() override;
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // A fallback naming the shader being built (GetShaderParserNameText) is refused with
    // the warning "can't fallback to the same shader name '<name>'" at line 0.
    void SetFallbackName(const std::string& fallback, ShaderErrors& errors);
    const std::string& GetFallbackName() const { return fallbackName; }
    // Takes ownership of a sheet made with TALVO_NEW(ShaderPropertySheet, kMemShader); it
    // is released with the shader.
    void SetDefaultProperties(ShaderPropertySheet* sheet);
    // Appends a sub-shader made with TALVO_NEW(SubShader, kMemShader), taking ownership.
    void AddSubShader(SubShader* subShader);
    int32_t GetSubShaderCount() const { return static_cast<int32_t>(subShaders.size()); }
    SubShader& GetSubShader(int32_t index) const { return *subShaders[static_cast<size_t>(index)]; }

    // Construction's last two steps: copies of the fallback shader's sub-shaders, then the
    // dependency check, removal of unsupported sub-shaders (last to first) and the
    // collection of the properties the pass states read.
    void AddFallbackSubShaders(ShaderLookupContext& context);
    void FinishConstruction(ShaderLookupContext& context);

    // Picks the active sub-shader for the maximum LOD and one per render path, and reads
    // the queue, projector and batching tags. Run after loading and whenever the global
    // maximum LOD changes.
    void PostLoad();
    // The value ID of a tag of the active sub-shader, or of the first sub-shader that has
    // it; -1 when none.
    int32_t GetTag(int32_t tagID, bool activeOnly) const;
    int32_t GetSubShaderQueue(int32_t subShaderIndex) const;
    // The sub-shader serving render-path group 0 to 4, or -1.
    int32_t GetRenderPathSubShader(int32_t group) const override;
    ShaderPropertySheet* CopyDefaultProperties(MemoryLabel label) const;
    // Has every pass state make its device states for this property hash.
    void CreateStateObjects(int32_t hash, const ShaderPropertySheet& material, const ShaderPropertySheet& globals);
    // The properties the pass states read (the parsed shader's state property names).
    std::vector<FastPropertyName>& GetReferencedProperties() { return statePropertyNames; }

    int32_t renderPathSubShader[kRenderPathCount];
    // -1: use the global maximum LOD.
    int32_t maximumLOD = -1;
    bool ignoreProjector = false;
    bool usesLitRenderPaths = false;
    std::string customEditorName;
    std::string fallbackName;
    // (dependency name, shader name).
    std::vector<std::pair<std::string, std::string>> dependencies;
};

// The run-time shader of a parsed shader the language built; null for anything else.
RuntimeShader* AsRuntimeShader(ParsedShader* parsed);
const RuntimeShader* AsRuntimeShader(const ParsedShader* parsed);
} // namespace Vantrel
