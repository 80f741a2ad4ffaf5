/*
 * Keeps the list of canvases, runs their per-frame steps and turns their finished batches into
 * draws. The frame hooks forward to the one manager: transforms are updated, managed code is
 * notified, batches are rebuilt, and then world and camera canvases become render nodes on cameras
 * while overlays are drawn straight to the screen. Both routes share WalkBatches, which puts
 * nested canvases in their place among the parent's batches, and both wait for batch jobs before
 * reading the results. Renderers with pending changes are collected per canvas until that canvas
 * asks for them.
 */
#include "Runtime/UI/CanvasManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Containers/CallbackArray.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI
{
const char* const kGUIZTestModeName = "talvo_GUIZTestMode";

namespace
{
// Owned through CreateCanvasManager and DestroyCanvasManager. Null outside that span, which the
// hooks test before forwarding.
CanvasManager* gCanvasManager = nullptr;
Talvo::Material* gDefaultMaterial = nullptr;
// Set and cleared by the scripting class callbacks; while it is null, WillRenderCanvases leaves
// out the managed step.
ScriptingMethodRef gSendWillRenderCanvases = nullptr;

// Writes a property of the shared pass context. It stays in force until the next write, so every
// route that adds or draws canvases sets its own value first.
void SetGUIZTestMode(float value)
{
    g_ShaderPassContext->properties.SetFloat(GetPropertyNameID(kGUIZTestModeName), value);
}

// Takes the matrix of the root canvas even for a nested one, so batches at any depth are placed in
// the root's space. A root without a game object or transform gives identity.
Matrix4x4f RootLocalToWorld(Canvas& canvas)
{
    GameObject* go = canvas.GetRootCanvas()->GetGameObjectPtr();
    Transform* transform = go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}

// The cameras of a render-manager list, resolved now (the list may change while they
// render).
std::vector<Camera*> CamerasOf(const dynamic_array<int32_t>& ids)
{
    std::vector<Camera*> cameras;
    for (int32_t id : ids)
    {
        // The lookup never loads anything: ids of cameras that aren't loaded, or that name another
        // kind of object, are dropped from the result.
        if (Camera* camera = ObjectCast<Camera>(LookupObjectByInstanceID(id, kLookupNeverLoad)))
            cameras.push_back(camera);
    }
    return cameras;
}

// Searches the loaded objects instead of the manager's list, so canvases that aren't listed
// release their buffers too.
void ReleaseCanvasBatchResourcesOfAll()
{
    dynamic_array<Object*> canvases(kMemTempAlloc);
    FindLoadedObjectsOfClass(Canvas::kClassID, canvases, false);
    for (Object* object : canvases)
        static_cast<Canvas*>(object)->ReleaseBatchResources();
}

// Graphics-layer release list: every canvas drops its buffers and rebuilds later.
constexpr int32_t kGfxReleaseList = 0;

// Draws every draw call of the batch once per usable pass, so 2 passes over 3 draw calls make 6
// draws. The batch jobs must have finished and the matrices must be set already, as both are the
// caller's task.
void DrawBatch(Canvas& canvas, const CanvasBatch& batch)
{
    Talvo::Material* material = PPtr<Talvo::Material>(batch.materialID);
    if (material == nullptr)
        return;
    CanvasBatchData& data = canvas.GetBatchData();
    GfxDevice& device = GetGfxDevice();
    Shader* shader = material->GetShader();
    const int32_t subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const int32_t passes = material->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        const VertexChannelBindings bindings = material->SetPass(pass, *g_ShaderPassContext, subShader);
        // A pass that bound neither channels nor components has nothing to feed from the vertex
        // buffer and is skipped.
        if (bindings.usedChannels == 0 && bindings.boundComponents == 0)
            continue;
        if (data.vertexBuffer == nullptr || data.indexBuffer == nullptr)
            continue;
        const CanvasDrawCall* calls = data.DrawCallsOf(batch);
        for (int32_t i = 0; i < batch.drawCallCount; ++i)
        {
            // The property sheet goes on after SetPass and before the draw, so the call's own
            // properties apply on top of the pass.
            if (calls[i].sheet != nullptr)
                device.ApplyShaderProperties(*calls[i].sheet);
            const VertexStreamSource stream{data.vertexBuffer, data.vertexStride};
            device.DrawBuffers(data.indexBuffer, &stream, 1, &calls[i].range, 1, data.vertexDeclaration, bindings);
        }
    }
}

// Walks the canvas's batches with a cursor into its child canvases: a nested-canvas batch
// stands for the next child, every other batch is handed to visit. Without batches every
// child takes its turn.
template <class Visit, class Child>
void WalkBatches(Canvas& canvas, Visit visit, Child child)
{
    // The nth nested-canvas batch stands for the nth child, so the order of this list has to match
    // the order in which the batches were built.
    const std::vector<Canvas*>& children = canvas.GetChildCanvases();
    dynamic_array<CanvasBatch>& batches = canvas.GetBatchData().batches;
    if (batches.empty())
    {
        // Walks a copy, so a change to the child list during a callback can't invalidate the loop.
        for (Canvas* nested : std::vector<Canvas*>(children))
            child(*nested);
        return;
    }
    // Example: for the batches A, nested, B, nested and the children X, Y the calls come as A, X,
    // B, Y. Children beyond the number of nested batches are not visited.
    size_t next = 0;
    for (CanvasBatch& batch : batches)
    {
        if (batch.nestedCanvas && next < children.size())
            child(*children[next++]);
        else
            visit(batch);
    }
}
} // namespace

