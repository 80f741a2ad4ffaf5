#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/TestScreen.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace camera_test
{
inline int32_t& ScreenWidth()
{
    static int32_t width = 100;
    return width;
}
inline int32_t& ScreenHeight()
{
    static int32_t height = 100;
    return height;
}

inline std::vector<std::string>& CameraLog()
{
    static std::vector<std::string> logged;
    return logged;
}

inline void CaptureCameraLog(const char* message, const char*, LogType, bool)
{
    CameraLog().push_back(message);
}

// Replaces the camera's command buffers by one per event whose plug-in callback is handed
// the event, so a test sees each event the camera's render reaches.
inline void AddCameraEventProbes(Camera& camera, RenderPluginCallback report)
{
    CommandBufferEventLists& lists = camera.GetCommandBuffers();
    lists.Clear();
    for (int32_t event = 0; event < lists.GetEventCount(); ++event)
    {
        auto* buffer = TALVO_NEW(RenderingCommandBuffer, RenderingCommandBuffer::kLabel)("camera event probe");
        buffer->RunPluginCallback(report, event);
        lists.Add(event, buffer);
        buffer->Release();
    }
}

inline void RegisterTransformForCameraTests()
{
    Transform::RegisterClassAndHooks();
}

// A fresh object model with Transform, Behaviour and Camera registered as engine start-up
// registers them, a render manager, a renderer scene and a screen of ScreenWidth() x
// ScreenHeight() pixels.
class CameraFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScreenWidth() = 100;
        ScreenHeight() = 100;
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForCameraTests, nullptr, nullptr, nullptr);
        RegisterBehaviourClassCallbacks();
        RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, &Camera::InitializeClass, nullptr,
                               &Camera::CleanupClass);
        RegisterMoreClasses();
        InitializeEngineClasses();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        RunClassInitCallbacks();
        BuildMessageDispatchTable();
        RegisterBasicTypeConversions();
        CreateRenderManager();
        CreateRendererScene();
        testScreen = std::make_unique<TestScreen>(&ScreenWidth(), &ScreenHeight());
        CameraLog().clear();
        RegisterLogHandler(&CaptureCameraLog);
    }

    void TearDown() override
    {
        UnregisterLogHandler(&CaptureCameraLog);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
        for (int32_t id : ids)
            DestroyObjectByInstanceID(id);
        testScreen.reset();
        DestroyRendererScene();
        DestroyRenderManager();
        ClearConversionFunctions();
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        ResetComponentRequirements();
        SetTransformHierarchyHooks(nullptr);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    // Fixtures that need more engine classes register them here.
    virtual void RegisterMoreClasses() {}

    // A camera on an active game object, after Reset; its depth set before it is enabled.
    static Camera* MakeCamera(const char* name, float depth = 0.0f, bool enabled = true)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        auto* camera = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        camera->SetDepth(depth);
        camera->GetEnabledField() = enabled ? 1 : 0;
        go->AddComponentInternal(camera);
        return camera;
    }

    static Transform& TransformOf(Camera& camera)
    {
        return *static_cast<Transform*>(camera.GetGameObject().GetTransform());
    }

    // The screen cameras without a target render to: ScreenWidth() x ScreenHeight().
    std::unique_ptr<TestScreen> testScreen;
};
} // namespace camera_test
