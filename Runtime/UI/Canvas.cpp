/*
 * Keeps UI canvases linked into a tree, fits root canvases to the screen or a camera, and turns
 * the renderers below a canvas into an ordered instruction list for the batch build. Hierarchy and
 * transform messages mostly relink canvases and set dirty flags; UpdateBatches does the work
 * later, in the order fitting, reordering, renderer sync, scheduling, nested canvases. A canvas
 * with no parent or with overridden sorting belongs in the CanvasManager's list, any other in its
 * parent's m_ChildCanvases. Scale factor, camera and render mode are read from the root canvas.
 * The batch build is handed a pointer into the instruction list, so WaitForBatchJobs must come
 * before that list is cleared.
 */
#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/UI/CanvasBatchBuilder.h"
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI
{
namespace
{
// The cast relies on InitializeClass registering this handler under Canvas's own class ID. The
// integer in the payload is the mask of transform changes.
void CanvasTransformChangedHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<Canvas*>(receiver)->OnTransformChanged(payload.GetInt());
}

void CanvasHierarchyChangedHandler(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged();
}

// Answers 0 while there is no tag manager, so a canvas can be set up before one exists.
int16_t SortingLayerValueOf(int32_t uniqueID)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? static_cast<int16_t>(tags->SortingLayerValueFromUniqueID(static_cast<uint32_t>(uniqueID)))
                           : 0;
}

Vector2f ScreenSize()
{
    int32_t width = 0;
    int32_t height = 0;
    GetScreenPixelSize(width, height);
    return Vector2f(static_cast<float>(width), static_cast<float>(height));
}

Transform* TransformOf(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
}

// The first active and enabled canvas above transform, skipping disabled ones.
Canvas* FindParentCanvas(Transform* transform)
{
    // The search starts at the parent, so a canvas never finds itself. With an enabled A above a
    // disabled B above C, the search for C meets B first, then goes on from B's parent and answers
    // A.
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    while (parent != nullptr)
    {
        GameObject* go = parent->GetGameObjectPtr();
        if (go == nullptr)
            return nullptr;
        auto* found = static_cast<Canvas*>(FindComponentOfExactClassInParents(*go, Canvas::kClassID));
        if (found == nullptr)
            return nullptr;
        if (found->IsActiveAndEnabled())
            return found;
        Transform* foundTransform = TransformOf(*found);
        parent = foundTransform != nullptr ? foundTransform->GetParent() : nullptr;
    }
    return nullptr;
}

void MarkBoundsDirtyChain(Canvas* canvas)
{
    if (canvas != nullptr)
        canvas->SetBoundsDirtyUpward();
}

// Transforms a point, dividing by w; a w near 0 gives the origin.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(x / w, y / w, z / w);
}

// Rounds so that the result times scale lies a whole number of steps from origin. With scale 1 and
// origin -400.5, the value 10.2 gives floor(411.2) = 411 and so 10.5. The scale must not be 0;
// MakePixelAdjustContext refuses that case.
float Snap(float value, float origin, float scale)
{
    return (origin + std::floor(scale * value - origin + 0.5f)) / scale;
}

// Sums how far each ancestor between element and stop, both excluded, would move if its scaled
// local position were rounded, then converts the sum back to unscaled units. A local x of 3.3 at
// scale 2 is 6.6, rounds to 7 and adds 0.4, which ends as 0.2. The 0.4999 makes an exact half
// round down: 2.5 becomes 2.
Vector2f PixelAdjustOffset(Transform* element, Transform* stop, float scale)
{
    float sx = 0.0f;
    float sy = 0.0f;
    for (Transform* t = element->GetParent(); t != nullptr && t != stop; t = t->GetParent())
    {
        const Vector3f& lp = t->GetLocalPosition();
        sx += std::floor(lp.x * scale + 0.4999f) - lp.x * scale;
        sy += std::floor(lp.y * scale + 0.4999f) - lp.y * scale;
    }
    return Vector2f(sx / scale, sy / scale);
}

// What both snapping operations share; false when nothing is to be snapped.
struct PixelAdjustContext
{
    Matrix4x4f toRoot;
    Matrix4x4f fromRoot;
    Vector2f rootOrigin;
    Vector2f offset;
    float scale = 1.0f;

    // Takes a point of the element's plane into the root canvas's space, snaps it there and brings
    // it back. The snapped point keeps its z, so an element tilted against the root is mapped back
    // from the same depth.
    Vector2f SnapThrough(float x, float y) const
    {
        Vector3f inRoot = ProjectPoint(toRoot, Vector3f(x + offset.x, y + offset.y, 0.0f));
        inRoot.x = Snap(inRoot.x, rootOrigin.x, scale);
        inRoot.y = Snap(inRoot.y, rootOrigin.y, scale);
        const Vector3f back = ProjectPoint(fromRoot, inRoot);
        return Vector2f(back.x, back.y);
    }
};

