#include "Runtime/Graphics/BuiltinShaderParamValues.h"

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    for (Vector4f& v : m_Vectors)
        v = Vector4f();
    for (Matrix4x4f& m : m_Matrices)
        m.SetZero();
    for (int32_t i = 0; i < 8; ++i)
        m_Vectors[kShaderVecLightPosition0 + i] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    for (BuiltinTextureParamValue& t : m_Textures)
        t = BuiltinTextureParamValue{0, kTexDimNone, kTexDimAny, -1};
}
