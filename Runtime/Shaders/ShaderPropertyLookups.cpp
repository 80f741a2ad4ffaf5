/*
 * Resolves a shader property name to a float, vector, matrix, buffer handle or texture, and
 * reports in a packed 64-bit source where the value came from. A lookup tries the material sheet
 * before the global sheet and ends in a shared fallback value, so the pointer-returning ones have
 * something to point at even on a miss. The In variants take the built-in values as an argument,
 * and the shorter forms pass the device's. The Writer functions adapt these lookups to the
 * parameter writer, which hands over a single sheet: the global one reaches them through a
 * thread-local pointer that ShaderGlobalSheetScope must set beforehand.
 */
#include "Runtime/Shaders/ShaderPropertyLookups.h"

#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"

namespace
{
// Fallbacks are handed out by address, so they need static lifetime. A caller can't tell a miss
// from a stored zero by the value and has to look at the source.
const Vector4f kZeroVector(0.0f, 0.0f, 0.0f, 0.0f);
const uint32_t kZeroBuffer = 0;

const Matrix4x4f& IdentityMatrix()
{
    // Built on first use, so a lookup made during static initialisation of another file still gets
    // a finished matrix. The language makes this initialisation thread-safe.
    static const Matrix4x4f s_Identity = []
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        return identity;
    }();
    return s_Identity;
}

// Without a device the built-ins read as a fresh block: zeros and empty texture slots.
const BuiltinShaderParamValues& Builtins()
{
    if (HasGfxDevice())
        return GetGfxDevice().GetBuiltinParamValues();
    // Static because the lookups return pointers into the block they are given, and those must
    // outlive the call.
    static const BuiltinShaderParamValues s_Empty;
    return s_Empty;
}

// Names -1 and built-ins are answered before the sheets are asked.
bool AnswerSpecialName(FastPropertyName name, uint64_t& source)
{
    // Handles -1 only; callers test for built-ins themselves afterwards, so -1 is never split into
    // a kind and number. On false, source is left untouched.
    if (name.index == -1)
    {
        source = MakePropertySource(kPropertySourceNoName, 0);
        return true;
    }
    return false;
}

bool DimensionFits(int32_t dimension, int32_t required)
{
    return required == kTexDimAny || dimension == required;
}

// A texture slot that holds a texture of the required dimension.
bool TextureFits(const BuiltinTextureParamValue& slot, int32_t required)
{
    // Texture ID 0 means the slot is empty, so it fails even when any dimension is accepted.
    return slot.textureID != 0 && DimensionFits(slot.textureDimension, required);
}

const BuiltinTextureParamValue* BuiltinTextureSlot(const BuiltinShaderParamValues& builtins, int32_t number)
{
    // Null for a number outside the table, which callers treat like an empty slot and carry on
    // searching.
    if (number < 0 || number >= kBuiltinTextureParamCount)
        return nullptr;
    return &builtins.GetTextureParam(number);
}

// A sheet's texture environment for the name, or the built-in default texture it names.
const BuiltinTextureParamValue* TextureFromSheet(const BuiltinShaderParamValues& builtins,
                                                 const ShaderPropertySheet* sheet, FastPropertyName name,
                                                 int32_t required, uint32_t sheetKind, uint64_t& source)
{
    // A null return leaves source unwritten, so the caller can try the next sheet. A missing sheet
    // and a missing name are handled alike.
    if (sheet == nullptr)
        return nullptr;
    const int32_t offset = sheet->FindTexture(name);
    if (offset < 0)
        return nullptr;
    const TexEnv& env = sheet->GetTexEnvAtOffset(offset);
    if (TextureFits(env, required))
    {
        source = MakePropertySource(sheetKind, static_cast<uint32_t>(offset));
        return &env;
    }
    // Reached when the sheet has the name but its texture is empty or of the wrong dimension. The
    // default name counts only if it is a built-in texture; other names are not looked up further.
    const FastPropertyName defaultName(env.defaultTextureName);
    if (defaultName.IsBuiltin() && defaultName.GetKind() == kPropertyNameKindBuiltinTexture)
    {
        const BuiltinTextureParamValue* slot = BuiltinTextureSlot(builtins, defaultName.GetNumber());
        if (slot != nullptr && TextureFits(*slot, required))
        {
            // The value now lives in the built-in table, so the source carries the built-in kind
            // and number instead of the sheet's kind and offset.
            source = MakePropertySource(kPropertySourceBuiltin, static_cast<uint32_t>(defaultName.GetNumber()));
            return slot;
        }
    }
    return nullptr;
}
} // namespace