// Fails for world-space canvases, which have no fixed pixel grid, for a scale of 0, which Snap
// would divide by, and for a root without a RectTransform. The context is filled only on success,
// so callers must return their input unchanged on false.
bool MakePixelAdjustContext(Transform* element, Canvas* canvas, PixelAdjustContext& context)
{
    if (element == nullptr || canvas == nullptr || canvas->GetRenderMode() == kWorldSpace)
        return false;
    Canvas* root = canvas->GetRootCanvas();
    const float scale = root->GetScaleFactor();
    GameObject* rootObject = root->GetGameObjectPtr();
    RectTransform* rootRect = rootObject != nullptr ? AsRectTransform(static_cast<Transform*>(rootObject->GetTransform()))
                                                    : nullptr;
    if (scale == 0.0f || rootRect == nullptr)
        return false;
    context.scale = scale;
    // Goes from element space through world space to root space; fromRoot is the inverse and
    // carries snapped points back.
    context.toRoot = rootRect->GetWorldToLocalMatrix() * element->GetLocalToWorldMatrix();
    InvertMatrix4x4Full(context.toRoot, context.fromRoot);
    const Rectf& rootArea = rootRect->GetRect();
    context.rootOrigin = Vector2f(rootArea.x, rootArea.y);
    context.offset = PixelAdjustOffset(element, rootRect, scale);
    return true;
}
} // namespace

Canvas::Canvas(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// ReleaseInstructions waits for the batch jobs and resets the renderers' handles before the lists
// go away; ForgetRenderers then cuts the renderers' pointers to this canvas.
Canvas::~Canvas()
{
    ReleaseInstructions();
    ForgetRenderers();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Canvas)

void RegisterCanvasClass()
{
    RegisterClass<Canvas>();
}

// The frame hooks go in last and CleanupClass takes them out first, so the manager exists for as
// long as they are installed.
void Canvas::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &CanvasTransformChangedHandler, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnCanvasHierarchyChanged, &CanvasHierarchyChangedHandler, 0);
    CreateCanvasManager();
    InitCanvasPropertyNames();
    InstallCanvasFrameHooks();
}

void Canvas::CleanupClass()
{
    RemoveCanvasFrameHooks();
    DestroyCanvasManager();
    ReleaseDefaultCanvasMaterial();
}

// Terms ------------------------------------------------------------------------------------

Canvas* Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

const Canvas* Canvas::GetRootCanvas() const
{
    return const_cast<Canvas*>(this)->GetRootCanvas();
}

// Climbs until a canvas overrides sorting or has no parent. Layer, order and depth numbering are
// taken from that canvas, so an overriding canvas starts a sorting tree of its own.
Canvas* Canvas::GetSortingRoot()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

const Canvas* Canvas::GetSortingRoot() const
{
    return const_cast<Canvas*>(this)->GetSortingRoot();
}

PPtr<Camera> Canvas::GetWorldCamera() const
{
    return GetRootCanvas()->m_Camera;
}

// Looks the camera up without loading it. An assigned camera that is not in memory therefore
// counts as missing, and GetRenderMode then falls back to overlay.
Camera* Canvas::GetLoadedWorldCamera() const
{
    const int32_t id = GetRootCanvas()->m_Camera.GetInstanceID();
    if (id == 0)
        return nullptr;
    return ObjectCast<Camera>(LookupObjectByInstanceID(id, kLookupNeverLoad));
}

// The mode in effect, which can differ from the stored m_RenderMode: nested canvases follow the
// root, and camera mode without a loaded camera acts as overlay. Code that needs the camera can
// thus rely on it being loaded whenever this answers kScreenSpaceCamera.
int32_t Canvas::GetRenderMode() const
{
    const Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == kScreenSpaceCamera && GetLoadedWorldCamera() == nullptr)
        return kScreenSpaceOverlay;
    // A stored mode that is none of the three (damaged data) places the canvas in the
    // world, where nothing fits it to a screen or camera.
    if (root->m_RenderMode < kScreenSpaceOverlay || root->m_RenderMode > kWorldSpace)
        return kWorldSpace;
    return root->m_RenderMode;
}

// The nearest canvas that overrides the setting decides, going upward from this one; without such
// a canvas the root does.
bool Canvas::GetPixelPerfect() const
{
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

int32_t Canvas::GetSortingLayerID() const
{
    return GetSortingRoot()->m_SortingLayerID;
}

int32_t Canvas::GetSortingOrder() const
{
    return GetSortingRoot()->m_SortingOrder;
}

int32_t Canvas::GetTargetDisplay() const
{
    return GetRootCanvas()->m_TargetDisplay;
}

RectTransform* Canvas::GetRectTransform() const
{
    return AsRectTransform(TransformOf(*this));
}

void Canvas::SendToHierarchy(const MessageDefinition& message)
{
    if (Transform* transform = TransformOf(*this))
    {
        MessagePayload payload;
        transform->SendMessageToHierarchy(message, payload);
    }
}

// Uses the root's transform for nested canvases too, so a whole canvas tree shares one space. The
// result is kept in m_CanvasSpace and has to be computed again when the parent link or a transform
// changes.
Matrix4x4f Canvas::ComputeCanvasSpace() const
{
    Transform* transform = TransformOf(*GetRootCanvas());
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}

// A parent's cached bounds include those of its listed children, so a change below makes each
// cached value up to the root stale.
void Canvas::SetBoundsDirtyUpward()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;
}

