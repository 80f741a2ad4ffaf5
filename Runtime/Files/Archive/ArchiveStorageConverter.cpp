/*
 * Receives an archive in pieces through FeedData, keeps them in a ring buffer and writes them out
 * to a local file, either as they are or decoded by a reader and encoded again by a writer. The
 * work is done by Process, which runs on the feeding thread or, when threaded, on a thread that
 * FeedData starts and wakes. Its first task is to create the reader and tell the listener, who
 * must choose the output with BeginConversion before that call returns. m_Received counts what has
 * come in and m_SourcePosition what has gone out; between them they decide what the buffer may
 * drop. Finish stops the thread, makes one last pass and completes the output.
 */
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"

#include <algorithm>

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/MemoryFile.h"

namespace
{
// Bytes moved per step when copying, and also the read size when the target is uncompressed and
// the caller gives no block size.
const uint64_t kConverterCopyPieceSize = 32768;
// Enough for any of the four signatures and its NUL.
const uint64_t kSignatureBytes = 13;
const int32_t kReencodeLevel = 1;

// FeedData hands these values to its callers as plain integers, so the numbers are part of its
// contract.
enum ProcessResult : int32_t
{
    kProcessDone = 0,
    kProcessNeedInput = 1,
    kProcessFailed = -1,
};

// An LZ4 target accepts stored, LZ4 and LZ4HC blocks. Other targets need an exact match, so an
// LZ4HC target does not take plain LZ4 blocks and a stored target takes nothing compressed.
bool TypeFits(CompressionType target, CompressionType type)
{
    if (target == kCompressionLz4)
        return type == kCompressionNone || type == kCompressionLz4 || type == kCompressionLz4HC;
    return type == target;
}
} // namespace

// The listener may be null, as each call to it is guarded. The thread is not started here but with
// the first piece that FeedData takes.
ArchiveStorageConverter::ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded)
    : m_Listener(listener), m_InputData(nullptr), m_InputHandler(nullptr), m_Input(nullptr), m_Received(0),
      m_ConsumedInputPosition(0), m_Reader(nullptr), m_BytesNeeded(0), m_SourcePosition(0), m_SourceTotal(0),
      m_ReaderCreated(false), m_DirectoryNotified(false), m_CopyAccessor(nullptr), m_Writer(nullptr),
      m_Buffer(kMemFile), m_ChunkSize(0), m_ConsumeBlock(0), m_ConsumeBlockUncompressedStart(0),
      m_ConsumeBlockCompressedStart(0), m_Finishing(false), m_InputFinished(false), m_Threaded(threaded),
      m_Failed(false)
{
    m_InputData = TALVO_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile, kInputBlockSize);
    m_InputHandler = TALVO_NEW(MemoryDataAccessorHandler, kMemFile)(kMemFile, m_InputData);
    // The handler and the files it opens hold the data from here on.
    m_InputData->Release(kMemFile);
    // The unchanged copy reads through this accessor at absolute positions, while the reader opens
    // one of its own over the same data.
    m_Input = TALVO_NEW(FileAccessor, kMemFile)();
    m_InputHandler->OpenAccessor(*m_Input, kFileRead);
    m_Thread.SetName("ArchiveConversion");
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    StopThread();
    if (m_CopyAccessor != nullptr)
    {
        m_CopyAccessor->Close();
        TALVO_DELETE(m_CopyAccessor, kMemFile);
        m_CopyAccessor = nullptr;
    }
    // Finish leaves the writer in place after finalizing it, so it is freed here in that case too.
    if (m_Writer != nullptr)
    {
        TALVO_DELETE(m_Writer, kMemFile);
        m_Writer = nullptr;
    }
    // The reader is reference counted and may outlive this call. CloseFile first gives back the
    // open that Initialize took, while the input handler still exists.
    if (m_Reader != nullptr)
    {
        m_Reader->CloseFile();
        m_Reader->Release(kMemFile);
        m_Reader = nullptr;
    }
    // Every file over the input goes before the handler that serves it.
    TALVO_DELETE(m_Input, kMemFile);
    m_Input = nullptr;
    TALVO_DELETE(m_InputHandler, kMemFile);
    m_InputHandler = nullptr;
    m_InputData = nullptr;
}

// The finished flag makes FeedData refuse more input and makes RunThread leave after its current
// pass. A sleeping thread sees neither that flag nor the quit request until the semaphore is
// signalled, so without the signal WaitForExit would wait forever.
void ArchiveStorageConverter::StopThread()
{
    m_InputFinished.store(true, std::memory_order_release);
    if (m_Thread.HasThreadHandle())
    {
        m_Thread.SignalQuit();
        m_Semaphore.Signal();
        m_Thread.WaitForExit(true);
    }
}

