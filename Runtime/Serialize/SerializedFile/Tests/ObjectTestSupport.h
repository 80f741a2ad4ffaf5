#pragma once

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

namespace sfile_test
{
// A class of the tests' own: an int, a float that Reset gives a default, a string.
class Sample : public Object
{
    TALVO_OBJECT_CLASS(Sample, Object, 300, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    Sample(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    void Reset() override { m_Scale = 1.5f; }

    int32_t m_Value = 0;
    float m_Scale = 0;
    EngineString m_Label;
};

template <class TransferFunction>
void Sample::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Label, "m_Label");
    transfer.Align();
}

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
        FindLoadedObjectsOfClass(kClassIDObject, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }
    template <class T>
    T* Make()
    {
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
        if (bigEndian)
            ReverseBytes(value);
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &value, sizeof(T));
    }
    void PutString(const std::string& text)
    {
        Put(static_cast<int32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};
} // namespace sfile_test
