// Files, streams and the object-graph serializer of the class library.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "Platform/AotRuntime/AotObjectGraph.h"
#include "Platform/AotRuntime/Tests/ObjectGraphBytes.h"

namespace GraphTests
{
using System::Collections::Generic::List;

// Carries one field for each scalar kind the round trip checks, plus a string reference that may
// be null.
class Leaf final : public System::Object
{
    AOT_CLASS(Leaf, System::Object)
    Leaf() {}
    float x;
    double y;
    int64_t big;
    bool flag;
    System::String* label;
};

// Holds the shapes that are harder to carry than a scalar: a list of references, two primitive
// arrays and a reference to its own type.
class Node final : public System::Object
{
    AOT_CLASS(Node, System::Object)
    Node() {}
    int32_t kind;
    // Elements are references, so one Leaf can sit at several positions, and reading must bring
    // back that sharing.
    List<Leaf*>* leaves;
    aot::Array<int32_t>* levels;
    aot::Array<float>* sizes;
    // May point back at the node itself, which is the cycle of the round trip, or on to further
    // nodes, which is the chain of the nesting test.
    Node* next;
    int32_t cache; // not serialized
};

// Allowed nowhere: a file naming it must not make one.
class Intruder final : public System::Object
{
    AOT_CLASS(Intruder, System::Object)
    Intruder() { s_Constructed = true; }
    int32_t kind;
    // Set by the constructor and cleared by no one else, so a test must reset it before the reads
    // it wants to watch.
    static inline bool s_Constructed = false;
};

// A field of a value type the format does not carry.
struct Pair
{
    AOT_STRUCT(Pair)
    float a;
    float b;
};
// Putting this class on the allowed list does not make it writable: its one field is a structure,
// and Serialize raises because of that.
class WithStruct final : public System::Object
{
    AOT_CLASS(WithStruct, System::Object)
    WithStruct() {}
    Pair pair;
};

// The namespace and name given here join to "GraphTests.Leaf", the spelling that hand-built
// streams and expected messages use. Renaming a class or a field in these blocks means changing
// those strings too.
AOT_DEFINE_CLASS(Leaf, "GraphTests", "Leaf")
{
    AOT_FIELD(x);
    AOT_FIELD(y);
    AOT_FIELD(big);
    AOT_FIELD(flag);
    AOT_FIELD(label);
}
AOT_DEFINE_CLASS(Node, "GraphTests", "Node")
{
    AOT_FIELD(kind);
    AOT_FIELD(leaves);
    AOT_FIELD(levels);
    AOT_FIELD(sizes);
    AOT_FIELD(next);
    // The not-serialized flag is what keeps this field out of the stream. MakeGraph stores 99 in
    // it, and the copy that is read back has 0.
    AOT_FIELD(cache).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
}
AOT_DEFINE_CLASS(Intruder, "GraphTests", "Intruder")
{
    AOT_FIELD(kind);
}
AOT_DEFINE_CLASS(Pair, "GraphTests", "Pair")
{
    AOT_FIELD(a);
    AOT_FIELD(b);
}
AOT_DEFINE_CLASS(WithStruct, "GraphTests", "WithStruct")
{
    AOT_FIELD(pair);
}
} // namespace GraphTests

