/*
 * Builds type trees from two small structs and checks the node array they yield, the interning of
 * names, iterator walks, comparison and both stored forms. The blob tests alter a copy of the
 * written bytes, so the layout they assume (an 8-byte header, 24 bytes a node, then text) has to
 * match TypeTree::WriteBlob and ReadBlob. The recursive tests take their input from RecursiveChain
 * or put it together by hand. Describe turns a tree into text, so that whole trees compare as one
 * string.
 */
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

#include <cstring>

namespace serialize_test
{
namespace
{
// Ends in padding, so that the recorded size can be told apart from the padded one.
struct IntAndByte
{
    static const char* GetTypeName() { return "IntAndByte"; }
    int32_t m_Int = 0;
    uint8_t m_Byte = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Align();
    }
};

// Has a version other than 1, two fields of variable length, a flagged field and a reference.
// Field order matters, as tests address nodes by number and expect m_Target last.
struct Named
{
    static const char* GetTypeName() { return "Named"; }
    EngineString m_Name;
    dynamic_array<float> m_Weights;
    PPtr<Object> m_Target;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Weights, "m_Weights", kMetaNoIndexWhenAsked);
        transfer.Transfer(m_Target, "m_Target");
    }
};

// Prints resolved names rather than their offsets, so trees whose string buffers are filled
// differently can still give the same text.
std::string Describe(const TypeTree& tree)
{
    std::string out;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        const TypeTreeNode& node = it.GetNode();
        char line[256];
        std::snprintf(line, sizeof(line), "%*s%s %s size=%d v=%d array=%d index=%d flags=0x%x\n", node.m_Level * 2, "",
                      it.Type(), it.Name(), node.m_ByteSize, node.m_Version, node.m_IsArray, node.m_Index,
                      node.m_MetaFlag);
        out += line;
    }
    return out;
}
} // namespace

TEST(CommonStringTest, OffsetsAndLookup)
{
    // Stored trees refer to these names by number, so the positions are fixed. Each text takes its
    // length plus a terminator: 26 characters from 1015, plus one, give 1042 for the empty string.
    const struct
    {
        const char* text;
        uint32_t offset;
    } cases[] = {{"AABB", 0},     {"Array", 49},         {"Base", 55},   {"char", 81},   {"data", 106},
                 {"int", 222},    {"size", 795},         {"SInt64", 814}, {"string", 840}, {"TypelessData", 894},
                 {"UInt8", 928},  {"unsigned int", 934}, {"vector", 981}, {"m_ScriptingClassIdentifier", 1015},
                 {"", 1042}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const char* found = FindCommonString(c.text);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(found - GetCommonStringTable()), c.offset);
        // With and without the index.
        EXPECT_EQ(FindCommonString(nullptr, c.text), found);
        // A pointer into the block is returned as it is.
        EXPECT_EQ(FindCommonString(found), found);
    }
    EXPECT_EQ(FindCommonString("m_FileID"), nullptr);
    // The lookup is case-sensitive: "int" is listed, "Int" is not.
    EXPECT_EQ(FindCommonString("Int"), nullptr);
    EXPECT_EQ(CommonStringHash(""), 0u);
    EXPECT_EQ(CommonStringHash("A"), 0x41u);
}

TEST(TypeTreeTest, InterningUsesCommonStringsAndDeduplicates)
{
    TypeTree tree;
    uint32_t offset = 0;
    tree.InternString(offset, "int");
    // The top bit marks an offset into the common block, where "int" sits at 222.
    EXPECT_EQ(offset, 0x80000000u + 222u);
    uint32_t first = 0, second = 0, other = 0;
    tree.InternString(first, "m_Custom");
    tree.InternString(other, "m_Other");
    tree.InternString(second, "m_Custom");
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, first);
    // m_Custom takes 8 characters and a terminator, bytes 0 to 8, so the next text starts at 9.
    // "int" took no room in this buffer.
    EXPECT_EQ(other, 9u);
    EXPECT_STREQ(tree.GetString(other), "m_Other");
    // Offsets that lead nowhere read as the empty name.
    EXPECT_STREQ(tree.GetString(1000), "");
    EXPECT_STREQ(tree.GetString(0x80000000u + 5000u), "");
}

