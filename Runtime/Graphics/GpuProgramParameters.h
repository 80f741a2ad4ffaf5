#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/TexEnv.h"
#include "Runtime/Shaders/FastPropertyName.h"

class GfxDevice;
class ShaderPropertySheet;

// Where a looked-up value came from. Kinds 1, 2 and 4 can change between a recording and
// its replay, so the parameter writer notes where it put them (GpuProgramPatchInfo).
enum ShaderValueSourceKind : int32_t
{
    kShaderValueNotFound = 0,  // the zero (or default texture) the lookup answers
    kShaderValueFromSheet = 1, // the property sheet; index = the property's index
    kShaderValueBuiltin = 2,   // the device's built-in block; index = the built-in number
    kShaderValueConstant = 3,
    kShaderValuePerDraw = 4,   // set for each draw; index -1
};

struct ShaderValueSource
{
    int32_t kind = kShaderValueNotFound;
    int32_t index = -1;
};

// The property look-ups the parameter writer reads values through: a name's value from a
// sheet or the device's built-in block, with its source. The shader language installs
// its own (SetShaderValueLookups); the default one below reads the sheet first, then the
// built-in block, and answers zero (kind 0) for anything else.
struct ShaderValueLookups
{
    float (*getFloat)(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                      FastPropertyName name, ShaderValueSource& source);
    Vector4f (*getVector)(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                          FastPropertyName name, ShaderValueSource& source);
    Matrix4x4f (*getMatrix)(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                            FastPropertyName name, ShaderValueSource& source);
    // A texture environment; null when the name has none (the writer then binds the
    // default texture of the parameter's dimension).
    const BuiltinTextureParamValue* (*getTextureEnv)(const ShaderPropertySheet& sheet,
                                                     const BuiltinShaderParamValues& builtins,
                                                     FastPropertyName name, ShaderValueSource& source);
    int32_t (*getComputeBuffer)(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                                FastPropertyName name, ShaderValueSource& source);
};
const ShaderValueLookups& GetDefaultShaderValueLookups();
// A table with a null entry puts the default one back.
void SetShaderValueLookups(const ShaderValueLookups& lookups);
const ShaderValueLookups& GetShaderValueLookups();

// The binding of one texture: the texture environment's texture, or the default texture
// of its dimension when none is set.
GfxTextureBinding PrepareTextureBinding(const BuiltinTextureParamValue* texEnv, TextureDimension dimension,
                                        int32_t unit, int32_t samplerType);

// One place of a written parameter buffer whose value a replay rewrites: {source index
// (-1 for per-draw values), name, byte offset of the value plus the base offset, and for
// textures the unit and sampler index}.
struct GpuProgramPatchRecord
{
    int32_t sourceIndex;
    int32_t nameID;
    int32_t offset;
    int32_t extra0;
    int32_t extra1;
};

struct GpuProgramPatchInfo
{
    dynamic_array<GpuProgramPatchRecord> scalars;
    dynamic_array<GpuProgramPatchRecord> vectors;
    dynamic_array<GpuProgramPatchRecord> matrices;
    dynamic_array<GpuProgramPatchRecord> textures;
    dynamic_array<GpuProgramPatchRecord> buffers;

    GpuProgramPatchInfo();
    void Clear();
};

// The names a program reads that are ordinary shader properties (not built-ins).
typedef dynamic_array<int32_t> GpuProgramUserNames;