namespace
{
using namespace GraphTests;
using System::IO::MemoryStream;
using System::Runtime::Serialization::ObjectGraphSerializer;

// Allows Node and Leaf and nothing else. The list, the arrays and the string inside a Node need no
// entry of their own; AllowType even refuses the list type. Each call returns a new serializer, so
// no state passes from a write to the read that follows it.
ObjectGraphSerializer* MakeSerializer()
{
    auto* serializer = aot::New<ObjectGraphSerializer>();
    serializer->AllowType(aot::TypeObjectOf<Node>());
    serializer->AllowType(aot::TypeObjectOf<Leaf>());
    return serializer;
}

// Builds the graph that the round trip, the damaged streams and the file test share. Leaf 1 gets x
// 1.5, y -2.25, flag true and a label; leaf 2 gets x 3, y -4.5, flag false and no label. The round
// trip repeats these formulas, so both places must change together.
Node* MakeGraph()
{
    Node* node = aot::New<Node>();
    node->kind = 7;
    // A value other than the default, so that a 0 after reading shows the field was skipped and
    // not merely copied.
    node->cache = 99;
    node->leaves = aot::New<List<Leaf*>>();
    for (int i = 0; i < 3; ++i)
    {
        Leaf* leaf = aot::New<Leaf>();
        // Multiples of 1.5 and 2.25 this small are exact in binary, which lets the round trip
        // compare them with plain equality.
        leaf->x = 1.5f * static_cast<float>(i);
        leaf->y = -2.25 * i;
        // Bit 40 lies outside 32 bits, so a path that narrowed the value to an int would lose it
        // and fail the comparison.
        leaf->big = (int64_t{1} << 40) + i;
        leaf->flag = (i % 2) == 1;
        // The label holds a two-byte UTF-8 character, so the text has to survive conversion beyond
        // ASCII. The other two leaves cover the null reference.
        leaf->label = i == 1 ? System::String::New("mark \xC3\xA4") : nullptr;
        node->leaves->Add(leaf);
    }
    node->leaves->Add(node->leaves->get_Item(0)); // the same leaf twice
    node->levels = aot::Array<int32_t>::New(3);
    // Element 1 is left at the zero a new array starts with; only the outer two elements are set.
    node->levels->Items()[0] = -1;
    node->levels->Items()[2] = 5;
    node->sizes = aot::Array<float>::New(2);
    node->sizes->Items()[1] = 0.125f;
    node->next = node; // a cycle
    return node;
}

// Copies the contents into a vector, which tests can cut, extend and edit without touching the
// stream.
std::vector<uint8_t> Bytes(MemoryStream* stream)
{
    aot::Array<uint8_t>* array = stream->ToArray();
    return std::vector<uint8_t>(array->Items(), array->Items() + array->Length());
}

std::vector<uint8_t> Serialized(System::Object* graph)
{
    auto* stream = aot::New<MemoryStream>();
    MakeSerializer()->Serialize(stream, graph);
    return Bytes(stream);
}

// The reverse of Bytes: wraps the bytes in a managed array and opens a stream over it. The copy is
// skipped for an empty vector, because data() may then be null and memcpy must not be given a null
// pointer even for zero bytes.
MemoryStream* StreamOf(const std::vector<uint8_t>& bytes)
{
    auto* array = aot::Array<uint8_t>::New(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(array->Items(), bytes.data(), bytes.size());
    return aot::New<MemoryStream>(array);
}

// The message of the SerializationException the bytes raise; "" when they read.
std::string ReadError(const std::vector<uint8_t>& bytes)
{
    // Only managed exceptions are caught, so any other C++ exception leaves this function and
    // fails the test that called it. The check of the exception's class does not stop the
    // function, so the message is still returned for comparison.
    try
    {
        MakeSerializer()->Deserialize(StreamOf(bytes));
        return "";
    }
    catch (const aot::ManagedException& e)
    {
        EXPECT_STREQ(e.Get()->GetClass()->fullName.c_str(), "System.Runtime.Serialization.SerializationException");
        return aot::StringToUTF8(e.Get()->get_Message());
    }
}

// The process ID in the name keeps test processes that run at the same time from using each
// other's files.
std::string GraphTempPath(const char* name)
{
    return ::testing::TempDir() + "aot-graph-" + std::to_string(::getpid()) + "-" + name;
}

} // namespace

TEST(AotObjectGraph, RoundTripKeepsValuesSharingAndCycles)
{
    // Writing and reading use two separate serializers, so everything the copy knows must have
    // come through the bytes.
    Node* read = aot::CastClass<Node*>(MakeSerializer()->Deserialize(StreamOf(Serialized(MakeGraph()))));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->kind, 7);
    EXPECT_EQ(read->cache, 0) << "fields marked as not serialized are not written";
    // Compares addresses: the cycle must close on the new node, not on the original or on a second
    // copy.
    EXPECT_EQ(read->next, read);
    ASSERT_EQ(read->leaves->get_Count(), 4);
    // Index 3 repeats index 0, so both must give the same object. Two equal leaves would mean the
    // sharing was lost.
    EXPECT_EQ(read->leaves->get_Item(3), read->leaves->get_Item(0));
    for (int i = 0; i < 3; ++i)
    {
        Leaf* leaf = read->leaves->get_Item(i);
        EXPECT_EQ(leaf->x, 1.5f * static_cast<float>(i));
        EXPECT_EQ(leaf->y, -2.25 * i);
        EXPECT_EQ(leaf->big, (int64_t{1} << 40) + i);
        EXPECT_EQ(leaf->flag, (i % 2) == 1);
    }
    EXPECT_EQ(read->leaves->get_Item(0)->label, nullptr);
    EXPECT_TRUE(read->leaves->get_Item(1)->label->EqualsUTF8("mark \xC3\xA4"));
    ASSERT_EQ(read->levels->Length(), 3);
    EXPECT_EQ(read->levels->Items()[0], -1);
    EXPECT_EQ(read->levels->Items()[2], 5);
    ASSERT_EQ(read->sizes->Length(), 2);
    EXPECT_EQ(read->sizes->Items()[1], 0.125f);
}

