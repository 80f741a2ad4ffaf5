// Writing script data: the command lists of a class (which fields, in which order), the
// bytes of every command kind, what writing does to null fields and elements, the
// depth limit and unsupported enums, and the cache published once across threads.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/Serialization/RectOffset.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRules.h"
#include "Runtime/Scripting/Serialization/TransferScriptInstance.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptDataTestClasses.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptDataTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"

namespace script_data_test
{
class ScriptDataWriteTest : public ScriptDataTest
{
};

TEST_F(ScriptDataWriteTest, FieldsInOrderBaseClassFirstWithSkippedOnesLeftOut)
{
    const std::vector<std::string> expected = {
        "<hook>", "baseValue", "flag", "number", "letter", "s8", "u8", "s16", "u16", "u32", "s64", "u64", "f32", "f64",
        "text", "nullText", "v2", "v3", "v4", "rect", "rotation", "matrix", "bounds", "color", "color32", "mask",
        "intEnum", "byteEnum",
        // longEnum: unsupported enum
        "curve", "gradient", "offsets", "target",
        "item", "id", "name",   // nested class and its children
        "point", "x", "y",      // nested struct
        "node", "value",        // its own-typed `next` is left out
        // plain (not serializable), handler (delegate), anything (System.Object)
        "ints", "bytes", "bools", "names", "targets", "matrices", "curves",
        "items", "id", "name", "points", "x", "y", "intList", "nullList", "itemList", "id", "name",
        // hidden (private), then kept (private with SerializeField); readOnly, notSerialized,
        // the dotted name, the static and the notes are left out
        "kept", "<hook>"}; // the after-load hook is listed; writing does not run it
    const std::vector<std::string> names = ListNames(Zoo());
    std::string joined;
    for (const std::string& name : names)
        joined += name + " ";
    EXPECT_EQ(expected, names) << joined;
}

TEST_F(ScriptDataWriteTest, PrivateFieldsOfAClassMarkedSerializePrivateVariables)
{
    // The attribute is looked up on the class that declares the field.
    EXPECT_EQ(std::vector<std::string>{"secret"}, ListNames(GameClass("ZooPrivate")));
    EXPECT_EQ(std::vector<std::string>{"secret"}, ListNames(GameClass("ZooPrivateChild")));
    EXPECT_TRUE(ListNames(GameClass("ZooEmpty")).empty());
}

TEST_F(ScriptDataWriteTest, MetaFlagsOfBoolAndCharFieldsAndArrays)
{
    ScriptCommandBuildContext context;
    context.declaringClass = context.instanceClass = Zoo();
    context.engineClasses = &GetEngineScriptingClasses();
    context.key = ScriptCommandListKey::ForKind(kScriptTransferStreamWrite);
    ScriptCommandList list;
    BuildScriptCommands(context, list, false);
    const struct
    {
        const char* name;
        uint32_t metaFlags;
    } cases[] = {{"flag", 0x900}, {"letter", 0x2000800}, {"number", 0x800}, {"bools", 0x900}, {"items", 0x800}};
    for (const auto& c : cases)
    {
        const ScriptCommand* found = nullptr;
        for (const ScriptCommand& command : list.commands)
        {
            if (command.data.fieldName != nullptr && std::string(command.data.fieldName) == c.name)
                found = found != nullptr ? found : &command;
        }
        ASSERT_NE(nullptr, found) << c.name;
        EXPECT_EQ(c.metaFlags, found->data.metaFlags) << c.name;
    }
}

TEST_F(ScriptDataWriteTest, TheZooStreamByteForByte)
{
    Game::Zoo* zoo = aot::New<Game::Zoo>();
    zoo->baseValue = -1;
    zoo->flag = true;
    zoo->number = 0x11223344;
    zoo->letter = u'\u00e9';
    zoo->s8 = -2;
    zoo->u8 = 200;
    zoo->s16 = -3;
    zoo->u16 = 60000;
    zoo->u32 = 0xdeadbeef;
    zoo->s64 = -5;          // starts at a multiple of 4 that is not one of 8
    zoo->u64 = 0x0102030405060708ull;
    zoo->f32 = 1.5f;
    zoo->f64 = 2.25;
    zoo->text = System::String::NewUTF16(u"h\u00e9\0tail", 7); // UTF-8 bytes, cut at the NUL
    zoo->v2 = {1, 2};
    zoo->v3 = {3, 4, 5};
    zoo->v4 = {6, 7, 8, 9};
    zoo->rect = {10, 11, 12, 13};
    zoo->rotation = {0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        zoo->matrix.m[i] = static_cast<float>(i);
    zoo->bounds = {{1, 2, 3}, {4, 5, 6}};
    zoo->color = {0.25f, 0.5f, 0.75f, 1};
    zoo->color32 = {1, 2, 3, 4};
    zoo->mask.m_Mask = 0x30;
    zoo->intEnum = Game::ZooIntEnum::kHigh;
    zoo->byteEnum = Game::ZooByteEnum::kSeven;
    zoo->longEnum = Game::ZooLongEnum::kBig;
    zoo->gradient = aot::New<TalvoEngine::Gradient>();
    zoo->target = aot::New<TalvoEngine::Object>();
    zoo->target->m_InstanceID = -1234;
    zoo->point = {3, 4};
    zoo->ints = aot::Array<int32_t>::New(3);
    for (int i = 0; i < 3; ++i)
        zoo->ints->Items()[i] = i + 1;
    zoo->bytes = aot::Array<uint8_t>::New(5);
    for (int i = 0; i < 5; ++i)
        zoo->bytes->Items()[i] = static_cast<uint8_t>(0xa0 + i);
    zoo->bools = aot::Array<bool>::New(2);
    zoo->bools->Items()[0] = true;
    zoo->names = aot::Array<System::String*>::New(2);
    zoo->names->Items()[0] = System::String::New("a");
    zoo->targets = aot::Array<TalvoEngine::Object*>::New(2);
    zoo->targets->Items()[0] = zoo->target;
    zoo->matrices = aot::Array<TalvoEngine::Matrix4x4>::New(1);
    zoo->matrices->Items()[0] = zoo->matrix;
    zoo->curves = aot::Array<TalvoEngine::AnimationCurve*>::New(1);
    zoo->items = aot::Array<Game::ZooItem*>::New(2);
    zoo->items->Items()[1] = aot::New<Game::ZooItem>();
    zoo->items->Items()[1]->id = 9;
    zoo->items->Items()[1]->name = nullptr;
    zoo->points = aot::Array<Game::ZooPoint>::New(1);
    zoo->points->Items()[0] = {-1, -2};
    zoo->intList = aot::New<System::Collections::Generic::List<int32_t>>(8);
    for (int i = 0; i < 3; ++i)
        zoo->intList->Add(10 * (i + 1));
    zoo->kept = 77;

    const std::vector<uint8_t> gradient = WriteWith(0, [&](StreamWriteTransfer& transfer) {
        FieldTraits<Gradient>::Transfer(*static_cast<Gradient*>(zoo->gradient->m_Ptr), transfer);
    });
    ASSERT_EQ(68u, gradient.size());
    Bytes expected;
    expected.Int(-1)
        .Put<uint8_t>(1).Pad()
        .Int(0x11223344)
        .Put<uint16_t>(0xe9).Pad()
        .Put<int8_t>(-2).Pad()
        .Put<uint8_t>(200).Pad()
        .Put<int16_t>(-3).Pad()
        .Put<uint16_t>(60000).Pad()
        .Put<uint32_t>(0xdeadbeef)
        .Put<int64_t>(-5)
        .Put<uint64_t>(0x0102030405060708ull)
        .Put(1.5f)
        .Put(2.25)
        .Text("h\xc3\xa9")
        .Text("")
        .Floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0, 0, 1})
        .Floats({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})
        .Floats({1, 2, 3, 4, 5, 6, 0.25f, 0.5f, 0.75f, 1})
        .Put<uint32_t>(0x04030201)
        .Int(0x30)
        .Int(0x01020304)
        .Put<uint8_t>(7).Pad()
        .Int(0).Int(2).Int(2).Int(4)          // the null curve, now a new default curve
        .Append(gradient)
        .Int(0).Int(0).Int(0).Int(0)          // the null offsets
        .Reference(-1234, 0)
        .Int(7).Text("it")                    // the null item, now a new ZooItem
        .Put<int16_t>(3).Pad().Int(4)         // point
        .Int(5)                               // the null node, now a new ZooNode
        .Int(3).Int(1).Int(2).Int(3)
        .Int(5).Put<uint32_t>(0xa3a2a1a0).Put<uint8_t>(0xa4).Pad()
        .Int(2).Put<uint8_t>(1).Put<uint8_t>(0).Pad()
        .Int(2).Text("a").Text("")
        .Int(2).Reference(-1234, 0).Reference(0, 0)
        .Int(1).Floats({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})
        .Int(1).Int(0).Int(2).Int(2).Int(4)   // a null curve element: the default curve
        .Int(2).Int(7).Text("it").Int(9).Text("")
        .Int(1).Put<int16_t>(-1).Pad().Int(-2)
        .Int(3).Int(10).Int(20).Int(30)       // size 3 of capacity 8
        .Int(0)                               // the null list
        .Int(0)                               // the null list of a class
        .Int(77);
    EXPECT_EQ(expected.Data(), WriteScript(zoo));

