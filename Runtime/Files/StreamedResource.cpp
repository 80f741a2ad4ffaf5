/*
 * Writes and reads the serialized form of a StreamedResource, and finds or creates the folder for
 * saved data. Writer and reader share the alignment and byte-swap helpers, so a change to the
 * layout has to be made in both. The data folder comes from the shell's documents path, and its
 * missing parents are created from the top down.
 */
#include "Runtime/Files/StreamedResource.h"

#include <cstring>
#include <mutex>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ShellPaths.h"

namespace
{
// Reverses the object's bytes, so T must be trivially copyable. An int32 5 held as 05 00 00 00
// becomes 00 00 00 05.
template <class T>
T ByteSwapped(T value)
{
    T result;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(&value);
    uint8_t* out = reinterpret_cast<uint8_t*>(&result);
    for (size_t i = 0; i < sizeof(T); ++i)
        out[i] = in[sizeof(T) - 1 - i];
    return result;
}

template <class T>
void Append(dynamic_array<uint8_t>& out, T value, bool swapped)
{
    if (swapped)
        value = ByteSwapped(value);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

template <class T>
T Load(const uint8_t* data, bool swapped)
{
    T value;
    // Copied bytewise because a record may start at any address, where a direct read through T*
    // could be misaligned.
    memcpy(&value, data, sizeof(T));
    return swapped ? ByteSwapped(value) : value;
}

size_t AlignedTo4(size_t n)
{
    // Rounds up: 5 gives 8, while 8 stays 8 and 0 stays 0.
    return (n + 3) & ~size_t(3);
}

// Each missing parent is created first; one level at a time through the file system. On
// failure the folder that could not be made and the reason.
bool CreateDirectoryWithParents(const EngineString& path, std::string& failed, std::string& reason)
{
    if (path.empty() || IsExistingDirectory(path.c_str()))
        return true;
    EngineString parent = GetParentPath(path);
    // The comparison with path ends the recursion at a root whose parent is itself.
    if (!parent.empty() && parent != path && !IsExistingDirectory(parent.c_str()))
    {
        if (!CreateDirectoryWithParents(parent, failed, reason))
            return false;
    }
    // Set before either check below, so the caller is told the exact level that failed, which may
    // be a parent of the path it asked for.
    failed = path.c_str();
    if (IsExistingFile(path.c_str()))
    {
        reason = "a file is in the way";
        return false;
    }
    FileEntry entry(MakeAbsolutePath(path.c_str()).c_str());
    if (entry.CreateAsDirectory())
        return true;
    FileSystem* fs = GetFileSystem();
    reason = fs != nullptr ? fs->GetLastErrorText().c_str() : "";
    return false;
}
} // namespace

void WriteStreamedResource(const StreamedResource& resource, dynamic_array<uint8_t>& out, bool swapped)
{
    const int32_t length = int32_t(resource.m_Source.size());
    Append(out, length, swapped);
    const uint8_t* chars = reinterpret_cast<const uint8_t*>(resource.m_Source.data());
    out.insert(out.end(), chars, chars + resource.m_Source.size());
    // Counted from the text's length, not from the position in out. A text of 5 characters gets 3
    // zero bytes, one of 8 gets none.
    const size_t padding = AlignedTo4(resource.m_Source.size()) - resource.m_Source.size();
    for (size_t i = 0; i < padding; ++i)
        out.push_back(0);
    Append(out, resource.m_Offset, swapped);
    Append(out, resource.m_Size, swapped);
}

bool ReadStreamedResource(const uint8_t* data, size_t size, StreamedResource& out, size_t* consumed, bool swapped)
{
    if (data == nullptr || size < sizeof(int32_t))
        return false;
    const int32_t length = Load<int32_t>(data, swapped);
    if (length < 0)
        return false;
    const size_t textBytes = AlignedTo4(size_t(length));
    // For a length of 5 this is 4 + 8 + 16 = 28 bytes. It is compared with size before out is
    // assigned, which keeps out unchanged on a truncated record.
    const size_t total = sizeof(int32_t) + textBytes + 2 * sizeof(uint64_t);
    if (total > size)
        return false;
    out.m_Source.assign(reinterpret_cast<const char*>(data + sizeof(int32_t)), size_t(length));
    const uint8_t* numbers = data + sizeof(int32_t) + textBytes;
    out.m_Offset = Load<uint64_t>(numbers, swapped);
    out.m_Size = Load<uint64_t>(numbers + sizeof(uint64_t), swapped);
    if (consumed != nullptr)
        *consumed = total;
    return true;
}

EngineString GetPersistentDataPath()
{
    EngineString documents = GetDocumentsDirectoryPath();
    if (documents.empty())
        return documents;
    // Tested before the lock and before the remembered failure, so a folder that appears later is
    // accepted again.
    if (IsExistingDirectory(documents.c_str()))
        return documents;
    // A folder that cannot be made (a read-only home) is said once, with the reason, and not
    // tried again at every question the game asks.
    static std::mutex mutex;
    // Holds only the last path that failed; a different documents folder gets its own attempt and
    // its own message.
    static std::string unmade;
    std::lock_guard<std::mutex> lock(mutex);
    if (unmade == documents.c_str())
        return EngineString();
    std::string failed, reason;
    if (CreateDirectoryWithParents(documents, failed, reason))
        return documents;
    unmade = documents.c_str();
    ErrorString(("The data folder '" + unmade + "' cannot be made ('" + failed + "': " +
                 (reason.empty() ? std::string("it cannot be made") : reason) +
                 "): nothing the game saves will be kept.")
                    .c_str());
    return EngineString();
}

EngineString GetSharedFolderName()
{
    return EngineString("Shared");
}
