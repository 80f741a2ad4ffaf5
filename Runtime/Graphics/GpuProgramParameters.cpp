/*
 * Keeps the parameter layout of a GPU program and writes parameter values into a byte buffer laid
 * out to match it. The Add methods fill the lists and mark the layout dirty; Finalize sorts the
 * values and builds the name look-up, which both Prepare methods trigger when needed.
 * PrepareValues writes every listed parameter through the replaceable look-up table and can record
 * where values landed for later patching, while PrepareValuesFromSheet writes just what one sheet
 * holds. Both produce the same order: global values, constant buffers, textures, then compute
 * buffers. Two helpers at the end work on shader source text and uniform names.
 */
#include "Runtime/Graphics/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

// Default look-ups ---------------------------------------------------------------------------

namespace
{
// The built-in number of a name of that kind, or -1 (also for a forged number past the table).
int32_t BuiltinNumber(FastPropertyName name, uint32_t kind, int32_t count)
{
    if (!name.IsBuiltin() || name.GetKind() != kind)
        return -1;
    const int32_t number = name.GetNumber();
    return number < count ? number : -1;
}

float DefaultGetFloat(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                      FastPropertyName name, ShaderValueSource& source)
{
    // The sheet is asked first, so a property set there hides a built-in of the same name. The
    // source reports which one answered and its index, which PrepareValues needs for its patch
    // records.
    const int32_t index = sheet.FindIndex(kShaderPropFloat, name);
    if (index >= 0)
    {
        source = {kShaderValueFromSheet, index};
        return sheet.GetFloatAtOffset(sheet.GetOffset(index));
    }
    const int32_t number = BuiltinNumber(name, kPropertyNameKindBuiltinVector, kBuiltinVectorParamCount);
    if (number >= 0)
    {
        source = {kShaderValueBuiltin, number};
        // There is no separate scalar table: a float parameter with a built-in vector name reads
        // that vector's x.
        return builtins.GetVectorParam(number).x;
    }
    // A name found nowhere still overwrites the caller's source, so nothing from an earlier
    // look-up lingers, and the value is zero.
    source = ShaderValueSource();
    return 0.0f;
}

Vector4f DefaultGetVector(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                          FastPropertyName name, ShaderValueSource& source)
{
    const int32_t index = sheet.FindIndex(kShaderPropVector, name);
    if (index >= 0)
    {
        source = {kShaderValueFromSheet, index};
        return sheet.GetVectorAtOffset(sheet.GetOffset(index));
    }
    const int32_t number = BuiltinNumber(name, kPropertyNameKindBuiltinVector, kBuiltinVectorParamCount);
    if (number >= 0)
    {
        source = {kShaderValueBuiltin, number};
        return builtins.GetVectorParam(number);
    }
    source = ShaderValueSource();
    return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

Matrix4x4f DefaultGetMatrix(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                            FastPropertyName name, ShaderValueSource& source)
{
    const int32_t index = sheet.FindIndex(kShaderPropMatrix, name);
    if (index >= 0)
    {
        source = {kShaderValueFromSheet, index};
        return sheet.GetMatrixAtOffset(sheet.GetOffset(index));
    }
    const int32_t number = BuiltinNumber(name, kPropertyNameKindBuiltinMatrix, kBuiltinMatrixParamCount);
    if (number >= 0)
    {
        source = {kShaderValueBuiltin, number};
        return builtins.GetMatrixParam(number);
    }
    source = ShaderValueSource();
    // A missing matrix becomes all zeros, not identity.
    Matrix4x4f zero;
    for (float& element : zero.m_Data)
        element = 0.0f;
    return zero;
}

// Returns a pointer to the sheet's or the built-ins' own entry, not a copy, so it should be used
// before either changes. Null means that neither has the name; PrepareTextureBinding accepts that.
const BuiltinTextureParamValue* DefaultGetTextureEnv(const ShaderPropertySheet& sheet,
                                                     const BuiltinShaderParamValues& builtins,
                                                     FastPropertyName name, ShaderValueSource& source)
{
    const int32_t index = sheet.FindIndex(kShaderPropTexture, name);
    if (index >= 0)
    {
        source = {kShaderValueFromSheet, index};
        return &sheet.GetTexEnvAtOffset(sheet.GetOffset(index));
    }
    const int32_t number = BuiltinNumber(name, kPropertyNameKindBuiltinTexture, kBuiltinTextureParamCount);
    if (number >= 0)
    {
        source = {kShaderValueBuiltin, number};
        return &builtins.GetTextureParam(number);
    }
    source = ShaderValueSource();
    return nullptr;
}

// Buffers have no built-in fallback: a name missing from the sheet gives 0.
int32_t DefaultGetComputeBuffer(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues&,
                                FastPropertyName name, ShaderValueSource& source)
{
    const int32_t index = sheet.FindIndex(kShaderPropBuffer, name);
    if (index >= 0)
    {
        source = {kShaderValueFromSheet, index};
        return static_cast<int32_t>(sheet.GetBufferAtOffset(sheet.GetOffset(index)));
    }
    source = ShaderValueSource();
    return 0;
}

const ShaderValueLookups kDefaultLookups = {DefaultGetFloat, DefaultGetVector, DefaultGetMatrix, DefaultGetTextureEnv,
                                            DefaultGetComputeBuffer};
// The table PrepareValues reads its values through. It is process-wide and replaced as a whole, so
// a change affects every layout.
ShaderValueLookups g_Lookups = kDefaultLookups;

// Appends raw bytes to a parameter buffer.
void Append(dynamic_array<uint8_t>& buffer, const void* data, size_t size)
{
    // Growing the buffer may move its storage, so the write address is taken after the resize. For
    // the same reason callers keep offsets into the buffer rather than pointers, and the data must
    // not lie inside the buffer itself.
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + size);
    std::memcpy(buffer.data() + at, data, size);
}

void AppendInt(dynamic_array<uint8_t>& buffer, int32_t value)
{
    Append(buffer, &value, sizeof(value));
}

void AppendScalar(dynamic_array<uint8_t>& buffer, float value)
{
    // A scalar fills a block of four floats: 0.5 is stored as 0.5, 0, 0, 0. A reader can therefore
    // step over it by a fixed 16 bytes.
    const float block[4] = {value, 0.0f, 0.0f, 0.0f};
    Append(buffer, block, sizeof(block));
}

bool IsPatchedSource(int32_t kind)
{
    // Only values from these three sources get a patch record; whatever else a look-up reports is
    // written once and left alone.
    return kind == kShaderValueFromSheet || kind == kShaderValueBuiltin || kind == kShaderValuePerDraw;
}

bool WritesMatrix(const GpuProgramParameters::ValueParameter& param)
{
    // An array takes the matrix path even when its elements are vectors or scalars, so this test
    // must come before the one on columns.
    return param.isMatrix != 0 || param.arraySize > 1;
}

bool IsUserName(int32_t nameID)
{
    // -1 has all its kind bits set, so the mask cannot be relied on to class it and it is tested
    // by itself.
    return nameID == -1 || (static_cast<uint32_t>(nameID) & kPropertyNameKindMask) == kPropertyNameKindUser;
}

void NoteUserName(GpuProgramUserNames* userNames, int32_t nameID)
{
    if (userNames == nullptr || !IsUserName(nameID))
        return;
    // The linear search keeps each name once, in order of first appearance, even when several
    // programs add to the same list.
    if (std::find(userNames->begin(), userNames->end(), nameID) == userNames->end())
        userNames->push_back(nameID);
}

bool BySignedName(const GpuProgramParameters::ValueParameter& a, const GpuProgramParameters::ValueParameter& b)
{
    // The comparison is signed, as in the name look-up: an id with its top bit set, such as -1,
    // sorts before 5.
    return a.nameID < b.nameID;
}
} // namespace

