/*
 * Turns parsed passes and sub-shaders into a shader that can draw on the current hardware, and
 * picks the sub-shader for each render path. FinishConstruction resolves light modes and drops
 * what the hardware cannot run. PostLoad then derives path masks, queues and tag settings from
 * what is left, so it relies on the light modes being resolved already. Passes are reference
 * counted because sub-shaders taken from a fallback share them with the shader they came from.
 * Lookups and messages depend on the parser's current shader name, which a lookup must leave as it
 * found it.
 */
#include "Runtime/Shaders/RuntimeShader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/StringUtilities.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderProgram.h"

namespace
{
// Shared by all lookups. A findShader hook set here takes precedence over the lists in the lookup
// context.
ShaderLookupHooks g_LookupHooks;

struct LightModeEntry
{
    const char* name;
    int32_t group;
};
// The row number is the light mode: FindLightMode returns it and GetLightModeName indexes with it,
// so the rows must stay in the order of the light mode constants. Several modes may share a path,
// as FORWARDBASE and FORWARDADD do. A missing row would leave a null name at the end of the table.
const LightModeEntry kLightModes[Vantrel::kLightModeCount] = {
    {"ALWAYS", Vantrel::kRenderPathNone},
    {"VERTEX", Vantrel::kRenderPathVertexLit},
    {"VERTEXLM", Vantrel::kRenderPathVertexLitLightmaps},
    {"VERTEXLMRGBM", Vantrel::kRenderPathVertexLitLightmaps},
    {"FORWARDBASE", Vantrel::kRenderPathForward},
    {"FORWARDADD", Vantrel::kRenderPathForward},
    {"PREPASSBASE", Vantrel::kRenderPathPrePass},
    {"PREPASSFINAL", Vantrel::kRenderPathPrePass},
    {"SHADOWCASTER", Vantrel::kRenderPathNone},
    {"SHADOWCOLLECTOR", Vantrel::kRenderPathNone},
    {"DEFERRED", Vantrel::kRenderPathDeferred},
    {"META", Vantrel::kRenderPathNone},
};

struct QueueEntry
{
    const char* name;
    int32_t value;
};
// Names are upper case because ParseRenderQueue compares them with upper-cased text. No name is
// the beginning of another, so the order of the rows does not affect the match.
const QueueEntry kQueues[] = {
    {"BACKGROUND", Vantrel::kRenderQueueBackground},
    {"GEOMETRY", Vantrel::kRenderQueueGeometry},
    {"ALPHATEST", Vantrel::kRenderQueueAlphaTest},
    {"TRANSPARENT", Vantrel::kRenderQueueTransparent},
    {"OVERLAY", Vantrel::kRenderQueueOverlay},
};

// Changes only a to z, whatever the locale, so bytes of multi-byte characters pass through
// unaltered.
std::string ToUpperASCII(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The value ID of a tag, or -1.
int32_t FindTag(const Vantrel::ShaderTagMap& tags, int32_t tag)
{
    auto found = tags.find(tag);
    return found != tags.end() ? found->second : -1;
}

// An absent tag matches no text. The comparison ignores case.
bool TagValueIs(const Vantrel::ShaderTagMap& tags, int32_t tag, const char* text)
{
    const int32_t value = FindTag(tags, tag);
    return value != -1 && CompareStringsNoCase(GetShaderTagName(value), text) == 0;
}

const char* CurrentShaderName()
{
    return GetShaderParserNameText().c_str();
}

// Messages with one name leave b null; their format has no second %s that would read it.
void PrintUnsupported(const char* format, const char* a, const char* b = nullptr)
{
    PrintConsole("WARNING: Shader ");
    PrintConsole(format, a, b);
}

void LogShaderError(const std::string& message)
{
    ErrorString(message);
}

// Leaves queue as it was when the tag is absent or its text is no known queue, so callers must set
// their default first.
void QueueFromTag(const Vantrel::ShaderTagMap& tags, int32_t& queue)
{
    const int32_t value = FindTag(tags, kShaderTagQueue);
    if (value == -1)
        return;
    const std::string text = GetShaderTagName(value);
    if (!ParseRenderQueue(text, queue))
        LogShaderError("Undefined Queue: '" + text + "'");
}
} // namespace

// Light modes and queues --------------------------------------------------------------------

namespace Vantrel
{
// An unknown mode gives an empty string rather than null, so the result can be printed directly.
const char* GetLightModeName(int32_t lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModes[lightMode].name : "";
}

int32_t GetLightModeRenderPath(int32_t lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModes[lightMode].group : kRenderPathNone;
}

// Returns the row in kLightModes, ignoring case, or -1 for null or unknown text.
int32_t FindLightMode(const char* text)
{
    if (text == nullptr)
        return -1;
    for (int32_t i = 0; i < kLightModeCount; ++i)
    {
        if (CompareStringsNoCase(text, kLightModes[i].name) == 0)
            return i;
    }
    return -1;
}
} // namespace Vantrel

// Accepts a queue name in any case, alone or followed by a signed offset: "Geometry+10" matches
// GEOMETRY, strtol reads "+10", and the result is kRenderQueueGeometry + 10. On failure it returns
// false and leaves queue untouched.
bool ParseRenderQueue(const std::string& text, int32_t& queue)
{
    const std::string upper = ToUpperASCII(text);
    for (const QueueEntry& entry : kQueues)
    {
        const size_t length = std::strlen(entry.name);
        if (upper.compare(0, length, entry.name) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = entry.value;
            return true;
        }
        const char* start = upper.c_str() + length;
        char* end = nullptr;
        // strtol sets errno on a range error but does not clear it on success, so an old ERANGE
        // would reject a good offset.
        errno = 0;
        const long offset = std::strtol(start, &end, 10);
        // The name is followed by something that is not a number, as in "GEOMETRYX", so this entry
        // does not match.
        if (end == start)
            continue;
        // An offset beyond any queue is no queue the engine can sort by.
        if (errno == ERANGE || offset > INT32_MAX - entry.value || offset < INT32_MIN + entry.value)
            continue;
        queue = entry.value + static_cast<int32_t>(offset);
        return true;
    }
    return false;
}

// Shader lookups ------------------------------------------------------------------------------

void SetShaderLookupHooks(const ShaderLookupHooks& hooks)
{
    g_LookupHooks = hooks;
}

const ShaderLookupHooks& GetShaderLookupHooks()
{
    return g_LookupHooks;
}

// Looks in one of three places, in this order: the hook, the context's shader list, or a temporary
// list built from the context's instance IDs. Returns null when nothing is found.
Shader* FindShaderForConstruction(const std::string& name, ShaderLookupContext& context)
{
    // This has to be a copy: the lookup may change the parser's name text, and the old text is put
    // back afterwards for later messages and for the self-fallback check.
    const std::string ownName = GetShaderParserNameText();
    Shader* found = nullptr;
    const bool onlyListed = (context.flags & 1) != 0;
    if (g_LookupHooks.findShader != nullptr)
        found = g_LookupHooks.findShader(name, context);
    else if (context.shaders != nullptr)
        found = FindShaderForDependency(name, *context.shaders, onlyListed);
    else
    {
        std::vector<PPtr<Shader>> list;
        if (context.references != nullptr)
        {
            for (int32_t instanceID : *context.references)
                list.emplace_back(instanceID);
        }
        found = FindShaderForDependency(name, list, onlyListed);
        if (context.references != nullptr)
        {
            // Entries past the original count were added by the lookup, and are passed back to the
            // caller as instance IDs. With 3 references and a list that has grown to 5, entries 3
            // and 4 are appended.
            for (size_t i = context.references->size(); i < list.size(); ++i)
                context.references->push_back(list[i].GetInstanceID());
        }
    }
    SetShaderParserNameText(ownName);
    return found;
}

namespace Vantrel
{
// Pass --------------------------------------------------------------------------------------

Pass::Pass(int32_t passType) : type(passType), refCount(1), propertySet(kMemShader)
{
}

Pass::~Pass() = default;

// The new pass starts with one reference, which belongs to the caller. AddPass can take it over;
// otherwise it must be given up with Release.
Pass* Pass::Create(int32_t passType)
{
    return TALVO_NEW(Pass, kMemShader)(passType);
}

void Pass::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes to the pass visible before it
    // is destroyed.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TALVO_DELETE(this, kMemShader);
}

// Derives the light mode from the tags alone, so running it again on a pass shared with another
// shader gives the same result. A missing or unknown LightMode leaves the pass at
// kLightModeAlways; only the unknown one is logged.
void Pass::ResolveLightMode()
{
    state.lightMode = kLightModeAlways;
    const int32_t value = FindTag(tags, kShaderTagLightMode);
    if (value != -1)
    {
        const char* text = GetShaderTagName(value);
        const int32_t lightMode = FindLightMode(text);
        if (lightMode >= 0)
            state.lightMode = lightMode;
        else
            LogShaderError(std::string("Invalid lightMode: ") + text);
    }
    const int32_t options = FindTag(tags, kShaderTagRequireOptions);
    // A substring test, so the option is also found when the tag lists others beside it.
    requiresSoftVegetation =
        options != -1 && ToUpperASCII(GetShaderTagName(options)).find("SOFTVEGETATION") != std::string::npos;
}

// The special pass types are decided before the programs are looked at, so they need no shaders.
// Other passes need both a vertex and a fragment program before the hardware capabilities are
// asked.
bool Pass::IsSupported() const
{
    switch (type)
    {
        case kTypeNeverSupported:
            return false;
        case kTypeGrab:
        {
            // Grabbing needs a texture the size of the screen.
            const GraphicsCaps& caps = GetGraphicsCaps();
            return caps.hasRenderTextures != 0 && caps.npotSupport > 0;
        }
        default:
            break;
    }
    if (state.GetProgram(PassState::kSlotVertex) == nullptr)
    {
        PrintUnsupported("Unsupported: '%s' - Pass '%s' has no vertex shader\n", CurrentShaderName(), name.c_str());
        return false;
    }
    if (state.GetProgram(PassState::kSlotFragment) == nullptr)
    {
        PrintUnsupported("Unsupported: '%s' - Pass '%s' has no fragment shader\n", CurrentShaderName(),
                         name.c_str());
        return false;
    }
    return state.IsSupportedByCaps();
}

// SubShader ---------------------------------------------------------------------------------

SubShader::SubShader() = default;

// The copy shares the passes instead of duplicating them, and takes one reference for each to
// balance the Release in its destructor. The path mask, queue and forward-add flags are not
// copied, so PostLoad must run on the copy before they are read.
SubShader::SubShader(const SubShader& other)
    : passes(other.passes), tags(other.tags), lod(other.lod), castsShadows(other.castsShadows),
      hasShadowCaster(other.hasShadowCaster), shadowCasterPassIndex(other.shadowCasterPassIndex)
{
    for (Pass* pass : passes)
        pass->AddRef();
}

SubShader::~SubShader()
{
    for (Pass* pass : passes)
        pass->Release();
}

// Takes over the caller's reference without adding one; the destructor releases it.
void SubShader::AddPass(Pass* pass)
{
    passes.push_back(pass);
}

int32_t SubShader::FindShadowCasterPass() const
{
    for (size_t i = 0; i < passes.size(); ++i)
    {
        if (TagValueIs(passes[i]->tags, kShaderTagLightMode, "SHADOWCASTER"))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Appends every pass of that name to out without clearing it first. Each one carries a new
// reference, which the receiver must release or hand on to AddPass.
void SubShader::FindPassesByName(const std::string& passName, std::vector<Pass*>& out) const
{
    for (Pass* pass : passes)
    {
        if (pass->name == passName)
        {
            pass->AddRef();
            out.push_back(pass);
        }
    }
}

// Works in two rounds: the first removes passes that are not supported, the second removes the
// remaining passes of the same render paths, since a path with a pass missing would draw
// incompletely. If FORWARDADD fails, a supported FORWARDBASE goes too. On false the pass list may
// be only partly filtered, so the caller must discard the sub-shader.
bool SubShader::RemoveUnsupportedPasses()
{
    if (passes.empty())
    {
        PrintUnsupported("Unsupported: '%s' - All passes removed\n", CurrentShaderName());
        return false;
    }
    uint32_t removedGroups = 0;
    bool removed = false;
    for (size_t i = 0; i < passes.size();)
    {
        Pass* pass = passes[i];
        // Must run for supported passes as well, because the second round reads the light mode of
        // each pass that is left.
        pass->ResolveLightMode();
        if (pass->IsSupported())
        {
            ++i;
            continue;
        }
        // A vertex-lit pass is the whole sub-shader's way of lighting: without it the
        // sub-shader cannot draw anything sensible.
        const int32_t lightModeTag = FindTag(pass->tags, kShaderTagLightMode);
        // A pass without a LightMode tag counts here too: if it cannot run, the whole sub-shader
        // is given up.
        if (lightModeTag == -1 || lightModeTag == kShaderTagVertex || lightModeTag == kShaderTagVertexLM ||
            lightModeTag == kShaderTagVertexLMRGBM)
            return false;
        removedGroups |= 1u << GetLightModeRenderPath(pass->GetLightMode());
        pass->Release();
        // The next pass moves into position i, so i is not advanced after an erase.
        passes.erase(passes.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    if (removedGroups != 0)
    {
        for (size_t i = 0; i < passes.size();)
        {
            Pass* pass = passes[i];
            if ((removedGroups & (1u << GetLightModeRenderPath(pass->GetLightMode()))) == 0)
            {
                ++i;
                continue;
            }
            pass->Release();
            passes.erase(passes.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    // Erasing shifts the passes behind it: with the caster at 2 and pass 0 removed, it is now at
    // 1. If the caster itself was removed, the search gives another caster or -1.
    if (removed && shadowCasterPassIndex != -1)
        shadowCasterPassIndex = FindShadowCasterPass();
    hasShadowCaster = castsShadows && shadowCasterPassIndex != -1;
    if (passes.empty())
    {
        PrintUnsupported("Unsupported: '%s' - All passes removed\n", CurrentShaderName());
        return false;
    }
    return true;
}

// Rebuilds the derived values from the passes and tags, so it must follow any change to the pass
// list. Only castsShadows carries over from before, as it can be cleared here but not set.
void SubShader::PostLoad()
{
    renderPathMask = 0;
    hasForwardAdd = false;
    forwardAddSupportsShadows = false;
    usesLitRenderPaths = false;
    bool hasAlwaysPass = false;
    // The lightmapped vertex-lit and deferred paths are not in this mask, so passes of those paths
    // alone do not set usesLitRenderPaths.
    constexpr int32_t kLitMask = (1 << kRenderPathVertexLit) | (1 << kRenderPathForward) | (1 << kRenderPathPrePass);
    for (Pass* pass : passes)
    {
        const int32_t lightMode = pass->GetLightMode();
        // The range test relies on the light mode constants from Vertex to PrePassFinal being
        // consecutive. Modes without a render path, such as the shadow and meta ones, must not
        // reach the shift.
        if ((lightMode >= kLightModeVertex && lightMode <= kLightModePrePassFinal) || lightMode == kLightModeDeferred)
            renderPathMask |= 1 << GetLightModeRenderPath(lightMode);
        if ((renderPathMask & kLitMask) != 0)
            usesLitRenderPaths = true;
        if (lightMode == kLightModeAlways)
            hasAlwaysPass = true;
        if (lightMode == kLightModeForwardAdd)
        {
            hasForwardAdd = true;
            // Shadows count as supported if the pass carries the tag, whatever its value, or if a
            // program in any slot uses shadow keywords. One such forward-add pass is enough for
            // the sub-shader.
            bool shadows = pass->tags.count(kShaderTagShadowSupport) != 0;
            for (int32_t slot = 0; slot < PassState::kSlotCount && !shadows; ++slot)
            {
                const Program* program = pass->state.GetProgram(slot);
                shadows = program != nullptr && program->UsesShadowKeywords();
            }
            if (shadows)
                forwardAddSupportsShadows = true;
        }
    }
    // A sub-shader of "always" passes only draws the same in the vertex-lit and forward
    // paths.
    if (hasAlwaysPass && renderPathMask == 0)
        renderPathMask = (1 << kRenderPathVertexLit) | (1 << kRenderPathForward);
    shadowCasterPassIndex = FindShadowCasterPass();
    if (FindTag(tags, kShaderTagForceNoShadowCasting) == kShaderTagTrue)
        castsShadows = false;
    hasShadowCaster = castsShadows && shadowCasterPassIndex != -1;
    // -1 means the sub-shader names no valid queue of its own; GetSubShaderQueue then answers with
    // the shader's queue.
    queue = -1;
    QueueFromTag(tags, queue);
}

// RuntimeShader -------------------------------------------------------------------------------

RuntimeShader::RuntimeShader()
{
    for (int32_t& index : renderPathSubShader)
        index = -1;
}

RuntimeShader::~RuntimeShader()
{
    SetDefaultProperties(nullptr);
    // Deleting a sub-shader only gives up its references, so passes shared with another shader
    // live on.
    for (SubShader* subShader : subShaders)
        TALVO_DELETE(subShader, kMemShader);
    subShaders.clear();
}

// An empty name is ignored and keeps any fallback set earlier. The shader's own name is refused,
// since it would then take its sub-shaders from itself.
void RuntimeShader::SetFallbackName(const std::string& fallback, ShaderErrors& errors)
{
    if (fallback.empty())
        return;
    if (fallback == GetShaderParserNameText())
    {
        errors.AddError("can't fallback to the same shader name '" + fallback + "'", 0, true);
        return;
    }
    fallbackName = fallback;
}

// Takes over the caller's reference to the sheet; null just drops the current one. The old sheet
// is released first, so handing in the sheet already held needs a further reference.
void RuntimeShader::SetDefaultProperties(ShaderPropertySheet* sheet)
{
    if (defaultProperties != nullptr)
        defaultProperties->Release(kMemShader);
    defaultProperties = sheet;
}

void RuntimeShader::AddSubShader(SubShader* subShader)
{
    subShaders.push_back(subShader);
}

// Appends copies of the fallback's sub-shaders behind the shader's own. PostLoad searches from the
// front, so the fallback's are reached only where no earlier sub-shader qualifies. A fallback that
// cannot be used is reported and adds nothing.
void RuntimeShader::AddFallbackSubShaders(ShaderLookupContext& context)
{
    if (fallbackName.empty())
        return;
    const std::string ownName = GetShaderParserNameText();
    Shader* fallback = FindShaderForConstruction(fallbackName, context);
    if (fallback == nullptr)
    {
        PrintConsole("Shader '%s': fallback shader '%s' not found\n", ownName.c_str(), fallbackName.c_str());
        return;
    }
    const RuntimeShader* other = AsRuntimeShader(fallback->GetParsedShader());
    // Also covers a fallback without a parsed shader or with one of another type, since
    // AsRuntimeShader gives null for both.
    if (other == nullptr || other == this)
    {
        PrintConsole("Shader '%s': failed to set fallback shader '%s'\n", ownName.c_str(), fallbackName.c_str());
        return;
    }
    subShaders.reserve(subShaders.size() + other->subShaders.size());
    for (const SubShader* subShader : other->subShaders)
    {
        SubShader* copy = TALVO_NEW(SubShader, kMemShader)(*subShader);
        subShaders.push_back(copy);
    }
}

void RuntimeShader::FinishConstruction(ShaderLookupContext& context)
{
    const std::string ownName = GetShaderParserNameText();
    for (const auto& dependency : dependencies)
    {
        // The result is used only for the message, but the lookup can also add the shader it finds
        // to the context's references.
        const Shader* found = FindShaderForConstruction(dependency.second, context);
        if (found == nullptr)
            PrintConsole("Shader '%s': dependency '%s' shader '%s' not found\n", ownName.c_str(),
                         dependency.first.c_str(), dependency.second.c_str());
    }
    // Going backwards keeps the indices still to be visited valid when a sub-shader is erased.
    for (size_t i = subShaders.size(); i-- > 0;)
    {
        if (subShaders[i]->RemoveUnsupportedPasses())
            continue;
        TALVO_DELETE(subShaders[i], kMemShader);
        subShaders.erase(subShaders.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Done after the filtering so that removed passes contribute no property names. The default
    // properties must be set by now, as they are passed to each pass.
    for (SubShader* subShader : subShaders)
    {
        for (Pass* pass : subShader->passes)
            pass->state.CollectPropertyReferences(defaultProperties, statePropertyNames);
    }
}

void RuntimeShader::PostLoad()
{
    usesLitRenderPaths = false;
    for (SubShader* subShader : subShaders)
    {
        // Must come first: the selection below reads the path mask each sub-shader computes here.
        subShader->PostLoad();
        usesLitRenderPaths = usesLitRenderPaths || subShader->usesLitRenderPaths;
    }
    // A maximumLOD of -1 means the shader sets no limit of its own and follows the global one.
    const int32_t lod = maximumLOD == -1 ? GetShaderGlobalMaximumLOD() : maximumLOD;
    activeSubShaderIndex = -1;
    for (int32_t group = 0; group < kRenderPathCount; ++group)
    {
        renderPathSubShader[group] = -1;
        for (size_t i = 0; i < subShaders.size(); ++i)
        {
            const SubShader& subShader = *subShaders[i];
            // Sub-shaders above the limit are passed over: with a limit of 200 and LODs of 300 and
            // 100, the second is chosen.
            if (subShader.passes.empty() || subShader.lod > lod)
                continue;
            // The first sub-shader within the limit becomes the active one, whether or not it
            // serves the path being searched.
            if (activeSubShaderIndex == -1)
                activeSubShaderIndex = static_cast<int32_t>(i);
            if ((subShader.renderPathMask & (1 << group)) != 0)
            {
                renderPathSubShader[group] = static_cast<int32_t>(i);
                break;
            }
        }
    }
    // A later path is served only when no earlier path's sub-shader comes before its own.
    for (int32_t group = kRenderPathForward; group < kRenderPathCount; ++group)
    {
        if (renderPathSubShader[group] == -1)
            continue;
        for (int32_t earlier = 0; earlier < group; ++earlier)
        {
            // A smaller index means higher preference. With vertex-lit served by sub-shader 0 and
            // forward by 1, forward is set to -1; the other way round, both stay.
            if (renderPathSubShader[earlier] != -1 && renderPathSubShader[earlier] < renderPathSubShader[group])
            {
                renderPathSubShader[group] = -1;
                break;
            }
        }
    }
    // No sub-shader is within the limit, so the first one is used anyway. The index is 0 even when
    // the list is empty, which is why the code below tests for that before indexing.
    if (activeSubShaderIndex == -1)
        activeSubShaderIndex = 0;

    renderQueue = kRenderQueueGeometry;
    ignoreProjector = false;
    disableBatching = kDisableBatchingFalse;
    if (subShaders.empty())
        return;
    const ShaderTagMap& activeTags = subShaders[static_cast<size_t>(activeSubShaderIndex)]->tags;
    QueueFromTag(activeTags, renderQueue);
    ignoreProjector = FindTag(activeTags, kShaderTagIgnoreProjector) == kShaderTagTrue;
    const int32_t batching = FindTag(activeTags, GetShaderTagID("DisableBatching"));
    // Anything but these two values, including an absent tag, leaves batching enabled.
    if (batching == kShaderTagTrue)
        disableBatching = kDisableBatchingTrue;
    else if (batching != -1 && batching == GetShaderTagID("LodFading"))
        disableBatching = kDisableBatchingLodFading;
}

// With activeOnly, only the active sub-shader is asked. Otherwise the first sub-shader that has
// the tag decides, even if it is not the active one. Returns -1 when the tag is not found.
int32_t RuntimeShader::GetTag(int32_t tagID, bool activeOnly) const
{
    if (activeOnly)
    {
        const SubShader* active = GetActiveSubShader();
        return active != nullptr ? FindTag(active->tags, tagID) : -1;
    }
    for (const SubShader* subShader : subShaders)
    {
        const int32_t value = FindTag(subShader->tags, tagID);
        if (value != -1)
            return value;
    }
    return -1;
}

// An index out of range or a sub-shader without its own queue gets the shader's queue, which comes
// from the active sub-shader or defaults to Geometry.
int32_t RuntimeShader::GetSubShaderQueue(int32_t subShaderIndex) const
{
    if (subShaderIndex < 0 || static_cast<size_t>(subShaderIndex) >= subShaders.size())
        return renderQueue;
    const int32_t queue = subShaders[static_cast<size_t>(subShaderIndex)]->queue;
    return queue != -1 ? queue : renderQueue;
}

int32_t RuntimeShader::GetRenderPathSubShader(int32_t group) const
{
    return group >= 0 && group < kRenderPathCount ? renderPathSubShader[group] : -1;
}

// Gives the caller a new sheet to own, empty when the shader has no defaults, so no null check is
// needed for missing defaults.
ShaderPropertySheet* RuntimeShader::CopyDefaultProperties(MemoryLabel label) const
{
    if (defaultProperties == nullptr)
        return TALVO_NEW(ShaderPropertySheet, label)(label);
    return TALVO_NEW(ShaderPropertySheet, label)(label, *defaultProperties);
}

// Covers all sub-shaders, not just the active one, so states also exist for those another LOD
// limit would select.
void RuntimeShader::CreateStateObjects(int32_t hash, const ShaderPropertySheet& material,
                                       const ShaderPropertySheet& globals)
{
    for (SubShader* subShader : subShaders)
    {
        for (Pass* pass : subShader->passes)
            pass->state.CreateDeviceStates(hash, material, globals);
    }
}

// Null for a null argument or for a parsed shader of another type.
RuntimeShader* AsRuntimeShader(ParsedShader* parsed)
{
    return dynamic_cast<RuntimeShader*>(parsed);
}

const RuntimeShader* AsRuntimeShader(const ParsedShader* parsed)
{
    return dynamic_cast<const RuntimeShader*>(parsed);
}
} // namespace Vantrel
