#include "Runtime/Serialize/Loading/Tests/LoadingTestSupport.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

namespace loading_test
{
// The function-local static is built on first use, so AwakeAfterLoad in the header can append from
// any translation unit without depending on static initialisation order.
std::vector<AwakeRecord>& AwakeLog()
{
    static std::vector<AwakeRecord> log;
    return log;
}

// One field list serves writing, reading, remapping and type tree building. The order here is also
// the byte order AddStored writes by hand, so a field added, removed or moved here needs the same
// change there.
template <int32_t kID>
template <class TransferFunction>
void TestAssetT<kID>::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Ref, "m_Ref");
}

// Defines the six serialization methods for one class ID, each passing its own transfer type to
// the shared Transfer template. That template's body is visible in this source file alone, so the
// specialisations have to be made here. A TestAssetT with a new ID needs its own line in the list
// below, or its methods have no definition to link against.
#define LOADING_TEST_IMPLEMENT_ASSET(ID)                                                                               \
    template <>                                                                                                        \
    void TestAssetT<ID>::WriteFields(StreamWriteTransfer& transfer)                                                    \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }                                                                                                                  \
    template <>                                                                                                        \
    void TestAssetT<ID>::ReadFields(StreamReadTransfer& transfer)                                                      \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }                                                                                                                  \
    template <>                                                                                                        \
    void TestAssetT<ID>::RemapPPtrs(PPtrRemapTransfer& transfer)                                                       \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }                                                                                                                  \
    template <>                                                                                                        \
    void TestAssetT<ID>::BuildTypeTree(TypeTreeBuildTransfer& transfer)                                                \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }                                                                                                                  \
    template <>                                                                                                        \
    void TestAssetT<ID>::ReadFieldsSwapped(SwappedStreamReadTransfer& transfer)                                        \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }                                                                                                                  \
    template <>                                                                                                        \
    void TestAssetT<ID>::ReadFieldsWithTypeTree(TypeTreeReadTransfer& transfer)                                        \
    {                                                                                                                  \
        TransferObjectRoot(*this, transfer);                                                                           \
    }

LOADING_TEST_IMPLEMENT_ASSET(21)
LOADING_TEST_IMPLEMENT_ASSET(28)
LOADING_TEST_IMPLEMENT_ASSET(320)
LOADING_TEST_IMPLEMENT_ASSET(142)

template <class TransferFunction>
void TestComponent::Transfer(TransferFunction& transfer)
{
    // The reference is the one field this class adds; there is no m_Value here, unlike in the
    // asset classes.
    transfer.Transfer(m_Ref, "m_Ref");
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(TestComponent)

template <class TransferFunction>
void TestBehaviour::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Ref, "m_Ref");
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(TestBehaviour)

template <class TransferFunction>
void TestGlobalManager::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Ref, "m_Ref");
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(TestGlobalManager)

namespace
{
// Appends the value's bytes in host order with no alignment padding. The type T alone decides how
// many bytes are written: an int32_t followed by an int64_t gives 12 bytes, not 16. Callers
// therefore have to pass exactly the width the file layout expects.
template <class T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// The type tree comes from a live object written under a path ID that the real
// content then replaces.
void AddSampleType(SerializedFileWriter& writer, int32_t classID, int64_t pathID)
{
    // One sample per class is enough. For objects 1 (class 21), 2 and 3 (both class 28), samples
    // go under path IDs 1 and 2, and the third call returns here.
    if (writer.HasType(classID))
        return;
    Object* sample = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    writer.AddObject(pathID, *sample);
    // The sample is needed just for the AddObject call and belongs to this function, so it is
    // destroyed at once and does not show up among the loaded objects of a test.
    DestroyObject(sample);
}

// Writes the fields in the order of TestAssetT::Transfer. For {1, 21, 5, 0, 2} that is 5 in four
// bytes, file ID 0 in four and path ID 2 in eight, 16 bytes in all.
void AddStored(SerializedFileWriter& writer, const Stored& stored)
{
    std::vector<uint8_t> bytes;
    Put(bytes, stored.value);
    Put(bytes, stored.refFile);
    Put(bytes, stored.refPath);
    writer.AddObjectData(stored.pathID, stored.classID, stored.classID, -1, bytes.data(), bytes.size());
}

bool Finish(SerializedFileWriter& writer, const std::string& path)
{
    return writer.WriteToFile(path.c_str());
}
} // namespace

// Samples for the classes go in first and the real contents second, so that a stored object ends
// up with its own bytes and not with those of a default-constructed sample. Returns false when the
// file could not be written; tests assert on this before they load anything.
bool WriteTestFile(const std::string& path, const std::vector<Stored>& objects,
                   const std::vector<std::string>& externals)
{
    SerializedFileWriter writer;
    for (const std::string& external : externals)
    {
        FileIdentifier identifier;
        identifier.pathName = external;
        writer.AddExternal(identifier);
    }
    for (const Stored& stored : objects)
        AddSampleType(writer, stored.classID, stored.pathID);
    for (const Stored& stored : objects)
        AddStored(writer, stored);
    return Finish(writer, path);
}

