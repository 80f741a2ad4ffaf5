/*
 * Keeps the drawing state of one UI element and carries its changes into the instructions that its
 * canvas holds for it. Setters store a value, raise dirty bits and queue the renderer with the
 * canvas manager; ApplyPendingChanges later copies the flagged parts into the main instruction
 * and, if there is one, the pop instruction. Changes of structure, such as a new parent or sibling
 * order, mark canvases for reordering instead. AttachInstruction ties a renderer to a canvas slot
 * and raises its bits so that the slot gets filled. The last part is a separate hit test of a
 * screen point against a rectangle.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

namespace UI
{
const char* const kMaterialIndexOutOfBounds = "Failed setting material. Index is out of bounds.";
const char* const kTooManySubMeshesWarning = "Mesh has more than the %d submeshes. Extra submeshes will be ignored.";

namespace
{
// InitializeClass registers these handlers under the renderer's class ID, and the cast of the
// receiver relies on that.
void RendererTransformChangedHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(payload.GetInt());
}

void RendererCanvasGroupChangedHandler(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}

void RendererHierarchyChangedHandler(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<CanvasRenderer*>(receiver)->DetachFromCanvas();
}

void SetReorder(Canvas* canvas)
{
    if (canvas != nullptr)
        canvas->SetCanvasDirty(kCanvasReorder);
}

// Reorders the enclosing canvases up to the first one that already holds instructions.
void ReorderUpward(Canvas* canvas)
{
    for (; canvas != nullptr; canvas = canvas->GetParentCanvas())
    {
        // Marked before the test, so the canvas that ends the walk is reordered too. With two
        // empty canvases nested in a filled one, all three are marked and anything above them is
        // left alone.
        canvas->SetCanvasDirty(kCanvasReorder);
        if (!canvas->GetInstructions().empty())
            break;
    }
}

Canvas* FindCanvasInParents(GameObject* go)
{
    return go != nullptr ? static_cast<Canvas*>(FindComponentOfExactClassInParents(*go, Canvas::kClassID)) : nullptr;
}

void SetRendererMaterialIDs(RenderInstruction& target, const dynamic_array<int32_t>& materials)
{
    // Slots past the end of the list are set to 0, so a list that got shorter leaves no old
    // material IDs behind.
    const size_t count = std::min<size_t>(materials.size(), kMaxInstructionDraws);
    for (size_t i = 0; i < kMaxInstructionDraws; ++i)
        target.materialIDs[i] = i < count ? materials[i] : 0;
}

// A draw needs both a submesh and a material, so the smallest number wins: 3 submeshes with 1
// material give 1 draw, and no materials give none.
int32_t DrawCount(size_t subMeshes, size_t materials)
{
    return static_cast<int32_t>(std::min({subMeshes, materials, static_cast<size_t>(kMaxInstructionDraws)}));
}

// The canvas-group alpha of the groups from the renderer's object up to its canvas's.
float RendererGroupAlpha(const CanvasRenderer& renderer)
{
    GameObject* go = renderer.GetGameObjectPtr();
    Transform* transform = go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
    Canvas* canvas = renderer.GetCanvas();
    GameObject* canvasObject = canvas != nullptr ? canvas->GetGameObjectPtr() : nullptr;
    const Transform* stop = canvasObject != nullptr ? static_cast<Transform*>(canvasObject->GetTransform()) : nullptr;
    return GroupAlpha(transform, stop, 1.0f);
}
} // namespace

CanvasRenderer::CanvasRenderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

CanvasRenderer::~CanvasRenderer()
{
    // A renderer freed without its destroy step must not leave its canvas pointing at
    // these handles.
    if (m_MainInstruction.canvas != nullptr)
        m_MainInstruction.canvas->RemoveInstruction(m_MainInstruction);
    if (m_PopInstruction.canvas != nullptr)
        m_PopInstruction.canvas->RemoveInstruction(m_PopInstruction);
    // Unlinks from the canvas under the link mutex, so that the canvas's list of renderers does
    // not keep this one.
    LinkCanvas(nullptr);
    if (m_MeshData != nullptr)
        m_MeshData->Release(kMemVertexData);
}

void RegisterCanvasRendererClass()
{
    RegisterClass<CanvasRenderer>();
}

void CanvasRenderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &RendererTransformChangedHandler, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnCanvasGroupChanged, &RendererCanvasGroupChangedHandler, 0);
    RegisterMessageHandler(kClassID, kOnCanvasHierarchyChanged, &RendererHierarchyChangedHandler, 0);
}

// Bits add up until ApplyPendingChanges clears them, so several setter calls can be served by one
// update. Without a manager the bits are still recorded, but the renderer is not queued.
void CanvasRenderer::Raise(uint16_t bits)
{
    m_DirtyFlags |= bits;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddDirtyRenderer(m_Canvas, this);
}

// Lifecycle ------------------------------------------------------------------------------------

void CanvasRenderer::AwakeAfterLoad(int32_t mode)
{
    Component::AwakeAfterLoad(mode);
    GameObject* go = GetGameObjectPtr();
    // A renderer that already holds an instruction keeps its canvas, and one on an inactive object
    // does not look for a canvas here.
    if (go == nullptr || !go->IsActive() || (mode & 1) != 0 || !m_MainInstruction.IsEmpty())
        return;
    LinkCanvas(FindCanvasInParents(go));
    ReorderUpward(m_Canvas);
}

// Waits for the canvas's batch jobs if this renderer has an instruction in either slot; with both
// empty it returns at once.
void CanvasRenderer::WaitForCanvasBuild()
{
    if (m_Canvas != nullptr && (!m_MainInstruction.IsEmpty() || !m_PopInstruction.IsEmpty()))
        m_Canvas->WaitForBatchJobs();
}

void CanvasRenderer::PrepareForDestroy()
{
    Component::PrepareForDestroy();
    // Normally already done in WillDestroyComponent; this covers a renderer destroyed
    // without that notice.
    WaitForCanvasBuild();
    // Both instructions are removed after the wait above, while their handles still name the
    // canvas that holds them.
    if (m_MainInstruction.canvas != nullptr)
        m_MainInstruction.canvas->RemoveInstruction(m_MainInstruction);
    if (m_PopInstruction.canvas != nullptr)
        m_PopInstruction.canvas->RemoveInstruction(m_PopInstruction);
    // Clear raises dirty bits and so queues this renderer again. The removal from the manager has
    // to come after it, or the pending set would keep a pointer to a destroyed renderer.
    Clear();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(m_Canvas, this);
}

void CanvasRenderer::WillDestroyComponent()
{
    Component::WillDestroyComponent();
    // Wait here, before the destroy takes the object map's lock: the running prepare job
    // looks materials up under that lock, so waiting in PrepareForDestroy would never end.
    WaitForCanvasBuild();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(m_Canvas, this);
}

void CanvasRenderer::CheckConsistency()
{
    Component::CheckConsistency();
    SetReorder(m_MainInstruction.canvas);
}

void CanvasRenderer::SetCanvas(Canvas* canvas)
{
    if (canvas == m_Canvas)
        return;
    // The pending sets are kept per canvas, so the renderer must leave the old one while m_Canvas
    // still names it. Its dirty bits stay set, and the next Raise queues them under the new
    // canvas.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(m_Canvas, this);
    LinkCanvas(canvas);
}

void CanvasRenderer::LinkCanvas(Canvas* canvas)
{
    // The mutex covers the comparison, the unlink and the link together, so m_Canvas and the
    // canvases' renderer lists change as one step for others who take it.
    Mutex::AutoLock lock(Canvas::RendererLinkMutex());
    if (canvas == m_Canvas)
        return;
    if (m_Canvas != nullptr)
        m_Canvas->UnlinkRenderer(this);
    m_Canvas = canvas;
    if (canvas != nullptr)
        canvas->LinkRenderer(this);
}

void CanvasRenderer::AttachInstruction(CanvasRenderer& renderer, Canvas* canvas, bool pop)
{
    if (canvas == nullptr)
        return;
    // The canvas is set before Raise below, because Raise queues the renderer under whatever
    // m_Canvas names at that moment.
    renderer.SetCanvas(canvas);
    canvas->AppendInstruction(pop ? renderer.m_PopInstruction : renderer.m_MainInstruction);
    // With the remembered contributions at zero, the next UpdateGeometryTotals adds the full
    // counts. A remembered 4 for an unchanged mesh of 4 vertices would add nothing.
    renderer.m_VertexContribution = 0;
    renderer.m_IndexContribution = 0;
    // Raises the low twelve bits except kDirtyCleared, since the appended slot has yet to receive
    // the renderer's state.
    renderer.Raise(static_cast<uint16_t>(0xFFF & ~kDirtyCleared));
}

// Setters ----------------------------------------------------------------------------------------

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    Raise(kDirtyColor | kDirtyRebatch);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    // An exact match with the rectangle in force is dropped to spare a rebuild. While clipping is
    // off, even the same rectangle goes through, because the enabled flag has to change.
    if (m_RectClippingEnabled && rect.x == m_ClipRect.x && rect.y == m_ClipRect.y && rect.width == m_ClipRect.width &&
        rect.height == m_ClipRect.height)
        return;
    m_ClipRect = rect;
    m_RectClippingEnabled = true;
    Raise(kDirtyClipRect | kDirtyRebatch);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_RectClippingEnabled)
        return;
    m_RectClippingEnabled = false;
    Raise(kDirtyClipRect | kDirtyRebatch);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    // Asks for a reorder and raises no dirty bit, as the change concerns which instructions exist
    // and not what they contain.
    SetReorder(m_Canvas);
}

// A negative count is refused with false and the list stays as it was. Growing from 1 to 3 keeps
// the first ID and adds two zeros, the same value StoreMaterial writes for a null material. An
// unchanged count succeeds without raising anything.
bool CanvasRenderer::ResizeMaterials(dynamic_array<int32_t>& materials, int32_t count)
{
    if (count < 0)
        return false;
    if (static_cast<size_t>(count) != materials.size())
    {
        materials.resize(static_cast<size_t>(count), 0);
        Raise(kDirtyMaterials | kDirtyRebatch);
    }
    return true;
}

bool CanvasRenderer::SetMaterialCount(int32_t count)
{
    return ResizeMaterials(m_Materials, count);
}

bool CanvasRenderer::SetPopMaterialCount(int32_t count)
{
    return ResizeMaterials(m_PopMaterials, count);
}

void CanvasRenderer::StoreMaterial(dynamic_array<int32_t>& materials, Talvo::Material* material, int32_t index)
{
    // The unsigned cast lets one test catch both ends: -1 becomes 4294967295, which is past the
    // end of the list.
    if (static_cast<uint32_t>(index) >= materials.size())
    {
        ErrorString(kMaterialIndexOutOfBounds);
        return;
    }
    const int32_t id = material != nullptr ? material->GetInstanceID() : 0;
    if (materials[index] == id)
        return;
    materials[index] = id;
    Raise(kDirtyMaterials | kDirtyRebatch);
}

void CanvasRenderer::SetMaterial(Talvo::Material* material, int32_t index)
{
    StoreMaterial(m_Materials, material, index);
}

void CanvasRenderer::SetPopMaterial(Talvo::Material* material, int32_t index)
{
    StoreMaterial(m_PopMaterials, material, index);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    int32_t id = 0;
    bool alphaOnly = false;
    if (texture != nullptr)
    {
        id = texture->GetTextureID().m_ID;
        m_TexelSize[0] = texture->GetTexelSizeX();
        m_TexelSize[1] = texture->GetTexelSizeY();
        m_TextureSize[0] = static_cast<float>(texture->GetDataWidth());
        m_TextureSize[1] = static_cast<float>(texture->GetDataHeight());
        // The exact class is checked first because the cast to Texture2D is valid just for that
        // class; the && keeps the format from being read otherwise.
        alphaOnly = texture->GetClassID() == Texture2D::kClassID &&
                    static_cast<Texture2D*>(texture)->GetTextureFormat() == kTexFormatAlpha8;
    }
    else
    {
        m_TexelSize[0] = m_TexelSize[1] = 0.0f;
        m_TextureSize[0] = m_TextureSize[1] = 0.0f;
    }
    // Compared before the members are overwritten, as the old ID and alpha-only state would be
    // lost afterwards.
    const bool changed = id != m_TextureID || alphaOnly != m_AlphaOnlyTexture;
    m_TextureID = id;
    m_AlphaOnlyTexture = alphaOnly;
    if (changed)
        Raise(kDirtyMaterials | kDirtyRebatch);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    if (m_MeshData != nullptr)
    {
        // Gives back the renderer's own reference. An instruction filled earlier holds a separate
        // one until its geometry is next applied.
        m_MeshData->Release(kMemVertexData);
        m_MeshData = nullptr;
    }
    m_SubMeshes.clear();
    m_LocalBounds = MinMaxAABB();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedMeshData();
        const AABB& bounds = mesh->GetBounds();
        // Turns centre and extent into corners: centre 1 with extent 2 spans -1 to 3.
        m_LocalBounds = MinMaxAABB(bounds.GetCenter() - bounds.GetExtent(), bounds.GetCenter() + bounds.GetExtent());
        const uint32_t count = mesh->GetSubMeshCount();
        if (count > static_cast<uint32_t>(kMaxInstructionDraws))
            WarningString(FormatString(kTooManySubMeshesWarning, kMaxInstructionDraws));
        // The whole list is stored even above the limit; DrawCount, ApplyTo and
        // UpdateGeometryTotals each cap it at kMaxInstructionDraws.
        for (uint32_t i = 0; i < count; ++i)
            m_SubMeshes.push_back(mesh->GetSubMesh(i));
    }
    Raise(kDirtyRebatch | kDirtyGeometry | kDirtyLocalBounds | kDirtyWorldBounds);
}

void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!(m_Color == white))
        m_Color = white;
    SetMaterialCount(0);
    SetTexture(nullptr);
    // kDirtyCleared also lets ApplyPendingChanges go ahead when the object is inactive or gone, so
    // an emptied renderer does not leave its old content in the instruction.
    Raise(kDirtyCleared | kDirtyRebatch | kDirtyColor | kDirtyGeometry | kDirtyMaterials | kDirtyLocalBounds |
          kDirtyWorldBounds);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    Raise(kDirtyCull | kDirtyRebatch);
}

// Returns -1 while the renderer has no main instruction, which callers must tell apart from a
// depth.
int32_t CanvasRenderer::GetAbsoluteDepth() const
{
    return m_MainInstruction.IsEmpty() ? -1 : m_MainInstruction.depth;
}

// The answer holds until ApplyPendingChanges clears the bits, so it has to be asked before that
// update.
bool CanvasRenderer::HasMoved() const
{
    return (m_DirtyFlags & (kDirtyCleared | kDirtyTransform | kDirtyWorldBounds)) != 0;
}

// Applying -----------------------------------------------------------------------------------------

void CanvasRenderer::UpdateGeometryTotals()
{
    if (m_Canvas == nullptr)
        return;
    // Summed in 64 bits so that adding and doubling cannot overflow before the values are capped
    // at INT32_MAX below. A culled renderer counts as zero.
    int64_t vertices = 0;
    int64_t indices = 0;
    if (!m_Cull)
    {
        const size_t count = std::min<size_t>(m_SubMeshes.size(), kMaxInstructionDraws);
        for (size_t i = 0; i < count; ++i)
        {
            vertices += m_SubMeshes[i].vertexCount;
            indices += m_SubMeshes[i].indexCount;
        }
    }
    // The pop instruction draws the same submeshes a second time: 4 vertices and 6 indices count
    // as 8 and 12.
    if (m_HasPopInstruction)
    {
        vertices *= 2;
        indices *= 2;
    }
    const auto v = static_cast<int32_t>(std::min<int64_t>(vertices, INT32_MAX));
    const auto n = static_cast<int32_t>(std::min<int64_t>(indices, INT32_MAX));
    if (v != m_VertexContribution)
    {
        // Adds just the difference from the last contribution. Going from 8 to 0 adds -8 as an
        // unsigned number, which wraps round and takes 8 off the total.
        m_Canvas->TotalVertexCount() += static_cast<uint32_t>(v - m_VertexContribution);
        m_VertexContribution = v;
    }
    if (n != m_IndexContribution)
    {
        m_Canvas->TotalIndexCount() += static_cast<uint32_t>(n - m_IndexContribution);
        m_IndexContribution = n;
    }
}

// Copies the flagged parts into one instruction. The order matters: the world bounds are computed
// from the target's matrix and local bounds, so those two must be written first. Without
// kDirtyRebatch, the transform, world bounds and clip steps update the target but do not ask for a
// batch rebuild.
void CanvasRenderer::ApplyTo(RenderInstruction& target, uint16_t flags, bool pop, const Matrix4x4f& toCanvas)
{
    const bool transformOnly = (flags & kDirtyRebatch) == 0;
    const dynamic_array<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
    Canvas* canvas = m_MainInstruction.canvas;
    auto rebuild = [canvas](bool always) {
        if (always)
            canvas->SetCanvasDirty(kCanvasRebuildBatches);
    };
    if (flags & kDirtyTransform)
    {
        target.toCanvas = toCanvas;
        rebuild(!transformOnly);
    }
    if (flags & kDirtyCull)
    {
        target.cull = m_Cull;
        rebuild(true);
    }
    if (flags & kDirtyGeometry)
    {
        // The instruction owns its own reference. If old and new data are the same, the renderer's
        // reference keeps them alive between this Release and the AddRef.
        if (target.meshData != nullptr)
            target.meshData->Release(kMemVertexData);
        target.meshData = m_MeshData;
        if (m_MeshData != nullptr)
            m_MeshData->AddRef();
        const size_t count = std::min<size_t>(m_SubMeshes.size(), kMaxInstructionDraws);
        for (size_t i = 0; i < count; ++i)
            target.subMeshes[i] = m_SubMeshes[i];
        // Depends on submeshes and materials alike, so the materials step below computes it again
        // when just the materials changed.
        target.drawCount = DrawCount(m_SubMeshes.size(), materials.size());
        rebuild(true);
    }
    if (flags & kDirtyLocalBounds)
    {
        target.localBounds = m_LocalBounds;
        rebuild(true);
    }
    if (flags & kDirtyWorldBounds)
    {
        if (target.localBounds.IsValid())
            TransformMinMaxBox(target.localBounds, target.toCanvas, target.canvasBounds);
        else
            target.canvasBounds = MinMaxAABB();
        const MinMaxAABB& b = target.canvasBounds;
        // With the upper corner negated, two boxes overlap when each of the four low values of one
        // is at most the matching high value of the other. For x spans 0 to 10 and 5 to 15, 0 <=
        // 15 and -10 <= -5 hold; against 12 to 20, -10 <= -12 fails.
        const float low[4] = {b.m_Min.x, b.m_Min.y, -b.m_Max.x, -b.m_Max.y};
        const float high[4] = {b.m_Max.x, b.m_Max.y, -b.m_Min.x, -b.m_Min.y};
        std::copy(low, low + 4, target.overlapLow);
        std::copy(high, high + 4, target.overlapHigh);
        // Flat means that the box lies within 0.001 of the canvas plane at z = 0 on both sides.
        target.flat = std::fabs(b.m_Min.z) <= 0.001f && std::fabs(b.m_Max.z) <= 0.001f;
        rebuild(!transformOnly);
    }
    if (flags & kDirtyClipRect)
    {
        target.clipEnabled = m_RectClippingEnabled;
        target.clipRect = m_ClipRect;
        rebuild(!transformOnly);
    }
    if (flags & kDirtyColor)
    {
        target.color = m_Color;
        rebuild(true);
    }
    if (flags & kDirtyGroupAlpha)
    {
        target.groupAlpha = RendererGroupAlpha(*this);
        rebuild(true);
    }
    if (flags & kDirtyMaterials)
    {
        SetRendererMaterialIDs(target, materials);
        target.drawCount = DrawCount(m_SubMeshes.size(), materials.size());
        // The texture is shared by the main and pop instructions; the material list is what
        // differs between them.
        target.textureID = m_TextureID;
        target.texelSize[0] = m_TexelSize[0];
        target.texelSize[1] = m_TexelSize[1];
        target.textureSize[0] = m_TextureSize[0];
        target.textureSize[1] = m_TextureSize[1];
        target.alphaOnlyTexture = m_AlphaOnlyTexture;
        rebuild(true);
    }
}

void CanvasRenderer::ApplyPendingChanges()
{
    // Without a main instruction the bits are kept, so changes made before attaching are not lost.
    if (m_MainInstruction.IsEmpty() || m_DirtyFlags == 0)
        return;
    GameObject* go = GetGameObjectPtr();
    // Bits of an inactive object wait as well, unless it was cleared.
    if ((go == nullptr || !go->IsActive()) && (m_DirtyFlags & kDirtyCleared) == 0)
        return;
    const uint16_t flags = m_DirtyFlags;
    Canvas* canvas = m_MainInstruction.canvas;
    Matrix4x4f toCanvas = Matrix4x4f::identity;
    if (flags & kDirtyTransform)
    {
        Transform* transform = go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
        const Matrix4x4f localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        // The object's matrix is applied first, then the canvas's. If the transform bit is not
        // set, toCanvas stays the identity and ApplyTo does not read it.
        MultiplyMatrices3x4(canvas->GetCanvasSpace(), localToWorld, toCanvas);
    }
    if (flags & kDirtyRegistration)
    {
        canvas->GetInstruction(m_MainInstruction).listIndex = m_MainInstruction.index;
        canvas->SetCanvasDirty(kCanvasRebuildBatches);
        if (!m_PopInstruction.IsEmpty())
            m_PopInstruction.canvas->GetInstruction(m_PopInstruction).listIndex = m_PopInstruction.index;
    }
    // Cull state and submesh counts both feed the canvas totals, so either bit brings them up to
    // date.
    if (flags & (kDirtyCull | kDirtyGeometry))
        UpdateGeometryTotals();
    ApplyTo(canvas->GetInstruction(m_MainInstruction), flags, false, toCanvas);
    if (!m_PopInstruction.IsEmpty())
        ApplyTo(m_PopInstruction.canvas->GetInstruction(m_PopInstruction), flags, true, toCanvas);
    // Reset after both instructions are served, since the pop instruction needs the same set of
    // bits as the main one.
    m_DirtyFlags = 0;
}

// Messages -----------------------------------------------------------------------------------------

bool CanvasRenderer::CanvasIsScreenSpacePixelPerfect() const
{
    return m_Canvas != nullptr && m_Canvas->GetRenderMode() != kWorldSpace && m_Canvas->GetPixelPerfect();
}

// Returns true when there is neither a canvas above nor one holding the main instruction, and the
// caller then raises the transform bits. False means that a reorder was requested instead.
bool CanvasRenderer::ReattachToCanvas()
{
    SetCanvas(FindCanvasInParents(GetGameObjectPtr()));
    if (m_Canvas != nullptr)
    {
        m_Canvas->SetCanvasDirty(kCanvasReorder);
        // After a move to another canvas, the instruction still sits in the old one, so both
        // canvases have to be reordered.
        if (m_MainInstruction.canvas != nullptr && m_MainInstruction.canvas != m_Canvas)
            m_MainInstruction.canvas->SetCanvasDirty(kCanvasReorder);
        ReorderUpward(m_Canvas);
        return false;
    }
    if (m_MainInstruction.canvas != nullptr)
    {
        m_MainInstruction.canvas->SetCanvasDirty(kCanvasReorder);
        return false;
    }
    return true;
}

void CanvasRenderer::OnTransformChanged(int32_t mask)
{
    // The mark is used up by the first message after it is set, whichever path that message then
    // takes.
    if (m_CanvasMoved)
    {
        m_CanvasMoved = false;
        if ((mask & kInheritedFromAncestor) != 0 && !CanvasIsScreenSpacePixelPerfect())
        {
            // kDirtyRebatch is left out on purpose of the cheaper path: ApplyTo refreshes matrix,
            // bounds and clip rectangle without requesting a rebuild from the canvas.
            Raise(kDirtyTransform | kDirtyWorldBounds | kDirtyClipRect);
            return;
        }
    }
    bool raise = true;
    if ((mask & kParentingChanged) != 0)
        raise = ReattachToCanvas();
    if ((mask & kSiblingOrderChanged) != 0 && !m_MainInstruction.IsEmpty())
    {
        m_MainInstruction.canvas->SetCanvasDirty(kCanvasReorder);
        raise = false;
    }
    // Sent whether or not bits are raised below, so a reparented element also gets the notice when
    // its position, rotation or scale changed.
    if ((mask & (kPositionChanged | kRotationChanged | kScaleChanged)) != 0 && CanvasIsScreenSpacePixelPerfect())
        SendMessage(kOnRectTransformDimensionsChange);
    if (raise)
        Raise(kDirtyTransform | kDirtyWorldBounds | kDirtyClipRect | kDirtyRebatch);
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    Raise(kDirtyGroupAlpha | kDirtyRebatch);
}

void CanvasRenderer::DetachFromCanvas()
{
    // The parent chain is read before SetCanvas(nullptr), which clears the pointer it starts from.
    if (m_Canvas != nullptr)
        ReorderUpward(m_Canvas->GetParentCanvas());
    SetCanvas(nullptr);
}

// Screen-point containment ---------------------------------------------------------------------------

namespace
{
float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab(b.x - a.x, b.y - a.y);
    const float lengthSquared = ab.x * ab.x + ab.y * ab.y;
    Vector2f nearest = a;
    // A segment of zero length skips the division and measures to its single point a.
    if (lengthSquared > 0.0f)
    {
        float t = ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / lengthSquared;
        // Clamping keeps the nearest point on the segment. For a (0,0), b (10,0) and p (13,4), t
        // goes from 1.3 to 1, the nearest point is (10,0) and the distance is 5.
        t = std::clamp(t, 0.0f, 1.0f);
        nearest = Vector2f(a.x + ab.x * t, a.y + ab.y * t);
    }
    const float dx = p.x - nearest.x;
    const float dy = p.y - nearest.y;
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

bool RectangleContainsScreenPoint(RectTransform* rectTransform, const Vector2f& p, Camera* camera)
{
    if (rectTransform == nullptr)
        return false;
    const Rectf r = rectTransform->GetRect();
    // The corners go round the outline, so neighbours in the array share an edge and the triangles
    // 0-1-2 and 0-2-3 together cover the rectangle.
    const Vector3f c[4] = {
        rectTransform->TransformPoint(Vector3f(r.x, r.y, 0.0f)),
        rectTransform->TransformPoint(Vector3f(r.x, r.y + r.height, 0.0f)),
        rectTransform->TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0.0f)),
        rectTransform->TransformPoint(Vector3f(r.x + r.width, r.y, 0.0f)),
    };
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(p);
        return IntersectRayTriangle(ray, c[0], c[1], c[2]) || IntersectRayTriangle(ray, c[0], c[2], c[3]);
    }
    // Without a camera, the x and y of the transformed corners are compared directly with the
    // screen point.
    const Vector2f q[4] = {Vector2f(c[0].x, c[0].y), Vector2f(c[1].x, c[1].y), Vector2f(c[2].x, c[2].y),
                           Vector2f(c[3].x, c[3].y)};
    // Even-odd rule over the edges (c1, c0), (c2, c1), (c3, c2), (c0, c3).
    bool odd = false;
    for (int i = 0; i < 4; ++i)
    {
        const Vector2f& a = q[(i + 1) % 4];
        const Vector2f& b = q[i];
        // The first test passes just for edges whose ends lie on different sides of p.y, so the
        // division is never by zero. For a square from 0 to 10 and p (5,5), the right edge counts
        // and the left does not: one crossing, inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            odd = !odd;
    }
    if (odd)
        return true;
    // The crossing test misses some points on the border, such as (10,5) on that square's right
    // edge. The distance to the outline is exactly 0 there, so the point still counts as inside.
    float nearest = DistanceToSegment(p, q[0], q[1]);
    for (int i = 1; i < 4; ++i)
        nearest = std::min(nearest, DistanceToSegment(p, q[i], q[(i + 1) % 4]));
    return nearest == 0.0f;
}
} // namespace UI
