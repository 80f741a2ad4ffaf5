/*
 * Feeds arbitrary bytes to the persistent manager as if they were a serialized file. A one-time
 * setup prepares the engine around an in-memory file system and registers the classes; it has to
 * run before the first input, which relies on both. Each input is then written to one fixed memory
 * path, loaded whole, followed through its references and torn down again.
 */
#include "Runtime/Serialize/Persistent/Tests/Fuzz/PersistentFileFuzzTarget.h"

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/SerializedFile/Tests/Fuzz/SerializedFileFuzzTarget.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace persistent_fuzz
{
template <class TransferFunction>
void Holder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_First, "m_First");
    transfer.Transfer(m_Second, "m_Second");
    transfer.Transfer(m_Direct, "m_Direct");
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(Holder)

namespace
{
const char kFuzzPath[] = "mem:/fuzz/level.assets";
} // namespace
} // namespace persistent_fuzz

void PersistentFileFuzzInitialize()
{
    PrepareEngineForFuzzing();
    RegisterMemoryFileSystem();
    CreateFileSystem();
    SetMemoryFileSystemFactory(nullptr);
    GetFileSystem()->AcquireMemoryFileSystem();
    InitializeObjectModel();
    sfile_fuzz::RegisterSerializedFileFuzzClasses();
    RegisterClassCallbacks(persistent_fuzz::Holder::kClassID, &RegisterClass<persistent_fuzz::Holder>, nullptr,
                           nullptr, nullptr);
    InitializeEngineClasses();
}

int PersistentFileFuzzOneInput(const uint8_t* data, size_t size)
{
    using persistent_fuzz::Holder;
    {
        // The scope ends the accessor's life before the manager opens the same path.
        FileAccessor file;
        if (!file.OpenPath(persistent_fuzz::kFuzzPath, kFileWrite))
            return 0;
        uint64_t written = 0;
        // An empty input skips the write, but the load below still runs.
        if (size > 0)
            file.Write(size, data, &written);
        file.Close();
    }
    // A manager of its own for every input, so that nothing one input maps is seen by
    // the next. Destroying the manager also destroys the read manager it needs.
    CreateAsyncReadManager();
    PersistentManager* manager = CreatePathNamePersistentManager();
    // The result is ignored: a rejected file is an ordinary outcome here, and the loops below
    // simply work on whatever objects exist.
    manager->LoadFileCompletely(persistent_fuzz::kFuzzPath);
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindLoadedObjectsOfClass(Holder::kClassID, objects, false);
    for (Object* object : objects)
    {
        // Following the references loads (or fails to load) what they name.
        Holder* holder = static_cast<Holder*>(object);
        (void)static_cast<Holder*>(holder->m_First);
        (void)static_cast<Holder*>(holder->m_Second);
    }
    // Dereferencing may have loaded further objects, so the list is gathered anew, this time by
    // the base class. They are destroyed while the manager still exists.
    objects.clear();
    FindLoadedObjectsOfClass(Object::kClassID, objects, false);
    for (Object* object : objects)
        DestroyObject(object);
    DestroyPersistentManager();
    return 0;
}
