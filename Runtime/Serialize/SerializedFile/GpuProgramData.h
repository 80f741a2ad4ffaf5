#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"

// The description of one compiled GPU program: its code and the parameters it takes.
// Filled from a binary program blob by ReadGpuProgramData, or by the shader compiler
// for programs that carry no blob.
struct ParsedGpuProgram
{
    static constexpr int kVertexRegisterCount = 28;
    static constexpr int kSourceChannelCount = 32;

    struct ValueParameter
    {
        EngineString name;
        int32_t rowCount;
        int32_t index;
        int32_t dataType;
    };
    struct MatrixParameter
    {
        EngineString name;
        int32_t rowCount;
        int32_t index;
        int32_t columnCount;
        // 0 float, 3 half; the binary form carries float matrices only.
        int32_t dataType = 0;
    };
    struct TextureParameter
    {
        EngineString name;
        int32_t index;
        int32_t sampler;
        int32_t dimension;
    };
    struct NamedIndex
    {
        EngineString name;
        int32_t index;
    };
    struct ConstantBuffer
    {
        EngineString name;
        dynamic_array<ValueParameter> values;
        dynamic_array<MatrixParameter> matrices;
        int32_t size = 0;
    };

    ParsedGpuProgram();

    // Parameters go to the last constant buffer appended, or to the global lists while
    // there is none.
    void AddConstantBuffer(const EngineString& name, int32_t size);
    void AddValueParameter(const EngineString& name, int32_t rowCount, int32_t index, int32_t dataType);
    void AddMatrixParameter(const EngineString& name, int32_t rowCount, int32_t index, int32_t columnCount,
                            int32_t dataType = 0);
    void AddTextureParameter(const EngineString& name, int32_t index, int32_t sampler, int32_t dimension);
    void AddBufferParameter(const EngineString& name, int32_t index);
    void AddConstantBufferBinding(const EngineString& name, int32_t index);
    // Target -1 only marks the source channel used. False (nothing recorded) for a
    // target or source outside the table.
    bool AddVertexChannelBinding(int32_t sourceChannel, int32_t targetRegister);

    bool HasKeyword(int32_t keyword) const;

    uint32_t programType = 0;
    dynamic_array<uint8_t> code;
    int32_t blobIndex = -1;
    int32_t vertexChannels[kVertexRegisterCount];
    uint32_t boundRegisterMask = 0;
    uint32_t usedSourceChannelMask = 0;
    uint64_t keywordMask[2] = {0, 0};
    dynamic_array<ValueParameter> globalValues;
    dynamic_array<MatrixParameter> globalMatrices;
    dynamic_array<TextureParameter> textures;
    dynamic_array<NamedIndex> buffers;
    dynamic_array<ConstantBuffer> constantBuffers;
    dynamic_array<NamedIndex> constantBufferBindings;
};

// The magic word a program blob starts with.
constexpr uint32_t kGpuProgramDataMagic = 201509030;

// Maps a shader keyword name to its index (0 to 127); -1 when it has none. The shader
// module installs the engine's keyword table here.
typedef int32_t (*ShaderKeywordIndexFunction)(const char* name);
void SetGpuProgramKeywordIndexFunction(ShaderKeywordIndexFunction function);

// The program type when at least 8 bytes are present and the magic matches; else 0.
uint32_t PeekGpuProgramType(const uint8_t* begin, const uint8_t* end);
// A new record (label Shader; free with DestroyParsedGpuProgram), or null when the blob
// is malformed. keywordIndex overrides the installed keyword table when given.
ParsedGpuProgram* ReadGpuProgramData(const uint8_t* begin, const uint8_t* end,
                                     ShaderKeywordIndexFunction keywordIndex = nullptr);
void DestroyParsedGpuProgram(ParsedGpuProgram* program);

// Maps a keyword index back to its name; null when the index has none.
typedef const char* (*ShaderKeywordNameFunction)(int32_t index);
// Appends the blob ReadGpuProgramData reads back into the same record: type, keywords (by
// name, through keywordName; none without it), code, channel bindings, parameters and
// resources. The global parameters travel as the first constant buffer.
void WriteGpuProgramData(const ParsedGpuProgram& program, dynamic_array<uint8_t>& out,
                         ShaderKeywordNameFunction keywordName);
// uint32 length, the bytes, zero padding to a multiple of 4.
bool ReadAlignedString(const uint8_t*& cursor, const uint8_t* end, EngineString& out);
