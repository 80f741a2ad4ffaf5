#pragma once

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystemHandler.h"

// Lets file code use an already open IFile (a memory file over downloaded bytes, say)
// through an ordinary FileEntry and FileAccessor. The adapter lives from
// CreateFileEntryForFile to the Close of the accessor that opened its entry: that Close
// closes and frees the file when the adapter owns it, then frees the adapter. An entry
// made by CreateFileEntryForFile is therefore opened once and closed once; the entry
// (and its copies) must not be used after that Close. An entry that is never opened
// keeps its adapter (and an owned file) alive: open and close it.
class IFileAdapter : public IFileForwardingHandler<FileAccessorHandler>
{
public:
    IFileAdapter(IFile* file, MemoryLabel label, bool ownsFile);
    ~IFileAdapter() override = default;

    IFileAdapter(const IFileAdapter&) = delete;
    IFileAdapter& operator=(const IFileAdapter&) = delete;

    // Stores the file as the entry's open file. A second Open while the file is open is
    // refused and that entry loses the adapter (one accessor at a time: the first Close
    // frees the adapter).
    bool Open(FileEntry& entry, FilePermission permission, int32_t option) override;
    // For the entry that opened the file: closes and frees an owned file, frees the
    // adapter and clears the entry's handler and open file. Answers the file's close
    // result when owned, true otherwise. Any other entry is only detached (false).
    bool Close(FileEntry& entry) override;
    uint64_t Size(FileEntry& entry) override;

    IFile* GetFile() const { return m_File; }
    bool OwnsFile() const { return m_OwnsFile; }

protected:
    IFile* OpenFileOf(FileEntry& entry) override;

private:
    // The file when the entry is the one that opened it, else null.
    IFile* FileOf(const FileEntry& entry) const;

    IFile* m_File;
    MemoryLabel m_Label;
    bool m_OwnsFile;
    bool m_IsOpen;
};

// An entry without a path whose accessor handler is a new adapter (allocated under label)
// over file. With ownsFile the file must have been allocated under the same label. A
// null file gives an entry without handler (it cannot be opened).
FileEntry CreateFileEntryForFile(MemoryLabel label, IFile* file, bool ownsFile);
