// Reading script data: the zoo written and read back (in this machine's byte order and
// in the other), what reading makes of null and existing fields, arrays and lists (reused
// or replaced), references resolved on either thread and checked against the field's
// class, and damaged streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Scripting/Serialization/GUIStyleFields.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptDataTestSupport.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace script_data_test
{
namespace
{
// Script objects are written to bytes with WriteScript or WriteSwapped, or streams are put
// together by hand with Bytes, then read with ReadScript and compared field by field. FillZoo and
// ExpectZooRead are two halves of one table: a value changed in the first must be changed in the
// second. Fields that FillZoo leaves alone matter as well, because the expectations for them show
// what null and default values turn into. Tests on bad input judge the result by the count from
// CorruptionReports, so the log has to be cleared between cases that share a test.
class ScriptDataReadTest : public ScriptDataTest
{
};

// A null string comes out as "<null>", so a comparison with "" fails for null instead of taking it
// for an empty string. The std::string is built within the same full expression as the conversion,
// while the converted text still exists.
std::string Text(System::String* string)
{
    return string != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringRef>(string)).c_str() : "<null>";
}

} // namespace

// Leaves nullText, node, nullList, itemList and hidden untouched, and leaves names[1], targets[0]
// and items[0] null, so that writing and reading also meet nulls. The target may be null; tests
// that do not look at references pass nullptr.
void FillZoo(Game::Zoo* zoo, ScriptingObjectRef target)
{
    zoo->baseValue = -1;
    zoo->flag = true;
    // All four bytes differ, so a wrong byte order or a shift by one byte changes the value. The
    // same goes for the eight bytes of u64 below.
    zoo->number = 0x11223344;
    zoo->letter = u'\u00e9';
    zoo->s8 = -2;
    // Above 127, as u16 below is above 32767: a read that treated either as signed would give a
    // negative number.
    zoo->u8 = 200;
    zoo->s16 = -3;
    zoo->u16 = 60000;
    zoo->u32 = 0xdeadbeef;
    zoo->s64 = -5;
    zoo->u64 = 0x0102030405060708ull;
    zoo->f32 = 1.5f;
    zoo->f64 = 2.25;
    // The second character takes two bytes in UTF-8, so the text has five characters but six
    // stored bytes. A length counted in characters would cut it short.
    zoo->text = System::String::New("h\xc3\xa9llo");
    zoo->v2 = {1, 2};
    zoo->v3 = {3, 4, 5};
    zoo->v4 = {6, 7, 8, 9};
    zoo->rect = {10, 11, 12, 13};
    zoo->rotation = {0, 0, 0, 1};
    // Sixteen different values, so elements that are swapped, transposed or skipped show up by
    // index.
    for (int i = 0; i < 16; ++i)
        zoo->matrix.m[i] = static_cast<float>(i + 1);
    zoo->bounds = {{1, 2, 3}, {4, 5, 6}};
    zoo->color = {0.25f, 0.5f, 0.75f, 1};
    zoo->color32 = {1, 2, 3, 4};
    zoo->mask.m_Mask = 0x30;
    zoo->intEnum = Game::ZooIntEnum::kHigh;
    zoo->byteEnum = Game::ZooByteEnum::kSeven;
    // The wrapper holds its native curve in m_Ptr, so the keys are set through that pointer. The
    // gradient and the offsets below work the same way.
    zoo->curve = aot::New<TalvoEngine::AnimationCurve>();
    static_cast<AnimationCurve*>(zoo->curve->m_Ptr)->GetKeys().push_back(AnimationCurve::Key(0.5f, 2, 3, 4));
    static_cast<AnimationCurve*>(zoo->curve->m_Ptr)->m_PreInfinity = 1;
    zoo->gradient = aot::New<TalvoEngine::Gradient>();
    static_cast<Gradient*>(zoo->gradient->m_Ptr)->m_NumColorKeys = 3;
    zoo->offsets = aot::New<TalvoEngine::RectOffset>();
    *static_cast<::RectOffset*>(zoo->offsets->m_Ptr) = {1, 2, 3, 4};
    zoo->target = static_cast<TalvoEngine::Object*>(target);
    zoo->item = aot::New<Game::ZooItem>();
    zoo->item->id = 41;
    zoo->point = {3, 4};
    zoo->ints = aot::Array<int32_t>::New(3);
    for (int i = 0; i < 3; ++i)
        zoo->ints->Items()[i] = i + 1;
    zoo->bytes = aot::Array<uint8_t>::New(5);
    for (int i = 0; i < 5; ++i)
        zoo->bytes->Items()[i] = static_cast<uint8_t>(0xa0 + i);
    zoo->bools = aot::Array<bool>::New(2);
    zoo->bools->Items()[1] = true;
    zoo->names = aot::Array<System::String*>::New(2);
    zoo->names->Items()[0] = System::String::New("a");
    zoo->targets = aot::Array<TalvoEngine::Object*>::New(2);
    zoo->targets->Items()[1] = zoo->target;
    zoo->matrices = aot::Array<TalvoEngine::Matrix4x4>::New(1);
    zoo->matrices->Items()[0] = zoo->matrix;
    zoo->curves = aot::Array<TalvoEngine::AnimationCurve*>::New(1);
    // The same wrapper as the curve field, so its one key is expected in both places after
    // reading.
    zoo->curves->Items()[0] = zoo->curve;
    zoo->items = aot::Array<Game::ZooItem*>::New(2);
    // Element 0 stays null. ExpectZooRead finds an object with id 7 there, a value never assigned
    // in this function, so a null element of this class comes back as a default object.
    zoo->items->Items()[1] = aot::New<Game::ZooItem>();
    zoo->items->Items()[1]->id = 9;
    zoo->points = aot::Array<Game::ZooPoint>::New(1);
    zoo->points->Items()[0] = {-1, -2};
    // Capacity 8 with three elements: the stored count must be the list's size. Writing by
    // capacity would give eight elements where ExpectZooRead wants three.
    zoo->intList = aot::New<System::Collections::Generic::List<int32_t>>(8);
    for (int i = 0; i < 3; ++i)
        zoo->intList->Add(10 * (i + 1));
    zoo->kept = 77;
}

