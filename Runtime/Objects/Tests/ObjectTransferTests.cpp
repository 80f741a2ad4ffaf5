/*
 * Checks that named objects and the tag manager survive being written and read back, both as a
 * plain stream in the current layout and through a type tree that describes how the data was
 * stored. Each test writes an object or a stand-alone layout to bytes, reads them into another
 * object and compares the visible state. Further cases feed an older layout, impossible element
 * counts and shortened data, after which the manager must still hold its built-in names. The
 * fixture owns the objects it makes and collects log messages in one shared list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

namespace
{
// The list is created on first use and shared by all tests, so the fixture empties it before each
// one.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> logged;
    return logged;
}

void Capture(const char* message, const char*, LogType, bool)
{
    // The text is copied into a string, so the caller's buffer need not outlive the call.
    Logged().push_back(message);
}

// The smallest named asset: nothing but the name.
class NamedThing : public NamedObject
{
    TALVO_OBJECT_CLASS(NamedThing, NamedObject, 301, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    NamedThing(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int32_t m_Count = 0;
};

template <class TransferFunction>
void NamedThing::Transfer(TransferFunction& transfer)
{
    // The base goes first, which puts the name ahead of the count in the stream; the byte offset
    // checked in the first test depends on it.
    Super::Transfer(transfer);
    transfer.Transfer(m_Count, "m_Count");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(NamedThing)

// A name of the "tags" vector as stored: a string padded to 4.
struct StoredName
{
    static const char* GetTypeName() { return "string"; }
    static constexpr bool kMayHoldReferences = false;
    EngineString text;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The characters are followed by padding: "Old" takes 4 bytes of length, 3 of text and 1
        // of padding, 8 in all.
        transfer.TransferSequence(text, kMetaHidden);
        transfer.Align();
    }
};

// The tag manager as version 1 stored it: one string field per layer.
struct TagManagerVersion1
{
    dynamic_array<StoredName> tags{kMemTempAlloc};
    EngineString layers[32];
    // Chooses which layers appear at all. The flags must not change between building the tree and
    // writing the data, or the tree would no longer describe the bytes.
    bool writeLayer[32] = {};
    dynamic_array<SortingLayerEntry> sortingLayers{kMemTempAlloc};

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tags, "tags", kMetaIntegerAsBool);
        for (int i = 0; i < 32; ++i)
        {
            if (!writeLayer[i])
                continue;
            char name[64];
            // The prefix depends on the slot: 3 becomes "Builtin Layer 3" and 12 becomes "User
            // Layer 12". These names are what a reader has to match in the tree.
            std::snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
            transfer.Transfer(layers[i], name);
            // Brings the stream back to a 4-byte boundary: "Three" uses 4 + 5 = 9 bytes and is
            // padded to 12 before the next field.
            transfer.Align();
        }
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

class ObjectTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(TagManager::kClassID, &RegisterClass<TagManager>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(NamedThing::kClassID, &RegisterClass<NamedThing>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        Logged().clear();
        // Installed last, so messages logged while the classes are being set up are not counted
        // against a test.
        RegisterLogHandler(&Capture);
    }

    void TearDown() override
    {
        // Capturing stops before anything is destroyed, and the objects go before the class data
        // and model they depend on.
        UnregisterLogHandler(&Capture);
        for (Object* object : made)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The fixture destroys everything recorded here, so a test must not destroy such an object
        // itself.
        made.push_back(object);
        return object;
    }

    std::vector<Object*> made;
};
} // namespace

TEST_F(ObjectTransferTest, NamesTravelFirstAndReadNamesUseTheStringLabel)
{
    NamedThing* source = Make<NamedThing>();
    source->SetName("Burn Mark");
    source->m_Count = 7;
    dynamic_array<uint8_t> bytes = WriteFields(*source);
    // Length, 9 bytes, 3 of padding, then the subclass's field.
    ASSERT_EQ(4u + 12u + 4u, bytes.size());
    int32_t count = 0;
    // The count starts at 16: 4 bytes of length, then 9 characters padded to 12.
    std::memcpy(&count, bytes.data() + 16, 4);
    EXPECT_EQ(7, count);

    NamedThing* copy = Make<NamedThing>();
    ASSERT_TRUE(ReadFields(*copy, bytes));
    EXPECT_STREQ("Burn Mark", copy->GetName());
    EXPECT_EQ(7, copy->m_Count);

    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    TypeTreeIterator name = tree.Root().Children();
    EXPECT_STREQ("m_Name", name.Name());
    EXPECT_STREQ("string", name.Type());
    EXPECT_NE(0u, name.GetNode().m_MetaFlag & kMetaHidden);

    // A stored layout without the name leaves the current one.
    NamedThing* named = Make<NamedThing>();
    named->SetName("Keep");
    // Describes a layout holding only the count. Since the tree has no name field, reading through
    // it must leave "Keep" alone while still setting the count to 7.
    TypeTree countOnly;
    TypeTreeBuildTransfer build(countOnly, 0);
    build.BeginTransfer("Base", "NamedThing", nullptr, 0);
    build.Transfer(source->m_Count, "m_Count");
    build.EndTransfer();
    dynamic_array<uint8_t> countBytes(kMemTempAlloc);
    countBytes.resize(4);
    std::memcpy(countBytes.data(), &source->m_Count, 4);
    ReadFieldsWithTree(*named, countOnly, countBytes);
    EXPECT_STREQ("Keep", named->GetName());
    EXPECT_EQ(7, named->m_Count);
}

TEST_F(ObjectTransferTest, TagManagerStreamRoundTrip)
{
    TagManager* source = Make<TagManager>();
    TagManagerData data;
    data.tags.push_back(EngineString("A"));
    // The empty tag takes no number of its own: A becomes 20000 and B 20001, not 20002.
    data.tags.push_back(EngineString(""));
    data.tags.push_back(EngineString("B"));
    data.layers.resize(32);
    data.layers[8] = "Eight";
    data.layers[31] = "Last";
    SortingLayerEntry back, def;
    back.name = "Back";
    back.uniqueID = 4;
    def.name = "Default";
    data.sortingLayers.push_back(back);
    data.sortingLayers.push_back(def);
    source->ReadFrom(data);

    dynamic_array<uint8_t> bytes = WriteFields(*source);
    TagManager* copy = Make<TagManager>();
    ASSERT_TRUE(ReadFields(*copy, bytes));
    EXPECT_EQ(20000, copy->StringToTag("A"));
    EXPECT_EQ(20001, copy->StringToTag("B"));
    EXPECT_STREQ("Eight", copy->LayerToString(8).c_str());
    EXPECT_STREQ("Last", copy->LayerToString(31).c_str());
    // Slot 5 was left empty in the data, yet the built-in name is still reported.
    EXPECT_STREQ("UI", copy->LayerToString(5).c_str());
    ASSERT_EQ(2u, copy->GetSortingLayers().size());
    EXPECT_EQ(1, copy->GetDefaultSortingLayerIndex());
    // A sorting value is the distance from the default layer: Back sits at index 0 and the default
    // at index 1, so 0 - 1 gives -1.
    EXPECT_EQ(-1, copy->SortingLayerValueFromUniqueID(4));

    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    EXPECT_STREQ("vector", FindByPath(tree.Root(), "tags").Type());
    EXPECT_STREQ("string", FindByPath(tree.Root(), "layers.Array.data").Type());
    EXPECT_EQ(kMetaIntegerAsBool, FindByPath(tree.Root(), "layers").GetNode().m_MetaFlag & kMetaIntegerAsBool);
    EXPECT_STREQ("SortingLayerEntry", FindByPath(tree.Root(), "m_SortingLayers.Array.data").Type());
    EXPECT_STREQ("unsigned int", FindByPath(tree.Root(), "m_SortingLayers.Array.data.uniqueID").Type());
    // The current layout keeps the layers in one array, so the per-layer field names of version 1
    // must not appear.
    EXPECT_TRUE(FindByPath(tree.Root(), "User Layer 8").IsNull());

    TagManager* fromTree = Make<TagManager>();
    // Reads the same bytes through the tree instead of the fixed layout; both ways must reach the
    // same state.
    ReadFieldsWithTree(*fromTree, tree, bytes);
    EXPECT_EQ(20001, fromTree->StringToTag("B"));
    EXPECT_STREQ("Last", fromTree->LayerToString(31).c_str());
    EXPECT_EQ(-1, fromTree->SortingLayerValueFromUniqueID(4));
}

TEST_F(ObjectTransferTest, TagManagerReadsTheOlderOneFieldPerLayerForm)
{
    TagManagerVersion1 stored;
    stored.tags.resize(1);
    stored.tags[0].text = "Old";
    // Built-in names in the data never replace the engine's.
    stored.writeLayer[0] = true;
    stored.layers[0] = "Renamed Default";
    stored.writeLayer[3] = true;
    stored.layers[3] = "Three";
    stored.writeLayer[12] = true;
    stored.layers[12] = "Twelve";
    stored.writeLayer[31] = true;
    stored.layers[31] = "ThirtyOne";
    SortingLayerEntry front;
    front.name = "Front";
    front.uniqueID = 3;
    stored.sortingLayers.push_back(front);

    TypeTree tree;
    TypeTreeBuildTransfer build(tree, 0);
    build.BeginTransfer("Base", "TagManager", nullptr, 0);
    // Marks the tree as the older form, and the same Transfer method then produces both this tree
    // and the bytes, which keeps them in step.
    build.SetVersion(1);
    stored.Transfer(build);
    build.EndTransfer();
    ASSERT_FALSE(FindByPath(tree.Root(), "User Layer 12").IsNull());

    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    stored.Transfer(write);
    // Writing has to be completed before the bytes are copied out, so that nothing is still held
    // in the cached writer.
    write.GetCachedWriter().CompleteWriting();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.CopyTo(bytes);

    TagManager* manager = Make<TagManager>();
    manager->RegisterLayer(20, "Leftover");
    ReadFieldsWithTree(*manager, tree, bytes);
    EXPECT_EQ(20000, manager->StringToTag("Old"));
    EXPECT_STREQ("Default", manager->LayerToString(0).c_str());
    EXPECT_TRUE(manager->LayerToString(3).empty());
    EXPECT_STREQ("Twelve", manager->LayerToString(12).c_str());
    EXPECT_STREQ("ThirtyOne", manager->LayerToString(31).c_str());
    // A read starts from the defaults: what the manager held before is gone.
    EXPECT_TRUE(manager->LayerToString(20).empty());
    // The data held only Front. A default layer is added ahead of it at index 0, which gives Front
    // the value 1 - 0 = 1.
    ASSERT_EQ(2u, manager->GetSortingLayers().size());
    EXPECT_STREQ("Default", manager->GetSortingLayers()[0].name.c_str());
    EXPECT_EQ(1, manager->SortingLayerValueFromUniqueID(3));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

TEST_F(ObjectTransferTest, TagManagerRefusesCountsTheDataCannotHold)
{
    TagManager* source = Make<TagManager>();
    source->RegisterTag(20000, "Tagged");
    dynamic_array<uint8_t> good = WriteFields(*source);
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);

    // The three counts cover a negative size, one larger than the data holds, and one so large
    // that multiplying it by an element size could overflow 32 bits.
    for (int32_t badCount : {-1, 1000, 0x7FFFFFFF})
    {
        dynamic_array<uint8_t> bytes = good;
        // Tags are the first field, so the first four bytes are their element count.
        std::memcpy(bytes.data(), &badCount, 4);

        TagManager* streamed = Make<TagManager>();
        // Emptied for each count, so the message required below must come from this read.
        Logged().clear();
        EXPECT_FALSE(ReadFields(*streamed, bytes)) << badCount;
        EXPECT_FALSE(Logged().empty()) << badCount;
        EXPECT_EQ(-1, streamed->StringToTag("Tagged")) << badCount;
        // Still a usable manager: built-ins and the default sorting layer.
        EXPECT_EQ(6, streamed->StringToTag("Player"));
        EXPECT_EQ(0, streamed->SortingLayerValueFromUniqueID(0));
        EXPECT_FALSE(streamed->GetSortingLayers().empty());

        TagManager* fromTree = Make<TagManager>();
        // This path is judged by the resulting state alone: the tag must be missing and the
        // built-in names and sorting layers still present.
        ReadFieldsWithTree(*fromTree, tree, bytes);
        EXPECT_EQ(-1, fromTree->StringToTag("Tagged")) << badCount;
        EXPECT_STREQ("UI", fromTree->LayerToString(5).c_str());
        EXPECT_FALSE(fromTree->GetSortingLayers().empty());
    }

    // Cut short inside the layer names.
    dynamic_array<uint8_t> bytes = good;
    bytes.resize(bytes.size() / 2);
    TagManager* cut = Make<TagManager>();
    EXPECT_FALSE(ReadFields(*cut, bytes));
    EXPECT_EQ(0, cut->GetDefaultSortingLayerIndex());
    ASSERT_FALSE(cut->GetSortingLayers().empty());
    // Even after a failed read the default index must point at a real entry whose unique ID is 0.
    EXPECT_EQ(0u, cut->GetSortingLayers()[cut->GetDefaultSortingLayerIndex()].uniqueID);
}