TEST(AotObjectGraph, WritingRefusesTypesNotAllowed)
{
    auto* stream = aot::New<MemoryStream>();
    auto* serializer = aot::New<ObjectGraphSerializer>();
    // Only the root's type is allowed, so the write has to fail on a leaf it meets inside the
    // graph, not on the root.
    serializer->AllowType(aot::TypeObjectOf<Node>());
    Node* node = MakeGraph(); // its leaves are not allowed here
    EXPECT_THROW(serializer->Serialize(stream, node), aot::ManagedException);
    serializer->AllowType(aot::TypeObjectOf<WithStruct>());
    // The type is allowed by now, which leaves the structure field as the reason for the
    // exception.
    EXPECT_THROW(serializer->Serialize(stream, aot::New<WithStruct>()), aot::ManagedException);
    EXPECT_THROW(serializer->AllowType(aot::TypeObjectOf<List<Leaf*>>()), aot::ManagedException);
}

TEST(AotObjectGraph, BadStreamsRaiseSerializationException)
{
    const std::vector<uint8_t> good = Serialized(MakeGraph());
    std::vector<uint8_t> trailing = good;
    // The graph in front of this byte is complete, so the reader must look for the end of the
    // stream after the root instead of stopping there.
    trailing.push_back(0);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Messages are compared word for word, so each row pins down which check fires and not merely
    // that one does. In the hand-built rows the U16 after a type name equals the number of named
    // fields that follow: 0 for the foreign type, 2 for the field given twice. Counts are held
    // against the bytes that are left: 0x7fffffff is reported as 2147483647, and an array that
    // claims 3 elements but brings 2 is refused by its count, not by running out of data.
    const Case cases[] = {
        {"empty", {}, "The stream does not hold an object graph."},
        {"other magic", {'T', 'O', 'G', 2, 1}, "The stream does not hold an object graph."},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
         "The stream ended inside the object graph."},
        {"trailing", trailing, "Unexpected data after the object graph."},
        {"root not an object", ObjectGraphBytes().U8(3).I32(0).out, "The object graph has no root object."},
        {"foreign type", ObjectGraphBytes().U8(1).Name("GraphTests.Intruder").U16(0).out,
         "Type 'GraphTests.Intruder' is not allowed in this object graph."},
        {"unknown field", ObjectGraphBytes().U8(1).Name("GraphTests.Node").U16(1).Name("nope").U8(6).I32(1).out,
         "Field 'nope' is not a member of 'GraphTests.Node'."},
        {"field twice", ObjectGraphBytes().U8(1).Name("GraphTests.Node").U16(2).Name("kind").U8(6).I32(1).Name("kind").U8(6).I32(2).out,
         "Field 'kind' appears twice."},
        {"wrong kind", ObjectGraphBytes().U8(1).Name("GraphTests.Node").U16(1).Name("kind").U8(7).I32(1).out,
         "A value of kind 7 cannot be stored in a field of type 'System.Int32'."},
        {"huge list", ObjectGraphBytes().U8(1).Name("GraphTests.Node").U16(1).Name("leaves").U8(3).I32(0x7fffffff).out,
         "A count of 2147483647 does not fit in the stream."},
        {"huge int array", ObjectGraphBytes().U8(1).Name("GraphTests.Node").U16(1).Name("levels").U8(4).I32(3).U8(6).I32(1).U8(6).I32(2).out,
         "A count of 3 does not fit in the stream."},
        {"negative count", ObjectGraphBytes().U8(1).Name("GraphTests.Node").U16(1).Name("sizes").U8(4).I32(-1).out,
         "A count of -1 does not fit in the stream."},
        {"dangling reference", ObjectGraphBytes().U8(1).Name("GraphTests.Node").U16(1).Name("next").U8(2).I32(5).out,
         "A reference points to no object read before."},
        {"reference of the wrong type", ObjectGraphBytes().U8(1).Name("GraphTests.Node").U16(1).Name("leaves").U8(2).I32(0).out,
         "A value of type 'GraphTests.Node' cannot be stored in a field of type 'System.Collections.Generic.List`1<GraphTests.Leaf>'."},
        {"leaf where a node goes", ObjectGraphBytes().U8(1).Name("GraphTests.Node").U16(1).Name("next").U8(1).Name("GraphTests.Leaf").U16(0).out,
         "A value of type 'GraphTests.Leaf' cannot be stored in a field of type 'GraphTests.Node'."},
    };
    // Cleared before the loop because the flag is static and would keep a value from earlier code
    // in the same process.
    Intruder::s_Constructed = false;
    for (const Case& c : cases)
        EXPECT_EQ(ReadError(c.bytes), c.message) << c.what;
    // The message alone would not show this: the type name has to be refused before an instance
    // exists, as a constructor could already have effects.
    EXPECT_FALSE(Intruder::s_Constructed);
}