// Meant for one feeding thread: m_Received is loaded and later stored, not added to atomically.
// With a size of 0 nothing is written, but an unthreaded converter still makes a pass.
int32_t ArchiveStorageConverter::FeedData(const void* data, uint64_t size)
{
    if (m_Failed.load(std::memory_order_acquire) || m_InputFinished.load(std::memory_order_acquire))
        return kProcessFailed;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < size)
    {
        // One input block at a time: a blocked write then waits at most once, and the
        // conversion thread hears of every piece, so feeding and converting never wait on
        // each other at the same time.
        const uint64_t received = m_Received.load(std::memory_order_acquire);
        // With 65000 bytes received there is room for 536 in the current block. Feeding 1000 bytes
        // then makes two pieces, 536 and 464.
        const uint64_t room = kInputBlockSize - received % kInputBlockSize;
        const uint64_t piece = std::min(size - done, room);
        const uint64_t written = m_InputData->Write(received, piece, bytes + done);
        // The count is not advanced after a partial write, and the stream cannot go on with a hole
        // in it, so the whole conversion fails.
        if (written != piece)
        {
            m_Failed.store(true, std::memory_order_release);
            return kProcessFailed;
        }
        // Published after the bytes are in the buffer; the release order ensures that a thread
        // which loads this count also sees all the bytes below it.
        m_Received.store(received + piece, std::memory_order_release);
        done += piece;
        if (m_Threaded)
        {
            if (m_Failed.load(std::memory_order_acquire))
                return kProcessFailed;
            if (!m_Thread.HasThreadHandle())
                m_Thread.Run(&ArchiveStorageConverter::ThreadMain, this,
                             platform::BuildStackSize(128 * 1024)); // block codecs keep their state on the heap
            // Comes after the count is stored. If the thread has not gone to sleep yet, the
            // semaphore keeps the signal and the next wait returns at once.
            m_Semaphore.Signal();
        }
    }
    // A threaded call reports acceptance only. A failure found later shows in a following
    // FeedData, in HasFailed or in Finish.
    if (m_Threaded)
        return m_Failed.load(std::memory_order_acquire) ? kProcessFailed : kProcessDone;

    const int32_t result = Process();
    if (result == kProcessFailed)
    {
        m_Failed.store(true, std::memory_order_release);
        ReleaseAllInput();
    }
    return result;
}

void* ArchiveStorageConverter::ThreadMain(void* self)
{
    static_cast<ArchiveStorageConverter*>(self)->RunThread();
    return nullptr;
}

// Makes one Process pass per wake-up. It may leave with input still unprocessed when the finished
// flag is set; Finish makes up for that with a pass of its own.
void ArchiveStorageConverter::RunThread()
{
    while (!m_Thread.IsQuitSignaled())
    {
        const int32_t result = Process();
        if (result == kProcessFailed)
        {
            // Set before the input is released, so a feeder woken by the release finds the failure
            // instead of carrying on for a thread that has gone.
            m_Failed.store(true, std::memory_order_release);
            ReleaseAllInput();
            return;
        }
        // Also wakes a feeder that waits for room, even when nothing could be used.
        ReleaseConsumedInput();
        if (m_InputFinished.load(std::memory_order_acquire))
            return;
        // Sleep until more input arrives (or Finish / destruction wakes us).
        m_Semaphore.WaitForSignal();
    }
}

