#pragma once

// The script bindings of renderers: enabling, their materials (scripts that read them get
// the renderer's own copies; setting one never copies), and their sorting values.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

void Renderer_CUSTOM_set_enabled(ScriptingObjectRef self, int32_t enabled);
ScriptingObjectRef Renderer_CUSTOM_get_material(ScriptingObjectRef self);
void Renderer_CUSTOM_set_material(ScriptingObjectRef self, ScriptingObjectRef material);
void Renderer_CUSTOM_set_sharedMaterial(ScriptingObjectRef self, ScriptingObjectRef material);
ScriptingArrayRef Renderer_CUSTOM_get_materials(ScriptingObjectRef self);
int32_t Renderer_CUSTOM_get_sortingLayerID(ScriptingObjectRef self);
int32_t Renderer_CUSTOM_get_sortingOrder(ScriptingObjectRef self);
