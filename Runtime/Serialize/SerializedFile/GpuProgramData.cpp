#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
ShaderKeywordIndexFunction gKeywordIndexFunction = nullptr;

bool ReadWord(const uint8_t*& cursor, const uint8_t* end, uint32_t& value)
{
    if (end - cursor < 4)
        return false;
    std::memcpy(&value, cursor, 4);
    cursor += 4;
    return true;
}

bool ReadInt(const uint8_t*& cursor, const uint8_t* end, int32_t& value)
{
    uint32_t word = 0;
    if (!ReadWord(cursor, end, word))
        return false;
    value = static_cast<int32_t>(word);
    return true;
}

bool ParseProgram(ParsedGpuProgram& program, const uint8_t* cursor, const uint8_t* end,
                  ShaderKeywordIndexFunction keywordIndex)
{
    uint32_t magic = 0;
    if (!ReadWord(cursor, end, magic) || magic != kGpuProgramDataMagic)
        return false;
    if (!ReadWord(cursor, end, program.programType))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        uint32_t unused = 0;
        if (!ReadWord(cursor, end, unused))
            return false;
    }

    uint32_t keywordCount = 0;
    if (!ReadWord(cursor, end, keywordCount))
        return false;
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        EngineString name;
        if (!ReadAlignedString(cursor, end, name))
            return false;
        const int32_t keyword = keywordIndex != nullptr ? keywordIndex(name.c_str()) : -1;
        // The mask has room for 128 keywords; others have no bit.
        if (keyword >= 0 && keyword < 128)
            program.keywordMask[keyword / 64] |= uint64_t(1) << (keyword % 64);
    }

    uint32_t codeLength = 0;
    if (!ReadWord(cursor, end, codeLength))
        return false;
    const uint64_t paddedCode = (uint64_t(codeLength) + 3) & ~uint64_t(3);
    if (codeLength > static_cast<uint64_t>(end - cursor))
        return false;
    program.code.assign(cursor, cursor + codeLength);
    cursor += paddedCode <= static_cast<uint64_t>(end - cursor) ? paddedCode : codeLength;

    uint32_t sourceMask = 0;
    if (!ReadWord(cursor, end, sourceMask))
        return false;
    uint32_t bindingCount = 0;
    if (!ReadWord(cursor, end, bindingCount))
        return false;
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        int32_t source = 0;
        int32_t target = 0;
        if (!ReadInt(cursor, end, source) || !ReadInt(cursor, end, target))
            return false;
        // A register outside the table would index past it.
        if (!program.AddVertexChannelBinding(source, target))
            return false;
    }
    program.usedSourceChannelMask |= sourceMask;

    uint32_t constantBufferCount = 0;
    if (!ReadWord(cursor, end, constantBufferCount))
        return false;
    for (uint32_t i = 0; i < constantBufferCount; ++i)
    {
        EngineString name;
        int32_t size = 0;
        uint32_t parameterCount = 0;
        if (!ReadAlignedString(cursor, end, name) || !ReadInt(cursor, end, size) ||
            !ReadWord(cursor, end, parameterCount))
            return false;
        // The first buffer's parameters are the program's global ones.
        if (i > 0)
            program.AddConstantBuffer(name, size);
        for (uint32_t p = 0; p < parameterCount; ++p)
        {
            EngineString parameter;
            int32_t words[6];
            if (!ReadAlignedString(cursor, end, parameter))
                return false;
            for (int32_t& word : words)
            {
                if (!ReadInt(cursor, end, word))
                    return false;
            }
            if (words[3] != 0)
                program.AddMatrixParameter(parameter, words[0], words[5], words[1]);
            else
                program.AddValueParameter(parameter, words[0], words[5], words[2]);
        }
    }

    uint32_t resourceCount = 0;
    if (!ReadWord(cursor, end, resourceCount))
        return false;
    for (uint32_t i = 0; i < resourceCount; ++i)
    {
        EngineString name;
        int32_t kind = 0;
        int32_t index = 0;
        uint32_t packed = 0;
        if (!ReadAlignedString(cursor, end, name) || !ReadInt(cursor, end, kind) || !ReadInt(cursor, end, index) ||
            !ReadWord(cursor, end, packed))
            return false;
        switch (kind)
        {
        case 0:
        {
            const uint32_t dimension = packed >> 8;
            program.AddTextureParameter(name, index, static_cast<int32_t>(packed & 0xFF),
                                        dimension == 0xFFFFFF ? -1 : static_cast<int32_t>(dimension));
            break;
        }
        case 1:
            program.AddConstantBufferBinding(name, index);
            break;
        case 2:
            program.AddBufferParameter(name, index);
            break;
        default:
            break;
        }
    }
    return true;
}
} // namespace