CanvasManager* GetCanvasManagerPtr()
{
    return gCanvasManager;
}

// Dereferences without a test, so it may be used only between creation and destruction;
// GetCanvasManagerPtr is the one to use when the manager may be absent.
CanvasManager& GetCanvasManager()
{
    return *gCanvasManager;
}

// A second call changes nothing. The graphics release callback is paired with the one removed in
// DestroyCanvasManager.
void CreateCanvasManager()
{
    if (gCanvasManager != nullptr)
        return;
    gCanvasManager = new CanvasManager();
    GetGfxDeviceEventCallbacks().lists[kGfxReleaseList].Register(&ReleaseCanvasBatchResourcesOfAll);
    // DestroyCanvasManager leaves the class cache callbacks registered, so the test prevents a
    // second registration when a manager is created again.
    if (!IsScriptingClassCacheInitCallbackRegistered(&CanvasScriptingClassesInit))
        RegisterScriptingClassCacheCallbacks(&CanvasScriptingClassesInit, &CanvasScriptingClassesCleanup);
}

void DestroyCanvasManager()
{
    GetGfxDeviceEventCallbacks().lists[kGfxReleaseList].Unregister(&ReleaseCanvasBatchResourcesOfAll);
    delete gCanvasManager;
    gCanvasManager = nullptr;
}

// The list ---------------------------------------------------------------------------------------