TEST(TypeTreeTest, BuildRecordsSizesAlignmentAndIndices)
{
    IntAndByte value;
    TypeTree tree;
    BuildTree(value, tree);
    ASSERT_EQ(tree.GetNodeCount(), 3u);
    // 4 + 1: padding isn't counted in the size. Flags show it instead, on the padded node and on
    // its parent.
    EXPECT_EQ(tree.GetNode(0).m_ByteSize, 5);
    EXPECT_EQ(tree.GetNode(0).m_MetaFlag, static_cast<uint32_t>(kMetaChildAligns));
    EXPECT_EQ(tree.GetNode(2).m_MetaFlag, static_cast<uint32_t>(kMetaAlignAfter));
    EXPECT_STREQ(tree.Root().Name(), "Base");

    Named named;
    // The tree is reused, and nothing of the first struct may remain. With this option m_Weights
    // and its descendants get index -1 and use up no number, so m_Target goes on with 5 after 4.
    // Size -1 marks variable length and spreads up to Base, while m_Target is 4 + 8 = 12.
    BuildTree(named, tree, kTransferNoIndexForFlaggedNodes);
    EXPECT_EQ(Describe(tree), "Named Base size=-1 v=3 array=0 index=0 flags=0x8000\n"
                              "  string m_Name size=-1 v=1 array=0 index=1 flags=0x8000\n"
                              "    Array Array size=-1 v=1 array=1 index=2 flags=0x4001\n"
                              "      int size size=4 v=1 array=0 index=3 flags=0x1\n"
                              "      char data size=1 v=1 array=0 index=4 flags=0x1\n"
                              "  vector m_Weights size=-1 v=1 array=0 index=-1 flags=0x1000\n"
                              "    Array Array size=-1 v=1 array=1 index=-1 flags=0x1000\n"
                              "      int size size=4 v=1 array=0 index=-1 flags=0x1000\n"
                              "      float data size=4 v=1 array=0 index=-1 flags=0x1000\n"
                              "  PPtr<Object> m_Target size=12 v=1 array=0 index=5 flags=0x0\n"
                              "    int m_FileID size=4 v=1 array=0 index=6 flags=0x1\n"
                              "    SInt64 m_PathID size=8 v=1 array=0 index=7 flags=0x1\n");
}

TEST(TypeTreeTest, IteratorsWalkTheFlatArray)
{
    Named named;
    TypeTree tree;
    BuildTree(named, tree);
    TypeTreeIterator root = tree.Root();
    TypeTreeIterator name = root.Children();
    EXPECT_STREQ(name.Name(), "m_Name");
    EXPECT_STREQ(name.Next().Name(), "m_Weights");
    TypeTreeIterator last = name.Last();
    EXPECT_STREQ(last.Name(), "m_Target");
    // The last child has no next even though deeper nodes follow it.
    EXPECT_TRUE(last.Next().IsNull());
    // The node after data in the array is m_Weights at level 1, not 4, so data has no children.
    EXPECT_TRUE(FindByPath(root, "m_Name.Array.data").Children().IsNull());
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_EQ(FindByPath(root, "m_Name.Array").Parent(), name);
    EXPECT_TRUE(root.Next().IsNull());

    EXPECT_STREQ(FindByPath(root, "m_Target.m_PathID").Type(), "SInt64");
    // A path part has to match a whole name, whether it is the last part or not: m_Path and m_Targ
    // are mere prefixes.
    EXPECT_TRUE(FindByPath(root, "m_Target.m_Path").IsNull());
    EXPECT_TRUE(FindByPath(root, "m_Targ.m_PathID").IsNull());
    EXPECT_TRUE(FindByPath(root, "m_Nothing").IsNull());
}

TEST(TypeTreeTest, EqualityComparesLayoutNotIndices)
{
    Named named;
    TypeTree a, b;
    BuildTree(named, a, 0);
    // Only b leaves m_Weights and the nodes below it without an index, which also shifts the
    // numbers after them.
    BuildTree(named, b, kTransferNoIndexForFlaggedNodes);
    EXPECT_TRUE(TypeTreesEqual(a, b));

    // One alignment flag more is another layout.
    b.GetNode(FindByPath(b.Root(), "m_Target").GetIndex()).m_MetaFlag |= kMetaAlignAfter;
    EXPECT_FALSE(TypeTreesEqual(a, b));
    // Starting again from a keeps each change on its own. Node 3 is the size node of m_Name's
    // array.
    b = a;
    b.GetNode(3).m_Version = 2;
    EXPECT_FALSE(TypeTreesEqual(a, b));
    b = a;
    b.GetNode(3).m_IsArray = 1;
    EXPECT_TRUE(TypeTreesEqual(a, b));
}

