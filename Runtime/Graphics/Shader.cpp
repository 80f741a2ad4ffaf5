/*
 * Manages the life of a shader from stored text and compressed programs to a parsed form that can
 * be drawn with. Loading unpacks and checks the sub-program blob and marks the shader for parsing;
 * ParseIfNeeded then hands the text to the installed language services and caches the shadow
 * caster pass. A shader that cannot be parsed points at one parsed form shared with the built-in
 * error shader, so code that frees or replaces a form first compares it with that pointer. Shaders
 * found unusable later are queued by instance ID and moved to the shared form by
 * ProcessPendingFallbacks.
 */
#include "Runtime/Graphics/Shader.h"

#include <cstring>
#include <strings.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"

namespace
{
Shader* g_ErrorShader = nullptr;
// The parsed form of the error shader, shared by pointer among failed shaders. UnloadErrorShader
// is where it is freed. It is null until the error shader has loaded, and a failed shader then has
// no form at all.
Vantrel::ParsedShader* g_ErrorParsedShader = nullptr;
// The error shader is looked up once: a missing built-in shader is reported once, not at
// every shader that falls back.
bool g_ErrorShaderLookedUp = false;
Shader* g_ClearShader = nullptr;
bool g_ClearShaderLookedUp = false;

// Both queues hold instance IDs, not pointers, so a shader destroyed while it waits is simply not
// found when the queue is processed.
dynamic_array<int32_t>& ErrorFallbackList()
{
    static dynamic_array<int32_t> s_List(kMemShader);
    return s_List;
}

dynamic_array<int32_t>& SubShaderCheckList()
{
    static dynamic_array<int32_t> s_List(kMemShader);
    return s_List;
}

// Doubles the reserved room when the list is full, asking for 1, 2, 4 and then 8 entries, so that
// a long run of appends does not reallocate each time.
void AppendPending(dynamic_array<int32_t>& list, int32_t instanceID)
{
    if (list.size() == list.capacity())
        list.reserve(list.capacity() == 0 ? 1 : list.capacity() * 2);
    list.push_back(instanceID);
}

// The language services destroy the form when they provide a function for it; plain delete serves
// only when none is installed. Callers must rule out the shared error form first.
void DestroyParsed(Vantrel::ParsedShader* parsed)
{
    if (parsed == nullptr)
        return;
    if (GetShaderLanguageServices().destroyParsedShader != nullptr)
        GetShaderLanguageServices().destroyParsedShader(parsed);
    else
        delete parsed;
}

// Gives the parser a renderer even when no device exists, by answering the null renderer.
GfxDeviceRenderer CurrentRenderer()
{
    return HasGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
}

// Copies the bytes because an offset into the blob need not be aligned for a 32-bit read. The
// value is taken in the machine's own byte order.
uint32_t ReadWord(const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
} // namespace

// The blob starts with a 32-bit count, followed by an offset and a length of 32 bits each per
// program, offsets being counted from the start of the blob. Two programs make a table of 4 + 2 *
// 8 = 20 bytes. On success reason is an empty string, not null, which callers testing for null
// must allow for.
bool CheckSubProgramBlob(const uint8_t* blob, size_t size, const char*& reason)
{
    reason = "";
    if (size < 4)
    {
        reason = "no sub-program count";
        return false;
    }
    // Kept in 64 bits so that a huge count cannot wrap around in the multiplication and appear to
    // fit.
    const uint64_t count = ReadWord(blob);
    if (4 + count * 8 > size)
    {
        reason = "the sub-program table does not fit";
        return false;
    }
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t offset = ReadWord(blob + 4 + i * 8);
        const uint64_t length = ReadWord(blob + 8 + i * 8);
        // The offset is checked first, so size - offset cannot wrap below zero. In a 100-byte
        // blob, offset 90 with length 10 passes and length 11 fails.
        if (offset > size || length > size - offset)
        {
            reason = "a sub-program lies outside the blob";
            return false;
        }
    }
    return true;
}

