#pragma once

// Files for managed code: existence tests, byte streams over files and memory, and the
// rename that puts a finished file in place of an older one in one step.

#include "Platform/AotRuntime/AotCorlib.h"

namespace System
{
// The collector, as scripts may ask it for a collection.
class GC final : public Object
{
    AOT_CLASS(GC, Object)
    static void Collect();
};
} // namespace System

namespace System::IO
{
AOT_DECLARE_EXCEPTION(IOException, SystemException)
AOT_DECLARE_EXCEPTION(FileNotFoundException, IOException)

// A sequence of bytes read or written from a position.
class Stream : public Object
{
    AOT_CLASS(Stream, Object)
    Stream() {}

    // Up to `count` bytes into buffer[offset...]; 0 at the end. The range is checked.
    int32_t Read(aot::Array<uint8_t>* buffer, int32_t offset, int32_t count);
    void Write(aot::Array<uint8_t>* buffer, int32_t offset, int32_t count);
    virtual int64_t get_Length() = 0;
    virtual int64_t get_Position() = 0;
    virtual void Flush() {}
    // Releases what the stream holds; later reads and writes raise ObjectDisposedException.
    virtual void Close() {}
    void Dispose() { Close(); }

    // The native forms the class library itself uses (no managed buffer needed).
    virtual int32_t ReadBytes(uint8_t* out, int32_t count) = 0;
    virtual void WriteBytes(const uint8_t* bytes, int32_t count) = 0;
};

// A file opened for reading or for writing. The descriptor is closed by Close, or by
// the finaliser when the stream is dropped open.
class FileStream final : public Stream
{
    AOT_CLASS(FileStream, Stream)
    // Used by File::Create and File::OpenRead; raises IOException (FileNotFoundException
    // for a missing file opened for reading) naming the path.
    FileStream(String* path, bool forWriting);

    int64_t get_Length() override;
    int64_t get_Position() override;
    void Flush() override;
    void Close() override;
    void Finalize() override;
    int32_t ReadBytes(uint8_t* out, int32_t count) override;
    void WriteBytes(const uint8_t* bytes, int32_t count) override;

    String* m_Path;
    int32_t m_Descriptor;
    bool m_Writing;
    // Only an open stream owns its descriptor (an object made without the constructor
    // holds 0, which is not ours to close).
    bool m_Open;

private:
    int32_t OpenDescriptor();
};

// Bytes in a managed array that grows as it is written.
class MemoryStream final : public Stream
{
    AOT_CLASS(MemoryStream, Stream)
    MemoryStream() {}
    // Reads (and overwrites) the given bytes; the array is used, not copied.
    explicit MemoryStream(aot::Array<uint8_t>* buffer);

    int64_t get_Length() override { return m_Length; }
    int64_t get_Position() override { return m_Position; }
    void set_Position(int64_t value);
    void Close() override { m_Closed = true; }
    int32_t ReadBytes(uint8_t* out, int32_t count) override;
    void WriteBytes(const uint8_t* bytes, int32_t count) override;
    // A copy of the bytes written (or given).
    aot::Array<uint8_t>* ToArray();

    aot::Array<uint8_t>* m_Buffer;
    int32_t m_Length;
    int32_t m_Position;
    bool m_Closed;

private:
    void CheckOpen();
};

class File final : public Object
{
    AOT_CLASS(File, Object)
    // False for null, empty, a folder, or anything that cannot be looked at.
    static bool Exists(String* path);
    // Creates or truncates the file and opens it for writing.
    static FileStream* Create(String* path);
    static FileStream* OpenRead(String* path);
    // Removes the file; a missing file is not an error.
    static void Delete(String* path);
    // Renames source to destination in one step, replacing a destination that exists
    // (both in the same folder, so readers see the old file or the new one, never a mix);
    // the folder is synced after it, so the new name outlasts a power cut.
    // IOException naming the paths when it cannot.
    static void Move(String* sourceFileName, String* destFileName, bool overwrite);
    // Puts source in place of destination in one step and keeps the file it replaces as
    // destinationBackupFileName (an older backup goes). The destination exists throughout:
    // a process ended at any moment leaves the old file or the new one there, never
    // neither. Without a destination, source simply takes its name. IOException naming
    // the paths when it cannot.
    static void Replace(String* sourceFileName, String* destinationFileName, String* destinationBackupFileName);
};

class Directory final : public Object
{
    AOT_CLASS(Directory, Object)
    // True for a folder (links followed); false for null, empty, a file or nothing.
    static bool Exists(String* path);
};
} // namespace System::IO
