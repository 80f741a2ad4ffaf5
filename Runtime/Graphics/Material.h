#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TalvoPropertySheet.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class Shader;
class Texture;
struct ShaderPassContext;
namespace Vantrel
{
struct Pass;
}

// A material's runtime form, handed to render nodes: the sheet with every property of its
// shader, the keywords and the state hashes. Reference-counted; the material never changes
// a block another holder still has (it copies it first).
class SharedMaterialData : public ThreadSharedObject
{
public:
    enum Flags : uint8_t
    {
        // Values changed since the form was last handed to drawing.
        kValuesChanged = 1,
        kPropertiesBuilt = 2,
        kStateHashesStale = 4,
    };

    SharedMaterialData();
    // A new block (reference count 1) with the other's shader, sheet, keywords, hashes and
    // flags.
    explicit SharedMaterialData(const SharedMaterialData& other);

    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    int32_t stateHash = 0;
    int32_t propertyHash = 0;
    uint8_t flags = 0;

    bool Has(Flags flag) const { return (flags & flag) != 0; }
    void Release() const { ThreadSharedObject::Release(kMemMaterial); }
};

namespace Talvo
{
// Binds a shader to property values and keywords; what renderers draw with. The saved form
// (shader, keywords, render queue, tags, saved values) is what the asset stores; the
// runtime form is built from the shader's defaults and the saved values on first use.
class Material : public NamedObject
{
    TALVO_OBJECT_CLASS(Material, NamedObject, 21, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Material(MemoryLabel label, ObjectCreationMode mode);
    ~Material() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;
    int64_t GetMemoryUsage() const override;

    static Material* CreateMaterialObject(int32_t awakeMode, MemoryLabel label);
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    static Material* CreateMaterialFromMaterial(Material* source, uint32_t hideFlags);
    static Material* GetDefaultMaterial();
    static Material* GetDefaultStandardMaterial();
    // The owner's own copy of material (made on first request, named "<name> (Instance)");
    // a null material stands for the default "Standard" material.
    static Material* GetInstantiatedMaterial(Material* material, const Object& owner);
    // How a material of another class (a procedural one) makes its copy; null: not such a
    // material. Installed by the player's composition root.
    static void SetCloneHook(Material* (*hook)(Material& source));

    // m_Shader, else the error shader.
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);
    int32_t GetPassCount() const;
    int32_t GetRenderQueue() const;
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
    // The value ID stored for tagID, or -1.
    int32_t GetTag(int32_t tagID) const;
    void SetTag(int32_t tagID, int32_t valueID) { m_Tags[tagID] = valueID; }
    const std::map<int32_t, int32_t>& GetTags() const { return m_Tags; }
    int32_t GetOwner() const { return m_Owner; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }

    VertexChannelBindings SetPass(int32_t passIndex, ShaderPassContext& context, int32_t subShaderIndex);
    // Merges the keywords into the context for the call, brings the runtime form up to
    // date when a flag asks for it, counts a SetPass call and applies the pass.
    VertexChannelBindings SetPassWithShader(Vantrel::Pass& pass, ShaderPassContext& context, Shader* shader,
                                            int32_t passIndex);
    // The runtime form brought up to date, with one more reference for the caller.
    SharedMaterialData* AcquireSharedMaterialData();
    // Creates the runtime form on first use.
    SharedMaterialData& GetSharedMaterialData();

    void SetFloat(FastPropertyName name, float value);
    float GetFloat(FastPropertyName name);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    ColorRGBAf GetColor(FastPropertyName name);
    void SetColorComponent(FastPropertyName name, int component, float value);
    void SetTexture(FastPropertyName name, Texture* texture);
    Texture* GetTexture(FastPropertyName name);
    void SetTextureScaleOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    // 0, 1: scale x, y; 2, 3: offset x, y.
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    bool HasProperty(FastPropertyName name);

    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    const EngineString& GetShaderKeywords() const { return m_ShaderKeywords; }
    // Replaces the keyword string and the set parsed from it.
    void SetShaderKeywords(const char* keywords);
    const ShaderKeywordSet& GetKeywordSet() { return GetSharedMaterialData().keywords; }

    void CopySettingsFrom(const Material& source);
    TalvoPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const TalvoPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    // The runtime sheet (built when needed).
    const ShaderPropertySheet& GetProperties();
    void BuildProperties();
    void ClearProperties();
    bool ArePropertiesBuilt() const { return m_SharedData != nullptr && m_SharedData->Has(SharedMaterialData::kPropertiesBuilt); }

    // Engine clean-up: every material's runtime sheet is emptied; the class clean-up
    // forgets the default materials.
    static void ClearAllRuntimeProperties();
    static void CleanupClass();

private:
    void UnshareMaterialData();
    void UpdateStateHashes();
    void OnPropertyChanged(FastPropertyName name);
    // Steps common to the value setters: build when needed, unshare, mark changed.
    ShaderPropertySheet& PrepareRuntimeChange();
    void ParseKeywords();

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_Owner = 0;
    TalvoPropertySheet m_SavedProperties;
    EngineString m_ShaderKeywords;
    uint32_t m_LightmapFlags = 5;
    SharedMaterialData* m_SharedData = nullptr;
    std::map<int32_t, int32_t> m_Tags;
};
} // namespace Talvo

void RegisterMaterialClass();
