#pragma once

#include "Runtime/Core/Strings/EngineString.h"

// The folders of the application shell, read through the shell's folder functions
// (ShellCallbacks' bundlePath, documentsPath, libraryPath and cachesPath, which the shell
// computes once). A folder set here (tests point them at temporary folders) is used
// instead; without either the folder is empty.
EngineString GetBundlePath();
EngineString GetCachesDirectoryPath();
EngineString GetLibraryDirectoryPath();
EngineString GetDocumentsDirectoryPath();

// Null or empty goes back to the shell's folder.
void SetBundlePath(const char* path);
void SetCachesDirectoryPath(const char* path);
void SetLibraryDirectoryPath(const char* path);
void SetDocumentsDirectoryPath(const char* path);

// Marks a file as excluded from the device's backup (a one-byte extended attribute of
// value 1) or removes the mark. Answers whether that succeeded; on a file system without
// user extended attributes marking fails (reported once on the console) and unmarking
// succeeds, since there can be no mark to remove. C linkage: the program exports it for
// native plug-ins, as the shell's backup function.
extern "C" bool SetFileExcludedFromBackup(const char* path, bool exclude);
// True when the path carries the backup-exclusion mark.
bool IsFileExcludedFromBackup(const char* path);

// The extended attribute that carries the mark.
extern const char* const kBackupExclusionAttribute;