// Path ID 1 belongs to the preload data, so the given objects have to use other path IDs. An empty
// preload list is valid and yields an asset count of zero.
bool WriteSharedAssetsFile(const std::string& path, const std::vector<std::pair<int32_t, int64_t>>& preload,
                           const std::vector<Stored>& objects)
{
    SerializedFileWriter writer;
    AddSampleType(writer, PreloadData::kClassID, 1);
    for (const Stored& stored : objects)
        AddSampleType(writer, stored.classID, stored.pathID);
    // Preload data: m_Name (empty), m_Assets, m_Dependencies (none).
    std::vector<uint8_t> bytes;
    // The explicit int32_t matters, because Put takes the width from its argument. With two
    // preload references the data is 4 bytes for the name length, 4 for the count, 2 * 12 for the
    // pairs and 4 for the dependency count: 36 bytes.
    Put(bytes, int32_t(0));
    Put(bytes, static_cast<int32_t>(preload.size()));
    for (const auto& reference : preload)
    {
        // File ID (four bytes) comes before path ID (eight bytes), the same layout AddStored uses
        // for a reference.
        Put(bytes, reference.first);
        Put(bytes, reference.second);
    }
    Put(bytes, int32_t(0));
    writer.AddObjectData(1, PreloadData::kClassID, PreloadData::kClassID, -1, bytes.data(), bytes.size());
    for (const Stored& stored : objects)
        AddStored(writer, stored);
    return Finish(writer, path);
}

// Starts with an empty list, because the lines are shared by all instances: creating a second
// capture also discards what the first one has collected so far.
OutputCapture::OutputCapture()
{
    Lines().clear();
    SetConsoleCallback(&Console);
    RegisterLogHandler(&Log);
}

// Unhooks both callbacks but leaves the lines in place, so they stay readable until the next
// capture is created.
OutputCapture::~OutputCapture()
{
    SetConsoleCallback(nullptr);
    UnregisterLogHandler(&Log);
}

// The storage is static because the two hooks are plain function pointers that receive no instance
// to write to.
std::vector<std::string>& OutputCapture::Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Matches a substring within a single entry. Text spread over two console calls is two entries and
// is not found as a whole.
bool OutputCapture::Contains(const std::string& text) const
{
    for (const std::string& line : Lines())
    {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// The message type is dropped, so tests can check the text of a line but not its severity.
int OutputCapture::Console(int, const char* format, va_list args)
{
    Lines().push_back(VFormatString(format, args).c_str());
    return 0;
}

void OutputCapture::Log(const char* message, const char*, LogType, bool)
{
    Lines().push_back(message);
}

// Order matters here. The file system and read manager come before the object model, and the class
// callbacks are registered before InitializeEngineClasses, so the test classes take part in class
// initialisation. The persistent manager comes last, once the classes it has to create exist. A
// new test class needs its own registration line in this block.
void LoadingFixture::SetUp()
{
    AwakeLog().clear();
    CreateFileSystem();
    CreateAsyncReadManager();
    InitializeObjectModel();
    RegisterClassCallbacks(TestMaterial::kClassID, &RegisterClass<TestMaterial>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestTexture::kClassID, &RegisterClass<TestTexture>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestSceneObject::kClassID, &RegisterClass<TestSceneObject>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestBundle::kClassID, &RegisterClass<TestBundle>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestComponent::kClassID, &RegisterClass<TestComponent>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestBehaviour::kClassID, &RegisterClass<TestBehaviour>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestGlobalManager::kClassID, &RegisterClass<TestGlobalManager>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(PreloadData::kClassID, &RegisterClass<PreloadData>, nullptr, nullptr, nullptr);
    RegisterResourceManagerClass();
    InitializeEngineClasses();
    m_Manager = CreatePathNamePersistentManager();

    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // string literal. It returns null on failure, in which case the files go straight into /tmp.
    char pattern[] = "/tmp/loading_testXXXXXX";
    const char* folder = mkdtemp(pattern);
    m_Folder = folder != nullptr ? folder : "/tmp";
}

// Goes down roughly in the reverse order of SetUp. The preload manager is released first, so that
// no loading work is under way while the objects and managers it uses are destroyed.
void LoadingFixture::TearDown()
{
    ReleasePreloadManager();
    // The objects are gathered into a list first, so destroying them does not disturb the search.
    // This also frees objects that a test created or loaded and did not destroy itself.
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindLoadedObjectsOfClass(Object::kClassID, objects, false);
    for (Object* object : objects)
        DestroyObjectLocked(object);
    DestroyPersistentManager();
    DestroyMessageDispatchTable();
    ReleaseMessageDefinitions();
    RunClassCleanupCallbacks();
    CleanupObjectModel();
    DestroyAsyncReadManager();
    DestroyFileSystem();
    // With an error code, remove_all reports a failure through it instead of throwing, so a file
    // that cannot be deleted does not fail the test.
    std::error_code ignored;
    // When mkdtemp failed, the folder is the shared /tmp itself, which must not be deleted; the
    // files of that run stay behind.
    if (m_Folder != "/tmp")
        std::filesystem::remove_all(m_Folder, ignored);
}

// Checks the predicate before each frame, so a condition that already holds costs no update. With
// the default bound it can be called up to 4001 times, which matters for predicates that record
// something on each call.
bool LoadingFixture::RunFramesUntil(const std::function<bool()>& done, int maxFrames)
{
    for (int frame = 0; frame < maxFrames; ++frame)
    {
        if (done())
            return true;
        GetPreloadManager().UpdatePreloading();
        // Gives the loading thread time to make progress, so the frame bound is not used up by a
        // main thread spinning through empty updates.
        Thread::Sleep(0.0005);
    }
    // The last update may be the one that met the condition, so it is checked once more before
    // giving up.
    return done();
}
} // namespace loading_test
