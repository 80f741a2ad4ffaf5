#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/InternalCallConventions.h"

// Native side of the managed GUITexture, GUILayer, GUIText and the graphics API's texture
// drawing. A null or destroyed receiver raises System.NullReferenceException.

// What the managed texture drawing passes by reference (its exact layout).
struct GUIDrawTextureArguments
{
    Rectf screenRect;
    ScriptingObjectRef texture;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    ColorRGBA32 color;
    ScriptingObjectRef material;
};
static_assert(sizeof(GUIDrawTextureArguments) == 72, "the managed argument record is 72 bytes");

void GUITexture_CUSTOM_INTERNAL_get_color(ScriptingObjectRef self, ColorRGBAf* value);
void GUITexture_CUSTOM_INTERNAL_set_color(ScriptingObjectRef self, const ColorRGBAf* value);
// A null or destroyed texture clears the element's texture.
void GUITexture_CUSTOM_set_texture(ScriptingObjectRef self, ScriptingObjectRef texture);
// The element under the screen position (x and y; z is not used), or null.
ScriptingObjectRef GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectRef self, const Vector3f* position);
// The text's own instance of its material (the built-in "Font.mat" when it has none).
ScriptingObjectRef GUIText_CUSTOM_get_material(ScriptingObjectRef self);
// Draws the texture in the current pixel space; a missing texture logs
// "DrawGUITexture: texture is null", a missing material means the GUI texture material.
void Graphics_CUSTOM_DrawTexture(GUIDrawTextureArguments* arguments);
