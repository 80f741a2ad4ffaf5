#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/MaterialTransfer.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Serialize/AlignedString.h"

SharedMaterialData::SharedMaterialData() : properties(kMemMaterial) {}

SharedMaterialData::SharedMaterialData(const SharedMaterialData& other)
    : ThreadSharedObject(), shader(other.shader), properties(kMemMaterial, other.properties), keywords(other.keywords),
      stateHash(other.stateHash), propertyHash(other.propertyHash), flags(other.flags)
{
}

namespace Talvo
{
namespace
{
constexpr uint32_t kHideAndDontSave = 61;
// What the runtime form costs beyond its sheet.
constexpr int64_t kSharedDataOverhead = 176;

PPtr<Material> g_DefaultMaterial;
PPtr<Material> g_DefaultStandardMaterial;
Material* (*g_CloneHook)(Material& source) = nullptr;

const ShaderPropertySheet& GlobalProperties()
{
    if (ShaderPassContext* context = g_ShaderPassContext.GetIfCreated())
        return context->properties;
    static const ShaderPropertySheet s_Empty(kMemShader);
    return s_Empty;
}

Vantrel::ParsedShader* ParsedOf(Shader* shader)
{
    return shader != nullptr ? shader->GetParsedShader() : nullptr;
}

// Restores the pass context's keywords when SetPassWithShader returns.
class KeywordScope
{
public:
    KeywordScope(ShaderKeywordSet& target, const ShaderKeywordSet& added) : m_Target(target), m_Saved(target)
    {
        target.bits[0] |= added.bits[0];
        target.bits[1] |= added.bits[1];
    }
    ~KeywordScope() { m_Target = m_Saved; }
    KeywordScope(const KeywordScope&) = delete;
    KeywordScope& operator=(const KeywordScope&) = delete;

private:
    ShaderKeywordSet& m_Target;
    ShaderKeywordSet m_Saved;
};
} // namespace

Material::Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Material::~Material()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

void Material::PrepareForDestroy()
{
    Super::PrepareForDestroy();
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

SharedMaterialData& Material::GetSharedMaterialData()
{
    if (m_SharedData == nullptr)
        m_SharedData = TALVO_NEW(SharedMaterialData, kMemMaterial)();
    return *m_SharedData;
}

void Material::UnshareMaterialData()
{
    SharedMaterialData& data = GetSharedMaterialData();
    if (data.GetRefCount() == 1)
        return;
    SharedMaterialData* copy = TALVO_NEW(SharedMaterialData, kMemMaterial)(data);
    data.Release();
    m_SharedData = copy;
}

// Creation -------------------------------------------------------------------------------------

Material* Material::CreateMaterialObject(int32_t awakeMode, MemoryLabel label)
{
    void* memory = TALVO_MALLOC_ALIGNED(label, sizeof(Material), 16);
    Material* material = new (memory) Material(label, kCreateObjectDefault);
    Object::AssignRuntimeInstanceID(material);
    material->Reset();
    material->AwakeAfterLoad(awakeMode);
    return material;
}

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = CreateMaterialObject(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    material->SetHideFlags(hideFlags);
    material->SetName(shader != nullptr ? shader->GetName() : "");
    material->m_Shader = shader;
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialFromMaterial(Material* source, uint32_t hideFlags)
{
    Material* material = CreateMaterialObject(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    material->SetHideFlags(hideFlags);
    if (source == nullptr)
        return material;
    material->SetName(source->GetName());
    material->m_Shader = source->m_Shader;
    material->m_SavedProperties.AddMissingFrom(source->m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFrom(*source);
    return material;
}

Material* Material::GetDefaultMaterial()
{
    Material* material = g_DefaultMaterial;
    if (material == nullptr)
    {
        material = CreateMaterialObject(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
        material->SetHideFlags(kHideAndDontSave);
        g_DefaultMaterial = material;
    }
    return material;
}

Material* Material::GetDefaultStandardMaterial()
{
    Material* material = g_DefaultStandardMaterial;
    if (material == nullptr)
    {
        Shader* shader = nullptr;
        if (ScriptMapper* mapper = GetScriptMapperPtr())
            shader = mapper->FindShader("Standard");
        if (shader == nullptr)
            shader = Shader::GetErrorShader();
        material = CreateMaterial(shader, kHideAndDontSave);
        g_DefaultStandardMaterial = material;
    }
    return material;
}

void Material::SetCloneHook(Material* (*hook)(Material& source))
{
    g_CloneHook = hook;
}

Material* Material::GetInstantiatedMaterial(Material* material, const Object& owner)
{
    if (material == nullptr)
        material = GetDefaultStandardMaterial();
    if (material->m_Owner == owner.GetInstanceID())
        return material;
    if (!material->ArePropertiesBuilt())
        material->BuildProperties();
    // Procedural materials clone themselves (same package and inputs, textures copied at
    // their first generation); the rest of the copy is the same for both.
    Material* copy = g_CloneHook != nullptr && material->GetClassID() != Material::kClassID ? g_CloneHook(*material)
                                                                                          : nullptr;
    if (copy == nullptr)
        copy = CreateMaterialObject(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    EngineString name(material->GetName());
    name += " (Instance)";
    copy->SetName(name.c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_Owner = owner.GetInstanceID();
    if (material->m_SharedData != nullptr)
    {
        if (copy->m_SharedData != nullptr)
            copy->m_SharedData->Release();
        copy->m_SharedData = TALVO_NEW(SharedMaterialData, kMemMaterial)(*material->m_SharedData);
    }
    copy->CopySettingsFrom(*material);
    copy->m_SavedProperties = material->m_SavedProperties;
    return copy;
}

// Life cycle -------------------------------------------------------------------------------------

void Material::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    UnshareMaterialData();
    ParseKeywords();
    ClearProperties();
    BuildProperties();
}

void Material::Reset()
{
    Super::Reset();
    m_CustomRenderQueue = -1;
    ClearProperties();
    m_SavedProperties.Clear();
    GetSharedMaterialData().shader = m_Shader;
    if (GetShader() != nullptr)
    {
        ParseKeywords();
        BuildProperties();
    }
}

int64_t Material::GetMemoryUsage() const
{
    int64_t usage = Super::GetMemoryUsage();
    if (ArePropertiesBuilt())
    {
        const ShaderPropertySheet& sheet = m_SharedData->properties;
        const int64_t perProperty = sizeof(FastPropertyName) + sizeof(int32_t) + sizeof(uint8_t);
        usage += static_cast<int64_t>(sheet.GetValueBufferSize()) + sheet.GetPropertyCount() * perProperty +
                 kSharedDataOverhead;
    }
    return usage;
}

void Material::ClearAllRuntimeProperties()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindLoadedObjectsOfClass(Material::kClassID, materials, false);
    for (Object* object : materials)
        static_cast<Material*>(object)->ClearProperties();
}

void Material::CleanupClass()
{
    ClearAllRuntimeProperties();
    g_DefaultMaterial = nullptr;
    g_DefaultStandardMaterial = nullptr;
}

// Shader and passes ------------------------------------------------------------------------------

Shader* Material::GetShader() const
{
    if (Shader* shader = m_Shader)
        return shader;
    return Shader::GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    BuildProperties();
    m_CustomRenderQueue = -1;
    GetSharedMaterialData().flags &= static_cast<uint8_t>(~SharedMaterialData::kValuesChanged);
}

int32_t Material::GetPassCount() const
{
    Shader* shader = GetShader();
    return shader != nullptr ? shader->GetPassCount() : 0;
}

int32_t Material::GetRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    return shader != nullptr ? shader->GetRenderQueue() : 2000;
}

int32_t Material::GetTag(int32_t tagID) const
{
    auto found = m_Tags.find(tagID);
    return found != m_Tags.end() ? found->second : -1;
}

VertexChannelBindings Material::SetPass(int32_t passIndex, ShaderPassContext& context, int32_t subShaderIndex)
{
    Shader* shader = GetShader();
    Vantrel::ParsedShader* parsed = ParsedOf(shader);
    if (parsed == nullptr || subShaderIndex < 0 || static_cast<size_t>(subShaderIndex) >= parsed->subShaders.size())
        return VertexChannelBindings();
    Vantrel::SubShader* subShader = parsed->subShaders[static_cast<size_t>(subShaderIndex)];
    if (subShader == nullptr || passIndex < 0 || passIndex >= subShader->GetPassCount() ||
        subShader->passes[static_cast<size_t>(passIndex)] == nullptr)
        return VertexChannelBindings();
    return SetPassWithShader(*subShader->passes[static_cast<size_t>(passIndex)], context, shader, passIndex);
}

VertexChannelBindings Material::SetPassWithShader(Vantrel::Pass& pass, ShaderPassContext& context, Shader* shader,
                                                  int32_t passIndex)
{
    KeywordScope keywords(context.keywords, GetSharedMaterialData().keywords);
    if (!m_SharedData->Has(SharedMaterialData::kPropertiesBuilt))
        BuildProperties();
    if (m_SharedData->Has(SharedMaterialData::kStateHashesStale))
        UpdateStateHashes();
    m_SharedData->flags &= static_cast<uint8_t>(~SharedMaterialData::kValuesChanged);
    if (HasGfxDevice())
        GetGfxDevice().CountSetPassCall();
    const ShaderLanguageServices& language = GetShaderLanguageServices();
    if (language.applyPass == nullptr)
        return VertexChannelBindings();
    return language.applyPass(pass, m_SharedData->propertyHash, m_SharedData->properties, context, shader, passIndex);
}

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    SharedMaterialData& data = GetSharedMaterialData();
    if (!data.Has(SharedMaterialData::kPropertiesBuilt))
        BuildProperties();
    if (m_SharedData->Has(SharedMaterialData::kStateHashesStale))
        UpdateStateHashes();
    m_SharedData->flags &= static_cast<uint8_t>(~SharedMaterialData::kValuesChanged);
    m_SharedData->AddRef();
    return m_SharedData;
}

// The runtime form -------------------------------------------------------------------------------

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    Vantrel::ParsedShader* parsed = ParsedOf(shader);
    if (parsed == nullptr)
        return;
    UnshareMaterialData();
    SharedMaterialData& data = *m_SharedData;
    if (parsed->defaultProperties != nullptr)
        data.properties.CopyFrom(*parsed->defaultProperties);
    else
        data.properties.Clear(true);
    m_SavedProperties.AddNewShaderProperties(data.properties);
    m_SavedProperties.AssignDefinedPropertiesTo(data.properties);
    data.shader = shader;
    data.flags |= SharedMaterialData::kPropertiesBuilt;
    UpdateStateHashes();
}

void Material::ClearProperties()
{
    UnshareMaterialData();
    m_SharedData->properties.Clear(true);
    m_SharedData->flags |= SharedMaterialData::kValuesChanged;
    m_SharedData->flags &= static_cast<uint8_t>(~SharedMaterialData::kPropertiesBuilt);
}

const ShaderPropertySheet& Material::GetProperties()
{
    if (!ArePropertiesBuilt())
        BuildProperties();
    return GetSharedMaterialData().properties;
}

void Material::UpdateStateHashes()
{
    SharedMaterialData& data = GetSharedMaterialData();
    data.flags &= static_cast<uint8_t>(~SharedMaterialData::kStateHashesStale);
    data.stateHash = 0;
    data.propertyHash = 0;
    Vantrel::ParsedShader* parsed = ParsedOf(data.shader);
    if (parsed == nullptr || !data.Has(SharedMaterialData::kPropertiesBuilt))
        return;
    const ShaderLanguageServices& language = GetShaderLanguageServices();
    const ShaderPropertySheet& global = GlobalProperties();
    if (parsed->hasFixedFunctionState && language.computeFixedProgramValuesHash != nullptr)
        data.stateHash = language.computeFixedProgramValuesHash(*parsed, data.keywords, data.properties, global);
    if (language.computeStatePropertiesHash != nullptr)
        data.propertyHash = language.computeStatePropertiesHash(parsed->statePropertyNames, data.properties, global);
    if (language.updatePassStates != nullptr)
        language.updatePassStates(*parsed, data.propertyHash, data.properties, global);
}

void Material::OnPropertyChanged(FastPropertyName name)
{
    SharedMaterialData& data = GetSharedMaterialData();
    Vantrel::ParsedShader* parsed = ParsedOf(data.shader);
    if (parsed == nullptr || !data.Has(SharedMaterialData::kPropertiesBuilt))
        return;
    const std::vector<FastPropertyName>& fixed = parsed->fixedFunctionPropertyNames;
    const std::vector<FastPropertyName>& states = parsed->statePropertyNames;
    if (std::binary_search(fixed.begin(), fixed.end(), name) ||
        std::find(states.begin(), states.end(), name) != states.end())
        data.flags |= SharedMaterialData::kStateHashesStale;
}

ShaderPropertySheet& Material::PrepareRuntimeChange()
{
    if (!ArePropertiesBuilt())
        BuildProperties();
    UnshareMaterialData();
    m_SharedData->flags |= SharedMaterialData::kValuesChanged;
    return m_SharedData->properties;
}

// Properties -----------------------------------------------------------------------------------

void Material::SetFloat(FastPropertyName name, float value)
{
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    PrepareRuntimeChange().SetFloat(name, value);
    OnPropertyChanged(name);
}

float Material::GetFloat(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int32_t index = sheet.FindIndex(kShaderPropFloat, name);
    return index >= 0 ? sheet.GetFloatAt(index) : 0.0f;
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    PrepareRuntimeChange().SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
    OnPropertyChanged(name);
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int32_t index = sheet.FindIndex(kShaderPropVector, name);
    if (index < 0)
        return ColorRGBAf();
    const Vector4f value = sheet.GetVectorAt(index);
    return ColorRGBAf(value.x, value.y, value.z, value.w);
}

void Material::SetColorComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    PrepareRuntimeChange().SetVectorComponent(name, component, Vector4f(), false, value);
    OnPropertyChanged(name);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture;
    if (ParsedOf(GetShader()) != nullptr)
        PrepareRuntimeChange().SetTexture(name, texture);
    OnPropertyChanged(name);
}

Texture* Material::GetTexture(FastPropertyName name)
{
    if (!ArePropertiesBuilt())
        BuildProperties();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? static_cast<Texture*>(saved->second.m_Texture) : nullptr;
}

void Material::SetTextureScaleOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    PrepareRuntimeChange().SetTextureScaleOffset(name, scale, offset);
    OnPropertyChanged(name);
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        Vector2f& pair = component < 2 ? saved->second.m_Scale : saved->second.m_Offset;
        (component % 2 == 0 ? pair.x : pair.y) = value;
    }
    PrepareRuntimeChange().SetTextureScaleOffsetComponent(name, component, value);
    OnPropertyChanged(name);
}

