/*
 * Checks that vectors, quaternions, colours, rectangles and boxes keep their values through a
 * memory stream and get the expected type tree nodes. Shape and Pose list their fields once in a
 * Transfer template, and WriteBytes, ReadBytes, BuildTree and ReadWithTree run that one list as
 * writer, reader, tree builder and tree-driven reader. The stream holds values without names, so
 * the order of the calls in Transfer is the layout. The tests write a filled value, read it into a
 * second one and compare single members, often a late one of its type, where a wrong size or
 * offset would show.
 */
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace serialize_test
{
namespace
{
struct Shape
{
    static const char* GetTypeName() { return "Shape"; }
    Vector3f position;
    Quaternionf rotation;
    Rectf area;
    ColorRGBAf color;
    AABB bounds;
    std::vector<Vector2f> outline;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(area, "area");
        transfer.Transfer(color, "color");
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(outline, "outline");
    }
};
} // namespace

TEST(MathTypesTest, RoundTripAndTypeTree)
{
    Shape shape;
    shape.position = Vector3f(1, 2, 3);
    shape.rotation = Quaternionf(0.5f, -0.5f, 0.5f, -0.5f);
    shape.area = Rectf(1, 2, 30, 40);
    shape.color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1);
    shape.bounds = AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    shape.outline = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)};
    const Bytes bytes = WriteBytes(shape);
    // There is no padding between the parts: 12 bytes for three floats, three times 16 for four
    // floats, 24 for the two vectors of the box, then a 4-byte element count and 3 * 8 bytes of
    // outline, 112 in all.
    EXPECT_EQ(bytes.size(), 12u + 16u + 16u + 16u + 24u + 4u + 24u);

    Shape read;
    ReadBytes<StreamReadTransfer>(bytes, read);
    EXPECT_EQ(read.position.z, 3);
    EXPECT_EQ(read.rotation.w, -0.5f);
    EXPECT_EQ(read.area.height, 40);
    EXPECT_EQ(read.color.b, 0.75f);
    EXPECT_EQ(read.bounds.m_Extent.y, 2);
    // ASSERT leaves the test on a wrong size, because the index in the next check would run past a
    // shorter array.
    ASSERT_EQ(read.outline.size(), 3u);
    EXPECT_EQ(read.outline[2].y, 1);

    TypeTree tree;
    BuildTree(shape, tree);
    EXPECT_STREQ(FindByPath(tree.Root(), "position").Type(), "Vector3f");
    EXPECT_EQ(FindByPath(tree.Root(), "position").GetNode().m_ByteSize, 12);
    EXPECT_STREQ(FindByPath(tree.Root(), "color").Type(), "ColorRGBA");
    EXPECT_EQ(FindByPath(tree.Root(), "bounds").GetNode().m_ByteSize, 24);
    EXPECT_STREQ(FindByPath(tree.Root(), "bounds.m_Extent.z").Type(), "float");

    // Fixed-size elements are read by computed position against the stored tree.
    Shape fromTree;
    // Blocks of 8 bytes are smaller than a Vector3f, so single fields have to be put together
    // across block borders.
    ReadWithTree(tree, bytes, fromTree, 0, nullptr, 8);
    ASSERT_EQ(fromTree.outline.size(), 3u);
    EXPECT_EQ(fromTree.outline[1].x, 1);
    EXPECT_EQ(fromTree.bounds.m_Center.x, 1);
}

namespace
{
// The members start with non-zero values, which makes a default Pose useful as data to write. A
// Pose that is read into must have the members under test cleared first.
struct Pose
{
    static const char* GetTypeName() { return "Pose"; }
    Vector2f pivot{1, 2};
    Vector3f position{3, 4, 5};
    Vector4f tiling{6, 7, 8, 9};
    Quaternionf rotation{0.5f, -0.5f, 0.5f, -0.5f};
    ColorRGBAf tint{0.25f, 0.5f, 0.75f, 1};
    Rectf area{1, 2, 30, 40};
    AABB bounds{Vector3f(1, 1, 1), Vector3f(2, 2, 2)};
    std::vector<Vector3f> path = std::vector<Vector3f>(1, Vector3f(1, 2, 3));
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pivot, "pivot");
        transfer.Transfer(position, "position");
        transfer.Transfer(tiling, "tiling");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(tint, "tint");
        transfer.Transfer(area, "area");
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(path, "path");
    }
};
} // namespace

// Float vectors, quaternions and float colours carry kMetaVectorValue on the node that
// holds the value, wherever it sits; rectangles and boxes do not, their vectors do.
TEST(MathTypesTest, VectorAndColourNodesCarryTheVectorValueFlag)
{
    Pose pose;
    TypeTree tree;
    BuildTree(pose, tree);
    // Paths go from field to part: path.Array.size is the element count and path.Array.data stands
    // for an element. A part follows its parent here, so position.z is flagged like its vector and
    // area.x is plain like its rectangle.
    const struct
    {
        const char* path;
        bool flagged;
    } cases[] = {
        {"pivot", true},          {"position", true},         {"position.z", true},       {"tiling", true},
        {"rotation", true},       {"tint", true},             {"tint.a", true},           {"area", false},
        {"area.x", false},        {"bounds", false},          {"bounds.m_Center", true},  {"bounds.m_Extent", true},
        {"path.Array.data", true}, {"path.Array.size", false},
    };
    for (const auto& c : cases)
    {
        const TypeTreeIterator node = FindByPath(tree.Root(), c.path);
        // Checked before GetNode is used, so that a path that is not in the tree fails with its
        // name.
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_EQ((node.GetNode().m_MetaFlag & kMetaVectorValue) != 0, c.flagged) << c.path;
    }
}

// Trees stored before the flag existed compare equal to the current ones (the bit is
// not part of the layout), so their data still takes the stream reader; read against
// such a tree it gives the same values.
TEST(MathTypesTest, TreesStoredWithoutTheVectorValueFlagStillRead)
{
    Pose pose;
    pose.position = Vector3f(-1, -2, -3);
    pose.tint = ColorRGBAf(1, 0, 0, 0.5f);
    const Bytes bytes = WriteBytes(pose);
    TypeTree current;
    BuildTree(pose, current);
    TypeTree old;
    BuildTree(pose, old);
    // Both trees come from the same pose, so clearing this bit in one of them makes it their sole
    // difference, and TypeTreesEqual has to ignore it.
    for (uint32_t i = 0; i < old.GetNodeCount(); ++i)
        old.GetNode(i).m_MetaFlag &= ~uint32_t(kMetaVectorValue);
    EXPECT_TRUE(TypeTreesEqual(old, current));

    Pose read;
    // Cleared so that the -2 and 0.5 checked below must come from the stream.
    read.position = Vector3f(0, 0, 0);
    read.tint = ColorRGBAf(0, 0, 0, 0);
    ReadWithTree(old, bytes, read, 0, nullptr, 8);
    EXPECT_EQ(read.position.y, -2);
    EXPECT_EQ(read.tint.a, 0.5f);
    ASSERT_EQ(read.path.size(), 1u);
    EXPECT_EQ(read.path[0].z, 3);
}
} // namespace serialize_test