void CanvasManager::AddCanvas(Canvas* canvas)
{
    // Canvases of other modes are simply appended; only overlays look for a place by sorting
    // order.
    if (canvas->GetRenderMode() != kScreenSpaceOverlay)
    {
        m_Canvases.push_back(canvas);
        return;
    }
    const int32_t order = canvas->GetSortingRoot()->GetOwnSortingOrder();
    // Finds the first listed canvas with a greater order. With orders 0, 2, 5 listed, another 2
    // goes between the old 2 and the 5, so equal orders keep the order in which they were added.
    // If none is greater, it goes to the end.
    auto it = std::find_if(m_Canvases.begin(), m_Canvases.end(),
                           [order](Canvas* listed) { return listed->GetSortingRoot()->GetOwnSortingOrder() > order; });
    m_Canvases.insert(it, canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    auto it = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (it != m_Canvases.end())
        m_Canvases.erase(it);
    // Also done when the canvas wasn't listed, because the dirty map uses its pointer as a key and
    // must not keep it beyond the canvas's life.
    ForgetCanvas(canvas);
}

void CanvasManager::SortCanvases()
{
    std::stable_sort(m_Canvases.begin(), m_Canvases.end(), [](Canvas* a, Canvas* b) {
        const int32_t mode = a->GetRenderMode();
        if (mode != b->GetRenderMode())
            return false;
        // A greater plane distance comes first: 100 before 10. AddCameraCanvasesToCameras follows
        // the list, so the farther canvas gets the lower batch numbers.
        if (mode == kScreenSpaceCamera)
            return a->GetPlaneDistance() > b->GetPlaneDistance();
        // Overlays run in ascending order, and RenderOverlays draws in that sequence, so a higher
        // order lands on top. Equal orders keep their places because the sort is stable.
        if (mode == kScreenSpaceOverlay)
            return a->GetSortingRoot()->GetOwnSortingOrder() < b->GetSortingRoot()->GetOwnSortingOrder();
        return false;
    });
}

void CanvasManager::MarkAllForReorder()
{
    for (Canvas* canvas : m_Canvases)
    {
        canvas->SetCanvasDirty(kCanvasReorder);
        canvas->MarkOrderDirtyRecursive();
    }
}

// A linear search; a canvas that isn't found gives the length of the list, not an error.
int32_t CanvasManager::GetRenderOrder(const Canvas* canvas) const
{
    auto it = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    return static_cast<int32_t>(it - m_Canvases.begin());
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    GameObject* go = canvas->GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // Indexing creates the canvas's set on first use, and the set takes a renderer only once
    // however often it is marked. It holds plain pointers, so a renderer has to be removed before
    // it is destroyed.
    m_DirtyRenderers[canvas].insert(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    // Uses find instead of indexing, so removing from an unknown canvas adds no empty entry.
    auto it = m_DirtyRenderers.find(canvas);
    if (it != m_DirtyRenderers.end())
        it->second.erase(renderer);
}

void CanvasManager::ForgetCanvas(Canvas* canvas)
{
    if (canvas != nullptr)
        m_DirtyRenderers.erase(canvas);
}

bool CanvasManager::IsDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer) const
{
    auto it = m_DirtyRenderers.find(canvas);
    return it != m_DirtyRenderers.end() && it->second.count(renderer) != 0;
}

// Takes the whole set out, then applies each renderer's changes. The marks are gone before the
// first change is applied, so a second call with nothing new marked does no work.
void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    auto it = m_DirtyRenderers.find(canvas);
    if (it == m_DirtyRenderers.end())
        return;
    // Applying never adds to this set; a copy keeps the walk safe all the same.
    const std::set<CanvasRenderer*> renderers = std::move(it->second);
    // A moved-from set is valid but its contents are unspecified; clearing makes it certainly
    // empty.
    it->second.clear();
    for (CanvasRenderer* renderer : renderers)
        renderer->ApplyPendingChanges();
}

// Frame steps --------------------------------------------------------------------------------------

void CanvasManager::UpdateCanvasTransforms()
{
    // Iterates over a copy of the list, so adding or removing a canvas during an update can't
    // invalidate the loop.
    for (Canvas* canvas : std::vector<Canvas*>(m_Canvases))
        canvas->UpdateCanvasRectTransform(false);
}

void CanvasManager::PlaceCameraCanvases()
{
    for (Canvas* canvas : std::vector<Canvas*>(m_Canvases))
    {
        if (canvas->GetRenderMode() == kScreenSpaceCamera)
            canvas->ApplyCameraPlacement();
    }
}

// The managed notification comes first so that changes made by its listeners are included in the
// batches built right after it.
void CanvasManager::WillRenderCanvases()
{
    if (gSendWillRenderCanvases != nullptr)
    {
        ScriptingInvocation invocation(gSendWillRenderCanvases);
        invocation.Invoke(nullptr);
    }
    // The managed step may have enabled or disabled canvases: walk what is listed now.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateBatches(false);
}

// Every world-space canvas is offered to the offscreen cameras and then to the onscreen ones, so
// it gets separate nodes for each camera that accepts it.
void CanvasManager::AddWorldCanvasesToCameras()
{
    SetGUIZTestMode(kGUIZTestLessEqual);
    // One counter runs through all canvases and cameras of this pass. AddRenderNodes raises it
    // before use, so the first batch gets 1; being 16 bits wide, it returns to 0 after 65535.
    uint16_t counter = 0;
    RenderManager* renderManager = GetRenderManagerPtr();
    if (renderManager == nullptr)
        return;
    const std::vector<Camera*> offscreen = CamerasOf(renderManager->GetOffscreenCameras());
    const std::vector<Camera*> onscreen = CamerasOf(renderManager->GetOnscreenCameras());
    for (Canvas* canvas : std::vector<Canvas*>(m_Canvases))
    {
        if (canvas->GetRenderMode() != kWorldSpace)
            continue;
        for (Camera* camera : offscreen)
            AddRenderNodes(*canvas, camera, counter, false);
        for (Camera* camera : onscreen)
            AddRenderNodes(*canvas, camera, counter, false);
    }
}

