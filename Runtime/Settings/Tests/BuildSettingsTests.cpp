#include "Runtime/Settings/Tests/SettingsTestSupport.h"

#include "Runtime/Core/Strings/StringUtilities.h"

using namespace settings_test;

namespace
{
class BuildSettingsTest : public SettingsFixture
{
};

// The record as a layout without m_AuthToken stored it.
struct BuildSettingsWithoutAuthToken
{
    std::vector<AlignedString> scenes;
    std::vector<AlignedString> plugins;
    bool flags[14] = {};
    EngineString version;
    BuildSettings::ClassHashTable classHashes;
    BuildSettings::ScriptHashTable scriptHashes;
    std::vector<int32_t> apis;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kFlagNames[14] = {"oldFlag0",
                                                   "oldFlag1",
                                                   "oldFlag2",
                                                   "oldFlag3",
                                                   "isEmbedded",
                                                   "oldFlag5",
                                                   "hasShadows",
                                                   "hasSoftShadows",
                                                   "hasLocalLightShadows",
                                                   "oldFlag9",
                                                   "enableDynamicBatching",
                                                   "isDebugBuild",
                                                   "usesOnMouseEvents",
                                                   "hasClusterRendering"};
        transfer.Transfer(scenes, "scenes");
        transfer.Transfer(plugins, "preloadedPlugins");
        for (int i = 0; i < 14; ++i)
            transfer.Transfer(flags[i], kFlagNames[i]);
        transfer.Align();
        transfer.Transfer(version, "m_Version");
        transfer.Align();
        transfer.Transfer(classHashes, "runtimeClassHashes");
        transfer.Transfer(scriptHashes, "scriptHashes");
        transfer.Transfer(apis, "m_GraphicsAPIs");
    }
};

void FillAll(BuildSettings& settings)
{
    settings.SetScenes({EngineString("Assets/Scenes/Main.level"), EngineString("Assets/Other.level")});
    settings.SetPreloadedPlugins({EngineString("libBurn")});
    settings.SetVersion("5.3.5p8");
    settings.SetAuthToken("token");
    settings.SetIsDebugBuild(false);
    settings.SetHasShadows(false);
    settings.SetGraphicsAPIs({16, 8});
    settings.SetRuntimeClassHashes({{142, Hash128(1, 2)}, {28, Hash128(3, 4)}});
    settings.SetScriptHashes({{Hash128(9, 9), Hash128(5, 6)}, {Hash128(1, 7), Hash128(8, 8)}});
}
} // namespace

TEST_F(BuildSettingsTest, ConstructionGivesTheDefaults)
{
    BuildSettings* settings = Make<BuildSettings>();
    EXPECT_STREQ("1.6.0", settings->GetVersion().c_str());
    EXPECT_EQ(VersionStringToNumber("1.6.0"), settings->GetNumericVersion());
    EXPECT_NE(0u, settings->GetNumericVersion());
    EXPECT_EQ(0u, settings->GetSceneCount());
    EXPECT_TRUE(settings->GetAuthToken().empty());
    EXPECT_FALSE(settings->IsEmbedded());
    EXPECT_TRUE(settings->HasShadows());
    EXPECT_TRUE(settings->HasSoftShadows());
    EXPECT_TRUE(settings->HasLocalLightShadows());
    EXPECT_TRUE(settings->IsDynamicBatchingEnabled());
    EXPECT_TRUE(settings->IsDebugBuild());
    EXPECT_TRUE(settings->UsesOnMouseEvents());
    EXPECT_FALSE(settings->HasClusterRendering());
    EXPECT_TRUE(settings->GetGraphicsAPIs().empty());
    EXPECT_EQ(141, settings->GetClassID());
}

TEST_F(BuildSettingsTest, LevelNamesFollowTheSceneOrder)
{
    BuildSettings* settings = Make<BuildSettings>();
    settings->SetScenes({EngineString("Assets/A.level"), EngineString("Assets/B.level"), EngineString("C")});
    settings->AwakeAfterLoad(3);
    EXPECT_STREQ("level0", settings->GetLevelName(0).c_str());
    EXPECT_STREQ("level1", settings->GetLevelName(1).c_str());
    EXPECT_STREQ("level2", settings->GetLevelName(2).c_str());
    for (int32_t outside : {3, -1, 1000, INT32_MIN})
        EXPECT_TRUE(settings->GetLevelName(outside).empty()) << outside;
}

TEST_F(BuildSettingsTest, FindsScenesByFileNameOrByPathBelowTheFirstFolder)
{
    BuildSettings* settings = Make<BuildSettings>();
    settings->SetScenes({EngineString("Assets/First.level"), EngineString("Assets/Scenes/Main.level"),
                         EngineString("Assets/Scenes/Main.other"), EngineString("Plain"),
                         EngineString("Assets/dir.v2/Name")});
    struct Case
    {
        const char* name;
        int32_t index;
    };
    const Case cases[] = {
        {"main", 1},
        {"MAIN", 1},
        {"Main", 1},
        {"Scenes/Main", 1},
        {"scenes/MAIN", 1},
        {"Assets/Scenes/Main", -1},
        {"Main.level", -1},
        {"first", 0},
        {"Plain", 3},
        {"plain", 3},
        // A '.' before the last '/' is no extension.
        {"Name", 4},
        {"dir.v2/Name", 4},
        {"dir", -1},
        {"Missing", -1},
        // An empty name must not match a path without '/', whose second candidate is empty.
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, settings->FindSceneIndex(c.name)) << c.name;
}

