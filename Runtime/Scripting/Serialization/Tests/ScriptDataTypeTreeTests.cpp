// Type trees of script data: the nodes each field kind adds, their sizes, versions and
// flags, arrays described by one element, and the script component's tree with its
// script's nodes after its own.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptDataTestSupport.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"

namespace script_data_test
{
namespace
{
// The tests look at the tree in two ways: one small class is compared whole against a tree built
// by hand, and the large one is probed path by path.
class ScriptDataTypeTreeTest : public ScriptDataTest
{
protected:
    // The tree of the instance's script fields under a root named after its class.
    static void BuildScriptTree(ScriptingObjectRef instance, TypeTree& tree)
    {
        // The order matters: what is transferred between BeginTransfer and EndTransfer becomes
        // children of the root, so the script's fields have to go in between.
        TypeTreeBuildTransfer transfer(tree, 0);
        transfer.BeginTransfer("Base", ScriptingClassGetName(ScriptingObjectGetClass(instance)), nullptr, 0);
        TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), nullptr);
        transfer.EndTransfer();
    }
};

// Appends a child node the way a stored tree holds it.
TypeTreeIterator AddNode(TypeTree& tree, TypeTreeIterator parent, const char* name, const char* type, int32_t size,
                         uint32_t metaFlags, bool isArray = false)
{
    TypeTreeIterator node = tree.AddChildNode(parent);
    tree.SetName(node, name);
    tree.SetType(node, type);
    // The version is not set here, so a node keeps the one AddChildNode gave it. That suits only
    // types whose version is the default.
    TypeTreeNode& fields = tree.GetNode(node);
    fields.m_ByteSize = size;
    fields.m_MetaFlag = metaFlags;
    fields.m_IsArray = isArray ? 1 : 0;
    return node;
}
} // namespace

TEST_F(ScriptDataTypeTreeTest, ANestedClassNodeByNode)
{
    // ZooItem: int id, string name.
    TypeTree expected(kMemTypeTree);
    TypeTreeIterator root = expected.Root();
    expected.SetName(root, "Base");
    expected.SetType(root, "ZooItem");
    // -1 means the size depends on the data. The string inside makes the whole class variable,
    // though its id takes a fixed 4 bytes.
    expected.GetNode(root).m_ByteSize = -1;
    expected.GetNode(root).m_MetaFlag = kMetaChildAligns;
    AddNode(expected, root, "id", "int", 4, 0x800);
    // The padding itself follows the characters, so kMetaAlignAfter sits on the Array node below,
    // while the string and the root only carry the mark that something inside them aligns.
    TypeTreeIterator name = AddNode(expected, root, "name", "string", -1, 0x800 | kMetaChildAligns);
    TypeTreeIterator characters = AddNode(expected, name, "Array", "Array", -1, 0x801 | kMetaAlignAfter, true);
    AddNode(expected, characters, "size", "int", 4, 0x801);
    // One node stands for every character, so the tree is the same for any length of string.
    AddNode(expected, characters, "data", "char", 1, 0x801);

    TypeTree built(kMemTypeTree);
    BuildScriptTree(aot::New<Game::ZooItem>(), built);
    EXPECT_TRUE(TypeTreesEqual(expected, built));
    // The root, id, name, Array, size and data.
    EXPECT_EQ(6u, built.GetNodeCount());
}