void CanvasManager::AddCameraCanvasesToCameras()
{
    SetGUIZTestMode(kGUIZTestLessEqual);
    uint16_t counter = 0;
    for (Canvas* canvas : std::vector<Canvas*>(m_Canvases))
    {
        // The camera may be null when none is loaded; AddRenderNodes then skips its camera test
        // and creates the nodes with a null camera.
        if (canvas->GetRenderMode() == kScreenSpaceCamera)
            AddRenderNodes(*canvas, canvas->GetLoadedWorldCamera(), counter, false);
    }
}

// Serves a camera that renders outside the regular frame. World canvases always qualify, camera
// canvases only when this is their own camera, and overlays are left out.
void CanvasManager::AddCanvasesToCamera(Camera& camera)
{
    SetGUIZTestMode(kGUIZTestLessEqual);
    uint16_t counter = 0;
    for (Canvas* canvas : std::vector<Canvas*>(m_Canvases))
    {
        const int32_t mode = canvas->GetRenderMode();
        // Passing true for onDemand lets a camera that is inactive or disabled still receive its
        // nodes.
        if (mode == kWorldSpace || (mode == kScreenSpaceCamera && canvas->GetLoadedWorldCamera() == &camera))
            AddRenderNodes(*canvas, &camera, counter, true);
    }
}

// Draws the overlays of one display directly, after pointing the viewport and screen parameters at
// the whole screen. Without a graphics device it does nothing.
void CanvasManager::RenderOverlays(int32_t display)
{
    if (!HasGfxDevice())
        return;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    GetScreenPixelSize(screenWidth, screenHeight);
    const float width = static_cast<float>(screenWidth);
    const float height = static_cast<float>(screenHeight);
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(AdjustRectForTarget(device, RoundRectToRectInt(Rectf(0.0f, 0.0f, width, height))));
    // Overlays are drawn over the screen, not through the last camera's target: shaders
    // read the screen's size.
    static const int screenParams = []
    {
        InitBuiltinParamNameTables();
        int number = -1;
        FindBuiltinVectorParam("_ScreenParams", number);
        return number;
    }();
    if (screenParams >= 0)
        device.GetBuiltinParamValues().SetVectorParam(
            screenParams, Vector4f(width, height, width > 0.0f ? 1.0f + 1.0f / width : 1.0f,
                                   height > 0.0f ? 1.0f + 1.0f / height : 1.0f));
    // Changes the depth test from the value that the camera routes set; the later camera passes
    // write their own again.
    SetGUIZTestMode(kGUIZTestAlways);
    for (Canvas* canvas : std::vector<Canvas*>(m_Canvases))
    {
        if (canvas->GetTargetDisplay() == display && canvas->GetRenderMode() == kScreenSpaceOverlay)
            DrawOverlay(*canvas);
    }
}

// Draws the canvas and, by recursion, its children at the position of their batches. Later draws
// cover earlier ones, so this order decides what is on top.
void DrawOverlay(Canvas& canvas)
{
    // The batch list, draw calls and buffers are filled by jobs, so nothing of them may be read
    // before this returns.
    canvas.WaitForBatchJobs();
    WalkBatches(
        canvas,
        [&canvas](const CanvasBatch& batch) {
            int32_t screenWidth = 0;
            int32_t screenHeight = 0;
            GetScreenPixelSize(screenWidth, screenHeight);
            const float width = static_cast<float>(screenWidth);
            const float height = static_cast<float>(screenHeight);
            Matrix4x4f ortho;
            ortho.SetOrtho(0.0f, width, 0.0f, height, -1000.0f, 1000.0f);
            GfxDevice& device = GetGfxDevice();
            // The root's matrix is folded into the projection while world and view stay identity.
            // The matrices are set again for each batch, so a nested canvas drawn in between can't
            // leave others behind.
            device.SetProjectionMatrix(ortho * RootLocalToWorld(canvas));
            device.SetWorldMatrix(Matrix4x4f::identity);
            device.SetViewMatrix(Matrix4x4f::identity);
            DrawBatch(canvas, batch);
        },
        [](Canvas& child) { DrawOverlay(child); });
}

