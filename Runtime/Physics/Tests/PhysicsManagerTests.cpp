/*
 * Checks the physics manager's start-up scene, its setters and how it reads settings back, along
 * with the error stream and allocator classes used with PhysX. Settings travel two ways:
 * WriteFields output goes through ReadFields in the current layout, while StoredSettings becomes a
 * type tree plus bytes, so that older field names can be read. The layer matrix is the last field
 * written, and the tests that inspect or damage its count rely on that position. The fuzz tests
 * share PhysicsSeeds, whose inputs are one control byte followed by an object's fields.
 */
#include <cstring>
#include <random>

#include "Runtime/Physics/PhysXServices.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace physics_test;

namespace
{
// The settings as an older build stored them: version 1 names the trigger flag
// "m_RaycastsHitTriggers" and the bounce threshold may carry its old misspelling.
struct StoredSettings
{
    Vector3f gravity{0.0f, -9.81f, 0.0f};
    PPtr<Object> material;
    float bounce = 2.0f;
    float sleep = 0.005f;
    float offset = 0.01f;
    int32_t iterations = 6;
    bool hitTriggers = true;
    bool adaptive = false;
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);
    // Names are held as data so that one structure can write the same value under the current or
    // an earlier field name.
    const char* bounceName = "m_BounceThreshold";
    const char* triggersName = "m_QueriesHitTriggers";

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(bounce, bounceName);
        transfer.Transfer(sleep, "m_SleepThreshold");
        transfer.Transfer(offset, "m_DefaultContactOffset");
        transfer.Transfer(iterations, "m_SolverIterationCount");
        transfer.Transfer(hitTriggers, triggersName);
        transfer.Transfer(adaptive, "m_EnableAdaptiveForce");
        // The two flags take one byte each, so padding is needed before the matrix, whose 32-bit
        // count starts on an aligned position.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

// Reading goes through a tree built for the given version, so the manager meets the stored names
// and version number instead of its own current layout.
void ReadStored(PhysicsManager& manager, StoredSettings& stored, int32_t version)
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    settings_test::BuildStored(stored, "PhysicsManager", version, tree, bytes);
    ReadFieldsWithTree(manager, tree, bytes);
}

class PhysicsManagerTest : public PhysicsFixture
{
};
} // namespace

TEST_F(PhysicsManagerTest, StartUpMakesTheKitTheSceneAndTheDefaultMaterials)
{
    ASSERT_NE(GetPhysXSDK(), nullptr);
    physx::PxScene* scene = GetPhysXScene();
    ASSERT_NE(scene, nullptr);
    // The start-up scene never has the adaptive-force flag.
    EXPECT_EQ(scene->getFlags(), static_cast<uint32_t>(physx::PxSceneFlag::eENABLE_CCD));
    EXPECT_EQ(scene->getSimulationEventCallback(), manager);
    EXPECT_EQ(scene->getCpuDispatcher(), &GetPhysxJobDispatcher());
    EXPECT_EQ(GetPhysXSDK()->getNbMaterials(), 2u);
    physx::PxMaterial* first = GetPhysXDefaultMaterial();
    EXPECT_FLOAT_EQ(first->getStaticFriction(), 0.6f);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.0f);
    EXPECT_EQ(GetIRaycast() != nullptr, true);
    EXPECT_FLOAT_EQ(scene->getGravity().y, -9.81f);
}

