#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Tests/ShaderNamesTestSupport.h"

using namespace ShaderNamesTests;

namespace
{
class FastPropertyNameTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetPropertyNameTable(); }
    void TearDown() override { ResetPropertyNameTable(); }

    static int32_t Intern(const char* name)
    {
        FastPropertyName id;
        FastPropertyName::Init(id, name);
        return id.index;
    }
};
} // namespace

TEST_F(FastPropertyNameTest, UserNamesGetDenseIdsInOrderOfFirstRegistration)
{
    EXPECT_EQ(Intern("_Color"), 0);
    EXPECT_EQ(Intern("_Glossiness"), 1);
    EXPECT_EQ(Intern("_Color"), 0) << "the same name again";
    // Names differ by case and by every byte.
    EXPECT_EQ(Intern("_color"), 2);
    EXPECT_EQ(Intern("_Color "), 3);
    EXPECT_EQ(Intern(""), 4);
    EXPECT_EQ(Intern("_Glossiness"), 1);
    // No second entry was added for the repeats: the next new name takes the next index.
    EXPECT_EQ(Intern("_BumpMap"), 5);

    // The table keeps its own copy of each name.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%s", "_Temporary");
    const int32_t id = Intern(buffer);
    std::snprintf(buffer, sizeof(buffer), "%s", "_Overwritten");
    EXPECT_STREQ(FastPropertyName::GetName(FastPropertyName(id)), "_Temporary");
    EXPECT_EQ(Intern("_Temporary"), id);
}

TEST_F(FastPropertyNameTest, BuiltinNamesGetTheirKindAndNumberWithoutUsingAUserIndex)
{
    struct Case
    {
        const char* name;
        uint32_t id;
        const char* nameBack; // what GetName answers
    };
    const Case cases[] = {
        {"talvo_LightColor0", 0x40000000u, "talvo_LightColor0"},
        {"_Time", 0x40000000u | 70, "_Time"},
        {"talvo_BillboardCameraParams", 0x40000000u | 117, "talvo_BillboardCameraParams"},
        {"glstate_light1_position", 0x40000000u | 9, "talvo_LightPosition1"},
        {"talvo_MatrixV", 0x80000000u, "talvo_MatrixV"},
        {"glstate_matrix_projection", 0x80000000u | 1, "glstate_matrix_projection"},
        {"talvo_World2Shadow0", 0x80000000u | 5, "_World2Shadow"},
        {"white", 0xC0000000u, "white"},
        {"_PlanarReflectionTex2", 0xC0000000u | 23, "_PlanarReflectionTex2"},
    };
    EXPECT_EQ(Intern("_Before"), 0);
    for (const Case& c : cases)
    {
        FastPropertyName id;
        FastPropertyName::Init(id, c.name);
        EXPECT_EQ(static_cast<uint32_t>(id.index), c.id) << c.name;
        EXPECT_TRUE(id.IsBuiltin()) << c.name;
        EXPECT_EQ(id.GetKind(), c.id & kPropertyNameKindMask) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(id.GetNumber()), c.id & kPropertyNameIndexMask) << c.name;
        EXPECT_STREQ(FastPropertyName::GetName(id), c.nameBack) << c.name;
        EXPECT_EQ(Intern(c.name), id.index) << "again: " << c.name;
    }
    EXPECT_EQ(Intern("_After"), 1) << "built-in names took no user index";

    // A per-draw matrix is bound separately and is an ordinary user name here, and
    // built-in names are case-sensitive too.
    EXPECT_EQ(Intern("_Object2World"), 2);
    EXPECT_EQ(Intern("_time"), 3);
    EXPECT_FALSE(FastPropertyName(3).IsBuiltin());
    EXPECT_FALSE(FastPropertyName().IsBuiltin());
}

