/*
 * Each call resolves the managed receiver to its native light, then copies the colour out or
 * passes it to SetColor.
 */
#include "Runtime/Camera/Lights/LightBindings.h"

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Scripting/InternalCallConventions.h"

void Light_CUSTOM_INTERNAL_get_color(ScriptingObjectRef self, ColorRGBAf* value)
{
    *value = GetNativeObjectOrThrow<Light>(self)->GetColor();
}

void Light_CUSTOM_INTERNAL_set_color(ScriptingObjectRef self, const ColorRGBAf* value)
{
    GetNativeObjectOrThrow<Light>(self)->SetColor(*value);
}
