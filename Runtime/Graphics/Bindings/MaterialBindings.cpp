#include "Runtime/Graphics/Bindings/MaterialBindings.h"

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/PropertyNameToID.h"
#include "Runtime/Sprites/Sprite.h"

using Talvo::Material;

namespace
{
Material& ThisMaterial(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<Material>(self);
}

Sprite& ThisSprite(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<Sprite>(self);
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
    material.EnableKeyword(ScriptingStringToUTF8(keyword).c_str());
}

void Material_CUSTOM_DisableKeyword(ScriptingObjectRef self, ScriptingStringRef keyword)
{
    Material& material = ThisMaterial(self);
    material.DisableKeyword(ScriptingStringToUTF8(keyword).c_str());
}

void Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectRef self, ScriptingObjectRef source)
{
    Material& original = ThisMaterial(source);
    Material* copy = Material::CreateMaterialFromMaterial(&original, 0);
    if (copy != nullptr)
        BindScriptingWrapper(self, *copy);
}

// Sprites ------------------------------------------------------------------------------------------

ScriptingObjectRef Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectRef texture, const Rectf* rect, const Vector2f* pivot,
                                                      float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                                                      const Vector4f* border)
{
    auto* source = static_cast<Texture2D*>(ScriptingObjectGetCachedPtr(texture));
    if (source == nullptr)
        return nullptr;
    const int32_t width = source->GetDataWidth();
    const int32_t height = source->GetDataHeight();
    if (rect->x + rect->width > static_cast<float>(width) || rect->y + rect->height > static_cast<float>(height))
    {
        RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.",
                               static_cast<double>(rect->x), static_cast<double>(rect->y),
                               static_cast<double>(rect->width), static_cast<double>(rect->height), width, height);
    }
    auto* sprite =
        static_cast<Sprite*>(CreateObjectOfClass(Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (sprite == nullptr)
        return nullptr;
    sprite->Reset();
    sprite->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    sprite->Initialize(source, *rect, *pivot, extrude, static_cast<uint32_t>(meshType), *border, pixelsPerUnit);
    sprite->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return GetOrCreateScriptingObject(sprite);
}

void Sprite_CUSTOM_INTERNAL_get_rect(ScriptingObjectRef self, Rectf* rect)
{
    *rect = ThisSprite(self).GetRect();
}

float Sprite_CUSTOM_get_pixelsPerUnit(ScriptingObjectRef self)
{
    return ThisSprite(self).GetPixelsToUnits();
}

ScriptingObjectRef Sprite_CUSTOM_get_texture(ScriptingObjectRef self)
{
    Texture2D* texture = ThisSprite(self).GetRenderData().texture;
    return GetOrCreateScriptingObject(texture);
}

void Sprite_CUSTOM_INTERNAL_get_textureRect(ScriptingObjectRef self, Rectf* rect)
{
    const SpriteRenderData& data = ThisSprite(self).GetRenderData();
    if (data.IsPackedTight())
        RaiseTalvoException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *rect = data.textureRect;
}

void Sprite_CUSTOM_INTERNAL_get_border(ScriptingObjectRef self, Vector4f* border)
{
    *border = ThisSprite(self).GetBorder();
}

void DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(ScriptingObjectRef sprite, Vector4f* out)
{
    *out = ThisSprite(sprite).GetInnerUV();
}

void DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV(ScriptingObjectRef sprite, Vector4f* out)
{
    *out = ThisSprite(sprite).GetOuterUV();
}

void DataUtility_CUSTOM_INTERNAL_CALL_GetPadding(ScriptingObjectRef sprite, Vector4f* out)
{
    *out = ThisSprite(sprite).GetPadding();
}

void DataUtility_CUSTOM_Internal_GetMinSize(ScriptingObjectRef sprite, Vector2f* out)
{
    *out = ThisSprite(sprite).GetMinSize();
}

int32_t SortingLayer_CUSTOM_GetLayerValueFromID(int32_t uniqueID)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->SortingLayerValueFromUniqueID(static_cast<uint32_t>(uniqueID)) : 0;
}
