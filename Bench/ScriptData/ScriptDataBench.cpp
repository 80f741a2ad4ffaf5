// Writing script data, 10,000 objects of one script class per iteration, into one stream
// whose blocks are preallocated (so no run measures block allocation):
// - ScriptDataWriteCommandLists: TransferScriptInstance over the class's cached write list.
// - ScriptDataWriteByHand: the same bytes written field by field by code that knows the
//   class (what a generated serializer would do); the ratio is the command lists' cost.
// - ScriptDataMemcpy: copying the finished bytes of each object; the floor.
// - ScriptDataMsgpack / ScriptDataCereal: an equivalent native struct (same values,
//   std::string and std::vector) packed by MessagePack and by cereal's binary archive.
// Reading the same 10,000 objects back from one stream of their bytes:
// - ScriptDataReadCommandLists: TransferScriptInstance over the class's cached read list.
// - ScriptDataReadByHand: the same fields read by code that knows the class, with the same
//   managed work (new strings, arrays reused, references resolved).
// - ScriptDataMemcpy is the floor of both directions.
// - ScriptDataReadMsgpack / ScriptDataReadCereal: the peers unpacking the native struct.
// - ScriptDataReadPerObject: the cached read list with one stream transfer per object, as
//   the loader runs it.
// - ScriptDataReadByName: the same objects read by name against a stored layout that
//   differs by one field (renamed: the new name is not found, the old one is stepped
//   over), one transfer per object; its ratio to ScriptDataReadPerObject is the price of
//   data written by an older class.
// Read ratios, not times.

#define MSGPACK_NO_BOOST 1

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <cstdarg>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#include <msgpack.hpp>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/Serialization/TransferScriptInstance.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace TalvoEngine
{
// The wrapper half of an engine object. A reference to one is stored by its m_InstanceID, not by
// its address, which is why the setup below gives each target an ID of its own.
class Object : public System::Object
{
    AOT_CLASS(Object, System::Object)
    Object() {}
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
class Component : public Object
{
    AOT_CLASS(Component, Object)
    Component() {}
};
class MonoBehaviour : public Component
{
    AOT_CLASS(MonoBehaviour, Component)
    MonoBehaviour() {}
};
struct Vector3
{
    AOT_STRUCT(Vector3)
    float x, y, z;
};
struct Quaternion
{
    AOT_STRUCT(Quaternion)
    float x, y, z, w;
};
struct Color
{
    AOT_STRUCT(Color)
    float r, g, b, a;
};
} // namespace TalvoEngine
AOT_DEFINE_CLASS(TalvoEngine::Object, "TalvoEngine", "Object")
{
    AOT_FIELD(m_InstanceID);
    AOT_FIELD(m_CachedPtr);
}
AOT_DEFINE_CLASS(TalvoEngine::Component, "TalvoEngine", "Component") {}
AOT_DEFINE_CLASS(TalvoEngine::MonoBehaviour, "TalvoEngine", "MonoBehaviour") {}
// The three math structs register no fields here. The hand-written paths move each one whole, as
// 12, 16 and 16 bytes of consecutive floats.
AOT_DEFINE_CLASS(TalvoEngine::Vector3, "TalvoEngine", "Vector3") {}
AOT_DEFINE_CLASS(TalvoEngine::Quaternion, "TalvoEngine", "Quaternion") {}
AOT_DEFINE_CLASS(TalvoEngine::Color, "TalvoEngine", "Color") {}

namespace Game
{
struct Stats
{
    // The stored form of this struct is 8 bytes: 2 for level, 2 of padding from Align4, 4 for
    // experience. The hand-written paths handle the two fields one by one and align between them.
    AOT_STRUCT(Stats)
    int16_t level;
    int32_t experience;
};

// A typical script: flags and numbers, a name, math values, a nested struct, a small
// array and a reference to another engine object.
class Keeper final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Keeper, TalvoEngine::MonoBehaviour)
    Keeper() {}
    bool active;
    int32_t count;
    float speed;
    double weight;
    int64_t ticks;
    System::String* label;
    TalvoEngine::Vector3 position;
    TalvoEngine::Quaternion rotation;
    TalvoEngine::Color tint;
    Stats stats;
    aot::Array<int32_t>* slots;
    TalvoEngine::Object* target;
};
} // namespace Game
AOT_DEFINE_CLASS(Game::Stats, "Game", "Stats")
{
    AOT_FIELD(level);
    AOT_FIELD(experience);
    // Stats is the one class of this bench that sets the serializable flag; the math structs and
    // Keeper do without it.
    d.Flags(aot::kTypeAttrSerializable);
}
// The fields stand in the order in which ScriptDataWriteByHand writes them and
// ScriptDataReadByHand reads them. A field added, removed or moved here needs the same change in
// both functions and in NativeKeeper, or the benchmarks no longer compare equal work.
AOT_DEFINE_CLASS(Game::Keeper, "Game", "Keeper")
{
    AOT_FIELD(active);
    AOT_FIELD(count);
    AOT_FIELD(speed);
    AOT_FIELD(weight);
    AOT_FIELD(ticks);
    AOT_FIELD(label);
    AOT_FIELD(position);
    AOT_FIELD(rotation);
    AOT_FIELD(tint);
    AOT_FIELD(stats);
    AOT_FIELD(slots);
    AOT_FIELD(target);
}

