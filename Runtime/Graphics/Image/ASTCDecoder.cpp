// ASTC through ARM's codec library: one decompress-only context per block footprint,
// made on first use under a lock and kept for the life of the process.
#include <astcenc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

namespace
{
constexpr int kAstcFootprints = 6;
// The position of an edge here is also its index in s_AstcContexts, so an edge of 8 uses entry 3.
// A new footprint needs its edge added and the count raised together.
const int32_t kAstcEdges[kAstcFootprints] = {4, 5, 6, 8, 10, 12};

struct AstcDecoderContext
{
    // Set once creation has been tried, even if it failed. A refused footprint therefore keeps a
    // null context and is not tried again.
    std::atomic<bool> ready{false};
    std::mutex mutex; // guards creation and every decode: a context has one working state
    astcenc_context* context = nullptr;
};

AstcDecoderContext s_AstcContexts[kAstcFootprints];

// The context of a footprint, made once; null when the library refuses the configuration.
AstcDecoderContext* GetAstcContext(int32_t blockEdge)
{
    const int32_t* found = std::find(kAstcEdges, kAstcEdges + kAstcFootprints, blockEdge);
    if (found == kAstcEdges + kAstcFootprints)
        return nullptr;
    AstcDecoderContext& entry = s_AstcContexts[found - kAstcEdges];
    // Double-checked creation: the acquire load pairs with the release store below, so a thread
    // that sees ready also sees the finished context pointer without taking the lock. The second
    // test, under the lock, stops a thread that waited from creating another context.
    if (!entry.ready.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(entry.mutex);
        if (!entry.ready.load(std::memory_order_relaxed))
        {
            astcenc_config config;
            if (astcenc_config_init(ASTCENC_PRF_LDR, static_cast<unsigned>(blockEdge), static_cast<unsigned>(blockEdge),
                                    1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config) == ASTCENC_SUCCESS)
                astcenc_context_alloc(&config, 1, &entry.context);
            entry.ready.store(true, std::memory_order_release);
        }
    }
    return entry.context != nullptr ? &entry : nullptr;
}
} // namespace

bool DecodeASTCImage(int32_t blockEdge, int32_t width, int32_t height, const uint8_t* source,
                     int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination)
{
    AstcDecoderContext* entry = GetAstcContext(blockEdge);
    if (entry == nullptr)
        return false;
    // Partly covered blocks count as whole ones: 10 by 10 texels with an edge of 4 give 3 * 3 = 9
    // blocks, or 144 bytes of source at 16 bytes each.
    const size_t blocks = static_cast<size_t>((width + blockEdge - 1) / blockEdge) *
                          static_cast<size_t>((height + blockEdge - 1) / blockEdge);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // The codec writes the full width by height, which may be larger than the destination, so it
    // decodes into a temporary image first. The destination stays untouched on failure.
    uint8_t* pixels = static_cast<uint8_t*>(AllocateLabelled(rowBytes * static_cast<size_t>(height), 16,
                                                             kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory,
                                                             __FILE__, __LINE__));
    if (pixels == nullptr)
        return false;
    void* slices[1] = {pixels};
    astcenc_image image = {static_cast<unsigned>(width), static_cast<unsigned>(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    astcenc_error result;
    {
        // The reset stays inside the lock because it readies the shared context for the next
        // image.
        std::lock_guard<std::mutex> lock(entry->mutex);
        result = astcenc_decompress_image(entry->context, source, blocks * 16, &image, &identity, 0);
        astcenc_decompress_reset(entry->context);
    }
    if (result == ASTCENC_SUCCESS)
    {
        // Rows are clipped to the destination on both sides.
        const size_t copyBytes = static_cast<size_t>(std::min(width, destinationWidth)) * 4;
        const int32_t rows = std::min(height, destinationHeight);
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(destination + static_cast<size_t>(y) * destinationWidth * 4, pixels + y * rowBytes, copyBytes);
    }
    FreeLabelled(pixels, kMemTempAlloc);
    return result == ASTCENC_SUCCESS;
}
