/*
 * Gives the built-in parameter block its starting values and records where a program wants its
 * per-draw matrices.
 */
#include "Runtime/Graphics/BuiltinShaderParamValues.h"

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    for (Vector4f& v : m_Vectors)
        v = Vector4f();
    for (Matrix4x4f& m : m_Matrices)
        m.SetZero();
    // Overwrites vectors 8 to 15 and so has to follow the zero fill above.
    for (int32_t i = 0; i < 8; ++i)
        m_Vectors[kShaderVecLightPosition0 + i] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    for (BuiltinTextureParamValue& t : m_Textures)
        t = BuiltinTextureParamValue{0, kTexDimNone, kTexDimAny, -1};
}

bool SetBuiltinInstanceMatrixBinding(BuiltinMatrixParamBindings& bindings, const char* name, int32_t location,
                                     int32_t rows, int32_t columns, int32_t bufferInfo)
{
    // The number is checked against the table size before it is used as an index, and nothing is
    // written until every check has passed.
    int number = -1;
    if (name == nullptr || !FindBuiltinInstanceMatrixParam(name, number) || number < 0 ||
        number >= kBuiltinInstanceMatrixParamCount)
        return false;
    BuiltinMatrixParamBinding& binding = bindings.bindings[number];
    binding.location = location;
    binding.rows = static_cast<int16_t>(rows);
    binding.columns = static_cast<int16_t>(columns);
    binding.constantBuffer = bufferInfo;
    return true;
}
