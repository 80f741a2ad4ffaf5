/*
 * Turns script calls into calls on native sprites. Create checks the rectangle against the
 * texture, builds a Sprite and returns its wrapper; the other functions find the native sprite
 * through ThisSprite and copy one value out. Apart from Create's checks and the refusal of tightly
 * packed sprites, the results come straight from Sprite.
 */
#include "Runtime/Sprites/Bindings/SpriteBindings.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
// The accessors below all resolve their sprite here, which leaves a wrapper without a native
// object to GetNativeObjectOrThrow.
Sprite& ThisSprite(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<Sprite>(self);
}
} // namespace

ScriptingObjectRef Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectRef texture, const Rectf* rect, const Vector2f* pivot,
                                                      float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                                                      const Vector4f* border)
{
    auto* source = static_cast<Texture2D*>(ScriptingObjectGetCachedPtr(texture));
    // A missing texture gives null rather than an exception.
    if (source == nullptr)
        return nullptr;
    const int32_t width = source->GetDataWidth();
    const int32_t height = source->GetDataHeight();
    // Touching the far edge is allowed: on a 64 pixel wide texture, x 0 with width 64 passes and
    // width 65 raises.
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
    // Awakens again because AwakeAfterLoad ends in UpdateUVs, which needs the texture and
    // rectangle handed over by Initialize.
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
    // Only a sprite packed as a rectangle has a meaningful texture rectangle, so the packing is
    // checked before the value is read.
    if (data.IsPackedTight())
        RaiseTalvoException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *rect = data.textureRect;
}

void Sprite_CUSTOM_INTERNAL_get_border(ScriptingObjectRef self, Vector4f* border)
{
    *border = ThisSprite(self).GetBorder();
}

// Left, bottom, right and top as fractions of the texture size, or (0, 0, 1, 1) for a sprite
// without a texture.
void DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(ScriptingObjectRef sprite, Vector4f* out)
{
    *out = ThisSprite(sprite).GetInnerUV();
}

void DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV(ScriptingObjectRef sprite, Vector4f* out)
{
    *out = ThisSprite(sprite).GetOuterUV();
}

// Left, bottom, right and top in pixels, not in texture fractions.
void DataUtility_CUSTOM_INTERNAL_CALL_GetPadding(ScriptingObjectRef sprite, Vector4f* out)
{
    *out = ThisSprite(sprite).GetPadding();
}

void DataUtility_CUSTOM_Internal_GetMinSize(ScriptingObjectRef sprite, Vector2f* out)
{
    *out = ThisSprite(sprite).GetMinSize();
}
