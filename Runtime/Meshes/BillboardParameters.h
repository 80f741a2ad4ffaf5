#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"

class BuiltinShaderParamValues;
class MeshVertexFormat;
struct ShaderKeywordSet;

// Camera-facing quads (distant tree impostors and the like) turn in their vertex shader
// by three built-in vectors that each camera, and each shadow view, sets here.

// "talvo_BillboardTangent", "talvo_BillboardNormal", "talvo_BillboardCameraParams",
// "talvo_BillboardInfo", "talvo_BillboardSize" and "talvo_BillboardImageTexCoords0" to 15,
// interned with the module's static data.
struct BillboardPropertyNames
{
    FastPropertyName tangent;
    FastPropertyName normal;
    FastPropertyName cameraParams;
    FastPropertyName info;
    FastPropertyName size;
    FastPropertyName imageTexCoords[16];
};
const BillboardPropertyNames& GetBillboardPropertyNames();

// The start-up pair (registry order 1, after the keyword registry and the vertex-format
// manager): takes the keyword index and makes the vertex format.
void InitBillboardParameters(void* userData = nullptr);
void CleanupBillboardParameters(void* userData = nullptr);

// The index of "BILLBOARD_FACE_CAMERA_POS" (taken at start-up, order 1; -1 before).
int32_t GetBillboardFaceCameraPosKeyword();
// Position, texture coordinates 0 and 1 (widened to 4 floats) interleaved: stride 36.
// Made at start-up (order 1); null before.
MeshVertexFormat* GetBillboardVertexFormat();
uint32_t GetBillboardVertexStride();

// The tangent and normal of billboards seen through viewMatrix (world to camera), both
// horizontal so billboards stay upright; returns the angle about the vertical axis in
// [0, 2 pi). A camera looking straight up or down takes its x axis as the tangent.
float CalculateBillboardProperties(const Matrix4x4f& viewMatrix, Vector3f& tangent, Vector3f& normal);

// Sets the face-camera-position keyword and the three built-in billboard vectors of a
// camera; returns the angle.
float SetBillboardParameters(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins,
                             bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition);

// Sets the billboard values for a shadow view and, when it ends, puts back what was there
// before (only if Set was called).
class BillboardParamsScope
{
public:
    BillboardParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins);
    ~BillboardParamsScope();
    BillboardParamsScope(const BillboardParamsScope&) = delete;
    BillboardParamsScope& operator=(const BillboardParamsScope&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition);

private:
    ShaderKeywordSet* m_Keywords;
    BuiltinShaderParamValues* m_Builtins;
    Vector4f m_Tangent;
    Vector4f m_Normal;
    Vector4f m_CameraParams;
    bool m_FaceCameraPosition;
    bool m_Changed = false;
};