TEST_F(FastPropertyNameTest, GetNameAnswersNoninitForUnknownIds)
{
    const int32_t a = Intern("_MainTexA");
    const int32_t b = Intern("_MainTexB");
    EXPECT_STREQ(FastPropertyName::GetName(FastPropertyName(a)), "_MainTexA");
    EXPECT_STREQ(FastPropertyName::GetName(FastPropertyName(b)), "_MainTexB");

    const uint32_t unknown[] = {
        0xFFFFFFFFu,                  // -1
        static_cast<uint32_t>(b + 1), // the first user id not handed out
        0x3FFFFFFFu,                  // the largest user id
        0x40000000u | 118,            // one past the built-in vectors
        0x80000000u | 17,             // one past the built-in matrices
        0xC0000000u | 24,             // one past the built-in textures
        0xC0000000u | 0x3FFFFFFEu,    // far past (-2 as a signed id)
    };
    for (uint32_t id : unknown)
        EXPECT_STREQ(FastPropertyName::GetName(FastPropertyName(static_cast<int32_t>(id))), "<noninit>")
            << std::hex << id;

    // Once the table is gone, user ids are unknown; built-in ids still name their parameter.
    CleanupPropertyNameTable();
    EXPECT_STREQ(FastPropertyName::GetName(FastPropertyName(a)), "<noninit>");
    EXPECT_STREQ(FastPropertyName::GetName(FastPropertyName(static_cast<int32_t>(0x40000000u | 70))), "_Time");
}

TEST_F(FastPropertyNameTest, NullNamesAreRefused)
{
    FastPropertyName id(7);
    FastPropertyName::Init(id, nullptr);
    EXPECT_EQ(id.index, -1);
    EXPECT_EQ(GetPropertyNameID(nullptr).index, -1);
    EXPECT_EQ(Intern("_First"), 0);
}

TEST_F(FastPropertyNameTest, GetPropertyNameIDInternsLikeInit)
{
    EXPECT_EQ(GetPropertyNameID("_Cutoff").index, 0);
    EXPECT_EQ(Intern("_Cutoff"), 0);
    EXPECT_EQ(GetPropertyNameID("_Cutoff").index, 0);
    EXPECT_EQ(GetPropertyNameID("_SpecColor").index, 1);
    EXPECT_EQ(static_cast<uint32_t>(GetPropertyNameID("_ScreenParams").index), 0x40000000u | 39);
}

// Before the table exists GetPropertyNameID must not queue (the queued entry would
// point at its own local id): it answers -1 and leaves no trace.
TEST_F(FastPropertyNameTest, GetPropertyNameIDBeforeTheTableAnswersMinusOne)
{
    CleanupPropertyNameTable();
    EXPECT_FALSE(IsPropertyNameTableInitialized());
    EXPECT_EQ(GetPropertyNameID("_Early").index, -1);
    InitPropertyNameTable();
    EXPECT_EQ(Intern("_Other"), 0) << "the early call registered nothing";
    EXPECT_EQ(Intern("_Early"), 1);
}

// Registered during static initialisation (the test environment recorded the values).
TEST(PropertyNameStartup, StaticRegistrationsReadMinusOneUntilTheTableIsBuilt)
{
    const StaticRegistration staticId = GetStaticRegistration();
    const StaticRegistration mainTex = GetMainTexRegistration();
    EXPECT_EQ(staticId.beforeTable, -1);
    EXPECT_EQ(mainTex.beforeTable, -1);
    // The first two user names, in whichever order the two static initialisers ran.
    EXPECT_TRUE(staticId.afterTable == 0 || staticId.afterTable == 1) << staticId.afterTable;
    EXPECT_TRUE(mainTex.afterTable == 0 || mainTex.afterTable == 1) << mainTex.afterTable;
    EXPECT_NE(staticId.afterTable, mainTex.afterTable);
    EXPECT_EQ(staticId.nameAfterTable, "_TestStaticRegistration");
    EXPECT_EQ(mainTex.nameAfterTable, "_MainTex");
}

