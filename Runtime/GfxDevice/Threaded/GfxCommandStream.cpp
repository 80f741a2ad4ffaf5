#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

const char* const kGfxCommandNotHandledMessage = "Gfx command not handled: %d (Last command: %d)";

GfxCommandInfo GetGfxCommandInfo(uint32_t id)
{
    switch (id)
    {
#define TALVO_GFX_COMMAND_INFO(name, number, publishes, waits)                                                       \
    case number:                                                                                                     \
        return GfxCommandInfo{true, "Cmd" #name, publishes != 0, waits != 0};
        TALVO_GFX_COMMANDS(TALVO_GFX_COMMAND_INFO)
#undef TALVO_GFX_COMMAND_INFO
    default:
        return GfxCommandInfo{false, nullptr, false, false};
    }
}

void GfxCommandWriter::Data(const void* data, uint32_t size, bool byReference, bool recording)
{
    if (byReference)
    {
        Pointer(data);
        return;
    }
    if (size > m_Buffer.GetCurrentSize() / 2 && !recording && m_Buffer.GetMode() == ThreadedRingBuffer::kModeThreaded)
    {
        Stream(data, size);
        return;
    }
    // What is written so far becomes visible before the reservation may wait for room.
    Publish();
    Bytes(data, size);
    Publish();
}

bool GfxCommandReader::Stream(void* destination, uint32_t size)
{
    if (m_Failed)
        return false;
    // The size word first; it must say what the command said.
    if (U32() != size || m_Failed)
    {
        m_Failed = true;
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t offset = 0; offset < size; offset += GfxCommandWriter::kStreamStep)
    {
        const uint32_t chunk = std::min(GfxCommandWriter::kStreamStep, size - offset);
        const void* bytes = Take(chunk, 4);
        if (bytes == nullptr)
            return false;
        if (out != nullptr)
            std::memcpy(out + offset, bytes, chunk);
        if (U32() != ThreadedRingBuffer::kStreamMarker)
        {
            m_Failed = true;
            return false;
        }
        m_Buffer.PublishReadPosition();
    }
    return !m_Failed;
}

bool GfxCommandReader::Data(void* destination, uint32_t size, bool byReference, bool insideList,
                            uint64_t* reference)
{
    if (byReference)
    {
        const uint64_t pointer = P64();
        if (reference != nullptr)
            *reference = pointer;
        return !m_Failed;
    }
    if (size > m_Buffer.GetCurrentSize() / 2 && !insideList && m_Buffer.GetMode() == ThreadedRingBuffer::kModeThreaded)
        return Stream(destination, size);
    const void* bytes = Take(size, 4);
    if (bytes == nullptr)
        return false;
    if (destination != nullptr)
        std::memcpy(destination, bytes, size);
    return true;
}

namespace
{
// A count read from the stream, refused when the records it announces cannot be there.
bool GfxStreamCountFits(int32_t count, uint32_t recordSize)
{
    return count >= 0 && static_cast<uint64_t>(count) * recordSize <= (1u << 30);
}
} // namespace

bool GfxCommandReader::SkipCommand(uint32_t& lastCommand)
{
    const uint32_t id = U32();
    if (m_Failed)
        return false;
    const uint32_t previous = lastCommand;
    lastCommand = id;
    switch (id)
    {
    case kCmdInvalidateState:
    case kCmdBlendBarrier:
    case kCmdDisableScissor:
    case kCmdSyncAllAsyncJobs:
    case kCmdCountSetPassCall:
    case kCmdBeginFrame:
    case kCmdEndFrame:
    case kCmdFinishRendering:
    case kCmdInsertCPUFence:
    case kCmdImmediateEnd:
    case kCmdResetFrameStats:
    case kCmdBeginFrameStats:
    case kCmdEndFrameStats:
    case kCmdSaveStats:
    case kCmdRestoreStats:
    case kCmdSynchronizeStats:
    case kCmdQuit:
    case kCmdEndDisplayList:
    case kCmdAcquireOwnership:
    case kCmdReleaseOwnership:
    case kCmdClearRandomWriteTargets:
        break;
    case kCmdSetDeviceOption:
    case kCmdSetInvertFrontFace:
    case kCmdSetForcedCullMode:
    case kCmdSetInvertProjectionMatrix:
    case kCmdSetSRGBWrite:
    case kCmdSetLODFade:
    case kCmdSetOddNegativeScale:
    case kCmdSetWireframe:
    case kCmdSyncAsyncJob:
    case kCmdEndDynamicBatching:
    case kCmdUnregisterNativeTexture:
    case kCmdDeleteTexture:
    case kCmdAdvanceDynamicVBOFrame:
    case kCmdRunPluginRenderEvent:
    case kCmdDestroyComputeBuffer:
    case kCmdSetStereoTarget:
    case kCmdNotifyVRDeviceA:
    case kCmdNotifyVRDeviceB:
    case kCmdNotifyVRDeviceC:
    case kCmdSetCurrentDisplay:
        U32();
        break;
    case kCmdSetConstantBufferInfo:
    case kCmdSetGlobalDepthBias:
    case kCmdSetRandomWriteTargetTexture:
    case kCmdSetRandomWriteTargetBuffer:
    case kCmdAsyncResourceUpload:
        U32();
        U32();
        break;
    case kCmdCopyComputeBufferCount:
    case kCmdDrawProcedural:
    case kCmdDrawProceduralIndirect:
        U32();
        U32();
        U32();
        break;
    case kCmdCreateBlendState:
    case kCmdCreateDepthState:
    case kCmdCreateStencilState:
    case kCmdCreateRasterState:
    case kCmdSetBlendState:
    case kCmdSetDepthState:
    case kCmdSetRasterState:
    case kCmdApplyShaderPropertiesCopy:
    case kCmdDestroySubProgram:
    case kCmdReleaseSharedVertexData:
    case kCmdReleaseSharedTextureData:
    case kCmdReleaseAsyncCommandHeader:
    case kCmdCreateGPUSkinPoseBuffer:
    case kCmdDeleteGPUSkinPoseBuffer:
    case kCmdDestroyRenderSurfacePlatform:
    case kCmdDiscardContents:
    case kCmdHandleInvalidState:
    case kCmdCreateIndexBuffer:
    case kCmdCreateVertexBuffer:
    case kCmdDeleteBuffer:
    case kCmdDeallocRenderSurface:
    case kCmdDestroyComputeProgram:
    case kCmdComputeHook:
    case kCmdDestroyGpuProgram:
    case kCmdSwitchToBuffer:
    case kCmdReturnFromBuffer:
    case kCmdSetActiveContext:
        P64();
        break;
    case kCmdSetStencilState:
    case kCmdCreateColorSurfacePlatform:
    case kCmdCreateDepthSurfacePlatform:
    case kCmdAllocRenderSurface:
    case kCmdRunPluginRenderCallback:
        P64();
        U32();
        break;
    case kCmdResolveColorSurface:
    case kCmdCopyRenderSurfaceDesc:
    case kCmdSetBackBufferColorDepthSurface:
        P64();
        P64();
        break;
    case kCmdClear:
        Record(28);
        break;
    case kCmdSetWorldMatrix:
    case kCmdSetViewMatrix:
    case kCmdSetProjectionMatrix:
        Record(64);
        break;
    case kCmdSetViewport:
    case kCmdSetScissorRect:
    case kCmdImmediateColor:
    case kCmdImmediateTexCoord:
        Record(16);
        break;
    case kCmdImmediateVertex:
    case kCmdImmediateNormal:
    case kCmdImmediateTexCoordAll:
    case kCmdAddBatchStats:
    case kCmdAddBatchingStats:
        Record(12);
        break;
    case kCmdSetTextures:
    {
        const uint64_t header = W64();
        const int32_t count = static_cast<int32_t>(header >> 32);
        if (!GfxStreamCountFits(count, sizeof(GfxTextureBinding)))
            return false;
        if (count > 0)
            Record(static_cast<uint32_t>(count) * sizeof(GfxTextureBinding));
        break;
    }
    case kCmdSetTextureParams:
        Record(36);
        break;
    case kCmdApplyShaderProperties:
    {
        const uint64_t size = P64();
        if (size > (1u << 30))
            return false;
        Bytes(static_cast<uint32_t>(size));
        break;
    }
    case kCmdCreateGpuProgram:
        Record(40, true);
        break;
    case kCmdSetShaders:
    {
        const uint64_t* record = static_cast<const uint64_t*>(Record(96, true));
        if (record == nullptr)
            return false;
        uint64_t programs[kShaderTypeCount];
        std::memcpy(programs, record, sizeof(programs));
        for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (programs[stage] == 0)
                continue;
            const uint32_t size = U32();
            if (size > (1u << 30))
                return false;
            Bytes(size);
        }
        break;
    }
    case kCmdSetRenderTargets:
        Record(sizeof(RenderTargetSetup), true);
        break;
    case kCmdResolveDepthIntoTexture:
    case kCmdConfigureRenderSurface:
        Record(16, true);
        break;
    case kCmdRegisterNativeTexture:
        Record(24, true);
        break;
    case kCmdUploadTexture2D:
    {
        const uint32_t* words = static_cast<const uint32_t*>(Record(40));
        if (words == nullptr)
            return false;
        const uint32_t size = words[2];
        const bool byRef = (words[7] & 1) != 0;
        Data(nullptr, size, byRef, false);
        break;
    }
    case kCmdUploadTextureSubData2D:
    {
        const uint32_t* words = static_cast<const uint32_t*>(Record(36));
        if (words == nullptr)
            return false;
        Data(nullptr, words[1], false, false);
        break;
    }
    case kCmdUploadTextureCube:
    {
        const uint32_t* words = static_cast<const uint32_t*>(Record(32));
        if (words == nullptr)
            return false;
        Data(nullptr, words[1], (words[6] & 1) != 0, false);
        break;
    }
    case kCmdUploadTexture3D:
    {
        const uint32_t* words = static_cast<const uint32_t*>(Record(32));
        if (words == nullptr)
            return false;
        Data(nullptr, words[1], (words[7] & 1) != 0, false);
        break;
    }
    case kCmdCreateSparseTexture:
        Record(32, true);
        break;
    case kCmdUploadSparseTextureTile:
    {
        const uint32_t* words = static_cast<const uint32_t*>(Record(24));
        if (words == nullptr)
            return false;
        if (words[4] != 0)
            Data(nullptr, words[4], false, false);
        break;
    }
    case kCmdPresent:
    {
        const uint64_t header = W64();
        if (((header >> 8) & 0xFF) != 0)
            Record(36);
        break;
    }
    case kCmdImmediateBegin:
    {
        const uint64_t header = W64();
        if (((header >> 32) & 0xFF) != 0)
            Record(sizeof(VertexChannelBindings));
        break;
    }
    case kCmdCaptureScreenshot:
    case kCmdCopyTargetIntoRenderTexture:
        Record(32, true);
        break;
    case kCmdReadbackImage:
    case kCmdQueryComputeProgramResources:
        Record(40, true);
        break;
    case kCmdSetTextureName:
    {
        const uint64_t header = W64();
        const uint32_t size = static_cast<uint32_t>(header >> 32);
        if (size > (1u << 20))
            return false;
        Bytes(size);
        break;
    }
    case kCmdSetRenderSurfaceName:
    case kCmdSetBufferName:
    case kCmdSetGpuProgramName:
    {
        const uint8_t* record = static_cast<const uint8_t*>(Record(16, true));
        if (record == nullptr)
            return false;
        int32_t size = 0;
        std::memcpy(&size, record + 8, 4);
        if (size < 0 || size > (1 << 20))
            return false;
        Bytes(static_cast<uint32_t>(size));
        break;
    }
    default:
        // Reserved ids, ids outside the range, and commands whose payload this skipping
        // reader does not walk: the replaying reader's path for unhandled commands.
        ErrorString(FormatString(kGfxCommandNotHandledMessage, static_cast<int32_t>(id), static_cast<int32_t>(previous)));
        m_Failed = true;
        return false;
    }
    return !HasFailed();
}
