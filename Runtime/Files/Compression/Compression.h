#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

// How archive blocks and other packed data are compressed.
enum CompressionType : uint32_t
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
    kCompressionTypeCount = 4,
};

// The output size of a stream that nobody announced.
constexpr uint64_t kStreamSizeUnknown = UINT64_MAX;

class ICompressor
{
public:
    virtual ~ICompressor() = default;
    virtual CompressionType GetCompressionType() const = 0;
    virtual size_t GetMaxCompressedSize(size_t size) const = 0;
    // destinationSize gives the capacity and receives the output size.
    virtual bool Compress(const void* source, size_t sourceSize, void* destination, size_t* destinationSize,
                          int32_t level) const = 0;
    virtual bool CreateStreamContext(void** context, int32_t level) const = 0;
    virtual void DestroyStreamContext(void* context) const = 0;
    virtual bool CompressStream(void* context, const void* source, size_t* sourceSize, void* destination,
                                size_t* destinationSize, bool lastInput) const = 0;
};

class IDecompressor
{
public:
    virtual ~IDecompressor() = default;
    virtual CompressionType GetCompressionType() const = 0;
    // The sizes give the input length and the output capacity and receive what was
    // consumed and produced.
    virtual bool Decompress(const void* source, size_t* sourceSize, void* destination,
                            size_t* destinationSize) const = 0;
    // Decodes at least the first `wanted` bytes of a whole compressed block into a
    // destination of `capacity` bytes; produced receives how many are valid (possibly more
    // than wanted). Formats that cannot stop early decode the whole block.
    virtual bool DecompressPrefix(const void* source, size_t sourceSize, void* destination, size_t capacity,
                                  size_t wanted, size_t* produced) const
    {
        (void)wanted;
        size_t in = sourceSize;
        size_t out = capacity;
        if (!Decompress(source, &in, destination, &out))
            return false;
        *produced = out;
        return true;
    }
    // Creates a context, or resets an existing one for a new stream of streamSize output
    // bytes (kStreamSizeUnknown when nobody knows). A decoder never keeps more history
    // than the stream can produce.
    virtual bool CreateStreamContext(void** context, uint64_t streamSize) const = 0;
    virtual void DestroyStreamContext(void* context) const = 0;
    virtual bool DecompressStream(void* context, const void* source, size_t* sourceSize, void* destination,
                                  size_t* destinationSize, bool lastInput) const = 0;
};

class Lz4Compressor : public ICompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    size_t GetMaxCompressedSize(size_t size) const override;
    bool Compress(const void* source, size_t sourceSize, void* destination, size_t* destinationSize,
                  int32_t level) const override;
    bool CreateStreamContext(void**, int32_t) const override { return false; }
    void DestroyStreamContext(void*) const override {}
    bool CompressStream(void*, const void*, size_t*, void*, size_t*, bool) const override { return false; }
};

// Also decodes LZ4HC data: it produces ordinary LZ4 blocks.
class Lz4Decompressor : public IDecompressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLz4; }
    bool Decompress(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize) const override;
    bool DecompressPrefix(const void* source, size_t sourceSize, void* destination, size_t capacity, size_t wanted,
                          size_t* produced) const override;
    bool CreateStreamContext(void**, uint64_t) const override { return false; }
    void DestroyStreamContext(void*) const override {}
    bool DecompressStream(void*, const void*, size_t*, void*, size_t*, bool) const override { return false; }
};

// Raw LZMA: five property bytes, then the compressed data (no size field).
//
// The property bytes announce the dictionary (the history window) as a 32-bit size that
// the stream decoder would allocate as it stands. A stream never refers further back than
// its own output, so the window is cut to the stream's size; what is still larger than
// kMaxLzmaStreamDictionary fails the stream before anything is allocated.
class LzmaDecompressor : public IDecompressor
{
public:
    // The largest window any standard encoder setting writes (64 MiB).
    static constexpr uint64_t kMaxLzmaStreamDictionary = 64ull * 1024 * 1024;

    CompressionType GetCompressionType() const override { return kCompressionLzma; }
    bool Decompress(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize) const override;
    bool CreateStreamContext(void** context, uint64_t streamSize) const override;
    void DestroyStreamContext(void* context) const override;
    bool DecompressStream(void* context, const void* source, size_t* sourceSize, void* destination,
                          size_t* destinationSize, bool lastInput) const override;
};

// Null for types without an implementation. Destroy with DestroyCompressor /
// DestroyDecompressor and the same label.
ICompressor* CreateCompressor(CompressionType type, MemoryLabel label);
IDecompressor* CreateDecompressor(CompressionType type, MemoryLabel label);
void DestroyCompressor(ICompressor* compressor, MemoryLabel label);
void DestroyDecompressor(IDecompressor* decompressor, MemoryLabel label);