// The ASSERT lines guard the dereferences that follow them. A failed ASSERT returns from this
// helper only, so the calling test carries on with its own checks.
void ExpectZooRead(const Game::Zoo* zoo, ScriptingObjectRef target)
{
    EXPECT_EQ(-1, zoo->baseValue);
    EXPECT_TRUE(zoo->flag);
    EXPECT_EQ(0x11223344, zoo->number);
    EXPECT_EQ(u'\u00e9', zoo->letter);
    EXPECT_EQ(-2, zoo->s8);
    EXPECT_EQ(200, zoo->u8);
    EXPECT_EQ(-3, zoo->s16);
    EXPECT_EQ(60000, zoo->u16);
    EXPECT_EQ(0xdeadbeef, zoo->u32);
    EXPECT_EQ(-5, zoo->s64);
    EXPECT_EQ(0x0102030405060708ull, zoo->u64);
    EXPECT_EQ(1.5f, zoo->f32);
    EXPECT_EQ(2.25, zoo->f64);
    ASSERT_NE(nullptr, zoo->text);
    EXPECT_EQ("h\xc3\xa9llo", Text(zoo->text));
    ASSERT_NE(nullptr, zoo->nullText) << "a stored empty string is an empty string, never null";
    EXPECT_EQ("", Text(zoo->nullText));
    EXPECT_EQ(2, zoo->v2.y);
    EXPECT_EQ(5, zoo->v3.z);
    EXPECT_EQ(9, zoo->v4.w);
    EXPECT_EQ(13, zoo->rect.m_Height);
    EXPECT_EQ(1, zoo->rotation.w);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<float>(i + 1), zoo->matrix.m[i]) << i;
    EXPECT_EQ(6, zoo->bounds.m_Extents.z);
    EXPECT_EQ(0.75f, zoo->color.b);
    EXPECT_EQ(4, zoo->color32.a);
    EXPECT_EQ(0x30, zoo->mask.m_Mask);
    EXPECT_EQ(Game::ZooIntEnum::kHigh, zoo->intEnum);
    EXPECT_EQ(Game::ZooByteEnum::kSeven, zoo->byteEnum);
    ASSERT_NE(nullptr, zoo->curve);
    const AnimationCurve& curve = *static_cast<const AnimationCurve*>(zoo->curve->m_Ptr);
    ASSERT_EQ(1u, curve.GetKeys().size());
    EXPECT_EQ(AnimationCurve::Key(0.5f, 2, 3, 4), curve.GetKeys()[0]);
    EXPECT_EQ(1, curve.m_PreInfinity);
    ASSERT_NE(nullptr, zoo->gradient);
    EXPECT_EQ(3, static_cast<const Gradient*>(zoo->gradient->m_Ptr)->m_NumColorKeys);
    ASSERT_NE(nullptr, zoo->offsets);
    EXPECT_EQ(4, static_cast<const ::RectOffset*>(zoo->offsets->m_Ptr)->m_Bottom);
    // Compares the wrapper itself: the reference must resolve to the object that already exists
    // for the target, not to another wrapper for it.
    EXPECT_EQ(target, zoo->target);
    ASSERT_NE(nullptr, zoo->item);
    EXPECT_EQ(41, zoo->item->id);
    // FillZoo sets only the id of this item, so "it" is the name a new ZooItem starts with,
    // carried through the stream.
    EXPECT_EQ("it", Text(zoo->item->name));
    EXPECT_EQ(3, zoo->point.x);
    EXPECT_EQ(4, zoo->point.y);
    ASSERT_NE(nullptr, zoo->node);
    EXPECT_EQ(5, zoo->node->value);
    ASSERT_NE(nullptr, zoo->ints);
    ASSERT_EQ(3, zoo->ints->Length());
    EXPECT_EQ(3, zoo->ints->Items()[2]);
    ASSERT_EQ(5, zoo->bytes->Length());
    EXPECT_EQ(0xa4, zoo->bytes->Items()[4]);
    ASSERT_EQ(2, zoo->bools->Length());
    EXPECT_TRUE(zoo->bools->Items()[1]);
    ASSERT_EQ(2, zoo->names->Length());
    EXPECT_EQ("a", Text(zoo->names->Items()[0]));
    // This element was null when written. Like the nullText field, it comes back as an empty
    // string.
    EXPECT_EQ("", Text(zoo->names->Items()[1]));
    ASSERT_EQ(2, zoo->targets->Length());
    EXPECT_EQ(nullptr, zoo->targets->Items()[0]);
    EXPECT_EQ(target, zoo->targets->Items()[1]);
    ASSERT_EQ(1, zoo->matrices->Length());
    // Element i holds i + 1, so m[4] is 5.
    EXPECT_EQ(5.0f, zoo->matrices->Items()[0].m[4]);
    ASSERT_EQ(1, zoo->curves->Length());
    ASSERT_NE(nullptr, zoo->curves->Items()[0]);
    EXPECT_EQ(1u, static_cast<const AnimationCurve*>(zoo->curves->Items()[0]->m_Ptr)->GetKeys().size());
    ASSERT_EQ(2, zoo->items->Length());
    ASSERT_NE(nullptr, zoo->items->Items()[0]);
    EXPECT_EQ(7, zoo->items->Items()[0]->id);
    EXPECT_EQ(9, zoo->items->Items()[1]->id);
    ASSERT_EQ(1, zoo->points->Length());
    EXPECT_EQ(-2, zoo->points->Items()[0].y);
    ASSERT_NE(nullptr, zoo->intList);
    EXPECT_EQ(3, zoo->intList->get_Count());
    EXPECT_EQ(30, zoo->intList->get_Item(2));
    ASSERT_NE(nullptr, zoo->nullList) << "a null list comes back as a new empty one";
    EXPECT_EQ(0, zoo->nullList->get_Count());
    ASSERT_NE(nullptr, zoo->itemList);
    EXPECT_EQ(0, zoo->itemList->get_Count());
    EXPECT_EQ(77, zoo->kept);
    EXPECT_EQ(0, zoo->hidden);
}