    // What writing filled in stays; null arrays, lists and built-in elements stay null.
    ASSERT_NE(nullptr, zoo->curve);
    EXPECT_NE(nullptr, zoo->offsets);
    ASSERT_NE(nullptr, zoo->item);
    EXPECT_EQ(7, zoo->item->id);
    ASSERT_NE(nullptr, zoo->node);
    EXPECT_EQ(nullptr, zoo->node->next);
    EXPECT_NE(nullptr, zoo->items->Items()[0]);
    EXPECT_EQ(nullptr, zoo->curves->Items()[0]);
    EXPECT_EQ(nullptr, zoo->nullList);
    EXPECT_EQ(nullptr, zoo->itemList);
    EXPECT_EQ(8, zoo->intList->get_Capacity());
    EXPECT_EQ(1, zoo->beforeCalls);
    EXPECT_EQ(0, zoo->afterCalls);
}

TEST_F(ScriptDataWriteTest, ReferencesWithAndWithoutFileIdentifiers)
{
    Game::Zoo* zoo = aot::New<Game::Zoo>();
    zoo->target = aot::New<TalvoEngine::Object>();
    zoo->target->m_InstanceID = 4242;
    const std::vector<uint8_t> plain = WriteScript(zoo, nullptr, 0);
    const std::vector<uint8_t> persistent = WriteScript(zoo, nullptr, kTransferFileReferences);
    ASSERT_EQ(plain.size(), persistent.size());
    // Only the twelve bytes of the reference differ: the plain form holds the ID and a
    // zero path; an object that belongs to no file has no file identifiers: all zero.
    size_t first = 0;
    while (first < plain.size() && plain[first] == persistent[first])
        ++first;
    ASSERT_LT(first, plain.size());
    Bytes plainReference;
    plainReference.Reference(4242, 0);
    EXPECT_EQ(plainReference.Data(), std::vector<uint8_t>(plain.begin() + first, plain.begin() + first + 12));
    EXPECT_EQ(std::vector<uint8_t>(12, 0), std::vector<uint8_t>(persistent.begin() + first, persistent.begin() + first + 12));
    EXPECT_TRUE(std::equal(plain.begin() + first + 12, plain.end(), persistent.begin() + first + 12));
}

