#include "Runtime/Files/FileAdapter.h"

#include "Runtime/Core/Memory/MemoryManager.h"

IFileAdapter::IFileAdapter(IFile* file, MemoryLabel label, bool ownsFile)
    : m_File(file), m_Label(label), m_OwnsFile(ownsFile), m_IsOpen(false)
{
}

IFile* IFileAdapter::FileOf(const FileEntry& entry) const
{
    return m_IsOpen && entry.GetOpenFile() == m_File ? m_File : nullptr;
}

IFile* IFileAdapter::OpenFileOf(FileEntry& entry)
{
    return FileOf(entry);
}

bool IFileAdapter::Open(FileEntry& entry, FilePermission, int32_t)
{
    if (m_IsOpen || m_File == nullptr)
    {
        // The refused entry lets go of the adapter: the first Close frees it.
        entry.SetHandlers(entry.GetPathHandler(), nullptr);
        entry.SetOpenFile(nullptr);
        entry.SetError(kFileErrorAccessDenied);
        return false;
    }
    m_IsOpen = true;
    entry.SetOpenFile(m_File);
    entry.SetError(kFileErrorNone);
    return true;
}

bool IFileAdapter::Close(FileEntry& entry)
{
    IFile* file = FileOf(entry);
    entry.SetHandlers(entry.GetPathHandler(), nullptr);
    entry.SetOpenFile(nullptr);
    if (file == nullptr)
        return false; // not the entry that opened the file: the adapter stays

    bool result = true;
    if (m_OwnsFile)
    {
        result = file->Close();
        TALVO_DELETE(file, m_Label);
    }
    MemoryLabel label = m_Label;
    TALVO_DELETE(this, label);
    return result;
}

// The entry's length may be asked before it is opened (FileEntry::GetLength).
uint64_t IFileAdapter::Size(FileEntry&)
{
    return m_File != nullptr ? m_File->Size() : 0;
}

FileEntry CreateFileEntryForFile(MemoryLabel label, IFile* file, bool ownsFile)
{
    FileEntry entry;
    if (file == nullptr)
        return entry; // nothing to adapt: the entry has no handler and opens nothing
    IFileAdapter* adapter = TALVO_NEW(IFileAdapter, label)(file, label, ownsFile);
    if (adapter != nullptr)
        entry.SetHandlers(nullptr, adapter);
    return entry;
}
