/*
 * Checks how a level of detail is picked for a group from a distance value, and how a manager
 * keeps those picks per camera between renders. Two kinds of table test drive the free functions
 * SelectLODForGroup and CalculateLODFade directly, without a camera. The fixture tests go through
 * LODGroupManager and replace its clock with g_Now, so the reuse of results and the expiry of
 * cameras depend on steps the test takes, not on real time. The last two tests use the
 * process-wide manager, which they create and destroy themselves.
 */
#include <gtest/gtest.h>

#include <bit>

#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"

namespace
{
// A fade parameter is an integer that holds either the bits of a float fade width or one of the
// kLODFade constants. A plain conversion would turn 4.0f into the integer 4 and lose the bit
// pattern.
uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Three LODs ending at 10, 20 and 40 (the cull value).
LODGroupRecord ThreeLODs()
{
    LODGroupRecord record;
    record.lodCount = 3;
    record.endValues[0] = 10.0f;
    record.endValues[1] = 20.0f;
    record.endValues[2] = 40.0f;
    record.cullValue = 40.0f;
    return record;
}

// One call of SelectLODForGroup: the change to the record, the state left by an earlier selection,
// the value and step, then the state expected afterwards. In the masks bit n stands for LOD n, so
// 3 means that LODs 0 and 1 both show.
struct SelectionCase
{
    const char* name;
    int32_t fadeLOD;       // which LOD gets the fade parameter (-1 none)
    uint32_t fadeParameter;
    int32_t firstLevel;
    uint8_t currentMask;
    float currentFade;
    float value;
    float step;
    uint8_t mask;
    float fade;
};

TEST(LODSelection, SelectLODForGroupTable)
{
    // The fade band of width 4 starts at 10 - 4 = 6, so value 8 gives (10 - 8) / 4 = 0.5 with both
    // neighbours in the mask, while 5 shows LOD 0 alone. In percentage mode LOD 1 runs from 10 to
    // 20, so 15 is halfway and the mask keeps one bit. A cross-fade moves by the step: 0.75 + 0.25
    // reaches 1, which drops the coarser level and resets the fade. Past the last LOD, bit 3
    // serves as an empty level: mask 4 becomes 12, then 8.
    const SelectionCase cases[] = {
        {"LOD 0", -1, 0, 0, 0, 0, 5, 0, 1, 0},
        {"LOD 1", -1, 0, 0, 0, 0, 15, 0, 2, 0},
        {"at an end value the next LOD shows", -1, 0, 0, 0, 0, 10, 0, 2, 0},
        {"beyond the cull value", -1, 0, 0, 1, 0, 45, 0, 0, 0},
        {"inside a fade band", 0, Bits(4.0f), 0, 0, 0, 8, 0, 3, 0.5f},
        {"before a fade band", 0, Bits(4.0f), 0, 0, 0, 5, 0, 1, 0},
        {"percentage fade halfway", 1, kLODFadePercentage, 0, 0, 0, 15, 0, 2, 0.5f},
        {"maximum level 2 starts at LOD 2", -1, 0, 2, 0, 0, 5, 0, 4, 0},
        {"cross-fade starts from the coarser neighbour", 0, kLODFadeCrossFade, 0, 2, 0, 5, 0.25f, 3, 0},
        {"cross-fade advances", 0, kLODFadeCrossFade, 0, 3, 0.5f, 5, 0.25f, 3, 0.75f},
        {"cross-fade completes", 0, kLODFadeCrossFade, 0, 3, 0.75f, 5, 0.25f, 1, 0},
        {"no step: no transition", 0, kLODFadeCrossFade, 0, 2, 0, 5, 0, 1, 0},
        {"both ways: the finer one fades out", 1, kLODFadeCrossFadeBothWays, 0, 1, 0, 15, 0.25f, 3, 1.0f},
        {"last LOD fades out past the cull value", 2, kLODFadeCrossFade, 0, 4, 0, 45, 0.25f, 12, 1.0f},
        {"fading out goes on", 2, kLODFadeCrossFade, 0, 12, 1.0f, 45, 0.25f, 12, 0.75f},
        {"fading out ends", 2, kLODFadeCrossFade, 0, 12, 0.25f, 45, 0.25f, 8, 0},
    };
    for (const SelectionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LODGroupRecord record = ThreeLODs();
        if (c.fadeLOD >= 0)
            record.fadeParameters[c.fadeLOD] = c.fadeParameter;
        // Mask and fade are input and output at once, so the call works on copies and the table
        // entry keeps its starting values.
        uint8_t mask = c.currentMask;
        float fade = c.currentFade;
        const uint32_t start = 1u << c.firstLevel;
        SelectLODForGroup(record, c.firstLevel, start, mask, fade, c.value, c.step);
        EXPECT_EQ(c.mask, mask);
        EXPECT_FLOAT_EQ(c.fade, fade);
    }
}

TEST(LODSelection, EightLODsWithACrossFadingLastLODVanishAtOnce)
{
    LODGroupRecord record;
    record.lodCount = 8;
    for (int i = 0; i < 8; ++i)
        record.endValues[i] = 10.0f * (i + 1);
    record.cullValue = 80.0f;
    record.fadeParameters[7] = kLODFadeCrossFade;
    uint8_t mask = 0x80;
    float fade = 0.0f;
    // The empty level after LOD 7 would need bit 8, which an 8-bit mask does not have. So the mask
    // goes from 0x80 to 0 in one call, although the step of 0.25 would otherwise start a fade-out.
    SelectLODForGroup(record, 0, 1, mask, fade, 100.0f, 0.25f);
    EXPECT_EQ(0, mask);
    EXPECT_EQ(0.0f, fade);
    // Maximum level 7 shows the last LOD; level 9 shows nothing of it (start mask 128).
    SelectLODForGroup(record, 7, 128, mask, fade, 5.0f, 0.0f);
    EXPECT_EQ(0x80, mask);
    SelectLODForGroup(record, 9, 128, mask, fade, 5.0f, 0.0f);
    EXPECT_EQ(0, mask);
}

TEST(LODSelection, CalculateLODFade)
{
    struct Case
    {
        const char* name;
        uint8_t groupMask;
        float groupFade;
        uint32_t rendererMask;
        float expected;
    };
    // With two bits in the group mask the finer level gets the fade and the coarser one the rest:
    // 0.25 gives 0.25 and 0.75. Results are kept off 0.5 and 0, so 0.5 yields 0.4999 on both sides
    // and 0 yields 0.0001.
    const Case cases[] = {
        {"outside any group", 1, 0.3f, 0, 0.0f},
        {"percentage fade is passed on negated", 2, 0.5f, 2, -0.5f},
        {"negative fade of one level", 2, -0.2f, 2, 0.0f},
        {"cross-fade 0.25: the finer level", 3, 0.25f, 1, 0.25f},
        {"cross-fade 0.25: the coarser level", 3, 0.25f, 2, 0.75f},
        {"cross-fade 0.5: the finer level", 3, 0.5f, 1, 0.4999f},
        {"cross-fade 0.5: the coarser level", 3, 0.5f, 2, 0.4999f},
        {"cross-fade near 0 is never 0", 6, 0.0f, 2, 0.0001f},
        {"renderer in both levels", 3, 0.25f, 3, 0.0f},
        {"three bits", 7, 0.25f, 1, 0.0f},
        {"no level", 0, 0.25f, 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.expected, CalculateLODFade(0, c.rendererMask, &c.groupMask, &c.groupFade));
    }
}

// Global because the clock callback is a lambda without captures and can only reach static
// storage.
double g_Now = 0.0;

class LODGroupManagerTest : public camera_test::CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        g_Now = 10.0;
        LODGroupManager::SetClock([] { return g_Now; });
    }
    void TearDown() override
    {
        // The clock is set through a static function and outlives the fixture, so it is cleared
        // here to keep later tests from reading g_Now.
        LODGroupManager::SetClock(nullptr);
        CameraFixture::TearDown();
    }

    static LODParameters Perspective(const Vector3f& position)
    {
        LODParameters parameters;
        parameters.cameraPosition = position;
        parameters.fieldOfView = 90.0f; // tan(45) = 1: value = 2 x distance / bias
        return parameters;
    }
};