TEST_F(ScriptDataReadTest, TheZooReadsBackWhatWasWrittenAcrossBlockEdges)
{
    GameObject* go = MakeObject("Target");
    ScriptingObjectRef target = GetOrCreateScriptingObject(go);
    Game::Zoo* written = aot::New<Game::Zoo>();
    FillZoo(written, target);
    const std::vector<uint8_t> bytes = WriteScript(written);
    // One cache serves the reads at both block sizes and is released once after the loop.
    // Releasing it inside the loop would leave the second read with a cache this test no longer
    // owns.
    MonoScriptCache* cache = MonoScriptCache::Create("Game.dll:Game:Zoo", Zoo(), nullptr);
    // Whole blocks, then blocks of 16 bytes that split values, strings and arrays.
    for (const uint64_t blockSize : {uint64_t(4096), uint64_t(16)})
    {
        SCOPED_TRACE(blockSize);
        Game::Zoo* read = aot::New<Game::Zoo>();
        ReadScript(bytes, read, cache, 0, blockSize);
        ExpectZooRead(read, target);
        // The after-load callback once, the before-save one never.
        EXPECT_EQ(1, read->afterCalls);
        // Has to be checked before WriteScript runs on this object below, since that is a save and
        // the place where the before-save callback belongs.
        EXPECT_EQ(0, read->beforeCalls);
        // What was read writes the same bytes again.
        EXPECT_EQ(bytes, WriteScript(read));
    }
    cache->Release();
    EXPECT_EQ(0u, CorruptionReports());
}

