#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"

using namespace settings_test;

namespace
{
// What the hooks were given, for the apply tests.
struct Applied
{
    // The vectors keep one entry per hook call, so a test can check how often a value was applied
    // as well as which value.
    std::vector<int32_t> anisotropic;
    std::vector<int32_t> textureLimit;
    std::vector<float> lodBias;
    std::vector<int32_t> maximumLOD;
    // A plain count is enough here, because the hook receives no arguments.
    int32_t resolutionRequests = 0;
};
// Lives at namespace scope so that the captureless lambdas in RecordingHooks can reach it. SetUp
// replaces it, which keeps one test's calls out of the next.
Applied g_Applied;

// Builds the hooks without installing them. A test has to pass the result to
// SetQualitySettingsHooks before it applies a level, or nothing is recorded.
QualitySettingsHooks RecordingHooks()
{
    QualitySettingsHooks hooks;
    hooks.setAnisotropicFilteringMode = [](int32_t mode) { g_Applied.anisotropic.push_back(mode); };
    hooks.setMasterTextureLimit = [](int32_t limit, bool reupload)
    {
        // Checked inside the hook, so each test that applies a level with these hooks also
        // verifies the flag.
        EXPECT_TRUE(reupload);
        g_Applied.textureLimit.push_back(limit);
    };
    hooks.setLODBias = [](float bias) { g_Applied.lodBias.push_back(bias); };
    hooks.setMaximumLODLevel = [](int32_t level) { g_Applied.maximumLOD.push_back(level); };
    hooks.requestCurrentResolutionAgain = []() { ++g_Applied.resolutionRequests; };
    return hooks;
}

// Gives each test a registered QualitySettings class, an empty log, no stored quality preference
// and an empty record of applied values. Managers made through Make belong to the fixture.
class QualitySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(QualitySettings::kClassID, &RegisterClass<QualitySettings>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RegisterBasicTypeConversions();
        // Cleared before the handler is attached, so messages from the setup of an earlier test
        // are not taken for this test's own.
        Logged().clear();
        RegisterLogHandler(&Capture);
        // The key is deleted here as well as in TearDown. A value left behind by an interrupted
        // run would otherwise change the level that AwakeAfterLoad picks.
        PlayerPrefs::DeleteKey(kGraphicsQualityPreferenceKey);
        g_Applied = Applied();
    }

    // Undoes SetUp. Objects are destroyed while the object model still exists, and the model and
    // the conversion functions go last.
    void TearDown() override
    {
        PlayerPrefs::DeleteKey(kGraphicsQualityPreferenceKey);
        // Default-constructed hooks replace the recording ones, so later code in the process no
        // longer writes to g_Applied.
        SetQualitySettingsHooks(QualitySettingsHooks());
        UnregisterLogHandler(&Capture);
        // Destroys what Make handed out. A test must not destroy such a manager itself, because
        // this loop would then use a dead pointer.
        for (Object* object : m_Made)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        ClearConversionFunctions();
    }