TEST(AotObjectGraph, NestingIsBounded)
{
    Node* head = aot::New<Node>();
    Node* tail = head;
    // Adds kMaxDepth nodes behind head, so the chain is kMaxDepth + 1 nodes long, and writing it
    // must fail.
    for (int i = 0; i < ObjectGraphSerializer::kMaxDepth; ++i)
    {
        tail->next = aot::New<Node>();
        tail = tail->next;
    }
    auto* stream = aot::New<MemoryStream>();
    EXPECT_THROW(MakeSerializer()->Serialize(stream, head), aot::ManagedException);

    // The reading side needs bytes made by hand, since the serializer refuses to write a graph
    // this deep. Each round opens a Node whose single field is next, so the next round nests
    // inside it. The 200 rounds must stay above the reader's limit, or a different message comes
    // back.
    ObjectGraphBytes deep;
    for (int i = 0; i < 200; ++i)
        deep.U8(1).Name("GraphTests.Node").U16(1).Name("next");
    deep.U8(0);
    EXPECT_EQ(ReadError(deep.out), "The object graph is nested too deeply.");
}

// Damaged copies of a good stream either read or raise SerializationException; nothing
// else escapes and nothing crashes.
TEST(AotObjectGraph, MutatedStreamsReadOrRaiseSerializationException)
{
    const std::vector<uint8_t> good = Serialized(MakeGraph());
    // The fixed seed makes the sequence the same in each run, so a failing round can be
    // reproduced.
    std::mt19937 random(71);
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> bytes = good;
        // Between one and four edits, each applied to the result of the one before.
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            size_t at = random() % bytes.size();
            // Overwrites a byte, cuts the stream at that position, or inserts a byte that shifts
            // the rest along.
            switch (random() % 3)
            {
            case 0: bytes[at] = static_cast<uint8_t>(random()); break;
            case 1: bytes.resize(at); break;
            default: bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
            }
            // A cut at position 0 leaves nothing, and the next edit would then compute a remainder
            // by zero.
            if (bytes.empty())
                break;
        }
        // The returned text is ignored because reading and raising are both fine. The test relies
        // on the class check inside ReadError and on nothing else escaping from it.
        ReadError(bytes);
    }
}

