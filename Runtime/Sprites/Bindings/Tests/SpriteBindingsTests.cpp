// The sprite bindings called as managed code calls them: wrappers holding the native
// objects, values by address. What the bindings add is tested: the sprite rectangle check
// and its message, the texture-rectangle refusal, and the values they pass through.
#include <string>

#include "Runtime/Scripting/Tests/BindingTestSupport.h"
#include "Runtime/Sprites/Bindings/SpriteBindings.h"
#include "Runtime/Sprites/Tests/SpriteTestSupport.h"

using namespace sprite_test;
using ScriptingTests::FakeEngineWrapper;
using ScriptingTests::RaisedMessage;

namespace
{
class SpriteBindingsTest : public SpriteTest
{
protected:
    // Counts the sprites loaded at this moment. Others may exist already, so a test compares two
    // counts instead of expecting a fixed number.
    size_t SpriteCount()
    {
        dynamic_array<Object*> sprites(kMemTempAlloc);
        FindLoadedObjectsOfClass(Sprite::kClassID, sprites, false);
        return sprites.size();
    }
};
} // namespace

TEST_F(SpriteBindingsTest, SpritesAreMadeOnlyFromRectanglesInsideTheTexture)
{
    Texture2D* texture = NewShapeTexture(64, 32, 0, 0, 64, 32);
    FakeEngineWrapper textureWrapper(texture);
    const Vector2f pivot(0.5f, 0.5f);
    const Vector4f border(0, 0, 0, 0);

    // The right and top edges equal the texture size, the largest values the check lets through.
    const Rectf exact(0, 0, 64, 32);
    const size_t before = SpriteCount();
    EXPECT_EQ("", RaisedMessage([&] {
        Sprite_CUSTOM_INTERNAL_CALL_Create(textureWrapper.Ref(), &exact, &pivot, 100.0f, 0, 0, &border);
    }));
    EXPECT_EQ(before + 1, SpriteCount()) << "a rectangle exactly covering the texture makes a sprite";

    // One pixel too wide: 0 + 65 exceeds 64, while the height still fits.
    const Rectf wider(0, 0, 65, 32);
    EXPECT_EQ("Could not create sprite (0.000000, 0.000000, 65.000000, 32.000000) from a 64x32 "
              "texture.",
              RaisedMessage([&] {
                  Sprite_CUSTOM_INTERNAL_CALL_Create(textureWrapper.Ref(), &wider, &pivot, 100.0f, 0, 0, &border);
              }));
    // The count has not moved, because the rectangle is checked before any object is created.
    EXPECT_EQ(before + 1, SpriteCount());
    // A null texture is answered with null before the rectangle is looked at.
    EXPECT_EQ(nullptr, Sprite_CUSTOM_INTERNAL_CALL_Create(nullptr, &exact, &pivot, 100.0f, 0, 0, &border));
}

TEST_F(SpriteBindingsTest, SpriteGeometryIsReadThroughTheDataUtility)
{
    Texture2D* texture = NewShapeTexture(64, 64, 0, 0, 64, 64);
    Sprite* sprite = NewSprite();
    // The four border values differ, so a swapped side would show in the results below.
    sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(2, 3, 4, 5), 50.0f);
    sprite->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    FakeEngineWrapper self(sprite);

    Vector2f minSize;
    DataUtility_CUSTOM_Internal_GetMinSize(self.Ref(), &minSize);
    // The minimum size is the sum of opposite borders: 2 + 4 = 6 across and 3 + 5 = 8 up.
    EXPECT_EQ(Vector2f(6, 8), minSize);
    Vector4f border;
    Sprite_CUSTOM_INTERNAL_get_border(self.Ref(), &border);
    EXPECT_EQ(Vector4f(2, 3, 4, 5), border);
    EXPECT_FLOAT_EQ(50.0f, Sprite_CUSTOM_get_pixelsPerUnit(self.Ref()));
    Rectf rect;
    Sprite_CUSTOM_INTERNAL_get_rect(self.Ref(), &rect);
    EXPECT_EQ(Rectf(0, 0, 64, 64), rect);

    // This call passes with the sprite as it was made; the same call is refused once the settings
    // say tight packing.
    Sprite_CUSTOM_INTERNAL_get_textureRect(self.Ref(), &rect);
    // Overwrites the whole settings value, so tight packing is set without running a packer.
    sprite->GetRenderData().settingsRaw = kSpritePackedTight;
    EXPECT_EQ("Sprite is not rectangle-packed. TextureRect is invalid.",
              RaisedMessage([&] { Sprite_CUSTOM_INTERNAL_get_textureRect(self.Ref(), &rect); }));
    EXPECT_EQ("", RaisedMessage([] {
                  Vector4f out;
                  DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(nullptr, &out);
              }));
}