TEST_F(FastPropertyNameTest, RegistrationsBeforeTheTableAreQueuedAndReplayedInOrder)
{
    static FastPropertyName first;
    static FastPropertyName second;
    static FastPropertyName firstAgain;
    static FastPropertyName builtin;
    for (FastPropertyName* id : {&first, &second, &firstAgain, &builtin})
        id->index = -1;

    CleanupPropertyNameTable();
    FastPropertyName::Init(first, "_QueuedFirst");
    FastPropertyName::Init(builtin, "_ZBufferParams");
    FastPropertyName::Init(second, "_QueuedSecond");
    FastPropertyName::Init(firstAgain, "_QueuedFirst");
    for (FastPropertyName* id : {&first, &second, &firstAgain, &builtin})
        EXPECT_EQ(id->index, -1);

    InitPropertyNameTable();
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(second.index, 1);
    EXPECT_EQ(firstAgain.index, 0);
    EXPECT_EQ(static_cast<uint32_t>(builtin.index), 0x40000000u | 40);
    EXPECT_STREQ(FastPropertyName::GetName(second), "_QueuedSecond");

    // The queue was emptied: building the table again replays nothing.
    ResetPropertyNameTable();
    EXPECT_EQ(Intern("_Fresh"), 0);
}

// The queue never grows past its capacity: the surplus is refused, its ids stay -1, and
// the table's initialiser says how many were refused (once).
TEST_F(FastPropertyNameTest, RegistrationsBeyondTheQueueAreRefusedWithAnError)
{
    constexpr int kExtra = 3;
    constexpr int kTotal = kMaxPendingPropertyNames + kExtra;
    static std::vector<std::string> names;
    static std::vector<FastPropertyName> ids;
    names.clear();
    for (int i = 0; i < kTotal; ++i)
        names.push_back("_Pending" + std::to_string(i));
    ids.assign(kTotal, FastPropertyName());

    CleanupPropertyNameTable();
    for (int i = 0; i < kTotal; ++i)
        FastPropertyName::Init(ids[i], names[i].c_str());

    {
        ErrorCapture errors;
        InitPropertyNameTable();
        const std::vector<std::string> messages = errors.Take();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "3 shader property names registered before start-up were refused: "
                               "the start-up queue holds 500 (kMaxPendingPropertyNames).");
    }
    for (int i = 0; i < kMaxPendingPropertyNames; ++i)
        ASSERT_EQ(ids[i].index, i) << names[i];
    for (int i = kMaxPendingPropertyNames; i < kTotal; ++i)
        EXPECT_EQ(ids[i].index, -1) << names[i];

    ErrorCapture errors;
    ResetPropertyNameTable();
    EXPECT_TRUE(errors.Take().empty()) << "the refusal is reported once";
}

// The table takes its own lock: threads interning an overlapping set of names all agree
// on each name's id, and user ids stay dense.
TEST_F(FastPropertyNameTest, ConcurrencyInterningFromSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kShared = 200;
    constexpr int kOwn = 50;
    std::vector<std::string> shared;
    for (int i = 0; i < kShared; ++i)
        shared.push_back("_Shared" + std::to_string(i));

    std::vector<std::vector<int32_t>> seen(kThreads, std::vector<int32_t>(kShared, -1));
    std::atomic<bool> mismatch{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kShared; ++i)
                {
                    // Each thread walks the shared names from a different start.
                    const int k = (i + t * 37) % kShared;
                    FastPropertyName id;
                    FastPropertyName::Init(id, shared[k].c_str());
                    seen[t][k] = id.index;
                    if (std::string(FastPropertyName::GetName(id)) != shared[k])
                        mismatch = true;
                    if (i % 4 == 0)
                    {
                        const std::string own = "_Own" + std::to_string(t) + "_" + std::to_string(i);
                        if (GetPropertyNameID(own.c_str()).index < 0)
                            mismatch = true;
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(mismatch);

    std::vector<bool> used(kShared + kThreads * kOwn, false);
    for (int k = 0; k < kShared; ++k)
    {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t][k], seen[0][k]) << shared[k];
        ASSERT_GE(seen[0][k], 0);
        ASSERT_LT(seen[0][k], static_cast<int32_t>(used.size()));
        EXPECT_FALSE(used[seen[0][k]]) << "two names share id " << seen[0][k];
        used[seen[0][k]] = true;
    }
    // 200 shared names and 4 x 50 own names were new: the next name takes index 400.
    EXPECT_EQ(Intern("_Last"), kShared + kThreads * kOwn);
}