TEST_F(ScriptDataReadTest, ExistingObjectsAndArraysOfTheSameLengthAreReusedOthersReplaced)
{
    Game::Zoo* written = aot::New<Game::Zoo>();
    FillZoo(written, nullptr);
    const std::vector<uint8_t> bytes = WriteScript(written);

    Game::Zoo* read = aot::New<Game::Zoo>();
    Game::ZooItem* item = aot::New<Game::ZooItem>();
    read->item = item;
    aot::Array<int32_t>* ints = aot::Array<int32_t>::New(3);        // count 3: kept
    aot::Array<uint8_t>* bytesArray = aot::Array<uint8_t>::New(7);  // count 5: replaced
    // A marker that differs from the stream's first byte, 0xa0. If reading wrote into the old
    // array before replacing it, the marker would be gone.
    bytesArray->Items()[0] = 0x11;
    aot::Array<Game::ZooItem*>* items = aot::Array<Game::ZooItem*>::New(2);
    Game::ZooItem* first = aot::New<Game::ZooItem>();
    // Only element 0 has an object beforehand. Its address is compared later to show that a reused
    // array also keeps the objects in it.
    items->Items()[0] = first;
    auto* list = aot::New<System::Collections::Generic::List<int32_t>>(8);
    // Zeros bring the size to 3 without matching the stream, so the 20 found at index 1 later can
    // only have been read.
    for (int i = 0; i < 3; ++i)
        list->Add(0);
    read->ints = ints;
    read->bytes = bytesArray;
    read->items = items;
    read->intList = list;
    ReadScript(bytes, read);

    EXPECT_EQ(item, read->item) << "an existing nested object is filled, not replaced";
    EXPECT_EQ(41, item->id);
    EXPECT_EQ(ints, read->ints);
    EXPECT_EQ(2, ints->Items()[1]);
    EXPECT_NE(bytesArray, read->bytes);
    EXPECT_EQ(5, read->bytes->Length());
    EXPECT_EQ(0x11, bytesArray->Items()[0]) << "a replaced array is left as it was";
    EXPECT_EQ(items, read->items);
    EXPECT_EQ(first, items->Items()[0]) << "element objects are refilled in place";
    EXPECT_EQ(7, first->id);
    // A list of size 3 and capacity 8 read with 3 elements keeps its backing array.
    EXPECT_EQ(list, read->intList);
    EXPECT_EQ(8, list->get_Capacity());
    EXPECT_EQ(20, list->get_Item(1));

    // Read with 5 elements it gets a new backing array of exactly 5.
    Game::Zoo* longer = aot::New<Game::Zoo>();
    longer->intList = aot::New<System::Collections::Generic::List<int32_t>>(8);
    for (int i = 0; i < 5; ++i)
        longer->intList->Add(i);
    Game::Zoo* target = aot::New<Game::Zoo>();
    // The list from the first read is used again, now with size 3 and capacity 8. Five elements
    // would fit in the old backing array, yet it is replaced, because what counts is the size
    // differing from the stored count and not the spare room.
    target->intList = list;
    ReadScript(WriteScript(longer), target);
    EXPECT_EQ(list, target->intList);
    EXPECT_EQ(5, list->get_Count());
    EXPECT_EQ(5, list->get_Capacity());
    EXPECT_EQ(4, list->get_Item(4));
}

