/*
 * Resolves shader names to loaded shaders, including names that shaders had in the past. The
 * stored map from shader to name is the source, and a reverse multimap is rebuilt from it whenever
 * it changes, since several shaders may share a name. A look-up tries the name as given and then
 * its current form from two fixed tables. The dependency look-up adds parsing on top and keeps the
 * parser's global name text unchanged, because it can run while another shader is being parsed.
 */
#include "Runtime/Graphics/ScriptMapper.h"

#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/TalvoPropertySheet.h"
#include "Runtime/Serialize/AlignedString.h"

namespace
{
// One row of the second table, for names whose current form cannot be made by adding a prefix.
struct ShaderRename
{
    const char* oldName;
    const char* currentName;
};

// Names shaders had before they moved; an old name that became "Legacy Shaders/" plus
// itself is in the first list, the others (some with a leading space that belongs to the
// name) in the second.
const char* const kLegacyShaderNames[] = {
    "Diffuse",
    "Bumped Specular",
    "Bumped Diffuse",
    "VertexLit",
    "Parallax Specular",
    "Parallax Diffuse",
    "Specular",
    "Diffuse Detail",
    "Decal",
    "Reflective/Bumped Diffuse",
    "Reflective/VertexLit",
    "Reflective/Parallax Specular",
    "Reflective/Parallax Diffuse",
    "Reflective/Specular",
    "Reflective/Diffuse",
    "Reflective/Bumped VertexLit",
    "Reflective/Bumped Specular",
    "Reflective/Bumped Unlit",
    "Self-Illumin/Bumped Diffuse",
    "Self-Illumin/Parallax Specular",
    "Self-Illumin/Parallax Diffuse",
    "Self-Illumin/Specular",
    "Self-Illumin/Diffuse",
    "Self-Illumin/Bumped Specular",
    "Self-Illumin/VertexLit",
    "Transparent/Bumped Diffuse",
    "Transparent/VertexLit",
    "Transparent/Parallax Specular",
    "Transparent/Parallax Diffuse",
    "Transparent/Specular",
    "Transparent/Diffuse",
    "Transparent/Bumped Specular",
    "Transparent/Cutout/VertexLit",
    "Transparent/Cutout/Soft Edge Unlit",
    "Transparent/Cutout/Specular",
    "Transparent/Cutout/Diffuse",
    "Transparent/Cutout/Bumped Specular",
    "Transparent/Cutout/Bumped Diffuse",
    "Lightmapped/VertexLit",
    "Lightmapped/Diffuse",
    "Lightmapped/Specular",
    "Lightmapped/Bumped Diffuse",
    "Lightmapped/Bumped Specular",
    "Diffuse Fast",
};

// Matching is exact, so the leading spaces count: " Diffuse" is found here, while "Diffuse" is
// found in the list above.
const ShaderRename kShaderRenames[] = {
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};

// Catches a row lost or added by accident in either table: 44 prefixed names and 34 renames make
// 78.
static_assert(sizeof(kLegacyShaderNames) / sizeof(kLegacyShaderNames[0]) +
                      sizeof(kShaderRenames) / sizeof(kShaderRenames[0]) ==
                  78,
              "the table of older shader names has 78 rows");

// A mask of several bits. FindShaderExact treats a shader as hidden when all of them are set, not
// when just some are.
constexpr uint32_t kHideAndDontSave = 61;

// Decides whether the map takes part in a transfer. Without the flag it does; with the flag it
// does only when shaders are preloaded.
bool TransfersShaderMap(int32_t flags, bool preloadShaders)
{
    return (flags & ScriptMapper::kTransferShaderMapElsewhere) == 0 || preloadShaders;
}
} // namespace

// Returns null for a name in neither table, which includes names that are already current.
// "Specular" gives "Legacy Shaders/Specular" and "Alpha/Glossy" gives "Legacy
// Shaders/Transparent/Specular". The result is not looked up again, so one call makes one step.
const char* FindCurrentShaderName(const std::string& oldName)
{
    // Built once and kept for the life of the program, so the returned c_str pointers stay valid.
    // Entry i belongs to entry i of kLegacyShaderNames, which the loop below relies on.
    static const std::vector<std::string> s_Legacy = []
    {
        std::vector<std::string> names;
        for (const char* name : kLegacyShaderNames)
            names.push_back(std::string("Legacy Shaders/") + name);
        return names;
    }();
    // Rows in table order: the legacy list comes first, then the renames.
    for (size_t i = 0; i < s_Legacy.size(); ++i)
    {
        if (oldName == kLegacyShaderNames[i])
            return s_Legacy[i].c_str();
    }
    for (const ShaderRename& rename : kShaderRenames)
    {
        if (oldName == rename.oldName)
            return rename.currentName;
    }
    return nullptr;
}

// The name map ---------------------------------------------------------------------------

void NameToObjectMap::Rebuild()
{
    // Starts from empty, so names of removed entries do not linger. Shaders sharing a name end up
    // in the order of m_ObjectToName, and FindShaderExact depends on that order to choose among
    // them.
    m_NameToObject.clear();
    // multimap::insert places an equal key after those already present.
    for (const auto& [shader, name] : m_ObjectToName)
        m_NameToObject.emplace(std::string(name.c_str(), name.size()), shader);
}

