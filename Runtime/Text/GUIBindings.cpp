#include "Runtime/Text/GUIBindings.h"

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/GUITexture.h"

using TextRendering::GUILayer;
using TextRendering::GUIText;
using TextRendering::GUITexture;

namespace
{
// The native object of a wrapper that may stand for nothing.
template <class T>
T* NativeOrNull(ScriptingObjectRef wrapper)
{
    return static_cast<T*>(ScriptingObjectGetCachedPtr(wrapper));
}
} // namespace

void GUITexture_CUSTOM_INTERNAL_get_color(ScriptingObjectRef self, ColorRGBAf* value)
{
    *value = GetNativeObjectOrThrow<GUITexture>(self)->GetColor();
}

void GUITexture_CUSTOM_INTERNAL_set_color(ScriptingObjectRef self, const ColorRGBAf* value)
{
    GetNativeObjectOrThrow<GUITexture>(self)->SetColor(*value);
}

void GUITexture_CUSTOM_set_texture(ScriptingObjectRef self, ScriptingObjectRef texture)
{
    GetNativeObjectOrThrow<GUITexture>(self)->SetTexture(NativeOrNull<Texture>(texture));
}

ScriptingObjectRef GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectRef self, const Vector3f* position)
{
    GUILayer* layer = GetNativeObjectOrThrow<GUILayer>(self);
    return GetOrCreateScriptingObject(layer->HitTest(Vector2f(position->x, position->y)));
}

ScriptingObjectRef GUIText_CUSTOM_get_material(ScriptingObjectRef self)
{
    return GetOrCreateScriptingObject(GetNativeObjectOrThrow<GUIText>(self)->GetInstantiatedMaterial());
}

void Graphics_CUSTOM_DrawTexture(GUIDrawTextureArguments* arguments)
{
    TextRendering::DrawGUITexture(arguments->screenRect, NativeOrNull<Texture>(arguments->texture),
                                  arguments->sourceRect, arguments->leftBorder, arguments->rightBorder,
                                  arguments->topBorder, arguments->bottomBorder, arguments->color,
                                  NativeOrNull<Talvo::Material>(arguments->material));
}
