#pragma once

#include "Runtime/Files/FileSystemHandler.h"

// Stands for an ordered group of handlers. Every walk goes from the last added handler to
// the first, so the handler added last is asked first. The chain does not own them.
// Built once before other threads use it and never changed afterwards: it has no lock.
class HandlerChain : public FileSystemHandler
{
public:
    HandlerChain();
    ~HandlerChain() override;

    // No check for null or duplicates.
    void Add(FileSystemHandler* handler);
    size_t GetHandlerCount() const { return m_Handlers.size(); }

    bool Open(FileEntry& entry, FilePermission permission, int32_t option) override;
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override;
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t size) override;
    uint64_t Size(FileEntry& entry) override;

    bool HandlesPath(const char* path) override;
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    void DetachEntry(FileEntry& entry) override;
    const char* GetName() const override;
    bool GetParentDirectory(const char* path, EngineString& out) override;
    const char* LastPathComponent(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsSpecialEntry(FileEntry& entry) override;
    bool IsSymLink(FileEntry& entry) override;
    DateTime GetModificationTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetEntryAttribute(FileEntry& entry, int32_t value) override;
    bool SetFileFlags(FileEntry& entry, int32_t mask, int32_t values) override;
    bool CreateAsFile(FileEntry& entry) override;
    bool CreateAsDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DiscardEntry(FileEntry& entry) override;
    bool ReadLink(FileEntry& entry, FileEntry& out) override;
    bool Lock(FileEntry& entry, FileLockMode mode) override;
    bool Copy(FileEntry& from, FileEntry& to) override;
    bool Move(FileEntry& from, FileEntry& to) override;
    Hash128 GetFileHash(FileEntry& entry) override;
    bool ExistsForMode(FileEntry& entry, int32_t mode) override;
    bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& listing, bool recursive, int64_t* counter,
                   int32_t flags) override;
    bool QueryEntryState(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

private:
    // The handler that answers for an existing entry: the first whose Exists is true.
    FileSystemHandler* FindExisting(FileEntry& entry);
    template <class Call>
    bool AnyTrue(Call call);

    dynamic_array<FileSystemHandler*> m_Handlers;
};