TEST_F(ScriptDataWriteTest, DepthLimitOncePerBuildAndAgainPerNestedArray)
{
    Game::ZooCycle* cycle = aot::New<Game::ZooCycle>();
    const std::string tail = "'. There may be an object composition cycle in one or more of your serialized classes.";
    const std::vector<std::string> expected = {"Serialization depth limit exceeded at 'Game::ZooB" + tail,
                                               "Serialization depth limit exceeded at 'Game::ZooB" + tail,
                                               "Serialization depth limit exceeded at 'Game::ZooA" + tail};
    // A list built for one call (no script cache), then a cache build: each reports anew.
    const std::vector<uint8_t> bytes = WriteScript(cycle);
    EXPECT_EQ(expected, Errors());
    for (const auto& message : FlaggedLog())
        EXPECT_EQ(0, message.instanceID);

    FlaggedLog().clear();
    MonoScriptCache* cache = MonoScriptCache::Create("Game.dll:Game:ZooCycle", GameClass("ZooCycle"), nullptr);
    const std::vector<uint8_t> cached = WriteScript(aot::New<Game::ZooCycle>(), cache);
    // The cache builds the read list first: its whole report; every later list starts
    // from the flag the first one left, so only its arrays of classes report again (when
    // its kind has them).
    std::vector<std::string> cacheBuild = expected;
    for (const uint8_t kind : {kScriptTransferStreamWrite, kScriptTransferTypeTreeBuild, kScriptTransferRemap,
                               kScriptTransferTypeTreeRead})
    {
        if (GetScriptCommandTable(kind).nestedClassArray != nullptr)
        {
            cacheBuild.push_back(expected[1]);
            cacheBuild.push_back(expected[2]);
        }
    }
    EXPECT_EQ(cacheBuild, Errors());
    FlaggedLog().clear();
    WriteScript(aot::New<Game::ZooCycle>(), cache);
    EXPECT_TRUE(Errors().empty());
    cache->Release();

    // Eight levels of A and B, each a new object with its default value, the eighth cut;
    // the two arrays are empty.
    Bytes level;
    for (int i = 0; i < 4; ++i)
        level.Int(1).Int(2);
    Bytes whole;
    whole.Append(level.Data()).Append(level.Data()).Int(0).Int(0);
    EXPECT_EQ(whole.Data(), bytes);
    EXPECT_EQ(whole.Data(), cached);
    ASSERT_NE(nullptr, cycle->first);
    EXPECT_NE(nullptr, cycle->first->b->a->b->a->b->a->b);
    EXPECT_EQ(nullptr, cycle->first->b->a->b->a->b->a->b->a);
}