// The stream bytes of single fields, spelled out: a class with one int, one byte, one bool.
TEST_F(ScriptDataReadTest, StoredBytesAreTakenAsTheyAre)
{
    Game::Zoo* zoo = aot::New<Game::Zoo>();
    std::vector<uint8_t> bytes = WriteScript(zoo);
    // baseValue (4 bytes), then the bool's byte: 2 stays 2.
    bytes[4] = 2;
    Game::Zoo* read = aot::New<Game::Zoo>();
    ReadScript(bytes, read);
    uint8_t stored = 0;
    // The byte is copied out, because using a bool that holds 2 as a bool is undefined and could
    // not tell 2 from 1.
    std::memcpy(&stored, &read->flag, 1);
    EXPECT_EQ(2, stored);

    // A stored text of four bytes whose third is zero ends there.
    Game::ZooItem* item = aot::New<Game::ZooItem>();
    Bytes text;
    // The item's id is 3 and the text length is 4. The four letters end on a four-byte boundary,
    // so no padding is needed.
    text.Int(3).Int(4).Put<uint8_t>('a').Put<uint8_t>('b').Put<uint8_t>(0).Put<uint8_t>('d');
    ReadScript(text.Data(), item);
    EXPECT_EQ(3, item->id);
    EXPECT_EQ("ab", Text(item->name));
    Bytes empty;
    empty.Int(1).Int(0);
    // Cleared first, so that the empty text below must come from the stream. A name left alone
    // would show as "<null>".
    item->name = nullptr;
    ReadScript(empty.Data(), item);
    EXPECT_EQ("", Text(item->name));
}

TEST_F(ScriptDataReadTest, ReferencesResolveOnBothThreadsAndMustFitTheFieldClass)
{
    GameObject* parent = MakeObject("Parent");
    GameObject* child = MakeObject("Child", parent);
    Transform* childTransform = TransformOf(child);
    ScriptingObjectRef transformWrapper = GetOrCreateScriptingObject(childTransform);
    ScriptingObjectRef ownerWrapper = GetOrCreateScriptingObject(parent);
    // Each field and element given the other's object: a transform where a game object
    // belongs and the reverse read as null.
    const struct
    {
        int32_t child;
        int32_t owner;
        int32_t element;
        ScriptingObjectRef expectChild;
        ScriptingObjectRef expectOwner;
        ScriptingObjectRef expectElement;
    } cases[] = {
        {childTransform->GetInstanceID(), parent->GetInstanceID(), childTransform->GetInstanceID(), transformWrapper,
         ownerWrapper, transformWrapper},
        {parent->GetInstanceID(), childTransform->GetInstanceID(), parent->GetInstanceID(), nullptr, nullptr, nullptr},
        {0, 987654, 0, nullptr, nullptr, nullptr},
    };
    // The same streams are read with and without the loading-thread flag and must give the same
    // objects either way.
    for (const int32_t flags : {0, static_cast<int32_t>(kTransferOnLoadingThread)})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(flags) + " " + std::to_string(c.child));
            Bytes bytes;
            // The layout of ZooLinks: the child, the owner, then the element count of children and
            // its one reference.
            bytes.Reference(c.child, 0).Reference(c.owner, 0).Int(1).Reference(c.element, 0);
            Game::ZooLinks* links = aot::New<Game::ZooLinks>();
            // The owner starts out set, so the rows that expect null prove that a reference which
            // does not resolve or fit overwrites the old value instead of leaving it.
            links->owner = static_cast<TalvoEngine::GameObject*>(ownerWrapper);
            ReadScript(bytes.Data(), links, nullptr, flags);
            EXPECT_EQ(c.expectChild, links->child);
            EXPECT_EQ(c.expectOwner, links->owner);
            ASSERT_NE(nullptr, links->children);
            ASSERT_EQ(1, links->children->Length());
            EXPECT_EQ(c.expectElement, links->children->Items()[0]);
        }
    }
}