// Runs again on each pass until the reader exists. The first stage parses just the header to learn
// where the metadata ends, and m_BytesNeeded remembers that; the second waits for that many bytes,
// since the reader parses its metadata in one go and cannot resume halfway.
int32_t ArchiveStorageConverter::TryCreateReader()
{
    const uint64_t received = m_Received.load(std::memory_order_acquire);
    if (m_BytesNeeded == 0)
    {
        if (received < kSignatureBytes)
            return kProcessNeedInput;
        FileAccessor accessor;
        if (!m_InputHandler->OpenAccessor(accessor, kFileRead))
            return kProcessFailed;
        ArchiveStorageHeader header;
        int32_t result = ReadArchiveSignature(accessor, header);
        if (result == kArchiveReadOk)
        {
            if (header.IsLegacy())
            {
                // The blocks parsed here are dropped. Only the header matters at this point, and
                // the reader parses both again for itself.
                StorageBlocksInfo blocks;
                result = ReadLegacyHeader(accessor, header, blocks);
            }
            else
                result = ReadArchiveHeader(accessor, header);
        }
        accessor.Close();
        if (result != kArchiveReadOk)
            return result == kArchiveReadShort ? kProcessNeedInput : kProcessFailed;
        // 0 for an archive with its blocks info at an end its header does not give: such
        // an archive can never be opened, so the converter keeps asking for input.
        m_BytesNeeded = header.GetMetadataEnd();
        if (m_BytesNeeded == 0)
            return kProcessNeedInput;
    }
    // With metadata ending at 5000 and 4096 bytes received, the converter goes on waiting.
    if (received < m_BytesNeeded)
        return kProcessNeedInput;

    ArchiveStorageReader* reader = TALVO_NEW(ArchiveStorageReader, kMemFile)();
    FileEntry entry;
    entry.SetHandlers(nullptr, m_InputHandler);
    const int32_t result = reader->Initialize(entry, 0);
    if (result != kArchiveReadOk)
    {
        reader->Release(kMemFile);
        return result;
    }
    m_Reader = reader;
    m_SourcePosition.store(0, std::memory_order_release);
    // The decoded size suits re-encoding; BeginConversion replaces it when the file is to be
    // copied.
    m_SourceTotal.store(reader->GetUncompressedSize(), std::memory_order_release);
    m_ConsumeBlock = 0;
    m_ConsumeBlockUncompressedStart = 0;
    m_ConsumeBlockCompressedStart = 0;
    // Stored after the reader and its totals are in place, because the getters on other threads
    // test this flag before they touch m_Reader.
    m_ReaderCreated.store(true, std::memory_order_release);
    // Only a feeder on another thread may wait for room: a converter that processes on
    // the feeder's own thread would wait for itself.
    if (m_Threaded)
        m_InputData->SetBlocking(true);
    return kProcessDone;
}

// Gives the file position of the first byte still needed. With data at 50 and two blocks of 100
// decoded bytes packed into 40 and 60, position 99 gives 50, position 150 gives 90 and position
// 200 gives 150. The walk moves forward only and resumes where the previous call stopped.
uint64_t ArchiveStorageConverter::ReencodeInputNeededFrom()
{
    // The block holding the source position must stay whole in the input; blocks before
    // it are decoded already.
    const dynamic_array<StorageBlock>& blocks = m_Reader->GetBlocks();
    const uint64_t position = m_SourcePosition.load(std::memory_order_acquire);
    while (m_ConsumeBlock < blocks.size() &&
           position >= m_ConsumeBlockUncompressedStart + blocks[m_ConsumeBlock].uncompressedSize)
    {
        m_ConsumeBlockUncompressedStart += blocks[m_ConsumeBlock].uncompressedSize;
        m_ConsumeBlockCompressedStart += blocks[m_ConsumeBlock].compressedSize;
        ++m_ConsumeBlock;
    }
    return m_Reader->GetHeader().GetDataOffset() + m_ConsumeBlockCompressedStart;
}

// Until an output is chosen the release point stays at 0, so the whole input is kept. For a copy
// the source position is itself a file position; for re-encoding it counts decoded bytes and has
// to be mapped back.
void ArchiveStorageConverter::ReleaseConsumedInput()
{
    uint64_t position = m_ConsumedInputPosition;
    if (m_CopyAccessor != nullptr)
        position = m_SourcePosition.load(std::memory_order_acquire);
    else if (m_Writer != nullptr && m_Reader != nullptr)
        position = ReencodeInputNeededFrom();
    position = std::min(position, m_Received.load(std::memory_order_acquire));
    if (position > m_ConsumedInputPosition)
        m_ConsumedInputPosition = position;
    m_InputData->Consume(m_ConsumedInputPosition);
}

// Used after a failure. Blocking goes off first, so that a feeder cannot start waiting for room
// that nobody will free any more.
void ArchiveStorageConverter::ReleaseAllInput()
{
    m_InputData->SetBlocking(false);
    m_InputData->Consume(m_Received.load(std::memory_order_acquire));
}

