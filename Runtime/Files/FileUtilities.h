#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Files/FileEntry.h"

// Operations on a path in one call, over the virtual file system.

bool IsExistingDirectory(const char* path);
bool IsExistingFile(const char* path);
bool IsAbsolutePath(const char* path);
EngineString MakeAbsolutePath(const char* path);
void SetCurrentDirectory(const char* path);
void ResetCurrentDirectory();
EngineString GetCurrentDirectory();

// Inserts each listed path (one level) into the sorted set; always true.
bool EnumerateDirectory(const char* path, int32_t flags, std::set<EngineString>& out);

// The whole file into out; false (out untouched when the open fails, else cleared) on failure.
bool ReadTextFile(EngineString& out, const char* path);
bool WriteBytesToFile(const void* data, uint64_t size, const char* path);
bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size);
bool DeletePathRecursive(const char* path);
// One level: the parent must exist.
bool CreateDirectory(const char* path);
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, int32_t mask, int32_t values);
bool IsFileLocked(const char* path);

// Copies a file or a directory tree (FileCopyFlags).
bool CopyRecursive(FileEntry& source, FileEntry& destination, int32_t flags);
// Moves by renaming when the handler can, else by copying; with (flags & 3) == 2 an
// existing destination is kept as a backup until the move has succeeded and put back
// when it fails.
bool MoveReplace(FileEntry& from, FileEntry& to, int32_t flags);
// Copies, then deletes the source; on failure the source is left as it was.
bool MoveByCopy(FileEntry& from, FileEntry& to, int32_t flags);

// Streams the source file into the destination through two accessors with a buffer of
// at most 64 KiB. An empty source gives true and an empty destination.
bool StreamCopyFile(FileEntry& source, FileEntry& destination);
