/*
 * Checks the 2D physics settings from their defaults and stored forms through to their effect on
 * the live Box2D world and the shared tunables. The fixture starts the object model and the
 * physics module, then puts one settings object in the manager slot, where it acts as the current
 * one. Further settings objects are made for reading copies, damaged streams and mutated bytes,
 * and are destroyed together at the end. Data in the older layout is written by a stand-alone
 * struct and read back through a type tree, which carries the stored field names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Modules/Physics2DRecords.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Time/TimeManager.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// The settings as an older build stored them.
struct StoredSettings2D
{
    Vector2f gravity{0.0f, -9.81f};
    PPtr<Object> material;
    int32_t velocityIterations = 8;
    int32_t positionIterations = 3;
    // The order must match kNames in Transfer, as tests change values by index: 3 is the maximum
    // translation speed, 5 the minimum penetration and 8 the time to sleep.
    float floats[11] = {1.0f, 0.2f, 8.0f, 100.0f, 360.0f, 0.01f, 0.2f, 0.75f, 0.5f, 0.01f, 2.0f};
    // These three flags are the opposite of what Reset gives, so a name that failed to match on
    // reading would show up as an unchanged default.
    bool hitTriggers = false;
    bool startInColliders = false;
    bool stops = true;
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);
    // The names are fields, not literals in Transfer, so a test can store the same values under
    // other names.
    const char* triggersName = "m_RaycastsHitTriggers";
    const char* startName = "m_RaycastsStartInColliders";
    const char* stopsName = "m_DeleteStopsCallbacks";

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[11] = {"m_VelocityThreshold", "m_MaxLinearCorrection",
                                               "m_MaxAngularCorrection", "m_MaxTranslationSpeed",
                                               "m_MaxRotationSpeed", "m_MinPenetrationForPenalty",
                                               "m_BaumgarteScale", "m_BaumgarteTimeOfImpactScale",
                                               "m_TimeToSleep", "m_LinearSleepTolerance",
                                               "m_AngularSleepTolerance"};
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(velocityIterations, "m_VelocityIterations");
        transfer.Transfer(positionIterations, "m_PositionIterations");
        for (int i = 0; i < 11; ++i)
            transfer.Transfer(floats[i], kNames[i]);
        transfer.Transfer(hitTriggers, triggersName);
        transfer.Transfer(startInColliders, startName);
        transfer.Transfer(stops, stopsName);
        // Three one-byte flags leave the stream off a four-byte boundary, so it is padded before
        // the matrix count.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        // Both classes are registered before the engine classes are initialised and the init
        // callbacks run, so that Physics2DSettings::InitializeClass is among those callbacks.
        RegisterClassCallbacks(TimeManager::kClassID, &RegisterClass<TimeManager>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Physics2DSettings::kClassID, &RegisterClass<Physics2DSettings>,
                               &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        InitializePhysics2DModule();
        settings = Make();
        SetGameManager(kPhysics2DSettingsManagerSlot, settings);
    }
    void TearDown() override
    {
        // The slot is emptied first, so nothing can look up the settings through it once the loop
        // below has destroyed them. The objects go before the module and the object model that
        // they rely on.
        SetGameManager(kPhysics2DSettingsManagerSlot, nullptr);
        for (Object* object : made)
            DestroyObject(object);
        CleanupPhysics2DModule();
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }
    // Each object is noted in made and destroyed by TearDown, so a test must not destroy it
    // itself.
    Physics2DSettings* Make()
    {
        auto* object = static_cast<Physics2DSettings*>(
            CreateObjectOfClass(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made.push_back(object);
        return object;
    }
    // Writes the stored form with a type tree of the given version, then reads the target by that
    // tree, so fields are found by name and not by their place in the current layout.
    void ReadStored(Physics2DSettings& target, StoredSettings2D& stored, int32_t version)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        settings_test::BuildStored(stored, "Physics2DSettings", version, tree, bytes);
        ReadFieldsWithTree(target, tree, bytes);
    }
    // Makes a body straight in the Box2D world, with no component behind it. The definition and
    // the shape may be locals because Box2D copies both.
    b2Body* DynamicBody(const b2Vec2& at)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = at;
        b2Body* body = GetWorld2D()->CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        body->CreateFixture(&circle, 1.0f);
        return body;
    }

    Physics2DSettings* settings = nullptr;
    std::vector<Object*> made;
};
} // namespace

TEST_F(Physics2DTest, ResetGivesTheDefaultsAndEveryLayerCollides)
{
    settings->Reset();
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, -9.81f));
    EXPECT_EQ(settings->GetVelocityIterations(), 8);
    EXPECT_EQ(settings->GetPositionIterations(), 3);
    EXPECT_TRUE(settings->GetQueriesHitTriggers());
    EXPECT_TRUE(settings->GetQueriesStartInColliders());
    EXPECT_FALSE(settings->GetChangeStopsCallbacks());
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            ASSERT_FALSE(settings->GetIgnoreLayerCollision(a, b));
    const Physics2DTunables& tunables = GetPhysics2DTunables();
    // The settings hold degrees and the tunables radians: 8 degrees are 0.1396 and 2 degrees
    // 0.0349. The translation limit is also kept squared, 100 * 100 = 10000.
    EXPECT_FLOAT_EQ(tunables.maxAngularCorrection, 0.13962634f);
    EXPECT_FLOAT_EQ(tunables.angularSleepTolerance, 0.034906585f);
    EXPECT_FLOAT_EQ(tunables.maxTranslationSquared, 10000.0f);
    LogCapture log;
    // Layer 32 is the first one out of range; the answer is false, with an error logged.
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(3, 32));
    EXPECT_TRUE(log.Has("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"));
}

TEST_F(Physics2DTest, OlderNamesReadAndOutOfRangeValuesAreClamped)
{
    StoredSettings2D stored;
    stored.velocityIterations = 0;
    stored.floats[5] = 5.0f; // minimum penetration
    stored.floats[8] = 0.0f; // time to sleep
    stored.floats[3] = 1e9f; // maximum translation
    ReadStored(*settings, stored, 1);
    // Reading may leave values out of range; this call pulls them in: 0 iterations become 1, a
    // penetration of 5 becomes 1, and a sleep time of 0 becomes 0.0001.
    settings->CheckConsistency();
    EXPECT_FALSE(settings->GetQueriesHitTriggers());
    EXPECT_FALSE(settings->GetQueriesStartInColliders());
    EXPECT_TRUE(settings->GetChangeStopsCallbacks());
    EXPECT_EQ(settings->GetVelocityIterations(), 1);
    EXPECT_FLOAT_EQ(settings->GetMinPenetrationForPenalty(), 1.0f);
    EXPECT_FLOAT_EQ(settings->GetTimeToSleep(), 0.0001f);
    // Waking the settings copies them to the tunables, so those are checked only from here on. The
    // minimum penetration arrives there as the polygon radius.
    settings->AwakeAfterLoad(0);
    EXPECT_FLOAT_EQ(GetPhysics2DTunables().maxTranslation, 1000000.0f);
    EXPECT_FLOAT_EQ(GetPhysics2DTunables().polygonRadius, 1.0f);
}

TEST_F(Physics2DTest, StreamRoundTripAndDamagedMatrixCounts)
{
    settings->SetGravity(Vector2f(1.0f, -3.0f));
    const dynamic_array<uint8_t> good = WriteFields(*settings);
    Physics2DSettings* copy = Make();
    EXPECT_TRUE(ReadFields(*copy, good));
    EXPECT_EQ(copy->GetGravity(), Vector2f(1.0f, -3.0f));
    // The matrix comes last in the stream: 32 words of 4 bytes, preceded by a 4-byte count, so the
    // count starts 132 bytes before the end. The assertion below confirms the place before
    // anything is damaged.
    const size_t countAt = good.size() - 32 * 4 - 4;
    int32_t count = 0;
    std::memcpy(&count, good.data() + countAt, 4);
    ASSERT_EQ(count, 32);
    // A negative count, one row too few, more rows than the bytes left can hold, and a count whose
    // size in bytes overflows 32 bits. Whatever the read makes of them, the matrix must keep 32
    // rows.
    for (int32_t bad : {-1, 31, 1000, 0x7FFFFFFF})
    {
        dynamic_array<uint8_t> bytes = good;
        std::memcpy(bytes.data() + countAt, &bad, 4);
        Physics2DSettings* damaged = Make();
        LogCapture log;
        ReadFields(*damaged, bytes);
        EXPECT_EQ(damaged->GetLayerCollisionMatrix().size(), 32u) << bad;
    }
}

TEST_F(Physics2DTest, GravityWakesSleepingDynamicBodiesUnlessItIsZero)
{
    b2Body* body = DynamicBody(b2Vec2(0, 0));
    b2Body* floating = DynamicBody(b2Vec2(5, 0));
    floating->SetGravityScale(0.0f);
    body->SetAwake(false);
    floating->SetAwake(false);
    // Zero gravity gives a sleeping body nothing to react to, so it sleeps on.
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    EXPECT_FALSE(body->IsAwake());
    settings->SetGravity(Vector2f(0.0f, -5.0f));
    EXPECT_TRUE(body->IsAwake());
    // With a gravity scale of 0 the new gravity can't move this body, so it isn't woken.
    EXPECT_FALSE(floating->IsAwake());
    EXPECT_FLOAT_EQ(GetWorld2D()->GetGravity().y, -5.0f);
}

TEST_F(Physics2DTest, FixedStepsAdvanceTheWorldAndAnEmptyWorldIsRemadeWithTheSettingsGravity)
{
    b2Body* body = DynamicBody(b2Vec2(0, 10));
    for (int i = 0; i < 50; ++i)
        GetPhysics2DManager()->FixedUpdate();
    EXPECT_EQ(GetPhysics2DManager()->GetStepCount(), 50);
    // If a step is 0.02 s, 50 steps are one second, a fall of about 4.9; asking for 4 leaves room
    // for the integration error.
    EXPECT_LT(body->GetPosition().y, 10.0f - 4.0f);
    // A world that still holds a body is left alone.
    b2World* before = GetWorld2D();
    ResetWorldIfEmpty();
    EXPECT_EQ(GetWorld2D(), before);
    // The second body is the world's ground body. It doesn't count as content: once the test's
    // body is gone the world is taken as empty, and one body remains after the reset.
    EXPECT_EQ(GetWorld2D()->GetBodyCount(), 2);
    GetWorld2D()->DestroyBody(body);
    settings->SetGravity(Vector2f(0.0f, -2.0f));
    ResetWorldIfEmpty();
    EXPECT_EQ(GetWorld2D()->GetBodyCount(), 1);
    EXPECT_FLOAT_EQ(GetWorld2D()->GetGravity().y, -2.0f);
    EXPECT_NE(GetPhysicsWorld2D()->GetGroundBody(), nullptr);
    RaycastHit2DRecord hit{};
    EXPECT_FALSE(GetPhysics2DManager()->GetRayIntersection(Vector3f(0, 0, -10), Vector3f(0, 0, 1), 20.0f, ~0u, hit));
}

// The seed corpus of the fuzz entry (Tests/Fuzz/Corpus/Physics2DSettings; rewritten with
// TALVO_WRITE_FUZZ_SEEDS) and bounded mutations of it.
TEST_F(Physics2DTest, FuzzSeedsAndMutatedSettingsStayWithinTheirBytes)
{
    const dynamic_array<uint8_t> bytes = WriteFields(*settings);
    FuzzSeeds seeds("Runtime/Physics2D", "Physics2DSettings");
    // The first byte of an input chooses the reader by its lowest bit. Both seeds are even, so the
    // byte-swapped reader runs only after a mutation has made that byte odd.
    for (uint8_t choice : {0, 2})
    {
        std::vector<uint8_t> input = {choice};
        input.insert(input.end(), bytes.begin(), bytes.end());
        seeds.Add("settings" + std::to_string(choice), input);
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
    // A fixed seed gives the same random sequence on every run, so a failing round can be
    // repeated.
    std::mt19937 random(19);
    LogCapture log;
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[round % 2].second;
        // The length is passed because the string begins with a zero byte, which would otherwise
        // end it at once.
        MutateFuzzInput(input, random, std::string("\x00\x01\x20\xFF\x7F", 5));
        // A mutation can remove every byte, and the code below needs at least the choice byte.
        if (input.empty())
            continue;
        dynamic_array<uint8_t> field(kMemTempAlloc);
        field.assign(input.begin() + 1, input.end());
        Physics2DSettings* read = Make();
        if ((input[0] & 1) != 0)
            ReadFields<SwappedStreamReadTransfer>(*read, field);
        else
            ReadFields(*read, field);
        // Mutated bytes can hold any number, so the bounds below are promised only after this
        // call.
        read->CheckConsistency();
        EXPECT_EQ(read->GetLayerCollisionMatrix().size(), 32u);
        EXPECT_GE(read->GetVelocityIterations(), 1);
        EXPECT_LE(read->GetMinPenetrationForPenalty(), 1.0f);
    }
}