TEST_F(LODGroupManagerTest, BiasReuseAndStaleCameras)
{
    LODGroupManager manager;
    EXPECT_EQ(1, manager.GetRecordCount()) << "record 0 is reserved";
    const int32_t group = manager.AddRecord(ThreeLODs());
    Camera* camera = MakeCamera("LOD camera");

    // Distance 6: value 12 (LOD 1); with bias 2 the value halves to 6 (LOD 0).
    LODDataRecord data = manager.CalculateLODMasks(Perspective(Vector3f(0, 0, 6)), *camera, 0.0f);
    ASSERT_EQ(2, data.count);
    EXPECT_EQ(0, data.masks[0]);
    EXPECT_EQ(2, data.masks[group]);

    // Within a millisecond the first result is handed out unchanged.
    manager.SetLODBias(2.0f);
    g_Now += 0.0005;
    data = manager.CalculateLODMasks(Perspective(Vector3f(0, 0, 6)), *camera, 0.0f);
    EXPECT_EQ(2, data.masks[group]);
    // Now 1.5 ms have passed since the first calculation, so the masks are computed anew with the
    // bias of 2.
    g_Now += 0.001;
    data = manager.CalculateLODMasks(Perspective(Vector3f(0, 0, 6)), *camera, 0.0f);
    EXPECT_EQ(1, data.masks[group]);
    // A clock set back (the player's host taking it over) counts as time passed.
    manager.SetLODBias(1.0f);
    // With the bias back at 1 a fresh result is 2, while the stored one is still 1, so the check
    // below can tell the two apart.
    g_Now -= 5.0;
    data = manager.CalculateLODMasks(Perspective(Vector3f(0, 0, 6)), *camera, 0.0f);
    EXPECT_EQ(2, data.masks[group]);
    manager.SetLODBias(2.0f);
    g_Now += 0.002;
    data = manager.CalculateLODMasks(Perspective(Vector3f(0, 0, 6)), *camera, 0.0f);
    EXPECT_EQ(1, data.masks[group]);

    // Maximum level 2: selection starts at LOD 2.
    manager.SetMaximumLODLevel(2);
    g_Now += 0.01;
    data = manager.CalculateLODMasks(Perspective(Vector3f(0, 0, 6)), *camera, 0.0f);
    EXPECT_EQ(4, data.masks[group]);
    manager.SetMaximumLODLevel(9);
    g_Now += 0.01;
    data = manager.CalculateLODMasks(Perspective(Vector3f(0, 0, 6)), *camera, 0.0f);
    EXPECT_EQ(0, data.masks[group]);

    // A camera that stops rendering keeps its data for 0.5 s, then loses it.
    g_Now += 0.4;
    manager.RemoveStaleCameras();
    EXPECT_EQ(1u, manager.GetCameraCount());
    // 0.4 s after the last calculation the camera was still kept; this step makes it 0.6 s, past
    // the limit.
    g_Now += 0.2;
    manager.RemoveStaleCameras();
    EXPECT_EQ(0u, manager.GetCameraCount());

    // Its next render starts from zero masks: a cross-fade has no level to come from.
    manager.SetMaximumLODLevel(0);
    manager.GetRecord(group).fadeParameters[0] = kLODFadeCrossFade;
    // The bias is still 2, so distance 2 gives the value 2 x 2 / 2 = 2, inside LOD 0.
    data = manager.CalculateLODMasks(Perspective(Vector3f(0, 0, 2)), *camera, 0.1f);
    EXPECT_EQ(1, data.masks[group]);
    EXPECT_EQ(0.0f, data.fades[group]);

    // A destroyed camera leaves no data behind.
    manager.RemoveCamera(*camera);
    EXPECT_EQ(0u, manager.GetCameraCount());
}