// A new shader starts on the shared error form, if there is one, until its own text is parsed. One
// created off the main thread skips the pass look-up and gets its cache from a later
// ParseIfNeeded.
Shader::Shader(MemoryLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ParsedShader(g_ErrorParsedShader), m_SubProgramBlob(kMemDynamicArray),
      m_StoredCompressedBlob(kMemDynamicArray)
{
    InitShaderParserGlobals();
    if (mode != kCreateObjectFromNonMainThread)
        m_ShadowCasterPass = FindShadowCasterPass(m_ParsedShader, m_ShadowCasterPassIndex);
}

// Only the global pointers are cleared here; the parsed form is let go earlier, in
// PrepareForDestroy. The looked-up flags stay set, so a destroyed built-in shader is not fetched
// again until UnloadErrorShader resets them.
Shader::~Shader()
{
    if (g_ErrorShader == this)
        g_ErrorShader = nullptr;
    if (g_ClearShader == this)
        g_ClearShader = nullptr;
}

// Frees a form of the shader's own but merely forgets the shared one. The cached shadow caster
// pass points into the form, so callers must also clear or refresh that cache.
void Shader::ReleaseParsedShader()
{
    if (m_ParsedShader != g_ErrorParsedShader)
        DestroyParsed(m_ParsedShader);
    m_ParsedShader = nullptr;
}

void Shader::ClearShadowCasterCache()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::PrepareForDestroy()
{
    Super::PrepareForDestroy();
    if (m_ParsedShader != g_ErrorParsedShader)
        ReleaseParsedShader();
    // The shared error form belongs to the error shader's clean-up, not to this shader.
    m_ParsedShader = nullptr;
    ClearShadowCasterCache();
}

void Shader::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    ParseIfNeeded();
}

// Leaves the shader without a form or cached pass and marks it for parsing. The parse itself
// happens in AwakeAfterLoad or at the next ParseIfNeeded.
void Shader::AwakeAfterLoadOnLoadingThread()
{
    Super::AwakeAfterLoadOnLoadingThread();
    if (m_ParsedShader == g_ErrorParsedShader)
        m_ParsedShader = nullptr;
    ClearShadowCasterCache();
    m_NeedsParse = true;
}

// Parses the new text at once and returns false when the shader ended on the error form, or on no
// form while no error shader is loaded.
bool Shader::ApplyScriptText(const EngineString& text)
{
    m_Script = text;
    m_NeedsParse = true;
    ClearShadowCasterCache();
    ParseIfNeeded();
    return m_ParsedShader != g_ErrorParsedShader;
}

// Does nothing when a form exists and no new text is waiting. A shader without a form is tried
// again at each call, even if its text was parsed before.
void Shader::ParseIfNeeded()
{
    if (!m_NeedsParse && m_ParsedShader != nullptr)
        return;
    Parse();
    if (m_ParsedShader == nullptr)
    {
        ClearShadowCasterCache();
        return;
    }
    if (GetShaderLanguageServices().postParse != nullptr)
        GetShaderLanguageServices().postParse(*m_ParsedShader);
    // Looked up after postParse, so the cached pointer reflects the form as that step leaves it.
    m_ShadowCasterPass = FindShadowCasterPass(m_ParsedShader, m_ShadowCasterPassIndex);
}

void Shader::Parse()
{
    m_NeedsParse = false;
    ReleaseParsedShader();

    Vantrel::ParsedShader* parsed = nullptr;
    const ShaderLanguageServices& language = GetShaderLanguageServices();
    // A shader whose programs were lost is not handed to the parser: it would build
    // passes without them.
    if (!m_SubProgramBlobDamaged && language.parseShader != nullptr)
    {
        Vantrel::ShaderErrors errors;
        parsed = language.parseShader(m_Script.data(), m_Script.size(), m_Dependencies, m_ShaderIsBaked, errors,
                                      CurrentRenderer(), this);
        // The parser's own errors are not reported here; an unusable result is.
    }
    // The blob is needed only while the parser creates the programs. Once it is released,
    // GetSubProgramData returns false until a new blob is set.
    m_SubProgramBlob.clear_dealloc();
    ClearShadowCasterCache();
    // The parser leaves the declared name in a global text that the next parse overwrites, so it
    // is copied here straight away.
    m_ShaderName.assign(GetShaderParserNameText().data(), GetShaderParserNameText().size());
    if (parsed == nullptr)
    {
        // Without a language nothing was judged unsupported: the program just has no
        // parser yet, and saying so at every shader would only be noise.
        if (!m_SubProgramBlobDamaged && language.parseShader != nullptr)
        {
            PrintConsole("WARNING: Shader ");
            PrintConsole("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        }
        parsed = g_ErrorParsedShader;
    }
    m_ParsedShader = parsed;
}

// A pointer comparison is enough, because a failed parse stores the shared form itself and not a
// copy of it.
bool Shader::IsSupported() const
{
    return m_ParsedShader != g_ErrorParsedShader;
}

int32_t Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->activeSubShaderIndex : 0;
}

Vantrel::SubShader* Shader::GetActiveSubShader() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->GetActiveSubShader() : nullptr;
}

