#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GpuProgramParameters.h"

class GfxDeviceClient;
class GfxCommandReader;
class ShaderPropertySheet;
class BuiltinShaderParamValues;

// One place in a list's recorded bytes that each call rewrites: {sheet offset (-1: look
// the name up), name (built-in kind in the top two bits), data offset, and for textures
// the unit and sampler type}; the record the program parameters note while recording.
typedef GpuProgramPatchRecord DisplayListPatch;

// A recorded sequence of device commands, played with the values of each call.
class GfxDisplayList : public ThreadSharedObject
{
public:
    // Plays the list with the sheet's values; false when it was refused.
    virtual bool Call(GfxDeviceClient& client, const ShaderPropertySheet* properties) = 0;
};

// A recorded stretch of the command stream with the places of its per-draw values. Each
// call patches those places with the values of its own property sheet and the device's
// built-in values: in the stream for the render thread, or in the bytes at once when the
// client plays it on the calling thread. The list holds one reference to each list it
// calls; every replay of a call takes one more, given back by that list's end.
class ThreadedDisplayList : public GfxDisplayList
{
public:
    // The five patch kinds, in the order their values travel.
    enum PatchKind
    {
        kPatchFloat = 0,
        kPatchVector,
        kPatchMatrix,
        kPatchTexture,
        kPatchBuffer,
        kPatchKindCount
    };

    ThreadedDisplayList(const void* data, uint32_t size, const GfxPatchRecords& patches, uint8_t shadersSet,
                        const uint8_t stageActive[kShaderTypeCount], int32_t stencilRef);
    ~ThreadedDisplayList() override;

    // Whether every patch lies inside the bytes (a list that fails is refused when built).
    bool PatchesFit() const;

    // Plays the list with the sheet's values; false when it was refused (nested too deep).
    bool Call(GfxDeviceClient& client, const ShaderPropertySheet* properties) override;
    void Release() const;

    // Lists this one calls: each is held until this one goes. The nesting level is one
    // more than the deepest of them.
    void AddCalledList(ThreadedDisplayList* list);
    int32_t GetNestingLevel() const { return m_NestingLevel; }

    // The render thread's side of a call: the values written by Call, into the bytes.
    bool ReadPatchValues(GfxCommandReader& reader);

    const dynamic_array<uint8_t>& GetBytes() const { return m_Bytes; }
    const GfxPatchRecords& GetPatches() const { return m_Patches; }
    bool SetsShaders() const { return m_ShadersSet != 0; }
    const uint8_t* GetStageFlags() const { return m_StageActive; }
    int32_t GetStencilRef() const { return m_StencilRef; }
    static uint32_t PatchSize(int32_t kind);
    const dynamic_array<DisplayListPatch>& PatchList(int32_t kind) const;

private:
    // The value of one patch for this call.
    void EvaluatePatch(int32_t kind, const DisplayListPatch& patch, const ShaderPropertySheet& sheet,
                       const BuiltinShaderParamValues& builtins, uint8_t* out) const;

    dynamic_array<uint8_t> m_Bytes;
    GfxPatchRecords m_Patches;
    dynamic_array<ThreadedDisplayList*> m_CalledLists;
    uint8_t m_ShadersSet;
    uint8_t m_StageActive[kShaderTypeCount];
    int32_t m_StencilRef;
    int32_t m_NestingLevel;
};

extern const char* const kDisplayListPatchOutsideError;
