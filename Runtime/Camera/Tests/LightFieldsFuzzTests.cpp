#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/Tests/Fuzz/LightFieldsFuzzTarget.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace light_test;

namespace
{
class LightFieldsFuzzTest : public LightFixture
{
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        CreateLODGroupManager();
        CreateCullingGroupRegistry();
        camera = MakeCamera("Main");
    }
    void TearDown() override
    {
        DestroyCullingGroupRegistry();
        DestroyLODGroupManager();
        LightFixture::TearDown();
    }

    static dynamic_array<uint8_t> ConfiguredLightBytes(int32_t type)
    {
        Light* light = static_cast<Light*>(CreateObjectOfClass(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        light->Reset();
        SharedLightData& data = light->GetWritableLightData();
        data.m_Type = type;
        data.m_Range = 6.0f;
        data.m_SpotAngle = 45.0f;
        data.m_Shadows.m_Type = 1;
        data.m_CullingMask = 0x0000FFFFu;
        const dynamic_array<uint8_t> bytes = WriteFields(*light);
        DestroyObject(light);
        return bytes;
    }

    // Reads the bytes into a light on an active game object, wakes it, culls it and sets it
    // up; every step must keep to what the data can hold.
    void ReadAndUse(const dynamic_array<uint8_t>& bytes, bool swapped)
    {
        Light* light = MakeLight(kLightPoint, Vector3f(0, 0, 5));
        GameObject* owner = light->GetGameObjectPtr();
        if (swapped)
            ReadFields<SwappedStreamReadTransfer>(*light, bytes);
        else
            ReadFields<StreamReadTransfer>(*light, bytes);
        // The stored owner reference is the scene's business: the light stays on its object.
        light->SetGameObjectInternal(owner);
        light->CheckConsistency();
        light->AwakeAfterLoad(0);
        const SharedLightData& data = light->GetLightData();
        EXPECT_GE(data.m_Type, 0);
        EXPECT_LE(data.m_Type, 3);
        EXPECT_FALSE(data.m_Range < 0.0f);
        {
            CullResults results;
            Camera::CullDefault(*camera, results);
            EXPECT_LE(results.activeLights.lights.size(), 1u);
        }
        ShaderPassContext context;
        SetupLight(data, context, 1.0f);
        SetupVertexLights(1, &data.m_RenderData, context);
        DestroyObjectImmediate(&light->GetGameObject(), true);
    }

    Camera* camera = nullptr;
};
} // namespace

// The seed corpus of the light fields entry (Tests/Fuzz/Corpus/LightFields; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): a light of each kind through the stream and the tree readers.
TEST_F(LightFieldsFuzzTest, SeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Camera", "LightFields");
    const char* const names[] = {"spot", "directional", "point"};
    for (int32_t type : {kLightSpot, kLightDirectional, kLightPoint})
    {
        const dynamic_array<uint8_t> bytes = ConfiguredLightBytes(type);
        Light* copy = static_cast<Light*>(CreateObjectOfClass(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(ReadFields<StreamReadTransfer>(*copy, bytes));
        EXPECT_EQ(type, copy->GetType());
        EXPECT_EQ(6.0f, copy->GetRange());
        for (uint8_t reader : {0, 2, 3})
        {
            std::vector<uint8_t> input = {reader};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(std::string(names[type]) + "-" + std::to_string(reader), input);
        }
        // The light again with the shadow values its map is prepared under.
        const LightFieldsShadowSettings shadows[] = {
            {1, 2, 1, 4, 40.0f, 2.0f, 1.0f / 3.0f, {1.0f / 15.0f, 0.2f, 7.0f / 15.0f}, 1},
            {2, -1, 0, 2, 25.0f, 2.0f, 0.3f, {0.1f, 0.2f, 0.5f}, 0}};
        for (size_t s = 0; s < std::size(shadows); ++s)
        {
            std::vector<uint8_t> input = {0};
            input.insert(input.end(), bytes.begin(), bytes.end());
            AppendLightFieldsShadowSettings(input, shadows[s]);
            seeds.Add(std::string(names[type]) + "-shadowed-" + std::to_string(s), input);
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}

// Bounded mutations of a stored light: flipped bytes, forged floats (NaN, infinities, huge
// values) in every field and truncated records read without a crash, and culling and the
// set-up still run.
TEST_F(LightFieldsFuzzTest, MutatedFieldsNeverCrashCullingOrSetUp)
{
    std::mt19937 random(4321);
    const float forged[] = {std::nanf(""), INFINITY, -INFINITY, 3.0e38f, -3.0e38f, 0.0f, -0.0f, 1e-30f};
    for (int32_t type : {kLightSpot, kLightDirectional, kLightPoint})
    {
        const dynamic_array<uint8_t> original = ConfiguredLightBytes(type);
        for (int round = 0; round < 60; ++round)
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
}
