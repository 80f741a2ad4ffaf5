// The material, shader and sprite bindings called as managed code calls them: wrappers
// holding the native objects, values by address. What the bindings add is tested: name IDs,
// the sprite rectangle check and its message, the texture-rectangle refusal, and the
// values they pass through.
#include <cstring>
#include <string>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Graphics/Bindings/MaterialBindings.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"
#include "Runtime/Sprites/Tests/SpriteTestSupport.h"

using namespace sprite_test;
using Talvo::Material;
using ScriptingTests::FakeEngineWrapper;
using ScriptingTests::RaisedMessage;

namespace
{
class MaterialBindingsTest : public SpriteTest
{
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        if (!IsShaderKeywordRegistryCreated())
            InitShaderKeywords();
        RegisterClassCallbacks(Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, &Material::CleanupClass);
        InitializeEngineClasses();
    }

    size_t SpriteCount()
    {
        dynamic_array<Object*> sprites(kMemTempAlloc);
        FindLoadedObjectsOfClass(Sprite::kClassID, sprites, false);
        return sprites.size();
    }
};
} // namespace

TEST_F(MaterialBindingsTest, PropertyIDsAndMaterialValuesTravelThroughTheBindings)
{
    EXPECT_EQ(-1, Shader_CUSTOM_PropertyToID(nullptr));
    const int32_t tint = Shader_CUSTOM_PropertyToID(ScriptingStringNew("_Tint"));
    EXPECT_EQ(tint, Shader_CUSTOM_PropertyToID(ScriptingStringNew("_Tint")));
    EXPECT_NE(tint, Shader_CUSTOM_PropertyToID(ScriptingStringNew("_Other")));

    Material* material = Material::CreateMaterial(nullptr, 0);
    FakeEngineWrapper self(material);
    EXPECT_EQ(0, Material_CUSTOM_HasProperty(self.Ref(), tint));
    ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f), read;
    Material_CUSTOM_INTERNAL_CALL_SetColor(self.Ref(), tint, &color);
    Material_CUSTOM_INTERNAL_CALL_GetColor(self.Ref(), tint, &read);
    EXPECT_EQ(color, read);
    EXPECT_EQ(1, Material_CUSTOM_HasProperty(self.Ref(), tint));

    Material_CUSTOM_EnableKeyword(self.Ref(), ScriptingStringNew("BURNT"));
    const std::string once = material->GetShaderKeywords().c_str();
    Material_CUSTOM_EnableKeyword(self.Ref(), ScriptingStringNew("BURNT"));
    EXPECT_EQ(once, material->GetShaderKeywords().c_str()) << "a keyword it has changes nothing";
    Material_CUSTOM_DisableKeyword(self.Ref(), ScriptingStringNew("BURNT"));
    EXPECT_EQ(std::string::npos, std::string(material->GetShaderKeywords().c_str()).find("BURNT"));

    EXPECT_EQ("", RaisedMessage([&] { Material_CUSTOM_SetFloat(nullptr, tint, 1.0f); }));
    EXPECT_EQ("",
              RaisedMessage([&] { Material_CUSTOM_Internal_CreateWithMaterial(self.Ref(), nullptr); }));
}

TEST_F(MaterialBindingsTest, SpritesAreMadeOnlyFromRectanglesInsideTheTexture)
{
    Texture2D* texture = NewShapeTexture(64, 32, 0, 0, 64, 32);
    FakeEngineWrapper textureWrapper(texture);
    const Vector2f pivot(0.5f, 0.5f);
    const Vector4f border(0, 0, 0, 0);

    const Rectf exact(0, 0, 64, 32);
    const size_t before = SpriteCount();
    EXPECT_EQ("", RaisedMessage([&] {
        Sprite_CUSTOM_INTERNAL_CALL_Create(textureWrapper.Ref(), &exact, &pivot, 100.0f, 0, 0, &border);
    }));
    EXPECT_EQ(before + 1, SpriteCount()) << "a rectangle exactly covering the texture makes a sprite";

    const Rectf wider(0, 0, 65, 32);
    EXPECT_EQ("Could not create sprite (0.000000, 0.000000, 65.000000, 32.000000) from a 64x32 "
              "texture.",
              RaisedMessage([&] {
                  Sprite_CUSTOM_INTERNAL_CALL_Create(textureWrapper.Ref(), &wider, &pivot, 100.0f, 0, 0, &border);
              }));
    EXPECT_EQ(before + 1, SpriteCount());
    EXPECT_EQ(nullptr, Sprite_CUSTOM_INTERNAL_CALL_Create(nullptr, &exact, &pivot, 100.0f, 0, 0, &border));
}

TEST_F(MaterialBindingsTest, SpriteGeometryIsReadThroughTheDataUtility)
{
    Texture2D* texture = NewShapeTexture(64, 64, 0, 0, 64, 64);
    Sprite* sprite = NewSprite();
    sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(2, 3, 4, 5), 50.0f);
    sprite->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    FakeEngineWrapper self(sprite);

    Vector2f minSize;
    DataUtility_CUSTOM_Internal_GetMinSize(self.Ref(), &minSize);
    EXPECT_EQ(Vector2f(6, 8), minSize);
    Vector4f border;
    Sprite_CUSTOM_INTERNAL_get_border(self.Ref(), &border);
    EXPECT_EQ(Vector4f(2, 3, 4, 5), border);
    EXPECT_FLOAT_EQ(50.0f, Sprite_CUSTOM_get_pixelsPerUnit(self.Ref()));
    Rectf rect;
    Sprite_CUSTOM_INTERNAL_get_rect(self.Ref(), &rect);
    EXPECT_EQ(Rectf(0, 0, 64, 64), rect);

    Sprite_CUSTOM_INTERNAL_get_textureRect(self.Ref(), &rect);
    sprite->GetRenderData().settingsRaw = kSpritePackedTight;
    EXPECT_EQ("Sprite is not rectangle-packed. TextureRect is invalid.",
              RaisedMessage([&] { Sprite_CUSTOM_INTERNAL_get_textureRect(self.Ref(), &rect); }));
    EXPECT_EQ("", RaisedMessage([] {
                  Vector4f out;
                  DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(nullptr, &out);
              }));
}