const ShaderValueLookups& GetDefaultShaderValueLookups()
{
    return kDefaultLookups;
}

void SetShaderValueLookups(const ShaderValueLookups& lookups)
{
    // One missing entry brings back all five defaults, never a mixture, so the code that calls
    // through the table needs no null checks.
    const bool complete = lookups.getFloat != nullptr && lookups.getVector != nullptr &&
                          lookups.getMatrix != nullptr && lookups.getTextureEnv != nullptr &&
                          lookups.getComputeBuffer != nullptr;
    g_Lookups = complete ? lookups : kDefaultLookups;
}

const ShaderValueLookups& GetShaderValueLookups()
{
    return g_Lookups;
}

GfxTextureBinding PrepareTextureBinding(const BuiltinTextureParamValue* texEnv, TextureDimension dimension,
                                        int32_t unit, int32_t samplerType)
{
    GfxTextureBinding binding;
    binding.unit = unit;
    binding.samplerType = samplerType;
    binding.textureID = texEnv != nullptr ? texEnv->textureID : 0;
    // Both a missing entry and an entry with texture 0 get the default texture for the dimension
    // the shader declares, so the unit is given a texture of the matching kind.
    if (binding.textureID == 0)
        binding.textureID = GetDefaultTextureIDForDimension(dimension).m_ID;
    return binding;
}

