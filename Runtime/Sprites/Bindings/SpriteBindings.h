/*
 * Declares the functions that script code calls to create sprites and read their geometry. Structs
 * travel by pointer in both directions, so a getter writes its result to the address it is given.
 */
#pragma once

// The script bindings of sprites: sprites made from textures, and their geometry read by
// the sprite data utility.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Returns null for a null texture and raises an argument exception when the rectangle runs past
// the texture's right or top edge.
ScriptingObjectRef Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectRef texture, const Rectf* rect, const Vector2f* pivot,
                                                      float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                                                      const Vector4f* border);
void Sprite_CUSTOM_INTERNAL_get_rect(ScriptingObjectRef self, Rectf* rect);
float Sprite_CUSTOM_get_pixelsPerUnit(ScriptingObjectRef self);
ScriptingObjectRef Sprite_CUSTOM_get_texture(ScriptingObjectRef self);
// Raises an exception for a tightly packed sprite.
void Sprite_CUSTOM_INTERNAL_get_textureRect(ScriptingObjectRef self, Rectf* rect);
void Sprite_CUSTOM_INTERNAL_get_border(ScriptingObjectRef self, Vector4f* border);
void DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(ScriptingObjectRef sprite, Vector4f* out);
void DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV(ScriptingObjectRef sprite, Vector4f* out);
void DataUtility_CUSTOM_INTERNAL_CALL_GetPadding(ScriptingObjectRef sprite, Vector4f* out);
void DataUtility_CUSTOM_Internal_GetMinSize(ScriptingObjectRef sprite, Vector2f* out);
