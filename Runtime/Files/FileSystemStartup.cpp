#include "Runtime/Files/FileSystemStartup.h"

#include "Runtime/Core/Startup/CacheDirectories.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/MemoryFileSystem.h"

namespace
{
bool VirtualIsDirectory(const char* path)
{
    return IsExistingDirectory(path);
}

bool VirtualIsFile(const char* path)
{
    return IsExistingFile(path);
}

bool VirtualCreateDirectory(const char* path)
{
    return CreateDirectory(path);
}

constexpr DirectoryOperations kVirtualDirectoryOperations = {&VirtualIsDirectory, &VirtualIsFile,
                                                             &VirtualCreateDirectory};
} // namespace

void InitializeFileSystemLayer()
{
    if (GetFileSystem() != nullptr)
        return;
    // The factories must be in place when the root is made: it asks for the memory file
    // system in its constructor.
    RegisterMemoryFileSystem();
    RegisterArchiveFileSystem();
    CreateFileSystem();
    SetDirectoryOperations(&kVirtualDirectoryOperations);
}

void CleanupFileSystemLayer()
{
    SetDirectoryOperations(nullptr);
    DestroyFileSystem();
    FileSystem::SetCurrentDirectory("");
}
