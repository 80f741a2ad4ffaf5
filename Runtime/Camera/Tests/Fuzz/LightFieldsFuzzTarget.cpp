/*
 * Keeps one light, one camera, one shadow caster and two settings objects for the whole process
 * and runs each input through them. The bytes are read into the light, which is checked, woken and
 * enabled, and the input's tail becomes the shadow settings; a cull by the camera then yields the
 * active lights whose shadow maps and screen rectangles are worked out. A recording device and a
 * fixed parsed shader serve in place of real graphics and shader text. PrepareFuzzShadowMaps
 * aborts on a map out of range. LightFieldsFuzzInitialize must have run first.
 */
#include "Runtime/Camera/Tests/Fuzz/LightFieldsFuzzTarget.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/TestScreen.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightCulling.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/Tests/ShadowDeviceCaps.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
Light* g_FuzzLight = nullptr;
Camera* g_FuzzLightCamera = nullptr;
TypeTree* g_FuzzLightTree = nullptr;
TypeTree* g_FuzzOlderLightTree = nullptr;
RecordingGfxDevice* g_FuzzLightDevice = nullptr;
QualitySettings* g_FuzzShadowQuality = nullptr;
GraphicsSettings* g_FuzzShadowGraphics = nullptr;

// The one parsed form the entry's shaders get: a base pass and a shadow-caster pass.
struct FuzzCasterParsedShader : Vantrel::ParsedShader
{
    // Owns its sub-shaders and property sheet, both made with new in ParseFuzzCasterShader. The
    // destroy callback deletes through the base type, which reaches this destructor because it
    // overrides a virtual one.
    ~FuzzCasterParsedShader() override
    {
        for (Vantrel::SubShader* subShader : subShaders)
            delete subShader; // releases its passes
        delete defaultProperties;
    }
};

// Ignores the text and its other parameters, so whatever source a shader is given parses to this
// same form. The result is released through the destroyParsedShader callback set beside it.
Vantrel::ParsedShader* ParseFuzzCasterShader(const char*, size_t, std::vector<PPtr<Shader>>&, bool,
                                             Vantrel::ShaderErrors&, GfxDeviceRenderer, Shader*)
{
    auto* parsed = new FuzzCasterParsedShader();
    parsed->defaultProperties = new ShaderPropertySheet(kMemShader);
    auto* subShader = new Vantrel::SubShader();
    // The order fixes the indices: the base pass is 0 and the caster 1, which is what
    // shadowCasterPassIndex must name.
    subShader->passes.push_back(Vantrel::Pass::Create());
    Vantrel::Pass* caster = Vantrel::Pass::Create();
    caster->tags[kShaderTagLightMode] = GetShaderTagID("SHADOWCASTER");
    subShader->passes.push_back(caster);
    subShader->hasShadowCaster = true;
    subShader->shadowCasterPassIndex = 1;
    parsed->subShaders.push_back(subShader);
    return parsed;
}

// A shadow caster of the scene in front of the camera, below the light.
class FuzzCasterRenderer : public BaseRenderer
{
public:
    explicit FuzzCasterRenderer(Object* material) : BaseRenderer(1), m_Material(material) {}
    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    Object* GetMaterial(int32_t) const override { return m_Material; }
    void UpdateTransformInfo() override
    {
        // A fixed box: x from -0.5 to 0.5, y from -1.5 to -0.5, z from 3.5 to 4.5. The local box
        // has the same extent about the origin, so the translation alone carries it onto the world
        // box.
        const AABB bounds(Vector3f(0.0f, -1.0f, 4.0f), Vector3f(0.5f, 0.5f, 0.5f));
        m_WorldMatrix.SetTranslate(bounds.GetCenter());
        m_WorldAABB = bounds;
        m_LocalAABB = AABB(Vector3f::zero, bounds.GetExtent());
        m_TransformType = 0;
    }

private:
    Object* m_Material;
};
FuzzCasterRenderer* g_FuzzCaster = nullptr;

// Moves the caller's cursor past the value, so the order of calls is the layout. memcpy is used
// because an input's tail can start at an address not aligned for an int; the caller must make
// sure that four bytes remain.
int32_t ReadFuzzInt(const uint8_t*& at)
{
    int32_t value;
    std::memcpy(&value, at, sizeof(value));
    at += sizeof(value);
    return value;
}

float ReadFuzzFloat(const uint8_t*& at)
{
    float value;
    std::memcpy(&value, at, sizeof(value));
    at += sizeof(value);
    return value;
}

