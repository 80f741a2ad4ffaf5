/*
 * Lets managed scripts turn property names into IDs, read and change materials, and look up
 * sorting-layer values. Each material call resolves its wrapper through ThisMaterial and wraps the
 * integer ID as a FastPropertyName before forwarding to Material. Colours travel by address, and
 * the boolean result goes out as an integer.
 */
#include "Runtime/Graphics/Bindings/MaterialBindings.h"

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/PropertyNameToID.h"

using Talvo::Material;

namespace
{
// Throws when the wrapper has no native material, so the bindings use the reference without a test
// of their own.
Material& ThisMaterial(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<Material>(self);
}

FastPropertyName PropertyOf(int32_t nameID)
{
    return FastPropertyName(nameID);
}
} // namespace

int32_t Shader_CUSTOM_PropertyToID(ScriptingStringRef name)
{
    return PropertyNameToID(name);
}

// Materials ----------------------------------------------------------------------------------------

void Material_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectRef self, int32_t nameID, const ColorRGBAf* color)
{
    ThisMaterial(self).SetColor(PropertyOf(nameID), *color);
}

void Material_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectRef self, int32_t nameID, ColorRGBAf* color)
{
    *color = ThisMaterial(self).GetColor(PropertyOf(nameID));
}

void Material_CUSTOM_SetFloat(ScriptingObjectRef self, int32_t nameID, float value)
{
    ThisMaterial(self).SetFloat(PropertyOf(nameID), value);
}

void Material_CUSTOM_SetTexture(ScriptingObjectRef self, int32_t nameID, ScriptingObjectRef texture)
{
    Material& material = ThisMaterial(self);
    // The static_cast checks nothing, so the managed signature has to ensure that the wrapper is a
    // texture's.
    material.SetTexture(PropertyOf(nameID), static_cast<Texture*>(ScriptingObjectGetCachedPtr(texture)));
}

ScriptingObjectRef Material_CUSTOM_GetTexture(ScriptingObjectRef self, int32_t nameID)
{
    return GetOrCreateScriptingObject(ThisMaterial(self).GetTexture(PropertyOf(nameID)));
}

int32_t Material_CUSTOM_HasProperty(ScriptingObjectRef self, int32_t nameID)
{
    return ScriptingBoolOut(ThisMaterial(self).HasProperty(PropertyOf(nameID)));
}

void Material_CUSTOM_EnableKeyword(ScriptingObjectRef self, ScriptingStringRef keyword)
{
    Material& material = ThisMaterial(self);
    // The temporary UTF-8 string lives until the end of this statement, so its pointer is good for
    // the call only.
    material.EnableKeyword(ScriptingStringToUTF8(keyword).c_str());
}

void Material_CUSTOM_DisableKeyword(ScriptingObjectRef self, ScriptingStringRef keyword)
{
    Material& material = ThisMaterial(self);
    material.DisableKeyword(ScriptingStringToUTF8(keyword).c_str());
}

void Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectRef self, ScriptingObjectRef source)
{
    // Only the source is resolved: `self` is the wrapper still to be bound, and it stays unbound
    // when no copy is made.
    Material& original = ThisMaterial(source);
    Material* copy = Material::CreateMaterialFromMaterial(&original, 0);
    if (copy != nullptr)
        BindScriptingWrapper(self, *copy);
}

int32_t SortingLayer_CUSTOM_GetLayerValueFromID(int32_t uniqueID)
{
    const TagManager* tags = GetTagManager();
    // Without a tag manager the value is 0. The cast keeps the ID's bits, so -1 is looked up as
    // 4294967295.
    return tags != nullptr ? tags->SortingLayerValueFromUniqueID(static_cast<uint32_t>(uniqueID)) : 0;
}