GpuProgramPatchInfo::GpuProgramPatchInfo()
    : scalars(kMemGfxDevice), vectors(kMemGfxDevice), matrices(kMemGfxDevice), textures(kMemGfxDevice),
      buffers(kMemGfxDevice)
{
}

void GpuProgramPatchInfo::Clear()
{
    scalars.clear();
    vectors.clear();
    matrices.clear();
    textures.clear();
    buffers.clear();
}

// The layout -----------------------------------------------------------------------------------

GpuProgramParameters::GpuProgramParameters()
    : m_ValueParams(kMemShader), m_NameLookup(kMemShader), m_TextureParams(kMemShader), m_BufferParams(kMemShader),
      m_ConstantBuffers(kMemShader), m_State(kStateEmpty)
{
}

// A negative index means the global block; an index past the last constant buffer gives null, and
// AddValueParam then drops the parameter. The pointer may go stale when another constant buffer is
// added, since the vector of buffers can move.
dynamic_array<GpuProgramParameters::ValueParameter>* GpuProgramParameters::ValueListFor(int32_t constantBuffer)
{
    if (constantBuffer < 0)
        return &m_ValueParams;
    if (static_cast<size_t>(constantBuffer) >= m_ConstantBuffers.size())
        return nullptr;
    return &m_ConstantBuffers[constantBuffer].values;
}

void GpuProgramParameters::AddValueParam(const char* name, int32_t index, int32_t dataType, int32_t rows,
                                         int32_t columns, bool isMatrix, int32_t constantBuffer,
                                         GpuProgramUserNames* userNames)
{
    dynamic_array<ValueParameter>* list = ValueListFor(constantBuffer);
    if (list == nullptr)
        return;
    const int32_t nameID = GetPropertyNameID(name).index;
    ValueParameter param;
    param.nameID = nameID;
    param.index = index;
    param.arraySize = 1;
    param.dataType = dataType;
    // Rows and columns are kept in 8 bits each. A matrix flag of 0 together with one column is
    // what later marks a parameter as a scalar.
    param.rows = static_cast<uint8_t>(rows);
    param.columns = static_cast<uint8_t>(columns);
    param.isMatrix = isMatrix ? 1 : 0;
    list->push_back(param);
    // New values go at the end, out of name order, so positions and look-up entries are not valid
    // again until Finalize has run.
    m_State = kStateDirty;
    NoteUserName(userNames, nameID);
}