ParsedGpuProgram::ParsedGpuProgram()
    : code(kMemDynamicArray), globalValues(kMemShader), globalMatrices(kMemShader), textures(kMemShader),
      buffers(kMemShader), constantBuffers(kMemShader), constantBufferBindings(kMemShader)
{
    for (int32_t& channel : vertexChannels)
        channel = -1;
}

void ParsedGpuProgram::AddConstantBuffer(const EngineString& name, int32_t size)
{
    ConstantBuffer& buffer = constantBuffers.emplace_back();
    buffer.name = name;
    buffer.size = size;
}

void ParsedGpuProgram::AddValueParameter(const EngineString& name, int32_t rowCount, int32_t index, int32_t dataType)
{
    dynamic_array<ValueParameter>& list = constantBuffers.empty() ? globalValues : constantBuffers.back().values;
    list.push_back(ValueParameter{name, rowCount, index, dataType});
}

void ParsedGpuProgram::AddMatrixParameter(const EngineString& name, int32_t rowCount, int32_t index,
                                          int32_t columnCount, int32_t dataType)
{
    dynamic_array<MatrixParameter>& list = constantBuffers.empty() ? globalMatrices : constantBuffers.back().matrices;
    list.push_back(MatrixParameter{name, rowCount, index, columnCount, dataType});
}

void ParsedGpuProgram::AddTextureParameter(const EngineString& name, int32_t index, int32_t sampler, int32_t dimension)
{
    textures.push_back(TextureParameter{name, index, sampler, dimension});
}

void ParsedGpuProgram::AddBufferParameter(const EngineString& name, int32_t index)
{
    buffers.push_back(NamedIndex{name, index});
}

void ParsedGpuProgram::AddConstantBufferBinding(const EngineString& name, int32_t index)
{
    constantBufferBindings.push_back(NamedIndex{name, index});
}

bool ParsedGpuProgram::AddVertexChannelBinding(int32_t sourceChannel, int32_t targetRegister)
{
    if (sourceChannel < 0 || sourceChannel >= kSourceChannelCount || targetRegister < -1 ||
        targetRegister >= kVertexRegisterCount)
        return false;
    if (targetRegister >= 0)
    {
        vertexChannels[targetRegister] = sourceChannel;
        boundRegisterMask |= 1u << targetRegister;
    }
    usedSourceChannelMask |= 1u << sourceChannel;
    return true;
}

bool ParsedGpuProgram::HasKeyword(int32_t keyword) const
{
    return keyword >= 0 && keyword < 128 && (keywordMask[keyword / 64] & (uint64_t(1) << (keyword % 64))) != 0;
}

void SetGpuProgramKeywordIndexFunction(ShaderKeywordIndexFunction function)
{
    gKeywordIndexFunction = function;
}

uint32_t PeekGpuProgramType(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end - begin < 8)
        return 0;
    uint32_t words[2];
    std::memcpy(words, begin, 8);
    return words[0] == kGpuProgramDataMagic ? words[1] : 0;
}

ParsedGpuProgram* ReadGpuProgramData(const uint8_t* begin, const uint8_t* end, ShaderKeywordIndexFunction keywordIndex)
{
    if (begin == nullptr || end < begin)
        return nullptr;
    ParsedGpuProgram* program = TALVO_NEW(ParsedGpuProgram, kMemShader)();
    if (!ParseProgram(*program, begin, end, keywordIndex != nullptr ? keywordIndex : gKeywordIndexFunction))
    {
        DestroyParsedGpuProgram(program);
        return nullptr;
    }
    return program;
}

void DestroyParsedGpuProgram(ParsedGpuProgram* program)
{
    if (program != nullptr)
        TALVO_DELETE(program, kMemShader);
}

bool ReadAlignedString(const uint8_t*& cursor, const uint8_t* end, EngineString& out)
{
    uint32_t length = 0;
    if (end - cursor < 4)
        return false;
    std::memcpy(&length, cursor, 4);
    const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
    if (static_cast<uint64_t>(end - cursor - 4) < padded)
        return false;
    out.assign(reinterpret_cast<const char*>(cursor + 4), length);
    cursor += 4 + padded;
    return true;
}
