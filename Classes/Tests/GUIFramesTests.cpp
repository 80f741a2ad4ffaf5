// Real frames of the screen GUI on the player's start-up path: GUIText and GUITexture
// elements drawn by a camera's GUI layer on the OpenGL ES device, with the game's own
// shader texts ("Internal-GUITexture.shader", "Font.shader") baked as player data bakes
// them, and text in Liberation Sans found through fontconfig. Each frame is compared with a
// golden PNG within a per-channel tolerance; TALVO_WRITE_GOLDEN_IMAGES=1 writes the images.
//
// Start-up runs once per process, so every case runs in a child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/Tests/PlayerFramesSupport.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/GUITexture.h"

namespace gui_frames_test
{
using namespace player_frames;
using Talvo::Material;
using TextRendering::GUIText;
using TextRendering::GUITexture;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
const ColorRGBAf kClear(0.1f, 0.1f, 0.15f, 1.0f);

Shader* BuiltinShader(const char* file)
{
    return BakeShaderFile(std::string(TALVO_BUILTIN_SHADER_DIR "/") + file);
}

Transform& TransformOf(Component& component)
{
    return *static_cast<Transform*>(component.GetGameObject().GetTransform());
}

// A dynamic Liberation Sans with its own glyph texture, whose default material is the
// game's text shader reading that texture (as the built-in font's material does).
TextRendering::Font* MakeLiberationSans(int32_t size)
{
    if (TextRendering::FindSystemFontFile("Liberation Sans", false, false).path.empty())
        _exit(8);
    auto* font = static_cast<TextRendering::Font*>(
        CreateObjectOfClass(TextRendering::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_ConvertCase = TextRendering::Font::kDynamicFont;
    font->m_FontSize = size;
    font->m_FontNames.push_back("Liberation Sans");
    // Made at the size the built-in font's texture is stored with.
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if (!texture->InitTexture(256, 256, kTexFormatAlpha8, 0))
        _exit(9);
    font->m_Texture = texture;
    Material* material = Material::CreateMaterial(BuiltinShader("Font.shader"), 0);
    material->SetTexture(GetPropertyNameID("_MainTex"), texture);
    font->m_DefaultMaterial = material;
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    return font;
}

GUIText& AddText(const char* text, TextRendering::Font* font, int16_t anchor, const Vector3f& position,
                 ColorRGBA32 colour)
{
    GameObject* object = CreateGameObject(text, "Transform", "GUIText", nullptr);
    GUIText& label = *object->QueryComponent<GUIText>();
    label.m_Text = text;
    label.m_Font = font;
    label.m_Anchor = anchor;
    label.m_Color = colour;
    TransformOf(label).SetPosition(position);
    return label;
}

GUITexture& AddTexture(Texture2D* texture, const Vector3f& position, const Rectf& inset, const ColorRGBAf& colour,
                       int32_t border)
{
    GameObject* object = CreateGameObject("texture", "Transform", "GUITexture", nullptr);
    GUITexture& element = *object->QueryComponent<GUITexture>();
    TransformOf(element).SetPosition(position);
    TransformOf(element).SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
    element.m_PixelInset = inset;
    element.m_LeftBorder = element.m_RightBorder = element.m_TopBorder = element.m_BottomBorder = border;
    element.SetTexture(texture);
    element.SetColor(colour);
    return element;
}

Texture2D* MakeTexture(int32_t width, int32_t height, const std::vector<ColorRGBA32>& texels)
{
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0))
        _exit(9);
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    texture->SetPixels32(0, texels.data(), static_cast<int32_t>(texels.size()));
    texture->Apply(false, false);
    return texture;
}

// A 24-texel square whose 8-texel frame is orange with white corners around a blue middle:
// sliced with borders of 8, the frame keeps its width however the middle stretches.
Texture2D* MakeFrameTexture()
{
    constexpr int32_t kSize = 24;
    std::vector<ColorRGBA32> texels;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            const bool edgeX = x < 8 || x >= 16;
            const bool edgeY = y < 8 || y >= 16;
            if (edgeX && edgeY)
                texels.emplace_back(255, 255, 255, 255);
            else if (edgeX || edgeY)
                texels.emplace_back(240, 140, 40, 255);
            else
                texels.emplace_back(40, 80, 200, 255);
        }
    return MakeTexture(kSize, kSize, texels);
}

bool Near(const uint8_t* pixel, int r, int g, int b)
{
    return std::abs(pixel[0] - r) <= 3 && std::abs(pixel[1] - g) <= 3 && std::abs(pixel[2] - b) <= 3;
}