// The parameter layout of one program: which named values, textures and buffers it reads
// and where. Back ends fill it while reflecting a compiled program; draws walk it against
// a property sheet to write one flat parameter buffer (PrepareValues) that the back end
// uploads.
class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameID;
        int32_t index;     // uniform location, or byte offset in its constant buffer
        int32_t arraySize;
        int32_t dataType;  // 0 float
        uint8_t rows;
        uint8_t columns;
        uint8_t isMatrix;
    };
    struct TextureParameter
    {
        int32_t nameID;
        int32_t unit;
        int32_t samplerIndex; // -1 on OpenGL ES
        TextureDimension dimension;
    };
    struct BufferParameter
    {
        int32_t nameID;
        int32_t binding;
        int32_t value1;
        int32_t value2;
    };
    struct ConstantBuffer
    {
        int32_t nameID = -1;
        dynamic_array<ValueParameter> values;
        int32_t size = 0;
    };
    enum State : uint8_t
    {
        kStateEmpty = 0,
        kStateDirty = 1,
        kStateReady = 2,
    };
    // Constant-buffer index of a lookup entry of the global list.
    static constexpr uint16_t kGlobalBlock = 0xFFFF;

    GpuProgramParameters();

    // Each Add marks the layout dirty. constantBuffer -1 is the global list; others index
    // the constant buffers (an index that does not exist adds nothing).
    void AddVectorParam(const char* name, int32_t index, int32_t dataType, int32_t columns, int32_t constantBuffer,
                        GpuProgramUserNames* userNames);
    // A built-in object matrix only records where the program wants it.
    void AddMatrixParam(const char* name, int32_t index, int32_t dataType, int32_t rows, int32_t columns,
                        int32_t constantBuffer, GpuProgramUserNames* userNames);
    void AddTextureParam(const char* name, int32_t unit, int32_t samplerIndex, TextureDimension dimension,
                         GpuProgramUserNames* userNames);
    // On an OpenGL ES renderer the list is indexed by binding (gaps are {-1, -1, -1, -1});
    // elsewhere entries are appended. A negative binding adds nothing there.
    void AddBufferParam(const char* name, int32_t binding, GpuProgramUserNames* userNames, int32_t value1,
                        int32_t value2);
    // Answers the new buffer's index for the Add operations.
    int32_t AddConstantBuffer(const char* name, int32_t size);

    // Sorts every value list and the lookup by name id (as signed int32).
    void Finalize();
    void FinalizeIfDirty()
    {
        if (m_State == kStateDirty)
            Finalize();
    }
    State GetState() const { return m_State; }
    bool IsReady() const { return m_State == kStateReady; }

    // Appends the parameter buffer for these properties (finalizing first when dirty):
    // per value list (the global one, then each constant buffer) {index, value} pairs
    // ended by -1, the texture count and bindings, then {index, buffer id} pairs ended by
    // -1. Offsets in patch records are relative to the start of what this call writes,
    // plus baseOffset.
    void PrepareValues(const ShaderPropertySheet& properties, const BuiltinShaderParamValues& builtins,
                       dynamic_array<uint8_t>& buffer, int32_t baseOffset, GpuProgramPatchInfo* patchInfo,
                       bool& usedPerDrawTexture);
    // The same layout with only what the sheet itself holds; textures only when the
    // sheet has a texture of the parameter's dimension (or the parameter takes any).
    void PrepareValuesFromSheet(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer);

    const dynamic_array<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const dynamic_array<uint64_t>& GetNameLookup() const { return m_NameLookup; }
    const dynamic_array<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const dynamic_array<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const BuiltinMatrixParamBindings& GetBuiltinMatrixBindings() const { return m_BuiltinMatrices; }
    // The value parameter of a name (after Finalize), or null.
    const ValueParameter* FindValueParam(int32_t nameID) const;

    static int32_t LookupNameID(uint64_t entry) { return static_cast<int32_t>(entry & 0xFFFFFFFFu); }
    static uint16_t LookupConstantBuffer(uint64_t entry) { return static_cast<uint16_t>(entry >> 32); }
    static uint16_t LookupParamIndex(uint64_t entry) { return static_cast<uint16_t>(entry >> 48); }

private:
    dynamic_array<ValueParameter>* ValueListFor(int32_t constantBuffer);
    void AddValueParam(const char* name, int32_t index, int32_t dataType, int32_t rows, int32_t columns,
                       bool isMatrix, int32_t constantBuffer, GpuProgramUserNames* userNames);

    dynamic_array<ValueParameter> m_ValueParams;
    dynamic_array<uint64_t> m_NameLookup;
    dynamic_array<TextureParameter> m_TextureParams;
    dynamic_array<BufferParameter> m_BufferParams;
    dynamic_array<ConstantBuffer> m_ConstantBuffers;
    BuiltinMatrixParamBindings m_BuiltinMatrices;
    State m_State;
};

// Reads the texture section of a parameter buffer (count, then 12-byte bindings) and
// binds the textures on the device when there are any. Answers the byte after the section.
const uint8_t* SetTexturesFromParamBuffer(const uint8_t* section, GfxDevice& device, ShaderType shaderType);

// The text of every "#ifdef <defineName>" block of source (nested blocks included),
// concatenated; remainder, when given, gets the source without those blocks.
std::string ExtractDefineBlock(const char* defineName, const std::string& source, std::string* remainder);

// Whether a uniform is an array: its name ends with "[0]" (names of 4 characters or more)
// or its array size is above 1.
bool IsArrayUniform(const char* name, size_t length, int32_t arraySize, bool& endsWithIndexZero);
