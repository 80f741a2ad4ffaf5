#pragma once

#include "Runtime/Core/Strings/EngineString.h"

// The folders the application shell reports to the engine. On this platform the platform
// layer sets them (tests point them at temporary folders); a folder nobody set falls back
// to a default computed once: the bundle is the folder of the executable, the others live
// under the user's data and cache folders. Empty when no default can be found.
EngineString GetBundlePath();
EngineString GetCachesDirectoryPath();
EngineString GetLibraryDirectoryPath();
EngineString GetDocumentsDirectoryPath();

// Null or empty goes back to the default.
void SetBundlePath(const char* path);
void SetCachesDirectoryPath(const char* path);
void SetLibraryDirectoryPath(const char* path);
void SetDocumentsDirectoryPath(const char* path);

// Marks a file as excluded from the device's backup (a one-byte extended attribute of
// value 1) or removes the mark. Answers whether that succeeded; on a file system without
// user extended attributes marking fails (reported once on the console) and unmarking
// succeeds, since there can be no mark to remove.
bool SetFileExcludedFromBackup(const char* path, bool exclude);
// True when the path carries the backup-exclusion mark.
bool IsFileExcludedFromBackup(const char* path);

// The extended attribute that carries the mark.
extern const char* const kBackupExclusionAttribute;