TEST_F(ScriptDataTypeTreeTest, EveryFieldKindOfTheZoo)
{
    TypeTree tree(kMemTypeTree);
    Game::Zoo* zoo = aot::New<Game::Zoo>();
    BuildScriptTree(zoo, tree);
    // Paths run from the root's children downwards, with a dot between names. An array of a script
    // class carries that class's name on the field and "Generic Mono" on its element, as the rows
    // for items show; an array of ints is a plain "vector".
    const struct
    {
        const char* path;
        const char* type;
        // For example, a point is a 2-byte x and a 4-byte y, which makes 6 even though x is
        // padded. -1 stands for a size that depends on the data.
        int32_t size;       // of the values, padding not counted
        // A mask, not the full value: further bits on the node pass unnoticed, and a row with 0
        // checks no flags at all.
        uint32_t metaFlags; // all of these must be set
        // Tells apart layouts that share a type name: ColorRGBA is 16 bytes in version 1 and 4
        // bytes in version 2.
        int16_t version;
    } cases[] = {
        {"baseValue", "int", 4, 0x800, 1},
        {"flag", "UInt8", 1, 0x900 | kMetaAlignAfter, 1},
        {"letter", "UInt16", 2, 0x2000800 | kMetaAlignAfter, 1},
        {"s8", "SInt8", 1, 0x800 | kMetaAlignAfter, 1},
        {"u16", "UInt16", 2, 0x800 | kMetaAlignAfter, 1},
        {"u32", "unsigned int", 4, 0x800, 1},
        {"s64", "SInt64", 8, 0x800, 1},
        {"u64", "UInt64", 8, 0x800, 1},
        {"f64", "double", 8, 0x800, 1},
        {"text", "string", -1, 0x800 | kMetaChildAligns, 1},
        {"text.Array", "Array", -1, kMetaAlignAfter, 1},
        {"v2", "Vector2f", 8, 0x800 | kMetaVectorValue, 1},
        {"v3.z", "float", 4, kMetaVectorValue, 1},
        {"v4", "Vector4f", 16, kMetaVectorValue, 1},
        {"rect", "Rectf", 16, 0x800, 2},
        {"rect.height", "float", 4, 0x800, 1},
        {"rotation", "Quaternionf", 16, kMetaVectorValue, 1},
        {"matrix", "Matrix4x4f", 64, 0x800, 1},
        {"matrix.e31", "float", 4, 0x800, 1},
        {"bounds.m_Extent", "Vector3f", 12, kMetaVectorValue, 1},
        {"color", "ColorRGBA", 16, kMetaVectorValue, 1},
        {"color32", "ColorRGBA", 4, 0x800, 2},
        {"color32.rgba", "unsigned int", 4, kMetaHidden, 1},
        {"mask", "BitField", 4, 0x800, 2},
        {"mask.m_Bits", "unsigned int", 4, kMetaBit22, 1},
        {"intEnum", "int", 4, 0x800, 1},
        {"byteEnum", "UInt8", 1, kMetaAlignAfter, 1},
        {"curve", "AnimationCurve", -1, 0x800, 1},
        {"curve.m_Curve.Array.data", "Keyframe", 16, 0x800, 1},
        {"gradient", "GradientNEW", 66, 0x800, 1},
        {"offsets", "RectOffset", 16, 0x800, 1},
        {"target", "PPtr<$Object>", 12, 0x800, 1},
        {"target.m_PathID", "SInt64", 8, kMetaHidden, 1},
        {"item", "ZooItem", -1, 0x800, 1},
        {"item.name", "string", -1, 0x800, 1},
        {"point", "ZooPoint", 6, 0x800, 1},
        {"point.x", "SInt16", 2, kMetaAlignAfter, 1},
        {"node.value", "int", 4, 0x800, 1},
        {"ints", "vector", -1, 0x800, 1},
        {"ints.Array.data", "int", 4, 0, 1},
        {"bytes", "vector", -1, 0x800 | kMetaAlignAfter, 1},
        {"bytes.Array", "Array", -1, kMetaAlignAfter, 1},
        {"bools", "vector", -1, 0x900 | kMetaAlignAfter, 1},
        {"bools.Array.data", "UInt8", 1, 0, 1},
        {"names.Array.data", "string", -1, 0, 1},
        {"targets.Array.data", "PPtr<$Object>", 12, 0, 1},
        {"matrices.Array.data", "Matrix4x4f", 64, 0, 1},
        {"curves.Array.data", "AnimationCurve", -1, 0, 1},
        {"items", "ZooItem", -1, 0x800, 1},
        {"items.Array.data", "Generic Mono", -1, 0, 1},
        {"items.Array.data.id", "int", 4, 0x800, 1},
        {"points.Array.data.y", "int", 4, 0x800, 1},
        {"intList", "vector", -1, 0x800, 1},
        {"itemList", "ZooItem", -1, 0x800, 1},
        {"kept", "int", 4, 0x800, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        TypeTreeIterator node = FindByPath(tree.Root(), c.path);
        // Fatal, because the lines below dereference the node; the first path that is not found
        // ends the test.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(c.type, node.Type());
        EXPECT_EQ(c.size, node.GetNode().m_ByteSize);
        EXPECT_EQ(c.metaFlags, node.GetNode().m_MetaFlag & c.metaFlags);
        EXPECT_EQ(c.version, node.GetNode().m_Version);
    }
    // Not serialized, unsupported, or never described: no node.
    for (const char* path : {"hidden", "longEnum", "plain", "handler", "anything", "node.next", "notSerialized"})
        EXPECT_TRUE(FindByPath(tree.Root(), path).IsNull()) << path;
    // Padding after the byte array is flagged inside the field too.
    EXPECT_NE(0u, FindByPath(tree.Root(), "bytes").GetNode().m_MetaFlag & kMetaChildAligns);
    // Building gave the null nested objects new ones, as every kind does.
    EXPECT_NE(nullptr, zoo->item);
    // A null array stays null, unlike a nested object: its element can be described without any
    // array to look at.
    EXPECT_EQ(nullptr, zoo->ints);
}

// Goes through BuildObjectTypeTree on a real component, not through the fixture's helper, so the
// component's own fields are in the tree as well.
TEST_F(ScriptDataTypeTreeTest, TheScriptComponentsTreeEndsWithItsScriptsNodes)
{
    MonoBehaviour* behaviour = AddScript(MakeObject("Keeper"), "ZooPrivate");
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*behaviour, tree, 0);
    // Last direct child of the root. Finding the script's field here shows that it follows the
    // component's own, which is the order the data has to be read in.
    TypeTreeIterator last = tree.Root().Children().Last();
    ASSERT_FALSE(last.IsNull());
    EXPECT_STREQ("secret", last.Name());
    EXPECT_STREQ("int", last.Type());
    // One of the component's own fields, to show that the script's nodes were added to them and
    // did not replace them.
    EXPECT_FALSE(FindByPath(tree.Root(), "m_Script").IsNull());

    // A class with only a callback adds nothing.
    TypeTree empty(kMemTypeTree);
    // Only the root is left, hence a count of 1.
    BuildScriptTree(aot::New<Game::ZooEmpty>(), empty);
    EXPECT_EQ(1u, empty.GetNodeCount());
}
} // namespace script_data_test
