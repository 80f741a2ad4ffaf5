// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/Serialize/Bundles/AssetBundleLoadOperation.h"

#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/CacheDirectories.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Bundles/AssetBundle.h"
#include "Runtime/Serialize/Bundles/AssetBundleManager.h"

namespace
{
constexpr int32_t kExternalStreamOptions = 256;
constexpr uint64_t kCRCChunkSize = 32768;

// Each format other than the empty one holds exactly one %s, for the bundle name.
// GetAssetBundleLoadResultMessage passes just that argument, so a new format must not ask for
// more. Codes without a case of their own, such as kAssetBundleLoadInternalError, get the default
// text.
const char* DefaultMessageFormat(int32_t code)
{
    switch (code)
    {
    case kAssetBundleLoadNone:
        return "";
    case kAssetBundleLoadCancelled:
        return "Cancelled loading AssetBundle '%s'.";
    case kAssetBundleLoadInvalidCRC:
        return "AssetBundle '%s' has invalid crc!";
    case kAssetBundleLoadCacheInitFailed:
        return "Failed to initialize cache for the AssetBundle '%s'.";
    case kAssetBundleLoadNotAnAssetBundle:
        return "The '%s' file is not a valid AssetBundle.";
    case kAssetBundleLoadNoSerializedData:
        return "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.";
    case kAssetBundleLoadIncompatibleBundle:
        return "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.";
    case kAssetBundleLoadFilesAlreadyLoaded:
        return "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already "
               "loaded.";
    case kAssetBundleLoadReadFailed:
        return "Failed to read data for the AssetBundle '%s'.";
    case kAssetBundleLoadDecompressFailed:
        return "Failed to decompress data for the AssetBundle '%s'.";
    default:
        return "The AssetBundle '%s' can't be loaded because of internal error.";
    }
}

bool HasStreamedCompressedBlock(const ArchiveStorageReader& reader)
{
    for (const StorageBlock& block : reader.GetBlocks())
    {
        // A block must be both compressed and streamed to count; a single one is enough to make
        // OpenArchive ask for conversion.
        if (block.GetCompressionType() != kCompressionNone && block.IsStreamed())
            return true;
    }
    return false;
}

void UnloadStreams(PersistentManager& manager, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        manager.UnloadStream(path, true);
}
} // namespace

std::string GetAssetBundleLoadResultMessage(int32_t code, const std::string& bundleName)
{
    if (code == kAssetBundleLoadNone)
        return std::string();
    return FormatString(DefaultMessageFormat(code), bundleName.c_str()).c_str();
}

AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation(const std::string& bundleName)
    : m_ReleasePathIsCached(false), m_ArchiveStorage(nullptr), m_BundleInstanceID(0), m_ExpectedCRC(0),
      m_Result(kAssetBundleLoadNone), m_BundleName(bundleName), m_CompatibilityChecks(true)
{
    // The operation takes a reference to itself at construction, which a matching release has to
    // give back.
    Retain();
}

AssetBundleLoadFromAsyncOperation::~AssetBundleLoadFromAsyncOperation()
{
    // Frees only what Integrate has not handed to a bundle, as a handover leaves the pointer null
    // and the path empty. The archive is released before the folder because its file may lie
    // there.
    DestroyArchiveStorage();
    ReleaseBundleDataFolder(m_ReleasePath, m_ReleasePathIsCached);
}

void AssetBundleLoadFromAsyncOperation::DestroyArchiveStorage()
{
    if (m_ArchiveStorage != nullptr)
    {
        m_ArchiveStorage->Release(kMemFile);
        m_ArchiveStorage = nullptr;
    }
}

void AssetBundleLoadFromAsyncOperation::SetResult(int32_t code, const char* message)
{
    int32_t expected = kAssetBundleLoadNone;
    // The exchange succeeds only while no result is set, so the first failure stays and later
    // ones, with their messages, are dropped. If a CRC mismatch is recorded, a later cancellation
    // does not replace it. Passing kAssetBundleLoadNone changes nothing and cannot reset an
    // earlier failure.
    if (code == kAssetBundleLoadNone || !m_Result.compare_exchange_strong(expected, code))
        return;
    Mutex::AutoLock lock(m_Mutex);
    m_ErrorMessage = message != nullptr ? std::string(message) : GetAssetBundleLoadResultMessage(code, m_BundleName);
}

std::string AssetBundleLoadFromAsyncOperation::GetErrorMessage() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_ErrorMessage;
}

