/*
 * Checks how a Gradient is stored and read back. Most tests write one to native bytes and pass
 * them through every entry of kReadKinds, which covers the plain stream and the type tree in both
 * byte orders; the swapped kinds first convert the bytes with SwapTimes. The others check the
 * tree's description of the gradient and a read from an older layout without alpha times. Because
 * reading also repairs key counts, a round trip gives back an equal gradient only when its counts
 * were in range.
 */
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

#include <cstring>
#include <random>

namespace serialize_test
{
namespace
{
// A gradient with every key and time distinct, so a misplaced field shows.
Gradient DistinctGradient()
{
    Gradient g;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        g.m_Keys[i] = ColorRGBA32(static_cast<uint8_t>(10 + i), static_cast<uint8_t>(20 + i),
                                  static_cast<uint8_t>(30 + i), static_cast<uint8_t>(40 + i));
        // The two bytes of each time differ, as in 0x0102, 0x1102 and so on to 0x7102, so a
        // missing or doubled byte swap shows. The alpha times end in 0x04 to tell them from colour
        // times.
        g.m_ColorTimes[i] = static_cast<uint16_t>(0x0102 + i * 0x1000);
        g.m_AlphaTimes[i] = static_cast<uint16_t>(0x0304 + i * 0x1000);
    }
    // Both counts lie between 2 and 8, so the repair leaves them alone, and they differ so that
    // exchanging them would show.
    g.m_NumColorKeys = 5;
    g.m_NumAlphaKeys = 3;
    return g;
}

// The stream of the other byte order: each 16-bit time reversed, the colour bytes as they are.
Bytes SwapTimes(Bytes bytes)
{
    // Bytes 0 to 31 are eight four-byte colours, 32 to 63 the sixteen times, and the counts after
    // them are single bytes. The second condition is for streams cut short: with 41 bytes, byte 40
    // has no partner and stays as it is.
    for (size_t i = 32; i < 64 && i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// The layout an older writer produced: no alpha times, no alpha count.
struct OlderGradient
{
    // The same type name as in the tree of a current Gradient, so the two layouts differ in their
    // fields only.
    static const char* GetTypeName() { return "GradientNEW"; }
    static constexpr bool kMayHoldReferences = false;
    ColorRGBA32 keys[Gradient::kMaxKeys];
    uint16_t colorTimes[Gradient::kMaxKeys] = {};
    uint8_t colorCount = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A read through the stored tree finds fields by name, so these must equal the names
        // Gradient uses.
        static const char* const kKeys[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kTimes[] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                             "ctime4", "ctime5", "ctime6", "ctime7"};
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(keys[i], kKeys[i]);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(colorTimes[i], kTimes[i]);
        // The stream is 32 + 16 + 1 = 49 bytes, which Align brings to 52.
        transfer.Transfer(colorCount, "m_NumColorKeys");
        transfer.Align();
    }
};

struct ReadKind
{
    const char* name;
    // Reads the native stream bytes of a gradient into g with this kind.
    void (*read)(const Bytes& native, Gradient& g);
};

const ReadKind kReadKinds[] = {
    {"stream", [](const Bytes& native, Gradient& g) { ReadBytes<StreamReadTransfer>(native, g); }},
    {"swapped stream", [](const Bytes& native, Gradient& g) { ReadBytes<SwappedStreamReadTransfer>(SwapTimes(native), g); }},
    {"type tree",
     [](const Bytes& native, Gradient& g)
     {
         // Only lends its layout to the tree. The values come from the native bytes.
         Gradient shape;
         TypeTree tree;
         BuildTree(shape, tree);
         ReadWithTree(tree, native, g);
     }},
    {"swapped type tree",
     [](const Bytes& native, Gradient& g)
     {
         Gradient shape;
         TypeTree tree;
         BuildTree(shape, tree);
         // Only the object's bytes are swapped. The tree was built in memory in native order, and
         // the flag tells the read to reverse the data.
         ReadWithTree(tree, SwapTimes(native), g, kTransferSwapByteOrder);
     }},
};
} // namespace

TEST(GradientTransferTest, StreamLayoutAndRoundTripInEveryReadKind)
{
    Gradient g = DistinctGradient();
    const Bytes bytes = WriteBytes(g);
    // Eight colours of 4 bytes, sixteen times of 2 and two counts of 1 give 32 + 32 + 2 = 66.
    ASSERT_EQ(bytes.size(), 68u) << "66 bytes and padding to 4";
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 20);
    EXPECT_EQ(bytes[2], 30);
    EXPECT_EQ(bytes[3], 40) << "key0 as r, g, b, a";
    EXPECT_EQ(bytes[32], 0x02);
    EXPECT_EQ(bytes[33], 0x01) << "ctime0, little-endian";
    EXPECT_EQ(bytes[48], 0x04) << "atime0";
    EXPECT_EQ(bytes[64], 5);
    EXPECT_EQ(bytes[65], 3);
    EXPECT_EQ(bytes[66], 0);
    EXPECT_EQ(bytes[67], 0);