void GpuProgramParameters::AddVectorParam(const char* name, int32_t index, int32_t dataType, int32_t columns,
                                          int32_t constantBuffer, GpuProgramUserNames* userNames)
{
    AddValueParam(name, index, dataType, 1, columns, false, constantBuffer, userNames);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int32_t index, int32_t dataType, int32_t rows,
                                          int32_t columns, int32_t constantBuffer, GpuProgramUserNames* userNames)
{
    // A per-draw matrix names its constant buffer by name id (low 16 bits) and size
    // (high 16 bits); 0 is the global block.
    int32_t bufferInfo = 0;
    if (constantBuffer >= 0 && static_cast<size_t>(constantBuffer) < m_ConstantBuffers.size())
    {
        // A buffer with name id 5 and size 64 packs to 0x00400005.
        const ConstantBuffer& buffer = m_ConstantBuffers[constantBuffer];
        bufferInfo = static_cast<int32_t>((static_cast<uint32_t>(buffer.nameID) & 0xFFFFu) |
                                          (static_cast<uint32_t>(buffer.size) << 16));
    }
    // A name recognised as a per-draw matrix is bound in m_BuiltinMatrices and goes no further: it
    // never enters the value lists, so the Prepare methods do not write it, and it is not noted as
    // a user name.
    if (SetBuiltinInstanceMatrixBinding(m_BuiltinMatrices, name, index, rows, columns, bufferInfo))
    {
        m_State = kStateDirty;
        return;
    }
    AddValueParam(name, index, dataType, rows, columns, true, constantBuffer, userNames);
}

void GpuProgramParameters::AddTextureParam(const char* name, int32_t unit, int32_t samplerIndex,
                                           TextureDimension dimension, GpuProgramUserNames* userNames)
{
    const int32_t nameID = GetPropertyNameID(name).index;
    m_TextureParams.push_back(TextureParameter{nameID, unit, samplerIndex, dimension});
    m_State = kStateDirty;
    NoteUserName(userNames, nameID);
}

void GpuProgramParameters::AddBufferParam(const char* name, int32_t binding, GpuProgramUserNames* userNames,
                                          int32_t value1, int32_t value2)
{
    const int32_t nameID = GetPropertyNameID(name).index;
    const BufferParameter param{nameID, binding, value1, value2};
    const GfxDeviceRenderer renderer = HasGfxDevice() ? GetRealGfxDevice().GetRenderer() : kGfxRendererNull;
    // On the GL renderers the position in the list is the binding itself; elsewhere buffers are
    // simply appended and the binding is only stored. This decides what the index written by the
    // Prepare methods means.
    const bool indexedByBinding = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                                  renderer == kGfxRendererOpenGLCore;
    if (indexedByBinding)
    {
        if (binding < 0)
            return;
        // Gaps are filled with entries of -1. Adding binding 3 to an empty list makes four entries
        // and then overwrites the last; adding binding 1 afterwards replaces a filler. A second
        // buffer on the same binding replaces the first.
        while (m_BufferParams.size() <= static_cast<size_t>(binding))
            m_BufferParams.push_back(BufferParameter{-1, -1, -1, -1});
        m_BufferParams[binding] = param;
    }
    else
    {
        m_BufferParams.push_back(param);
    }
    m_State = kStateDirty;
    NoteUserName(userNames, nameID);
}

// The returned index is what the other Add methods take as constantBuffer, so a buffer has to be
// added before its parameters. Names are not compared: adding one twice makes two buffers.
int32_t GpuProgramParameters::AddConstantBuffer(const char* name, int32_t size)
{
    ConstantBuffer buffer;
    buffer.nameID = GetPropertyNameID(name).index;
    buffer.values.set_memory_label(kMemShader);
    buffer.size = size;
    m_ConstantBuffers.push_back(std::move(buffer));
    m_State = kStateDirty;
    return static_cast<int32_t>(m_ConstantBuffers.size() - 1);
}