TEST(TypeTreeTest, BlobFormRoundTripsNativeAndSwapped)
{
    Named named;
    TypeTree tree;
    BuildTree(named, tree);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    tree.WriteBlob(blob);
    blob.push_back(0xEE); // whatever follows the tree stays unread

    TypeTree read;
    const uint8_t* cursor = blob.data();
    ASSERT_TRUE(read.ReadBlob(cursor, blob.data() + blob.size(), false));
    // The cursor has to stop at the 0xEE byte, since a caller reads on from there.
    EXPECT_EQ(cursor, blob.data() + blob.size() - 1);
    EXPECT_EQ(Describe(read), Describe(tree));

    // The same blob as a big-endian writer stores it.
    dynamic_array<uint8_t> swapped(blob);
    auto reverse = [&](size_t at, size_t width) { std::reverse(swapped.begin() + at, swapped.begin() + at + width); };
    reverse(0, 4);
    reverse(4, 4);
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const size_t node = 8 + i * 24;
        // Of a node's 24 bytes, 0 and 1 hold the version and 4 to 23 five 4-byte fields. Bytes 2
        // and 3, the level and the array flag, are single-byte fields and stay as they are, as
        // does the text after the nodes.
        reverse(node, 2);
        for (size_t field = 4; field < 24; field += 4)
            reverse(node + field, 4);
    }
    TypeTree fromSwapped;
    cursor = swapped.data();
    ASSERT_TRUE(fromSwapped.ReadBlob(cursor, swapped.data() + swapped.size(), true));
    EXPECT_EQ(Describe(fromSwapped), Describe(tree));
}

TEST(TypeTreeTest, DamagedBlobsAreRefused)
{
    Named named;
    TypeTree tree;
    BuildTree(named, tree);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    tree.WriteBlob(blob);
    const size_t nodeCount = tree.GetNodeCount();
    // The text starts behind the two header words and the nodes. It mustn't be empty, since the
    // last case overwrites its final terminator.
    const size_t bufferStart = 8 + 24 * nodeCount;
    ASSERT_GT(blob.size(), bufferStart);

    struct Damage
    {
        const char* what;
        size_t at;
        uint32_t value;
        size_t width;
    };
    // 0x0AAAAAAB nodes of 24 bytes need 2^32 + 8 bytes, which 32-bit arithmetic would take for 8.
    // In the node cases 8 + 24 * n is the start of node n, with the level at byte 2, the type at 4
    // and the name at 8. Level 5 in node 2 follows level 1 in node 1, so 2 is the highest allowed
    // there.
    const Damage damages[] = {
        {"node count too large", 0, 0x7FFFFFFF, 4},
        {"node count making 24 x count wrap in 32 bits", 0, 0x0AAAAAAB, 4},
        {"negative node count", 0, 0xFFFFFFFF, 4},
        {"no nodes", 0, 0, 4},
        {"buffer size too large", 4, 0x7FFFFFF0, 4},
        {"negative buffer size", 4, 0x80000000, 4},
        {"local name offset past the buffer", 8 + 24 * 1 + 8, 0x00001000, 4},
        {"common name offset past the table", 8 + 24 * 1 + 4, 0x80000000u + 1043u, 4},
        {"second root", 8 + 24 * 1 + 2, 0, 1},
        {"level jump", 8 + 24 * 2 + 2, 5, 1},
        {"unterminated buffer", 0, 0, 0},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        dynamic_array<uint8_t> bad(blob);
        if (damage.width == 4)
            std::memcpy(bad.data() + damage.at, &damage.value, 4);
        else if (damage.width == 1)
            bad[damage.at] = static_cast<uint8_t>(damage.value);
        else
            bad.back() = 'x';
        TypeTree read;
        const uint8_t* cursor = bad.data();
        LogCapture log;
        EXPECT_FALSE(read.ReadBlob(cursor, bad.data() + bad.size(), false));
        // Failure leaves the caller's cursor where it was.
        EXPECT_EQ(cursor, bad.data());
    }
    // Every truncation fails too.
    for (size_t length = 0; length < blob.size(); ++length)
    {
        TypeTree read;
        const uint8_t* cursor = blob.data();
        EXPECT_FALSE(read.ReadBlob(cursor, blob.data() + length, false)) << length;
    }
}

