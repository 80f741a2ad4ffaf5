// The work piece captured at start: the texture's size from the camera's aspect, its depth
// and samples, and the order of the steps that hand it to the camera and the material.
#include "Game/Tests/GameTestSupport.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Game/BurnMarkManager.h"
#include "Game/WorkPieceCapture.h"

using namespace GameTests;
using ManagedTests::Stub;
using TalvoEngine::Camera;
using TalvoEngine::RenderTexture;

namespace
{
// Replaces the camera, texture and material calls with stubs that log each step as text, so one
// comparison of the log checks the order of the calls and their arguments. The log and the other
// state are static because the stub lambdas capture nothing; SetUp resets them for each test.
class WorkPieceCaptureTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Steps().clear();
        // Four to three by default, read by the camera stubs when called, so a test can still
        // change it before Start.
        PixelSize() = {1024, 768};
        Stub<"TalvoEngine.Camera::get_pixelWidth()", int32_t(Camera*)>::Set([](Camera*) { return PixelSize().first; });
        Stub<"TalvoEngine.Camera::get_pixelHeight()", int32_t(Camera*)>::Set([](Camera*) { return PixelSize().second; });
        Stub<"TalvoEngine.Camera::set_targetTexture(TalvoEngine.RenderTexture)", void(Camera*, RenderTexture*)>::Set(
            [](Camera* c, RenderTexture* t) {
                // The camera's record keeps the target's instance ID in its material field, which
                // the first test reads back; 0 means no target.
                GameWorld::Of(c).material = t != nullptr ? t->m_InstanceID : 0;
                Steps().push_back("target");
            });
        Stub<"TalvoEngine.Camera::Render()", void(Camera*)>::Set([](Camera*) { Steps().push_back("render"); });
        // A new render texture is bound to an object of the world that keeps its settings.
        Stub<"TalvoEngine.RenderTexture::Internal_CreateRenderTexture(TalvoEngine.RenderTexture)", void(RenderTexture*)>::Set(
            [](RenderTexture* t) {
                const int32_t id = GameWorld::NextId();
                t->m_InstanceID = id;
                // A distinct, non-null pointer value computed from the ID: ID 5 gives 0x100050.
                t->m_CachedPtr = reinterpret_cast<void*>(static_cast<uintptr_t>(0x100000 + id * 16));
                // Creates the record for the new ID, so the sizes set on the texture have a place
                // to be kept and read back.
                GameWorld::Entities()[id].id = id;
                GameWorld::Keep(t);
                Steps().push_back("new");
            });
        // Width and height are stored but not logged, which is why the expected list of steps has
        // no entry for the size.
        Stub<"TalvoEngine.RenderTexture::Internal_SetWidth(TalvoEngine.RenderTexture,System.Int32)", void(RenderTexture*, int32_t)>::Set(
            [](RenderTexture* t, int32_t w) { GameWorld::Of(t).width = w; });
        Stub<"TalvoEngine.RenderTexture::Internal_SetHeight(TalvoEngine.RenderTexture,System.Int32)", void(RenderTexture*, int32_t)>::Set(
            [](RenderTexture* t, int32_t h) { GameWorld::Of(t).height = h; });
        Stub<"TalvoEngine.RenderTexture::set_depth(System.Int32)", void(RenderTexture*, int32_t)>::Set(
            [](RenderTexture*, int32_t bits) { Steps().push_back("depth " + std::to_string(bits)); });
        Stub<"TalvoEngine.RenderTexture::set_format(TalvoEngine.RenderTextureFormat)", void(RenderTexture*, TalvoEngine::RenderTextureFormat)>::Set(
            [](RenderTexture*, TalvoEngine::RenderTextureFormat f) { Steps().push_back("format " + std::to_string(static_cast<int>(f))); });
        Stub<"TalvoEngine.QualitySettings::get_activeColorSpace()", int32_t()>::Set([] { return 0; });
        Stub<"TalvoEngine.RenderTexture::Internal_SetSRGBReadWrite(TalvoEngine.RenderTexture,System.Boolean)", void(RenderTexture*, TalvoEngine::icall::Bool)>::Set();
        Stub<"TalvoEngine.RenderTexture::set_antiAliasing(System.Int32)", void(RenderTexture*, int32_t)>::Set(
            [](RenderTexture*, int32_t samples) { Steps().push_back("samples " + std::to_string(samples)); });
        Stub<"TalvoEngine.RenderTexture::INTERNAL_CALL_Create(TalvoEngine.RenderTexture)", int32_t(RenderTexture*)>::Set([](RenderTexture*) {
            Steps().push_back("create");
            return true;
        });
        // Only "_MainTex" maps to 7, so a texture found under 7 proves that the capture used that
        // property name.
        Stub<"TalvoEngine.Shader::PropertyToID(System.String)", int32_t(System::String*)>::Set([](System::String* name) {
            return aot::StringToUTF8(name) == "_MainTex" ? 7 : 1;
        });
        Stub<"TalvoEngine.Material::SetTexture(System.Int32,TalvoEngine.Texture)", void(TalvoEngine::Material*, int32_t, TalvoEngine::Texture*)>::Set(
            [](TalvoEngine::Material* m, int32_t id, TalvoEngine::Texture* t) {
                GameWorld::Of(m).textures[id] = t != nullptr ? t->m_InstanceID : 0;
                Steps().push_back("material");
            });
        // The material's keyword for a capture without marks, kept apart from the steps.
        BareWood() = "unset";
        Stub<"TalvoEngine.Material::EnableKeyword(System.String)", void(TalvoEngine::Material*, System::String*)>::Set(
            [](TalvoEngine::Material*, System::String* keyword) { BareWood() = aot::StringToUTF8(keyword) + " on"; });
        Stub<"TalvoEngine.Material::DisableKeyword(System.String)", void(TalvoEngine::Material*, System::String*)>::Set(
            [](TalvoEngine::Material*, System::String* keyword) { BareWood() = aot::StringToUTF8(keyword) + " off"; });
    }

    static std::vector<std::string>& Steps()
    {
        static std::vector<std::string> steps;
        return steps;
    }
    static std::string& BareWood()
    {
        static std::string state;
        return state;
    }
    static std::pair<int32_t, int32_t>& PixelSize()
    {
        static std::pair<int32_t, int32_t> size;
        return size;
    }

    // Start is left to the test, so the camera's pixel size can be set first and a failing Start
    // can be caught.
    Game::WorkPieceCapture* MakeCapture(int32_t width)
    {
        auto* capture = GameWorld::MakeWithComponent<Game::WorkPieceCapture>("Capture");
        capture->captureCamera = GameWorld::MakeWithComponent<Camera>("Capture Camera");
        capture->targetMaterial = GameWorld::MakeAsset<TalvoEngine::Material>("Snapshot");
        capture->captureWidth = width;
        return capture;
    }
};
} // namespace

