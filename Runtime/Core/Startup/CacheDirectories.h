#pragma once

#include "Runtime/Core/Strings/EngineString.h"

// The directory operations the functions below use. The core cannot see the engine's
// virtual file system, so it starts with the local disk and the file-system layer
// installs its own operations (which also reach "mem:/" and archive paths) at start-up.
struct DirectoryOperations
{
    bool (*isDirectory)(const char* path);
    bool (*isFile)(const char* path);
    bool (*createDirectory)(const char* path);
};

// Installs operations; null restores the local-disk defaults. Returns the previous set.
DirectoryOperations SetDirectoryOperations(const DirectoryOperations* operations);
const DirectoryOperations& GetDirectoryOperations();

// Creates every missing directory on the path. True for an empty path or an existing
// directory; false when a level exists as a file or cannot be created.
bool CreateDirectoryRecursive(const char* path);

// base + the text of a fresh unique identifier (no separator is added), created as a
// directory; tries up to `attempts` identifiers and returns the empty string when none works.
EngineString CreateUniqueTemporaryDirectory(const char* basePath, int attempts);