    for (const ReadKind& kind : kReadKinds)
    {
        // Starts from the defaults for each kind, so a field that is not read cannot match by way
        // of an earlier pass.
        Gradient read;
        kind.read(bytes, read);
        EXPECT_EQ(read, g) << kind.name;
    }
}

TEST(GradientTransferTest, TypeTreeDescribesTheStoredForm)
{
    Gradient g;
    TypeTree tree;
    BuildTree(g, tree);
    EXPECT_STREQ(tree.Root().Type(), "GradientNEW");
    const TypeTreeIterator key = FindByPath(tree.Root(), "key7");
    ASSERT_FALSE(key.IsNull());
    EXPECT_STREQ(key.Type(), "ColorRGBA");
    EXPECT_EQ(key.GetNode().m_Version, 2);
    // Masked, so that other flags on the node do not matter here.
    EXPECT_EQ(key.GetNode().m_MetaFlag & kMetaHidden, kMetaHidden);
    // The tree calls the colour one 4-byte integer, yet SwapTimes leaves these bytes alone. A
    // swapped read must therefore not reverse them, or red and alpha would change places.
    const TypeTreeIterator rgba = FindByPath(tree.Root(), "key7.rgba");
    ASSERT_FALSE(rgba.IsNull());
    EXPECT_STREQ(rgba.Type(), "unsigned int");
    EXPECT_EQ(rgba.GetNode().m_ByteSize, 4);
    for (const char* path : {"ctime0", "atime7"})
    {
        const TypeTreeIterator time = FindByPath(tree.Root(), path);
        ASSERT_FALSE(time.IsNull()) << path;
        EXPECT_STREQ(time.Type(), "UInt16") << path;
        EXPECT_EQ(time.GetNode().m_ByteSize, 2) << path;
        EXPECT_EQ(time.GetNode().m_MetaFlag & kMetaHidden, kMetaHidden) << path;
    }
    EXPECT_STREQ(FindByPath(tree.Root(), "m_NumAlphaKeys").Type(), "UInt8");
}

// Fields the stored tree lacks keep their values; the repair still runs.
TEST(GradientTransferTest, SafeReadOfAnOlderTreeKeepsMissingFields)
{
    OlderGradient older;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        // Red carries the key index, so key 3 is expected to come back with 103.
        older.keys[i] = ColorRGBA32(static_cast<uint8_t>(100 + i), 1, 2, 3);
        older.colorTimes[i] = static_cast<uint16_t>(i * 1000);
    }
    older.colorCount = 4;
    const Bytes bytes = WriteBytes(older);
    TypeTree stored;
    BuildTree(older, stored);

    Gradient read;
    read.m_AlphaTimes[1] = 40000; // kept: the older form has no alpha times
    ReadWithTree(stored, bytes, read);
    EXPECT_EQ(read.m_NumColorKeys, 4);
    EXPECT_EQ(read.m_Keys[3], ColorRGBA32(103, 1, 2, 3));
    EXPECT_EQ(read.m_ColorTimes[7], 7000);
    // The older tree has no alpha count either, so the value from the default constructor stays.
    EXPECT_EQ(read.m_NumAlphaKeys, 2) << "the default count was kept";
    EXPECT_EQ(read.m_AlphaTimes[1], 40000);
}

