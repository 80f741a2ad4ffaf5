#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"

class ShaderPropertySheet;

// A shader asset: its text in the shader language, the compressed blob of its compiled
// sub-programs and the shaders it needs. Parsing the text gives the parsed shader that
// materials and render code query; a shader this device cannot use shares the error
// shader's parsed shader instead, so there is always something to draw with.
class Shader : public TextAsset
{
    TALVO_OBJECT_CLASS(Shader, TextAsset, 48, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Shader(MemoryLabel label, ObjectCreationMode mode);
    ~Shader() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void AwakeAfterLoadOnLoadingThread() override;
    // The name the text declares (empty until parsed).
    const char* GetName() const override { return m_ShaderName.c_str(); }
    const EngineString& GetScriptName() const override { return m_ShaderName; }
    // New text from code: parsed at once.
    void SetScript(const char* text, size_t length) override { ApplyScriptText(EngineString(text, length)); }

    // Stores the text and parses it; false when the shader now uses the error shader.
    bool ApplyScriptText(const EngineString& text);
    // Parses when asked to or when there is no parsed shader yet, then finds the pass
    // that renders shadow casters.
    void ParseIfNeeded();
    bool NeedsParse() const { return m_NeedsParse; }

    Vantrel::ParsedShader* GetParsedShader() const { return m_ParsedShader; }
    bool IsSupported() const;
    int32_t GetActiveSubShaderIndex() const;
    Vantrel::SubShader* GetActiveSubShader() const;
    // Passes of the active sub-shader (0 without a parsed shader).
    int32_t GetPassCount() const;
    // The parsed shader's queue (2000, geometry, without one).
    int32_t GetRenderQueue() const;
    // The shadow-caster pass of a sub-shader (null when it has none) and its index.
    Vantrel::Pass* GetShadowCasterPass(int32_t subShaderIndex, int32_t& passIndex) const;
    Vantrel::Pass* GetCachedShadowCasterPass(int32_t& passIndex) const
    {
        passIndex = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }
    // The first sub-shader whose tag has that value, else -1.
    int32_t GetSubShaderWithTagValue(int32_t tagID, int32_t valueID) const;
    bool IsBatchingDisabled(float lodFade) const;
    // A copy, under label, of the declared properties with their defaults (empty without a
    // parsed shader). The caller owns it.
    ShaderPropertySheet* MakeDefaultProperties(MemoryLabel label) const;
    // Sub-program index of the decompressed blob; false when the blob is empty, the index
    // is outside it or its entry does not lie inside the blob.
    bool GetSubProgramData(int32_t index, const uint8_t*& data, uint32_t& size) const;
    const dynamic_array<uint8_t>& GetSubProgramBlob() const { return m_SubProgramBlob; }
    // Text and program blob as player data stores them (a table of program entries whose
    // sub-programs the text names by index); the blob is kept, compressed, so that the
    // shader writes out with it. The shader parses when next used. False, with the blob
    // dropped, when the blob's table does not fit it.
    bool SetBakedSource(const char* text, size_t length, const dynamic_array<uint8_t>& blob);

    std::vector<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }

    static Shader* GetErrorShader();
    static Shader* GetClearShader();
    static Vantrel::ParsedShader* GetErrorParsedShader();
    static void LoadDefaultShaders();
    static void UnloadErrorShader();
    static void CleanupShaders();
    static int32_t GetGlobalMaximumLOD();

    // Queued by the language's program code when a pass's programs turn out unusable;
    // ProcessPendingFallbacks (once a frame, and before a camera renders) acts on both.
    static void QueueForErrorFallback(Shader* shader);
    static void QueueForSubShaderCheck(Shader* shader);
    static void ProcessPendingFallbacks();
    static size_t GetPendingFallbackCount();

    // The first qualifying pass over all sub-shaders: its LightMode tag spells
    // SHADOWCASTER in any case.
    static Vantrel::Pass* FindShadowCasterPass(const Vantrel::ParsedShader* parsed, int32_t& passIndex);

private:
    void Parse();
    void ReleaseParsedShader();
    void ClearShadowCasterCache();
    // Decompresses a stored blob, refusing one that does not decompress to exactly its
    // stated size or whose table does not fit it.
    void ReadSubProgramBlob(const dynamic_array<uint8_t>& compressed, uint32_t decompressedSize);

    Vantrel::ParsedShader* m_ParsedShader;
    Vantrel::Pass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    EngineString m_ShaderName;
    dynamic_array<uint8_t> m_SubProgramBlob;
    // Only a shader given its blob by SetBakedSource keeps it for writing.
    dynamic_array<uint8_t> m_StoredCompressedBlob;
    uint32_t m_StoredDecompressedSize = 0;
    std::vector<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParse = false;
    // Its programs were lost with a damaged blob: the shader uses the error shader.
    bool m_SubProgramBlobDamaged = false;
};

void RegisterShaderClass();

// Whether a stored sub-program blob is whole: a count, its (offset, size) table and every
// entry inside size bytes. Answers the reason when it is not.
bool CheckSubProgramBlob(const uint8_t* blob, size_t size, const char*& reason);
