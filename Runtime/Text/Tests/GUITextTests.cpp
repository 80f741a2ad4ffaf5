// GUIText: its font and material fallbacks, the screen rectangle by anchor, drawing its
// text mesh through the GUI layer, and its script material.
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIBindings.h"
#include "Runtime/Text/Tests/BitmapTestFont.h"
#include "Runtime/Text/Tests/GUIElementFixture.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"

namespace gui_test
{
namespace
{
using Talvo::Material;

// The fixture drives GUIText through its fields and through the GUI layer; every text in these
// tests sits at the same position and differs by string, anchor and font.
class GUITextTest : public GUIElementTest
{
protected:
    // A bitmap font whose glyphs are 10 wide, lines 20 high, with a default material.
    TextRendering::Font* MakeFont() { return MakeBitmapTestFont(Material::CreateMaterial(guiShader, 0)); }

    // The fields are written directly on the element, and font may be null, which leaves the text
    // to the default font. The position is a fraction of the screen: 0.5 of 1024 x 768 gives (512,
    // 384).
    GUIText* MakeText(const char* text, int16_t anchor, TextRendering::Font* font)
    {
        GUIText* element = MakeElement<GUIText>({0.5f, 0.5f, 0.0f});
        element->m_Text = text;
        element->m_Anchor = anchor;
        element->m_Font = font;
        return element;
    }
};

TEST_F(GUITextTest, ScreenRectanglePlacesTheAnchorAtThePosition)
{
    TextRendering::Font* font = MakeFont();
    struct Case
    {
        int16_t anchor;
        Rectf rect;
    };
    // "AB" is 20 x 20; the position is the screen's centre (512, 384).
    const Case cases[] = {{0, {512, 364, 20, 20}}, {4, {502, 374, 20, 20}}, {8, {492, 384, 20, 20}}};
    // Worked through with y pointing up: anchor 0 puts the upper left corner at the position, so y
    // is 384 - 20 = 364. Anchor 4 centres the text, taking 10 off both coordinates. Anchor 8 puts
    // the lower right corner there, so x is 512 - 20 = 492 and y stays 384.
    for (const Case& c : cases)
    {
        GUIText* text = MakeText("AB", c.anchor, font);
        EXPECT_EQ(text->GetScreenRect(Rectf(0, 0, 1024, 768)), c.rect) << c.anchor;
    }
    // Empty text gives the default rectangle, not one of no size at the position.
    GUIText* empty = MakeText("", 0, font);
    EXPECT_EQ(empty->GetScreenRect(Rectf(0, 0, 1024, 768)), Rectf());
}

TEST_F(GUITextTest, DrawsItsMeshThroughTheLayer)
{
    Camera* camera = MakeCamera();
    TextRendering::Font* font = MakeFont();
    MakeText("AB", 4, font)->m_Color = ColorRGBA32(10, 20, 30, 255);
    // The empty text must add neither a draw call nor a cached mesh; both counts of one below
    // depend on that.
    MakeText("", 0, font);
    GUILayer::Render(*camera);
    ASSERT_EQ(device.draws.size(), 1u);
    const auto& draw = device.draws[0];
    // Two characters make 12 vertices and 12 indices, six of each per character for its two
    // triangles.
    ASSERT_EQ(draw.vertices.size(), 12u);
    EXPECT_EQ(draw.indices.size(), 12u);
    EXPECT_EQ(draw.vertices[0].color.g, 20);
    EXPECT_EQ(TextRendering::TextMeshGenerator::GetCacheSize(), 1u);
}

TEST_F(GUITextTest, FallsBackOnTheDefaultFontAndItsMaterial)
{
    GUIText* text = MakeText("A", 0, nullptr);
    // The capture has to exist before the lookup that logs. This check also has to precede the
    // setting of a default font below, and the later success shows that a failed lookup does not
    // stick.
    LogCapture log;
    EXPECT_EQ(text->GetFontAndMaterial().first, nullptr);
    EXPECT_TRUE(log.Has("Couldn't load default font!"));

    TextRendering::Font* fallback = MakeFont();
    TextRendering::SetDefaultFontForTesting(fallback);
    const auto [font, material] = text->GetFontAndMaterial();
    EXPECT_EQ(font, fallback);
    EXPECT_EQ(material, static_cast<Material*>(fallback->m_DefaultMaterial));
    // The text's own material wins over the font's default, even while the font itself is still
    // the fallback.
    Material* own = Material::CreateMaterial(guiShader, 0);
    text->SetMaterial(own);
    EXPECT_EQ(text->GetFontAndMaterial().second, own);
}

TEST_F(GUITextTest, ScriptMaterialIsTheTextsOwnInstance)
{
    TextRendering::Font* font = MakeFont();
    GUIText* text = MakeText("A", 0, font);
    Material* shared = font->m_DefaultMaterial;
    Material* instance = text->GetInstantiatedMaterial();
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, shared);
    // The instance is made once and kept in m_Material, so changes made through it stay off the
    // font's material, which other texts may share.
    EXPECT_EQ(text->GetInstantiatedMaterial(), instance);
    EXPECT_EQ(static_cast<Material*>(text->m_Material), instance);
    EXPECT_THROW(GUIText_CUSTOM_get_material(nullptr), aot::ManagedException);
}
} // namespace
} // namespace gui_test
