/*
 * Wraps LZ4 and LZMA behind the two codec interfaces, with factory functions that pick an
 * implementation by compression type. Callers pass capacities in and, on success, get actual sizes
 * back through the same pointers. LZ4 works on whole blocks only, while LZMA also decodes
 * piecemeal through a context that is created, fed repeatedly and destroyed. Decoder setup waits
 * for the first piece of input, because the property bytes at its head determine what to allocate.
 * Memory requested by the LZMA library goes through a shared allocator table tagged with the file
 * label.
 */
#include "Runtime/Files/Compression/Compression.h"

#include <lz4.h>
#include <lzma/LzmaDec.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
void* LzmaAllocate(void*, size_t size)
{
    return size == 0 ? nullptr : TALVO_MALLOC_ALIGNED(kMemFile, size, 16);
}

void LzmaFree(void*, void* address)
{
    if (address != nullptr)
        TALVO_FREE(kMemFile, address);
}

ISzAlloc gLzmaAllocator = {&LzmaAllocate, &LzmaFree};

constexpr size_t kLzmaPropertySize = LZMA_PROPS_SIZE;

// State kept between calls for one stream, owned by the caller through an opaque pointer.
struct LzmaStreamContext
{
    CLzmaDec decoder;
    // True exactly while the decoder owns buffers, so it decides whether LzmaDec_Free is due.
    bool started;
    uint64_t streamSize;
};

// Reads bytes 1 to 4 as little-endian, whatever the host order: 00 00 80 00 gives 0x00800000, 8
// MiB. Byte 0 holds other coding parameters.
uint32_t LzmaDictionarySize(const Byte* properties)
{
    return uint32_t(properties[1]) | (uint32_t(properties[2]) << 8) | (uint32_t(properties[3]) << 16) |
           (uint32_t(properties[4]) << 24);
}
} // namespace

// Worst case for incompressible data, or 0 when the input is too large for LZ4. 1000 bytes need
// 1000 + 3 + 16 = 1019.
size_t Lz4Compressor::GetMaxCompressedSize(size_t size) const
{
    if (size > 0x7E000000u)
        return 0;
    return size + size / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, size_t sourceSize, void* destination, size_t* destinationSize,
                             int32_t) const
{
    // LZ4 takes int sizes, so larger values must be refused before the casts below.
    if (sourceSize >= 0x7FFFFFFFu || *destinationSize >= 0x7FFFFFFFu)
        return false;
    const int result = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                            static_cast<int>(sourceSize), static_cast<int>(*destinationSize));
    if (result <= 0)
        return false;
    *destinationSize = static_cast<size_t>(result);
    return true;
}

bool Lz4Decompressor::Decompress(const void* source, size_t* sourceSize, void* destination,
                                 size_t* destinationSize) const
{
    if (*sourceSize > 0x7FFFFFFEu || *destinationSize > 0x7FFFFFFEu)
        return false;
    // Success means the whole source was consumed, so sourceSize already holds the right value.
    const int result = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                           static_cast<int>(*sourceSize), static_cast<int>(*destinationSize));
    if (result <= 0)
        return false;
    *destinationSize = static_cast<size_t>(result);
    return true;
}

bool Lz4Decompressor::DecompressPrefix(const void* source, size_t sourceSize, void* destination, size_t capacity,
                                       size_t wanted, size_t* produced) const
{
    if (sourceSize > 0x7FFFFFFEu || capacity > 0x7FFFFFFEu)
        return false;
    // Stops at the first sequence that reaches `wanted`; never writes past capacity.
    const int result = LZ4_decompress_safe_partial(static_cast<const char*>(source), static_cast<char*>(destination),
                                                   static_cast<int>(sourceSize),
                                                   static_cast<int>(std::min(wanted, capacity)),
                                                   static_cast<int>(capacity));
    // A block that ends early is a failure: with wanted 100 and capacity 4096, a result of 80 is
    // rejected. Wanting more than the capacity only requires a full destination.
    if (result < 0 || static_cast<size_t>(result) < std::min(wanted, capacity))
        return false;
    *produced = static_cast<size_t>(result);
    return true;
}

bool LzmaDecompressor::Decompress(const void* source, size_t* sourceSize, void* destination,
                                  size_t* destinationSize) const
{
    if (*sourceSize < kLzmaPropertySize)
        return false;
    const Byte* properties = static_cast<const Byte*>(source);
    SizeT inputSize = *sourceSize - kLzmaPropertySize;
    SizeT outputSize = *destinationSize;
    ELzmaStatus status;
    // The one-shot decoder uses the destination itself as its history, so the announced dictionary
    // size costs no extra allocation here. Filling the output before the stream ends still counts
    // as success.
    const SRes result = LzmaDecode(static_cast<Byte*>(destination), &outputSize, properties + kLzmaPropertySize,
                                   &inputSize, properties, kLzmaPropertySize, LZMA_FINISH_ANY, &status,
                                   &gLzmaAllocator);
    if (result != SZ_OK)
        return false;
    // Input that ran out before the stream was complete is a truncated stream.
    if (status == LZMA_STATUS_NEEDS_MORE_INPUT)
        return false;
    *sourceSize = inputSize + kLzmaPropertySize;
    *destinationSize = outputSize;
    return true;
}