// Sorting changes the positions of parameters, and the look-up entries store positions, so the
// lists must be sorted before any entry is made. The old entries are dropped first because they
// point at the previous order.
void GpuProgramParameters::Finalize()
{
    m_NameLookup.clear();
    std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(), BySignedName);
    for (ConstantBuffer& buffer : m_ConstantBuffers)
        std::stable_sort(buffer.values.begin(), buffer.values.end(), BySignedName);

    auto addEntries = [this](const dynamic_array<ValueParameter>& list, uint16_t bufferIndex) {
        for (size_t i = 0; i < list.size(); ++i)
        {
            // The name id takes bits 0 to 31, the buffer index bits 32 to 47 and the position bits
            // 48 to 63. Name 7 at position 2 of buffer 1 is 0x0002000100000007. The cast through
            // uint32_t keeps a negative name id from spreading its sign into the upper fields.
            const uint64_t entry = static_cast<uint64_t>(static_cast<uint32_t>(list[i].nameID)) |
                                   (static_cast<uint64_t>(bufferIndex) << 32) | (static_cast<uint64_t>(i) << 48);
            m_NameLookup.push_back(entry);
        }
    };
    // The global block goes in first under its own marker index. Since the sort below is stable, a
    // name that is also in a constant buffer keeps its global entry in front, and FindValueParam
    // returns that one.
    addEntries(m_ValueParams, kGlobalBlock);
    for (size_t b = 0; b < m_ConstantBuffers.size(); ++b)
        addEntries(m_ConstantBuffers[b].values, static_cast<uint16_t>(b));
    // Only the name is compared, as a signed number, which must agree with the binary search in
    // FindValueParam.
    std::stable_sort(m_NameLookup.begin(), m_NameLookup.end(),
                     [](uint64_t a, uint64_t b) { return LookupNameID(a) < LookupNameID(b); });
    m_State = kStateReady;
}

// Finds the first entry with this name by binary search, then follows its buffer index and
// position to the parameter; null if there is none. It is const and does not finalize, so the
// layout must already be ready. The pointer holds until parameters are next added or sorted.
const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindValueParam(int32_t nameID) const
{
    const uint64_t* found = std::lower_bound(m_NameLookup.begin(), m_NameLookup.end(), nameID,
                                             [](uint64_t entry, int32_t id) { return LookupNameID(entry) < id; });
    if (found == m_NameLookup.end() || LookupNameID(*found) != nameID)
        return nullptr;
    const uint16_t bufferIndex = LookupConstantBuffer(*found);
    const dynamic_array<ValueParameter>& list =
        bufferIndex == kGlobalBlock ? m_ValueParams : m_ConstantBuffers[bufferIndex].values;
    return &list[LookupParamIndex(*found)];
}