template <class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    // The map travels as an array of pairs. Writers fill it from m_ObjectToName first; readers
    // start with it empty and let the transfer fill it.
    StoredPairArray<PPtr<Shader>, AlignedString> stored;
    if constexpr (!TransferFunction::IsReading())
    {
        for (const auto& [shader, name] : m_ObjectToName)
            stored.push_back({shader, AlignedString{name}});
    }
    transfer.Transfer(stored, "m_ObjectToName");
    bool store = TransferFunction::IsReading();
    // A remapping transfer visits the references and may have changed them in the temporary array.
    // The array is copied back only when the transfer says it is writing back.
    if constexpr (TransferFunction::IsRemapping())
        store = transfer.IsWritingBack();
    if (!store)
        return;
    // Replaces the old content rather than merging with it. If the array holds a shader twice,
    // emplace keeps the first name.
    m_ObjectToName.clear();
    for (const auto& [shader, name] : stored)
        m_ObjectToName.emplace(shader, name.text);
    Rebuild();
}

ScriptMapper::ScriptMapper(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

template <class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    // The base class, the optional map and the preload flag follow each other in the serialized
    // layout, so their order must stay as it is.
    Super::Transfer(transfer);
    if (TransfersShaderMap(transfer.GetFlags(), m_PreloadShaders))
        transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

// The map's tests transfer it directly; optimised builds inline the object entries above
// and would emit no copy of these.
template void ScriptMapper::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);
template void ScriptMapper::Transfer<StreamReadTransfer>(StreamReadTransfer&);
template void ScriptMapper::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);

void ScriptMapper::AddShader(Shader* shader, const std::string& name)
{
    // The reverse map is rebuilt only when the entry is new. Adding a known shader under a second
    // name changes nothing.
    if (m_Shaders.m_ObjectToName.emplace(PPtr<Shader>(shader), EngineString(name)).second)
        m_Shaders.Rebuild();
}

// Walks the shaders stored under exactly this name. A later shader replaces the answer unless it
// has all the hide flags; a visible one is thus never displaced by a hidden one.
Shader* ScriptMapper::FindShaderExact(const std::string& name) const
{
    Shader* answer = nullptr;
    auto range = m_Shaders.m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        // An entry whose reference yields no shader is passed over, so a name can be in the map
        // and still give null.
        Shader* shader = it->second;
        if (shader == nullptr)
            continue;
        if (answer == nullptr || (shader->GetHideFlags() & kHideAndDontSave) != kHideAndDontSave)
            answer = shader;
    }
    return answer;
}

Shader* ScriptMapper::FindShader(const std::string& name) const
{
    // The name as given goes first: a shader that really bears an old name wins over the one the
    // tables would lead to.
    if (Shader* shader = FindShaderExact(name))
        return shader;
    if (const char* current = FindCurrentShaderName(name))
        return FindShaderExact(current);
    return nullptr;
}

ScriptMapper* GetScriptMapperPtr()
{
    return ObjectCast<ScriptMapper>(FindGameManager(kScriptMapperManagerSlot));
}

// Parsing overwrites the parser's global name text, and Shader::Parse reads that text to name its
// shader. Restoring it lets a parse that is under way, and that asked for this shader, still find
// its own name.
void EnsureShaderParsed(Shader* shader)
{
    if (shader == nullptr || !shader->NeedsParse())
        return;
    const std::string saved = GetShaderParserNameText();
    shader->ParseIfNeeded();
    SetShaderParserNameText(saved);
}

// Returns null when nothing matches. A found shader has been through EnsureShaderParsed before it
// is returned.
Shader* FindShaderForDependency(const std::string& name, std::vector<PPtr<Shader>>& list, bool searchOnlyList)
{
    const std::string saved = GetShaderParserNameText();
    Shader* answer = nullptr;
    if (searchOnlyList)
    {
        const char* current = FindCurrentShaderName(name);
        for (const PPtr<Shader>& reference : list)
        {
            Shader* shader = reference;
            if (shader == nullptr)
                continue;
            // The declared name comes out of parsing, so a candidate must be parsed before its
            // name can be compared.
            EnsureShaderParsed(shader);
            const EngineString& declared = shader->GetScriptName();
            // For the request "Diffuse", a shader declaring either "Diffuse" or "Legacy
            // Shaders/Diffuse" matches, and the first match in list order is taken.
            if (declared == std::string_view(name) || (current != nullptr && declared == current))
            {
                answer = shader;
                break;
            }
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapperPtr())
        answer = mapper->FindShader(name);
    // Restored before the early return below, so a failed look-up leaves the text as it was too.
    SetShaderParserNameText(saved);
    if (answer == nullptr)
        return nullptr;
    EnsureShaderParsed(answer);
    if (!searchOnlyList)
    {
        bool listed = false;
        // Compares instance IDs, so entries already in the list do not have to be resolved to
        // shaders.
        for (const PPtr<Shader>& reference : list)
            listed |= reference.GetInstanceID() == answer->GetInstanceID();
        if (!listed)
            list.push_back(PPtr<Shader>(answer));
    }
    return answer;
}

void RegisterScriptMapperClass()
{
    RegisterClass<ScriptMapper>();
}