TEST_F(BuildSettingsTest, HashLookupsAnswerZeroWhenAbsentAndSortUnorderedTables)
{
    BuildSettings* settings = Make<BuildSettings>();
    FillAll(*settings);
    EXPECT_EQ(Hash128(3, 4), settings->GetRuntimeClassHash(28));
    EXPECT_EQ(Hash128(1, 2), settings->GetRuntimeClassHash(142));
    EXPECT_EQ(Hash128(), settings->GetRuntimeClassHash(29));
    EXPECT_EQ(Hash128(), settings->GetRuntimeClassHash(-1));
    EXPECT_EQ(Hash128(8, 8), settings->GetScriptHash(Hash128(1, 7)));
    EXPECT_EQ(Hash128(5, 6), settings->GetScriptHash(Hash128(9, 9)));
    // Keys compare first half first: (1, 9) is neither (1, 7) nor (9, 9).
    EXPECT_EQ(Hash128(), settings->GetScriptHash(Hash128(1, 9)));
    EXPECT_EQ(Hash128(), settings->GetScriptHash(Hash128()));
}

TEST_F(BuildSettingsTest, StreamRoundTripKeepsEveryFieldInItsStoredPlace)
{
    BuildSettings* source = Make<BuildSettings>();
    FillAll(*source);
    dynamic_array<uint8_t> bytes = WriteFields(*source);

    // scenes: count, (4 + 24 bytes), (4 + 18 + 2 padding); plugins: count, 4 + 7 + 1.
    const size_t flagsAt = 4 + 28 + 24 + 4 + 12;
    ASSERT_GT(bytes.size(), flagsAt + 16);
    // isDebugBuild and hasShadows were cleared; two bytes of padding follow the flags.
    EXPECT_EQ(0, bytes[flagsAt + 6]);  // hasShadows
    EXPECT_EQ(1, bytes[flagsAt + 7]);  // hasSoftShadows
    EXPECT_EQ(0, bytes[flagsAt + 11]); // isDebugBuild
    int32_t versionLength = 0;
    std::memcpy(&versionLength, bytes.data() + flagsAt + 16, 4);
    EXPECT_EQ(7, versionLength);

    BuildSettings* copy = Make<BuildSettings>();
    ASSERT_TRUE(ReadFields(*copy, bytes));
    copy->AwakeAfterLoad(3);
    ASSERT_EQ(2u, copy->GetSceneCount());
    EXPECT_STREQ("Assets/Other.level", copy->GetScenes()[1].c_str());
    EXPECT_STREQ("level1", copy->GetLevelName(1).c_str());
    ASSERT_EQ(1u, copy->GetPreloadedPlugins().size());
    EXPECT_STREQ("libBurn", copy->GetPreloadedPlugins()[0].c_str());
    EXPECT_STREQ("5.3.5p8", copy->GetVersion().c_str());
    EXPECT_EQ(0x0535A008u, copy->GetNumericVersion());
    EXPECT_STREQ("token", copy->GetAuthToken().c_str());
    EXPECT_FALSE(copy->IsDebugBuild());
    EXPECT_FALSE(copy->HasShadows());
    EXPECT_TRUE(copy->HasSoftShadows());
    EXPECT_EQ((SettingsVector<int32_t>{16, 8}), copy->GetGraphicsAPIs());
    EXPECT_EQ(Hash128(1, 2), copy->GetRuntimeClassHash(142));
    EXPECT_EQ(Hash128(8, 8), copy->GetScriptHash(Hash128(1, 7)));
    EXPECT_EQ(bytes.size(), WriteFields(*copy).size());
}

TEST_F(BuildSettingsTest, TypeTreeDescribesTheStoredLayout)
{
    BuildSettings* settings = Make<BuildSettings>();
    TypeTree tree;
    BuildObjectTypeTree(*settings, tree, 0);
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    EXPECT_STREQ("BuildSettings", tree.Root().Type());
    const struct
    {
        const char* path;
        const char* type;
    } nodes[] = {
        {"scenes", "vector"},
        {"scenes.Array.data", "string"},
        {"preloadedPlugins.Array.data", "string"},
        {"hasClusterRendering", "bool"},
        {"m_Version", "string"},
        {"m_AuthToken", "string"},
        {"runtimeClassHashes", "map"},
        {"runtimeClassHashes.Array.data", "pair"},
        {"runtimeClassHashes.Array.data.first", "int"},
        {"runtimeClassHashes.Array.data.second", "Hash128"},
        {"runtimeClassHashes.Array.data.second.bytes[15]", "UInt8"},
        {"scriptHashes.Array.data.first", "Hash128"},
        {"m_GraphicsAPIs", "vector"},
        {"m_GraphicsAPIs.Array.data", "int"},
    };
    for (const auto& node : nodes)
    {
        TypeTreeIterator found = FindByPath(tree.Root(), node.path);
        ASSERT_FALSE(found.IsNull()) << node.path;
        EXPECT_STREQ(node.type, found.Type()) << node.path;
    }
    EXPECT_EQ(4, FindByPath(tree.Root(), "m_GraphicsAPIs.Array.data").GetNode().m_ByteSize);
}

