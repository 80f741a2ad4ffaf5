/*
 * Drives a real TagManager, installed in the game manager slot, through lookups, reading and
 * writing of TagManagerData. The fixture builds and tears down the object model around each test
 * and captures log messages, so tests can check what was reported as well as what was returned. A
 * last test covers the StringsEqual helper without the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"

namespace
{
std::vector<std::string>& TagLogged()
{
    static std::vector<std::string> logged;
    return logged;
}

void TagCapture(const char* message, const char*, LogType, bool)
{
    TagLogged().push_back(message);
}

void RegisterTagManagerClass()
{
    RegisterClass<TagManager>();
}

class TagManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(TagManager::kClassID, &RegisterTagManagerClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        manager = static_cast<TagManager*>(CreateObjectOfClass(TagManager::kClassID, 0, kMemBaseObject,
                                                               kCreateObjectDefault));
        SetGameManager(kTagManagerSlot, manager);
        // The captured list is a function static that outlives a single test, so it is emptied
        // here. The handler is attached afterwards, which keeps messages from the setup itself out
        // of the assertions.
        TagLogged().clear();
        RegisterLogHandler(&TagCapture);
    }

    void TearDown() override
    {
        UnregisterLogHandler(&TagCapture);
        // The slot is emptied before the manager is destroyed, so that it does not hold a pointer
        // to a dead object.
        SetGameManager(kTagManagerSlot, nullptr);
        DestroyObject(manager);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    static dynamic_array<EngineString> Strings(std::initializer_list<const char*> items)
    {
        dynamic_array<EngineString> out;
        for (const char* item : items)
            out.push_back(EngineString(item));
        return out;
    }

    TagManager* manager = nullptr;
};
} // namespace

TEST_F(TagManagerTest, BuiltInTagsAndLayers)
{
    ASSERT_EQ(manager, GetTagManager());
    EXPECT_EQ(6, manager->StringToTag("Player"));
    EXPECT_EQ(7, manager->StringToTag("GameController"));
    EXPECT_EQ(-1, manager->StringToTag("Nope"));
    EXPECT_TRUE(manager->TagToString(4).empty());
    EXPECT_STREQ("MainCamera", manager->TagToString(5).c_str());
    EXPECT_STREQ("Ignore Raycast", manager->LayerToString(2).c_str());
    for (uint32_t unnamed : {3u, 6u, 7u})
        EXPECT_TRUE(manager->LayerToString(unnamed).empty());
    EXPECT_TRUE(TagLogged().empty());
    EXPECT_TRUE(manager->LayerToString(32).empty());
    // Index 32 is one past the last layer and logs one message, while valid layers without a name,
    // such as 3, return empty text silently.
    EXPECT_EQ((std::vector<std::string>{"Layer index out of bounds"}), TagLogged());
}

TEST_F(TagManagerTest, ReadingUserTagsLayersAndSortingLayers)
{
    TagManagerData data;
    // The empty entry uses up no ID: A gets 20000, B gets 20001 and Player gets 20002.
    data.tags = Strings({"A", "", "B", "Player"});
    // Together with the loop below this makes 40 entries, more than the 32 layers. Entry 2 tries
    // to rename a built-in layer and is ignored; entry 8 is taken.
    data.layers = Strings({"x", "x", "Renamed", "x", "x", "x", "x", "x", "Eight"});
    for (int i = 0; i < 31; ++i)
        data.layers.push_back(EngineString("extra"));
    SortingLayerEntry a, def, b;
    a.name = "A";
    a.uniqueID = 7;
    def.name = "Default";
    b.name = "B";
    b.uniqueID = 9;
    data.sortingLayers.push_back(a);
    data.sortingLayers.push_back(def);
    data.sortingLayers.push_back(b);
    manager->ReadFrom(data);

    EXPECT_EQ(20000, manager->StringToTag("A"));
    EXPECT_EQ(20001, manager->StringToTag("B"));
    // A user tag named like a built-in keeps the built-in ID; the name map still gains it.
    EXPECT_EQ(6, manager->StringToTag("Player"));
    EXPECT_STREQ("Player", manager->TagToString(20002).c_str());
    EXPECT_STREQ("Ignore Raycast", manager->LayerToString(2).c_str());
    EXPECT_STREQ("Eight", manager->LayerToString(8).c_str());
    // A sorting layer's value is its position relative to Default. Default sits at position 1
    // here, so A gives 0 - 1 = -1 and B gives 2 - 1 = 1. An unknown ID gives 0 just like Default,
    // so only IsSortingLayerUniqueIDValid tells the two apart.
    EXPECT_EQ(-1, manager->SortingLayerValueFromUniqueID(7));
    EXPECT_EQ(0, manager->SortingLayerValueFromUniqueID(0));
    EXPECT_EQ(1, manager->SortingLayerValueFromUniqueID(9));
    EXPECT_EQ(0, manager->SortingLayerValueFromUniqueID(12345));
    EXPECT_FALSE(manager->IsSortingLayerUniqueIDValid(12345));
    ASSERT_FALSE(TagLogged().empty());
    EXPECT_EQ("Default GameObject Tag: Player already registered", TagLogged()[0]);
    // Layers 9..31 named "extra" repeat a name: reported, each layer still named.
    EXPECT_EQ("Default GameObject BitMask: extra already registered", TagLogged().back());
    EXPECT_STREQ("extra", manager->LayerToString(31).c_str());
}

TEST_F(TagManagerTest, OlderVersionAndMissingDefaultSortingLayer)
{
    TagManagerData data;
    // With this version the layer names are taken from the separate layer fields. Field 3 lies
    // among the built-in layers and has no effect, while field 12 names a user layer.
    data.version = 1;
    data.hasLayerField[3] = true;
    data.layerFields[3] = "Ignored";
    data.hasLayerField[12] = true;
    data.layerFields[12] = "Twelve";
    SortingLayerEntry front;
    front.name = "Front";
    front.uniqueID = 3;
    data.sortingLayers.push_back(front);
    manager->ReadFrom(data);
    EXPECT_TRUE(manager->LayerToString(3).empty());
    EXPECT_STREQ("Twelve", manager->LayerToString(12).c_str());
    // The data lists only Front, so a Default entry is added before it and Front ends up with
    // value 1 - 0 = 1.
    ASSERT_EQ(2u, manager->GetSortingLayers().size());
    EXPECT_STREQ("Default", manager->GetSortingLayers()[0].name.c_str());
    EXPECT_EQ(0, manager->GetDefaultSortingLayerIndex());
    EXPECT_EQ(1, manager->SortingLayerValueFromUniqueID(3));
}

TEST_F(TagManagerTest, WritingKeepsOnlyUserTagsUpTo30000)
{
    manager->RegisterTag(20000, "Low");
    manager->RegisterTag(30001, "High");
    TagManagerData data;
    manager->WriteTo(data);
    // The built-in tags are left out as well as 30001, so 20000 is the one tag written.
    ASSERT_EQ(1u, data.tags.size());
    EXPECT_STREQ("Low", data.tags[0].c_str());
    ASSERT_EQ(32u, data.layers.size());
    EXPECT_STREQ("UI", data.layers[5].c_str());
}

TEST(NamedObjectTest, StringsEqualStopsAtEmbeddedNul)
{
    // Both lengths are 4, but the comparison ends at the NUL after "ab", so the differing last
    // characters do not count.
    EXPECT_TRUE(StringsEqual("ab\0x", 4, "ab\0y", 4));
    EXPECT_FALSE(StringsEqual("ab", 2, "abc", 3));
    EXPECT_FALSE(StringsEqual("ab", 2, "ac", 2));
}