TEST_F(ScriptDataReadTest, DamagedCountsAndLengthsAreRefusedWithoutAllocatingForThem)
{
    // A ZooItem is an int id followed by a text length and its bytes. The first three streams have
    // a good id and a bad text; the last ends inside the id.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"negative string length", Bytes().Int(1).Int(-5).Data()},
        {"huge string length", Bytes().Int(1).Int(0x7fffffff).Data()},
        {"string past the end", Bytes().Int(1).Int(9).Put<uint8_t>('a').Data()},
        {"truncated", Bytes().Put<uint8_t>(1).Data()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Drops the reports of the case before, which would otherwise satisfy the nonzero check
        // below.
        log.messages.clear();
        Game::ZooItem* item = aot::New<Game::ZooItem>();
        ReadScript(c.bytes, item);
        // A new item is named "it", so the empty text shows that the damaged read replaced the
        // name.
        EXPECT_EQ("", Text(item->name));
        EXPECT_NE(0u, CorruptionReports()) << "the damage is reported";
    }

    // Counts of arrays of values, of strings and of classes, and of a list.
    const struct
    {
        const char* what;
        uint32_t count;
    } counts[] = {{"all ones", 0xffffffffu}, {"above 2^31", 0x80000000u}, {"past the end", 1000}};
    for (const auto& c : counts)
    {
        SCOPED_TRACE(c.what);
        Game::Zoo* zoo = aot::New<Game::Zoo>();
        FillZoo(zoo, nullptr);
        const std::vector<uint8_t> good = WriteScript(zoo);
        // Between them these fields cover ints, strings, class objects, a list and structs, each
        // with its own kind of element to allocate or fill.
        for (const char* field : {"ints", "names", "items", "intList", "points"})
        {
            SCOPED_TRACE(field);
            Game::Zoo* marked = aot::New<Game::Zoo>();
            // Filled exactly like the good object, so the two streams can differ only from the
            // field that is emptied next.
            FillZoo(marked, nullptr);
            const std::string name = field;
            // The field's count is where a stream with that field empty first differs.
            if (name == "ints")
                marked->ints = aot::Array<int32_t>::New(0);
            else if (name == "names")
                marked->names = aot::Array<System::String*>::New(0);
            else if (name == "items")
                marked->items = aot::Array<Game::ZooItem*>::New(0);
            else if (name == "points")
                marked->points = aot::Array<Game::ZooPoint>::New(0);
            else
                marked->intList = aot::New<System::Collections::Generic::List<int32_t>>(0);
            const std::vector<uint8_t> shorter = WriteScript(marked);
            size_t at = 0;
            // With ints the good stream has 03 00 00 00 and the other 00 00 00 00, so on a
            // little-endian machine the first difference is the first byte of the count. This
            // needs the good count to have a nonzero low byte, which 1, 2 and 3 all have.
            while (at < shorter.size() && shorter[at] == good[at])
                ++at;
            // Makes sure the four bytes written over the count lie inside the stream.
            ASSERT_LT(at + 4, good.size());
            std::vector<uint8_t> damaged = good;
            std::memcpy(damaged.data() + at, &c.count, 4);
            log.messages.clear();
            Game::Zoo* read = aot::New<Game::Zoo>();
            ReadScript(damaged, read);
            EXPECT_NE(0u, CorruptionReports()) << "the damage is reported";
            // Everything before the damage is read.
            EXPECT_EQ(0x11223344, read->number);
        }
    }
}