// A null *context gets a new object; otherwise the existing one is reused. Buffers of a started
// stream must be released first, since LzmaDec_Construct clears the pointers to them.
bool LzmaDecompressor::CreateStreamContext(void** context, uint64_t streamSize) const
{
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(*context);
    if (stream == nullptr)
    {
        stream = TALVO_NEW(LzmaStreamContext, kMemFile)();
        *context = stream;
    }
    else if (stream->started)
        LzmaDec_Free(&stream->decoder, &gLzmaAllocator);
    stream->started = false;
    stream->streamSize = streamSize;
    LzmaDec_Construct(&stream->decoder);
    return true;
}

void LzmaDecompressor::DestroyStreamContext(void* context) const
{
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(context);
    if (stream == nullptr)
        return;
    if (stream->started)
        LzmaDec_Free(&stream->decoder, &gLzmaAllocator);
    TALVO_DELETE(stream, kMemFile);
}

// Decodes until the output is full, the end marker appears or the input runs out. The caller must
// offer unconsumed input again on the next call. On failure the size arguments keep their incoming
// values.
bool LzmaDecompressor::DecompressStream(void* context, const void* source, size_t* sourceSize, void* destination,
                                        size_t* destinationSize, bool lastInput) const
{
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(context);
    if (stream == nullptr)
        return false;
    const Byte* input = static_cast<const Byte*>(source);
    Byte* output = static_cast<Byte*>(destination);
    size_t consumed = 0;
    size_t produced = 0;
    if (!stream->started)
    {
        // Property bytes are not buffered across calls, so the first input must contain all five.
        if (*sourceSize < kLzmaPropertySize)
            return false;
        // The window is allocated whole up front: size it by what the stream can use,
        // never by what its properties claim.
        const uint64_t window = std::min<uint64_t>(LzmaDictionarySize(input), stream->streamSize);
        if (window > kMaxLzmaStreamDictionary)
            return false;
        Byte properties[kLzmaPropertySize];
        std::memcpy(properties, input, kLzmaPropertySize);
        // Patches a copy, as the source is const. A window of 70000 (0x11170) is written as 70 11
        // 01 00.
        for (int i = 0; i < 4; ++i)
            properties[1 + i] = Byte(window >> (8 * i));
        if (LzmaDec_Allocate(&stream->decoder, properties, kLzmaPropertySize, &gLzmaAllocator) != SZ_OK)
            return false;
        LzmaDec_Init(&stream->decoder);
        // Set only after allocation succeeded, so a failed start leaves nothing for the reset or
        // destroy paths to free.
        stream->started = true;
        consumed = kLzmaPropertySize;
    }
    while (produced < *destinationSize)
    {
        SizeT inputSize = *sourceSize - consumed;
        SizeT outputSize = *destinationSize - produced;
        ELzmaStatus status;
        // The output window may end anywhere in the stream, so the decoder never has to
        // finish at its end; an input that ends before the stream does is caught below.
        const SRes result = LzmaDec_DecodeToBuf(&stream->decoder, output + produced, &outputSize, input + consumed,
                                                &inputSize, LZMA_FINISH_ANY, &status);
        if (result != SZ_OK)
            return false;
        // Both counts are running totals for this call; on the first call consumed already
        // includes the property bytes.
        consumed += inputSize;
        produced += outputSize;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK)
            break;
        if (status == LZMA_STATUS_NEEDS_MORE_INPUT)
        {
            // The last input ran out in the middle of the stream: it is truncated.
            if (lastInput && consumed == *sourceSize)
                return false;
            break;
        }
        if (inputSize == 0 && outputSize == 0)
            break; // no progress possible (guards against a spin on odd states)
    }
    *sourceSize = consumed;
    *destinationSize = produced;
    return true;
}

// LZ4HC gets null here although CreateDecompressor accepts it, so callers must check the result.
ICompressor* CreateCompressor(CompressionType type, MemoryLabel label)
{
    if (type == kCompressionLz4)
        return TALVO_NEW(Lz4Compressor, label)();
    return nullptr;
}

IDecompressor* CreateDecompressor(CompressionType type, MemoryLabel label)
{
    switch (type)
    {
    case kCompressionLzma:
        return TALVO_NEW(LzmaDecompressor, label)();
    case kCompressionLz4:
    case kCompressionLz4HC:
        return TALVO_NEW(Lz4Decompressor, label)();
    default:
        return nullptr;
    }
}

void DestroyCompressor(ICompressor* compressor, MemoryLabel label)
{
    TALVO_DELETE(compressor, label);
}

void DestroyDecompressor(IDecompressor* decompressor, MemoryLabel label)
{
    TALVO_DELETE(decompressor, label);
}
