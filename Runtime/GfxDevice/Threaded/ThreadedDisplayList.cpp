/*
 * Implements recorded command lists whose per-draw values are evaluated anew on each call. Call
 * walks the patch records kind by kind. When the client is serializing, it writes the values into
 * the stream behind the list pointer, and ReadPatchValues later copies them into the recorded
 * bytes. Otherwise Call patches the bytes itself and hands the list to the worker. Both walks take
 * their order from PatchList and their sizes from PatchSize, so a change to one side must be made
 * to the other.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"

// A namespace-scope const is private to its source file by default; the extern declaration in the
// header included above is what gives this one external linkage.
const char* const kDisplayListPatchOutsideError = "GfxDevice: a display list patch lies outside its bytes; list refused";

// The bytes are copied, so the caller keeps its own buffer. The patches are not checked here:
// PatchesFit has to pass before Call or ReadPatchValues writes through their offsets. Level 1
// means a list that calls no other.
ThreadedDisplayList::ThreadedDisplayList(const void* data, uint32_t size, const GfxPatchRecords& patches,
                                         uint8_t shadersSet, const uint8_t stageActive[kShaderTypeCount],
                                         int32_t stencilRef)
    : m_Bytes(kMemGfxDevice), m_Patches(patches), m_CalledLists(kMemGfxDevice), m_ShadersSet(shadersSet),
      m_StencilRef(stencilRef), m_NestingLevel(1)
{
    m_Bytes.resize_uninitialized(size);
    // An empty list may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0)
        std::memcpy(m_Bytes.data(), data, size);
    // The size is taken from the member, because the array parameter is really a pointer and its
    // sizeof would be that of a pointer.
    std::memcpy(m_StageActive, stageActive, sizeof(m_StageActive));
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    // Gives back the reference AddCalledList took for each entry; a list added twice is stored
    // twice and released twice.
    for (ThreadedDisplayList* list : m_CalledLists)
        list->Release();
}

// The table is indexed by PatchKind, and its sizes have to equal what EvaluatePatch copies for
// that kind. A kind outside the enum gives 0.
uint32_t ThreadedDisplayList::PatchSize(int32_t kind)
{
    static const uint32_t kSizes[kPatchKindCount] = {4, 16, 64, 12, 4};
    return kind >= 0 && kind < kPatchKindCount ? kSizes[kind] : 0;
}

const dynamic_array<DisplayListPatch>& ThreadedDisplayList::PatchList(int32_t kind) const
{
    switch (kind)
    {
    case kPatchFloat: return m_Patches.scalars;
    case kPatchVector: return m_Patches.vectors;
    case kPatchMatrix: return m_Patches.matrices;
    case kPatchTexture: return m_Patches.textures;
    // Takes kPatchBuffer and also a kind out of range, so callers stay within 0 to kPatchKindCount
    // - 1.
    default: return m_Patches.buffers;
    }
}

bool ThreadedDisplayList::PatchesFit() const
{
    // A negative offset is caught before the cast would turn it into a huge number, and the sum is
    // made in 64 bits so it cannot wrap. In a list of 160 bytes a matrix at 96 ends at 160 and
    // fits; one at 100 ends at 164 and fails.
    for (int32_t kind = 0; kind < kPatchKindCount; ++kind)
        for (const DisplayListPatch& patch : PatchList(kind))
            if (patch.offset < 0 || static_cast<uint64_t>(patch.offset) + PatchSize(kind) > m_Bytes.size())
                return false;
    return true;
}

void ThreadedDisplayList::AddCalledList(ThreadedDisplayList* list)
{
    list->AddRef();
    m_CalledLists.push_back(list);
    // Keeps the deepest level: adding a level 2 list to a fresh one gives 3, and a level 1 list
    // added afterwards leaves it at 3. The level is read only here, so the called list should
    // already have its own calls.
    if (list->m_NestingLevel + 1 > m_NestingLevel)
        m_NestingLevel = list->m_NestingLevel + 1;
}

// Writes exactly PatchSize(kind) bytes to `out`, which must have that much room; memcpy spares it
// any alignment requirement.
void ThreadedDisplayList::EvaluatePatch(int32_t kind, const DisplayListPatch& patch,
                                        const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                                        uint8_t* out) const
{
    // The same look-ups the parameter writer used when it wrote the value.
    const ShaderValueLookups& lookups = GetShaderValueLookups();
    const FastPropertyName name(patch.nameID);
    ShaderValueSource source;
    switch (kind)
    {
    case kPatchFloat:
    {
        const float value = lookups.getFloat(sheet, builtins, name, source);
        std::memcpy(out, &value, 4);
        break;
    }
    case kPatchVector:
    {
        const Vector4f value = lookups.getVector(sheet, builtins, name, source);
        std::memcpy(out, &value, 16);
        break;
    }
    case kPatchMatrix:
    {
        const Matrix4x4f value = lookups.getMatrix(sheet, builtins, name, source);
        std::memcpy(out, value.GetPtr(), 64);
        break;
    }
    case kPatchTexture:
    {
        // A built-in texture's record names it with its kind bits.
        const FastPropertyName textureName(patch.nameID);
        const BuiltinTextureParamValue* texEnv = lookups.getTextureEnv(sheet, builtins, textureName, source);
        const GfxTextureBinding binding = PrepareTextureBinding(texEnv, kTexDim2D, patch.extra0, patch.extra1);
        std::memcpy(out, &binding, 12);
        break;
    }
    default:
    {
        const int32_t value = lookups.getComputeBuffer(sheet, builtins, name, source);
        std::memcpy(out, &value, 4);
        break;
    }
    }
}

bool ThreadedDisplayList::Call(GfxDeviceClient& client, const ShaderPropertySheet* properties)
{
    const ShaderPropertySheet empty(kMemTempAlloc);
    const ShaderPropertySheet& sheet = properties != nullptr ? *properties : empty;
    // Refused before a value is written or a reference taken, so a false return leaves stream,
    // bytes and client state untouched. A list at exactly the limit still plays.
    if (m_NestingLevel > kDisplayListReaderCount)
    {
        ErrorString(FormatString(kDisplayListTooDeepError, kDisplayListReaderCount));
        return false;
    }
    // Room for the largest kind, a matrix of 64 bytes.
    uint8_t value[64];
    if (client.IsSerializing())
    {
        // The call's values travel behind the list pointer, kind by kind, in list order.
        if (client.IsRecordingDisplayList())
            client.NoteCalledList(this);
        else
            AddRef();
        // The stream carries a bare pointer, so the AddRef above comes first; without it the list
        // could be gone before the replay reaches the command.
        GfxCommandWriter w(client.GetCommandBuffer());
        w.Command(kCmdCallDisplayList);
        w.Pointer(this);
        for (int32_t kind = 0; kind < kPatchKindCount; ++kind)
            for (const DisplayListPatch& patch : PatchList(kind))
            {
                EvaluatePatch(kind, patch, sheet, client.GetBuiltinParamValues(), value);
                w.Bytes(value, PatchSize(kind));
            }
        w.EndCommand();
    }
    else
    {
        for (int32_t kind = 0; kind < kPatchKindCount; ++kind)
            for (const DisplayListPatch& patch : PatchList(kind))
            {
                EvaluatePatch(kind, patch, sheet, client.GetBuiltinParamValues(), value);
                std::memcpy(m_Bytes.data() + patch.offset, value, PatchSize(kind));
            }
        if (GfxDeviceWorker* worker = client.GetWorker())
            worker->CallImmediate(*this);
    }
    // A list that set no shaders leaves the client's stage flags alone, while the stencil
    // reference is set after every accepted call.
    if (m_ShadersSet != 0)
        client.RestoreShaderStageFlags(m_StageActive);
    client.SetGlobalStencilRefBits(m_StencilRef);
    return true;
}

// Must consume the values in the order Call wrote them. On false, the patches before the missing
// value are already overwritten, so the bytes mix values of two calls.
bool ThreadedDisplayList::ReadPatchValues(GfxCommandReader& reader)
{
    for (int32_t kind = 0; kind < kPatchKindCount; ++kind)
        for (const DisplayListPatch& patch : PatchList(kind))
        {
            const void* bytes = reader.Bytes(PatchSize(kind));
            if (bytes == nullptr)
                return false;
            std::memcpy(m_Bytes.data() + patch.offset, bytes, PatchSize(kind));
        }
    return true;
}

// Hides the base's Release to supply the memory label, so holders of a list need not know it.
void ThreadedDisplayList::Release() const
{
    ThreadSharedObject::Release(kMemGfxDevice);
}
