#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/Graphics/GfxBuffer.h"

// What the device keeps for one of its index or vertex buffers: the GL buffer (from the
// buffer pool, replaced rather than rewritten while the GPU may read it), the CPU copy a
// write goes through when buffers cannot be mapped, and the open write.
struct DrawBufferDataGLES
{
    DataBufferGLES* dataBuffer = nullptr;
    int32_t (*usageForMode)(int32_t mode) = nullptr;
    int32_t usage = 0;
    int32_t mode = 0;
    int32_t label = 0;
    size_t size = 0;
    std::vector<uint8_t> staging;
    bool mapped = false;
    bool writeOpen = false;
    size_t writeOffset = 0;
    size_t writeSize = 0;

    // A data buffer of at least n bytes that the GPU is done with.
    void EnsureStorage(size_t n);
    void ReleaseDataBuffer();
};

// Buffer usages of the pool: vertex modes 0-3 map to 0-3 (others dynamic), index modes 0-2
// to 4-6 (others dynamic).
int32_t VertexBufferUsageForModeGLES(int32_t mode);
int32_t IndexBufferUsageForModeGLES(int32_t mode);

template <class Base>
class DrawBufferGLES : public Base
{
public:
    DrawBufferGLES(int32_t (*usageForMode)(int32_t), int32_t initialUsage)
    {
        data.usageForMode = usageForMode;
        data.usage = initialUsage;
    }
    ~DrawBufferGLES() override { data.ReleaseDataBuffer(); }
    DrawBufferDataGLES data;
};

typedef DrawBufferGLES<IndexBuffer> IndexBufferGLES;
typedef DrawBufferGLES<VertexBuffer> VertexBufferGLES;

// The device's record of a buffer it made; null for null.
inline DrawBufferDataGLES* GetDrawBufferDataGLES(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    if (buffer->GetKind() == kGfxBufferKindIndex)
        return &static_cast<IndexBufferGLES*>(buffer)->data;
    return &static_cast<VertexBufferGLES*>(buffer)->data;
}