// The parameter buffer --------------------------------------------------------------------------

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet& properties, const BuiltinShaderParamValues& builtins,
                                         dynamic_array<uint8_t>& buffer, int32_t baseOffset,
                                         GpuProgramPatchInfo* patchInfo, bool& usedPerDrawTexture)
{
    // The indices written below are positions in the sorted lists, so the sort has to come first.
    FinalizeIfDirty();
    usedPerDrawTexture = false;
    const ShaderValueLookups& lookups = g_Lookups;
    // Offsets count from where this call starts writing, plus baseOffset, whatever the buffer
    // already holds. With 100 bytes present and a baseOffset of 32, the first value follows its
    // 4-byte index and is recorded at 36.
    const size_t start = buffer.size();
    auto offsetHere = [&]() { return static_cast<int32_t>(buffer.size() - start) + baseOffset; };
    auto patch = [&](dynamic_array<GpuProgramPatchRecord>& list, const ShaderValueSource& source, int32_t nameID,
                     int32_t offset) {
        if (patchInfo == nullptr || !IsPatchedSource(source.kind))
            return;
        // A per-draw value has no lasting index, so its record carries -1 and is identified by its
        // name.
        const int32_t index = source.kind == kShaderValuePerDraw ? -1 : source.index;
        list.push_back(GpuProgramPatchRecord{index, nameID, offset, 0, 0});
    };

    auto writeList = [&](const dynamic_array<ValueParameter>& list) {
        for (size_t i = 0; i < list.size(); ++i)
        {
            const ValueParameter& param = list[i];
            const FastPropertyName name(param.nameID);
            // Each entry is the parameter's position followed by its value. The offset is taken
            // between the two, so a patch overwrites the value and leaves the position alone.
            AppendInt(buffer, static_cast<int32_t>(i));
            const int32_t offset = offsetHere();
            ShaderValueSource source;
            if (WritesMatrix(param))
            {
                const Matrix4x4f value = lookups.getMatrix(properties, builtins, name, source);
                Append(buffer, &value, sizeof(value));
                // The check inside patch comes too late here: naming patchInfo->matrices already
                // needs a valid pointer.
                if (patchInfo != nullptr)
                    patch(patchInfo->matrices, source, param.nameID, offset);
            }
            else if (param.columns == 1)
            {
                AppendScalar(buffer, lookups.getFloat(properties, builtins, name, source));
                if (patchInfo != nullptr)
                    patch(patchInfo->scalars, source, param.nameID, offset);
            }
            else
            {
                const Vector4f value = lookups.getVector(properties, builtins, name, source);
                Append(buffer, &value, sizeof(value));
                if (patchInfo != nullptr)
                    patch(patchInfo->vectors, source, param.nameID, offset);
            }
        }
        // Each list ends with its own -1, which no position can equal. An empty list still writes
        // it, so a reader can tell which constant buffer it has reached by counting the ends.
        AppendInt(buffer, -1);
    };
    writeList(m_ValueParams);
    for (const ConstantBuffer& constantBuffer : m_ConstantBuffers)
        writeList(constantBuffer.values);

    // Textures use a count instead of an end mark, which leaves the bindings as one unbroken array
    // that SetTexturesFromParamBuffer can pass on whole. Every texture parameter is written here,
    // so the count is known beforehand.
    AppendInt(buffer, static_cast<int32_t>(m_TextureParams.size()));
    for (const TextureParameter& param : m_TextureParams)
    {
        ShaderValueSource source;
        const BuiltinTextureParamValue* texEnv =
            lookups.getTextureEnv(properties, builtins, FastPropertyName(param.nameID), source);
        // The offset marks the start of the binding, where the unit is, not the texture id inside
        // it.
        const int32_t offset = offsetHere();
        const GfxTextureBinding binding = PrepareTextureBinding(texEnv, param.dimension, param.unit, param.samplerIndex);
        Append(buffer, &binding, sizeof(binding));
        // Reported even when no patch records are wanted.
        if (source.kind == kShaderValuePerDraw)
            usedPerDrawTexture = true;
        if (patchInfo != nullptr && IsPatchedSource(source.kind))
        {
            // A sheet texture keeps its index and name. A per-draw one gets index -1 and is known
            // by name. For a built-in, the name is replaced by its number with all kind bits set,
            // so the record no longer holds the shader's own name id.
            GpuProgramPatchRecord record{source.index, param.nameID, offset, param.unit, param.samplerIndex};
            if (source.kind == kShaderValuePerDraw)
                record.sourceIndex = -1;
            else if (source.kind == kShaderValueBuiltin)
                record.nameID = static_cast<int32_t>(static_cast<uint32_t>(source.index) | kPropertyNameKindMask);
            patchInfo->textures.push_back(record);
        }
    }

    // The fillers of a GL layout are written too, so the entries run through the list without
    // gaps.
    for (size_t j = 0; j < m_BufferParams.size(); ++j)
    {
        const BufferParameter& param = m_BufferParams[j];
        AppendInt(buffer, static_cast<int32_t>(j));
        const int32_t offset = offsetHere();
        ShaderValueSource source;
        AppendInt(buffer, lookups.getComputeBuffer(properties, builtins, FastPropertyName(param.nameID), source));
        if (patchInfo != nullptr)
            patch(patchInfo->buffers, source, param.nameID, offset);
    }
    AppendInt(buffer, -1);
}