float GetFloatPropertyIn(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material, const ShaderPropertySheet* globals, FastPropertyName name,
                       uint64_t& source)
{
    // On a hit the source is already set to the no-name kind, and 0 is the answer.
    if (AnswerSpecialName(name, source))
        return 0.0f;
    if (name.IsBuiltin())
    {
        // Set before the kind is tested: a built-in name of another kind, such as a matrix, still
        // reports a built-in source although the value is 0. The sheets are not asked for built-in
        // names.
        source = MakePropertySource(kPropertySourceBuiltin, static_cast<uint32_t>(name.GetNumber()));
        if (name.GetKind() != kPropertyNameKindBuiltinVector || name.GetNumber() >= kBuiltinVectorParamCount)
            return 0.0f;
        // Built-in floats have no table of their own; they are the x component of a built-in
        // vector.
        return builtins.GetVectorParam(name.GetNumber()).x;
    }
    if (material != nullptr)
    {
        // Presence decides, not value: a material float of 0 still hides a global one. FindIndex
        // gives a position in the sheet, which GetOffset turns into the byte offset kept in the
        // source. Offset 16 gives 0x0000000000000010 here and 0x0000000100000010 from the global
        // sheet.
        const int32_t index = material->FindIndex(kShaderPropFloat, name);
        if (index >= 0)
        {
            source = MakePropertySource(kPropertySourceMaterial, static_cast<uint32_t>(material->GetOffset(index)));
            return material->GetFloatAtOffset(material->GetOffset(index));
        }
    }
    if (globals != nullptr)
    {
        const int32_t index = globals->FindIndex(kShaderPropFloat, name);
        if (index >= 0)
        {
            source = MakePropertySource(kPropertySourceGlobal, static_cast<uint32_t>(globals->GetOffset(index)));
            return globals->GetFloatAtOffset(globals->GetOffset(index));
        }
    }
    source = MakePropertySource(kPropertySourceNotFound, 0);
    return 0.0f;
}

namespace
{
// Vectors and matrices are read in place: the sheet's values are 4-byte aligned floats.
template <class T>
const T* ValueInSheet(const ShaderPropertySheet* sheet, ShaderPropertyKind kind, FastPropertyName name,
                      uint32_t sheetKind, uint64_t& source)
{
    // T has to match the kind, since the stored bytes are read as T without conversion. Source is
    // written only on a hit, which lets callers chain sheets. The result points into the sheet and
    // is good only while its values stay where they are.
    if (sheet == nullptr)
        return nullptr;
    const int32_t offset = sheet->Find(kind, name);
    if (offset < 0)
        return nullptr;
    source = MakePropertySource(sheetKind, static_cast<uint32_t>(offset));
    return sheet->GetValueAtOffset<T>(offset);
}
} // namespace

// Never returns null, which WriterVector relies on when it dereferences the result directly. The
// order is the same as for floats: no name, built-in, material, global, zero.
const Vector4f* GetVectorPropertyIn(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material, const ShaderPropertySheet* globals,
                                  FastPropertyName name, uint64_t& source)
{
    if (AnswerSpecialName(name, source))
        return &kZeroVector;
    if (name.IsBuiltin())
    {
        source = MakePropertySource(kPropertySourceBuiltin, static_cast<uint32_t>(name.GetNumber()));
        if (name.GetKind() != kPropertyNameKindBuiltinVector || name.GetNumber() >= kBuiltinVectorParamCount)
            return &kZeroVector;
        return &builtins.GetVectorParam(name.GetNumber());
    }
    if (const Vector4f* value = ValueInSheet<Vector4f>(material, kShaderPropVector, name, kPropertySourceMaterial, source))
        return value;
    if (const Vector4f* value = ValueInSheet<Vector4f>(globals, kShaderPropVector, name, kPropertySourceGlobal, source))
        return value;
    source = MakePropertySource(kPropertySourceNotFound, 0);
    return &kZeroVector;
}

// Follows the vector lookup, but misses and built-in names of the wrong kind give identity instead
// of zero, so a transform by an unset matrix leaves its input unchanged.
const Matrix4x4f* GetMatrixPropertyIn(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material, const ShaderPropertySheet* globals,
                                    FastPropertyName name, uint64_t& source)
{
    if (AnswerSpecialName(name, source))
        return &IdentityMatrix();
    if (name.IsBuiltin())
    {
        source = MakePropertySource(kPropertySourceBuiltin, static_cast<uint32_t>(name.GetNumber()));
        if (name.GetKind() != kPropertyNameKindBuiltinMatrix || name.GetNumber() >= kBuiltinMatrixParamCount)
            return &IdentityMatrix();
        return &builtins.GetMatrixParam(name.GetNumber());
    }
    if (const Matrix4x4f* value =
            ValueInSheet<Matrix4x4f>(material, kShaderPropMatrix, name, kPropertySourceMaterial, source))
        return value;
    if (const Matrix4x4f* value = ValueInSheet<Matrix4x4f>(globals, kShaderPropMatrix, name, kPropertySourceGlobal, source))
        return value;
    source = MakePropertySource(kPropertySourceNotFound, 0);
    return &IdentityMatrix();
}