int32_t Shader::GetPassCount() const
{
    const Vantrel::SubShader* subShader = GetActiveSubShader();
    return subShader != nullptr ? subShader->GetPassCount() : 0;
}

int32_t Shader::GetRenderQueue() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->renderQueue : 2000;
}

// Returns the first pass in sub-shader order whose light mode tag reads "SHADOWCASTER" in any
// letter case. The index counts within that pass's own sub-shader: pass 2 of sub-shader 1 gives 2.
// Without a match the result is null and the index 0.
Vantrel::Pass* Shader::FindShadowCasterPass(const Vantrel::ParsedShader* parsed, int32_t& passIndex)
{
    passIndex = 0;
    if (parsed == nullptr)
        return nullptr;
    for (const Vantrel::SubShader* subShader : parsed->subShaders)
    {
        if (subShader == nullptr)
            continue;
        for (size_t i = 0; i < subShader->passes.size(); ++i)
        {
            Vantrel::Pass* pass = subShader->passes[i];
            if (pass == nullptr)
                continue;
            auto tag = pass->tags.find(kShaderTagLightMode);
            if (tag != pass->tags.end() && strcasecmp(GetShaderTagName(tag->second), "SHADOWCASTER") == 0)
            {
                passIndex = static_cast<int32_t>(i);
                return pass;
            }
        }
    }
    return nullptr;
}

// Answers for one sub-shader, with null and index 0 when the number is out of range or the
// sub-shader has no shadow caster.
Vantrel::Pass* Shader::GetShadowCasterPass(int32_t subShaderIndex, int32_t& passIndex) const
{
    passIndex = 0;
    if (m_ParsedShader == nullptr || subShaderIndex < 0 ||
        static_cast<size_t>(subShaderIndex) >= m_ParsedShader->subShaders.size())
        return nullptr;
    const Vantrel::SubShader* subShader = m_ParsedShader->subShaders[static_cast<size_t>(subShaderIndex)];
    if (subShader == nullptr || !subShader->hasShadowCaster)
        return nullptr;
    // A negative index means the sub-shader names no pass of its own. The pass cached for the
    // whole shader is used, which may belong to another sub-shader, so pass and index must be used
    // together.
    if (subShader->shadowCasterPassIndex < 0)
    {
        passIndex = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }
    if (subShader->shadowCasterPassIndex >= subShader->GetPassCount())
        return nullptr;
    passIndex = subShader->shadowCasterPassIndex;
    return subShader->passes[static_cast<size_t>(passIndex)];
}

