#pragma once

// The script bindings of the rendering assets scripts change at run time: shader property
// IDs, material values, keywords and copies, sprites made from textures and their
// geometry, and sorting-layer values. Property names travel as IDs from PropertyToID.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingTypes.h"

int32_t Shader_CUSTOM_PropertyToID(ScriptingStringRef name);

void Material_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectRef self, int32_t nameID, const ColorRGBAf* color);
void Material_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectRef self, int32_t nameID, ColorRGBAf* color);
void Material_CUSTOM_SetFloat(ScriptingObjectRef self, int32_t nameID, float value);
void Material_CUSTOM_SetTexture(ScriptingObjectRef self, int32_t nameID, ScriptingObjectRef texture);
ScriptingObjectRef Material_CUSTOM_GetTexture(ScriptingObjectRef self, int32_t nameID);
int32_t Material_CUSTOM_HasProperty(ScriptingObjectRef self, int32_t nameID);
void Material_CUSTOM_EnableKeyword(ScriptingObjectRef self, ScriptingStringRef keyword);
void Material_CUSTOM_DisableKeyword(ScriptingObjectRef self, ScriptingStringRef keyword);
void Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectRef self, ScriptingObjectRef source);

ScriptingObjectRef Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectRef texture, const Rectf* rect, const Vector2f* pivot,
                                                      float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                                                      const Vector4f* border);
void Sprite_CUSTOM_INTERNAL_get_rect(ScriptingObjectRef self, Rectf* rect);
float Sprite_CUSTOM_get_pixelsPerUnit(ScriptingObjectRef self);
ScriptingObjectRef Sprite_CUSTOM_get_texture(ScriptingObjectRef self);
void Sprite_CUSTOM_INTERNAL_get_textureRect(ScriptingObjectRef self, Rectf* rect);
void Sprite_CUSTOM_INTERNAL_get_border(ScriptingObjectRef self, Vector4f* border);
void DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(ScriptingObjectRef sprite, Vector4f* out);
void DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV(ScriptingObjectRef sprite, Vector4f* out);
void DataUtility_CUSTOM_INTERNAL_CALL_GetPadding(ScriptingObjectRef sprite, Vector4f* out);
void DataUtility_CUSTOM_Internal_GetMinSize(ScriptingObjectRef sprite, Vector2f* out);
int32_t SortingLayer_CUSTOM_GetLayerValueFromID(int32_t uniqueID);