bool Material::HasProperty(FastPropertyName name)
{
    return GetProperties().HasProperty(name);
}

// Keywords ---------------------------------------------------------------------------------------

void Material::ParseKeywords()
{
    GetSharedMaterialData().keywords = ShaderKeywordSet::FromString(m_ShaderKeywords.c_str());
}

void Material::SetShaderKeywords(const char* keywords)
{
    m_ShaderKeywords = keywords != nullptr ? keywords : "";
    UnshareMaterialData();
    ParseKeywords();
    m_SharedData->flags |= SharedMaterialData::kStateHashesStale;
}

void Material::EnableKeyword(const char* name)
{
    UnshareMaterialData();
    const int32_t keyword = GetShaderKeywordIndex(name);
    ShaderKeywordSet& set = m_SharedData->keywords;
    if (keyword == kInvalidShaderKeyword || set.IsEnabled(keyword))
        return;
    set.Enable(keyword);
    std::string text;
    ShaderKeywordSet::ToString(set, text);
    m_ShaderKeywords.assign(text.data(), text.size());
    m_SharedData->flags |= SharedMaterialData::kStateHashesStale;
}

void Material::DisableKeyword(const char* name)
{
    UnshareMaterialData();
    const int32_t keyword = GetShaderKeywordIndex(name);
    ShaderKeywordSet& set = m_SharedData->keywords;
    if (!set.IsEnabled(keyword))
        return;
    set.Disable(keyword);
    std::string text;
    ShaderKeywordSet::ToString(set, text);
    m_ShaderKeywords.assign(text.data(), text.size());
    m_SharedData->flags |= SharedMaterialData::kStateHashesStale;
}

void Material::CopySettingsFrom(const Material& source)
{
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    if (&source != this)
        m_Tags = source.m_Tags;
    m_LightmapFlags = source.m_LightmapFlags;
    UnshareMaterialData();
    if (source.m_SharedData != nullptr)
        m_SharedData->keywords = source.m_SharedData->keywords;
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Material)
} // namespace Talvo

void RegisterMaterialClass()
{
    RegisterClass<Talvo::Material>();
}