const uint32_t* GetBufferProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* globals,
                                  FastPropertyName name, uint64_t& source)
{
    if (AnswerSpecialName(name, source))
        return &kZeroBuffer;
    // Same order in both arrays, so kinds[i] always describes sheets[i]. Built-in names get no
    // special handling here and are searched for in the sheets like others.
    const ShaderPropertySheet* sheets[2] = {material, globals};
    const uint32_t kinds[2] = {kPropertySourceMaterial, kPropertySourceGlobal};
    for (int i = 0; i < 2; ++i)
    {
        uint64_t found = 0;
        const uint32_t* value = ValueInSheet<uint32_t>(sheets[i], kShaderPropBuffer, name, kinds[i], found);
        // Unlike the other values, a zero handle does not end the search. With 0 in the material
        // and 7 in the global sheet, the result points at the 7 and the source is global. The
        // local found keeps a rejected hit out of the caller's source.
        if (value != nullptr && *value != 0)
        {
            source = found;
            return value;
        }
    }
    source = MakePropertySource(kPropertySourceNotFound, 0);
    return &kZeroBuffer;
}

const BuiltinTextureParamValue* GetTexturePropertyIn(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                                                   const ShaderPropertySheet* globals, FastPropertyName name,
                                                   int32_t requiredDimension, uint64_t& source)
{
    // A built-in texture that is empty or of the wrong dimension falls through to the sheets,
    // whereas built-in floats, vectors and matrices stop at their fallback. The -1 test comes
    // first so that the kind of a missing name is never read.
    if (name.index != -1 && name.IsBuiltin() && name.GetKind() == kPropertyNameKindBuiltinTexture)
    {
        const BuiltinTextureParamValue* slot = BuiltinTextureSlot(builtins, name.GetNumber());
        if (slot != nullptr && TextureFits(*slot, requiredDimension))
        {
            source = MakePropertySource(kPropertySourceBuiltin, static_cast<uint32_t>(name.GetNumber()));
            return slot;
        }
    }
    if (name.index != -1)
    {
        // A material entry with no fitting texture does not hide the global one. Its built-in
        // default is tried first, though, so a fitting default on the material wins over a real
        // texture in the global sheet.
        if (const BuiltinTextureParamValue* env =
                TextureFromSheet(builtins, material, name, requiredDimension, kPropertySourceMaterial, source))
            return env;
        if (const BuiltinTextureParamValue* env =
                TextureFromSheet(builtins, globals, name, requiredDimension, kPropertySourceGlobal, source))
            return env;
    }
    source = MakePropertySource(name.index == -1 ? kPropertySourceNoName : kPropertySourceNotFound, 0);
    return GetDefaultTexEnvForDimension(requiredDimension);
}

GfxTextureBinding PrepareTexEnvBinding(const BuiltinTextureParamValue& texEnv, int32_t unit, int32_t samplerType)
{
    // The dimension is taken from the environment itself, so a substituted default texture has the
    // shape the environment declares.
    return PrepareTextureBinding(&texEnv, static_cast<TextureDimension>(texEnv.textureDimension), unit, samplerType);
}

TexEnv MakeDefaultTexEnv(TextureDimension dimension, const char* defaultTextureName)
{
    TexEnv env;
    // ID 0 makes TextureFits reject the environment, which sends TextureFromSheet on to the
    // default name until a real texture is assigned.
    env.textureID = 0;
    env.textureDimension = dimension;
    env.defaultTextureName = GetPropertyNameID(defaultTextureName).index;
    return env;
}

float GetFloatProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* globals, FastPropertyName name,
                       uint64_t& source)
{
    return GetFloatPropertyIn(Builtins(), material, globals, name, source);
}

const Vector4f* GetVectorProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* globals,
                                  FastPropertyName name, uint64_t& source)
{
    return GetVectorPropertyIn(Builtins(), material, globals, name, source);
}

const Matrix4x4f* GetMatrixProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* globals,
                                    FastPropertyName name, uint64_t& source)
{
    return GetMatrixPropertyIn(Builtins(), material, globals, name, source);
}

const BuiltinTextureParamValue* GetTextureProperty(const ShaderPropertySheet* material,
                                                   const ShaderPropertySheet* globals, FastPropertyName name,
                                                   int32_t requiredDimension, uint64_t& source)
{
    return GetTexturePropertyIn(Builtins(), material, globals, name, requiredDimension, source);
}

// The parameter writer's lookups ------------------------------------------------------------