// Lifecycle ----------------------------------------------------------------------------------

void Canvas::AwakeAfterLoad(int32_t mode)
{
    Behaviour::AwakeAfterLoad(mode);
    SetBothDirty();
    if ((mode & 0x5) != 0 && IsActiveAndEnabled())
    {
        m_RectTransformDirty = true;
        SendToHierarchy(kOnRectTransformDimensionsChange);
    }
    if ((mode & 0xD) != 0)
        m_SortingLayerValue = SortingLayerValueOf(m_SortingLayerID);
}

// The canvas is first listed with the manager as if it were a root. Canvases that receive the
// hierarchy message run UpdateParentCanvas, which can move this one into a parent's list, so the
// canvas space and the parent's dirty mark are handled after sending.
void Canvas::AddToManager()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddCanvas(this);
    SendToHierarchy(kOnCanvasHierarchyChanged);
    m_CanvasSpace = ComputeCanvasSpace();
    SetBothDirty();
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetBothDirty();
}

void Canvas::RemoveFromManager()
{
    // The same condition that chose the list when the canvas was added picks the list it leaves,
    // so m_ParentCanvas must still be set here and is cleared only further down.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveCanvas(this);
    }
    else
    {
        m_ParentCanvas->RemoveChildCanvas(this);
    }
    SendToHierarchy(kOnCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    ReleaseInstructions();
}

// ClearInstructions comes before the batch data is released because it waits for the batch jobs.
void Canvas::PrepareForDestroy()
{
    Behaviour::PrepareForDestroy();
    ClearInstructions();
    m_BatchData.Release();
    ReleaseRenderNodes();
}

void Canvas::ReleaseBatchResources()
{
    m_BatchData.Release();
    SetBothDirty();
}

// Brings a canvas back in line when its settings were changed without the setters. If
// m_OverrideSorting no longer agrees with the list the canvas is in, it is moved: out to the
// manager when overriding, into the parent's children when not.
void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_ScaleFactor = std::max(m_ScaleFactor, 0.001f);
    CanvasManager* manager = GetCanvasManagerPtr();
    if (m_ParentCanvas != nullptr && manager != nullptr)
    {
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_ChildCanvases;
        const bool listed = std::find(siblings.begin(), siblings.end(), this) != siblings.end();
        if (listed && m_OverrideSorting)
        {
            siblings.erase(std::find(siblings.begin(), siblings.end(), this));
            manager->AddCanvas(this);
        }
        else if (!listed && !m_OverrideSorting)
        {
            m_ParentCanvas->AddChildCanvas(this);
            manager->RemoveCanvas(this);
        }
    }
    if (GetRenderMode() == kScreenSpaceOverlay && manager != nullptr)
        manager->SortCanvases();
    // The fitting code and the bucket size need a RectTransform, so an object that has none gets
    // one here.
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && GetRectTransform() == nullptr)
        AddComponent(*go, RectTransform::kClassID, nullptr, nullptr);
    SendToHierarchy(kOnCanvasHierarchyChanged);
    SetBothDirty();
}

// Hierarchy ----------------------------------------------------------------------------------

void Canvas::UpdateParentCanvas()
{
    Canvas* candidate = FindParentCanvas(TransformOf(*this));
    if (candidate == m_ParentCanvas)
        return;
    // Both chains are marked before the link changes: the old ancestors lose this canvas's extent
    // and the new ones gain it.
    MarkBoundsDirtyChain(m_ParentCanvas);
    MarkBoundsDirtyChain(candidate);

    CanvasManager* manager = GetCanvasManagerPtr();
    // Leaving uses the old parent and entering uses the candidate, so the old link has to stay in
    // place until both are done. An overriding canvas goes back to the manager but still records
    // its new parent.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    else
    {
        m_ParentCanvas->RemoveChildCanvas(this);
    }
    if (candidate == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        candidate->AddChildCanvas(this);
    }
    m_ParentCanvas = candidate;
    m_CanvasSpace = ComputeCanvasSpace();
    SetBothDirty();
}

// Only lists the child; the caller keeps m_ParentCanvas in step and must not add a child twice, as
// there is no check for duplicates.
void Canvas::AddChildCanvas(Canvas* child)
{
    m_ChildCanvases.push_back(child);
    m_CanvasDirty |= kCanvasReorder;
}

void Canvas::RemoveChildCanvas(Canvas* child)
{
    auto it = std::find(m_ChildCanvases.begin(), m_ChildCanvases.end(), child);
    if (it != m_ChildCanvases.end())
        m_ChildCanvases.erase(it);
    // The child's placeholder is still among the instructions, so the list must be gathered again.
    m_CanvasDirty |= kCanvasReorder;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->ForgetCanvas(child);
}

// Marks the canvases below this one, not this one itself.
void Canvas::MarkOrderDirtyRecursive()
{
    for (Canvas* child : m_ChildCanvases)
    {
        child->m_CanvasDirty |= kCanvasReorder;
        child->MarkOrderDirtyRecursive();
    }
}