// Writes an overlay: a parameter the sheet lacks is left out altogether, with neither position nor
// value, so the buffer says nothing about it. It reads the sheet directly, without the look-up
// table, built-ins or patch records.
void GpuProgramParameters::PrepareValuesFromSheet(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer)
{
    FinalizeIfDirty();
    auto writeList = [&](const dynamic_array<ValueParameter>& list) {
        for (size_t i = 0; i < list.size(); ++i)
        {
            const ValueParameter& param = list[i];
            const FastPropertyName name(param.nameID);
            if (WritesMatrix(param))
            {
                // The search comes before the position is appended, because a position without its
                // value would shift everything a reader takes after it.
                const int32_t offset = sheet.FindMatrix(name);
                if (offset < 0)
                    continue;
                AppendInt(buffer, static_cast<int32_t>(i));
                const Matrix4x4f value = sheet.GetMatrixAtOffset(offset);
                Append(buffer, &value, sizeof(value));
            }
            else if (param.columns == 1)
            {
                const int32_t offset = sheet.FindFloat(name);
                if (offset < 0)
                    continue;
                AppendInt(buffer, static_cast<int32_t>(i));
                AppendScalar(buffer, sheet.GetFloatAtOffset(offset));
            }
            else
            {
                const int32_t offset = sheet.FindVector(name);
                if (offset < 0)
                    continue;
                AppendInt(buffer, static_cast<int32_t>(i));
                const Vector4f value = sheet.GetVectorAtOffset(offset);
                Append(buffer, &value, sizeof(value));
            }
        }
        AppendInt(buffer, -1);
    };
    writeList(m_ValueParams);
    for (const ConstantBuffer& constantBuffer : m_ConstantBuffers)
        writeList(constantBuffer.values);

    // How many textures pass the tests is known only after the loop, so a zero holds the place and
    // is overwritten later. Its place is kept as an offset because the appends may move the
    // buffer.
    const size_t countAt = buffer.size();
    AppendInt(buffer, 0);
    int32_t textureCount = 0;
    for (const TextureParameter& param : m_TextureParams)
    {
        const int32_t offset = sheet.FindTexture(FastPropertyName(param.nameID));
        if (offset < 0)
            continue;
        const TexEnv& texEnv = sheet.GetTexEnvAtOffset(offset);
        // No default texture is put in here: an entry without a texture, or of another dimension
        // than the shader declares, is skipped. A parameter declared as kTexDimAny takes every
        // dimension.
        if (texEnv.textureID == 0 || (texEnv.textureDimension != param.dimension && param.dimension != kTexDimAny))
            continue;
        const GfxTextureBinding binding{param.unit, param.samplerIndex, texEnv.textureID};
        Append(buffer, &binding, sizeof(binding));
        ++textureCount;
    }
    std::memcpy(buffer.data() + countAt, &textureCount, sizeof(textureCount));

    for (size_t j = 0; j < m_BufferParams.size(); ++j)
    {
        const int32_t offset = sheet.FindBuffer(FastPropertyName(m_BufferParams[j].nameID));
        if (offset < 0)
            continue;
        AppendInt(buffer, static_cast<int32_t>(j));
        AppendInt(buffer, static_cast<int32_t>(sheet.GetBufferAtOffset(offset)));
    }
    AppendInt(buffer, -1);
}

