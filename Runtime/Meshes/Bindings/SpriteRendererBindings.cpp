#include "Runtime/Meshes/Bindings/SpriteRendererBindings.h"

#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

void SpriteRenderer_CUSTOM_INTERNAL_set_color(ScriptingObjectRef self, const ColorRGBAf* value)
{
    GetNativeObjectOrThrow<SpriteRenderer>(self)->SetColor(*value);
}
