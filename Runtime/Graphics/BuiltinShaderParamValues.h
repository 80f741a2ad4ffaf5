#pragma once

#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

// Indices into the device's built-in value block that the device itself writes. The
// names of every index are in Runtime/Shaders/BuiltinShaderParamNames.h.
enum BuiltinVectorParam : int32_t
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38,
    kShaderVecLODFade = 60,
    kShaderVecBillboardNormal = 115,
    kShaderVecBillboardTangent = 116,
    kShaderVecBillboardCameraParams = 117,
};

enum BuiltinMatrixParam : int32_t
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
};

// The value of one built-in texture parameter: its texture, the texture's dimension,
// the dimension the parameter requires (kTexDimAny accepts all) and the property name of
// a default texture (-1 none).
struct BuiltinTextureParamValue
{
    int32_t textureID;
    int32_t textureDimension;
    int32_t requiredDimension;
    int32_t defaultTextureName;
};

// The values of every built-in shader parameter. The first field of every device; a
// device hands the whole block to another with CopyBuiltinParamValues, and the threaded
// command stream copies it as bytes.
class BuiltinShaderParamValues
{
public:
    // Every value zero except the light positions, which start at (1, 0, 0, 0); every
    // texture slot {0, none, any, no default}.
    BuiltinShaderParamValues();

    const Vector4f& GetVectorParam(int32_t index) const { return m_Vectors[index]; }
    void SetVectorParam(int32_t index, const Vector4f& value) { m_Vectors[index] = value; }
    const Matrix4x4f& GetMatrixParam(int32_t index) const { return m_Matrices[index]; }
    Matrix4x4f& GetWritableMatrixParam(int32_t index) { return m_Matrices[index]; }
    void SetMatrixParam(int32_t index, const Matrix4x4f& value) { m_Matrices[index] = value; }
    const BuiltinTextureParamValue& GetTextureParam(int32_t index) const { return m_Textures[index]; }
    BuiltinTextureParamValue& GetWritableTextureParam(int32_t index) { return m_Textures[index]; }

private:
    Vector4f m_Vectors[kBuiltinVectorParamCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixParamCount];
    BuiltinTextureParamValue m_Textures[kBuiltinTextureParamCount];
};
static_assert(sizeof(BuiltinShaderParamValues) == 3360, "the threaded command stream copies this block");
static_assert(std::is_trivially_copyable_v<BuiltinShaderParamValues>, "the block is copied as bytes");

// Where a program wants one per-draw object matrix: location (or byte offset; -1 not
// used), rows, columns and its constant buffer (name id in the low 16 bits, size in the
// high 16 bits; 0 = the global block).
struct BuiltinMatrixParamBinding
{
    int32_t location = -1;
    int16_t rows = 0;
    int16_t columns = 0;
    int32_t constantBuffer = 0;
};
static_assert(sizeof(BuiltinMatrixParamBinding) == 12, "one binding record is 12 bytes");

struct BuiltinMatrixParamBindings
{
    BuiltinMatrixParamBinding bindings[kBuiltinInstanceMatrixParamCount];
};

// Records where a program wants the per-draw matrix of that name (exact name of the
// device's per-draw matrix list) and answers true; any other name changes nothing and
// answers false, and the caller binds it as an ordinary value parameter.
bool SetBuiltinInstanceMatrixBinding(BuiltinMatrixParamBindings& bindings, const char* name, int32_t location,
                                     int32_t rows, int32_t columns, int32_t bufferInfo);