TEST_F(PhysicsManagerTest, WrittenSettingsReadBackInTheirPlaces)
{
    manager->SetGravity(Vector3f(1, -20, 3));
    SettingsVector<uint32_t> matrix(32, 0xFFFFFFFFu);
    // Clears bits 16 to 31, so layer 5 ignores those layers. A word unlike its neighbours shows
    // that words keep their index through the round trip.
    matrix[5] = 0x0000FFFFu;
    manager->SetLayerCollisionMatrix(matrix);
    const dynamic_array<uint8_t> bytes = WriteFields(*manager);
    PhysicsManager* copy = static_cast<PhysicsManager*>(
        CreateObjectOfClass(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(ReadFields(*copy, bytes));
    EXPECT_EQ(copy->GetGravity(), Vector3f(1, -20, 3));
    EXPECT_EQ(copy->GetLayerCollisionMatrix()[5], 0x0000FFFFu);
    EXPECT_EQ(copy->GetSolverIterationCount(), 6);
    // The matrix is a 32-bit count followed by the words, right after the aligned flags.
    int32_t count = 0;
    // The matrix ends the data, so its count lies 32 * 4 + 4 = 132 bytes before the end. memcpy
    // reads it without needing an aligned pointer.
    std::memcpy(&count, bytes.data() + bytes.size() - 32 * 4 - 4, 4);
    EXPECT_EQ(count, 32);
    DestroyObject(copy);
}

TEST_F(PhysicsManagerTest, OlderNamesAndOutOfRangeValuesRead)
{
    // Each row pairs raw stored numbers with what must come out. Iterations are held to 1..100: 0
    // and -4 give 1, 500 gives 100, 12 stays. An offset of zero or less is replaced by 0.01 with a
    // logged error, so -1 is refused and 0.5 passes. The third row shows that the misspelled
    // bounce name is accepted at version 2 as well.
    struct Case
    {
        int32_t version;
        const char* bounceName;
        const char* triggersName;
        int32_t iterations;
        float offset;
        int32_t expectedIterations;
        float expectedOffset;
        bool offsetError;
    } cases[] = {
        {1, "m_BounceTreshold", "m_RaycastsHitTriggers", 0, 0.02f, 1, 0.02f, false},
        {2, "m_BounceThreshold", "m_QueriesHitTriggers", -4, 0.0f, 1, 0.01f, true},
        {2, "m_BounceTreshold", "m_QueriesHitTriggers", 500, -1.0f, 100, 0.01f, true},
        {2, "m_BounceThreshold", "m_QueriesHitTriggers", 12, 0.5f, 12, 0.5f, false},
    };
    for (const Case& c : cases)
    {
        PhysicsManager* read = static_cast<PhysicsManager*>(
            CreateObjectOfClass(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        StoredSettings stored;
        stored.bounce = 3.0f;
        stored.hitTriggers = false;
        stored.iterations = c.iterations;
        stored.offset = c.offset;
        stored.bounceName = c.bounceName;
        stored.triggersName = c.triggersName;
        // Made anew for each row, so an error logged by one row cannot satisfy the check of the
        // next.
        LogCapture log;
        ReadStored(*read, stored, c.version);
        EXPECT_FLOAT_EQ(read->GetBounceThreshold(), 3.0f) << c.version << c.bounceName;
        EXPECT_FALSE(read->GetQueriesHitTriggers()) << c.triggersName;
        EXPECT_EQ(read->GetSolverIterationCount(), c.expectedIterations) << c.iterations;
        EXPECT_FLOAT_EQ(read->GetDefaultContactOffset(), c.expectedOffset);
        EXPECT_EQ(log.Has("The default contact offset must be greater than zero"), c.offsetError);
        DestroyObject(read);
    }
}

TEST_F(PhysicsManagerTest, DamagedMatrixCountsAreRefusedOrRepaired)
{
    const dynamic_array<uint8_t> good = WriteFields(*manager);
    const size_t countAt = good.size() - 32 * 4 - 4;
    // Only 128 bytes follow the count. 33 words would need 132, so even one word too many must be
    // refused; 0x7FFFFFFF times four does not fit in 32 bits, and -1 turns huge if taken as
    // unsigned.
    for (int32_t badCount : {-1, 33, 1000, 0x7FFFFFFF})
    {
        dynamic_array<uint8_t> bytes = good;
        std::memcpy(bytes.data() + countAt, &badCount, 4);
        PhysicsManager* copy = static_cast<PhysicsManager*>(
            CreateObjectOfClass(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        LogCapture log;
        EXPECT_FALSE(ReadFields(*copy, bytes)) << badCount;
        // Whatever was read, the layer test has its 32 words.
        EXPECT_EQ(copy->GetLayerCollisionMatrix().size(), 32u);
        DestroyObject(copy);
    }
    // A short matrix counts the missing layers as colliding.
    dynamic_array<uint8_t> bytes = good;
    const int32_t shortCount = 2;
    std::memcpy(bytes.data() + countAt, &shortCount, 4);
    // Cuts the 30 words (120 bytes) that the new count no longer covers, so the data ends exactly
    // where a two-word matrix does.
    bytes.resize_uninitialized(countAt + 4 + 2 * 4);
    PhysicsManager* copy = static_cast<PhysicsManager*>(
        CreateObjectOfClass(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(ReadFields(*copy, bytes));
    EXPECT_EQ(copy->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_EQ(copy->GetLayerCollisionMatrix()[31], 0xFFFFFFFFu);
    DestroyObject(copy);
}

TEST_F(PhysicsManagerTest, ContactOffsetMustStayAboveZero)
{
    LogCapture log;
    manager->SetDefaultContactOffset(0.0f);
    EXPECT_FLOAT_EQ(manager->GetDefaultContactOffset(), 0.01f);
    EXPECT_TRUE(log.Has("The default contact offset must be greater than zero"));
    manager->SetDefaultContactOffset(0.03f);
    EXPECT_FLOAT_EQ(manager->GetDefaultContactOffset(), 0.03f);
}

TEST_F(PhysicsManagerTest, LayerMatrixDecidesWhichLayersCollide)
{
    SettingsVector<uint32_t> matrix(32, 0xFFFFFFFFu);
    // Word 3 becomes 0xFFFFFF7F: layer 3 now ignores layer 7, while bit 3 of word 7 is still set.
    matrix[3] &= ~(1u << 7);
    manager->SetLayerCollisionMatrix(matrix);
    EXPECT_TRUE(GetIgnoreLayerCollision3D(3, 7));
    // Only word A is read.
    EXPECT_FALSE(GetIgnoreLayerCollision3D(7, 3));
    EXPECT_FALSE(GetIgnoreLayerCollision3D(0, 31));
    LogCapture log;
    // 32 and -1 lie just outside the range on either side. Such a layer is answered as not
    // ignored, and a message is logged.
    EXPECT_FALSE(GetIgnoreLayerCollision3D(32, 0));
    EXPECT_FALSE(GetIgnoreLayerCollision3D(0, -1));
    EXPECT_TRUE(log.Has("layer numbers must be between 0 and 31"));
}

TEST(PhysXErrorStream, MapsKitReportsToLogEntries)
{
    ErrorStream stream;
    LogCapture log;
    stream.reportError(physx::PxErrorCode::eDEBUG_WARNING, "warned", "kit.cpp", 1);
    stream.reportError(physx::PxErrorCode::ePERF_WARNING, "slow", "kit.cpp", 2);
    EXPECT_TRUE(log.Messages().empty());
    stream.reportError(physx::PxErrorCode::eINVALID_PARAMETER, "bad parameter", "kit.cpp", 42);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "bad parameter");
    // A repeated note is logged once, so the record of what was already logged is cleared first;
    // an earlier "note" would otherwise suppress this one.
    ClearLogOnceSet();
    stream.reportError(physx::PxErrorCode::eDEBUG_INFO, "note", nullptr, 0);
    stream.reportError(physx::PxErrorCode::eDEBUG_INFO, "note", nullptr, 0);
    EXPECT_EQ(log.Messages().size(), 2u); // the error and one note
}

TEST(PhysXAllocator, GivesSixteenByteAlignedPhysicsMemory)
{
    NovodexAllocator allocator;
    // 1 and 24 are not multiples of 16, so the alignment cannot come from the size alone.
    for (size_t size : {size_t(1), size_t(24), size_t(4096)})
    {
        void* block = allocator.allocate(size, "type", "file", 1);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        allocator.deallocate(block);
    }
    allocator.deallocate(nullptr);
}

namespace
{
// Returns four named inputs in the order manager0, body0, manager2, body2. In the control byte,
// bit 0 asks for the byte-swapped reader, and the bit worth 4 says that the fields belong to a
// body.
std::vector<std::pair<std::string, std::vector<uint8_t>>> PhysicsSeeds(PhysicsManager& manager, Rigidbody& body)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    const dynamic_array<uint8_t> managerBytes = WriteFields(manager);
    const dynamic_array<uint8_t> bodyBytes = WriteFields(body);
    // Neither 0 nor 2 sets bit 0, since the written bytes are not swapped. The body forms become 4
    // and 6.
    for (uint8_t choice : {0, 2})
    {
        std::vector<uint8_t> input = {choice};
        input.insert(input.end(), managerBytes.begin(), managerBytes.end());
        seeds.emplace_back("manager" + std::to_string(choice), input);
        input = {static_cast<uint8_t>(choice | 4)};
        input.insert(input.end(), bodyBytes.begin(), bodyBytes.end());
        seeds.emplace_back("body" + std::to_string(choice), input);
    }
    return seeds;
}
} // namespace

// The seed corpus of the fuzz entry (Tests/Fuzz/Corpus/PhysicsFields; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): the settings and a body, each by stream and by type tree.
TEST_F(PhysicsManagerTest, FuzzSeedsReadBackAndAreWritten)
{
    Rigidbody* body = AddBody(Make("Body", Vector3f::zero));
    body->SetMass(4.0f);
    body->SetConstraints(Rigidbody::kFreezePositionX);
    FuzzSeeds seeds("Runtime/Physics", "PhysicsFields");
    for (auto& [name, input] : PhysicsSeeds(*manager, *body))
        seeds.Add(name, input);
    EXPECT_TRUE(seeds.WriteIfAsked());
}

// Damaged settings and bodies never read past their bytes, and what they leave is usable.
TEST_F(PhysicsManagerTest, MutatedStoredFieldsStayWithinTheirBytes)
{
    Rigidbody* source = AddBody(Make("Body", Vector3f::zero));
    std::mt19937 random(23);
    const auto seeds = PhysicsSeeds(*manager, *source);
    LogCapture log;
    for (int round = 0; round < 400; ++round)
    {
        std::vector<uint8_t> input = seeds[round % seeds.size()].second;
        // The length is given because the literal starts with a zero byte; without it the string
        // would be empty.
        MutateFuzzInput(input, random, std::string("\x00\x01\x20\xFF\x7F", 5));
        // Mutation can leave no bytes, and both input[0] and begin() + 1 below need at least one.
        if (input.empty())
            continue;
        // Decided after mutation: a changed control byte can send a body's fields to a manager or
        // the reverse, and that must be survived too.
        const bool isBody = (input[0] & 4) != 0;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(input.begin() + 1, input.end());
        Object* object =
            CreateObjectOfClass(isBody ? Rigidbody::kClassID : PhysicsManager::kClassID, 0, kMemBaseObject,
                                kCreateObjectDefault);
        // No seed sets this bit, so the swapped reader is reached through mutation alone. The
        // results are ignored because a refused read is a valid outcome here.
        if ((input[0] & 1) != 0)
            ReadFields<SwappedStreamReadTransfer>(*object, bytes);
        else
            ReadFields(*object, bytes);
        // A failed read can leave fields partly filled; the ranges below are demanded after this
        // call, not straight after the read.
        object->CheckConsistency();
        if (isBody)
        {
            Rigidbody* body = static_cast<Rigidbody*>(object);
            body->AwakeAfterLoad(0);
            EXPECT_GE(body->GetMass(), Rigidbody::kMinMass);
            EXPECT_LE(body->GetMass(), Rigidbody::kMaxMass);
            EXPECT_LE(body->GetInterpolation(), Rigidbody::kExtrapolate);
        }
        else
        {
            PhysicsManager* read = static_cast<PhysicsManager*>(object);
            EXPECT_EQ(read->GetLayerCollisionMatrix().size(), 32u);
            EXPECT_GE(read->GetSolverIterationCount(), 1);
            EXPECT_LE(read->GetSolverIterationCount(), 100);
            EXPECT_GT(read->GetDefaultContactOffset(), 0.0f);
        }
        DestroyObject(object);
    }
}