// The box of the region's pixels that are ink (by default: far from the clear colour):
// left, bottom, right, top.
struct Box
{
    int32_t left = 1 << 20, bottom = 1 << 20, right = -1, top = -1;
    int32_t count = 0;
};

bool FarFromClear(const uint8_t* p)
{
    return std::abs(p[0] - 26) + std::abs(p[1] - 26) + std::abs(p[2] - 38) >= 60;
}

Box InkBox(const Frame& frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
           bool (*ink)(const uint8_t*) = &FarFromClear)
{
    Box box;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
        {
            if (!ink(frame.At(x, y)))
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.bottom = std::min(box.bottom, y);
            box.top = std::max(box.top, y);
            ++box.count;
        }
    return box;
}

std::string Describe(const char* name, const Box& box)
{
    return std::string(" ") + name + " " + std::to_string(box.left) + "," + std::to_string(box.bottom) + "-" +
           std::to_string(box.right) + "," + std::to_string(box.top);
}

[[noreturn]] void RunTextAtThreeAnchorsAndANineSlicedTexture()
{
    GfxDeviceGLES& device = StartPlayerAtSize(kWidth, kHeight);
    TextRendering::SetGUITextureShaderForTesting(BuiltinShader("Internal-GUITexture.shader"));
    Camera& camera = MakeCamera("Main", 0.0f, Camera::kClearSolidColor, kClear);
    if (AddComponentByName(camera.GetGameObject(), "GUILayer", nullptr) == nullptr)
        _exit(10);

    TextRendering::Font* font = MakeLiberationSans(16);
    // Upper left, middle centre and lower right, each 5 pixels in from its corner or at
    // the screen's centre line.
    AddText("Talvo", font, 0, Vector3f(5.0f / kWidth, 1.0f - 5.0f / kHeight, 0.0f), ColorRGBA32(255, 255, 255, 255));
    AddText("GUI", font, 4, Vector3f(0.5f, 0.65f, 0.0f), ColorRGBA32(255, 230, 60, 255));
    AddText("text", font, 8, Vector3f(1.0f - 5.0f / kWidth, 5.0f / kHeight, 0.0f), ColorRGBA32(90, 220, 230, 255));
    // The frame sliced over 100 x 32 pixels from (15, 26).
    AddTexture(MakeFrameTexture(), Vector3f(0.40625f, 0.35f, 0.0f), Rectf(-50.0f, -16.0f, 100.0f, 32.0f),
               ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), 8);
    // A white square tinted (0.25, 0.5, 0.5, 0.25): doubled, (0.5, 1, 1) at half coverage.
    const std::vector<ColorRGBA32> white(4, ColorRGBA32(255, 255, 255, 255));
    AddTexture(MakeTexture(2, 2, white), Vector3f(0.9f, 0.65f, 0.0f), Rectf(-8.0f, -8.0f, 16.0f, 16.0f),
               ColorRGBAf(0.25f, 0.5f, 0.5f, 0.25f), 0);

    RenderFrame();
    const Frame frame = ReadFrame(device);
    std::string report = Compare("gui_frames_text_and_texture", frame);

    // The slice: white corners, 8-pixel orange edges, the blue middle stretched between.
    const bool corners = Near(frame.At(15, 26), 255, 255, 255) && Near(frame.At(114, 57), 255, 255, 255);
    const bool edges = Near(frame.At(22, 40), 240, 140, 40) && Near(frame.At(107, 40), 240, 140, 40) &&
                       Near(frame.At(60, 27), 240, 140, 40) && Near(frame.At(60, 57), 240, 140, 40);
    const bool middle = Near(frame.At(23, 34), 40, 80, 200) && Near(frame.At(106, 49), 40, 80, 200);
    report +=
        std::string(" slice ") + (corners ? "corners" : "-") + (edges ? " edges" : " -") + (middle ? " middle" : " -");
    // Half of (128, 255, 255) over the clear colour (26, 26, 38).
    report += std::string(" tint ") + (Near(frame.At(144, 78), 77, 141, 147) ? "half" : Pixel(frame, 144, 78));
    // Each text's ink sits at its anchor: the line's ascent and descent leave a few pixels
    // above and below the letters, none at the sides; "GUI" is centred on (80, 78).
    const Box upperLeft = InkBox(frame, 0, 90, 80, kHeight);
    const Box centre = InkBox(frame, 50, 66, 110, 90);
    const Box lowerRight = InkBox(frame, 100, 0, kWidth, 24);
    const bool atUpperLeft = upperLeft.left == 5 && upperLeft.top <= 115 && upperLeft.top >= 109;
    const bool atCentre = centre.count > 0 && std::abs(centre.left + centre.right - 160) <= 2 &&
                          std::abs(centre.bottom + centre.top - 156) <= 4;
    const bool atLowerRight = lowerRight.right == 155 && lowerRight.bottom >= 5 && lowerRight.bottom <= 9;
    report += std::string(" anchors") + (atUpperLeft ? " upper-left" : Describe("upper-left", upperLeft)) +
              (atCentre ? " centre" : Describe("centre", centre)) +
              (atLowerRight ? " lower-right" : Describe("lower-right", lowerRight));
    Finish(report);
}