TEST_F(WorkPieceCaptureTest, TheTextureTakesTheCamerasAspectAndReachesCameraAndMaterial)
{
    // A bare object shows the defaults before Start: width 768 and no texture yet.
    auto* capture = aot::New<Game::WorkPieceCapture>();
    EXPECT_EQ(768, capture->captureWidth);
    EXPECT_EQ(nullptr, capture->get_CaptureTexture());

    capture = MakeCapture(768);
    capture->Start();
    RenderTexture* texture = capture->get_CaptureTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(768, GameWorld::Of(texture).width);
    // 768 * 768 / 1024 = 576, the camera's four to three applied to the capture's width.
    EXPECT_EQ(576, GameWorld::Of(texture).height);
    EXPECT_EQ(texture->m_InstanceID, GameWorld::Of(capture->captureCamera).material) << "the camera's target";
    EXPECT_EQ(texture->m_InstanceID, GameWorld::Of(capture->targetMaterial).textures[7]);
    // Made with a 16-bit depth buffer in the first colour format, then 4 samples, created,
    // and only then drawn, once.
    EXPECT_EQ((std::vector<std::string>{"new", "depth 16", "format 0", "samples 4", "create", "target", "material", "render"}), Steps());
}

// The height is width * pixelHeight / pixelWidth with the product taken first. Dividing first
// would lose the fraction: 768 / 1024 is already 0 in integers.
TEST_F(WorkPieceCaptureTest, TheHeightIsTruncatedIntegerArithmetic)
{
    struct Case
    {
        int32_t width, pixelWidth, pixelHeight, height;
    };
    // The third case is a portrait camera, where the height exceeds the width: 768 * 1024 / 768 =
    // 1024. In the last, 65536 * 65536 is 2^32, which leaves 0 in 32 bits, and 0 / 65536 is 0.
    const Case cases[] = {
        {768, 1024, 768, 576},
        {768, 2048, 1536, 576},
        {768, 768, 1024, 1024},
        {100, 3, 2, 66},   // 200 / 3 truncated
        {768, 1136, 640, 432}, // 491520 / 1136 = 432.67
        // The product wraps in 32 bits, as the game's integers do.
        {65536, 65536, 65536, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pixelWidth) + "x" + std::to_string(c.pixelHeight));
        PixelSize() = {c.pixelWidth, c.pixelHeight};
        // A fresh capture for each case, so no texture from the case before can satisfy the
        // checks.
        auto* capture = MakeCapture(c.width);
        capture->Start();
        EXPECT_EQ(c.width, GameWorld::Of(capture->get_CaptureTexture()).width);
        EXPECT_EQ(c.height, GameWorld::Of(capture->get_CaptureTexture()).height);
    }
}

