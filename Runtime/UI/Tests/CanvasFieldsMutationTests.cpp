// Stored canvases come from scene files: bounded mutations of a canvas's fields (flipped
// bits, forged numbers in every field, cut records) read without a crash, and the canvas
// then takes part in a whole UI frame.
#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/UI/Tests/UITestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace ui_test;
using UI::Canvas;

namespace
{
// Drives the real frame hooks over canvases whose stored bytes were damaged, and keeps the
// original bytes of one valid canvas as the starting point for each damaged copy.
class CanvasFieldsMutationTest : public CanvasFixture
{
protected:
    // Calls the canvas hooks straight from the hook table, without a player loop: transforms and
    // camera placement come before the render update, and the canvases are handed to cameras
    // before the overlays of display 0 are drawn.
    static void RunFrame()
    {
        PlayerLoopHooks& hooks = GetPlayerLoopHooks();
        hooks.canvasUpdateTransforms();
        hooks.canvasPlaceCameraCanvases();
        hooks.canvasWillRender();
        hooks.canvasAddWorldCanvases();
        hooks.canvasAddCameraCanvases();
        hooks.canvasRenderOverlays(0);
    }
};
} // namespace

TEST_F(CanvasFieldsMutationTest, MutatedFieldsReadAndRunAFrame)
{
    Camera* camera = MakeCamera("camera");
    Canvas* stored = MakeCanvas("stored", nullptr, UI::kScreenSpaceCamera);
    stored->SetCamera(camera);
    stored->SetPlaneDistance(5.0f);
    stored->SetTargetDisplay(1);
    // The bytes are taken before the canvas is disabled, so each round starts from the record as
    // set up above, while the stored canvas itself stays out of the frames below.
    const dynamic_array<uint8_t> original = WriteFields(*stored);
    stored->SetEnabled(false);

    // A fixed seed gives the same mutations on each run, so a failing round can be repeated.
    std::mt19937 random(223);
    const float forged[] = {std::nanf(""), INFINITY, -INFINITY, 3.0e38f, -3.0e38f, 0.0f, -0.0f, 1e-30f};
    const int32_t integers[] = {-1, 3, 255, INT32_MIN, INT32_MAX, 0x7FFF, -32768};
    for (int round = 0; round < 200; ++round)
    {
        dynamic_array<uint8_t> bytes(original);
        switch (round % 4)
        {
        case 0:
            // Four single-bit flips per record; two of them may hit the same bit and cancel out.
            for (int flips = 0; flips < 4; ++flips)
                bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
        {
            // Offsets fall on whole four-byte words, so the copy cannot run past the end: 50 bytes
            // would give 12 words, offsets 0 to 44, and a last write ending at 48.
            const size_t offset = 4 * (random() % (bytes.size() / 4));
            const float value = forged[random() % std::size(forged)];
            std::memcpy(&bytes[offset], &value, 4);
            break;
        }
        case 2:
        {
            const size_t offset = 4 * (random() % (bytes.size() / 4));
            const int32_t value = integers[random() % std::size(integers)];
            std::memcpy(&bytes[offset], &value, 4);
            break;
        }
        default:
            // The remainder is always below the old size, so the record really gets shorter and
            // may become empty.
            bytes.resize(random() % bytes.size());
        }
        auto* canvas = static_cast<Canvas*>(CreateObjectOfClass(Canvas::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Bit 3 switches the reader every eight rounds (0 to 7 plain, 8 to 15 swapped). Eight is a
        // multiple of the four mutations, so each mutation meets both readers. The result of the
        // read is ignored, because a damaged record may be refused.
        if ((round & 8) != 0)
            ReadFields<SwappedStreamReadTransfer>(*canvas, bytes);
        else
            ReadFields(*canvas, bytes);
        GameObject* go = CreateGameObject("read", "RectTransform", nullptr);
        go->AddComponentInternal(canvas);
        canvas->CheckConsistency();
        MakeRenderer("child", TransformOf(*canvas));
        RunFrame();
        // A NaN scale factor would fail here too, since comparisons with NaN are false.
        EXPECT_GE(canvas->GetScaleFactor(), 0.001f);
        DestroyObject(go);
    }
}

// The seed corpus of the canvas fields entry (Tests/Fuzz/Corpus/CanvasFields; rewritten
// with TALVO_WRITE_FUZZ_SEEDS): an overlay and a camera canvas through each stream reader.
// Every seed reads back as the canvas it was written from.
TEST_F(CanvasFieldsMutationTest, SeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/UI", "CanvasFields");
    for (int32_t mode : {UI::kScreenSpaceOverlay, UI::kScreenSpaceCamera})
    {
        Canvas* stored = MakeCanvas("stored", nullptr, mode);
        stored->SetPlaneDistance(7.0f);
        stored->SetSortingOrder(3);
        const dynamic_array<uint8_t> bytes = WriteFields(*stored);
        auto* copy = static_cast<Canvas*>(CreateObjectOfClass(Canvas::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // A failed read ends the test here, as the values compared below would mean nothing.
        ASSERT_TRUE(ReadFields(*copy, bytes));
        EXPECT_EQ(mode, copy->GetStoredRenderMode());
        EXPECT_EQ(7.0f, copy->GetPlaneDistance());
        EXPECT_EQ(3, copy->GetOwnSortingOrder());
        DestroyObject(copy);
        // One leading byte, 0, precedes the field bytes in the seed; it is not part of the canvas
        // record.
        std::vector<uint8_t> input = {0};
        input.insert(input.end(), bytes.begin(), bytes.end());
        seeds.Add(mode == UI::kScreenSpaceOverlay ? "overlay-stream" : "camera-stream", input);
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