TEST(GUIFramesDeathTest, TextAtThreeAnchorsAndANineSlicedTexture)
{
    EXPECT_EXIT(RunTextAtThreeAnchorsAndANineSlicedTexture(), ::testing::ExitedWithCode(0),
                "^ slice corners edges middle tint half anchors upper-left centre lower-right\n$");
}

// Elements are laid out in the pixel rectangle of each camera that has a GUI layer, and
// drawn by local z whatever their order of creation: the text made first (z 1) lies over
// the texture (z 0), which lies over the tinted square (z -1). The left camera has no
// layer and shows only its clear colour.
[[noreturn]] void RunElementsInACamerasRectangleByDepth()
{
    GfxDeviceGLES& device = StartPlayerAtSize(kWidth, kHeight);
    TextRendering::SetGUITextureShaderForTesting(BuiltinShader("Internal-GUITexture.shader"));
    MakeCamera("Left", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.3f, 0.0f, 0.0f, 1.0f),
               Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    Camera& right = MakeCamera("Right", 1.0f, Camera::kClearSolidColor, kClear, Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    if (AddComponentByName(right.GetGameObject(), "GUILayer", nullptr) == nullptr)
        _exit(10);

    TextRendering::Font* font = MakeLiberationSans(16);
    AddText("Z", font, 4, Vector3f(0.5f, 0.5f, 1.0f), ColorRGBA32(255, 255, 255, 255));
    // Half the camera's rectangle, in its middle: (20, 30) to (60, 90) of its 80 x 120.
    GUITexture& frame = AddTexture(MakeFrameTexture(), Vector3f(0.5f, 0.5f, 0.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f),
                                   ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), 8);
    TransformOf(frame).SetLocalScale(Vector3f(0.5f, 0.5f, 1.0f));
    const std::vector<ColorRGBA32> white(4, ColorRGBA32(255, 255, 255, 255));
    AddTexture(MakeTexture(2, 2, white), Vector3f(0.25f, 0.25f, -1.0f), Rectf(-12.0f, -12.0f, 24.0f, 24.0f),
               ColorRGBAf(0.25f, 0.5f, 0.5f, 0.5f), 0);

    RenderFrame();
    const Frame image = ReadFrame(device);
    std::string report = Compare("gui_frames_camera_rectangle_by_depth", image);

    const bool leftClear = Near(image.At(40, 60), 77, 0, 0) && Near(image.At(79, 5), 77, 0, 0);
    report += std::string(" left ") + (leftClear ? "clear" : Pixel(image, 40, 60));
    // The frame's corners at the camera's (20, 30) and (59, 89), nothing just beyond them;
    // the square's uncovered part at (10, 20), while its part under the frame shows the frame.
    const bool placed = Near(image.At(100, 30), 255, 255, 255) && Near(image.At(139, 89), 255, 255, 255) &&
                        Near(image.At(100, 90), 26, 26, 38) && Near(image.At(140, 89), 26, 26, 38);
    report += std::string(" frame ") + (placed ? "placed" : Pixel(image, 100, 30) + "/" + Pixel(image, 139, 89));
    const bool below = Near(image.At(90, 20), 128, 255, 255) && Near(image.At(101, 31), 255, 255, 255);
    report += std::string(" square ") + (below ? "below" : Pixel(image, 90, 20) + "/" + Pixel(image, 101, 31));
    // White ink over the frame's blue middle, centred on the camera's centre (120, 60).
    const Box ink = InkBox(image, 108, 38, 132, 82, [](const uint8_t* p) { return Near(p, 255, 255, 255); });
    const bool over =
        ink.count > 0 && std::abs(ink.left + ink.right - 240) <= 2 && std::abs(ink.bottom + ink.top - 120) <= 4;
    report += std::string(" text ") + (over ? "over" : Describe("ink", ink));
    Finish(report);
}

TEST(GUIFramesDeathTest, ElementsInACamerasRectangleByDepth)
{
    EXPECT_EXIT(RunElementsInACamerasRectangleByDepth(), ::testing::ExitedWithCode(0),
                "^ left clear frame placed square below text over\n$");
}

} // namespace gui_frames_test
