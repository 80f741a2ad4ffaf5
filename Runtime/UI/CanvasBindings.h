/*
 * Declares the native functions that managed UI code calls, with signatures limited to what
 * crosses that boundary. Objects travel as ScriptingObjectRef, booleans as int32_t, and colours,
 * rectangles and points through pointers that the caller owns and must keep valid for the call.
 * Results that are structures are written through the last parameter. Names and parameter order
 * form the contract with the managed declarations, so both sides have to change together.
 */
#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Scripting/InternalCallConventions.h"

// Native side of the managed Canvas, CanvasRenderer, CanvasGroup and the pixel and containment calls of
// RectTransformUtility. Every call with a receiver raises System.NullReferenceException for
// a null wrapper or a destroyed canvas, renderer or group.

int32_t Canvas_Get_renderMode(ScriptingObjectRef self);
int32_t Canvas_Get_isRootCanvas(ScriptingObjectRef self);
ScriptingObjectRef Canvas_Get_worldCamera(ScriptingObjectRef self);
float Canvas_Get_scaleFactor(ScriptingObjectRef self);
void Canvas_Set_scaleFactor(ScriptingObjectRef self, float value);
float Canvas_Get_referencePixelsPerUnit(ScriptingObjectRef self);
void Canvas_Set_referencePixelsPerUnit(ScriptingObjectRef self, float value);
int32_t Canvas_Get_pixelPerfect(ScriptingObjectRef self);
// The zero-based place in the canvas manager's list. A canvas that isn't listed gets the length of
// the list, so with three listed canvases it reads 3; without a manager the result is 0.
int32_t Canvas_Get_renderOrder(ScriptingObjectRef self);
int32_t Canvas_Get_overrideSorting(ScriptingObjectRef self);
void Canvas_Set_overrideSorting(ScriptingObjectRef self, int32_t value);
int32_t Canvas_Get_sortingOrder(ScriptingObjectRef self);
// Only the low 16 bits of value are kept, as a signed number: 32768 is stored as -32768.
void Canvas_Set_sortingOrder(ScriptingObjectRef self, int32_t value);
int32_t Canvas_Get_sortingLayerID(ScriptingObjectRef self);
void Canvas_Set_sortingLayerID(ScriptingObjectRef self, int32_t value);
// Returns a wrapper for the root canvas, which is created if there is none yet.
ScriptingObjectRef Canvas_Get_rootCanvas(ScriptingObjectRef self);
ScriptingObjectRef Canvas_CUSTOM_GetDefaultCanvasMaterial();

void CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectRef self, const ColorRGBAf* color);
// Overwrites *color; the old contents are not read.
void CanvasRenderer_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectRef self, ColorRGBAf* color);
void CanvasRenderer_CUSTOM_INTERNAL_CALL_EnableRectClipping(ScriptingObjectRef self, const Rectf* rect);
void CanvasRenderer_CUSTOM_DisableRectClipping(ScriptingObjectRef self);
void CanvasRenderer_Set_hasPopInstruction(ScriptingObjectRef self, int32_t value);
int32_t CanvasRenderer_Get_materialCount(ScriptingObjectRef self);
// A negative count raises System.ArgumentException and changes nothing.
void CanvasRenderer_Set_materialCount(ScriptingObjectRef self, int32_t count);
// A null wrapper, or one of another class, sets a null material at the index.
void CanvasRenderer_CUSTOM_SetMaterial(ScriptingObjectRef self, ScriptingObjectRef material, int32_t index);
// Refuses a negative count in the same way as the ordinary material count.
void CanvasRenderer_Set_popMaterialCount(ScriptingObjectRef self, int32_t count);
void CanvasRenderer_CUSTOM_SetPopMaterial(ScriptingObjectRef self, ScriptingObjectRef material, int32_t index);
void CanvasRenderer_CUSTOM_SetTexture(ScriptingObjectRef self, ScriptingObjectRef texture);
void CanvasRenderer_CUSTOM_SetMesh(ScriptingObjectRef self, ScriptingObjectRef mesh);
void CanvasRenderer_CUSTOM_Clear(ScriptingObjectRef self);
int32_t CanvasRenderer_Get_cull(ScriptingObjectRef self);
void CanvasRenderer_Set_cull(ScriptingObjectRef self, int32_t value);
int32_t CanvasRenderer_Get_absoluteDepth(ScriptingObjectRef self);
int32_t CanvasRenderer_Get_hasMoved(ScriptingObjectRef self);

float CanvasGroup_Get_alpha(ScriptingObjectRef self);
void CanvasGroup_Set_alpha(ScriptingObjectRef self, float value);
int32_t CanvasGroup_Get_interactable(ScriptingObjectRef self);
void CanvasGroup_Set_interactable(ScriptingObjectRef self, int32_t value);
int32_t CanvasGroup_Get_blocksRaycasts(ScriptingObjectRef self);
int32_t CanvasGroup_Get_ignoreParentGroups(ScriptingObjectRef self);

// The rectangle and camera may be null or of the wrong class; both cases reach the containment
// test as null, with no exception raised by the binding.
int32_t RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObjectRef rect,
                                                                              const Vector2f* screenPoint,
                                                                              ScriptingObjectRef camera);
// Writes the adjusted point to *value and leaves *point alone, unless both pointers are the same.
void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObjectRef transform,
                                                                ScriptingObjectRef canvas, Vector2f* value);
void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustRect(ScriptingObjectRef rectTransform,
                                                               ScriptingObjectRef canvas, Rectf* value);