TEST_F(ScriptDataReadTest, MutatedZooStreamsNeverCrashInEitherByteOrder)
{
    GameObject* go = MakeObject("Target");
    Game::Zoo* written = aot::New<Game::Zoo>();
    FillZoo(written, GetOrCreateScriptingObject(go));
    const std::vector<uint8_t> seed = WriteScript(written);
    MonoScriptCache* cache = MonoScriptCache::Create("Game.dll:Game:Zoo", Zoo(), nullptr);
    // A fixed seed for the generator, so that a failing round can be run again with the same
    // random numbers.
    std::mt19937 random(1234);
    // The length is given because the first character is zero. Without it the string would end
    // there and be empty.
    const std::string alphabet("\x00\x01\x7f\x80\xff", 5);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8_t> input = seed;
        MutateFuzzInput(input, random, alphabet);
        // One object goes through all three reads of the round, so the second and third also meet
        // the arrays, strings and nested objects the earlier ones left behind. Nothing is
        // compared: the test passes if every read returns.
        Game::Zoo* read = aot::New<Game::Zoo>();
        for (const uint64_t blockSize : {uint64_t(4096), uint64_t(64)})
            ReadScript(input, read, cache, round % 2 != 0 ? kTransferOnLoadingThread : 0, blockSize);
        // The input is still in this machine's order, so the swapped reader sees even undamaged
        // counts reversed: 3 becomes 0x03000000. That gives it many oversized counts besides the
        // mutated ones.
        ReadScript<SwappedStreamReadTransfer>(input, read, nullptr, 0, 64);
    }
    cache->Release();
}
} // namespace script_data_test