TEST_F(BuildSettingsTest, OlderLayoutWithoutAuthTokenReadsTheRest)
{
    BuildSettingsWithoutAuthToken stored;
    stored.scenes.resize(2);
    stored.scenes[0].text = "Assets/Scenes/Main.level";
    stored.scenes[1].text = "Assets/Two.level";
    stored.flags[11] = true; // isDebugBuild
    stored.flags[6] = false; // hasShadows
    stored.flags[0] = true;  // a reserved flag under another name: not ours to read
    stored.version = "2.6.1f3";
    stored.classHashes = {{28, Hash128(3, 4)}};
    stored.apis = {11};
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BuildStored(stored, "BuildSettings", 1, tree, bytes);

    BuildSettings* settings = Make<BuildSettings>();
    ReadFieldsWithTree(*settings, tree, bytes);
    settings->AwakeAfterLoad(3);
    EXPECT_EQ(0, settings->FindSceneIndex("main"));
    EXPECT_EQ(1, settings->FindSceneIndex("two"));
    EXPECT_STREQ("level1", settings->GetLevelName(1).c_str());
    EXPECT_TRUE(settings->GetAuthToken().empty());
    EXPECT_TRUE(settings->IsDebugBuild());
    EXPECT_FALSE(settings->HasShadows());
    EXPECT_STREQ("2.6.1f3", settings->GetVersion().c_str());
    EXPECT_EQ(VersionStringToNumber("2.6.1f3"), settings->GetNumericVersion());
    EXPECT_EQ(Hash128(3, 4), settings->GetRuntimeClassHash(28));
    EXPECT_EQ((SettingsVector<int32_t>{11}), settings->GetGraphicsAPIs());
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

TEST_F(BuildSettingsTest, RefusesCountsTheDataCannotHold)
{
    BuildSettings* source = Make<BuildSettings>();
    FillAll(*source);
    const dynamic_array<uint8_t> good = WriteFields(*source);
    // Offsets of the counts of scenes and of the class-hash table.
    const size_t classHashCountAt = 4 + 28 + 24 + 4 + 12 + 16 + 4 + 8 + 4 + 8;
    int32_t storedCount = 0;
    std::memcpy(&storedCount, good.data() + classHashCountAt, 4);
    ASSERT_EQ(2, storedCount);

    for (size_t at : {size_t(0), classHashCountAt})
    {
        for (int32_t badCount : {-1, 1000, 0x7FFFFFFF})
        {
            dynamic_array<uint8_t> bytes = good;
            std::memcpy(bytes.data() + at, &badCount, 4);
            BuildSettings* copy = Make<BuildSettings>();
            Logged().clear();
            EXPECT_FALSE(ReadFields(*copy, bytes)) << at << " " << badCount;
            EXPECT_FALSE(Logged().empty());
            // Nothing was made of the count: the lists are no longer than the data.
            EXPECT_LE(copy->GetSceneCount(), 2u);
            EXPECT_LE(copy->GetRuntimeClassHashes().size(), 2u);
        }
    }
}

TEST_F(BuildSettingsTest, ReadSortsTablesStoredOutOfOrder)
{
    BuildSettingsWithoutAuthToken stored;
    // Written in descending order, with a duplicate key: lookups must still find them.
    stored.classHashes.assign({{200, Hash128(2, 0)}, {100, Hash128(1, 0)}, {100, Hash128(9, 9)}, {50, Hash128(5, 0)}});
    stored.version = "1.0.0";
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BuildStored(stored, "BuildSettings", 2, tree, bytes);
    BuildSettings* settings = Make<BuildSettings>();
    ReadFieldsWithTree(*settings, tree, bytes);
    EXPECT_EQ(Hash128(5, 0), settings->GetRuntimeClassHash(50));
    EXPECT_EQ(Hash128(1, 0), settings->GetRuntimeClassHash(100));
    EXPECT_EQ(Hash128(2, 0), settings->GetRuntimeClassHash(200));
    EXPECT_EQ(3u, settings->GetRuntimeClassHashes().size());
}

TEST_F(BuildSettingsTest, ReachedThroughItsManagerSlot)
{
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
    BuildSettings* settings = Make<BuildSettings>();
    SetGameManager(kBuildSettingsManagerSlot, settings);
    EXPECT_EQ(settings, GetBuildSettingsPtr());
    EXPECT_EQ(settings, &GetBuildSettings());
}