TEST(AotFile, StreamsCreateReadAndReplace)
{
    const std::string path = GraphTempPath("save");
    const std::string temp = path + ".tmp";
    System::String* managedPath = System::String::New(path.c_str());
    System::String* managedTemp = System::String::New(temp.c_str());
    // Clears a leftover from an earlier run with the same process ID, which would break the first
    // Exists check.
    std::remove(path.c_str());
    EXPECT_FALSE(System::IO::File::Exists(managedPath));
    EXPECT_FALSE(System::IO::File::Exists(nullptr));
    EXPECT_FALSE(System::IO::File::Exists(System::String::New(::testing::TempDir().c_str()))) << "a folder is no file";

    System::IO::FileStream* out = System::IO::File::Create(managedPath);
    MakeSerializer()->Serialize(out, MakeGraph());
    out->Close();
    out->Close(); // twice is harmless
    EXPECT_TRUE(System::IO::File::Exists(managedPath));
    // Closing twice is accepted, but writing after Close raises.
    EXPECT_THROW(out->WriteBytes(reinterpret_cast<const uint8_t*>("x"), 1), aot::ManagedException);

    System::IO::FileStream* in = System::IO::File::OpenRead(managedPath);
    EXPECT_GT(in->get_Length(), 4);
    Node* read = aot::CastClass<Node*>(MakeSerializer()->Deserialize(in));
    in->Close();
    EXPECT_EQ(read->kind, 7);

    // A finished temporary file replaces the old one in one step.
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before Move touches it.
        std::ofstream(temp) << "newer";
    }
    // The last argument permits overwriting. With false, as further down, an existing destination
    // makes Move raise.
    System::IO::File::Move(managedTemp, managedPath, true);
    EXPECT_FALSE(System::IO::File::Exists(managedTemp));
    std::ifstream check(path);
    std::string text;
    check >> text;
    EXPECT_EQ(text, "newer");

    {
        std::ofstream(temp) << "again";
    }
    EXPECT_THROW(System::IO::File::Move(managedTemp, managedPath, false), aot::ManagedException);
    System::IO::File::Delete(managedTemp);
    System::IO::File::Delete(managedTemp); // already gone: fine
    EXPECT_FALSE(System::IO::File::Exists(managedTemp));

    // EXPECT_THROW could check only the C++ type, which is the same for all managed exceptions, so
    // the managed class is compared by hand.
    try
    {
        System::IO::File::OpenRead(managedTemp);
        ADD_FAILURE() << "opening a missing file raises";
    }
    catch (const aot::ManagedException& e)
    {
        EXPECT_EQ(e.Get()->GetClass()->fullName, "System.IO.FileNotFoundException");
    }
    // The folder is missing, and Create raises instead of making it.
    EXPECT_THROW(System::IO::File::Create(System::String::New((::testing::TempDir() + "no-such-folder/x").c_str())),
                 aot::ManagedException);
    std::remove(path.c_str());
}