// Opens the archive at the offset and reports one of three outcomes. Ready means that
// m_ArchiveStorage now owns the reader; in the other two cases the reader has been released. When
// Initialize fails, no result is set here, so the caller still has to give a reason.
int32_t AssetBundleLoadFromAsyncOperation::OpenArchive(const char* path, uint64_t offset)
{
    ArchiveStorageReader* reader = TALVO_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Initialize(path, offset) != 0)
    {
        reader->Release(kMemFile);
        return kOpenFailed;
    }
    // A file shorter than the size its header gives (an interrupted download) would
    // fail much later, as a serialized file of the wrong target; refuse it here.
    const uint64_t archiveSize = reader->GetHeader().size;
    FileEntry entry(reader->GetFileEntry());
    // The offset counts towards the needed length: an archive of 1000 bytes at offset 200 needs a
    // file of at least 1200 bytes. A header size of 0 gives nothing to compare and skips the
    // check.
    if (archiveSize != 0 && entry.GetLength() < offset + archiveSize)
    {
        reader->CloseFile();
        reader->Release(kMemFile);
        SetResult(kAssetBundleLoadReadFailed);
        return kOpenFailed;
    }
    if (reader->IsDirectoryRead() && !HasStreamedCompressedBlock(*reader))
    {
        // The check reads the archive's contents, so it must run before the file is closed.
        const bool crcPassed = CheckCRC(*reader);
        // The initial read is over: the file closes until a node is opened.
        reader->CloseFile();
        if (!crcPassed)
        {
            reader->Release(kMemFile);
            return kOpenFailed;
        }
        // A reader kept from an earlier call is released before the pointer is overwritten.
        DestroyArchiveStorage();
        m_ArchiveStorage = reader;
        return kOpenReady;
    }
    reader->CloseFile();
    reader->Release(kMemFile);
    // This is not a failure and records no result, since any recorded result would make Integrate
    // refuse the bundle later.
    return kOpenNeedsConversion;
}

// Computes the checksum over the uncompressed data, so the expected value does not depend on how
// the archive is compressed. An expected value of 0 turns the check off.
bool AssetBundleLoadFromAsyncOperation::CheckCRC(ArchiveStorageReader& reader)
{
    if (m_ExpectedCRC == 0)
        return true;
    const uint64_t total = reader.GetUncompressedSize();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(kCRCChunkSize));
    uint32_t crc = CRC32Begin();
    uint64_t position = 0;
    while (position < total)
    {
        // The last chunk is cut to what remains: 100000 bytes are read as three chunks of 32768
        // and one of 1696.
        const uint64_t want = std::min<uint64_t>(kCRCChunkSize, total - position);
        uint64_t read = 0;
        // A read that delivers nothing has to end the loop, because the position would no longer
        // advance. The checksum then covers only the part read so far and is compared all the
        // same.
        if (!reader.Read(position, want, buffer.data(), &read) || read == 0)
            break;
        crc = UpdateCRC32(crc, buffer.data(), size_t(read));
        position += read;
    }
    crc = CRC32End(crc);
    if (crc == m_ExpectedCRC)
        return true;
    SetResult(kAssetBundleLoadInvalidCRC,
              FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                           m_ExpectedCRC, crc, m_BundleName.c_str())
                  .c_str());
    return false;
}

void AssetBundleLoadFromAsyncOperation::FinishOnMainThread()
{
    if (!Integrate())
    {
        const int32_t result = GetResult();
        // A cancelled load is not logged as an error, and neither is a failure that recorded no
        // result.
        if (result != kAssetBundleLoadNone && result != kAssetBundleLoadCancelled)
            ErrorString(GetErrorMessage());
    }
}