    // Creates a manager as construction leaves it, with no levels and index 0; neither Reset nor
    // AwakeAfterLoad has run. The unchecked cast relies on SetUp having registered QualitySettings
    // under this class ID.
    QualitySettings* Make()
    {
        auto* object = static_cast<QualitySettings*>(
            CreateObjectOfClass(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object);
        return object;
    }

    // A manager holding `levels` (written as given, without checks) read back from its bytes.
    QualitySettings* ReadBack(const QualitySettings::Levels& levels, int32_t current)
    {
        QualitySettings* source = Make();
        source->SetLevels(levels);
        source->SetCurrentIndex(current);
        // A second object receives the data, so what the caller sees has passed through the bytes
        // and the checks made on reading.
        QualitySettings* copy = Make();
        // EXPECT rather than ASSERT, because the fatal form returns without a value and can only
        // be used in functions returning void.
        EXPECT_TRUE(ReadFields(*copy, WriteFields(*source)));
        return copy;
    }

    // Managers created by the current test, in creation order, waiting for TearDown to destroy
    // them.
    std::vector<Object*> m_Made;
};

// Compares two levels field by field with non-fatal checks, so one run reports each difference.
// Floats are compared exactly, which holds because values are stored and copied without
// arithmetic. A field added to QualitySetting has to be added here too, or the round-trip tests
// will not notice its loss.
void ExpectSameLevel(const QualitySetting& a, const QualitySetting& b)
{
    EXPECT_STREQ(a.name.c_str(), b.name.c_str());
    EXPECT_EQ(a.pixelLightCount, b.pixelLightCount);
    EXPECT_EQ(a.shadows, b.shadows);
    EXPECT_EQ(a.shadowResolution, b.shadowResolution);
    EXPECT_EQ(a.shadowProjection, b.shadowProjection);
    EXPECT_EQ(a.shadowCascades, b.shadowCascades);
    EXPECT_EQ(a.shadowDistance, b.shadowDistance);
    EXPECT_EQ(a.shadowNearPlaneOffset, b.shadowNearPlaneOffset);
    EXPECT_EQ(a.shadowCascade2Split, b.shadowCascade2Split);
    EXPECT_EQ(a.shadowCascade4Split.x, b.shadowCascade4Split.x);
    EXPECT_EQ(a.shadowCascade4Split.y, b.shadowCascade4Split.y);
    EXPECT_EQ(a.shadowCascade4Split.z, b.shadowCascade4Split.z);
    EXPECT_EQ(a.blendWeights, b.blendWeights);
    EXPECT_EQ(a.textureQuality, b.textureQuality);
    EXPECT_EQ(a.anisotropicTextures, b.anisotropicTextures);
    EXPECT_EQ(a.antiAliasing, b.antiAliasing);
    EXPECT_EQ(a.vSyncCount, b.vSyncCount);
    EXPECT_EQ(a.softParticles, b.softParticles);
    EXPECT_EQ(a.softVegetation, b.softVegetation);
    EXPECT_EQ(a.realtimeReflectionProbes, b.realtimeReflectionProbes);
    EXPECT_EQ(a.billboardsFaceCameraPosition, b.billboardsFaceCameraPosition);
    EXPECT_EQ(a.lodBias, b.lodBias);
    EXPECT_EQ(a.maximumLODLevel, b.maximumLODLevel);
    EXPECT_EQ(a.particleRaycastBudget, b.particleRaycastBudget);
    EXPECT_EQ(a.asyncUploadTimeSlice, b.asyncUploadTimeSlice);
    EXPECT_EQ(a.asyncUploadBufferSize, b.asyncUploadBufferSize);
}

// Makes a level whose values lie inside the ranges enforced on reading, so a round trip must
// return them unchanged. The seed shifts just the light count, shadow distance and raycast budget:
// seed 0 gives 1, 33.5 and 77, seed 1 gives 2, 34.5 and 78.
QualitySetting DistinctLevel(const char* name, int32_t seed)
{
    QualitySetting level;
    level.name = name;
    level.pixelLightCount = seed + 1;
    level.shadows = 2;
    level.shadowResolution = 3;
    level.shadowProjection = 0;
    level.shadowCascades = 4;
    level.shadowDistance = 33.5f + static_cast<float>(seed);
    level.shadowNearPlaneOffset = 1.25f;
    level.shadowCascade2Split = 0.4f;
    level.shadowCascade4Split = Vector3f(0.1f, 0.3f, 0.6f);
    level.blendWeights = 4;
    level.textureQuality = 2;
    level.anisotropicTextures = 1;
    level.antiAliasing = 8;
    level.vSyncCount = 2;
    // The four flags alternate, so reading two neighbours in the wrong order would show up in a
    // comparison.
    level.softParticles = true;
    level.softVegetation = false;
    level.realtimeReflectionProbes = true;
    level.billboardsFaceCameraPosition = false;
    level.lodBias = 1.75f;
    level.maximumLODLevel = 3;
    level.particleRaycastBudget = 77 + seed;
    level.asyncUploadTimeSlice = 5;
    level.asyncUploadBufferSize = 16;
    return level;
}

// Reads four bytes in the machine's own byte order. memcpy avoids alignment and aliasing trouble
// at odd offsets. The offset is not checked, so callers need to know the buffer's size first.
int32_t Int32At(const dynamic_array<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

float FloatAt(const dynamic_array<uint8_t>& bytes, size_t at)
{
    float value = 0;
    // Copies the bit pattern; going through an integer value would convert the number instead.
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A level as layouts before version 2 stored it: fewer fields and a sync flag.
struct LevelVersion1
{
    // Reports the current type's name, so the tree built from this struct describes a
    // QualitySetting of an older version rather than an unrelated type.
    static const char* GetTypeName() { return "QualitySetting"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;

    EngineString name;
    int32_t pixelLightCount = 0;
    int32_t antiAliasing = 0;
    bool syncToVBL = false;
    // Not stored itself. It decides whether the sync field appears in the layout, which lets a
    // test imitate data that lacks it.
    bool hasSyncFlag = true;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the level as version 1, while current levels are version 2. Level and manager
        // carry separate version numbers.
        transfer.SetVersion(1);
        transfer.Transfer(name, "name");
        // Pads the name to a multiple of four, so a seven-letter name takes eight bytes after its
        // length.
        transfer.Align();
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(antiAliasing, "antiAliasing");
        if (hasSyncFlag)
            transfer.Transfer(syncToVBL, "syncToVBL");
        // Pads the one-byte flag to four bytes. Without the flag the stream already ends on a
        // four-byte value, so nothing is added.
        transfer.Align();
    }
};

// The manager as version 4 stored it: a level list and per-platform default levels.
struct ManagerVersion4
{
    // Stored, yet not what the reader ends up using: the test sets 5 here and expects the index to
    // come from the mobile default.
    int32_t current = 0;
    std::vector<QualitySetting> levels;
    int32_t defaultMobile = 1;
    bool storeMobile = true;
    int32_t stripped = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // These three defaults differ from the mobile values the tests use, so a reader taking the
        // wrong platform's field would end on a different index.
        int32_t standalone = 4;
        int32_t web = 4;
        int32_t editor = 5;
        transfer.Transfer(current, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(web, "m_DefaultWebPlayerQuality");
        // Skipping the call removes the field from the layout altogether, which is different from
        // storing a zero.
        if (storeMobile)
            transfer.Transfer(defaultMobile, "m_DefaultMobileQuality");
        transfer.Transfer(editor, "m_EditorQuality");
        transfer.Transfer(stripped, "m_StrippedMaximumLODLevel");
    }
};

// The manager as versions 3 and below stored it: six named level fields.
struct ManagerVersion3
{
    LevelVersion1 fastest;
    LevelVersion1 good;
    LevelVersion1 fantastic;
    // Expected to become the current index after reading.
    int32_t defaultMobile = 4;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Differs from the mobile default of 4, so picking this platform's value by mistake would
        // give index 0 and fail the test.
        int32_t other = 0;
        // "Fast", "Simple" and "Beautiful" are missing: they keep the built-in values.
        transfer.Transfer(fastest, "Fastest");
        transfer.Transfer(good, "Good");
        transfer.Transfer(fantastic, "Fantastic");
        transfer.Transfer(other, "m_DefaultStandaloneQuality");
        transfer.Transfer(defaultMobile, "m_DefaultMobileQuality");
    }
};
} // namespace

// Construction alone leaves the list empty, while Reset fills in six built-in levels and selects
// the last one. The numbers checked here are the built-in table that later tests rely on, such as
// shadow distance 40 for "Good".
TEST_F(QualitySettingsTest, ConstructionAndResetGiveTheDefaults)
{
    QualitySettings* settings = Make();
    EXPECT_EQ(0, settings->GetLevelCount());
    EXPECT_EQ(0, settings->GetCurrentIndex());
    EXPECT_EQ(0, settings->GetStrippedMaximumLODLevel());
    // No levels yet: readers still get a level, not an out-of-range one.
    EXPECT_EQ(15.0f, settings->GetCurrent().shadowDistance);

    settings->Reset();
    ASSERT_EQ(6, settings->GetLevelCount());
    EXPECT_EQ(5, settings->GetCurrentIndex());
    const char* const names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_STREQ(names[i], settings->GetLevels()[static_cast<size_t>(i)].name.c_str());

    // A default-constructed level is the "Fastest" column, name aside.
    QualitySetting fastest;
    // Set by hand because ExpectSameLevel compares names too, and the default name is not the
    // built-in one.
    fastest.name = "Fastest";
    ExpectSameLevel(fastest, settings->GetLevels()[0]);

    const QualitySetting& good = settings->GetLevels()[3];
    EXPECT_EQ(2, good.pixelLightCount);
    EXPECT_EQ(2, good.shadows);
    EXPECT_EQ(1, good.shadowResolution);
    EXPECT_EQ(1, good.shadowProjection);
    EXPECT_EQ(2, good.shadowCascades);
    EXPECT_EQ(40.0f, good.shadowDistance);
    EXPECT_EQ(2, good.blendWeights);
    EXPECT_EQ(0, good.textureQuality);
    EXPECT_EQ(1, good.anisotropicTextures);
    EXPECT_EQ(0, good.antiAliasing);
    EXPECT_EQ(1, good.vSyncCount);
    EXPECT_FALSE(good.softParticles);
    EXPECT_TRUE(good.softVegetation);
    EXPECT_EQ(1.0f, good.lodBias);
    EXPECT_EQ(256, good.particleRaycastBudget);

    const QualitySetting& fantastic = settings->GetCurrent();
    EXPECT_STREQ("Fantastic", fantastic.name.c_str());
    EXPECT_EQ(4, fantastic.shadowCascades);
    EXPECT_EQ(150.0f, fantastic.shadowDistance);
    EXPECT_EQ(2, fantastic.antiAliasing);
    EXPECT_TRUE(fantastic.softParticles);
    EXPECT_EQ(2.0f, fantastic.lodBias);
    EXPECT_EQ(4096, fantastic.particleRaycastBudget);
    // The literals are the nearest floats to the fractions, so exact comparison works. The
    // four-cascade splits are 1/15, 3/15 and 7/15, which makes the steps 1, 2 and 4 fifteenths,
    // each twice the one before.
    EXPECT_EQ(0.33333334f, fantastic.shadowCascade2Split);
    EXPECT_EQ(0.06666667f, fantastic.shadowCascade4Split.x);
    EXPECT_EQ(0.2f, fantastic.shadowCascade4Split.y);
    EXPECT_EQ(0.46666667f, fantastic.shadowCascade4Split.z);
    EXPECT_EQ(2, fantastic.asyncUploadTimeSlice);
    EXPECT_EQ(4, fantastic.asyncUploadBufferSize);
}

// Pins the byte layout at fixed offsets, then reads the same record in both byte orders. A change
// in field order or size fails here even when writing and reading still agree with each other.
TEST_F(QualitySettingsTest, WritesTheStoredLayoutAndReadsItBack)
{
    QualitySettings* source = Make();
    // The names differ in padded length on purpose: "Low" takes four bytes and "Highest" eight, so
    // the second level cannot be found by assuming records of equal size.
    source->SetLevels({DistinctLevel("Low", 0), DistinctLevel("Highest", 1)});
    source->SetCurrentIndex(1);
    source->SetStrippedMaximumLODLevel(2);
    const dynamic_array<uint8_t> bytes = WriteFields(*source);

    // Per level: name length, name padded to 4, fifteen 4-byte values, four bools, six
    // 4-byte values.
    const size_t first = 8;
    // The first level starts at 8, after the current index and the level count. With a four-byte
    // name it takes 96 bytes, which puts the second level at 104.
    const size_t second = first + 4 + 4 + 60 + 4 + 24;
    // The second level takes 100 bytes and the final value 4, so the total is 208. The check is
    // fatal because the reads below do not test their offsets.
    ASSERT_EQ(second + 4 + 8 + 60 + 4 + 24 + 4, bytes.size());
    EXPECT_EQ(1, Int32At(bytes, 0));
    EXPECT_EQ(2, Int32At(bytes, 4));
    EXPECT_EQ(3, Int32At(bytes, first));
    EXPECT_EQ(0, std::memcmp(bytes.data() + first + 4, "Low", 3));
    // The single padding byte after "Low" is written as zero.
    EXPECT_EQ(0, bytes[first + 7]);
    // Skips the name length and the padded name, so the offsets below count from pixelLightCount.
    size_t at = first + 8;
    EXPECT_EQ(1, Int32At(bytes, at));          // pixelLightCount
    EXPECT_EQ(4, Int32At(bytes, at + 16));     // shadowCascades
    EXPECT_EQ(33.5f, FloatAt(bytes, at + 20)); // shadowDistance
    EXPECT_EQ(0.4f, FloatAt(bytes, at + 28));  // shadowCascade2Split
    EXPECT_EQ(0.6f, FloatAt(bytes, at + 40));  // shadowCascade4Split.z
    EXPECT_EQ(8, Int32At(bytes, at + 56));     // antiAliasing
    // Moves past the fifteen values to the flags. They fill four bytes together, so the next value
    // begins at offset 4.
    at += 60;
    EXPECT_EQ(1, bytes[at]);                        // softParticles
    EXPECT_EQ(0, bytes[at + 1]);                    // softVegetation
    EXPECT_EQ(1, bytes[at + 2]);                    // realtimeReflectionProbes
    EXPECT_EQ(2, Int32At(bytes, at + 4));           // vSyncCount
    EXPECT_EQ(1.75f, FloatAt(bytes, at + 8));       // lodBias
    EXPECT_EQ(77, Int32At(bytes, at + 16));         // particleRaycastBudget
    EXPECT_EQ(16, Int32At(bytes, at + 24));         // asyncUploadBufferSize
    EXPECT_EQ(7, Int32At(bytes, second));           // "Highest"
    EXPECT_EQ(2, Int32At(bytes, bytes.size() - 4)); // m_StrippedMaximumLODLevel

    QualitySettings* copy = Make();
    ASSERT_TRUE(ReadFields(*copy, bytes));
    ASSERT_EQ(2, copy->GetLevelCount());
    EXPECT_EQ(1, copy->GetCurrentIndex());
    EXPECT_EQ(2, copy->GetStrippedMaximumLODLevel());
    ExpectSameLevel(source->GetLevels()[0], copy->GetLevels()[0]);
    ExpectSameLevel(source->GetLevels()[1], copy->GetLevels()[1]);

    // The same record in the other byte order: every 4-byte value and the name length
    // reversed, names and bools as they are.
    dynamic_array<uint8_t> swapped = bytes;
    // Reverses four bytes in place by swapping the outer pair and the inner pair: 01 02 03 04
    // becomes 04 03 02 01.
    auto reverse = [&](size_t from)
    {
        std::swap(swapped[from], swapped[from + 3]);
        std::swap(swapped[from + 1], swapped[from + 2]);
    };
    // Offsets 0 and 4 hold the current index and the level count.
    reverse(0);
    reverse(4);
    for (size_t level : {first, second})
    {
        // The length is taken from the untouched bytes, since the copy's length is about to be
        // reversed. The two-way choice fits names of one to eight characters, so longer names in
        // this test would need a real rounding step.
        const size_t nameBytes = Int32At(bytes, level) <= 4 ? 4 : 8;
        reverse(level);
        size_t word = level + 4 + nameBytes;
        for (int i = 0; i < 15; ++i, word += 4)
            reverse(word);
        // Steps over the four flags, which are single bytes and have no byte order.
        word += 4;
        for (int i = 0; i < 6; ++i, word += 4)
            reverse(word);
    }
    reverse(bytes.size() - 4);
    QualitySettings* swappedCopy = Make();
    ASSERT_TRUE(ReadFields<SwappedStreamReadTransfer>(*swappedCopy, swapped, kTransferSwapByteOrder));
    ASSERT_EQ(2, swappedCopy->GetLevelCount());
    EXPECT_EQ(1, swappedCopy->GetCurrentIndex());
    EXPECT_EQ(2, swappedCopy->GetStrippedMaximumLODLevel());
    ExpectSameLevel(source->GetLevels()[0], swappedCopy->GetLevels()[0]);
    ExpectSameLevel(source->GetLevels()[1], swappedCopy->GetLevels()[1]);
}

// Checks the tree that describes the current layout. Names, types and versions matter because
// older data is matched to the current fields through such a tree.
TEST_F(QualitySettingsTest, TypeTreeNamesTypesFlagsAndVersions)
{
    QualitySettings* settings = Make();
    settings->Reset();
    TypeTree tree;
    BuildObjectTypeTree(*settings, tree, 0);
    // The manager's own version; the tests at the end read data stored as versions 4, 3 and 2.
    EXPECT_EQ(5, tree.Root().GetNode().m_Version);
    EXPECT_STREQ("QualitySettings", tree.Root().Type());
    const struct
    {
        const char* path;
        const char* type;
        uint32_t flags;
    } nodes[] = {
        {"m_CurrentQuality", "int", 0x800},
        {"m_QualitySettings", "vector", 0x800},
        {"m_QualitySettings.Array", "Array", 0x800},
        {"m_QualitySettings.Array.data", "QualitySetting", 0x800},
        {"m_QualitySettings.Array.data.name", "string", 0x800},
        // The engine's strings hide their characters.
        {"m_QualitySettings.Array.data.name.Array.data", "char", 0x801},
        {"m_QualitySettings.Array.data.pixelLightCount", "int", 0x800},
        {"m_QualitySettings.Array.data.shadowDistance", "float", 0x800},
        {"m_QualitySettings.Array.data.shadowCascade4Split", "Vector3f", 0x200800},
        {"m_QualitySettings.Array.data.shadowCascade4Split.x", "float", 0x200800},
        {"m_QualitySettings.Array.data.antiAliasing", "int", 0x800},
        {"m_QualitySettings.Array.data.softVegetation", "bool", 0x801},
        {"m_QualitySettings.Array.data.billboardsFaceCameraPosition", "bool", 0x800},
        {"m_QualitySettings.Array.data.vSyncCount", "int", 0x800},
        {"m_QualitySettings.Array.data.lodBias", "float", 0x800},
        {"m_QualitySettings.Array.data.asyncUploadBufferSize", "int", 0x800},
        {"m_StrippedMaximumLODLevel", "int", 0},
    };
    // Alignment bits are the tree's own bookkeeping; compare the rest.
    const uint32_t alignBits = kMetaAlignAfter | kMetaChildAligns;
    for (const auto& node : nodes)
    {
        // A path that leads nowhere gives a null iterator, so the fatal check keeps the lines
        // below from asking it for a node.
        TypeTreeIterator found = FindByPath(tree.Root(), node.path);
        ASSERT_FALSE(found.IsNull()) << node.path;
        EXPECT_STREQ(node.type, found.Type()) << node.path;
        EXPECT_EQ(node.flags, found.GetNode().m_MetaFlag & ~alignBits) << node.path;
    }
    // The level type is versioned apart from the manager: 2 here against 5 at the root.
    EXPECT_EQ(2, FindByPath(tree.Root(), "m_QualitySettings.Array.data").GetNode().m_Version);
    // The padding after a string belongs to its characters.
    EXPECT_NE(0u, FindByPath(tree.Root(), "m_QualitySettings.Array.data.name.Array").GetNode().m_MetaFlag &
                      kMetaAlignAfter);
    // The last of the four flags carries the alignment bit. Four one-byte flags already fill a
    // word, so no padding bytes follow, in line with the four bytes counted in the layout test.
    EXPECT_NE(
        0u, FindByPath(tree.Root(), "m_QualitySettings.Array.data.billboardsFaceCameraPosition").GetNode().m_MetaFlag &
                kMetaAlignAfter);
}

// Out-of-range values are corrected on reading, not refused. Fields with a fixed set of choices
// drop to the next lower one: antiAliasing 5 becomes 4 and shadowCascades 3 becomes 2. Values
// beyond either end go to the nearest limit, and the raycast budget passes through unchanged.
TEST_F(QualitySettingsTest, ReadClampsEveryLevelToItsRange)
{
    const struct
    {
        // Printed on failure, since the checks run in one loop and would otherwise look alike.
        const char* what;
        // Captureless lambdas convert to plain function pointers, which lets the table pair each
        // change with its expected result.
        void (*set)(QualitySetting&);
        bool (*holds)(const QualitySetting&);
    } cases[] = {
        {"antiAliasing 1", [](QualitySetting& l) { l.antiAliasing = 1; },
         [](const QualitySetting& l) { return l.antiAliasing == 0; }},
        {"antiAliasing 3", [](QualitySetting& l) { l.antiAliasing = 3; },
         [](const QualitySetting& l) { return l.antiAliasing == 2; }},
        {"antiAliasing 5", [](QualitySetting& l) { l.antiAliasing = 5; },
         [](const QualitySetting& l) { return l.antiAliasing == 4; }},
        {"antiAliasing 100", [](QualitySetting& l) { l.antiAliasing = 100; },
         [](const QualitySetting& l) { return l.antiAliasing == 8; }},
        {"antiAliasing -7", [](QualitySetting& l) { l.antiAliasing = -7; },
         [](const QualitySetting& l) { return l.antiAliasing == 0; }},
        {"shadowCascades 0", [](QualitySetting& l) { l.shadowCascades = 0; },
         [](const QualitySetting& l) { return l.shadowCascades == 1; }},
        {"shadowCascades 3", [](QualitySetting& l) { l.shadowCascades = 3; },
         [](const QualitySetting& l) { return l.shadowCascades == 2; }},
        {"shadowCascades 7", [](QualitySetting& l) { l.shadowCascades = 7; },
         [](const QualitySetting& l) { return l.shadowCascades == 4; }},
        {"blendWeights 3", [](QualitySetting& l) { l.blendWeights = 3; },
         [](const QualitySetting& l) { return l.blendWeights == 2; }},
        {"blendWeights 0", [](QualitySetting& l) { l.blendWeights = 0; },
         [](const QualitySetting& l) { return l.blendWeights == 1; }},
        {"textureQuality 11", [](QualitySetting& l) { l.textureQuality = 11; },
         [](const QualitySetting& l) { return l.textureQuality == 10; }},
        {"lodBias 0", [](QualitySetting& l) { l.lodBias = 0.0f; },
         [](const QualitySetting& l) { return l.lodBias == 0.0f; }},
        {"lodBias -1", [](QualitySetting& l) { l.lodBias = -1.0f; },
         [](const QualitySetting& l) { return l.lodBias == 0.0f; }},
        {"lodBias 0.25 kept", [](QualitySetting& l) { l.lodBias = 0.25f; },
         [](const QualitySetting& l) { return l.lodBias == 0.25f; }},
        {"maximumLODLevel 9", [](QualitySetting& l) { l.maximumLODLevel = 9; },
         [](const QualitySetting& l) { return l.maximumLODLevel == 7; }},
        {"pixelLightCount -2", [](QualitySetting& l) { l.pixelLightCount = -2; },
         [](const QualitySetting& l) { return l.pixelLightCount == 0; }},
        {"shadows 5", [](QualitySetting& l) { l.shadows = 5; }, [](const QualitySetting& l) { return l.shadows == 2; }},
        {"shadowResolution -1", [](QualitySetting& l) { l.shadowResolution = -1; },
         [](const QualitySetting& l) { return l.shadowResolution == 0; }},
        {"shadowProjection 2", [](QualitySetting& l) { l.shadowProjection = 2; },
         [](const QualitySetting& l) { return l.shadowProjection == 1; }},
        {"shadowDistance -3", [](QualitySetting& l) { l.shadowDistance = -3.0f; },
         [](const QualitySetting& l) { return l.shadowDistance == 0.0f; }},
        {"shadowNearPlaneOffset -1", [](QualitySetting& l) { l.shadowNearPlaneOffset = -1.0f; },
         [](const QualitySetting& l) { return l.shadowNearPlaneOffset == 0.0f; }},
        {"anisotropicTextures 3", [](QualitySetting& l) { l.anisotropicTextures = 3; },
         [](const QualitySetting& l) { return l.anisotropicTextures == 2; }},
        {"vSyncCount 4", [](QualitySetting& l) { l.vSyncCount = 4; },
         [](const QualitySetting& l) { return l.vSyncCount == 2; }},
        {"budget unchecked", [](QualitySetting& l) { l.particleRaycastBudget = -9; },
         [](const QualitySetting& l) { return l.particleRaycastBudget == -9; }},
    };
    for (const auto& c : cases)
    {
        // Starts from a valid built-in level, so the changed field is the one thing wrong with it.
        QualitySetting level = QualitySettings::GetBuiltinLevel(3);
        c.set(level);
        // Two identical levels show that the correction reaches past the first entry.
        QualitySettings* copy = ReadBack({level, level}, 0);
        ASSERT_EQ(2, copy->GetLevelCount()) << c.what;
        EXPECT_TRUE(c.holds(copy->GetLevels()[0])) << c.what;
        EXPECT_TRUE(c.holds(copy->GetLevels()[1])) << c.what;
    }
}

// The stored index is limited to the range from 0 to count minus 1, so 9 of 3 levels becomes 2 and
// -4 becomes 0.
TEST_F(QualitySettingsTest, ReadKeepsTheCurrentIndexInsideTheList)
{
    const QualitySetting good = QualitySettings::GetBuiltinLevel(3);
    const struct
    {
        int32_t stored;
        int32_t levels;
        // In the last case no levels are stored. The list is first filled with one level, so index
        // 5 ends at 0 and still names an existing entry.
        int32_t expected;
    } cases[] = {{9, 3, 2}, {-4, 3, 0}, {1, 3, 1}, {0x7FFFFFFF, 1, 0}, {5, 0, 0}};
    for (const auto& c : cases)
    {
        QualitySettings::Levels levels(static_cast<size_t>(c.levels), good);
        QualitySettings* copy = ReadBack(levels, c.stored);
        EXPECT_EQ(c.expected, copy->GetCurrentIndex()) << c.stored << " of " << c.levels;
    }

    // An empty list becomes one level with the "Good" values.
    QualitySettings* empty = ReadBack({}, 3);
    // Reading does not leave the list empty, so the stored index 3 is brought down to 0 and
    // GetCurrent returns a real entry.
    ASSERT_EQ(1, empty->GetLevelCount());
    ExpectSameLevel(good, empty->GetCurrent());
    EXPECT_STREQ("Good", empty->GetCurrent().name.c_str());
}

// Damaged counts must make the read fail with a log message, and the manager must still have a
// valid current level afterwards.
TEST_F(QualitySettingsTest, RefusesCountsTheDataCannotHold)
{
    QualitySettings* source = Make();
    source->SetLevels({DistinctLevel("Low", 0), DistinctLevel("High", 1)});
    // Kept unchanged and copied for each case, so a damaged count does not carry over into the
    // next one.
    const dynamic_array<uint8_t> good = WriteFields(*source);
    // The level count and the first level's name length.
    for (size_t at : {size_t(4), size_t(8)})
    {
        // The record is 204 bytes long, so 1000 is too much both as a level count and as a name
        // length. The other two cover a negative count and the largest 32-bit one, where
        // multiplying by an element size in 32 bits would overflow.
        for (int32_t badCount : {-1, 1000, 0x7FFFFFFF})
        {
            dynamic_array<uint8_t> bytes = good;
            std::memcpy(bytes.data() + at, &badCount, 4);
            QualitySettings* copy = Make();
            // Emptied before each read, so the message checked below must come from this one.
            Logged().clear();
            EXPECT_FALSE(ReadFields(*copy, bytes)) << at << " " << badCount;
            EXPECT_FALSE(Logged().empty()) << at << " " << badCount;
            // Nothing was made of the count, and the manager is still safe to use.
            EXPECT_LE(copy->GetLevelCount(), 2);
            // A failed read still leaves at least one level, which GetCurrent and the index check
            // depend on.
            EXPECT_GE(copy->GetLevelCount(), 1);
            EXPECT_LT(copy->GetCurrentIndex(), copy->GetLevelCount());
            // "Low", "High" and the built-in "Good" have at most four characters, so a longer name
            // could only come from the damaged length.
            EXPECT_LE(copy->GetCurrent().name.size(), 4u);
        }
    }
}

// A stored preference replaces the manager's own index and is limited to the list: 99 gives 5 and
// -1 gives 0. Without one, index 2 stays.
TEST_F(QualitySettingsTest, AwakeChoosesTheLevelFromThePreference)
{
    const struct
    {
        bool set;
        int32_t preference;
        int32_t expected;
    } cases[] = {{false, 0, 2}, {true, 99, 5}, {true, -1, 0}, {true, 4, 4}};
    for (const auto& c : cases)
    {
        if (c.set)
            PlayerPrefs::SetInt(kGraphicsQualityPreferenceKey, c.preference);
        else
            PlayerPrefs::DeleteKey(kGraphicsQualityPreferenceKey);
        QualitySettings* settings = Make();
        settings->Reset();
        // Has to follow Reset, which selects index 5. The value 2 is not expected in any case that
        // sets a preference, so an ignored preference would show.
        settings->SetCurrentIndex(2);
        settings->AwakeAfterLoad(0);
        EXPECT_EQ(c.expected, settings->GetCurrentIndex()) << c.preference;
        // Only read: the preference is left as it was.
        EXPECT_EQ(c.set, PlayerPrefs::HasKey(kGraphicsQualityPreferenceKey));
    }
}

// Awakening passes the chosen level's values to each setter hook exactly once.
TEST_F(QualitySettingsTest, AwakeAppliesTheChosenLevel)
{
    SetQualitySettingsHooks(RecordingHooks());
    // Selects "Fastest", whose values are expected below, in place of the index 5 that Reset
    // leaves.
    PlayerPrefs::SetInt(kGraphicsQualityPreferenceKey, 0);
    QualitySettings* settings = Make();
    settings->Reset();
    settings->AwakeAfterLoad(0);
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(1u, g_Applied.anisotropic.size());
    EXPECT_EQ(0, g_Applied.anisotropic[0]);
    // Comparing with a one-element vector checks the value and the number of calls together.
    EXPECT_EQ(std::vector<int32_t>{1}, g_Applied.textureLimit);
    EXPECT_EQ(std::vector<float>{0.3f}, g_Applied.lodBias);
    EXPECT_EQ(std::vector<int32_t>{0}, g_Applied.maximumLOD);
    // Awakening by itself must not ask for the resolution to be set again.
    EXPECT_EQ(0, g_Applied.resolutionRequests);

    // A manager awakened without ever being read or checked still has a level to apply.
    QualitySettings* bare = Make();
    PlayerPrefs::DeleteKey(kGraphicsQualityPreferenceKey);
    // Reset was not called, so the list is empty at this point and awakening has to add a level
    // before it can apply one.
    bare->AwakeAfterLoad(0);
    EXPECT_EQ(1, bare->GetLevelCount());
    EXPECT_EQ(0, bare->GetCurrentIndex());

    // Without hooks applying is harmless.
    SetQualitySettingsHooks(QualitySettingsHooks());
    // There is no result to compare; the call passes by returning with no hook set.
    settings->ApplySettings(0, true);
}

// The applied level is the larger of the quality level's own value and the stripped one: 0 with a
// floor of 2 gives 2, while 5 stays 5.
TEST_F(QualitySettingsTest, StrippedMaximumLODLevelIsAFloorWhileRunning)
{
    // The floor is tested for a running game, so the test stops here if that condition does not
    // hold.
    ASSERT_TRUE(IsGameRunning());
    SetQualitySettingsHooks(RecordingHooks());
    QualitySettings* settings = Make();
    QualitySetting level = QualitySettings::GetBuiltinLevel(0);
    settings->SetLevels({level});
    settings->SetStrippedMaximumLODLevel(2);
    settings->ApplySettings(-1, false);
    level.maximumLODLevel = 5;
    // The list was built from a copy of the local level, so the changed value has to be set again
    // before it can take effect.
    settings->SetLevels({level});
    settings->ApplySettings(-1, false);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ((std::vector<int32_t>{2, 5}), g_Applied.maximumLOD);
}

// Asks for the resolution again only if expensive changes are allowed, the previous index names a
// level, and that level differs from the current one in antiAliasing or vSyncCount.
TEST_F(QualitySettingsTest, ExpensiveChangesOnlyForAntiAliasingOrSync)
{
    SetQualitySettingsHooks(RecordingHooks());
    QualitySettings* settings = Make();
    const QualitySetting base = QualitySettings::GetBuiltinLevel(3);
    QualitySetting otherBias = base;
    otherBias.lodBias = 0.5f;
    QualitySetting otherAA = base;
    otherAA.antiAliasing = 4;
    QualitySetting otherSync = base;
    otherSync.vSyncCount = 2;
    // The current index is still 0 from construction, so each case compares the base level with
    // the level at its previous index.
    settings->SetLevels({base, otherBias, otherAA, otherSync});

    const struct
    {
        int32_t previous;
        bool expensive;
        // Index 1 differs only in bias and asks for nothing, while 2 and 3 each cause one request.
        // Index 2 without permission causes none. -1, 4 and 1000 lie outside the four levels and
        // count as having no previous level to compare.
        int32_t requests;
    } cases[] = {{1, true, 0}, {2, true, 1}, {3, true, 1}, {2, false, 0}, {-1, true, 0}, {4, true, 0}, {1000, true, 0}};
    for (const auto& c : cases)
    {
        // The hook keeps adding to one counter, so it is cleared to give each case its own count.
        g_Applied.resolutionRequests = 0;
        settings->ApplySettings(c.previous, c.expensive);
        EXPECT_EQ(c.requests, g_Applied.resolutionRequests) << c.previous;
    }
}

TEST_F(QualitySettingsTest, ShadowDistanceChangesTheCurrentLevelOnly)
{
    // No manager has been placed in the slot yet, and the static getter answers 0 instead of
    // failing.
    EXPECT_EQ(0.0f, QualitySettings::GetShadowDistance());
    QualitySettings* settings = Make();
    settings->Reset();
    settings->SetCurrentIndex(3);
    // The static getters look the manager up through this slot, so it must be filled before they
    // can see the object.
    SetGameManager(kQualitySettingsManagerSlot, settings);
    EXPECT_EQ(settings, FindQualitySettings());
    EXPECT_EQ(settings, &GetQualitySettings());
    EXPECT_EQ(40.0f, QualitySettings::GetShadowDistance());

    settings->SetShadowDistance(12.5f);
    EXPECT_EQ(12.5f, QualitySettings::GetShadowDistance());
    // A negative distance is stored as 0.
    settings->SetShadowDistance(-5.0f);
    EXPECT_EQ(0.0f, QualitySettings::GetShadowDistance());
    // The levels on both sides of index 3 keep their built-in distances, which shows that the
    // setter changes one entry.
    EXPECT_EQ(20.0f, settings->GetLevels()[2].shadowDistance);
    EXPECT_EQ(70.0f, settings->GetLevels()[4].shadowDistance);
}

TEST_F(QualitySettingsTest, Version4LayoutTakesTheMobileDefaultAndNamesSixLevels)
{
    // Runs once with the mobile default stored and once without it, where index 2 is expected
    // instead.
    for (bool storeMobile : {true, false})
    {
        ManagerVersion4 stored;
        // Neither expected index is 5, so a reader that kept the stored index would fail.
        stored.current = 5;
        stored.defaultMobile = 1;
        stored.storeMobile = storeMobile;
        stored.stripped = 3;
        for (int i = 0; i < 6; ++i)
            stored.levels.push_back(DistinctLevel("unnamed", i));
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        BuildStored(stored, "QualitySettings", 4, tree, bytes);

        QualitySettings* settings = Make();
        ReadFieldsWithTree(*settings, tree, bytes);
        ASSERT_EQ(6, settings->GetLevelCount());
        EXPECT_EQ(storeMobile ? 1 : 2, settings->GetCurrentIndex());
        EXPECT_EQ(3, settings->GetStrippedMaximumLODLevel());
        // With exactly six levels the built-in names replace the stored "unnamed".
        EXPECT_STREQ("Fastest", settings->GetLevels()[0].name.c_str());
        EXPECT_STREQ("Fantastic", settings->GetLevels()[5].name.c_str());
        // The budget is 77 plus seed 5, so the level's values come from the data and just the name
        // was replaced.
        EXPECT_EQ(82, settings->GetLevels()[5].particleRaycastBudget);
    }

    // Another number of levels keeps the stored names.
    ManagerVersion4 stored;
    stored.levels = {DistinctLevel("Only", 0)};
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BuildStored(stored, "QualitySettings", 4, tree, bytes);
    QualitySettings* settings = Make();
    ReadFieldsWithTree(*settings, tree, bytes);
    ASSERT_EQ(1, settings->GetLevelCount());
    EXPECT_STREQ("Only", settings->GetCurrent().name.c_str());
    // The mobile default of 1 lies outside a list of one level, so it is limited to 0.
    EXPECT_EQ(0, settings->GetCurrentIndex());
}

// Old data stores levels as separate named fields. Reading starts from the six built-in levels and
// replaces the values it finds, so both absent levels and absent fields keep theirs.
TEST_F(QualitySettingsTest, Version3LayoutLaysNamedLevelsOverTheBuiltinOnes)
{
    // The same content is read as version 3 and version 2; the results differ only in
    // shadowProjection.
    for (int32_t version : {3, 2})
    {
        ManagerVersion3 stored;
        // A stored name must not survive, because the level takes its name from the field that
        // holds it.
        stored.fastest.name = "ignored";
        stored.fastest.pixelLightCount = 6;
        stored.fastest.syncToVBL = true;
        stored.good.antiAliasing = 4;
        // The built-in "Good" level has vSyncCount 1, so the 0 expected below shows that a stored
        // false is used and not treated as missing.
        stored.good.syncToVBL = false;
        stored.fantastic.hasSyncFlag = false;
        stored.fantastic.pixelLightCount = 9;
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        BuildStored(stored, "QualitySettings", version, tree, bytes);

        QualitySettings* settings = Make();
        ReadFieldsWithTree(*settings, tree, bytes);
        ASSERT_EQ(6, settings->GetLevelCount()) << version;
        // Comes from the mobile default, not from the standalone default of 0.
        EXPECT_EQ(4, settings->GetCurrentIndex());
        const char* const names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_STREQ(names[i], settings->GetLevels()[i].name.c_str());
            // Version 2 data gives projection 0 for each of the six levels, including those it did
            // not store; version 3 keeps the built-in 1.
            EXPECT_EQ(version == 2 ? 0 : 1, settings->GetLevels()[i].shadowProjection) << i;
        }
        const QualitySetting& fastest = settings->GetLevels()[0];
        EXPECT_EQ(6, fastest.pixelLightCount);
        // The old flag becomes a count: true reads as 1 and false as 0.
        EXPECT_EQ(1, fastest.vSyncCount);
        // Fields the old level did not store keep the built-in values.
        EXPECT_EQ(15.0f, fastest.shadowDistance);
        EXPECT_EQ(4, settings->GetLevels()[3].antiAliasing);
        EXPECT_EQ(0, settings->GetLevels()[3].vSyncCount);
        // "Beautiful" was not stored at all, so its distance is the built-in 70.
        EXPECT_EQ(70.0f, settings->GetLevels()[4].shadowDistance);
        EXPECT_EQ(9, settings->GetLevels()[5].pixelLightCount);
        // No stored sync flag: the built-in value stays.
        EXPECT_EQ(1, settings->GetLevels()[5].vSyncCount);
    }
}
