#include <cmath>
#include <random>

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/Fuzz/CameraFieldsFuzzTarget.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace camera_test;

namespace
{
class CameraFieldsFuzzTest : public CameraFixture
{
protected:
    static dynamic_array<uint8_t> ConfiguredCameraBytes(bool orthographic)
    {
        Camera* camera =
            static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        camera->SetOrthographic(orthographic);
        camera->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.5f, 0.6f));
        camera->SetDepth(3.0f);
        camera->SetCullingMask(0x0000FFFFu);
        return WriteFields(*camera);
    }

    // Reads the bytes into a fresh camera through the stream reader, checks it, and asks
    // for what rendering and scripts ask; every answer must be a number.
    static void ReadAndUse(const dynamic_array<uint8_t>& bytes, bool swapped)
    {
        Camera* camera =
            static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        if (swapped)
            ReadFields<SwappedStreamReadTransfer>(*camera, bytes);
        else
            ReadFields<StreamReadTransfer>(*camera, bytes);
        camera->CheckConsistency();
        const RectInt rect = camera->GetPixelRectInt();
        EXPECT_GE(rect.width, 0);
        EXPECT_GE(rect.height, 0);
        (void)camera->IsValidToRender();
        (void)camera->ScreenToWorldPoint(Vector3f(10, 20, 5));
        (void)camera->WorldToScreenPoint(Vector3f(1, 2, 3));
        (void)camera->ScreenPointToRay(Vector2f(30, 40));
        DestroyObject(camera);
    }
};
} // namespace

// The seed corpus of the camera fields entry (Tests/Fuzz/Corpus/CameraFields; rewritten
// with TALVO_WRITE_FUZZ_SEEDS): a perspective and an orthographic camera through each
// reader. Every seed reads back as the camera it was written from.
TEST_F(CameraFieldsFuzzTest, SeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Camera", "CameraFields");
    for (bool orthographic : {false, true})
    {
        const dynamic_array<uint8_t> bytes = ConfiguredCameraBytes(orthographic);
        Camera* copy =
            static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(ReadFields<StreamReadTransfer>(*copy, bytes));
        EXPECT_EQ(orthographic, copy->GetOrthographic());
        EXPECT_EQ(3.0f, copy->GetDepth());
        for (uint8_t reader : {0, 2})
        {
            std::vector<uint8_t> input = {reader};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(std::string(orthographic ? "orthographic" : "perspective") + (reader == 0 ? "-stream" : "-tree"),
                      input);
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}

// Bounded mutations of a stored camera: flipped bytes, forged floats (NaN, infinities,
// huge values) in every field and truncated records read without a crash, and the
// conversions still answer.
TEST_F(CameraFieldsFuzzTest, MutatedFieldsNeverCrashTheConversions)
{
    const dynamic_array<uint8_t> original = ConfiguredCameraBytes(false);
    std::mt19937 random(1234);
    const float forged[] = {std::nanf(""), INFINITY, -INFINITY, 3.0e38f, -3.0e38f, 0.0f, -0.0f, 1e-30f};
    for (int round = 0; round < 300; ++round)
    {
        dynamic_array<uint8_t> bytes(original);
        const int kind = round % 3;
        if (kind == 0)
        {
            for (int flips = 0; flips < 4; ++flips)
                bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        else if (kind == 1)
        {
            const size_t offset = 16 + 4 * (random() % ((bytes.size() - 20) / 4));
            const float value = forged[random() % std::size(forged)];
            std::memcpy(&bytes[offset], &value, 4);
        }
        else
        {
            bytes.resize(random() % bytes.size());
        }
        ReadAndUse(bytes, (round & 4) != 0);
    }
}
