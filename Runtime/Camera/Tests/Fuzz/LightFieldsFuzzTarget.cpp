#include "Runtime/Camera/Tests/Fuzz/LightFieldsFuzzTarget.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightCulling.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
Light* g_FuzzLight = nullptr;
Camera* g_FuzzLightCamera = nullptr;
TypeTree* g_FuzzLightTree = nullptr;
TypeTree* g_FuzzOlderLightTree = nullptr;
RecordingGfxDevice* g_FuzzLightDevice = nullptr;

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
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForLightFuzzing, nullptr, nullptr, nullptr);
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, &Camera::InitializeClass, nullptr,
                           &Camera::CleanupClass);
    RegisterClassCallbacks(Light::kClassID, &RegisterClass<Light>, &Light::InitializeClass, nullptr,
                           &Light::CleanupClass);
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
    CameraTargetHooks hooks;
    hooks.getScreenWidth = [] { return 320; };
    hooks.getScreenHeight = [] { return 200; };
    SetCameraTargetHooks(hooks);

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
    g_FuzzOlderLightTree->GetNode(0u).m_Version = 5;
}

int LightFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Light& light = *g_FuzzLight;
    light.Reset();
    GameObject* owner = light.GetGameObjectPtr();
    ReadLightFields(light, data[0] % 4, data + 1, size - 1);
    // The stored owner reference is the scene's business: the light stays on its object.
    light.SetGameObjectInternal(owner);
    light.CheckConsistency();
    light.AwakeAfterLoad(kAwakeFromLoadDefault);
    light.SetEnabled(true);

    // What a frame does with a loaded light: cull it, list it for an object, set it up.
    CullResults results;
    Camera::CullDefault(*g_FuzzLightCamera, results);
    ShaderPassContext context;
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
