/*
 * Managed entry points for sprites, written as thin calls into the engine through internal calls
 * that are looked up by their full managed signature. Struct results come back through an out
 * pointer that the icall helpers turn into a return value, while a float or an object pointer is
 * returned directly. Nothing is cached here, so each getter asks the engine again. The blocks at
 * the end describe the same classes and the enum to the runtime, so that they can be found by
 * name.
 */
#include "Managed/TalvoEngine/Sprite.h"

namespace TalvoEngine
{
// ---- Sprite -----------------------------------------------------------------------------------

Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot)
{
    // The mesh type crosses as the engine's 32-bit integer.
    using Make = Sprite* (*)(Texture2D*, Rect*, Vector2*, float, uint32_t, int32_t, Vector4*);
    // The function pointer takes the rectangle, pivot and border by address while values are
    // passed here, so icall::Call bridges the two. The argument order follows the signature
    // string: pixels per unit, extrusion 0, mesh type, then a zero border.
    return icall::Call(
        AOT_ICALL(
            Make,
            "TalvoEngine.Sprite::INTERNAL_CALL_Create(TalvoEngine.Texture2D,TalvoEngine.Rect&,TalvoEngine.Vector2&,"
            "System.Single,System.UInt32,TalvoEngine.SpriteMeshType,TalvoEngine.Vector4&)"),
        texture, rect, pivot, kDefaultPixelsPerUnit, 0u, static_cast<int32_t>(SpriteMeshType::Tight), Vector4::get_zero());
}

Rect Sprite::get_rect()
{
    // The Rect type is not named here; GetValue takes it from the second parameter of the function
    // pointer.
    return icall::GetValue(
        AOT_ICALL(void (*)(Sprite*, Rect*), "TalvoEngine.Sprite::INTERNAL_get_rect(TalvoEngine.Rect&)"), this);
}

float Sprite::get_pixelsPerUnit()
{
    // A float fits in the return value, so the pointer is called directly with this and needs no
    // helper.
    return AOT_ICALL(float (*)(Sprite*), "TalvoEngine.Sprite::get_pixelsPerUnit()")(this);
}

Texture2D* Sprite::get_texture()
{
    return AOT_ICALL(Texture2D * (*)(Sprite*), "TalvoEngine.Sprite::get_texture()")(this);
}

Rect Sprite::get_textureRect()
{
    return icall::GetValue(
        AOT_ICALL(void (*)(Sprite*, Rect*), "TalvoEngine.Sprite::INTERNAL_get_textureRect(TalvoEngine.Rect&)"), this);
}

Vector4 Sprite::get_border()
{
    return icall::GetValue(
        AOT_ICALL(void (*)(Sprite*, Vector4*), "TalvoEngine.Sprite::INTERNAL_get_border(TalvoEngine.Vector4&)"), this);
}

// ---- SpriteRenderer ---------------------------------------------------------------------------

void SpriteRenderer::set_color(Color value)
{
    // The engine's setter takes the colour by address; SetValue accepts it by value and does the
    // passing.
    icall::SetValue(AOT_ICALL(void (*)(SpriteRenderer*, Color*),
                              "TalvoEngine.SpriteRenderer::INTERNAL_set_color(TalvoEngine.Color&)"),
                    this, value);
}

// ---- Sprites.DataUtility ----------------------------------------------------------------------

namespace Sprites
{
Vector4 DataUtility::GetInnerUV(Sprite* sprite)
{
    using Get = void (*)(Sprite*, Vector4*);
    // CallForValue is told the result type explicitly and supplies the trailing out parameter
    // itself, so only the sprite is passed. The type must agree with the last parameter of Get.
    return icall::CallForValue<Vector4>(
        AOT_ICALL(Get,
                  "TalvoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV(TalvoEngine.Sprite,TalvoEngine.Vector4&)"),
        sprite);
}

Vector4 DataUtility::GetOuterUV(Sprite* sprite)
{
    using Get = void (*)(Sprite*, Vector4*);
    return icall::CallForValue<Vector4>(
        AOT_ICALL(Get,
                  "TalvoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV(TalvoEngine.Sprite,TalvoEngine.Vector4&)"),
        sprite);
}

Vector4 DataUtility::GetPadding(Sprite* sprite)
{
    using Get = void (*)(Sprite*, Vector4*);
    return icall::CallForValue<Vector4>(
        AOT_ICALL(Get,
                  "TalvoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding(TalvoEngine.Sprite,TalvoEngine.Vector4&)"),
        sprite);
}

Vector2 DataUtility::GetMinSize(Sprite* sprite)
{
    using Get = void (*)(Sprite*, Vector2*);
    // This entry has the prefix Internal_ rather than INTERNAL_CALL_ and fills a Vector2. The
    // string has to match the engine's spelling exactly, so it can't be derived from its three
    // neighbours.
    return icall::CallForValue<Vector2>(
        AOT_ICALL(Get, "TalvoEngine.Sprites.DataUtility::Internal_GetMinSize(TalvoEngine.Sprite,TalvoEngine.Vector2&)"),
        sprite);
}
} // namespace Sprites
} // namespace TalvoEngine

namespace TalvoEngine
{
// The numbers repeat those of the C++ enum and must change with it: Create sends Tight to the
// engine as 1.
AOT_DEFINE_ENUM(SpriteMeshType, "TalvoEngine", "SpriteMeshType", {"Quad", 0}, {"Tight", 1})
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::Sprite, "TalvoEngine", "Sprite")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(Create);
    AOT_METHOD(get_rect);
    AOT_METHOD(get_pixelsPerUnit);
    AOT_METHOD(get_texture);
    AOT_METHOD(get_textureRect);
    AOT_METHOD(get_border);
}

AOT_DEFINE_CLASS(TalvoEngine::SpriteRenderer, "TalvoEngine", "SpriteRenderer")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(set_color);
}

AOT_DEFINE_CLASS(TalvoEngine::Sprites::DataUtility, "TalvoEngine.Sprites", "DataUtility")
{
    // Sealed together with abstract is how managed metadata marks a static class: it can be
    // neither instantiated nor derived from.
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(GetInnerUV);
    AOT_METHOD(GetOuterUV);
    AOT_METHOD(GetPadding);
    AOT_METHOD(GetMinSize);
}