// With a pixel width of 0 the height calculation divides by zero. The managed exception must come
// before the texture is made, so that a failed Start leaves nothing half built.
TEST_F(WorkPieceCaptureTest, ACameraWithoutPixelsRaisesBeforeMakingAnything)
{
    PixelSize() = {0, 0};
    auto* capture = MakeCapture(768);
    try
    {
        capture->Start();
        // Reached only if Start returns normally; without it the test would pass silently when
        // nothing is thrown.
        ADD_FAILURE() << "no exception";
    }
    catch (const aot::ManagedException& e)
    {
        EXPECT_EQ("System.DivideByZeroException", e.Get()->GetClass()->fullName);
    }
    EXPECT_EQ(nullptr, capture->get_CaptureTexture());
    // Not even "new" was logged, so the division comes ahead of the first texture call.
    EXPECT_TRUE(Steps().empty());
}

// After its start the capture draws only when the marks changed: never in a quiet frame,
// twice after a change (the second time once marks removed that frame are gone), and
// never without a burn-mark manager. Each drawing tells the material whether the capture
// holds a mark: without one the wood alone is shown.
TEST_F(WorkPieceCaptureTest, TheCaptureIsDrawnAgainOnlyWhenTheMarksChange)
{
    auto* capture = MakeCapture(768);
    capture->Start();
    // Counts over the whole log since SetUp, so the checks below compare differences rather than
    // absolute numbers.
    auto renders = [] { return std::count(Steps().begin(), Steps().end(), std::string("render")); };
    // This one drawing is Start's own; the quiet frames that follow must not add to it.
    ASSERT_EQ(1, renders());
    EXPECT_EQ("TALVO_BARE_WOOD on", BareWood()) << "no manager, no marks";
    for (int frame = 0; frame < 5; ++frame)
        capture->LateUpdate();
    EXPECT_EQ(1, renders()) << "drawn while nothing changed";

    // Made only after Start, so the capture has to notice a manager that appears later.
    Game::BurnMarkManager* manager =
        GameWorld::MakeManager({TalvoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f), TalvoEngine::Color(0.0f, 0.0f, 1.0f, 1.0f)}, {2.0f, 1.0f});
    struct Change
    {
        const char* what;
        std::function<void()> make;
        const char* bareWood;
    };
    // The changes build on one another, so their order matters. Removing the last mark still
    // leaves the dot, hence "off"; only clearing them all brings the bare wood back.
    const Change changes[] = {
        {"a dot", [&] { manager->AddDot(TalvoEngine::Vector3(10.0f, 0.0f, 0.0f), 1.5f); }, "TALVO_BARE_WOOD off"},
        {"a stroke", [&] { manager->StartStroke(TalvoEngine::Vector3(0.0f, 0.0f, 0.0f), 1.5f); }, "TALVO_BARE_WOOD off"},
        {"the stroke continued", [&] { manager->ContinueStroke(TalvoEngine::Vector3(40.0f, 0.0f, 0.0f), 1.5f); }, "TALVO_BARE_WOOD off"},
        {"the last mark removed", [&] { manager->RemoveLastMark(); }, "TALVO_BARE_WOOD off"},
        {"every mark removed", [&] { manager->ClearMarks(); }, "TALVO_BARE_WOOD on"},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.what);
        // Taken afresh for each change, so drawings caused by earlier changes do not count.
        const auto before = renders();
        change.make();
        // Three frames for two expected drawings: the third shows that the capture has gone quiet
        // again.
        capture->LateUpdate();
        capture->LateUpdate();
        capture->LateUpdate();
        EXPECT_EQ(before + 2, renders());
        // Checked after the last frame, so it is the state left by the second drawing that counts.
        EXPECT_EQ(change.bareWood, BareWood());
    }
}