namespace script_data_test
{
// The seed corpus of the ScriptData fuzz entry (Tests/Fuzz/Corpus/ScriptData, rewritten
// with TALVO_WRITE_FUZZ_SEEDS): the stream of its FuzzScript class, whose field order
// the entry's header gives, written value by value; its GUI styles by the style's own writer.
TEST(ScriptDataFuzzSeeds, WrittenInTheEntrysLayout)
{
    // An unfilled style keeps the default fields. Both kinds go through the same Transfer, so they
    // differ in values and in the length of the name, not in field order.
    auto style = [](bool filled) {
        IMGUI::GUIStyleFields fields;
        if (filled)
        {
            fields.m_Name = "ember";
            fields.m_Normal.m_Background = 5;
            fields.m_Normal.m_TextColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
            fields.m_Padding = RectOffset{1, 2, 3, 4};
            fields.m_Font = 6;
            fields.m_FontSize = 14;
            fields.m_WordWrap = true;
            fields.m_ContentOffset = Vector2f(2.0f, -3.0f);
            fields.m_StretchHeight = true;
        }
        return WriteWith(0, [&](StreamWriteTransfer& transfer) { fields.Transfer(transfer); });
    };
    // Both branches must write the same fields in the same order; the empty one writes a zero
    // count for each array or list. Pad follows the one-byte and two-byte values to bring the next
    // field to a four-byte boundary.
    auto script = [&style](bool filled) {
        Bytes bytes;
        bytes.Int(filled ? 7 : 0).Put<uint8_t>(filled ? 1 : 0).Pad().Text(filled ? "burn mark" : "");
        bytes.Floats(filled ? std::initializer_list<float>{1, 2, 3} : std::initializer_list<float>{0, 0, 0});
        if (filled)
        {
            bytes.Int(3).Int(1).Int(2).Int(3);
            bytes.Int(3).Text("oak").Text("").Text("pine");
            bytes.Int(2).Int(10).Int(20);
            bytes.Put<int16_t>(4).Pad().Text("leg");
            bytes.Int(2).Put<int16_t>(1).Pad().Text("a").Put<int16_t>(2).Pad().Text("bb");
            // A null reference, then an array of two: one null and one with id 5.
            bytes.Reference(0, 0).Int(2).Reference(0, 0).Reference(5, 0);
            bytes.Append(style(true)).Int(2).Append(style(false)).Append(style(true));
        }
        else
        {
            bytes.Int(0).Int(0).Int(0).Put<int16_t>(0).Pad().Text("").Int(0).Reference(0, 0).Int(0);
            bytes.Append(style(false)).Int(0);
        }
        return bytes.Data();
    };
    FuzzSeeds seeds("Runtime/Scripting", "ScriptData");
    const std::vector<uint8_t> full = script(true);
    // The fields before the first style take 168 bytes. Then come a filled style, a count of 4
    // bytes, a default style and a filled one. A filled style is 8 bytes longer because "ember" is
    // five letters padded to eight. A change of layout stops the test here, before the cuts below
    // land in the wrong place.
    ASSERT_EQ(168u + 356u + 4u + 348u + 356u, full.size());
    seeds.Add("full", full);
    seeds.Add("empty", script(false));
    // The count of names ends at byte 56 and the length of "oak" at byte 60, so the stream stops
    // just before its letters.
    seeds.Add("cut-inside-the-names", std::vector<uint8_t>(full.begin(), full.begin() + 60));
    // Ends 200 bytes into the first style, which is 356 bytes long.
    seeds.Add("cut-inside-a-style", std::vector<uint8_t>(full.begin(), full.begin() + 168 + 200));
    // The entry's older layout, FuzzOldScript: text, long number, int array (now a list),
    // names, an array of structs of one int, a float array (now ints), a reference.
    Bytes older;
    // Each array starts with its count: two ints 1 and 2, one name "n", two structs 3 and 4. "old"
    // with its length and padding takes 8 bytes, so the long number follows without more padding.
    older.Text("old").Put<int64_t>(-5).Int(2).Int(1).Int(2).Int(1).Text("n").Int(2).Int(3).Int(4);
    older.Int(2).Floats({1.5f, 2}).Reference(0, 0);
    seeds.Add("older-layout", older.Data());
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace script_data_test

namespace script_data_test
{
TEST_F(ScriptDataReadTest, TheZooWrittenInTheOtherByteOrderReadsBackEqual)
{
    GameObject* go = MakeObject("Target");
    ScriptingObjectRef target = GetOrCreateScriptingObject(go);
    Game::Zoo* written = aot::New<Game::Zoo>();
    FillZoo(written, target);
    const std::vector<uint8_t> swapped = WriteSwapped(written);
    // Proves that the writer really swapped. If both streams were equal, the reads below would say
    // nothing about byte order.
    EXPECT_NE(WriteScript(written), swapped);
    for (const uint64_t blockSize : {uint64_t(4096), uint64_t(16)})
    {
        Game::Zoo* read = aot::New<Game::Zoo>();
        ReadScript<SwappedStreamReadTransfer>(swapped, read, nullptr, 0, blockSize);
        ExpectZooRead(read, target);
        EXPECT_EQ(1, read->afterCalls);
    }
    EXPECT_EQ(0u, CorruptionReports());
}

TEST_F(ScriptDataReadTest, SwappedValuesAreReversedAtTheirWidth)
{
    // The point: x (int16, padded), y (int32).
    Game::ZooItem* item = aot::New<Game::ZooItem>();
    // The id is spelled out with its highest byte first and must read as 0x01020304. The length 3
    // is swapped by Put, while the letters stay in order and the zero pads them to four bytes.
    ReadScript<SwappedStreamReadTransfer>(SwappedBytes().Raw({1, 2, 3, 4}).Put<int32_t>(3).Raw({'a', 'b', 'c', 0}).Data(),
                                          item);
    EXPECT_EQ(0x01020304, item->id);
    EXPECT_EQ("abc", Text(item->name));

    // A Color32 keeps its bytes in stream order; an array count is reversed like any int.
    Game::Zoo* zoo = aot::New<Game::Zoo>();
    FillZoo(zoo, nullptr);
    std::vector<uint8_t> swapped = WriteSwapped(zoo);
    Game::Zoo* read = aot::New<Game::Zoo>();
    ReadScript<SwappedStreamReadTransfer>(swapped, read);
    // The color was written as 1, 2, 3, 4. Reversed as one 32-bit value it would have r 4 and a 1.
    EXPECT_EQ(1, read->color32.r);
    EXPECT_EQ(4, read->color32.a);
    ASSERT_NE(nullptr, read->ints);
    // A count left unreversed would be 0x03000000 instead of 3.
    EXPECT_EQ(3, read->ints->Length());

    // A damaged count is refused in this order too.
    Game::ZooItem* damaged = aot::New<Game::ZooItem>();
    // With the highest byte first the length is 0x7fffffff, far more than the stream holds. The id
    // before it is intact and must still be read as 5.
    ReadScript<SwappedStreamReadTransfer>(SwappedBytes().Put<int32_t>(5).Raw({0x7f, 0xff, 0xff, 0xff}).Data(), damaged);
    EXPECT_EQ(5, damaged->id);
    EXPECT_EQ("", Text(damaged->name));
    EXPECT_NE(0u, CorruptionReports());
}
} // namespace script_data_test