AssetBundle* AssetBundleLoadFromAsyncOperation::CreateBundleObject(const std::string& firstFilePath)
{
    PersistentManager& manager = GetPersistentManager();
    // The bundle's own object is expected under local ID 1 or, if that holds another class or
    // nothing, under 2.
    int64_t localID = 1;
    if (manager.GetClassIDOfObject(firstFilePath, localID) != AssetBundle::kClassID)
        localID = 2;
    if (manager.GetClassIDOfObject(firstFilePath, localID) == AssetBundle::kClassID)
    {
        const int32_t instanceID = manager.SerializedObjectIdentifierToInstanceID(firstFilePath, localID);
        if (AssetBundle* bundle = ObjectCast<AssetBundle>(LookupObjectByInstanceID(instanceID, kLookupMayLoad)))
            return bundle;
    }
    // A bundle without its own object gets an empty one, which fails the runtime check.
    AssetBundle* bundle =
        static_cast<AssetBundle*>(CreateObjectOfClass(AssetBundle::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Without an object from the class factory, the bundle is built by hand in memory of the same
    // label, and it then needs its instance ID assigned explicitly.
    if (bundle == nullptr)
    {
        void* memory = TALVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(AssetBundle), 16);
        bundle = new (memory) AssetBundle(kMemBaseObject, kCreateObjectDefault);
        Object::AssignRuntimeInstanceID(bundle);
    }
    bundle->Reset();
    bundle->AwakeAfterLoad(4);
    // Set after the reset and the awake step so that neither can replace it. The constructor's
    // value of 1 would let this empty bundle pass CheckRuntimeCompatibility.
    bundle->m_RuntimeCompatibility = 0;
    return bundle;
}

// Mounts the opened archive, opens its serialized files and makes the bundle object. Checks that
// need no mount come first, and each later failure undoes the steps already taken. The archive
// stays with the operation until the bundle takes it over; after that, UnloadAssetBundle does the
// cleaning up.
bool AssetBundleLoadFromAsyncOperation::Integrate()
{
    if (GetResult() != kAssetBundleLoadNone)
    {
        DestroyArchiveStorage();
        return false;
    }
    if (m_ArchiveStorage == nullptr)
        return false;

    const ArchiveDirectory& directory = m_ArchiveStorage->GetDirectory();
    if (directory.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData);
        return false;
    }
    // Node names become paths under "archive:/": a name that would leave the bundle's
    // folder is refused before anything is mounted.
    for (const ArchiveNode& node : directory)
    {
        if (!IsSafeArchiveNodeName(node.path.c_str()))
        {
            SetResult(kAssetBundleLoadNotAnAssetBundle);
            return false;
        }
    }
    const std::string mountFolder = GetArchiveMountFolder(directory[0].path.c_str());
    const std::string mountPath = GetArchiveMountPath(directory[0].path.c_str());
    // The prefix has to be set before mounting, as the stream paths below contain the same folder:
    // for a first node "CAB-12" the file is opened as "archive:/CAB-12/CAB-12".
    m_ArchiveStorage->SetMountPrefix(mountFolder.c_str());

    std::vector<std::string> paths;
    for (const ArchiveNode& node : directory)
    {
        if ((node.flags & kNodeSerializedFile) != 0)
            paths.push_back(JoinBundlePath(mountPath, node.path.c_str()));
    }
    if (paths.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData);
        return false;
    }

    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
    {
        SetResult(kAssetBundleLoadInternalError);
        return false;
    }
    // The lock spans the test for loaded files, the mount and the opening of the streams, so no
    // other thread that takes it can open the same paths in between. Every early return below has
    // to unlock first.
    manager->Lock();
    for (const std::string& path : paths)
    {
        // Tested for all paths before the mount, so a clash leaves the bundle that already uses
        // these files untouched.
        if (manager->IsStreamLoaded(path))
        {
            manager->Unlock();
            SetResult(kAssetBundleLoadFilesAlreadyLoaded);
            return false;
        }
    }
    AssetBundleFileSystem* fileSystem = GetAssetBundleFileSystem();
    if (!fileSystem->MountArchive(m_ArchiveStorage))
    {
        manager->Unlock();
        SetResult(kAssetBundleLoadFilesAlreadyLoaded);
        return false;
    }
    for (const std::string& path : paths)
    {
        if (!manager->LoadExternalStream(path, path, kExternalStreamOptions, 0, 0xFFFFFFFFu))
        {
            manager->Unlock();
            SetResult(kAssetBundleLoadIncompatibleBundle);
            // Streams are unloaded before the archive is unmounted, as they read through it. The
            // list covers all paths, not just those opened so far.
            UnloadStreams(*manager, paths);
            fileSystem->UnmountArchive(m_ArchiveStorage);
            return false;
        }
    }
    if (m_CompatibilityChecks)
    {
        for (const std::string& path : paths)
        {
            std::string message;
            if (!AssetBundle::CheckSerializedFileCompatibility(path, m_BundleName, message))
            {
                manager->Unlock();
                SetResult(kAssetBundleLoadIncompatibleBundle, message.c_str());
                UnloadStreams(*manager, paths);
                fileSystem->UnmountArchive(m_ArchiveStorage);
                return false;
            }
        }
    }
    manager->Unlock();

    AssetBundle* bundle = CreateBundleObject(paths[0]);
    bundle->SetArchiveStorage(m_ArchiveStorage);
    bundle->SetReleasePath(m_ReleasePath, m_ReleasePathIsCached);
    // Bundle and operation must not both own the archive and the folder. Clearing the fields keeps
    // the operation's destructor from releasing what the bundle now holds.
    m_ArchiveStorage = nullptr;
    m_ReleasePath.clear();
    m_ReleasePathIsCached = false;

    if (m_CompatibilityChecks)
    {
        std::string message;
        if (!bundle->CheckRuntimeCompatibility(m_BundleName, message))
        {
            SetResult(kAssetBundleLoadIncompatibleBundle, message.c_str());
            // The bundle already owns the archive and the folder, so the full unload takes care of
            // the objects, streams, mount and folder; nothing is left for the operation to undo.
            UnloadAssetBundle(bundle, true);
            return false;
        }
    }
    // Registration waits until the checks have passed, so a refused bundle is never registered
    // here. The operation then keeps the instance ID rather than a pointer, which would dangle
    // once the bundle is unloaded.
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    m_BundleInstanceID = bundle->GetInstanceID();
    return true;
}