// The quality level (stored values as they come, unchecked) and the graphics settings of
// the input's last bytes; the defaults of a level for shorter inputs.
void ApplyFuzzShadowSettings(const uint8_t* data, size_t size)
{
    QualitySetting level;
    level.shadows = 1;
    bool screenSpace = false;
    // The settings take 4 * 4 + 6 * 4 + 1 = 41 bytes. The strict comparison keeps the reader byte
    // out of them: with 42 bytes the tail starts at data + 1, while 41 fall back to the defaults.
    // The tail is not cut off the field bytes, so the light reads from it too.
    if (size > kLightFieldsShadowSettingsSize)
    {
        const uint8_t* at = data + size - kLightFieldsShadowSettingsSize;
        // The sequence must match AppendLightFieldsShadowSettings, which writes the seeds; a field
        // moved in one has to move in the other.
        level.shadows = ReadFuzzInt(at);
        level.shadowResolution = ReadFuzzInt(at);
        level.shadowProjection = ReadFuzzInt(at);
        level.shadowCascades = ReadFuzzInt(at);
        level.shadowDistance = ReadFuzzFloat(at);
        level.shadowNearPlaneOffset = ReadFuzzFloat(at);
        level.shadowCascade2Split = ReadFuzzFloat(at);
        level.shadowCascade4Split.x = ReadFuzzFloat(at);
        level.shadowCascade4Split.y = ReadFuzzFloat(at);
        level.shadowCascade4Split.z = ReadFuzzFloat(at);
        // Ten four-byte reads have brought the cursor to the last byte, of which only bit 0
        // counts: 2 means off, 3 means on.
        screenSpace = (*at & 1) != 0;
    }
    QualitySettings::Levels levels;
    levels.push_back(level);
    g_FuzzShadowQuality->SetLevels(levels);
    g_FuzzShadowQuality->SetCurrentIndex(0);
    g_FuzzShadowGraphics->m_ShaderSettings.useScreenSpaceShadows = screenSpace;
}

// The shadow map of every shadowed light of the cull: never of an empty, negative or
// unbounded size.
void PrepareFuzzShadowMaps(CullResults& results)
{
    const MinMaxAABB receivers(Vector3f(-10.0f, -2.0f, 0.0f), Vector3f(10.0f, 2.0f, 20.0f));
    for (const ActiveLight& record : results.activeLights.lights)
    {
        if (record.shadowCasters == nullptr)
            continue;
        // Null is an accepted outcome and leaves nothing to release; a returned header has to be
        // released below.
        ShadowMapJobHeader* header = PrepareShadowMap(results, record, receivers);
        if (header == nullptr)
            continue;
        // Both sides must lie in 5 to 16384 (`< 5` and `<= 4` draw the same line) and the cascade
        // count in 1 to 4.
        if (header->width < 5 || header->height <= 4 || header->width > 16384 || header->height > 16384 ||
            header->cascadeCount < 1 || header->cascadeCount > 4)
            std::abort();
        // The whole array is compared, not just the first cascadeCount entries. The negated >=
        // makes a NaN abort too, since >= is false for it; equal neighbours pass.
        for (int k = 0; k < kMaxShadowCascades; ++k)
            if (!(header->splitDistances[k + 1] >= header->splitDistances[k]))
                std::abort();
        ReleaseShadowMapJobHeader(header);
    }
}

void RegisterTransformForLightFuzzing()
{
    Transform::RegisterClassAndHooks();
}

// The test helpers' readers: the stream kinds and a stored tree.
void ReadLightFields(Light& light, uint8_t reader, const uint8_t* bytes, size_t size)
{
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes, bytes + size);
    if (reader >= 2)
        ReadFieldsWithTree(light, reader == 2 ? *g_FuzzLightTree : *g_FuzzOlderLightTree, copy);
    else if (reader == 1)
        ReadFields<SwappedStreamReadTransfer>(light, copy);
    else
        ReadFields<StreamReadTransfer>(light, copy);
}
} // namespace

void LightFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    // These tables belong to the process and may exist already, so this one, the keyword registry
    // and the pass context are each created only when missing.
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForLightFuzzing, nullptr, nullptr, nullptr);
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, &Camera::InitializeClass, nullptr,
                           &Camera::CleanupClass);
    RegisterClassCallbacks(Light::kClassID, &RegisterClass<Light>, &Light::InitializeClass, nullptr,
                           &Light::CleanupClass);
    RegisterClassCallbacks(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(QualitySettings::kClassID, &RegisterClass<QualitySettings>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(GraphicsSettings::kClassID, &RegisterClass<GraphicsSettings>, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    RegisterBasicTypeConversions();
    CreateRenderManager();
    CreateRendererScene();
    LightManager::InitializeClass();
    g_FuzzLightDevice = new RecordingGfxDevice();
    SetGfxDevice(g_FuzzLightDevice);
    // A device that renders shadows, the shadows' caster culling, and settings read per input.
    SetShadowDeviceCaps(GetGraphicsCaps());
    if (!IsShaderKeywordRegistryCreated())
        InitShaderKeywords();
    if (!g_ShaderPassContext.IsCreated())
        g_ShaderPassContext.Create();
    // In place before the shader below gets its text, so that parsing it goes to
    // ParseFuzzCasterShader.
    ShaderLanguageServices language;
    language.parseShader = &ParseFuzzCasterShader;
    language.destroyParsedShader = [](Vantrel::ParsedShader* shader) { delete shader; };
    SetShaderLanguageServices(language);
    g_FuzzShadowQuality = static_cast<QualitySettings*>(
        CreateObjectOfClass(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kQualitySettingsManagerSlot, g_FuzzShadowQuality);
    g_FuzzShadowGraphics = static_cast<GraphicsSettings*>(
        CreateObjectOfClass(GraphicsSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kGraphicsSettingsManagerSlot, g_FuzzShadowGraphics);
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->ApplyScriptText(EngineString("caster"));
    g_FuzzCaster = new FuzzCasterRenderer(Talvo::Material::CreateMaterial(shader, 0));
    GetRendererScenePtr()->TryAddRenderer(*g_FuzzCaster);
    // The screen cameras without a target render to, for the process.
    static camera_test::TestScreen screen(320, 200);

    GameObject* cameraObject = CreateGameObject("Camera", "Transform", nullptr);
    g_FuzzLightCamera = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_FuzzLightCamera->Reset();
    cameraObject->AddComponentInternal(g_FuzzLightCamera);
    GameObject* lightObject = CreateGameObject("Light", "Transform", nullptr);
    static_cast<Transform*>(lightObject->GetTransform())->SetPosition(Vector3f(0, 0, 5));
    g_FuzzLight = static_cast<Light*>(CreateObjectOfClass(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_FuzzLight->Reset();
    lightObject->AddComponentInternal(g_FuzzLight);

    g_FuzzLightTree = new TypeTree();
    BuildObjectTypeTree(*g_FuzzLight, *g_FuzzLightTree, 0);
    // The same layout stored by version 5: intensities are upgraded after the read.
    g_FuzzOlderLightTree = new TypeTree();
    BuildObjectTypeTree(*g_FuzzLight, *g_FuzzOlderLightTree, 0);
    // The tree was built from the current class, so just its root's version is changed; the field
    // nodes stay equal to those of the other tree.
    g_FuzzOlderLightTree->GetNode(0u).m_Version = 5;
}

// The first byte is taken mod 4, so 7 picks reader 3, the older tree. One byte alone is a valid
// input: zero field bytes and the default shadow settings.
int LightFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Light& light = *g_FuzzLight;
    // The light is shared by all inputs, so it is reset first. Its owner is noted before the read,
    // which can overwrite the reference.
    light.Reset();
    GameObject* owner = light.GetGameObjectPtr();
    ReadLightFields(light, data[0] % 4, data + 1, size - 1);
    // The stored owner reference is the scene's business: the light stays on its object.
    light.SetGameObjectInternal(owner);
    light.CheckConsistency();
    light.AwakeAfterLoad(kAwakeFromLoadDefault);
    // Enabled whatever the input stored, so that the cull below has a light to consider.
    light.SetEnabled(true);

    // What a frame does with a loaded light: cull it, list it for an object, set it up,
    // and prepare its shadow map.
    ApplyFuzzShadowSettings(data, size);
    CullResults results;
    Camera::CullDefault(*g_FuzzLightCamera, results);
    PrepareFuzzShadowMaps(results);
    ShaderPassContext context;
    // Run on the light itself and not on the cull's list, so the set-up is exercised even when the
    // light was culled.
    SetupLight(light.GetLightData(), context, 1.0f);
    SetupVertexLights(1, &light.GetLightData().m_RenderData, context);
    (void)GetLightShadowResolution(light.GetLightData());
    for (const ActiveLight& record : results.activeLights.lights)
    {
        Rectf rect;
        (void)CalculateLightScreenRect(*results.shadowCullData, *record.sharedData, record.sharedData->m_LocalToWorld,
                                       rect);
    }
    return 0;
}