void Canvas::OnTransformChanged(int32_t mask)
{
    if (!IsActiveAndEnabled())
        return;
    // The parent is settled first, because the sibling-order mark and the canvas space below both
    // depend on it.
    if ((mask & kParentingChanged) != 0)
        UpdateParentCanvas();
    if ((mask & kSiblingOrderChanged) != 0 && m_ParentCanvas != nullptr)
        m_ParentCanvas->m_CanvasDirty |= kCanvasReorder;
    MarkRenderersMoved();
    m_CanvasSpace = ComputeCanvasSpace();
    SetBothDirty();
}

// The reorder mark is set even when this canvas is inactive, since the message may report that it
// has just dropped out. Only an active and enabled canvas looks for a parent.
void Canvas::OnCanvasHierarchyChanged()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->MarkAllForReorder();
    if (IsActiveAndEnabled())
        UpdateParentCanvas();
}

namespace
{
// Walks the subtree and marks its renderers, stopping at any other canvas along with everything
// below it. The owner's own object is passed through, so a renderer on it is marked too.
void MarkMovedBelow(Transform& transform, const Canvas& owner)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (go != nullptr)
    {
        auto* canvas = static_cast<Canvas*>(go->FindComponentOfExactClass(Canvas::kClassID));
        if (canvas != nullptr && canvas != &owner)
            return;
        if (auto* renderer = static_cast<CanvasRenderer*>(go->FindComponentOfExactClass(CanvasRenderer::kClassID)))
            renderer->MarkCanvasMoved();
    }
    for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
        MarkMovedBelow(transform.GetChild(i), owner);
}
} // namespace

// One mutex serves all canvases, since a renderer's link involves both the renderer and the canvas
// it points to. A function-local static is created on first use, and C++ makes that creation
// thread-safe.
Mutex& Canvas::RendererLinkMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

void Canvas::ForgetRenderers()
{
    Mutex::AutoLock lock(RendererLinkMutex());
    // Renderers that missed the hierarchy message (their objects are being torn down)
    // must not keep pointing here.
    const std::vector<CanvasRenderer*> renderers = std::move(m_LinkedRenderers);
    m_LinkedRenderers.clear();
    // The pointers are cleared directly while the lock is held, not through UnlinkRenderer, which
    // takes the same lock and edits the same list.
    for (CanvasRenderer* renderer : renderers)
        renderer->m_Canvas = nullptr;
}

void Canvas::LinkRenderer(CanvasRenderer* renderer)
{
    Mutex::AutoLock lock(RendererLinkMutex());
    m_LinkedRenderers.push_back(renderer);
}

void Canvas::UnlinkRenderer(CanvasRenderer* renderer)
{
    Mutex::AutoLock lock(RendererLinkMutex());
    auto it = std::find(m_LinkedRenderers.begin(), m_LinkedRenderers.end(), renderer);
    if (it != m_LinkedRenderers.end())
        m_LinkedRenderers.erase(it);
}

void Canvas::MarkRenderersMoved()
{
    if (Transform* transform = TransformOf(*this))
        MarkMovedBelow(*transform, *this);
}

// Fitting --------------------------------------------------------------------------------------

