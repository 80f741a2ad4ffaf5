#pragma once

// Sprites: creation from a texture, their rectangles and border, the renderer that draws
// them, and the texture coordinates, padding and minimum size the UI reads.

#include "Managed/TalvoEngine/Renderer.h"

namespace TalvoEngine
{
// The sprite's mesh: a tight outline of its visible pixels, or a quad over its rectangle.
enum class SpriteMeshType : uint32_t
{
    Quad = 0,
    Tight = 1,
};
AOT_ENUM(SpriteMeshType)

class Sprite final : public Object
{
    AOT_CLASS(Sprite, Object)
    Sprite() {}

    static constexpr float kDefaultPixelsPerUnit = 100.0f;

    // A tight mesh at 100 pixels per unit, without extrusion or border; null without a
    // texture. The rectangle is in the texture's pixels, the pivot normalised to it.
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot);

    Rect get_rect();
    float get_pixelsPerUnit();
    Texture2D* get_texture();
    // Where the sprite lies in its texture; the engine's exception for a sprite packed
    // without its rectangle.
    Rect get_textureRect();
    // Left, bottom, right and top, in pixels.
    Vector4 get_border();
};

class SpriteRenderer final : public Renderer
{
    AOT_CLASS(SpriteRenderer, Renderer)
    SpriteRenderer() {}

    // The vertex colour of the drawn sprite.
    void set_color(Color value);
};

namespace Sprites
{
// What the UI reads of a sprite: rectangles as (u min, v min, u max, v max), padding as
// (left, bottom, right, top) pixels, and the smallest size that keeps the border whole.
class DataUtility final : public System::Object
{
    AOT_CLASS(DataUtility, System::Object)
    static Vector4 GetInnerUV(Sprite* sprite);
    static Vector4 GetOuterUV(Sprite* sprite);
    static Vector4 GetPadding(Sprite* sprite);
    static Vector2 GetMinSize(Sprite* sprite);
};
} // namespace Sprites
} // namespace TalvoEngine
