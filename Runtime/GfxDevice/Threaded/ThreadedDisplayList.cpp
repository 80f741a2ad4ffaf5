#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

ThreadedDisplayList::ThreadedDisplayList(const void* data, uint32_t size, const GfxPatchRecords& patches,
                                         uint8_t shadersSet, const uint8_t stageActive[kShaderTypeCount],
                                         int32_t stencilRef)
    : m_Bytes(kMemGfxDevice), m_Patches(patches), m_ShadersSet(shadersSet), m_StencilRef(stencilRef)
{
    m_Bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(m_Bytes.data(), data, size);
    std::memcpy(m_StageActive, stageActive, sizeof(m_StageActive));
}

void ThreadedDisplayList::Play(GfxDeviceClient& client, const ShaderPropertySheet*)
{
    if (m_ShadersSet != 0)
        client.RestoreShaderStageFlags(m_StageActive);
}

void ThreadedDisplayList::Release() const
{
    ThreadSharedObject::Release(kMemGfxDevice);
}