TEST_F(LODGroupManagerTest, TheProcessManagerIsTheProviderAtItsSlot)
{
    CreateLODGroupManager();
    ASSERT_NE(nullptr, GetLODGroupManager());
    Camera* camera = MakeCamera("c");
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    GetLODDataManagers(*camera, managers, false);
    // An ASSERT, because the next line indexes the array with the slot and must not run if the
    // array is too short.
    ASSERT_GT(managers.size(), static_cast<size_t>(GetLODGroupManager()->GetSlot()));
    EXPECT_EQ(GetLODGroupManager(), managers[GetLODGroupManager()->GetSlot()]);
    EXPECT_EQ(1.0f, GetLODGroupManager()->GetLODBias());
    EXPECT_EQ(0, GetLODGroupManager()->GetMaximumLODLevel());
    EXPECT_EQ(0.5f, GetLODGroupManager()->GetTimeConstant());
    DestroyLODGroupManager();
    EXPECT_EQ(nullptr, GetLODGroupManager());
}

// A destroyed camera's selections leave the process manager while it is destroyed on the
// main thread, before its memory is handed to the deletion worker (which frees it while
// the main thread may be removing LOD groups from the same manager).
TEST_F(LODGroupManagerTest, ADestroyedCameraLeavesTheManagerBeforeItIsFreed)
{
    CreateLODGroupManager();
    LODGroupManager& manager = *GetLODGroupManager();
    manager.AddRecord(ThreeLODs());
    // Created by hand so that the test can run release and deletion as separate steps and look at
    // the camera count after each.
    auto* camera = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    camera->Reset();
    manager.CalculateLODMasks(Perspective(Vector3f(0, 0, 6)), *camera, 0.0f);
    ASSERT_EQ(1u, manager.GetCameraCount());
    Object::ReleaseForDestroy(camera);
    EXPECT_EQ(0u, manager.GetCameraCount());
    DeleteUnregisteredObject(camera);
    EXPECT_EQ(0u, manager.GetCameraCount());
    DestroyLODGroupManager();
}
} // namespace