TEST(GradientTransferTest, EveryReadRepairsKeyCounts)
{
    struct Case
    {
        const char* name;
        uint8_t colorCount;
        uint8_t alphaCount;
        uint8_t expectedColor;
        uint8_t expectedAlpha;
        size_t errors;
    };
    // Too few keys are raised to 2 without a message. Counts above 8 are cut to 8 with one message
    // each, so 200 and 9 together give two.
    const Case cases[] = {
        {"one colour key", 1, 3, 2, 3, 0},
        {"no alpha key", 5, 0, 5, 2, 0},
        {"counts above eight", 200, 9, 8, 8, 2},
    };
    for (const ReadKind& kind : kReadKinds)
    {
        for (const Case& c : cases)
        {
            Gradient g = DistinctGradient();
            // Colour and alpha values that no other key has, so a copy made by the repair can be
            // traced to key 0.
            g.m_Keys[0] = ColorRGBA32(255, 0, 0, 77);
            g.m_NumColorKeys = c.colorCount;
            g.m_NumAlphaKeys = c.alphaCount;
            const Bytes bytes = WriteBytes(g);
            LogCapture log;
            Gradient read;
            kind.read(bytes, read);
            EXPECT_EQ(read.m_NumColorKeys, c.expectedColor) << kind.name << ": " << c.name;
            EXPECT_EQ(read.m_NumAlphaKeys, c.expectedAlpha) << kind.name << ": " << c.name;
            EXPECT_EQ(log.Messages().size(), c.errors) << kind.name << ": " << c.name;
            // Colour and alpha are repaired separately, so only the colour part of key 1 is
            // checked here; its alpha belongs to the alpha keys.
            if (c.colorCount < 2)
            {
                // The second key copies the first's colour; both sit at the ends.
                EXPECT_EQ(read.m_Keys[1].r, 255) << kind.name;
                EXPECT_EQ(read.m_Keys[1].g, 0) << kind.name;
                EXPECT_EQ(read.m_ColorTimes[0], 0) << kind.name;
                // The largest 16-bit value is the end of the gradient, as 0 is its start.
                EXPECT_EQ(read.m_ColorTimes[1], 65535) << kind.name;
            }
            if (c.alphaCount < 2)
            {
                // Even with a stored count of 0, the alpha of key 0 is what the second key
                // receives.
                EXPECT_EQ(read.m_Keys[1].a, 77) << kind.name;
                EXPECT_EQ(read.m_AlphaTimes[0], 0) << kind.name;
                EXPECT_EQ(read.m_AlphaTimes[1], 65535) << kind.name;
            }
        }
    }
}

// Damaged stored gradients (cut short, bytes changed) read without fault and always come
// out with two to eight keys of each kind, which Preprocess can use.
TEST(GradientTransferTest, DamagedStreamsReadIntoUsableGradients)
{
    Gradient source = DistinctGradient();
    const Bytes good = WriteBytes(source);
    // The fixed seed gives the same damage in every run, so the round number in a failure is
    // enough to repeat it.
    std::mt19937 random(1234);
    for (int round = 0; round < 400; ++round)
    {
        Bytes bytes = good;
        // Every fourth round keeps only 0 to 67 of the 68 bytes, which can cut inside a colour, a
        // time or the counts.
        if (round % 4 == 0)
            bytes.resize(random() % good.size());
        const int flips = 1 + static_cast<int>(random() % 6);
        // A stream cut to nothing has no byte to change, and the test for empty also keeps the
        // modulo below from dividing by zero.
        for (int f = 0; f < flips && !bytes.empty(); ++f)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        for (const ReadKind& kind : kReadKinds)
        {
            // Collects the messages without checking them, since whether a round logs depends on
            // which bytes were hit.
            LogCapture log;
            Gradient read;
            kind.read(bytes, read);
            ASSERT_GE(read.m_NumColorKeys, 2) << kind.name << " round " << round;
            ASSERT_LE(read.m_NumColorKeys, 8) << kind.name << " round " << round;
            ASSERT_GE(read.m_NumAlphaKeys, 2) << kind.name << " round " << round;
            ASSERT_LE(read.m_NumAlphaKeys, 8) << kind.name << " round " << round;
            PreprocessedGradient prepared;
            read.Preprocess(prepared);
            ASSERT_GE(prepared.count, 1u);
            // Sixteen equals eight colour keys plus eight alpha keys, the most a repaired gradient
            // can hold.
            ASSERT_LE(prepared.count, 16u);
        }
    }
}
} // namespace serialize_test