// Creates one intermediate render node per batch instead of drawing now, and descends into
// children with the same camera and counter, so numbers rise in drawing order across the whole
// tree.
void AddRenderNodes(Canvas& canvas, Camera* camera, uint16_t& counter, bool onDemand)
{
    canvas.WaitForBatchJobs();
    // Applies to regular frames only: a null camera passes, a disabled one gets no nodes, and an
    // on-demand camera isn't asked.
    if (camera != nullptr && !onDemand && !camera->IsActiveAndEnabled())
        return;
    GameObject* go = canvas.GetGameObjectPtr();
    const int32_t layer = go != nullptr ? static_cast<int32_t>(go->GetLayer()) : 0;
    const Matrix4x4f matrix = RootLocalToWorld(canvas);
    WalkBatches(
        canvas,
        [&](const CanvasBatch& batch) {
            // Raised before the tests below, so a batch that is then skipped still uses up a
            // number and the others keep their order.
            ++counter;
            Canvas* sortingRoot = canvas.GetSortingRoot();
            const MinMaxAABB& bounds = sortingRoot->GetHierarchyBounds();
            // A box that has enclosed nothing has its minimum at plus infinity and its maximum at
            // minus infinity. Either corner in that state on all three axes is enough to skip the
            // batch, since such a box gives no usable centre or extent for the node.
            const bool emptyMin = std::isinf(bounds.m_Min.x) && bounds.m_Min.x > 0 && std::isinf(bounds.m_Min.y) &&
                                  bounds.m_Min.y > 0 && std::isinf(bounds.m_Min.z) && bounds.m_Min.z > 0;
            const bool emptyMax = std::isinf(bounds.m_Max.x) && bounds.m_Max.x < 0 && std::isinf(bounds.m_Max.y) &&
                                  bounds.m_Max.y < 0 && std::isinf(bounds.m_Max.z) && bounds.m_Max.z < 0;
            if (emptyMin || emptyMax)
                return;
            CanvasBatchData& data = canvas.GetBatchData();
            // The bounds are those of the whole sorting root, not of this batch, so all nodes
            // under one sorting root carry the same box.
            CanvasBatchIntermediateRenderer* node = CanvasBatchIntermediateRenderer::Create(
                canvas.GetRenderNodes(), data.vertexBuffer, data.vertexDeclaration, data.vertexStride, data.indexBuffer,
                matrix, counter, AABB(bounds.GetCenter(), bounds.GetExtent()), batch.materialID, layer, 0, 0,
                camera);
            if (node == nullptr)
                return;
            // Layer and order also come from the sorting root, so a canvas that isn't its own
            // sorting root sorts together with it; the counter tells their batches apart.
            node->m_SortingKey = CanvasSortingKey(sortingRoot->GetSortingLayerValue(), sortingRoot->GetOwnSortingOrder());
            const CanvasDrawCall* calls = data.DrawCallsOf(batch);
            for (int32_t i = 0; i < batch.drawCallCount; ++i)
                CanvasBatchIntermediateRenderer::AddSubBatch(*node, calls[i].range, calls[i].sheet);
        },
        [&](Canvas& child) { AddRenderNodes(child, camera, counter, onDemand); });
}

void InitializeUICanvasModule() {}

void CleanupUICanvasModule() {}

// Packs layer and order into one number that compares correctly as unsigned: layer in the upper
// half, order in the lower. Flipping the top bit puts negative layers below positive ones. Layer 0
// with order 0 gives 0x80008000, layer -1 with order 0 gives 0x7FFF8000. Both inputs must fit in
// 16 signed bits.
uint32_t CanvasSortingKey(int32_t sortingLayerValue, int32_t sortingOrder)
{
    // The layer's bits shifted as an unsigned value: a negative layer value shifted as a
    // signed one is undefined.
    const uint32_t layer = static_cast<uint32_t>(sortingLayerValue) << 16;
    // Moves -32768..32767 to 0..65535; a larger order would spill into the layer bits.
    const uint32_t order = static_cast<uint32_t>(sortingOrder + 32768);
    return (layer ^ 0x80000000u) | order;
}

// Hooks ------------------------------------------------------------------------------------------------