void Canvas::UpdateCanvasRectTransform(bool placeInFrontOfCamera)
{
    RectTransform* rt = GetRectTransform();
    const bool screenSpace = m_RenderMode == kScreenSpaceOverlay || m_RenderMode == kScreenSpaceCamera;
    // Only a root is fitted. Nested canvases reached through the loop at the end fail the
    // m_ParentCanvas test and just pass the call on.
    if (screenSpace && m_ParentCanvas == nullptr && rt != nullptr)
    {
        rt->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rt->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rt->SetPivot(Vector2f(0.5f, 0.5f));
        const int32_t mode = GetRenderMode();
        float w = 0.0f;
        float h = 0.0f;
        float c = m_ScaleFactor;
        if (mode == kScreenSpaceOverlay)
        {
            const Vector2f screen = ScreenSize();
            w = screen.x;
            h = screen.y;
        }
        else
        {
            // Not null here: this is a root whose stored mode is one of the screen-space ones, and
            // GetRenderMode answers overlay unless the camera is loaded.
            Camera* camera = GetLoadedWorldCamera();
            const Rectf pixels = camera->GetPixelRect();
            w = pixels.width;
            h = pixels.height;
            // World units per pixel. It stays 1 when the view height is 0 or NaN, which avoids
            // dividing by it.
            float k = 1.0f;
            if (h != 0.0f && !std::isnan(h))
            {
                if (camera->GetOrthographic())
                {
                    // With orthographic size 5 and 1000 pixels the view is 10 units high, so k is
                    // 0.01. At scale factor 2 the canvas is 500 units high with scale 0.02, which
                    // is 10 world units again.
                    k = 2.0f * camera->GetOrthographicSize() / h;
                }
                else
                {
                    // Half the field of view in radians. For 60 degrees and a plane distance of
                    // 100 the visible height is 200 x tan(30 degrees), about 115.5 units, which
                    // over 1000 pixels makes k about 0.1155.
                    const float angle = camera->GetFov() * 0.5f / 360.0f * 2.0f * 3.1415927f;
                    const double extent = (2.0 * static_cast<double>(m_PlaneDistance)) * std::tan(static_cast<double>(angle));
                    k = static_cast<float>(extent) / h;
                }
            }
            c = k * m_ScaleFactor;
        }
        const Vector2f size(w / m_ScaleFactor, h / m_ScaleFactor);
        if (!(size.x == rt->GetSizeDelta().x && size.y == rt->GetSizeDelta().y))
            rt->SetSizeDelta(size);

        // Changes are collected in the mask and announced once at the end, so listeners see scale
        // and rotation or position change together. If nothing changed, no message goes out.
        int32_t mask = 0;
        // An overlay keeps z at 1, as its depth has no world size; in front of a camera all three
        // axes scale alike.
        const Vector3f scale = mode == kScreenSpaceOverlay ? Vector3f(c, c, 1.0f) : Vector3f(c, c, c);
        const Vector3f& current = rt->GetLocalScale();
        if (scale.x != current.x || scale.y != current.y || scale.z != current.z)
        {
            rt->SetLocalScaleDeferred(scale);
            rt->RecalculateTransformType();
            mask |= kScaleChanged;
        }
        if (mode == kScreenSpaceOverlay)
        {
            rt->SetAnchoredPosition(Vector2f(w * 0.5f, h * 0.5f));
            const Quaternionf rotation = rt->GetRotation();
            if (!(rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && rotation.w == 1.0f))
            {
                rt->SetRotationSilently(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
                mask |= kRotationChanged;
            }
        }
        else if (placeInFrontOfCamera)
        {
            mask |= PlaceInFrontOfCamera();
        }
        if (mask != 0)
            rt->SendTransformChanged(mask);
    }
    for (Canvas* child : m_ChildCanvases)
        child->UpdateCanvasRectTransform(true);
}

// Moves and turns the canvas to face along the camera's view, m_PlaneDistance ahead of it, and
// answers which parts changed. It sends no message itself: the caller must pass a non-zero mask to
// SendTransformChanged.
int32_t Canvas::PlaceInFrontOfCamera()
{
    if (GetRenderMode() != kScreenSpaceCamera || m_ParentCanvas != nullptr)
        return 0;
    Transform* t = TransformOf(*this);
    Camera* camera = GetLoadedWorldCamera();
    Transform* ct = camera != nullptr ? TransformOf(*camera) : nullptr;
    // A camera below the canvas would move along with it, so each placement would shift the target
    // again; such a canvas is left where it is.
    if (t == nullptr || ct == nullptr || ct->IsChildOf(t))
        return 0;
    Vector3f p;
    Quaternionf q;
    ct->GetPositionAndRotation(p, q);
    // The camera's z axis, which is (0, 0, 1) turned by q. With no rotation, a camera at z = -10
    // and a plane distance of 100 put the canvas at z = 90.
    const Vector3f forward(2.0f * (q.x * q.z + q.y * q.w), 2.0f * (q.y * q.z - q.x * q.w),
                           1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    const Vector3f target = p + forward * m_PlaneDistance;
    int32_t mask = 0;
    const Vector3f position = t->GetPosition();
    if (!(target.x == position.x && target.y == position.y && target.z == position.z))
    {
        t->SetPositionSilently(target);
        mask |= kPositionChanged;
    }
    const Quaternionf rotation = t->GetRotation();
    if (!(rotation.x == q.x && rotation.y == q.y && rotation.z == q.z && rotation.w == q.w))
    {
        t->SetRotationSilently(q);
        mask |= kRotationChanged;
    }
    return mask;
}

void Canvas::ApplyCameraPlacement()
{
    // A non-zero mask means the transform was found, so it needs no second null test below.
    const int32_t mask = PlaceInFrontOfCamera();
    if (mask != 0)
        TransformOf(*this)->SendTransformChanged(mask);
}

// Settings -----------------------------------------------------------------------------------

void Canvas::SetScaleFactor(float value)
{
    Canvas* root = GetRootCanvas();
    // std::max returns its first argument when that is NaN, so NaN survives the clamp and has to
    // be refused separately on the next line.
    value = std::max(value, 0.0001f);
    if (std::isnan(value) || value == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = value;
    root->UpdateCanvasRectTransform(true);
    root->SendToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas* root = GetRootCanvas();
    value = std::max(value, 0.0001f);
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    root->SendToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetOverrideSorting(bool value)
{
    // Without a parent there is nothing to override, so the flag cannot be changed on a root
    // canvas.
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (value)
    {
        // RemoveChildCanvas also tells the manager to forget this canvas, so adding it to the
        // manager has to come afterwards.
        m_ParentCanvas->RemoveChildCanvas(this);
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        m_ParentCanvas->AddChildCanvas(this);
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    SendToHierarchy(kOnCanvasHierarchyChanged);
    m_CanvasSpace = ComputeCanvasSpace();
    SetBothDirty();
}

// Has no effect on overlays or on nested canvases that follow their sorting root. An ID the tag
// manager does not know becomes 0. The layer's value is cached alongside, because the child sort
// compares values and not IDs.
void Canvas::SetSortingLayerID(int32_t id)
{
    if (GetRenderMode() == kScreenSpaceOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    const TagManager* tags = GetTagManager();
    if (id != 0 && (tags == nullptr || !tags->IsSortingLayerUniqueIDValid(static_cast<uint32_t>(id))))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    m_SortingLayerValue = SortingLayerValueOf(id);
}

void Canvas::SetSortingOrder(int16_t value)
{
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    m_SortingOrder = value;
    // Overlay canvases are kept sorted by the manager, so a new order takes effect there at once.
    if (GetRenderMode() == kScreenSpaceOverlay)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->SortCanvases();
    }
}

// Instructions ---------------------------------------------------------------------------------

void Canvas::AppendInstruction(InstructionHandle& handle)
{
    handle.canvas = this;
    handle.index = static_cast<int32_t>(m_Instructions.size());
    handle.slot = static_cast<int32_t>(m_InstructionSlots.size());
    m_Instructions.push_back(RenderInstruction());
    m_InstructionSlots.push_back(&handle);
    SetBothDirty();
}

void Canvas::RemoveInstruction(InstructionHandle& handle)
{
    if (handle.canvas == this && handle.index >= 0 && handle.index < static_cast<int32_t>(m_Instructions.size()))
    {
        RenderInstruction& instruction = m_Instructions[handle.index];
        if (instruction.meshData != nullptr)
        {
            instruction.meshData->Release(kMemVertexData);
            instruction.meshData = nullptr;
        }
        // The slot is emptied instead of erased, and the instruction keeps its place, so the index
        // and slot held by the other handles stay right.
        if (handle.slot >= 0 && handle.slot < static_cast<int32_t>(m_InstructionSlots.size()))
            m_InstructionSlots[handle.slot] = nullptr;
        handle = InstructionHandle();
    }
    SetBothDirty();
}

void Canvas::ClearInstructions()
{
    // Jobs may still be reading the instructions and their mesh data, both of which are given up
    // below.
    WaitForBatchJobs();
    for (InstructionHandle* handle : m_InstructionSlots)
    {
        // Resetting the handles keeps renderers from using indices into lists that are now empty.
        // A handle that has since gone to another canvas is left alone.
        if (handle != nullptr && handle->canvas == this)
            *handle = InstructionHandle();
    }
    for (RenderInstruction& instruction : m_Instructions)
    {
        if (instruction.meshData != nullptr)
            instruction.meshData->Release(kMemVertexData);
    }
    m_Instructions.clear();
    m_InstructionSlots.clear();
    m_TotalVertexCount = 0;
    m_TotalIndexCount = 0;
}

void Canvas::ReleaseInstructions()
{
    // ClearInstructions sets both totals to 0, so they are saved here and put back once the lists
    // are freed.
    const uint32_t vertices = m_TotalVertexCount;
    const uint32_t indices = m_TotalIndexCount;
    ClearInstructions();
    m_Instructions.clear_dealloc();
    m_InstructionSlots.clear_dealloc();
    m_TotalVertexCount = vertices;
    m_TotalIndexCount = indices;
}

// Walks the subtree depth first: a renderer's own instruction, then its children, then its pop
// instruction. A renderer belongs to the nearest canvas at or above its object; one that belongs
// to a nested canvas ends the walk of its branch.
void Canvas::GatherInstructions(Transform& node, int32_t& placeholders)
{
    GameObject* go = node.GetGameObjectPtr();
    auto* renderer =
        go != nullptr ? static_cast<CanvasRenderer*>(go->FindComponentOfExactClass(CanvasRenderer::kClassID)) : nullptr;
    bool own = false;
    if (renderer != nullptr && go->IsActive())
    {
        auto* nearest = static_cast<Canvas*>(FindComponentOfExactClassInParents(*go, kClassID));
        if (nearest == this)
        {
            CanvasRenderer::AttachInstruction(*renderer, this, false);
            own = true;
        }
        else if (nearest != nullptr)
        {
            // Climbs to the canvas directly below this one. With canvases A above B above C, a
            // renderer of C makes A place a marker for B, and B in turn places one for C.
            Canvas* nested = nearest;
            while (nested->m_ParentCanvas != nullptr && nested->m_ParentCanvas != this)
                nested = nested->m_ParentCanvas;
            // -1 means not placed yet, so a nested canvas gets one placeholder at the first of its
            // renderers met; later ones find the number set and just return.
            if (nested->m_OrderInParent == -1)
            {
                // The nested canvas draws its own renderers; this list keeps its place.
                RenderInstruction placeholder;
                placeholder.listIndex = static_cast<int32_t>(m_Instructions.size());
                placeholder.nestedCanvas = true;
                Transform* nestedTransform = TransformOf(*nested);
                const Matrix4x4f localToWorld =
                    nestedTransform != nullptr ? nestedTransform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
                MultiplyMatrices3x4(m_CanvasSpace, localToWorld, placeholder.toCanvas);
                if (RectTransform* rect = nested->GetRectTransform())
                {
                    const Rectf r = rect->GetRect();
                    placeholder.localBounds = MinMaxAABB(Vector3f(r.x, r.y, 0.0f), Vector3f(r.x + r.width, r.y + r.height, 0.0f));
                    MinMaxAABB t;
                    TransformMinMaxBox(placeholder.localBounds, placeholder.toCanvas, t);
                    // Maxima are stored negated so that one kind of comparison covers both
                    // directions: two boxes overlap when none of the four lows of one exceeds the
                    // matching high of the other. An x range of 0 to 10 is stored as lows 0 and
                    // -10, highs 10 and 0.
                    const float low[4] = {t.m_Min.x, t.m_Min.y, -t.m_Max.x, -t.m_Max.y};
                    const float high[4] = {t.m_Max.x, t.m_Max.y, -t.m_Min.x, -t.m_Min.y};
                    std::copy(low, low + 4, placeholder.overlapLow);
                    std::copy(high, high + 4, placeholder.overlapHigh);
                }
                // No slot: numbering meets the placeholder as a gap in the instruction
                // indices and numbers the nested canvas there.
                m_Instructions.push_back(placeholder);
                nested->m_OrderInParent = placeholders++;
            }
            return;
        }
    }
    for (int32_t i = 0; i < node.GetChildrenCount(); ++i)
        GatherInstructions(node.GetChild(i), placeholders);
    // Attached only after all children, so the pop follows everything drawn between it and the
    // renderer's own instruction.
    if (own && renderer->GetHasPopInstruction() && go->IsActive())
        CanvasRenderer::AttachInstruction(*renderer, this, true);
}

void Canvas::RebuildInstructionOrder()
{
    if ((m_CanvasDirty & kCanvasReorder) == 0)
        return;
    ClearInstructions();
    // Must come before gathering, which takes -1 as the sign that a child still needs its
    // placeholder.
    for (Canvas* child : m_ChildCanvases)
        child->m_OrderInParent = -1;
    int32_t placeholders = 0;
    if (Transform* transform = TransformOf(*this))
        GatherInstructions(*transform, placeholders);
    if (!m_ChildCanvases.empty())
    {
        const bool layered = GetRenderMode() != kScreenSpaceOverlay;
        // Sorts by layer value, except in overlays, then by sorting order, then by placeholder.
        // For two canvases without a placeholder the comparison is false both ways round, as a
        // sort requires of equals, and the stable sort keeps them in their present order.
        std::stable_sort(m_ChildCanvases.begin(), m_ChildCanvases.end(), [layered](const Canvas* a, const Canvas* b) {
            if (layered && a->m_SortingLayerValue != b->m_SortingLayerValue)
                return a->m_SortingLayerValue < b->m_SortingLayerValue;
            const int32_t orderA = a->GetSortingRoot()->m_SortingOrder;
            const int32_t orderB = b->GetSortingRoot()->m_SortingOrder;
            if (orderA != orderB)
                return orderA < orderB;
            // A canvas without a placeholder (no renderer met) draws after those with one.
            if (a->m_OrderInParent == -1)
                return false;
            if (b->m_OrderInParent == -1)
                return true;
            return a->m_OrderInParent < b->m_OrderInParent;
        });
    }
    // Numbering hands placeholder gaps to the children in list order, so it has to follow the
    // sort.
    AssignDepths();
    m_CanvasDirty = static_cast<uint16_t>((m_CanvasDirty & ~kCanvasReorder) | kCanvasRebuildBatches);
}

// Starts at the sorting root, not here, because depths run on across all canvases of a sorting
// tree; a change in one shifts the numbers after it.
void Canvas::AssignDepths()
{
    int32_t counter = 0;
    GetSortingRoot()->AssignDepthsFrom(counter);
}

// Numbers this canvas's handles and those of its nested canvases in drawing order, all from the
// one shared counter.
void Canvas::AssignDepthsFrom(int32_t& counter)
{
    size_t child = 0;
    int32_t position = 0;
    for (size_t i = 0; i < m_InstructionSlots.size();)
    {
        InstructionHandle* handle = m_InstructionSlots[i];
        if (handle == nullptr)
        {
            // A removed instruction still takes up its place in the list, so the position moves on
            // without using a depth.
            ++position;
            ++i;
            continue;
        }
        // Example: A has index 0, a placeholder index 1 and B index 2. After A the position is 1,
        // and B's index 2 shows a gap, so the nested canvas is numbered first. If it holds two
        // renderers, the depths are A 0, nested 1 and 2, B 3.
        if (handle->index > position && child < m_ChildCanvases.size())
        {
            // A nested canvas's renderers are numbered at the place of its placeholder.
            m_ChildCanvases[child++]->AssignDepthsFrom(counter);
            ++position;
            continue;
        }
        handle->depth = counter++;
        ++position;
        ++i;
    }
    // Children whose placeholder follows the last handle, or that have none, leave no gap to be
    // met in the loop above.
    for (; child < m_ChildCanvases.size(); ++child)
        m_ChildCanvases[child]->AssignDepthsFrom(counter);
}

// A nested canvas builds on its parent canvas's alpha, worked out recursively up to the root,
// which starts from 1.
float Canvas::GetCanvasGroupAlpha()
{
    Transform* transform = TransformOf(*this);
    if (m_ParentCanvas == nullptr)
        return GroupAlpha(transform, nullptr, 1.0f);
    return GroupAlpha(transform, TransformOf(*m_ParentCanvas), m_ParentCanvas->GetCanvasGroupAlpha());
}

// A fraction of the canvas's longer side: 1920 x 1080 with the default 0.1 gives 192. A stored
// fraction of 0 stands for that default. The product is a double because a float cannot hold the
// largest int32 exactly, and the final limit must stay within range for the cast.
int32_t Canvas::GetSortingBucketSize() const
{
    const RectTransform* rect = GetRectTransform();
    if (rect == nullptr)
        return 120;
    float normalized = GetRootCanvas()->m_SortingBucketNormalizedSize;
    if (normalized == 0.0f)
        normalized = 0.1f;
    const Vector2f& size = rect->GetSizeDelta();
    const double scaled = static_cast<double>(size.y > size.x ? size.y : size.x) * normalized;
    // NaN and sizes beyond the integer range (damaged scene data) fall back to one unit.
    if (!(scaled >= 1.0) )
        return 1;
    return static_cast<int32_t>(std::min(scaled, 2147483647.0));
}

// The order matters: fitting comes before the bucket size is read, and reordering sets the rebuild
// flag that is tested afterwards. A pending fit turns force on, so the nested canvases are fitted
// and visited with it as well.
void Canvas::UpdateBatches(bool force)
{
    WaitForBatchJobs();
    if (force || m_RectTransformDirty)
    {
        UpdateCanvasRectTransform(true);
        m_RectTransformDirty = false;
        force = true;
    }
    const float alpha = GetCanvasGroupAlpha();
    RebuildInstructionOrder();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SyncDirtyRenderers(this);
    if ((m_CanvasDirty & kCanvasRebuildBatches) != 0)
    {
        CanvasBatchSettings settings;
        settings.notWorldSpace = GetRenderMode() != kWorldSpace;
        settings.normalizedSize = GetRootCanvas()->m_SortingBucketNormalizedSize;
        if (settings.normalizedSize == 0.0f)
            settings.normalizedSize = 0.1f;
        settings.bucketSize = GetSortingBucketSize();
        // A fully transparent canvas is built with no instructions, which leaves it nothing to
        // draw, while the list itself is kept for when the alpha rises again.
        const int32_t count = alpha > 0.0f ? static_cast<int32_t>(m_Instructions.size()) : 0;
        // The build gets a pointer into m_Instructions, so the list must not be cleared or moved
        // in memory until WaitForBatchJobs has returned.
        ScheduleBatchBuild(m_BatchData, count, m_Instructions.data(), m_TotalVertexCount, m_TotalIndexCount, settings,
                           alpha);
        m_CanvasDirty &= static_cast<uint16_t>(~kCanvasRebuildBatches);
        SetBoundsDirtyUpward();
    }
    // Iterates over a copy, so the loop stays valid even if updating a child changes
    // m_ChildCanvases.
    for (Canvas* child : std::vector<Canvas*>(m_ChildCanvases))
        child->UpdateBatches(force);
}

// Joins this canvas's batch bounds with those of its listed children and caches the result until
// SetBoundsDirtyUpward marks it stale.
const MinMaxAABB& Canvas::GetHierarchyBounds()
{
    if (m_BoundsDirty)
    {
        // The batch job writes the bounds; each canvas of the walk waits for its own.
        WaitForBatchJobs();
        MinMaxAABB bounds = m_BatchData.bounds;
        for (Canvas* child : m_ChildCanvases)
            bounds.Encapsulate(child->GetHierarchyBounds());
        m_HierarchyBounds = bounds;
        m_BoundsDirty = false;
    }
    return m_HierarchyBounds;
}

// Pixel snapping ---------------------------------------------------------------------------------

Vector2f Canvas::PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
{
    PixelAdjustContext context;
    if (!MakePixelAdjustContext(element, canvas, context))
        return point;
    return context.SnapThrough(point.x, point.y);
}

// Snaps the middle of each edge and takes only the coordinate that edge decides, so opposite edges
// land on pixels independently and the size follows from them. With scale 1, origin 0 and no other
// transform, x 0.3 and width 10.4 become edges 0 and 11, so the width is 11.
Rectf Canvas::PixelAdjustRect(RectTransform* element, Canvas* canvas)
{
    if (element == nullptr)
        return Rectf();
    PixelAdjustContext context;
    const Rectf rect = element->GetRect();
    if (!MakePixelAdjustContext(element, canvas, context))
        return rect;
    const Vector2f left = context.SnapThrough(rect.x, rect.y + rect.height * 0.5f);
    const Vector2f bottom = context.SnapThrough(rect.x + rect.width * 0.5f, rect.y);
    const Vector2f right = context.SnapThrough(rect.x + rect.width, rect.y + rect.height * 0.5f);
    const Vector2f top = context.SnapThrough(rect.x + rect.width * 0.5f, rect.y + rect.height);
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}

} // namespace UI
