/*
 * Checks how GraphicsSettings gets its defaults, is stored and read back, is described by its type
 * tree, has its references remapped, and drives render path materials and shader warm-up. The
 * tests make their objects through MakeObject, which lists them in the fixture so that TearDown
 * can destroy them. Calls into the shader and material side go to the hooks from ShaderHooks,
 * which work on small test classes and leave their traces in globals that the test then reads.
 * SetUp clears those globals, so counts do not carry over from one test to the next. The storage
 * tests share Fill and fixed stream offsets, which must change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Settings/GraphicsSettings.h"

namespace
{
// Stand-ins for the classes the shader and material subsystems register, so that
// references have something of the right class (or not) to resolve to.
class TestShader : public Object
{
    TALVO_OBJECT_CLASS(Shader, Object, 48, false)
public:
    TestShader(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    // Two passes just meet the minimum of 2 that the material tests pass in; one test lowers this
    // to 1 and then 0 to provoke the error.
    int32_t passes = 2;
};

class TestVariantCollection : public Object
{
    TALVO_OBJECT_CLASS(ShaderVariantCollection, Object, 310, false)
public:
    TestVariantCollection(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};

class TestMaterial : public Object
{
    TALVO_OBJECT_CLASS(Material, Object, 21, false)
public:
    TestMaterial(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    Object* shader = nullptr;
    // Starts at a value other than the -1 that the setMaterialShader hook writes, so a test can
    // tell that a switch went through the hook.
    int32_t customQueue = 3000;
    // Holds what the createMaterial hook was given, so a test can check the flags that
    // EnsureRenderPathMaterial asks for.
    uint32_t hideFlags = 0;
};

// These globals are shared by the log handler and the hooks, which have no fixture object to write
// to. SetUp resets them before each test.
std::vector<std::string> g_Logged;
std::vector<int32_t> g_LoggedContext;
std::vector<Object*> g_WarmedUp;
int g_Created = 0;
int g_Switched = 0;
// Points at the running fixture's m_Made from SetUp to TearDown and is null outside that span, so
// MakeObject may only be called while a test is running.
std::vector<Object*>* g_MadeList = nullptr;

// Keeps the text alone. Tests count the entries to check how many errors were raised, and an empty
// list shows that a case passed silently.
void GraphicsLogCapture(const char* message, const char*, LogType, bool)
{
    g_Logged.push_back(message);
}

// Creates the object by class ID instead of calling its constructor, so T has to be registered
// first; the cast holds because the ID comes from T itself. The object then belongs to the
// fixture's list: a test must not destroy it, or TearDown would destroy it a second time.
template <class T>
T* MakeObject()
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_MadeList->push_back(object);
    return object;
}

// Builds hooks whose lambdas capture nothing and report through the globals. They cast the Object
// they receive without checking its class, so they rely on the caller having settled that first,
// which ReferenceToAnotherClassIsNoShader exercises.
GraphicsSettingsHooks ShaderHooks()
{
    GraphicsSettingsHooks hooks;
    hooks.activeSubShaderPassCount = [](Object& shader) { return static_cast<TestShader&>(shader).passes; };
    hooks.getMaterialShader = [](Object& material) { return static_cast<TestMaterial&>(material).shader; };
    hooks.setMaterialShader = [](Object& material, Object& shader)
    {
        // Counted apart from g_Created, so a test can tell a re-pointed material from a new one.
        ++g_Switched;
        static_cast<TestMaterial&>(material).shader = &shader;
        static_cast<TestMaterial&>(material).customQueue = -1;
    };
    hooks.createMaterial = [](Object& shader, uint32_t hideFlags) -> Object*
    {
        ++g_Created;
        // Going through MakeObject puts materials created inside EnsureRenderPathMaterial on the
        // fixture's list too, so TearDown destroys them with the rest.
        TestMaterial* material = MakeObject<TestMaterial>();
        material->shader = &shader;
        material->hideFlags = hideFlags;
        return material;
    };
    hooks.warmUpVariantCollection = [](Object& collection) { g_WarmedUp.push_back(&collection); };
    return hooks;
}

// Brings up the object model, the classes and the log capture for each test. TearDown works the
// other way round: objects go before the class cleanup, and that runs before the object model is
// closed.
class GraphicsSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the object model first, then the class callbacks, then
        // InitializeEngineClasses, so that the classes are already registered when it runs.
        InitializeObjectModel();
        RegisterClassCallbacks(GraphicsSettings::kClassID, &RegisterClass<GraphicsSettings>,
                               &GraphicsSettings::InitializeClass, nullptr, &GraphicsSettings::CleanupClass);
        RegisterClassCallbacks(TestShader::kClassID, &RegisterClass<TestShader>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TestMaterial::kClassID, &RegisterClass<TestMaterial>, nullptr, nullptr, nullptr);
        // Skipped for the derived fixture, which needs the collection class to be unknown.
        if (registerVariantCollection)
            RegisterClassCallbacks(TestVariantCollection::kClassID, &RegisterClass<TestVariantCollection>, nullptr,
                                   nullptr, nullptr);
        InitializeEngineClasses();
        g_Logged.clear();
        g_LoggedContext.clear();
        g_WarmedUp.clear();
        g_Created = 0;
        g_Switched = 0;
        g_MadeList = &m_Made;
        // Installed last, so messages logged during start-up are not mistaken for messages of the
        // test.
        RegisterLogHandler(&GraphicsLogCapture);
    }

    void TearDown() override
    {
        // Removed first, so nothing logged by the teardown itself is captured.
        UnregisterLogHandler(&GraphicsLogCapture);
        // Empty hooks replace the test's own before the class cleanup below, so CleanupClass does
        // not call back into a finished test's lambdas.
        SetGraphicsSettingsHooks(GraphicsSettingsHooks());
        // The slot is emptied before the objects go; otherwise it would still point at a destroyed
        // manager.
        SetGameManager(kGraphicsSettingsManagerSlot, nullptr);
        for (Object* object : m_Made)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        g_MadeList = nullptr;
    }

    GraphicsSettings* MakeSettings() { return MakeObject<GraphicsSettings>(); }

    std::vector<Object*> m_Made;
    // Read once, in SetUp, so a derived fixture has to change it before calling the base SetUp.
    bool registerVariantCollection = true;
};

class GraphicsSettingsWithoutCollectionsTest : public GraphicsSettingsTest
{
protected:
    void SetUp() override
    {
        registerVariantCollection = false;
        GraphicsSettingsTest::SetUp();
    }
};

// Checks a fresh object as well as one read back from bytes. Fill avoids each of the values
// expected here, so a filled object cannot pass as a default one.
void ExpectDefaults(const GraphicsSettings& settings)
{
    EXPECT_EQ(1, settings.m_Deferred.m_Mode);
    EXPECT_EQ(1, settings.m_DeferredReflections.m_Mode);
    EXPECT_EQ(1, settings.m_LegacyDeferred.m_Mode);
    EXPECT_TRUE(settings.m_Deferred.m_Shader.object.IsNull());
    EXPECT_TRUE(settings.m_DeferredReflections.m_Shader.object.IsNull());
    EXPECT_TRUE(settings.m_LegacyDeferred.m_Shader.object.IsNull());
    EXPECT_TRUE(settings.m_AlwaysIncludedShaders.empty());
    EXPECT_TRUE(settings.m_PreloadedShaders.empty());
    EXPECT_FALSE(settings.m_ShaderSettings.useScreenSpaceShadows);
}

// Gives each field a value other than its default. The IDs need no live objects, because the tests
// that use them only compare the numbers. They are all even, so the remap test, which adds 1,
// cannot turn one into another. The stream offsets below count on exactly three entries in the
// first list.
void Fill(GraphicsSettings& settings)
{
    settings.m_Deferred = {7, {PPtr<Object>(100)}};
    settings.m_DeferredReflections = {0, {PPtr<Object>(102)}};
    // A negative mode shows that the value is stored with its sign and is not clamped on the way.
    settings.m_LegacyDeferred = {-3, {PPtr<Object>(104)}};
    settings.m_AlwaysIncludedShaders = {{PPtr<Object>(110)}, {PPtr<Object>(112)}, {PPtr<Object>(114)}};
    settings.m_PreloadedShaders = {{PPtr<Object>(120)}, {PPtr<Object>(122)}};
    settings.m_ShaderSettings.useScreenSpaceShadows = true;
}

// Copies the bytes instead of casting the pointer, so the offset needs no alignment. The value is
// taken in the machine's own byte order, and the caller has to keep at + 4 within the data.
int32_t ReadInt(const dynamic_array<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Offsets in the stream: three (mode, file ID, path ID) blocks of 16 bytes, then the
// two counted lists of 12-byte references, then the flag and its padding.
constexpr size_t kAlwaysIncludedCountAt = 48;
// 48 + 4 for the count + 36 for three references = 88. This holds only while Fill puts three
// entries in the first list.
constexpr size_t kPreloadedCountAt = kAlwaysIncludedCountAt + 4 + 3 * 12;
} // namespace

// Reset restores the modes and the flag but leaves shader references and both lists alone. Fill
// first moves the modes to 7, 0 and -3, so seeing 1 again shows that Reset did the work.
TEST_F(GraphicsSettingsTest, DefaultsAndResetKeepReferences)
{
    GraphicsSettings* settings = MakeSettings();
    EXPECT_EQ(30, settings->GetClassID());
    ExpectDefaults(*settings);

    // Read back from its own bytes, a fresh manager is still all defaults.
    GraphicsSettings* copy = MakeSettings();
    ASSERT_TRUE(ReadFields(*copy, WriteFields(*settings)));
    ExpectDefaults(*copy);

    Fill(*settings);
    settings->Reset();
    EXPECT_EQ(1, settings->m_Deferred.m_Mode);
    EXPECT_EQ(1, settings->m_DeferredReflections.m_Mode);
    EXPECT_EQ(1, settings->m_LegacyDeferred.m_Mode);
    EXPECT_FALSE(settings->m_ShaderSettings.useScreenSpaceShadows);
    EXPECT_EQ(100, settings->m_Deferred.m_Shader.object.GetInstanceID());
    EXPECT_EQ(3u, settings->m_AlwaysIncludedShaders.size());
    EXPECT_EQ(2u, settings->m_PreloadedShaders.size());
}

// Pins the byte layout as well as the values. A field moved in the transfer would still survive a
// plain round trip, since writing and reading would move together; the fixed offsets catch it.
TEST_F(GraphicsSettingsTest, StreamRoundTripInStoredOrder)
{
    GraphicsSettings* source = MakeSettings();
    Fill(*source);
    const dynamic_array<uint8_t> bytes = WriteFields(*source);
    // 88 + 4 + 2 * 12 + 4 = 120 bytes, where the last 4 are the flag and its 3 bytes of padding.
    ASSERT_EQ(kPreloadedCountAt + 4 + 2 * 12 + 4, bytes.size());
    EXPECT_EQ(7, ReadInt(bytes, 0));
    // The instance ID lands in the file ID word, directly after the block's mode.
    EXPECT_EQ(100, ReadInt(bytes, 4));
    EXPECT_EQ(0, ReadInt(bytes, 16));
    EXPECT_EQ(-3, ReadInt(bytes, 32));
    EXPECT_EQ(3, ReadInt(bytes, kAlwaysIncludedCountAt));
    EXPECT_EQ(2, ReadInt(bytes, kPreloadedCountAt));
    // This is byte 116. It is compared as one byte because the three after it are padding and not
    // part of the value.
    EXPECT_EQ(1, bytes[bytes.size() - 4]);

    GraphicsSettings* copy = MakeSettings();
    ASSERT_TRUE(ReadFields(*copy, bytes));
    EXPECT_EQ(7, copy->m_Deferred.m_Mode);
    EXPECT_EQ(100, copy->m_Deferred.m_Shader.object.GetInstanceID());
    EXPECT_EQ(0, copy->m_DeferredReflections.m_Mode);
    EXPECT_EQ(102, copy->m_DeferredReflections.m_Shader.object.GetInstanceID());
    EXPECT_EQ(-3, copy->m_LegacyDeferred.m_Mode);
    EXPECT_EQ(104, copy->m_LegacyDeferred.m_Shader.object.GetInstanceID());
    ASSERT_EQ(3u, copy->m_AlwaysIncludedShaders.size());
    EXPECT_EQ(114, copy->m_AlwaysIncludedShaders[2].object.GetInstanceID());
    ASSERT_EQ(2u, copy->m_PreloadedShaders.size());
    EXPECT_EQ(122, copy->m_PreloadedShaders[1].object.GetInstanceID());
    EXPECT_TRUE(copy->m_ShaderSettings.useScreenSpaceShadows);

    // Byte-swapped data reads the same values.
    dynamic_array<uint8_t> swapped = bytes;
    // Goes through the record in 4-byte words and reverses each number at its own width. Two
    // 4-byte swaps would not make an 8-byte one, as the two halves would stay in each other's
    // place.
    for (size_t at = 0; at + 4 <= swapped.size(); at += 4)
    {
        // Each path ID is 8 bytes: swap it whole.
        const bool pathID = (at < kAlwaysIncludedCountAt && at % 16 == 8) ||
                            (at > kAlwaysIncludedCountAt && at < kPreloadedCountAt && (at - 52) % 12 == 4) ||
                            (at > kPreloadedCountAt && at < bytes.size() - 4 && (at - 92) % 12 == 4);
        // The first path ID of the blocks is at 8, that of the first list at 48 + 4 + 4 = 56 and
        // that of the second at 88 + 4 + 4 = 96. They repeat every 16 bytes in the blocks and
        // every 12 in the lists.
        if (pathID)
        {
            std::reverse(swapped.begin() + at, swapped.begin() + at + 8);
            // Together with the loop's own step this moves 8 bytes on, past the second half, which
            // is already swapped.
            at += 4;
        }
        else if (at != swapped.size() - 4)
        {
            // The last word, at 116, never gets here: the flag is a single byte and keeps its
            // place in either byte order.
            std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
        }
    }
    GraphicsSettings* swappedCopy = MakeSettings();
    ASSERT_TRUE(ReadFields<SwappedStreamReadTransfer>(*swappedCopy, swapped));
    EXPECT_EQ(-3, swappedCopy->m_LegacyDeferred.m_Mode);
    ASSERT_EQ(3u, swappedCopy->m_AlwaysIncludedShaders.size());
    EXPECT_EQ(112, swappedCopy->m_AlwaysIncludedShaders[1].object.GetInstanceID());
    ASSERT_EQ(2u, swappedCopy->m_PreloadedShaders.size());
    EXPECT_EQ(120, swappedCopy->m_PreloadedShaders[0].object.GetInstanceID());
    EXPECT_TRUE(swappedCopy->m_ShaderSettings.useScreenSpaceShadows);
}

// Walks the root's children in step with the table, so a missing, extra, renamed or moved field
// fails, and then looks up nested nodes by dotted path.
TEST_F(GraphicsSettingsTest, TypeTreeNamesTypesAndVersion)
{
    GraphicsSettings* settings = MakeSettings();
    TypeTree tree;
    BuildObjectTypeTree(*settings, tree, 0);
    EXPECT_STREQ("GraphicsSettings", tree.Root().Type());
    EXPECT_EQ(5, tree.Root().GetNode().m_Version);

    // Every stored field in order, with its type.
    const struct
    {
        const char* name;
        const char* type;
    } fields[] = {
        {"m_Deferred", "BuiltinShaderSettings"},
        {"m_DeferredReflections", "BuiltinShaderSettings"},
        {"m_LegacyDeferred", "BuiltinShaderSettings"},
        {"m_AlwaysIncludedShaders", "vector"},
        {"m_PreloadedShaders", "vector"},
        {"m_ShaderSettings", "PlatformShaderSettings"},
    };
    TypeTreeIterator child = tree.Root().Children();
    for (const auto& field : fields)
    {
        // ASSERT leaves the test at once, so the lines below do not read from a missing node.
        ASSERT_FALSE(child.IsNull()) << field.name;
        EXPECT_STREQ(field.name, child.Name());
        EXPECT_STREQ(field.type, child.Type()) << field.name;
        child = child.Next();
    }
    // Reaching the end here shows that nothing follows the last field of the table.
    EXPECT_TRUE(child.IsNull());

    const struct
    {
        const char* path;
        const char* type;
    } nodes[] = {
        {"m_Deferred.m_Mode", "int"},
        {"m_Deferred.m_Shader", "PPtr<Shader>"},
        {"m_Deferred.m_Shader.m_FileID", "int"},
        {"m_Deferred.m_Shader.m_PathID", "SInt64"},
        {"m_LegacyDeferred.m_Shader", "PPtr<Shader>"},
        {"m_AlwaysIncludedShaders.Array", "Array"},
        {"m_AlwaysIncludedShaders.Array.data", "PPtr<Shader>"},
        {"m_PreloadedShaders.Array.data", "PPtr<ShaderVariantCollection>"},
        {"m_ShaderSettings.useScreenSpaceShadows", "bool"},
    };
    for (const auto& node : nodes)
    {
        // A list is a vector node holding an Array node, whose data child carries the element
        // type, so the paths have to pass through both.
        TypeTreeIterator found = FindByPath(tree.Root(), node.path);
        ASSERT_FALSE(found.IsNull()) << node.path;
        EXPECT_STREQ(node.type, found.Type()) << node.path;
    }
    // The same layout read through its type tree.
    GraphicsSettings* source = MakeSettings();
    Fill(*source);
    GraphicsSettings* copy = MakeSettings();
    ReadFieldsWithTree(*copy, tree, WriteFields(*source));
    EXPECT_EQ(7, copy->m_Deferred.m_Mode);
    EXPECT_EQ(104, copy->m_LegacyDeferred.m_Shader.object.GetInstanceID());
    ASSERT_EQ(3u, copy->m_AlwaysIncludedShaders.size());
    EXPECT_EQ(110, copy->m_AlwaysIncludedShaders[0].object.GetInstanceID());
    ASSERT_EQ(2u, copy->m_PreloadedShaders.size());
    EXPECT_EQ(122, copy->m_PreloadedShaders[1].object.GetInstanceID());
    EXPECT_TRUE(copy->m_ShaderSettings.useScreenSpaceShadows);
}

// A list's count comes from the data, so it must be checked against the bytes that are left. In
// Fill's 120 bytes, a second count of 4 would need 4 * 12 = 48 bytes where only 28 follow it.
TEST_F(GraphicsSettingsTest, RefusesCountsTheDataCannotHold)
{
    GraphicsSettings* source = MakeSettings();
    Fill(*source);
    const dynamic_array<uint8_t> good = WriteFields(*source);
    for (size_t at : {kAlwaysIncludedCountAt, kPreloadedCountAt})
    {
        // 0x7FFFFFFF times 12 does not fit in 32 bits, so it would expose a size check that wraps
        // around.
        for (int32_t badCount : {-1, 4, 1000, 0x7FFFFFFF})
        {
            dynamic_array<uint8_t> bytes = good;
            std::memcpy(bytes.data() + at, &badCount, 4);
            GraphicsSettings* copy = MakeSettings();
            EXPECT_FALSE(ReadFields(*copy, bytes)) << at << " " << badCount;
            // Nothing was made of the count beyond what the bytes left could hold.
            EXPECT_LE(copy->m_AlwaysIncludedShaders.size(), (good.size() - kAlwaysIncludedCountAt) / 12);
            // The bound here is (120 - 88) / 12 = 2 entries; for the first list it is (120 - 48) /
            // 12 = 6.
            EXPECT_LE(copy->m_PreloadedShaders.size(), (good.size() - kPreloadedCountAt) / 12);
        }
    }
    // Cut short inside the first list.
    dynamic_array<uint8_t> truncated(kMemTempAlloc);
    // Leaves 58 bytes. The count still says 3, but only 6 of the first reference's 12 bytes
    // remain, hence at most one entry below.
    truncated.assign(good.begin(), good.begin() + kAlwaysIncludedCountAt + 10);
    GraphicsSettings* half = MakeSettings();
    EXPECT_FALSE(ReadFields(*half, truncated));
    EXPECT_LE(half->m_AlwaysIncludedShaders.size(), 1u);
}

// The recorder notes each ID in the order of the calls and answers with ID + 1, so the test can
// check both the visiting order and that the answers are written back.
TEST_F(GraphicsSettingsTest, RemapVisitsShadersThenBothLists)
{
    struct Recorder : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id + 1;
        }
    } recorder;
    GraphicsSettings* settings = MakeSettings();
    Fill(*settings);
    PPtrRemapTransfer remap(0, &recorder, true);
    settings->RemapPPtrs(remap);
    // The modes do not appear in this list, because only references go through the functor.
    EXPECT_EQ((std::vector<int32_t>{100, 102, 104, 110, 112, 114, 120, 122}), recorder.seen);
    EXPECT_EQ(101, settings->m_Deferred.m_Shader.object.GetInstanceID());
    EXPECT_EQ(123, settings->m_PreloadedShaders[1].object.GetInstanceID());
    EXPECT_EQ(7, settings->m_Deferred.m_Mode);
}

// Kinds 0 to 2 each pick their own setting; the values outside that range tried here, 5 and -1,
// fall back to m_Deferred. Addresses are compared to show that the member itself is returned and
// not a copy.
TEST_F(GraphicsSettingsTest, BuiltinShaderSettingsByKind)
{
    GraphicsSettings* settings = MakeSettings();
    const struct
    {
        int32_t kind;
        const BuiltinShaderSettings* expected;
    } cases[] = {
        {0, &settings->m_Deferred}, {1, &settings->m_DeferredReflections}, {2, &settings->m_LegacyDeferred},
        {5, &settings->m_Deferred}, {-1, &settings->m_Deferred},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(entry.expected, &settings->GetBuiltinShaderSettings(entry.kind)) << entry.kind;
}

TEST_F(GraphicsSettingsTest, ReachedThroughSlotSixAndClassStepsRunTheHooks)
{
    EXPECT_EQ(nullptr, FindGraphicsSettings());
    GraphicsSettings* settings = MakeSettings();
    SetGameManager(kGraphicsSettingsManagerSlot, settings);
    EXPECT_EQ(settings, FindGraphicsSettings());
    EXPECT_EQ(settings, &GetGraphicsSettings());

    // Static, so that the lambdas can reach them without capturing anything. They are zeroed
    // separately because a static initialiser runs only once per process, even if the test is
    // repeated.
    static int created = 0;
    static int destroyed = 0;
    created = destroyed = 0;
    GraphicsSettingsHooks hooks;
    hooks.createRenderManager = [] { ++created; };
    hooks.destroyRenderManager = [] { ++destroyed; };
    SetGraphicsSettingsHooks(hooks);
    // Reaches InitializeClass through the callback registered in SetUp, while the cleanup step
    // below is called directly.
    RunClassInitCallbacks();
    EXPECT_EQ(1, created);
    GraphicsSettings::CleanupClass();
    EXPECT_EQ(1, destroyed);
}

// The same material variable is carried through all the calls, because EnsureRenderPathMaterial
// takes it by reference and decides from its current value whether to create, keep or re-point.
TEST_F(GraphicsSettingsTest, RenderPathMaterialFollowsTheSetting)
{
    SetGraphicsSettingsHooks(ShaderHooks());
    GraphicsSettings* settings = MakeSettings();
    TestShader* first = MakeObject<TestShader>();
    TestShader* second = MakeObject<TestShader>();
    Object* material = nullptr;

    // No shader: nothing is made.
    EnsureRenderPathMaterial(settings->m_Deferred, material, 2);
    EXPECT_EQ(nullptr, material);

    // This shader has 2 passes and 2 are asked for, so it is just enough.
    settings->m_Deferred.m_Shader.object = PPtr<Object>(first);
    EnsureRenderPathMaterial(settings->m_Deferred, material, 2);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(1, g_Created);
    EXPECT_EQ(first, static_cast<TestMaterial*>(material)->shader);
    EXPECT_EQ(61u, static_cast<TestMaterial*>(material)->hideFlags);

    // Same shader again: nothing changes.
    EnsureRenderPathMaterial(settings->m_Deferred, material, 2);
    EXPECT_EQ(0, g_Switched);

    // Another shader between frames: the same material is re-pointed.
    Object* const kept = material;
    settings->m_Deferred.m_Shader.object = PPtr<Object>(second);
    EnsureRenderPathMaterial(settings->m_Deferred, material, 2);
    EXPECT_EQ(kept, material);
    EXPECT_EQ(1, g_Created);
    EXPECT_EQ(1, g_Switched);
    EXPECT_EQ(second, static_cast<TestMaterial*>(material)->shader);
    // Only the setMaterialShader hook writes -1; a new TestMaterial starts at 3000.
    EXPECT_EQ(-1, static_cast<TestMaterial*>(material)->customQueue);
    EXPECT_TRUE(g_Logged.empty());
}

// The pass count is checked before the material is touched: with 1 pass where 2 are needed, the
// call logs an error and leaves the material as it was, whether null or set.
TEST_F(GraphicsSettingsTest, ShaderWithTooFewPassesLogsAndLeavesTheMaterial)
{
    SetGraphicsSettingsHooks(ShaderHooks());
    GraphicsSettings* settings = MakeSettings();
    TestShader* shader = MakeObject<TestShader>();
    shader->passes = 1;
    settings->m_Deferred.m_Shader.object = PPtr<Object>(shader);

    Object* material = nullptr;
    EnsureRenderPathMaterial(settings->m_Deferred, material, 2);
    EXPECT_EQ(nullptr, material);
    ASSERT_EQ(1u, g_Logged.size());
    EXPECT_NE(std::string::npos, g_Logged[0].find("This custom render path shader needs to have at least 2 passes."));

    // A material the loop already had stays as it was, and the error comes every call.
    TestShader* good = MakeObject<TestShader>();
    TestMaterial* existing = MakeObject<TestMaterial>();
    existing->shader = good;
    material = existing;
    EnsureRenderPathMaterial(settings->m_Deferred, material, 2);
    EXPECT_EQ(existing, material);
    EXPECT_EQ(good, existing->shader);
    EXPECT_EQ(2u, g_Logged.size());

    // No sub-shaders at all counts as too few.
    shader->passes = 0;
    // Even a minimum of 1 is not met by 0 passes, so this adds the third error, and still no
    // material has been created.
    EnsureRenderPathMaterial(settings->m_Deferred, material, 1);
    EXPECT_EQ(3u, g_Logged.size());
    EXPECT_EQ(0, g_Created);
}

// The class has to be checked before the hooks run, since they would cast this GraphicsSettings to
// TestShader. A wrong class counts as no shader at all, so no error is logged either.
TEST_F(GraphicsSettingsTest, ReferenceToAnotherClassIsNoShader)
{
    SetGraphicsSettingsHooks(ShaderHooks());
    GraphicsSettings* settings = MakeSettings();
    GraphicsSettings* notAShader = MakeSettings();
    settings->m_Deferred.m_Shader.object = PPtr<Object>(notAShader);
    Object* material = nullptr;
    EnsureRenderPathMaterial(settings->m_Deferred, material, 2);
    EXPECT_EQ(nullptr, material);
    EXPECT_EQ(0, g_Created);
    EXPECT_TRUE(g_Logged.empty());
}

// The collection made later stands first in the list, so the result shows that list order decides
// and not creation order.
TEST_F(GraphicsSettingsTest, WarmUpVisitsResolvedCollectionsInOrder)
{
    SetGraphicsSettingsHooks(ShaderHooks());
    GraphicsSettings* settings = MakeSettings();
    TestShader* shader = MakeObject<TestShader>();
    TestVariantCollection* first = MakeObject<TestVariantCollection>();
    TestVariantCollection* second = MakeObject<TestVariantCollection>();
    // A shader where a collection belongs, a null and a dangling reference are skipped.
    settings->m_PreloadedShaders = {{PPtr<Object>(second)},
                                    {PPtr<Object>(shader)},
                                    {PPtr<Object>(0)},
                                    {PPtr<Object>(first)},
                                    {PPtr<Object>(987654)}};
    settings->WarmUpPreloadedShaders();
    EXPECT_EQ((std::vector<Object*>{second, first}), g_WarmedUp);
    EXPECT_TRUE(g_Logged.empty());
}

// With no collection class registered there is nothing to match against, and a live object must
// still not pass as a collection, or the hook would receive the shader.
TEST_F(GraphicsSettingsWithoutCollectionsTest, WarmUpResolvesNothingWithoutTheCollectionClass)
{
    SetGraphicsSettingsHooks(ShaderHooks());
    GraphicsSettings* settings = MakeSettings();
    TestShader* shader = MakeObject<TestShader>();
    settings->m_PreloadedShaders = {{PPtr<Object>(shader)}};
    settings->WarmUpPreloadedShaders();
    EXPECT_TRUE(g_WarmedUp.empty());
    EXPECT_TRUE(g_Logged.empty());
}