void CanvasHookUpdateTransforms()
{
    // The frame loop can call the hooks while no manager exists; each then does nothing.
    if (gCanvasManager != nullptr)
        gCanvasManager->UpdateCanvasTransforms();
}

void CanvasHookPlaceCameraCanvases()
{
    if (gCanvasManager != nullptr)
        gCanvasManager->PlaceCameraCanvases();
}

void CanvasHookWillRender()
{
    if (gCanvasManager != nullptr)
        gCanvasManager->WillRenderCanvases();
}

void CanvasHookAddWorldCanvases()
{
    if (gCanvasManager != nullptr)
        gCanvasManager->AddWorldCanvasesToCameras();
}

void CanvasHookAddCameraCanvases()
{
    if (gCanvasManager != nullptr)
        gCanvasManager->AddCameraCanvasesToCameras();
}

void CanvasHookRenderOverlays(int32_t display)
{
    if (gCanvasManager != nullptr)
        gCanvasManager->RenderOverlays(display);
}

void CanvasHookAddCanvasesToCamera(Camera& camera)
{
    if (gCanvasManager != nullptr)
        gCanvasManager->AddCanvasesToCamera(camera);
}

// Runs the needed frame steps for a camera rendered on its own, in a fixed order: placement
// affects the batches, and the nodes are made from batches that have been rebuilt.
void CanvasHookPrepareStandaloneCamera(Camera& camera)
{
    CanvasHookPlaceCameraCanvases();
    CanvasHookWillRender();
    CanvasHookAddCanvasesToCamera(camera);
}

// Fills the slots of the player loop with plain functions that look up the manager at call time,
// so they needn't be installed again when the manager is replaced.
void InstallCanvasFrameHooks()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.canvasUpdateTransforms = &CanvasHookUpdateTransforms;
    hooks.canvasPlaceCameraCanvases = &CanvasHookPlaceCameraCanvases;
    hooks.canvasWillRender = &CanvasHookWillRender;
    hooks.canvasAddWorldCanvases = &CanvasHookAddWorldCanvases;
    hooks.canvasAddCameraCanvases = &CanvasHookAddCameraCanvases;
    hooks.canvasRenderOverlays = &CanvasHookRenderOverlays;
    AddStandaloneCameraRenderCallback(&CanvasHookPrepareStandaloneCamera);
}

void RemoveCanvasFrameHooks()
{
    RemoveStandaloneCameraRenderCallback(&CanvasHookPrepareStandaloneCamera);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // The first slot stands for the whole group: if it no longer holds this module's function,
    // none of the slots are cleared, so hooks installed by someone else survive.
    if (hooks.canvasUpdateTransforms == &CanvasHookUpdateTransforms)
    {
        hooks.canvasUpdateTransforms = nullptr;
        hooks.canvasPlaceCameraCanvases = nullptr;
        hooks.canvasWillRender = nullptr;
        hooks.canvasAddWorldCanvases = nullptr;
        hooks.canvasAddCameraCanvases = nullptr;
        hooks.canvasRenderOverlays = nullptr;
    }
}

// Default material and the managed notification ------------------------------------------------------------

Talvo::Material* GetDefaultCanvasMaterial()
{
    if (gDefaultMaterial != nullptr)
        return gDefaultMaterial;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("UI/Default") : nullptr;
    // Without a script mapper or the named shader the error shader is used, so a material can
    // still be made. The choice is cached along with the material and isn't tried again later.
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    // If creation fails the pointer stays null, so the next request tries once more.
    gDefaultMaterial = Talvo::Material::CreateMaterial(shader, 61);
    if (gDefaultMaterial != nullptr)
        gDefaultMaterial->SetName("Default UI Material");
    return gDefaultMaterial;
}

void ReleaseDefaultCanvasMaterial()
{
    // The material is an engine object: the object model's clean-up destroys it.
    gDefaultMaterial = nullptr;
}

void CanvasScriptingClassesInit()
{
    // The method reference belongs to the loaded scripting classes, so it is looked up whenever
    // they are initialised and dropped in the matching cleanup.
    gSendWillRenderCanvases = RequireScriptingMethod("TalvoEngine.dll", "TalvoEngine", "Canvas", "SendWillRenderCanvases");
}

void CanvasScriptingClassesCleanup()
{
    gSendWillRenderCanvases = nullptr;
}

} // namespace UI
