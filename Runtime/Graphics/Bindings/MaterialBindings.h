#pragma once

// The script bindings of the rendering assets scripts change at run time: shader property
// IDs, material values, keywords and copies, and sorting-layer values. Property names
// travel as IDs from PropertyToID. Sprites have theirs in Runtime/Sprites/Bindings.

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

int32_t SortingLayer_CUSTOM_GetLayerValueFromID(int32_t uniqueID);
