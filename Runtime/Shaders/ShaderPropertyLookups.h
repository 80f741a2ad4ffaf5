#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/TexEnv.h"
#include "Runtime/Shaders/FastPropertyName.h"

class ShaderPropertySheet;
class BuiltinShaderParamValues;

// Where a looked-up value came from: the high word says which store, the low word where
// in it (a byte offset in a sheet's values, or the built-in number).
enum ShaderPropertySourceKind : uint32_t
{
    kPropertySourceMaterial = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNoName = 3,
    kPropertySourceNotFound = 4,
};
inline uint64_t MakePropertySource(uint32_t kind, uint32_t where)
{
    return (static_cast<uint64_t>(kind) << 32) | where;
}
inline uint32_t GetPropertySourceKind(uint64_t source)
{
    return static_cast<uint32_t>(source >> 32);
}

// The value of a property: the material's sheet first, then the global sheet; built-in
// names read the graphics device's built-in values. Either sheet may be null. A name
// nothing holds reads 0 (floats), a shared zero vector or a shared identity matrix.
float GetFloatProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* globals, FastPropertyName name,
                       uint64_t& source);
const Vector4f* GetVectorProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* globals,
                                  FastPropertyName name, uint64_t& source);
const Matrix4x4f* GetMatrixProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* globals,
                                    FastPropertyName name, uint64_t& source);
// The first non-zero buffer handle; buffers have no built-ins.
const uint32_t* GetBufferProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* globals,
                                  FastPropertyName name, uint64_t& source);
// A texture of the required dimension (kTexDimAny takes any); the default texture
// environment of that dimension when nothing fits.
const BuiltinTextureParamValue* GetTextureProperty(const ShaderPropertySheet* material,
                                                   const ShaderPropertySheet* globals, FastPropertyName name,
                                                   int32_t requiredDimension, uint64_t& source);

// The same, reading the built-ins given (the parameter writer's) instead of the device's.
float GetFloatPropertyIn(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* globals, FastPropertyName name, uint64_t& source);
const Vector4f* GetVectorPropertyIn(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                                    const ShaderPropertySheet* globals, FastPropertyName name, uint64_t& source);
const Matrix4x4f* GetMatrixPropertyIn(const BuiltinShaderParamValues& builtins, const ShaderPropertySheet* material,
                                      const ShaderPropertySheet* globals, FastPropertyName name, uint64_t& source);
const BuiltinTextureParamValue* GetTexturePropertyIn(const BuiltinShaderParamValues& builtins,
                                                     const ShaderPropertySheet* material,
                                                     const ShaderPropertySheet* globals, FastPropertyName name,
                                                     int32_t requiredDimension, uint64_t& source);

// The binding of an environment's texture on a unit; the default texture of the
// environment's dimension when it has none.
GfxTextureBinding PrepareTexEnvBinding(const BuiltinTextureParamValue& texEnv, int32_t unit, int32_t samplerType);
// The environment a parsed texture default stands for: no texture yet, the parsed
// dimension and the interned name of the default texture.
TexEnv MakeDefaultTexEnv(TextureDimension dimension, const char* defaultTextureName);

struct ShaderValueLookups;

// The global sheet the parameter writer's lookups read after the sheet it is given, set
// while a pass writes its parameter values (the writer takes one sheet).
class ShaderGlobalSheetScope
{
public:
    explicit ShaderGlobalSheetScope(const ShaderPropertySheet* globals);
    ~ShaderGlobalSheetScope();
    ShaderGlobalSheetScope(const ShaderGlobalSheetScope&) = delete;
    ShaderGlobalSheetScope& operator=(const ShaderGlobalSheetScope&) = delete;

private:
    const ShaderPropertySheet* m_Previous;
};
const ShaderPropertySheet* GetCurrentGlobalSheet();
// The parameter writer's lookups over the ones above (installed by the player).
const ShaderValueLookups& GetShaderLanguageValueLookups();