// Can be called again at any time and resumes at m_SourcePosition. It returns done when the whole
// source has been written, asks for input when the source gives no bytes, and fails if the
// listener chose no output.
int32_t ArchiveStorageConverter::Process()
{
    if (!m_ReaderCreated.load(std::memory_order_acquire))
    {
        const int32_t result = TryCreateReader();
        if (result != kProcessDone)
            return result;
        // Called once, since m_ReaderCreated is set by now. It has to be set before this call
        // because BeginConversion refuses to work without it.
        if (m_Listener != nullptr && !m_Listener->OnReaderCreated(*this, *m_Reader))
            return kProcessFailed;
    }
    if (!m_DirectoryNotified && m_Reader->IsDirectoryRead())
    {
        m_DirectoryNotified = true;
        if (m_Listener != nullptr && !m_Listener->OnDirectoryRead(*this, *m_Reader))
            return kProcessFailed;
    }

    // Loaded after the listener has run, because BeginConversion changes the total for a copy.
    const uint64_t total = m_SourceTotal.load(std::memory_order_acquire);
    if (m_CopyAccessor != nullptr)
    {
        m_Buffer.resize_uninitialized(size_t(kConverterCopyPieceSize));
        while (m_SourcePosition.load(std::memory_order_acquire) < total)
        {
            const uint64_t position = m_SourcePosition.load(std::memory_order_acquire);
            const uint64_t want = std::min(kConverterCopyPieceSize, total - position);
            uint64_t read = 0;
            if (!m_Input->ReadAt(position, want, m_Buffer.data(), &read))
                return kProcessFailed;
            // The copy has caught up with the feeder. A partial read is not treated this way: its
            // bytes are written and the loop tries again.
            if (read == 0)
                return kProcessNeedInput;
            uint64_t written = 0;
            if (!m_CopyAccessor->Write(read, m_Buffer.data(), &written) || written != read)
                return kProcessFailed;
            // Moved after the write succeeds, so the release below covers only bytes the output
            // already has.
            m_SourcePosition.store(position + read, std::memory_order_release);
            ReleaseConsumedInput();
        }
    }
    else if (m_Writer != nullptr)
    {
        m_Buffer.resize_uninitialized(m_ChunkSize);
        while (m_SourcePosition.load(std::memory_order_acquire) < total)
        {
            const uint64_t position = m_SourcePosition.load(std::memory_order_acquire);
            const uint64_t want = std::min<uint64_t>(m_ChunkSize, total - position);
            uint64_t read = 0;
            // Besides decoding, this read lets the reader find the directory of the older forms.
            if (!m_Reader->Read(position, want, m_Buffer.data(), &read))
                return kProcessFailed;
            if (read == 0)
                return kProcessNeedInput;
            if (!m_Writer->Write(m_Buffer.data(), read))
                return kProcessFailed;
            m_SourcePosition.store(position + read, std::memory_order_release);
            // Done after each chunk, not once per pass, so a feeder waiting for room can go on
            // during a long conversion.
            ReleaseConsumedInput();
        }
    }
    else
        return kProcessFailed;

    // The older forms' directory becomes known only while their data is decoded.
    if (!m_DirectoryNotified && m_Reader->IsDirectoryRead())
    {
        m_DirectoryNotified = true;
        if (m_Listener != nullptr && !m_Listener->OnDirectoryRead(*this, *m_Reader))
            return kProcessFailed;
    }
    return kProcessDone;
}

// One block that does not fit is enough to rebuild the archive. Streamed compressed blocks count
// as unfit even when their type matches the target.
bool ArchiveStorageConverter::NeedsRecompression(CompressionType target) const
{
    // Old raw archives may leave their size field at 0: copying "all" of it would copy
    // nothing, so such archives are rebuilt instead.
    if (m_Reader->GetHeader().size == 0)
        return true;
    for (const StorageBlock& block : m_Reader->GetBlocks())
    {
        if (block.IsStreamed() && block.GetCompressionType() != kCompressionNone)
            return true;
        if (!TypeFits(target, block.GetCompressionType()))
            return true;
    }
    return false;
}

