/*
 * Converts GPU program blobs into ParsedGpuProgram records and back. ReadGpuProgramData allocates
 * a record and passes it to ParseProgram, which moves a cursor over the bytes and fills the record
 * largely through its Add methods; WriteGpuProgramData emits the same sections in the same order.
 * The layout is thus spelled out twice, and a change on one side needs its counterpart on the
 * other. Keywords travel as names and become mask bits through a lookup that is passed in or
 * installed beforehand in a file-wide pointer.
 */
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Fallback for ReadGpuProgramData when its caller passes no lookup. With both null, keyword names
// are still read past but set no bits.
ShaderKeywordIndexFunction gKeywordIndexFunction = nullptr;

// On failure neither the cursor nor the value changes. The memcpy allows a cursor at any address
// and takes the word in the host's byte order.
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

// The first short read ends the parse with false and leaves the record partly filled, so the
// caller must discard it. Nothing is reserved from the counts in the blob; an oversized count
// simply runs into a failed read.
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
        // A name the lookup does not know is dropped without failing the parse. Keyword 70 would
        // set bit 6 of keywordMask[1].
        const int32_t keyword = keywordIndex != nullptr ? keywordIndex(name.c_str()) : -1;
        // The mask has room for 128 keywords; others have no bit.
        if (keyword >= 0 && keyword < 128)
            program.keywordMask[keyword / 64] |= uint64_t(1) << (keyword % 64);
    }

    uint32_t codeLength = 0;
    if (!ReadWord(cursor, end, codeLength))
        return false;
    // Done in 64 bits so that a length near the 32-bit limit cannot wrap to a small padded size.
    const uint64_t paddedCode = (uint64_t(codeLength) + 3) & ~uint64_t(3);
    if (codeLength > static_cast<uint64_t>(end - cursor))
        return false;
    program.code.assign(cursor, cursor + codeLength);
    // If the blob ends inside the padding, only the code is skipped, which keeps the cursor from
    // passing the end. With length 5 and 6 bytes left, the padded 8 does not fit, the cursor moves
    // 5, and the next word read fails on the one byte left.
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
    // ORed in, not assigned, because the bindings above have already set the bits of their own
    // sources.
    program.usedSourceChannelMask |= sourceMask;

    uint32_t constantBufferCount = 0;
    if (!ReadWord(cursor, end, constantBufferCount))
        return false;
    // Buffer 0 is never appended, so constantBuffers is still empty while its parameters are added
    // and they land in the global lists. Its name and size are read only to get past them.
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
            // Word 3 tells a matrix from a plain value. Words 0 and 5 are the row count and index
            // of both; word 1 is a matrix's column count and word 2 a value's data type.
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
        // Other kinds are skipped without error, which works because the entry has been read in
        // full by now, whatever its kind.
        switch (kind)
        {
        case 0:
        {
            // The low 8 bits hold the sampler and the upper 24 the dimension: 0x203 is sampler 3,
            // dimension 2. All ones in the upper part stand for -1.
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
    // Zero would name source channel 0, so an unbound register needs -1.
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
    // Call order decides the owner: add the globals before the first buffer, and a buffer's
    // parameters before the next buffer.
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

// Binding a register again replaces its source, but the earlier source keeps its bit in
// usedSourceChannelMask.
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
    // A reversed range gives a negative difference and is turned away by the same test.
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
    // The label has to match the one DestroyParsedGpuProgram deletes with.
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

namespace
{
void WriteWord(dynamic_array<uint8_t>& out, uint32_t value)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + 4);
    std::memcpy(out.data() + at, &value, 4);
}

void WriteInt(dynamic_array<uint8_t>& out, int32_t value)
{
    WriteWord(out, static_cast<uint32_t>(value));
}

// The padding follows from the length, not from the position in the output, just as the reader
// skips it. Five bytes take up eight, the last three being zeros from the resize.
void WriteAlignedBytes(dynamic_array<uint8_t>& out, const void* bytes, size_t length)
{
    const size_t at = out.size();
    const size_t padded = (length + 3) & ~size_t(3);
    out.resize(at + padded, 0);
    if (length != 0)
        std::memcpy(out.data() + at, bytes, length);
}

void WriteAlignedString(dynamic_array<uint8_t>& out, const EngineString& text)
{
    WriteWord(out, static_cast<uint32_t>(text.size()));
    WriteAlignedBytes(out, text.data(), text.size());
}

// Values and matrices share one count and one six-word layout, so ParseProgram reads them in a
// single loop; the 1 in word 3 marks a matrix.
void WriteParameters(dynamic_array<uint8_t>& out, const dynamic_array<ParsedGpuProgram::ValueParameter>& values,
                     const dynamic_array<ParsedGpuProgram::MatrixParameter>& matrices)
{
    WriteWord(out, static_cast<uint32_t>(values.size() + matrices.size()));
    for (const auto& value : values)
    {
        WriteAlignedString(out, value.name);
        const int32_t words[6] = {value.rowCount, 0, value.dataType, 0, 0, value.index};
        for (int32_t word : words)
            WriteInt(out, word);
    }
    for (const auto& matrix : matrices)
    {
        WriteAlignedString(out, matrix.name);
        const int32_t words[6] = {matrix.rowCount, matrix.columnCount, matrix.dataType, 1, 0, matrix.index};
        for (int32_t word : words)
            WriteInt(out, word);
    }
}
} // namespace

