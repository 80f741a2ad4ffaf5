/*
 * Gives object tests a registered object model and ways to turn values, objects and files into
 * bytes. ObjectFileTest sets the model up before each test and takes it down afterwards, and Make
 * creates objects within it. The write helpers copy their output into plain vectors that outlive
 * the writers, while ByteSink builds object data by hand in a chosen byte order.
 */
#pragma once

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"
#include "Runtime/Serialize/SerializedFile/Tests/SampleObject.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

namespace sfile_test
{
// Registers the tests' classes with a fresh object model and tears it down again.
class ObjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(Sample::kClassID, &RegisterClass<Sample>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(PreloadData::kClassID, &RegisterPreloadDataClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
    }
    void TearDown() override
    {
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        dynamic_array<Object*> objects(kMemTempAlloc);
        // Destroys what a test left alive, so tests may drop the pointers Make gave them. This has
        // to happen while the object model still exists.
        FindLoadedObjectsOfClass(kClassIDObject, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }
    template <class T>
    T* Make()
    {
        // The cast is unchecked: T's class ID must be registered for T itself, as SetUp does.
        return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
};

// The bytes a stream writer gives a value.
template <class T>
Bytes WriteValue(T& value, int32_t flags = 0)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer transfer;
    transfer.SetFlagsAndTarget(flags);
    transfer.GetCachedWriter().InitWrite(writer);
    transfer.Transfer(value, "Base");
    // Finishes the cached writer before the copy, so that no bytes still held in its cache are
    // missing from the result.
    transfer.GetCachedWriter().CompleteWriting();
    dynamic_array<uint8_t> out(kMemTempAlloc);
    writer.CopyTo(out);
    return Bytes(out.begin(), out.end());
}

inline Bytes WriteObject(Object& object, int32_t flags = 0)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(object, writer, flags);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    writer.CopyTo(out);
    return Bytes(out.begin(), out.end());
}

inline Bytes FileBytes(const SerializedFileWriter& writer)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    writer.WriteToBuffer(out);
    return Bytes(out.begin(), out.end());
}

// Appends values in either byte order, for hand-made object data.
struct ByteSink
{
    bool bigEndian = false;
    Bytes bytes;
    template <class T>
    void Put(T value)
    {
        // Swaps the local copy, so the caller's value stays as it was. On a little-endian machine
        // int32 5 is then stored as 0, 0, 0, 5.
        if (bigEndian)
            ReverseBytes(value);
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &value, sizeof(T));
    }
    // The length follows the chosen byte order, and the padding counts from the start of the sink:
    // "label" in an empty sink takes 4 + 5 + 3 = 12 bytes.
    void PutString(const std::string& text)
    {
        Put(static_cast<int32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};
} // namespace sfile_test