// Works once, and only after the reader exists. It belongs inside OnReaderCreated: Process looks
// at m_CopyAccessor and m_Writer without a lock, so they must be set on its own thread.
bool ArchiveStorageConverter::BeginConversion(const char* path, CompressionType compression, uint32_t blockSize)
{
    if (m_CopyAccessor != nullptr || m_Writer != nullptr || !m_ReaderCreated.load(std::memory_order_acquire))
        return false;

    if (NeedsRecompression(compression))
    {
        // A compressed target has no default block size, unlike the stored one below.
        if (compression != kCompressionNone && blockSize == 0)
            return false;
        ArchiveStorageWriter* writer = TALVO_NEW(ArchiveStorageWriter, kMemFile)();
        m_ChunkSize = blockSize != 0 ? blockSize : uint32_t(kConverterCopyPieceSize);
        const bool streamed = compression == kCompressionNone;
        if (!writer->Open(path, false, false) ||
            !writer->BeginBlock(streamed, compression, kReencodeLevel,
                                streamed ? ArchiveStorageWriter::kStreamedBlockSize : blockSize))
        {
            TALVO_DELETE(writer, kMemFile);
            return false;
        }
        m_Writer = writer;
        return true;
    }

    FileAccessor* accessor = TALVO_NEW(FileAccessor, kMemFile)();
    if (!accessor->OpenPath(path, kFileWrite))
    {
        ErrorString(FormatString("Unable to open archive file for writing: '%s'", path));
        TALVO_DELETE(accessor, kMemFile);
        return false;
    }
    m_CopyAccessor = accessor;
    // The file is copied byte for byte.
    m_SourcePosition.store(0, std::memory_order_release);
    // Progress and the copy loop now count file bytes. For a 1000-byte file that decodes to 4000,
    // the total drops from 4000 to 1000.
    m_SourceTotal.store(m_Reader->GetHeader().size, std::memory_order_release);
    return true;
}

// Once the thread has stopped, this caller has the state to itself and can run Process directly to
// use up what is left in the buffer.
bool ArchiveStorageConverter::Finish(uint32_t* crc)
{
    m_Finishing.store(true, std::memory_order_release);
    StopThread();
    if (m_Failed.load(std::memory_order_acquire))
        return false;
    // Needing more input is a failure here too, because no more can come.
    if (Process() != kProcessDone)
    {
        m_Failed.store(true, std::memory_order_release);
        return false;
    }

    if (m_CopyAccessor != nullptr)
    {
        const bool closed = m_CopyAccessor->Close();
        TALVO_DELETE(m_CopyAccessor, kMemFile);
        m_CopyAccessor = nullptr;
        if (!closed)
        {
            ErrorString("Failed to close archive file after conversion");
            return false;
        }
        if (crc != nullptr)
            *crc = 0;
        return true;
    }
    if (m_Writer != nullptr)
    {
        // The writer needs the source's nodes, and in the older forms these are known only after
        // enough data has been decoded.
        if (!m_Reader->IsDirectoryRead())
            return false;
        // The data was re-encoded in its original order, so each node keeps its offset and size.
        for (const ArchiveNode& node : m_Reader->GetDirectory())
        {
            if (!m_Writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size))
                return false;
        }
        return m_Writer->Finalize(crc);
    }
    return true;
}

// The result points into the reader and must not be used after the converter has let go of it.
const ArchiveDirectory* ArchiveStorageConverter::GetDirectory() const
{
    if (!m_ReaderCreated.load(std::memory_order_acquire) || !m_Reader->IsDirectoryRead())
        return nullptr;
    return &m_Reader->GetDirectory();
}

uint64_t ArchiveStorageConverter::GetArchiveSize() const
{
    return m_ReaderCreated.load(std::memory_order_acquire) ? m_Reader->GetHeader().size : 0;
}

// Assumes the data is stored uncompressed. Three blocks add 20 + 30 = 50 bytes, and two nodes with
// 10-character paths add 4 + 31 + 31 = 66. The estimate grows once the directory is known.
uint64_t ArchiveStorageConverter::GetConvertedSizeEstimate() const
{
    if (!m_ReaderCreated.load(std::memory_order_acquire))
        return 0;
    uint64_t directorySize = 4;
    if (m_Reader->IsDirectoryRead())
    {
        for (const ArchiveNode& node : m_Reader->GetDirectory())
            directorySize += 21 + node.path.size();
    }
    const uint64_t blocksInfoSize = 20 + 10 * uint64_t(m_Reader->GetBlocks().size());
    return m_Reader->GetUncompressedSize() + m_Reader->GetHeader().GetHeaderSize() + blocksInfoSize + directorySize;
}

// Measured in file bytes for a copy and in decoded bytes for re-encoding. A total of 0 gives 0
// rather than a division by zero.
float ArchiveStorageConverter::GetProgress() const
{
    if (!m_ReaderCreated.load(std::memory_order_acquire))
        return 0.0f;
    const uint64_t total = m_SourceTotal.load(std::memory_order_acquire);
    if (total == 0)
        return 0.0f;
    return float(double(m_SourcePosition.load(std::memory_order_acquire)) / double(total));
}

void ArchiveStorageConverter::SetThreadPriority(int priority)
{
    m_Thread.SetPriority(priority);
}