TEST_F(ScriptDataWriteTest, UnsupportedEnumLoggedForEachListBuiltAndSkipped)
{
    MonoScriptCache* cache = MonoScriptCache::Create("Game.dll:Game:Zoo", Zoo(), nullptr);
    WriteScript(aot::New<Game::Zoo>(), cache);
    const std::string message = "Unsupported enum type 'System.Int64' used for field 'longEnum' in class 'Zoo'";
    // One cache build makes the lists of five kinds.
    EXPECT_EQ(std::vector<std::string>(5, message), Errors());
    FlaggedLog().clear();
    WriteScript(aot::New<Game::Zoo>(), cache);
    EXPECT_TRUE(Errors().empty());
    cache->Release();
}

TEST_F(ScriptDataWriteTest, TwoThreadsBuildingOneCachePublishOne)
{
    for (int round = 0; round < 8; ++round)
    {
        // A class whose build logs nothing: the test's log is not thread-safe.
        MonoScriptCache* cache = MonoScriptCache::Create("Game.dll:Game:ZooPrivate", GameClass("ZooPrivate"), nullptr);
        const dynamic_array<ScriptCommand>* seen[2] = {nullptr, nullptr};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
        {
            threads.emplace_back([&, t]() {
                ScriptingThreadRef thread = ScriptingThreadAttach(ScriptingGetDomain());
                bool reported = false;
                seen[t] = GetScriptCommandList(cache, ScriptCommandListKey::ForKind(kScriptTransferStreamWrite), reported);
                ScriptingThreadDetach(thread);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(nullptr, seen[0]);
        EXPECT_EQ(seen[0], seen[1]);
        const auto* published = static_cast<const ScriptCommandListCache*>(cache->GetCommandLists());
        EXPECT_EQ(seen[0], FindScriptCommandList(published, ScriptCommandListKey::ForKind(kScriptTransferStreamWrite)));
        EXPECT_EQ(5, published->count);
        cache->Release();
    }
}

TEST_F(ScriptDataWriteTest, CacheSlotsAndKeys)
{
    bool reported = false;
    ScriptCommandListCache* cache = BuildScriptCommandListCache(GameClass("ZooEmpty"), reported);
    const uint16_t keys[] = {1, 3, 6, 0x107, 5};
    ASSERT_EQ(5, cache->count);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(keys[i], cache->slots[i].key.Value());
    EXPECT_EQ(nullptr, FindScriptCommandList(cache, ScriptCommandListKey{2, 0}));
    EXPECT_EQ(nullptr, FindScriptCommandList(cache, ScriptCommandListKey{7, 0}));
    EXPECT_NE(nullptr, FindScriptCommandList(cache, ScriptCommandListKey{7, 1}));
    EXPECT_TRUE(FindScriptCommandList(cache, ScriptCommandListKey{3, 0})->empty());
    DestroyScriptCommandListCache(cache);
    DestroyScriptCommandListCache(nullptr);
}

TEST_F(ScriptDataWriteTest, ReferenceTypeNamesKeepLongClassNames)
{
    EXPECT_EQ("PPtr<$Object>", std::string(FormatScriptReferenceTypeName(EngineClass("Object")).c_str()));
    // Longer than any fixed buffer of 128 bytes would hold.
    const std::string longName(150, 'L');
    EXPECT_EQ("PPtr<$" + longName + ">",
              std::string(FormatScriptReferenceTypeName(GameClass(longName.c_str())).c_str()));
}

TEST_F(ScriptDataWriteTest, BeforeCallbacksRunOnStructStorageAndThrowingOnesAreLogged)
{
    Game::ZooHooks* hooks = aot::New<Game::ZooHooks>();
    const std::vector<uint8_t> bytes = WriteScript(hooks);
    // The struct's callback ran on its storage inside the owner, before its field was
    // written; the thrower's exception was logged and its fields written all the same.
    EXPECT_EQ(1, hooks->counter.count);
    Bytes expected;
    expected.Int(1).Int(3).Int(9);
    EXPECT_EQ(expected.Data(), bytes);
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ(0x20104, log.entries[0].flags);
    EXPECT_NE(std::string::npos, log.entries[0].message.find("not now")) << log.entries[0].message;
}

// The script component writes its script's fields after its own.
TEST_F(ScriptDataWriteTest, ScriptComponentWritesItsScriptFields)
{
    GameObject* go = MakeObject("Keeper");
    MonoBehaviour* behaviour = AddScript(go, "ZooPrivate");
    ASSERT_NE(nullptr, behaviour->GetInstance());
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(*behaviour, writer, 0);
    const std::vector<uint8_t> bytes = Collect(writer);
    Bytes secret;
    secret.Int(11);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(secret.Data(), std::vector<uint8_t>(bytes.end() - 4, bytes.end()));
    // Without the script's field the stream is four bytes shorter.
    BlockMemoryCacheWriter bare(kMemTempAlloc);
    MonoBehaviour* empty = AddScript(MakeObject("Empty"), "ZooEmpty");
    WriteObjectToMemory(*empty, bare, 0);
    EXPECT_EQ(bytes.size(), Collect(bare).size() + 4);
}
} // namespace script_data_test
