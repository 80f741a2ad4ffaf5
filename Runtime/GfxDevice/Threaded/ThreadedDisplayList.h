#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"

class GfxDeviceClient;
class ShaderPropertySheet;

// A recorded stretch of the command stream with the records of where its per-draw values
// lie. The client makes one when a recording ends. Replaying a list on the render thread
// (with its patching) belongs to the render-thread worker; here the list keeps its bytes
// and the state the client restores after playing it.
class ThreadedDisplayList : public ThreadSharedObject
{
public:
    ThreadedDisplayList(const void* data, uint32_t size, const GfxPatchRecords& patches, uint8_t shadersSet,
                        const uint8_t stageActive[kShaderTypeCount], int32_t stencilRef);

    // Plays the list once on the client: restores the stage flags the list left behind.
    void Play(GfxDeviceClient& client, const ShaderPropertySheet* properties);
    void Release() const;

    const dynamic_array<uint8_t>& GetBytes() const { return m_Bytes; }
    const GfxPatchRecords& GetPatches() const { return m_Patches; }
    bool SetsShaders() const { return m_ShadersSet != 0; }
    int32_t GetStencilRef() const { return m_StencilRef; }

private:
    dynamic_array<uint8_t> m_Bytes;
    GfxPatchRecords m_Patches;
    uint8_t m_ShadersSet;
    uint8_t m_StageActive[kShaderTypeCount];
    int32_t m_StencilRef;
};
