/*
 * Carries managed calls on canvases, canvas renderers and canvas groups to the engine objects
 * behind their wrappers. A receiver is resolved first through a helper that raises on a null
 * wrapper or a destroyed object, while object arguments go through ArgumentObject and may reach
 * the engine as null. Values are then passed on with little more than a change of type: booleans
 * travel as 32-bit integers, structures through pointers, and returned engine objects as wrappers.
 * Checks made here cover material counts and the width of the sorting order; other limits are left
 * to the engine classes.
 */
#include "Runtime/UI/CanvasBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

using UI::Canvas;
using UI::CanvasRenderer;

namespace
{
// Resolves the receiver anew for each call and returns a reference, so callers need no null test:
// a null wrapper or destroyed canvas has already raised. The reference is meant for the duration
// of the call and must not be kept.
Canvas& CanvasOf(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<Canvas>(self);
}

UI::CanvasGroup& GroupOf(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<UI::CanvasGroup>(self);
}

CanvasRenderer& RendererOf(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<CanvasRenderer>(self);
}

// The engine object of an argument wrapper when it is of class T; null stays null.
template <class T>
T* ArgumentObject(ScriptingObjectRef wrapper)
{
    // The cached pointer carries no type, so it is first taken as the Object base and then tested
    // by ObjectCast; a wrapper of another class gives null instead of a wrongly typed pointer.
    // Nothing is raised here, unlike for receivers.
    return ObjectCast<T>(static_cast<Object*>(ScriptingObjectGetCachedPtr(wrapper)));
}

// Guards the count setters before the engine sees the number. Zero passes; -1 raises with the
// number in the message, and the caller's setter line is not reached.
void RequireCount(int32_t count)
{
    if (count < 0)
        RaiseArgumentException("The material count cannot be negative (%d).", count);
}
} // namespace

int32_t Canvas_Get_renderMode(ScriptingObjectRef self)
{
    return CanvasOf(self).GetRenderMode();
}

int32_t Canvas_Get_isRootCanvas(ScriptingObjectRef self)
{
    return ScriptingBoolOut(CanvasOf(self).IsRootCanvas());
}

ScriptingObjectRef Canvas_Get_worldCamera(ScriptingObjectRef self)
{
    Camera* camera = CanvasOf(self).GetWorldCamera();
    // The camera goes through the wrapper lookup, so managed code gets a wrapper object and not
    // the engine pointer.
    return GetOrCreateScriptingObject(camera);
}

float Canvas_Get_scaleFactor(ScriptingObjectRef self)
{
    return CanvasOf(self).GetScaleFactor();
}

void Canvas_Set_scaleFactor(ScriptingObjectRef self, float value)
{
    CanvasOf(self).SetScaleFactor(value);
}

float Canvas_Get_referencePixelsPerUnit(ScriptingObjectRef self)
{
    return CanvasOf(self).GetReferencePixelsPerUnit();
}

void Canvas_Set_referencePixelsPerUnit(ScriptingObjectRef self, float value)
{
    CanvasOf(self).SetReferencePixelsPerUnit(value);
}

int32_t Canvas_Get_pixelPerfect(ScriptingObjectRef self)
{
    return ScriptingBoolOut(CanvasOf(self).GetPixelPerfect());
}

// Gives the canvas's position in the manager's list. The receiver is resolved before the manager
// is looked up, so a destroyed canvas raises even when there is no manager; a live one then reads
// 0.
int32_t Canvas_Get_renderOrder(ScriptingObjectRef self)
{
    Canvas& canvas = CanvasOf(self);
    UI::CanvasManager* manager = UI::GetCanvasManagerPtr();
    return manager != nullptr ? manager->GetRenderOrder(&canvas) : 0;
}

int32_t Canvas_Get_overrideSorting(ScriptingObjectRef self)
{
    return ScriptingBoolOut(CanvasOf(self).GetOverrideSorting());
}

void Canvas_Set_overrideSorting(ScriptingObjectRef self, int32_t value)
{
    // Any non-zero integer counts as true, so the setter doesn't depend on how the caller encodes
    // a boolean.
    CanvasOf(self).SetOverrideSorting(value != 0);
}

int32_t Canvas_Get_sortingOrder(ScriptingObjectRef self)
{
    return CanvasOf(self).GetSortingOrder();
}

void Canvas_Set_sortingOrder(ScriptingObjectRef self, int32_t value)
{
    // Keeps the low 16 bits and reads them as signed, which fits the order field of
    // CanvasSortingKey. Values from -32768 to 32767 are unchanged; 40000 is 0x9C40 and becomes
    // -25536.
    CanvasOf(self).SetSortingOrder(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu)));
}

int32_t Canvas_Get_sortingLayerID(ScriptingObjectRef self)
{
    return CanvasOf(self).GetSortingLayerID();
}

void Canvas_Set_sortingLayerID(ScriptingObjectRef self, int32_t value)
{
    CanvasOf(self).SetSortingLayerID(value);
}

ScriptingObjectRef Canvas_Get_rootCanvas(ScriptingObjectRef self)
{
    return GetOrCreateScriptingObject(CanvasOf(self).GetRootCanvas());
}

ScriptingObjectRef Canvas_CUSTOM_GetDefaultCanvasMaterial()
{
    // The first request may create the material, since GetDefaultCanvasMaterial makes it on demand
    // and then hands out the same one.
    return GetOrCreateScriptingObject(UI::GetDefaultCanvasMaterial());
}

void CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectRef self, const ColorRGBAf* color)
{
    RendererOf(self).SetColor(*color);
}

void CanvasRenderer_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectRef self, ColorRGBAf* color)
{
    *color = RendererOf(self).GetColor();
}

void CanvasRenderer_CUSTOM_INTERNAL_CALL_EnableRectClipping(ScriptingObjectRef self, const Rectf* rect)
{
    RendererOf(self).EnableRectClipping(*rect);
}

void CanvasRenderer_CUSTOM_DisableRectClipping(ScriptingObjectRef self)
{
    RendererOf(self).DisableRectClipping();
}

void CanvasRenderer_Set_hasPopInstruction(ScriptingObjectRef self, int32_t value)
{
    RendererOf(self).SetHasPopInstruction(value != 0);
}

int32_t CanvasRenderer_Get_materialCount(ScriptingObjectRef self)
{
    return RendererOf(self).GetMaterialCount();
}

void CanvasRenderer_Set_materialCount(ScriptingObjectRef self, int32_t count)
{
    CanvasRenderer& renderer = RendererOf(self);
    // Runs after the receiver is resolved, so a destroyed renderer with a negative count reports
    // the missing object, not the bad count.
    RequireCount(count);
    renderer.SetMaterialCount(count);
}

void CanvasRenderer_CUSTOM_SetMaterial(ScriptingObjectRef self, ScriptingObjectRef material, int32_t index)
{
    // A null wrapper or one that isn't a material arrives as a null material. The index is passed
    // on unchecked, so its range is the renderer's concern.
    RendererOf(self).SetMaterial(ArgumentObject<Talvo::Material>(material), index);
}

void CanvasRenderer_Set_popMaterialCount(ScriptingObjectRef self, int32_t count)
{
    CanvasRenderer& renderer = RendererOf(self);
    // The same rule as for the ordinary material count: a negative number raises before the pop
    // materials are touched.
    RequireCount(count);
    renderer.SetPopMaterialCount(count);
}

void CanvasRenderer_CUSTOM_SetPopMaterial(ScriptingObjectRef self, ScriptingObjectRef material, int32_t index)
{
    RendererOf(self).SetPopMaterial(ArgumentObject<Talvo::Material>(material), index);
}

void CanvasRenderer_CUSTOM_SetTexture(ScriptingObjectRef self, ScriptingObjectRef texture)
{
    RendererOf(self).SetTexture(ArgumentObject<Texture>(texture));
}

void CanvasRenderer_CUSTOM_SetMesh(ScriptingObjectRef self, ScriptingObjectRef mesh)
{
    // A wrapper of some other class than Mesh has the same effect as passing null.
    RendererOf(self).SetMesh(ArgumentObject<Mesh>(mesh));
}

void CanvasRenderer_CUSTOM_Clear(ScriptingObjectRef self)
{
    RendererOf(self).Clear();
}

int32_t CanvasRenderer_Get_cull(ScriptingObjectRef self)
{
    return ScriptingBoolOut(RendererOf(self).GetCull());
}

void CanvasRenderer_Set_cull(ScriptingObjectRef self, int32_t value)
{
    RendererOf(self).SetCull(value != 0);
}

int32_t CanvasRenderer_Get_absoluteDepth(ScriptingObjectRef self)
{
    return RendererOf(self).GetAbsoluteDepth();
}

int32_t CanvasRenderer_Get_hasMoved(ScriptingObjectRef self)
{
    return ScriptingBoolOut(RendererOf(self).HasMoved());
}

int32_t RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObjectRef rect,
                                                                              const Vector2f* screenPoint,
                                                                              ScriptingObjectRef camera)
{
    // This call has no receiver: the rectangle and the camera are both plain arguments, so neither
    // raises here when null, and the engine function must accept null for both. The point is read
    // through its pointer and must be valid.
    return ScriptingBoolOut(UI::RectangleContainsScreenPoint(ArgumentObject<UI::RectTransform>(rect), *screenPoint,
                                                             ArgumentObject<Camera>(camera)));
}

void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObjectRef transform,
                                                                ScriptingObjectRef canvas, Vector2f* value)
{
    *value = Canvas::PixelAdjustPoint(*point, ArgumentObject<Transform>(transform), ArgumentObject<Canvas>(canvas));
}

void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustRect(ScriptingObjectRef rectTransform,
                                                               ScriptingObjectRef canvas, Rectf* value)
{
    *value = Canvas::PixelAdjustRect(ArgumentObject<UI::RectTransform>(rectTransform), ArgumentObject<Canvas>(canvas));
}

float CanvasGroup_Get_alpha(ScriptingObjectRef self)
{
    return GroupOf(self).GetAlpha();
}

void CanvasGroup_Set_alpha(ScriptingObjectRef self, float value)
{
    // Passes the raw number on; CanvasGroup clamps it, so setting 1.5 reads back as 1.
    GroupOf(self).SetAlpha(value);
}

int32_t CanvasGroup_Get_interactable(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GroupOf(self).GetInteractable());
}

void CanvasGroup_Set_interactable(ScriptingObjectRef self, int32_t value)
{
    GroupOf(self).SetInteractable(value != 0);
}

int32_t CanvasGroup_Get_blocksRaycasts(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GroupOf(self).GetBlocksRaycasts());
}

int32_t CanvasGroup_Get_ignoreParentGroups(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GroupOf(self).GetIgnoreParentGroups());
}