namespace
{
// A chain of nested nodes, `depth` levels below the root.
dynamic_array<uint8_t> RecursiveChain(int depth, uint32_t childCountOfDeepest = 0)
{
    TypeTree tree;
    tree.SetType(tree.Root(), "Chain");
    tree.SetName(tree.Root(), "Base");
    TypeTreeIterator node = tree.Root();
    for (int i = 0; i < depth; ++i)
    {
        // Each node goes below the one before, so its array index equals its depth.
        node = tree.AddChildNode(node);
        tree.SetType(node, "int");
        tree.SetName(node, "link");
    }
    dynamic_array<uint8_t> out(kMemTempAlloc);
    tree.WriteNodeRecursive(tree.Root(), out);
    // The deepest node is written last and ends with its child count, so that count is the final 4
    // bytes of the stream. No children follow to match the new value.
    if (childCountOfDeepest != 0)
        std::memcpy(out.data() + out.size() - 4, &childCountOfDeepest, 4);
    return out;
}

const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";
} // namespace

TEST(TypeTreeTest, RecursiveFormLimitsDepthAndChildCount)
{
    // The root is at depth 0, so 49 gives 50 nested nodes, the deepest chain accepted. The cases
    // below start with the first one refused.
    for (int depth : {0, 1, 49})
    {
        const dynamic_array<uint8_t> bytes = RecursiveChain(depth);
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        LogCapture log;
        EXPECT_TRUE(tree.ReadNodeRecursive(tree.Root(), cursor, bytes.data() + bytes.size(), 10, false)) << depth;
        EXPECT_EQ(cursor, bytes.data() + bytes.size());
        EXPECT_EQ(tree.GetNodeCount(), static_cast<size_t>(depth) + 1);
        EXPECT_TRUE(log.Messages().empty());
    }
    struct Case
    {
        int depth;
        uint32_t children;
    } failing[] = {{50, 0}, {0, 5001}, {3, 0xFFFFFFFF}};
    for (const Case& c : failing)
    {
        SCOPED_TRACE(c.depth);
        const dynamic_array<uint8_t> bytes = RecursiveChain(c.depth, c.children);
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        LogCapture log;
        EXPECT_FALSE(tree.ReadNodeRecursive(tree.Root(), cursor, bytes.data() + bytes.size(), 10, false));
        // In the child-count cases the missing children alone would fail the read, but without a
        // message, so the log shows that the limit stopped it. Exactly one message also means that
        // outer calls pass a failure up in silence.
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], kHeaderInvalid);
    }
    // Truncated anywhere: fails without reading past the end.
    const dynamic_array<uint8_t> bytes = RecursiveChain(3);
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(tree.ReadNodeRecursive(tree.Root(), cursor, bytes.data() + length, 10, false)) << length;
    }
}

TEST(TypeTreeTest, RecursiveFormVersionsAndOldIntegerNames)
{
    // Format 3: type, name, byte size, is-array, version, child count.
    std::vector<uint8_t> bytes;
    auto text = [&](const char* s) { bytes.insert(bytes.end(), s, s + std::strlen(s) + 1); };
    auto word = [&](int32_t v) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
    };
    text("Old");
    text("Base");
    word(4);
    word(0);
    word(0x10002); // only the low 16 bits are the version
    word(1);
    text("SInt32");
    text("m_Value");
    word(4);
    word(0x100); // only the low byte is the array flag
    word(1);
    word(0);
    TypeTree tree;
    const uint8_t* cursor = bytes.data();
    ASSERT_TRUE(tree.ReadNodeRecursive(tree.Root(), cursor, bytes.data() + bytes.size(), 3, false));
    ASSERT_EQ(tree.GetNodeCount(), 2u);
    EXPECT_EQ(tree.GetNode(0).m_Version, 2);
    // The old name SInt32 is stored as int, at its offset in the common block.
    EXPECT_STREQ(TypeTreeIterator(&tree, 1).Type(), "int");
    EXPECT_EQ(tree.GetNode(1).m_Type, 0x80000000u + 222u);
    EXPECT_EQ(tree.GetNode(1).m_IsArray, 0);
    // Format 3 carries no index, so the default stays.
    EXPECT_EQ(tree.GetNode(1).m_Index, -1);
}
} // namespace serialize_test