void WriteGpuProgramData(const ParsedGpuProgram& program, dynamic_array<uint8_t>& out,
                         ShaderKeywordNameFunction keywordName)
{
    WriteWord(out, kGpuProgramDataMagic);
    WriteWord(out, program.programType);
    for (int i = 0; i < 3; ++i)
        WriteWord(out, 0);

    // The count precedes the names in the blob, so the indices are gathered first. Set bits
    // without a name are left out here, which keeps the count equal to the number of strings that
    // follow.
    dynamic_array<int32_t> keywords(kMemTempAlloc);
    for (int32_t keyword = 0; keyword < 128 && keywordName != nullptr; ++keyword)
    {
        if (program.HasKeyword(keyword) && keywordName(keyword) != nullptr)
            keywords.push_back(keyword);
    }
    WriteWord(out, static_cast<uint32_t>(keywords.size()));
    for (int32_t keyword : keywords)
        WriteAlignedString(out, EngineString(keywordName(keyword)));

    WriteWord(out, static_cast<uint32_t>(program.code.size()));
    WriteAlignedBytes(out, program.code.data(), program.code.size());

    // Registers first, then channels that are used without a register of their own.
    uint32_t boundSources = 0;
    dynamic_array<int32_t> pairs(kMemTempAlloc);
    for (int32_t target = 0; target < ParsedGpuProgram::kVertexRegisterCount; ++target)
    {
        const int32_t source = program.vertexChannels[target];
        // A source outside the range must not be written, since the reader rejects the whole blob
        // over one such pair.
        if ((program.boundRegisterMask & (1u << target)) == 0 || source < 0 ||
            source >= ParsedGpuProgram::kSourceChannelCount)
            continue;
        pairs.push_back(source);
        pairs.push_back(target);
        boundSources |= 1u << source;
    }
    // The mask carries only channels that no register covers. With channels 0, 1 and 3 used and
    // registers fed by 0 and 1, it is 0b1000, and the reader regains the other two from the pairs.
    WriteWord(out, program.usedSourceChannelMask & ~boundSources);
    WriteWord(out, static_cast<uint32_t>(pairs.size() / 2));
    for (int32_t word : pairs)
        WriteInt(out, word);

    // The extra buffer holds the globals and is written even when there are none. Without it the
    // reader would put the first real buffer's parameters into the global lists.
    WriteWord(out, static_cast<uint32_t>(program.constantBuffers.size() + 1));
    WriteAlignedString(out, EngineString());
    WriteInt(out, 0);
    WriteParameters(out, program.globalValues, program.globalMatrices);
    for (const auto& buffer : program.constantBuffers)
    {
        WriteAlignedString(out, buffer.name);
        WriteInt(out, buffer.size);
        WriteParameters(out, buffer.values, buffer.matrices);
    }

    WriteWord(out, static_cast<uint32_t>(program.textures.size() + program.constantBufferBindings.size() +
                                         program.buffers.size()));
    for (const auto& texture : program.textures)
    {
        WriteAlignedString(out, texture.name);
        WriteInt(out, 0);
        WriteInt(out, texture.index);
        // Any negative dimension becomes 24 one bits, which the reader turns back into -1.
        const uint32_t dimension = texture.dimension < 0 ? 0xFFFFFFu : static_cast<uint32_t>(texture.dimension) & 0xFFFFFFu;
        WriteWord(out, (static_cast<uint32_t>(texture.sampler) & 0xFFu) | (dimension << 8));
    }
    // The kind numbers here and below must match the switch in ParseProgram. The last word has no
    // use for these kinds but must be present, as the reader takes one for each entry.
    for (const auto& binding : program.constantBufferBindings)
    {
        WriteAlignedString(out, binding.name);
        WriteInt(out, 1);
        WriteInt(out, binding.index);
        WriteWord(out, 0);
    }
    for (const auto& buffer : program.buffers)
    {
        WriteAlignedString(out, buffer.name);
        WriteInt(out, 2);
        WriteInt(out, buffer.index);
        WriteWord(out, 0);
    }
}

// The cursor moves only on success. A length of 5 needs 8 bytes after the length word and advances
// the cursor by 12; text whose padding is cut off fails too.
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