namespace
{
constexpr int kObjectCount = 10000;
constexpr int kSlotCount = 8;

// The native twin of Keeper for the peers.
struct NativeKeeper
{
    bool active;
    int32_t count;
    float speed;
    double weight;
    int64_t ticks;
    std::string label;
    float position[3];
    float rotation[4];
    float tint[4];
    int16_t level;
    int32_t experience;
    std::vector<int32_t> slots;
    // The target is kept as its instance ID alone, 4 bytes, where the script stream spends 12 on
    // the reference. Stats is likewise flattened into level and experience.
    int32_t target;

    // Packs the values as a MessagePack array of 13 elements without names, so the position in
    // this list is what ties a value to its field when it is read back.
    MSGPACK_DEFINE(active, count, speed, weight, ticks, label, position, rotation, tint, level, experience, slots, target);

    // One body serves both directions: with an output archive it writes the fields, with an input
    // archive it fills them. The binary archive stores no names, so this order is the format.
    template <class Archive>
    void serialize(Archive& archive)
    {
        archive(active, count, speed, weight, ticks, label, position, rotation, tint, level, experience, slots, target);
    }
};

// One stream of preallocated 64 KB blocks, rewound for every iteration.
class BenchStream : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 64 * 1024;
    // The extra block lets a block that starts just below the capacity still end inside the
    // memory. With a capacity of 4,096 bytes, block 0 spans 65,536 and the vector holds 69,632.
    explicit BenchStream(size_t capacity) : m_Memory(capacity + kBlockSize) {}
    // The size becomes known only here, so GetFileSize answers 0 on a new stream until the writer
    // has finished.
    bool FinishWriting(uint64_t size) override
    {
        m_Size = size;
        return true;
    }
    // The blocks lie back to back in one vector: block 2 begins at byte 131,072. The index is not
    // checked against the capacity, so the creator of the stream must size it for all that will be
    // written.
    void LockBlock(int32_t blockIndex, char*& begin, char*& end) override
    {
        begin = m_Memory.data() + static_cast<size_t>(blockIndex) * kBlockSize;
        end = begin + kBlockSize;
    }
    // Nothing to release: LockBlock hands out pointers into memory that stays put for the life of
    // the stream.
    void UnlockBlock(int32_t) override {}
    uint64_t GetBlockSize() const override { return kBlockSize; }
    EngineString GetPathName() const override { return EngineString("bench"); }
    uint64_t GetFileSize() const override { return m_Size; }
    const char* Data() const { return m_Memory.data(); }

private:
    std::vector<char> m_Memory;
    uint64_t m_Size = 0;
};

