/*
 * Writes small serialized files of Holder objects and builds the engine state that the persistent
 * manager's tests run in. WriteHolderFile takes the type tree from a live holder but lays out each
 * object's bytes by hand, so its order of fields has to stay that of Holder::Transfer. The awake
 * log and Holder's two statics are shared by the whole process, and SetUp resets them before each
 * test. TearDown destroys the loaded objects while the manager and the object model are still
 * there, and takes those down afterwards.
 */
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"

namespace persistent_test
{
std::vector<AwakeRecord>& AwakeLog()
{
    static std::vector<AwakeRecord> log;
    return log;
}

bool Holder::s_DereferenceWhileReading = false;
Object* Holder::s_DereferencedObject = nullptr;

template <class TransferFunction>
void Holder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_First, "m_First");
    transfer.Transfer(m_Second, "m_Second");
    transfer.Transfer(m_Direct, "m_Direct");
    // The hook exists in stream reads alone, so building a type tree or writing a holder cannot
    // use up the flag.
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
    {
        if (s_DereferenceWhileReading)
        {
            // Only the first read dereferences.
            s_DereferenceWhileReading = false;
            // Converting m_First to a pointer may load its target, which can be another Holder and
            // enter this function again. The flag is already cleared by then, so the nested read
            // does not dereference in turn.
            s_DereferencedObject = m_First;
        }
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Holder)

namespace
{
template <class T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    // Byte by byte: g++ 12 takes the inlined growth of a resize for a write past the end.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes.push_back(p[i]);
}
} // namespace

// An entry {1, 10, 0, 2} is path ID 1 with value 10 and a first reference to path 2 of file 0, the
// file itself; file 1 is the first external. False means that no holder had path ID 1 or that the
// file could not be written or reopened.
bool WriteHolderFile(const std::string& path, const std::vector<StoredHolder>& objects,
                     const std::vector<std::string>& externals, uint32_t version)
{
    SerializedFileWriter writer;
    for (const std::string& external : externals)
    {
        FileIdentifier identifier;
        identifier.pathName = external;
        writer.AddExternal(identifier);
    }
    // The type tree comes from a live holder; the object bytes are written by hand so
    // that references can name any file and path ID.
    Holder* sample =
        static_cast<Holder*>(CreateObjectOfClass(Holder::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The sample occupies path ID 1 until a stored holder with that ID takes its place. A list
    // holding path ID 2 alone therefore fails below, before anything reaches the disk.
    writer.AddObject(1, *sample);
    DestroyObject(sample);
    bool wroteSample = false;
    for (const StoredHolder& stored : objects)
    {
        std::vector<uint8_t> bytes;
        // 40 bytes without padding: 4 for the value, then 4 + 8 for each of the three references.
        Put(bytes, stored.value);
        Put(bytes, stored.firstFile);
        Put(bytes, stored.firstPath);
        Put(bytes, stored.secondFile);
        Put(bytes, stored.secondPath);
        Put(bytes, stored.directFile);
        Put(bytes, stored.directPath);
        writer.AddObjectData(stored.pathID, stored.classID, Holder::kClassID, -1, bytes.data(), bytes.size());
        wroteSample |= stored.pathID == 1;
    }
    if (!wroteSample)
        return false; // the sample object would remain in the file
    if (!writer.WriteToFile(path.c_str()))
        return false;
    if (version != 0)
    {
        // Header field 3 (big-endian) holds the format version.
        FILE* file = fopen(path.c_str(), "r+b");
        if (file == nullptr)
            return false;
        uint8_t be[4] = {uint8_t(version >> 24), uint8_t(version >> 16), uint8_t(version >> 8), uint8_t(version)};
        // Counted from one, the third four-byte field starts at byte 8. Version 22 would be stored
        // there as 00 00 00 16.
        fseek(file, 8, SEEK_SET);
        fwrite(be, 1, 4, file);
        fclose(file);
    }
    return true;
}

void PersistentFixture::SetUp()
{
    // A test that ended early may have left entries or a raised flag behind.
    AwakeLog().clear();
    Holder::s_DereferenceWhileReading = false;
    Holder::s_DereferencedObject = nullptr;
    CreateFileSystem();
    CreateAsyncReadManager();
    InitializeObjectModel();
    RegisterClassCallbacks(Holder::kClassID, &RegisterClass<Holder>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TimeManager::kClassID, &RegisterClass<TimeManager>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Texture2D::kClassID, &RegisterClass<Texture2D>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(RectTransform::kClassID, &RegisterClass<RectTransform>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Canvas::kClassID, &RegisterClass<Canvas>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Rigidbody::kClassID, &RegisterClass<Rigidbody>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(BoxCollider2D::kClassID, &RegisterClass<BoxCollider2D>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Animator::kClassID, &RegisterClass<Animator>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MonoBehaviour::kClassID, &RegisterClass<MonoBehaviour>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Unproducible::kClassID, &RegisterClass<Unproducible>, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    m_Manager = CreatePathNamePersistentManager();

    // mkdtemp overwrites the six X's, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/persistent_testXXXXXX";
    const char* folder = mkdtemp(pattern);
    m_Folder = folder != nullptr ? folder : "/tmp";
}

void PersistentFixture::TearDown()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindLoadedObjectsOfClass(Object::kClassID, objects, false);
    for (Object* object : objects)
        DestroyObjectLocked(object);
    DestroyPersistentManager();
    DestroyMessageDispatchTable();
    ReleaseMessageDefinitions();
    RunClassCleanupCallbacks();
    CleanupObjectModel();
    DestroyFileSystem();
    std::error_code ignored;
    // When mkdtemp failed, the folder is the shared /tmp itself, which must not be deleted. The
    // error code keeps a failed removal from throwing.
    if (m_Folder != "/tmp")
        std::filesystem::remove_all(m_Folder, ignored);
}

Holder* PersistentFixture::Loaded(int32_t instanceID) const
{
    return ObjectCast<Holder>(FindObjectInMap(instanceID));
}
} // namespace persistent_test
