/*
 * Creates directory chains and uniquely named temporary directories through a replaceable set of
 * file operations. The local disk serves until another set is installed, and both creation
 * functions go through whichever set is current. Failures are reported by the return value; the
 * temporary variant also logs a warning for each failed attempt.
 */
#include "Runtime/Core/Startup/CacheDirectories.h"

#include <sys/stat.h>
#include <sys/types.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/UniqueIdentifier.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/PathNameUtility.h"

namespace
{
bool LocalIsDirectory(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// True for anything that exists and is not a directory, so devices and sockets count too.
bool LocalIsFile(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

// mkdir also fails when the path already exists, so callers check for a directory first.
bool LocalCreateDirectory(const char* path)
{
    return ::mkdir(path, 0755) == 0;
}

constexpr DirectoryOperations kLocalOperations = {&LocalIsDirectory, &LocalIsFile, &LocalCreateDirectory};

// Written at start-up on the main thread only, like the file system's mount list.
DirectoryOperations g_DirectoryOperations = kLocalOperations;

// Works from the deepest level upwards, then creates on the way back. For "/a/b/c" with only "/a"
// present, the call for "/a/b" finds its parent and creates it, after which "c" can be created.
bool CreateDirectoryRecursiveImpl(const EngineString& path, int depth)
{
    const DirectoryOperations& ops = g_DirectoryOperations;
    if (path.empty() || ops.isDirectory(path.c_str()))
        return true;
    // A path whose parent never shrinks (a malformed or cyclic one) must not recurse forever.
    if (depth > 512)
        return false;

    const EngineString parent = GetParentPath(std::string_view(path));
    if (ops.isDirectory(parent.c_str()))
    {
        if (ops.isFile(path.c_str()))
            return false;
        return ops.createDirectory(path.c_str());
    }
    if (parent.empty())
        return true;
    // Each step must shorten the path, or the recursion would make no progress.
    if (parent.size() >= path.size())
        return false;
    if (!CreateDirectoryRecursiveImpl(parent, depth + 1))
        return false;
    if (ops.isFile(path.c_str()))
        return false;
    return ops.createDirectory(path.c_str());
}
} // namespace

DirectoryOperations SetDirectoryOperations(const DirectoryOperations* operations)
{
    const DirectoryOperations previous = g_DirectoryOperations;
    g_DirectoryOperations = operations != nullptr ? *operations : kLocalOperations;
    // The old set is returned by value, so a caller can keep it and pass its address later to
    // restore it.
    return previous;
}

const DirectoryOperations& GetDirectoryOperations()
{
    return g_DirectoryOperations;
}

bool CreateDirectoryRecursive(const char* path)
{
    if (path == nullptr)
        return true;
    return CreateDirectoryRecursiveImpl(EngineString(path), 0);
}

EngineString CreateUniqueTemporaryDirectory(const char* basePath, int attempts)
{
    const DirectoryOperations& ops = g_DirectoryOperations;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        uint8_t identifier[16];
        // Each attempt draws a new identifier, so a name clash is not retried with the same name.
        CreateUniqueIdentifier(identifier);
        // The identifier is appended directly, so a base meant as a parent directory must end with
        // its separator. A null base counts as empty.
        EngineString candidate(basePath != nullptr ? basePath : "");
        candidate += UniqueIdentifierToString(identifier);

        if (ops.isDirectory(candidate.c_str()) || ops.isFile(candidate.c_str()))
        {
            LogString(FormatString("Temporary cache directory '%s' exists", candidate.c_str()), 0, "", 306,
                      kLogFlagsWarning);
            continue;
        }
        if (!ops.createDirectory(candidate.c_str()))
        {
            LogString(FormatString("Failed to create temporary cache directory '%s'", candidate.c_str()), 0, "", 313,
                      kLogFlagsWarning);
            continue;
        }
        return candidate;
    }
    // Reached when every attempt failed, or at once when attempts is zero or negative.
    return EngineString();
}