// Builds once, outside the timed loops, all that the benchmarks share: the runtime and its
// classes, the objects, their native twins and the finished bytes of each format. The vectors
// objects, targets, natives, images and starts run in parallel, so index i means the same keeper
// in each; handles has two entries per keeper.
struct ScriptDataWorld
{
    std::vector<Game::Keeper*> objects;
    std::vector<TalvoEngine::Object*> targets; // each object's target as made
    std::vector<ScriptingGCHandle> handles;
    std::vector<NativeKeeper> natives;
    std::vector<std::vector<char>> images; // each object's finished bytes
    std::vector<char> stream;              // all of them, one after the other
    std::vector<size_t> starts;            // where each object's bytes begin in it
    TypeTree olderLayout{kMemTypeTree};    // the stored layout with one field renamed
    std::string msgpackBytes;
    std::string cerealBytes;
    ScriptingClassRef keeperClass = nullptr;
    MonoScriptCache* cache = nullptr;
    size_t streamBytes = 0;

    ScriptDataWorld()
    {
        // The image and class names given at registration are the ones that SetAssemblyNames and
        // FindScriptingClass use further down, so they have to change together.
        aot::RegisterImage("TalvoEngine.dll",
                           {&TalvoEngine::Object::StaticClass, &TalvoEngine::Component::StaticClass,
                            &TalvoEngine::MonoBehaviour::StaticClass, &TalvoEngine::Vector3::StaticClass,
                            &TalvoEngine::Quaternion::StaticClass, &TalvoEngine::Color::StaticClass});
        aot::RegisterImage("Game.dll", {&Game::Stats::StaticClass, &Game::Keeper::StaticClass});
        aot::InitOptions options;
        aot::Initialize(options);
        // The engine assembly here has only what the bench needs: the other lookups of
        // the class caches stay quiet.
        SetConsoleCallback([](int, const char*, va_list) { return 0; });
        InitializeObjectModel();
        // Both classes are registered before the engine classes are initialized, and the manager
        // is created by its class ID only after that.
        RegisterClassCallbacks(MonoScript::kClassID, &RegisterClass<MonoScript>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(MonoManager::kClassID, &RegisterClass<MonoManager>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        MonoManager* manager =
            static_cast<MonoManager*>(CreateObjectOfClass(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({"TalvoEngine.dll", "Game.dll"});
        manager->AwakeAfterLoad(0);
        MonoScriptCache::SetCommandListsRelease(&ReleaseScriptCommandLists);

        keeperClass = FindScriptingClass("Game.dll", "Game", "Keeper");
        // One cache serves the whole run. The setup below already writes every object through it,
        // so its write list has been used before a benchmark starts timing.
        cache = MonoScriptCache::Create("Game.dll:Game:Keeper", keeperClass, nullptr);
        for (int i = 0; i < kObjectCount; ++i)
        {
            Game::Keeper* keeper = aot::New<Game::Keeper>();
            keeper->active = (i & 1) != 0;
            keeper->count = i;
            keeper->speed = 0.5f * static_cast<float>(i);
            // The divisor starts at 1, so object 0 gets 1.0 rather than a division by zero; object
            // 3 gets 0.25.
            keeper->weight = 1.0 / (i + 1);
            // The shift binds tighter than the OR, and i stays far below bit 40, so this is 2^40 +
            // i: object 5 gets 1,099,511,627,781. Such a value needs the full 64-bit field.
            keeper->ticks = int64_t{1} << 40 | i;
            const std::string label = "keeper " + std::to_string(i);
            keeper->label = System::String::New(label.c_str());
            keeper->position = {1.0f * i, 2.0f, 3.0f};
            keeper->rotation = {0, 0, 0, 1};
            keeper->tint = {1, 0.5f, 0.25f, 1};
            // The remainder keeps level within int16_t for any object count. Object 1,234 gets
            // level 34 and experience 12,340.
            keeper->stats = {static_cast<int16_t>(i % 100), i * 10};
            keeper->slots = aot::Array<int32_t>::New(kSlotCount);
            for (int s = 0; s < kSlotCount; ++s)
                keeper->slots->Items()[s] = i + s;
            keeper->target = aot::New<TalvoEngine::Object>();
            // The IDs run from 1,000 to 10,999, so each target has its own and none is zero. No
            // native object is created under them, which is why resolving them on a read finds
            // nothing.
            keeper->target->m_InstanceID = 1000 + i;
            objects.push_back(keeper);
            targets.push_back(keeper->target);
            // The handle keeps the keeper alive for the whole run, and with it the label and slots
            // it refers to.
            handles.push_back(ScriptingGCHandleNew(keeper));
            // Held apart from the object: a read that finds no object for the stored
            // instance ID leaves the field null, and the target must outlive that.
            handles.push_back(ScriptingGCHandleNew(keeper->target));

            // The twin takes its values from the keeper, except rotation and tint, which repeat
            // the literals assigned above; change both places together.
            NativeKeeper native{keeper->active, keeper->count, keeper->speed, keeper->weight, keeper->ticks, label,
                                {keeper->position.x, keeper->position.y, keeper->position.z}, {0, 0, 0, 1},
                                {1, 0.5f, 0.25f, 1}, keeper->stats.level, keeper->stats.experience,
                                std::vector<int32_t>(keeper->slots->Items(), keeper->slots->Items() + kSlotCount),
                                keeper->target->m_InstanceID};
            natives.push_back(native);
        }
        // Each object's finished bytes, for the copy.
        for (Game::Keeper* keeper : objects)
        {
            // One object takes about 140 bytes, so block 0 is enough and its image is contiguous
            // from Data().
            BenchStream one(4096);
            StreamWriteTransfer transfer;
            transfer.GetCachedWriter().InitWrite(one);
            TransferScriptInstance(transfer, keeper, keeperClass, cache);
            transfer.GetCachedWriter().CompleteWriting();
            // Taken after CompleteWriting, since the file size is set when the writer finishes.
            images.emplace_back(one.Data(), one.Data() + one.GetFileSize());
            // The start is recorded before the running total grows. Object 0 starts at 0 and takes
            // 140 bytes, so object 1 starts at 140.
            starts.push_back(streamBytes);
            streamBytes += images.back().size();
            // Images made in separate streams can be joined like this because each one's length is
            // a multiple of 4. The alignment padding inside an image therefore stays right at its
            // new offset, and a single reader can run through all of them.
            stream.insert(stream.end(), images.back().begin(), images.back().end());
        }
        {
            TypeTreeBuildTransfer transfer(olderLayout, 0);
            // The root gets the same two names that ScriptDataReadByName passes to its own
            // BeginTransfer.
            transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
            TransferScriptInstance(transfer, objects[0], keeperClass, nullptr);
            transfer.EndTransfer();
            // Only the direct children of the root are visited, and ticks is one of them. The
            // layout changes but the stored bytes do not: the 8 bytes of ticks are still there,
            // now described under a name the class does not have.
            for (TypeTreeIterator field = olderLayout.Root().Children(); !field.IsNull(); field = field.Next())
            {
                if (std::strcmp(field.Name(), "ticks") == 0)
                    olderLayout.SetName(field, "oldTicks");
            }
        }
        // Packed once for the read benchmark. The objects follow each other with no count in
        // front, so the reader has to know that there are kObjectCount of them.
        msgpack::sbuffer packed;
        for (const NativeKeeper& native : natives)
            msgpack::pack(packed, native);
        msgpackBytes.assign(packed.data(), packed.size());
        std::ostringstream archived(std::ios::binary);
        {
            cereal::BinaryOutputArchive archive(archived);
            for (const NativeKeeper& native : natives)
                archive(native);
        }
        cerealBytes = archived.str();
    }

    // The reads store in the objects what the stream's instance IDs find, which is no
    // object here; every benchmark starts from the objects as made, in whatever order
    // the benchmarks run.
    void RestoreTargets()
    {
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i]->target = targets[i];
    }
};

// The first call builds the world and later calls only put the targets back. Benchmarks call it
// before their timed loop, so neither step is measured.
ScriptDataWorld& World()
{
    // ScriptDataWriteByHand follows keeper->target without a null test, so restoring the targets
    // on each call is what lets it run after a read benchmark has cleared them.
    static ScriptDataWorld world;
    world.RestoreTargets();
    return world;
}

// Each iteration writes all objects through one transfer, from InitWrite to CompleteWriting, so
// starting and finishing the stream is spread over 10,000 objects. The body must write one object
// and nothing more.
template <class Body>
void RunIntoStream(benchmark::State& state, Body body)
{
    ScriptDataWorld& world = World();
    // Twice the finished size leaves ample room, since LockBlock does not check for the end.
    BenchStream stream(world.streamBytes * 2);
    for (auto _ : state)
    {
        StreamWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(stream);
        for (Game::Keeper* keeper : world.objects)
            body(transfer, keeper);
        transfer.GetCachedWriter().CompleteWriting();
        benchmark::DoNotOptimize(stream.Data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    // The byte rate is computed from the size of the finished images, not from what the body
    // wrote, so it holds only for a body that produces the same bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(world.streamBytes));
}

void ScriptDataWriteCommandLists(benchmark::State& state)
{
    ScriptDataWorld& world = World();
    RunIntoStream(state, [&](StreamWriteTransfer& transfer, Game::Keeper* keeper) {
        TransferScriptInstance(transfer, keeper, world.keeperClass, world.cache);
    });
}
BENCHMARK(ScriptDataWriteCommandLists);

// For object 0 the layout adds up to 140 bytes: 28 up to ticks, 4 for the label length, 8 for
// "keeper 0", 44 for the math values, 8 for stats, 4 + 32 for slots and 12 for the target. A label
// of 9 to 11 characters is padded to 12, which gives 144.
void ScriptDataWriteByHand(benchmark::State& state)
{
    RunIntoStream(state, [](StreamWriteTransfer& transfer, Game::Keeper* keeper) {
        CachedWriter& writer = transfer.GetCachedWriter();
        writer.Write(static_cast<uint8_t>(keeper->active));
        // Pads the single flag byte to 4, so that count starts on a 4-byte boundary.
        writer.Align4();
        writer.Write(keeper->count);
        writer.Write(keeper->speed);
        writer.Write(keeper->weight);
        writer.Write(keeper->ticks);
        const EngineString label = ScriptingStringToUTF8(keeper->label);
        writer.Write(static_cast<int32_t>(label.size()));
        // The text goes out without a terminator; the length before it tells the reader where it
        // ends, and Align4 then pads it.
        writer.Write(label.c_str(), label.size());
        writer.Align4();
        writer.Write(keeper->position);
        writer.Write(keeper->rotation);
        writer.Write(keeper->tint);
        writer.Write(keeper->stats.level);
        writer.Align4();
        writer.Write(keeper->stats.experience);
        writer.Write(keeper->slots->Length());
        writer.Write(keeper->slots->Items(), sizeof(int32_t) * keeper->slots->Length());
        writer.Write(keeper->target->m_InstanceID);
        // The reference takes 12 bytes, the instance ID and this zero. The reader has to consume
        // both parts to reach the next object.
        writer.Write(int64_t{0});
    });
}
BENCHMARK(ScriptDataWriteByHand);

void ScriptDataMemcpy(benchmark::State& state)
{
    ScriptDataWorld& world = World();
    std::vector<char> out(world.streamBytes);
    for (auto _ : state)
    {
        char* cursor = out.data();
        // Copies object by object instead of in one call, so the floor also carries the cost of
        // 10,000 short copies.
        for (const std::vector<char>& image : world.images)
        {
            std::memcpy(cursor, image.data(), image.size());
            cursor += image.size();
        }
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the copies.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(world.streamBytes));
}
BENCHMARK(ScriptDataMemcpy);

void ScriptDataMsgpack(benchmark::State& state)
{
    ScriptDataWorld& world = World();
    msgpack::sbuffer buffer(world.streamBytes * 2);
    for (auto _ : state)
    {
        // Resets the size but keeps the allocation, so later iterations write into the same
        // memory.
        buffer.clear();
        for (const NativeKeeper& native : world.natives)
            msgpack::pack(buffer, native);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(ScriptDataMsgpack);

void ScriptDataCereal(benchmark::State& state)
{
    ScriptDataWorld& world = World();
    std::string storage(world.streamBytes * 2, '\0');
    for (auto _ : state)
    {
        std::stringstream stream(storage, std::ios::out | std::ios::binary);
        {
            cereal::BinaryOutputArchive archive(stream);
            for (const NativeKeeper& native : world.natives)
                archive(native);
        }
        // The position after the last object is the number of bytes archived.
        benchmark::DoNotOptimize(stream.tellp());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(ScriptDataCereal);
// The counterpart of RunIntoStream: one transfer per iteration reads all objects. The stream has
// no separators, so the objects must be visited in the order they were written, and each body must
// consume exactly the bytes of its own object; one field too few shifts all that follow.
template <class Body>
void RunFromStream(benchmark::State& state, Body body)
{
    ScriptDataWorld& world = World();
    MemoryCacheReader reader(world.stream.data(), world.stream.size());
    for (auto _ : state)
    {
        StreamReadTransfer transfer;
        transfer.GetCachedReader().InitRead(reader, 0, world.stream.size());
        for (Game::Keeper* keeper : world.objects)
            body(transfer, keeper);
        transfer.GetCachedReader().End();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(world.streamBytes));
}

// The stream holds the values the objects were made with, so repeated runs leave count, label,
// slots and the rest equal to what they were. Only target changes, and World restores it.
void ScriptDataReadCommandLists(benchmark::State& state)
{
    ScriptDataWorld& world = World();
    RunFromStream(state, [&](StreamReadTransfer& transfer, Game::Keeper* keeper) {
        TransferScriptInstance(transfer, keeper, world.keeperClass, world.cache);
    });
}
BENCHMARK(ScriptDataReadCommandLists);

void ScriptDataReadPerObject(benchmark::State& state)
{
    ScriptDataWorld& world = World();
    MemoryCacheReader reader(world.stream.data(), world.stream.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < world.objects.size(); ++i)
        {
            StreamReadTransfer transfer;
            // The window is limited to one object: object 1 is read from offset 140 for the length
            // of its own image.
            transfer.GetCachedReader().InitRead(reader, world.starts[i], world.images[i].size());
            TransferScriptInstance(transfer, world.objects[i], world.keeperClass, world.cache);
            transfer.GetCachedReader().End();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(world.streamBytes));
}
BENCHMARK(ScriptDataReadPerObject);

void ScriptDataReadByName(benchmark::State& state)
{
    ScriptDataWorld& world = World();
    MemoryCacheReader reader(world.stream.data(), world.stream.size());
    // Looked up once, outside the timed loop.
    const char* className = ScriptingClassGetName(world.keeperClass);
    for (auto _ : state)
    {
        for (size_t i = 0; i < world.objects.size(); ++i)
        {
            TypeTreeReadTransfer transfer;
            // Each object is paired with the older layout, whose root describes one object, so the
            // same tree serves every offset in the stream.
            transfer.Init(world.olderLayout.Root(), world.starts[i], world.images[i].size(), 0, kMemBaseObject)
                .InitRead(reader, world.starts[i], world.images[i].size());
            transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
            transfer.SetCurrentTypeName(className);
            TransferScriptInstance(transfer, world.objects[i], world.keeperClass, world.cache);
            transfer.EndTransfer();
            transfer.GetCachedReader().End();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(world.streamBytes));
}
BENCHMARK(ScriptDataReadByName);

void ScriptDataReadByHand(benchmark::State& state)
{
    // Lives outside the body, so its buffer is reused from object to object and the managed string
    // is the one made anew.
    std::string text;
    RunFromStream(state, [&](StreamReadTransfer& transfer, Game::Keeper* keeper) {
        CachedReader& reader = transfer.GetCachedReader();
        uint8_t active = 0;
        // Read as a byte and then compared, so that a bool never receives a raw value other than 0
        // or 1.
        reader.Read(active);
        keeper->active = active != 0;
        reader.Align4();
        reader.Read(keeper->count);
        reader.Read(keeper->speed);
        reader.Read(keeper->weight);
        reader.Read(keeper->ticks);
        int32_t length = 0;
        reader.Read(length);
        text.resize(static_cast<size_t>(length));
        reader.Read(text.data(), text.size());
        reader.Align4();
        // The text is passed up to its terminator, which std::string keeps after the resized
        // contents. The labels hold no zero characters, so nothing is cut off.
        keeper->label = reinterpret_cast<System::String*>(ScriptingStringNew(text.c_str()));
        reader.Read(keeper->position);
        reader.Read(keeper->rotation);
        reader.Read(keeper->tint);
        reader.Read(keeper->stats.level);
        reader.Align4();
        reader.Read(keeper->stats.experience);
        int32_t count = 0;
        reader.Read(count);
        // The stored count is 8 for every object, so the existing array is filled again and the
        // allocation is left for a missing or differently sized one.
        if (keeper->slots == nullptr || keeper->slots->Length() != count)
            keeper->slots = aot::Array<int32_t>::New(count);
        reader.Read(keeper->slots->Items(), sizeof(int32_t) * static_cast<size_t>(count));
        int32_t target = 0;
        int64_t unused = 0;
        reader.Read(target);
        // The value is not used, but reading it moves the cursor past the last 8 bytes of the
        // object.
        reader.Read(unused);
        keeper->target = static_cast<TalvoEngine::Object*>(InstanceIDToScriptingObject(target));
    });
}
BENCHMARK(ScriptDataReadByHand);

void ScriptDataReadMsgpack(benchmark::State& state)
{
    ScriptDataWorld& world = World();
    // Kept across iterations, so the strings and vectors inside can reuse their storage.
    std::vector<NativeKeeper> read(kObjectCount);
    for (auto _ : state)
    {
        size_t offset = 0;
        for (NativeKeeper& native : read)
        {
            // Each call unpacks one object and moves offset to the start of the next, so offset
            // has to go back to zero for each iteration.
            msgpack::object_handle handle = msgpack::unpack(world.msgpackBytes.data(), world.msgpackBytes.size(), offset);
            // Copies the values into the native struct while the handle still owns the unpacked
            // data.
            handle.get().convert(native);
        }
        benchmark::DoNotOptimize(read.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(ScriptDataReadMsgpack);

void ScriptDataReadCereal(benchmark::State& state)
{
    ScriptDataWorld& world = World();
    std::vector<NativeKeeper> read(kObjectCount);
    for (auto _ : state)
    {
        std::istringstream stream(world.cerealBytes, std::ios::binary);
        cereal::BinaryInputArchive archive(stream);
        // The archive carries no object count. The loop ends correctly because read has
        // kObjectCount elements, as many as were archived.
        for (NativeKeeper& native : read)
            archive(native);
        benchmark::DoNotOptimize(read.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(ScriptDataReadCereal);
} // namespace

TALVO_BENCHMARK_MAIN();
