/*
 * Feeds one input buffer at a time to two parsers, the serialized-file reader and the GPU program
 * blob reader. Each has an initialize function that prepares the engine and a one-input function
 * that parses the buffer and frees the objects or program it got. Class registration has to come
 * before the first serialized file, because objects are created through the registry by the class
 * IDs found in the input.
 */
#include "Runtime/Serialize/SerializedFile/Tests/Fuzz/SerializedFileFuzzTarget.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/SerializedFile/Tests/SampleObject.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace sfile_test
{
TALVO_IMPLEMENT_OBJECT_SERIALIZE(Sample)
} // namespace sfile_test

namespace sfile_fuzz
{
using sfile_test::Sample;

namespace
{
// Objects read from one input; more only repeat the same work.
constexpr size_t kMaxObjectsRead = 64;

class NamedFuzzCache : public MemoryCacheReader
{
public:
    NamedFuzzCache(const uint8_t* data, size_t size) : MemoryCacheReader(data, size, 256) {}
    EngineString GetPathName() const override { return EngineString("Data/fuzz.assets"); }
};
} // namespace

void RegisterSerializedFileFuzzClasses()
{
    RegisterClassCallbacks(Sample::kClassID, &RegisterClass<Sample>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(PreloadData::kClassID, &RegisterPreloadDataClass, nullptr, nullptr, nullptr);
}

void ReadSerializedFileBytes(const uint8_t* data, size_t size)
{
    SerializedFile* file = CreateSerializedFile();
    CacheReaderBase* cache = TALVO_NEW(NamedFuzzCache, kMemFile)(data, size);
    if (file->InitializeReadFromCache(cache, ResourceImageGroup(), 0) == 0)
    {
        size_t read = 0;
        for (const SerializedObjectInfo& info : file->GetObjects())
        {
            // Counted before the class checks, so entries of unknown classes use up the limit too.
            // Entries 1 to 64 pass and the 65th ends the loop.
            if (read++ >= kMaxObjectsRead)
                break;
            // The class ID comes from the input, so it may name no class or one without a factory.
            const ClassInfo* classInfo = FindClassInfo(info.classID);
            if (classInfo == nullptr || classInfo->factory == nullptr)
                continue;
            Object* object = CreateObjectOfClass(info.classID, 0, kMemBaseObject, kCreateObjectDefault);
            if (object == nullptr)
                continue;
            file->ReadObject(info.localIdentifierInFile, false, true, *object);
            DestroyObject(object);
        }
    }
    // Reached after a failed open as well, so the file created above is released on both paths.
    file->Release();
}
} // namespace sfile_fuzz

void SerializedFileFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    sfile_fuzz::RegisterSerializedFileFuzzClasses();
    InitializeEngineClasses();
    RegisterBasicTypeConversions();
}

int SerializedFileFuzzOneInput(const uint8_t* data, size_t size)
{
    sfile_fuzz::ReadSerializedFileBytes(data, size);
    return 0;
}

namespace
{
int32_t FuzzKeywordIndex(const char* name)
{
    // Any text names a keyword, spread over more than the mask holds.
    uint32_t hash = 2166136261u;
    for (const char* c = name; *c != 0; ++c)
        hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    // The remainder 0 to 199 becomes -10 to 189, so the reader meets negative indexes too. An
    // empty name keeps the start value: 2166136261 % 200 is 61, which gives 51.
    return static_cast<int32_t>(hash % 200) - 10;
}
} // namespace

void GpuProgramFuzzInitialize()
{
    PrepareEngineForFuzzing();
}

int GpuProgramFuzzOneInput(const uint8_t* data, size_t size)
{
    PeekGpuProgramType(data, data + size);
    // Null means the blob was refused, and then there is nothing to destroy.
    if (ParsedGpuProgram* program = ReadGpuProgramData(data, data + size, &FuzzKeywordIndex))
        DestroyParsedGpuProgram(program);
    return 0;
}
