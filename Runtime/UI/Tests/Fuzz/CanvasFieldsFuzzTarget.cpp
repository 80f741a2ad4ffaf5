/*
 * Reads stored field bytes into one canvas that lives as long as the process, then runs the canvas
 * manager's frame steps on the result. Initialization sets up the class and message tables, makes
 * a root object with the canvas and a child with a canvas renderer, and keeps root and canvas in
 * two globals. Every input overwrites the fields of that same canvas, so initialization must come
 * first, and state may carry over from one input to the next.
 */
#include "Runtime/UI/Tests/Fuzz/CanvasFieldsFuzzTarget.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/TestScreen.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
UI::Canvas* g_FuzzCanvas = nullptr;
GameObject* g_FuzzObject = nullptr;

void RegisterRectTransformForCanvasFuzzing()
{
    UI::RectTransform::RegisterClassAndParent();
}

template <class Transfer>
void ReadWith(UI::Canvas& canvas, const uint8_t* bytes, size_t size)
{
    // Locals are destroyed in reverse order, so the transfer goes away before the cache it was set
    // up on.
    MemoryCacheReader cache(bytes, size);
    Transfer transfer;
    transfer.SetFlagsAndLabel(0, kMemBaseObject);
    transfer.GetCachedReader().InitRead(cache, 0, size);
    // The branch not taken is never instantiated, so each reader type only has to fit the one
    // method it is passed to.
    if constexpr (std::is_same_v<Transfer, StreamReadTransfer>)
        canvas.ReadFields(transfer);
    else
        canvas.ReadFieldsSwapped(transfer);
    transfer.GetCachedReader().End();
}
} // namespace

void CanvasFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(UI::RectTransform::kClassID, &RegisterRectTransformForCanvasFuzzing,
                           &UI::RectTransform::InitializeClass, nullptr, nullptr);
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, &Camera::InitializeClass, nullptr,
                           &Camera::CleanupClass);
    RegisterClassCallbacks(UI::CanvasRenderer::kClassID, &UI::RegisterCanvasRendererClass,
                           &UI::CanvasRenderer::InitializeClass, nullptr, nullptr);
    // The canvas class's init makes the canvas manager that every input later fetches.
    RegisterClassCallbacks(UI::Canvas::kClassID, &UI::RegisterCanvasClass, &UI::Canvas::InitializeClass, nullptr,
                           &UI::Canvas::CleanupClass);
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    // Class init callbacks can register message handlers, so they run before the dispatch table is
    // built.
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    CreateRenderManager();
    // The screen cameras without a target render to, for the process.
    static camera_test::TestScreen screen(320, 200);

    g_FuzzObject = CreateGameObject("canvas", "RectTransform", nullptr);
    g_FuzzCanvas =
        static_cast<UI::Canvas*>(CreateObjectOfClass(UI::Canvas::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_FuzzObject->AddComponentInternal(g_FuzzCanvas);
    GameObject* child = CreateGameObject("image", "RectTransform", nullptr);
    static_cast<Transform*>(child->GetTransform())->SetParent(static_cast<Transform*>(g_FuzzObject->GetTransform()), false);
    auto* renderer = static_cast<UI::CanvasRenderer*>(
        CreateObjectOfClass(UI::CanvasRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    child->AddComponentInternal(renderer);
}

int CanvasFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    // The reader byte is required, but a single byte is enough: the reader then gets an empty
    // range.
    if (size < 1)
        return 0;
    UI::Canvas& canvas = *g_FuzzCanvas;
    // From the second input on, the canvas has already been woken, so it is disabled before its
    // fields are overwritten.
    canvas.SetEnabled(false);
    // Only the lowest bit counts, so 0 and 6 choose the plain stream and 1 and 255 the swapped
    // one.
    if (data[0] % 2 == 1)
        ReadWith<SwappedStreamReadTransfer>(canvas, data + 1, size - 1);
    else
        ReadWith<StreamReadTransfer>(canvas, data + 1, size - 1);
    // The stored game object reference is the file's business; the canvas stays on its object.
    canvas.SetGameObjectInternal(g_FuzzObject);
    canvas.CheckConsistency();
    canvas.AwakeAfterLoad(kAwakeFromLoadDefault);
    UI::CanvasManager& manager = UI::GetCanvasManager();
    // Each step is called whatever render mode the fields held, so the input alone decides which
    // of them find work.
    manager.UpdateCanvasTransforms();
    manager.PlaceCameraCanvases();
    manager.WillRenderCanvases();
    manager.AddWorldCanvasesToCameras();
    manager.AddCameraCanvasesToCameras();
    manager.RenderOverlays(0);
    (void)canvas.GetSortingOrder();
    (void)canvas.GetTargetDisplay();
    (void)UI::Canvas::PixelAdjustRect(UI::AsRectTransform(static_cast<Transform*>(g_FuzzObject->GetTransform())), &canvas);
    return 0;
}