namespace
{
// One pointer per thread, so threads writing parameters at the same time don't see each other's
// globals. While it is null, the writer's lookups search only the sheet they are given.
thread_local const ShaderPropertySheet* t_GlobalSheet = nullptr;

// The writer's source kinds: a sheet value (by index in the sheet it was given), a
// built-in, or nothing. A global value is reported as not found: the writer's replay
// patches only what it can find again in the sheet it was given.
ShaderValueSource ToWriterSource(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, FastPropertyName name,
                                 uint64_t source)
{
    ShaderValueSource result;
    switch (GetPropertySourceKind(source))
    {
        case kPropertySourceMaterial:
            result.kind = kShaderValueFromSheet;
            // The source holds a byte offset but the writer wants an index, so the name is
            // searched for again in the same sheet.
            result.index = sheet.FindIndex(kind, name);
            break;
        case kPropertySourceBuiltin:
            result.kind = kShaderValueBuiltin;
            // The low word is the built-in number: 0x0000000200000005 splits into kind 2,
            // built-in, and index 5.
            result.index = static_cast<int32_t>(source & 0xFFFFFFFFu);
            break;
        // Global, no-name and not-found sources leave the result as it was constructed.
        default:
            break;
    }
    return result;
}

float WriterFloat(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins, FastPropertyName name,
                  ShaderValueSource& source)
{
    uint64_t found = 0;
    const float value = GetFloatPropertyIn(builtins, &sheet, t_GlobalSheet, name, found);
    source = ToWriterSource(sheet, kShaderPropFloat, name, found);
    return value;
}

Vector4f WriterVector(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                      FastPropertyName name, ShaderValueSource& source)
{
    uint64_t found = 0;
    // Copied out, so the writer's value doesn't depend on the sheet's or the built-ins' storage.
    const Vector4f value = *GetVectorPropertyIn(builtins, &sheet, t_GlobalSheet, name, found);
    source = ToWriterSource(sheet, kShaderPropVector, name, found);
    return value;
}

Matrix4x4f WriterMatrix(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                        FastPropertyName name, ShaderValueSource& source)
{
    uint64_t found = 0;
    const Matrix4x4f value = *GetMatrixPropertyIn(builtins, &sheet, t_GlobalSheet, name, found);
    source = ToWriterSource(sheet, kShaderPropMatrix, name, found);
    return value;
}

// Returns null for source kinds 3 and 4, a test that relies on those being the last two in the
// enum. A global texture, kind 1, is still returned even though its writer source says not found.
const BuiltinTextureParamValue* WriterTexture(const ShaderPropertySheet& sheet,
                                              const BuiltinShaderParamValues& builtins, FastPropertyName name,
                                              ShaderValueSource& source)
{
    uint64_t found = 0;
    // The writer's call passes no dimension, so any non-empty texture is accepted, whatever its
    // shape.
    const BuiltinTextureParamValue* value = GetTexturePropertyIn(builtins, &sheet, t_GlobalSheet, name, kTexDimAny, found);
    source = ToWriterSource(sheet, kShaderPropTexture, name, found);
    // Not found: the writer binds the default texture of the parameter's own dimension.
    return GetPropertySourceKind(found) >= kPropertySourceNoName ? nullptr : value;
}

int32_t WriterBuffer(const ShaderPropertySheet& sheet, const BuiltinShaderParamValues&, FastPropertyName name,
                     ShaderValueSource& source)
{
    uint64_t found = 0;
    // The lookup never returns null, so a missing buffer reads as handle 0.
    const uint32_t value = *GetBufferProperty(&sheet, t_GlobalSheet, name, found);
    source = ToWriterSource(sheet, kShaderPropBuffer, name, found);
    return static_cast<int32_t>(value);
}

// The order must follow the members of ShaderValueLookups.
const ShaderValueLookups kWriterLookups = {&WriterFloat, &WriterVector, &WriterMatrix, &WriterTexture, &WriterBuffer};
} // namespace

// The old pointer is saved before the body replaces it, so scopes can nest: the inner sheet
// applies until its scope ends, then the outer one returns. The sheet is not owned and must
// outlive the scope.
ShaderGlobalSheetScope::ShaderGlobalSheetScope(const ShaderPropertySheet* globals) : m_Previous(t_GlobalSheet)
{
    t_GlobalSheet = globals;
}

ShaderGlobalSheetScope::~ShaderGlobalSheetScope()
{
    // Scopes must end in reverse order and on the thread that opened them, because this writes
    // back that thread's saved pointer.
    t_GlobalSheet = m_Previous;
}

// Null when no scope is open on the calling thread.
const ShaderPropertySheet* GetCurrentGlobalSheet()
{
    return t_GlobalSheet;
}

// The table is a constant with static lifetime, so the reference may be kept.
const ShaderValueLookups& GetShaderLanguageValueLookups()
{
    return kWriterLookups;
}