TEST(AotFile, ReplaceKeepsTheReplacedFileAsItsOneBackup)
{
    const std::string path = GraphTempPath("replaced");
    const std::string part = path + ".part";
    const std::string backup = path + ".backup";
    // Returns the first word of a file, or an empty string if it cannot be opened, so each test
    // text has to be a single word.
    auto text = [](const std::string& file)
    {
        std::ifstream in(file);
        std::string read;
        in >> read;
        return read;
    };
    auto managed = [](const std::string& file) { return System::String::New(file.c_str()); };
    for (const std::string& file : {path, part, backup})
        std::remove(file.c_str());

    // No destination yet: the new file takes its name and there is nothing to back up.
    std::ofstream(part) << "first";
    // The arguments are source, destination and backup, in that order.
    System::IO::File::Replace(managed(part), managed(path), managed(backup));
    EXPECT_EQ(text(path), "first");
    EXPECT_FALSE(System::IO::File::Exists(managed(part)));
    EXPECT_FALSE(System::IO::File::Exists(managed(backup)));

    // Each replacement keeps exactly the one before it.
    std::ofstream(part) << "second";
    System::IO::File::Replace(managed(part), managed(path), managed(backup));
    EXPECT_EQ(text(path), "second");
    EXPECT_EQ(text(backup), "first");
    std::ofstream(part) << "third";
    System::IO::File::Replace(managed(part), managed(path), managed(backup));
    EXPECT_EQ(text(path), "third");
    EXPECT_EQ(text(backup), "second");
    // No helper file under this name may be left beside the backup once the replacement is done.
    EXPECT_FALSE(System::IO::File::Exists(managed(backup + ".new")));

    // Writing a new file never reaches the backup through a shared name.
    std::ofstream(part) << "fourth";
    System::IO::File::Replace(managed(part), managed(path), managed(backup));
    // Truncating writes into the existing file instead of making a new one. If the backup were a
    // second link to that file, it would now read "changed"; it must still hold "third".
    std::ofstream(path, std::ios::trunc) << "changed";
    EXPECT_EQ(text(backup), "third");

    // A missing source, or a backup that cannot be made, leaves the destination as it is.
    EXPECT_THROW(System::IO::File::Replace(managed(part), managed(path), managed(backup)), aot::ManagedException);
    // The source is there again, so the folder missing from the backup path is what makes the next
    // call fail.
    std::ofstream(part) << "fifth";
    EXPECT_THROW(System::IO::File::Replace(managed(part), managed(path), managed(::testing::TempDir() + "no-such-folder/b")),
                 aot::ManagedException);
    // After the failure the destination still has its text and the source still waits under its
    // own name, so nothing is lost and the caller can try again.
    EXPECT_EQ(text(path), "changed");
    EXPECT_EQ(text(part), "fifth");
    for (const std::string& file : {path, part, backup})
        std::remove(file.c_str());
}

TEST(AotFile, MemoryStreamChecksRanges)
{
    auto* stream = aot::New<MemoryStream>();
    auto* buffer = aot::Array<uint8_t>::New(4);
    buffer->Items()[0] = 9;
    stream->Write(buffer, 0, 4);
    // Offset 2 plus count 3 makes 5, one past the 4-byte buffer. The refused write must also add
    // nothing, or the read of up to 8 bytes below would return more than 4.
    EXPECT_THROW(stream->Write(buffer, 2, 3), aot::ManagedException);
    EXPECT_THROW(stream->Read(nullptr, 0, 1), aot::ManagedException);
    EXPECT_THROW(stream->Read(buffer, -1, 1), aot::ManagedException);
    // Writing left the position behind the fourth byte, so it must go back for the read to find
    // anything.
    stream->set_Position(0);
    auto* back = aot::Array<uint8_t>::New(8);
    // Asking for more than is there returns what is left, here 4 of 8. The next read, at the end,
    // returns 0 and does not raise.
    EXPECT_EQ(stream->Read(back, 0, 8), 4);
    EXPECT_EQ(back->Items()[0], 9);
    EXPECT_EQ(stream->Read(back, 0, 8), 0);
    stream->Close();
    EXPECT_THROW(stream->Read(back, 0, 1), aot::ManagedException);
}
