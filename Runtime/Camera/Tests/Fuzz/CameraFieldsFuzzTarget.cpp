/*
 * Feeds arbitrary bytes to a camera's field readers and then calls the queries that depend on
 * those fields. Initialization must run once before the first input: it sets up the object model
 * and creates one camera and its type tree, which all inputs share. Each input resets that camera,
 * reads into it, repairs and wakes it, then asks for matrices and conversions. The results are
 * discarded.
 */
#include "Runtime/Camera/Tests/Fuzz/CameraFieldsFuzzTarget.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/TestScreen.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// Both are created by the initializer and kept for the whole process; the input function uses them
// without a null check.
Camera* g_FuzzCamera = nullptr;
TypeTree* g_FuzzCameraTree = nullptr;

void RegisterTransformForCameraFuzzing()
{
    Transform::RegisterClassAndHooks();
}

// Any reader value other than 1 or 2 falls to the plain stream. The bytes are borrowed through the
// memory cache, which lives just for this call.
void ReadCameraFields(Camera& camera, uint8_t reader, const uint8_t* bytes, size_t size)
{
    MemoryCacheReader cache(bytes, size);
    if (reader == 2)
    {
        TypeTreeReadTransfer transfer;
        transfer.Init(g_FuzzCameraTree->Root(), 0, size, 0, kMemBaseObject).InitRead(cache, 0, size);
        camera.ReadFieldsWithTypeTree(transfer);
        // The result of End is ignored, so truncated or oversized input does not stop the run; the
        // camera continues with whatever was read.
        transfer.GetCachedReader().End();
    }
    else if (reader == 1)
    {
        SwappedStreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        camera.ReadFieldsSwapped(transfer);
        transfer.GetCachedReader().End();
    }
    else
    {
        StreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        camera.ReadFields(transfer);
        transfer.GetCachedReader().End();
    }
}
} // namespace

void CameraFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForCameraFuzzing, nullptr, nullptr, nullptr);
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, &Camera::InitializeClass, nullptr,
                           &Camera::CleanupClass);
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    // The init callbacks run after every class has been registered, as they include
    // Camera::InitializeClass.
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    RegisterBasicTypeConversions();
    // The screen cameras without a target render to, for the process.
    static camera_test::TestScreen screen(320, 200);
    g_FuzzCamera = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_FuzzCameraTree = new TypeTree();
    // The tree describes the current field layout and is built from the live camera, so the camera
    // has to exist first.
    BuildObjectTypeTree(*g_FuzzCamera, *g_FuzzCameraTree, 0);
}

int CameraFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Camera& camera = *g_FuzzCamera;
    // Without this, fields that a short input never reaches would keep the previous input's values
    // and a failure could not be repeated alone.
    camera.Reset();
    // The remainder maps every byte to a reader: 7 gives 1, the swapped stream. A one-byte input
    // reads zero field bytes.
    ReadCameraFields(camera, data[0] % 3, data + 1, size - 1);
    // Consistency is checked before waking, so the values just read are dealt with before the
    // camera acts on them.
    camera.CheckConsistency();
    camera.AwakeAfterLoad(kAwakeFromLoadDefault);
    // What rendering and the scripts ask of a loaded camera.
    (void)camera.IsValidToRender();
    (void)camera.GetPixelRectInt();
    (void)camera.GetWorldToClipMatrix();
    (void)camera.ScreenToWorldPoint(Vector3f(10, 20, 5));
    (void)camera.WorldToScreenPoint(Vector3f(1, 2, 3));
    (void)camera.WorldToViewportPoint(Vector3f(1, 2, 3));
    (void)camera.ScreenToViewportPoint(Vector3f(10, 20, 5));
    (void)camera.ScreenPointToRay(Vector2f(160, 100));
    (void)camera.ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 3));
    Matrix4x4f sky;
    camera.GetSkyboxProjectionMatrix(0.1f, sky);
    return 0;
}