// Returns the index of the first sub-shader whose tag has exactly this value, or -1 when none has
// it or nothing is parsed.
int32_t Shader::GetSubShaderWithTagValue(int32_t tagID, int32_t valueID) const
{
    if (m_ParsedShader == nullptr)
        return -1;
    for (size_t i = 0; i < m_ParsedShader->subShaders.size(); ++i)
    {
        const Vantrel::SubShader* subShader = m_ParsedShader->subShaders[i];
        if (subShader == nullptr)
            continue;
        auto tag = subShader->tags.find(tagID);
        if (tag != subShader->tags.end() && tag->second == valueID)
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool Shader::IsBatchingDisabled(float lodFade) const
{
    if (m_ParsedShader == nullptr)
        return false;
    // The fading setting disables batching only while a fade is in progress: a lodFade of 0 still
    // allows it, 0.5 does not.
    return m_ParsedShader->disableBatching == Vantrel::kDisableBatchingTrue ||
           (m_ParsedShader->disableBatching == Vantrel::kDisableBatchingLodFading && lodFade != 0.0f);
}

// Creates a new sheet at each call, a copy of the declared defaults or an empty one, which the
// caller owns and must free under the same label.
ShaderPropertySheet* Shader::MakeDefaultProperties(MemoryLabel label) const
{
    if (m_ParsedShader != nullptr && m_ParsedShader->defaultProperties != nullptr)
        return TALVO_NEW(ShaderPropertySheet, label)(label, *m_ParsedShader->defaultProperties);
    return TALVO_NEW(ShaderPropertySheet, label)(label);
}

// Finds a program in the blob without copying it. The returned pointer leads into m_SubProgramBlob
// and is valid only until the blob is released or replaced, which Parse does at its end. On
// failure data is null and size 0.
bool Shader::GetSubProgramData(int32_t index, const uint8_t*& data, uint32_t& size) const
{
    data = nullptr;
    size = 0;
    const size_t blobSize = m_SubProgramBlob.size();
    if (blobSize < 4 || index < 0)
        return false;
    const uint8_t* blob = m_SubProgramBlob.data();
    const uint64_t count = ReadWord(blob);
    // Entry 1 needs 4 + 2 * 8 = 20 bytes of blob; its offset is read at byte 12 and its length at
    // byte 16.
    if (static_cast<uint64_t>(index) >= count || 4 + (static_cast<uint64_t>(index) + 1) * 8 > blobSize)
        return false;
    const uint64_t offset = ReadWord(blob + 4 + static_cast<size_t>(index) * 8);
    const uint64_t length = ReadWord(blob + 8 + static_cast<size_t>(index) * 8);
    if (offset > blobSize || length > blobSize - offset)
        return false;
    data = blob + offset;
    size = static_cast<uint32_t>(length);
    return true;
}

// Keeps the blob twice: compressed for a later write, and plain for the next parse. An empty blob
// is accepted and stores nothing. When a blob is refused the function returns false, but the text
// is taken all the same.
bool Shader::SetBakedSource(const char* text, size_t length, const dynamic_array<uint8_t>& blob)
{
    m_StoredCompressedBlob.clear_dealloc();
    m_StoredDecompressedSize = 0;
    const char* reason = nullptr;
    bool blobUsable = blob.empty() || CheckSubProgramBlob(blob.data(), blob.size(), reason);
    // Plain LZ4 writes the stream the reader's high-compression decoder reads.
    ICompressor* compressor = blobUsable && !blob.empty() ? CreateCompressor(kCompressionLz4, kMemTempAlloc) : nullptr;
    if (blobUsable && !blob.empty() && compressor == nullptr)
        blobUsable = false;
    if (compressor != nullptr)
    {
        // The buffer is first sized for the worst case, then cut to the size the compressor
        // reports, or to nothing if it fails.
        m_StoredCompressedBlob.resize_uninitialized(compressor->GetMaxCompressedSize(blob.size()));
        size_t size = m_StoredCompressedBlob.size();
        blobUsable = compressor->Compress(blob.data(), blob.size(), m_StoredCompressedBlob.data(), &size, 9);
        DestroyCompressor(compressor, kMemTempAlloc);
        m_StoredCompressedBlob.resize_uninitialized(blobUsable ? size : 0);
        m_StoredDecompressedSize = blobUsable ? static_cast<uint32_t>(blob.size()) : 0;
    }
    m_SubProgramBlobDamaged = false;
    if (blobUsable)
        m_SubProgramBlob.assign(blob.begin(), blob.end());
    else
        m_SubProgramBlob.clear_dealloc();
    m_ShaderIsBaked = true;
    // Parsed when next used, with the blob.
    SetScriptText(text, length);
    m_NeedsParse = true;
    ClearShadowCasterCache();
    return blobUsable;
}

// Unpacks and checks a loaded blob. Any failure drops the bytes and sets the damaged flag, which
// makes Parse skip the parser and use the shared error form.
void Shader::ReadSubProgramBlob(const dynamic_array<uint8_t>& compressed, uint32_t decompressedSize)
{
    m_SubProgramBlobDamaged = false;
    const char* reason = nullptr;
    // LZ4 cannot expand a byte into more than 255: a larger size is a lie, and is refused
    // before anything is allocated for it.
    if (static_cast<uint64_t>(decompressedSize) > static_cast<uint64_t>(compressed.size()) * 255 + 16)
        reason = "its size is larger than the compressed bytes can hold";
    else
    {
        m_SubProgramBlob.resize_uninitialized(decompressedSize);
        IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
        size_t consumed = compressed.size();
        size_t produced = decompressedSize;
        const bool decoded = decompressor != nullptr &&
                             decompressor->Decompress(compressed.data(), &consumed, m_SubProgramBlob.data(), &produced);
        if (decompressor != nullptr)
            DestroyDecompressor(decompressor, kMemTempAlloc);
        if (!decoded)
            reason = "it does not decompress";
        else if (produced != decompressedSize)
            reason = "it decompresses to fewer bytes than stored";
        else if (CheckSubProgramBlob(m_SubProgramBlob.data(), m_SubProgramBlob.size(), reason))
            reason = nullptr;
    }
    if (reason == nullptr)
        return;
    m_SubProgramBlob.clear_dealloc();
    m_SubProgramBlobDamaged = true;
    EngineString message("Shader '");
    message += NamedObject::GetName();
    message += "' has a damaged sub-program blob (";
    message += reason;
    message += "); using the error shader.";
    ErrorStringObject(message, GetInstanceID());
}

template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Both branches must name the same fields in the same order and align at the same places, or
    // written data could not be read back.
    if constexpr (TransferFunction::IsReading())
    {
        uint32_t decompressedSize = 0;
        dynamic_array<uint8_t> compressed(kMemTempAlloc);
        transfer.Transfer(decompressedSize, "decompressedSize");
        transfer.Transfer(compressed, "m_SubProgramBlob", kMetaHidden);
        transfer.Align();
        if (!compressed.empty() && decompressedSize != 0)
            ReadSubProgramBlob(compressed, decompressedSize);
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
        // The text just read is parsed when the shader wakes, whichever thread read it.
        m_NeedsParse = true;
    }
    else
    {
        // A loaded blob served the parse that created the programs and is gone; only one
        // given by SetBakedSource is written.
        uint32_t decompressedSize = m_StoredDecompressedSize;
        // Written as true whatever m_ShaderIsBaked holds; the member itself is left alone.
        bool baked = true;
        transfer.Transfer(decompressedSize, "decompressedSize");
        transfer.Transfer(m_StoredCompressedBlob, "m_SubProgramBlob", kMetaHidden);
        transfer.Align();
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    transfer.Align();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Shader)

// Built-in shaders ---------------------------------------------------------------------------

Shader* Shader::GetErrorShader()
{
    if (g_ErrorShader == nullptr && !g_ErrorShaderLookedUp && GetBuiltinResourceManager().IsRegistered())
    {
        // Set before the load, so a call made while the shader is loading returns null instead of
        // starting a second load.
        g_ErrorShaderLookedUp = true;
        g_ErrorShader = GetBuiltinResourceManager().GetResource<Shader>("Internal-ErrorShader.shader");
        // Loading woke it, which parsed its text.
        if (g_ErrorShader != nullptr)
            g_ErrorParsedShader = g_ErrorShader->m_ParsedShader;
    }
    return g_ErrorShader;
}

Shader* Shader::GetClearShader()
{
    if (g_ClearShader == nullptr && !g_ClearShaderLookedUp && GetBuiltinResourceManager().IsRegistered())
    {
        g_ClearShaderLookedUp = true;
        g_ClearShader = GetBuiltinResourceManager().GetResource<Shader>("Internal-Clear.shader");
    }
    return g_ClearShader;
}

Vantrel::ParsedShader* Shader::GetErrorParsedShader()
{
    return g_ErrorParsedShader;
}

namespace
{
// The clear shader as ClearWithShaderQuad asks for it: the passes of its active
// sub-shader, each applied with the shader's declared defaults (it declares none) and the
// pass context.
int32_t ClearShaderPassCount()
{
    Shader* shader = Shader::GetClearShader();
    if (shader == nullptr)
        return 0;
    // Getting the pass count is what parses the clear shader. ApplyClearShaderPass does not parse,
    // so the count has to be asked for first.
    shader->ParseIfNeeded();
    return shader->GetPassCount();
}

VertexChannelBindings ApplyClearShaderPass(int32_t passIndex, ShaderPassContext& context)
{
    Shader* shader = Shader::GetClearShader();
    Vantrel::SubShader* subShader = shader != nullptr ? shader->GetActiveSubShader() : nullptr;
    const Vantrel::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    const ShaderLanguageServices& language = GetShaderLanguageServices();
    // Empty bindings are returned when anything needed for the draw is absent, be it the shader,
    // its defaults, the pass or the language's applyPass.
    if (subShader == nullptr || parsed == nullptr || parsed->defaultProperties == nullptr || passIndex < 0 ||
        passIndex >= subShader->GetPassCount() || subShader->passes[static_cast<size_t>(passIndex)] == nullptr ||
        language.applyPass == nullptr)
        return VertexChannelBindings();
    return language.applyPass(*subShader->passes[static_cast<size_t>(passIndex)], 0, *parsed->defaultProperties,
                              context, shader, passIndex);
}
} // namespace

// Loads the error shader first, so that shaders created or failing afterwards have a form to fall
// back on. The clear shader is only registered through two callbacks here.
void Shader::LoadDefaultShaders()
{
    GetErrorShader();
    // Clears of part of a target draw through the built-in clear shader, looked up when
    // first needed.
    ClearShaderSource clear;
    clear.getPassCount = &ClearShaderPassCount;
    clear.applyPass = &ApplyClearShaderPass;
    SetClearShaderSource(clear);
}

// Frees the shared form and allows both built-in shaders to be looked up again.
void Shader::UnloadErrorShader()
{
    Vantrel::ParsedShader* parsed = g_ErrorParsedShader;
    g_ErrorParsedShader = nullptr;
    g_ErrorShaderLookedUp = false;
    g_ClearShaderLookedUp = false;
    if (parsed == nullptr)
        return;
    // Every shader still on the shared form lets go of it before it is freed, and parses
    // again when next used.
    dynamic_array<Object*> shaders(kMemTempAlloc);
    FindLoadedObjectsOfClass(Shader::kClassID, shaders, false);
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        // The error shader holds this pointer too and is reset with the rest, so the single
        // DestroyParsed below leaves no loaded shader pointing at freed memory.
        if (shader->m_ParsedShader == parsed)
        {
            shader->m_ParsedShader = nullptr;
            shader->ClearShadowCasterCache();
            shader->m_NeedsParse = true;
        }
    }
    DestroyParsed(parsed);
}

void Shader::CleanupShaders()
{
    // The clear callbacks are withdrawn first, so that no clear reaches for a shader during the
    // steps that follow.
    SetClearShaderSource(ClearShaderSource());
    UnloadErrorShader();
    ResetShaderParserGlobals();
    ErrorFallbackList().clear_dealloc();
    SubShaderCheckList().clear_dealloc();
}

int32_t Shader::GetGlobalMaximumLOD()
{
    return GetShaderGlobalMaximumLOD();
}

// Pending fallbacks ---------------------------------------------------------------------------

void Shader::QueueForErrorFallback(Shader* shader)
{
    // A null shader is queued as ID 0 and still counts in GetPendingFallbackCount.
    AppendPending(ErrorFallbackList(), shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::QueueForSubShaderCheck(Shader* shader)
{
    AppendPending(SubShaderCheckList(), shader != nullptr ? shader->GetInstanceID() : 0);
}

size_t Shader::GetPendingFallbackCount()
{
    return ErrorFallbackList().size() + SubShaderCheckList().size();
}

// Works through the checks before the fallbacks, so a shader that has just lost its last
// sub-shader reaches the error form in the same call.
void Shader::ProcessPendingFallbacks()
{
    dynamic_array<int32_t>& fallbacks = ErrorFallbackList();
    dynamic_array<int32_t>& checks = SubShaderCheckList();
    if (fallbacks.empty() && checks.empty())
        return;
    const ShaderLanguageServices& language = GetShaderLanguageServices();
    // Indexed walks: a shader that loses its sub-shaders is appended to the fallbacks.
    for (size_t i = 0; i < checks.size(); ++i)
    {
        Shader* shader = ObjectCast<Shader>(FindObjectInMap(checks[i]));
        if (shader == nullptr || shader->m_ParsedShader == nullptr || shader->m_ParsedShader == g_ErrorParsedShader)
            continue;
        if (language.removeUnsupportedSubShaders != nullptr)
            language.removeUnsupportedSubShaders(*shader->m_ParsedShader);
        // Removing sub-shaders may have freed the cached pass or changed its index, so it is
        // looked up again and becomes null if no shadow caster remains.
        if (shader->m_ShadowCasterPass != nullptr)
            shader->m_ShadowCasterPass = FindShadowCasterPass(shader->m_ParsedShader, shader->m_ShadowCasterPassIndex);
        if (shader->m_ParsedShader->subShaders.empty())
            AppendPending(fallbacks, checks[i]);
    }
    checks.clear_dealloc();
    for (size_t i = 0; i < fallbacks.size(); ++i)
    {
        Shader* shader = ObjectCast<Shader>(FindObjectInMap(fallbacks[i]));
        // Also covers a shader queued twice: the first entry has already moved it to the shared
        // form, and the second is skipped.
        if (shader == nullptr || shader->m_ParsedShader == g_ErrorParsedShader)
            continue;
        // The shader's own form is freed before the shared one takes its place. The cache goes
        // with it, since its pass belonged to the freed form.
        shader->ReleaseParsedShader();
        shader->m_ParsedShader = g_ErrorParsedShader;
        shader->ClearShadowCasterCache();
    }
    fallbacks.clear_dealloc();
}

void RegisterShaderClass()
{
    RegisterClass<Shader>();
}