// Binds the texture section of a prepared buffer and returns the address just after it, where the
// compute buffer entries begin. Two textures take 4 + 2 * 12 = 28 bytes. A count of 0 makes no
// device call and moves past the count alone.
const uint8_t* SetTexturesFromParamBuffer(const uint8_t* section, GfxDevice& device, ShaderType shaderType)
{
    int32_t count = 0;
    std::memcpy(&count, section, sizeof(count));
    section += sizeof(count);
    if (count <= 0)
        return section;
    // The bindings are read in place, so the section must be aligned for 32-bit integers and stay
    // alive during the call.
    device.SetTextures(shaderType, count, reinterpret_cast<const GfxTextureBinding*>(section));
    return section + static_cast<size_t>(count) * sizeof(GfxTextureBinding);
}

// Source text -----------------------------------------------------------------------------------

std::string ExtractDefineBlock(const char* defineName, const std::string& source, std::string* remainder)
{
    // Joins the bodies of all blocks opened by this directive, without their #ifdef and #endif,
    // and gives the text outside them to the remainder. The match is textual: exactly one space
    // must stand between #ifdef and the name.
    const std::string directive = std::string("#ifdef ") + (defineName != nullptr ? defineName : "");
    std::string result;
    std::string rest;
    size_t copiedUpTo = 0; // start of the source text not yet given to the remainder
    size_t searchFrom = 0;
    while (true)
    {
        const size_t match = source.find(directive, searchFrom);
        if (match == std::string::npos)
            break;
        const size_t afterName = match + directive.size();
        // "#ifdef VERTEXLIGHT" is not a block of VERTEX.
        const char next = afterName < source.size() ? source[afterName] : '\0';
        // Only white space may follow the name; a name at the very end of the source is refused as
        // well. A refused match moves the search on but not copiedUpTo, so its text still reaches
        // the remainder.
        if (!(next == ' ' || (next >= '\t' && next <= '\r')))
        {
            searchFrom = afterName;
            continue;
        }
        size_t pos = afterName;
        // Depth counts the open conditionals. "#if" also matches #ifdef and #ifndef, so in "#ifdef
        // VERTEX", "#if A", "#endif", "#endif" the depth goes 1, 2, 1, 0 and the second #endif
        // closes the block. An #else is not treated specially and stays in the body.
        int depth = 1;
        size_t blockEnd = std::string::npos;
        while (true)
        {
            const size_t endif = source.find("#endif", pos);
            if (endif == std::string::npos)
                break;
            const size_t nestedIf = source.find("#if", pos);
            if (nestedIf != std::string::npos && nestedIf < endif)
            {
                ++depth;
                pos = nestedIf + 3;
                continue;
            }
            if (--depth == 0)
            {
                blockEnd = endif;
                break;
            }
            pos = endif + 6;
        }
        // A block that is never closed ends the whole search; its text, directive included, goes
        // to the remainder.
        if (blockEnd == std::string::npos)
            break;
        // The body starts right after the name, so it keeps the line break that ended the
        // directive.
        result.append(source, afterName, blockEnd - afterName);
        rest.append(source, copiedUpTo, match - copiedUpTo);
        // Skip the "#endif" and the one character after it.
        copiedUpTo = std::min(source.size(), blockEnd + 7);
        searchFrom = copiedUpTo;
    }
    if (remainder != nullptr)
    {
        // The tail after the last block is added here; with no block found this is the entire
        // source. The remainder is assigned only once the source has been read, so both may be the
        // same string.
        rest.append(source, copiedUpTo, std::string::npos);
        *remainder = rest;
    }
    return result;
}

// A name counts as an array if it ends in "[0]" or has more than one element. "lights[0]" of size
// 1 is one and sets the flag; "lights" of size 4 is one without it. At least four characters are
// required, so a bare "[0]" does not match. The length is given, so the name need not be
// terminated there.
bool IsArrayUniform(const char* name, size_t length, int32_t arraySize, bool& endsWithIndexZero)
{
    endsWithIndexZero = name != nullptr && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    return endsWithIndexZero || arraySize > 1;
}
