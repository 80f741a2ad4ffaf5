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
    EXPECT_EQ(bytes.size(), 12u + 16u + 16u + 16u + 24u + 4u + 24u);

    Shape read;
    ReadBytes<StreamReadTransfer>(bytes, read);
    EXPECT_EQ(read.position.z, 3);
    EXPECT_EQ(read.rotation.w, -0.5f);
    EXPECT_EQ(read.area.height, 40);
    EXPECT_EQ(read.color.b, 0.75f);
    EXPECT_EQ(read.bounds.m_Extent.y, 2);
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
    ReadWithTree(tree, bytes, fromTree, 0, nullptr, 8);
    ASSERT_EQ(fromTree.outline.size(), 3u);
    EXPECT_EQ(fromTree.outline[1].x, 1);
    EXPECT_EQ(fromTree.bounds.m_Center.x, 1);
}
} // namespace serialize_test
