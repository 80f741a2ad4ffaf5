/*
 * Works out the upright tangent, normal and angle that turn billboards towards a camera, and
 * writes them with the facing keyword into the shader state. The property names are interned
 * during static initialisation; the keyword index and the vertex format follow in a start-up
 * callback and are reset by its clean-up counterpart. SetBillboardParameters is the one path that
 * writes new values, and BillboardParamsScope wraps it to restore the earlier ones. While the
 * keyword index is -1 the keyword steps are skipped, but the vectors are still written.
 */
#include "Runtime/Meshes/BillboardParameters.h"

#include <cmath>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
// Must stay above s_NameRegistration: statics in one source file are initialised in order of
// definition, and that object's constructor writes into this one.
BillboardPropertyNames g_Names;

// Interned with the static data: before the name table exists these wait in its queue,
// so the names passed must be literals.
struct BillboardNameRegistration
{
    BillboardNameRegistration()
    {
        // Spelled out in full because a name formatted into a local buffer would be gone by the
        // time the queue is read.
        static const char* const kImageTexCoords[16] = {
            "talvo_BillboardImageTexCoords0",  "talvo_BillboardImageTexCoords1",  "talvo_BillboardImageTexCoords2",
            "talvo_BillboardImageTexCoords3",  "talvo_BillboardImageTexCoords4",  "talvo_BillboardImageTexCoords5",
            "talvo_BillboardImageTexCoords6",  "talvo_BillboardImageTexCoords7",  "talvo_BillboardImageTexCoords8",
            "talvo_BillboardImageTexCoords9",  "talvo_BillboardImageTexCoords10", "talvo_BillboardImageTexCoords11",
            "talvo_BillboardImageTexCoords12", "talvo_BillboardImageTexCoords13", "talvo_BillboardImageTexCoords14",
            "talvo_BillboardImageTexCoords15"};
        FastPropertyName::Init(g_Names.tangent, "talvo_BillboardTangent");
        FastPropertyName::Init(g_Names.normal, "talvo_BillboardNormal");
        FastPropertyName::Init(g_Names.cameraParams, "talvo_BillboardCameraParams");
        FastPropertyName::Init(g_Names.info, "talvo_BillboardInfo");
        FastPropertyName::Init(g_Names.size, "talvo_BillboardSize");
        for (int i = 0; i < 16; ++i)
            FastPropertyName::Init(g_Names.imageTexCoords[i], kImageTexCoords[i]);
    }
};
BillboardNameRegistration s_NameRegistration;

int32_t g_FaceCameraPosKeyword = -1;
MeshVertexFormat* g_VertexFormat = nullptr;
uint32_t g_VertexStride = 0;

constexpr uint32_t kBillboardChannels =
    kVertexChannelMaskPosition | kVertexChannelMaskTexCoord0 | kVertexChannelMaskTexCoord1; // 0x19

} // namespace

void InitBillboardParameters(void*)
{
    g_FaceCameraPosKeyword = GetShaderKeywordIndex("BILLBOARD_FACE_CAMERA_POS");
    ChannelFormats formats = kDefaultChannelFormats;
    // Widened in a local copy, so the shared defaults stay as they are. It has to happen before
    // the layout is computed: 3 + 2 + 4 floats give the stride of 36 bytes.
    formats[kVertexChannelTexCoord1].dimension = 4;
    ChannelInfo layout[kVertexChannelCount];
    g_VertexStride = CalculateInterleavedChannelLayout(kBillboardChannels, formats, layout);
    g_VertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
}

void CleanupBillboardParameters(void*)
{
    // The format belongs to the manager, which goes with the registry's own clean-up.
    g_VertexFormat = nullptr;
    g_VertexStride = 0;
    g_FaceCameraPosKeyword = -1;
}

namespace
{
InitCleanupRegistration s_BillboardRegistration(&InitBillboardParameters, &CleanupBillboardParameters, 1);
} // namespace

const BillboardPropertyNames& GetBillboardPropertyNames()
{
    return g_Names;
}

int32_t GetBillboardFaceCameraPosKeyword()
{
    return g_FaceCameraPosKeyword;
}

MeshVertexFormat* GetBillboardVertexFormat()
{
    return g_VertexFormat;
}

uint32_t GetBillboardVertexStride()
{
    return g_VertexStride;
}

// For an identity view matrix the forward row is (0, 0, 1), which gives tangent (-1, 0, 0), normal
// (0, 0, 1) and an angle of pi / 2.
float CalculateBillboardProperties(const Matrix4x4f& viewMatrix, Vector3f& tangent, Vector3f& normal)
{
    // The camera's z axis in world space is the view matrix's third row.
    const Vector4f forward = viewMatrix.GetRow(2);
    // The camera's pitch drops out, since forward.y is not used; only the heading shapes the
    // tangent.
    const Vector3f cross(-forward.z, 0.0f, forward.x); // forward x up
    const float lengthSquared = cross.x * cross.x + cross.z * cross.z;
    // The limit is on the squared length, so it stands for a horizontal part of 0.001. Below that
    // the heading is mostly rounding noise, and dividing would magnify it.
    if (lengthSquared > 1e-6f)
    {
        tangent = cross / std::sqrt(lengthSquared);
    }
    else
    {
        // Looking straight up or down: the camera's x axis, as it is.
        const Vector4f right = viewMatrix.GetRow(0);
        tangent = Vector3f(right.x, right.y, right.z);
    }
    // up x tangent, normalised. A vertical fallback tangent has no horizontal normal: keep
    // it zero rather than divide by zero.
    const Vector3f n(tangent.z, 0.0f, -tangent.x);
    // A tangent from the first branch already has length 1 here; the fallback one may have a
    // vertical part, which leaves n shorter.
    const float nLength = std::sqrt(n.x * n.x + n.z * n.z);
    normal = nLength > 0.0f ? n / nLength : Vector3f(0.0f, 0.0f, 0.0f);
    float angle = std::atan2(-tangent.x, tangent.z);
    // atan2 returns -pi to pi, so the lower half is moved up a full turn: tangent (1, 0, 0) gives
    // -pi / 2, which becomes about 4.712.
    if (angle < 0.0f)
        angle += 6.2831855f;
    return angle;
}

float SetBillboardParameters(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins,
                             bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition)
{
    const int32_t keyword = g_FaceCameraPosKeyword;
    if (keyword >= 0)
    {
        // Switched off explicitly as well, or the choice made for an earlier camera would carry
        // over.
        if (faceCameraPosition)
            keywords.Enable(keyword);
        else
            keywords.Disable(keyword);
    }
    Vector3f tangent;
    Vector3f normal;
    const float angle = CalculateBillboardProperties(viewMatrix, tangent, normal);
    builtins.SetVectorParam(kShaderVecBillboardTangent, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    builtins.SetVectorParam(kShaderVecBillboardNormal, Vector4f(normal.x, normal.y, normal.z, 0.0f));
    // The angle travels in w beside the camera position.
    builtins.SetVectorParam(kShaderVecBillboardCameraParams,
                            Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle));
    return angle;
}

// The snapshot is taken here and not in Set, so repeated Set calls still return to the state
// before the scope. Only pointers to the two targets are kept; both must outlive the scope.
BillboardParamsScope::BillboardParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins)
    : m_Keywords(&keywords)
    , m_Builtins(&builtins)
    , m_Tangent(builtins.GetVectorParam(kShaderVecBillboardTangent))
    , m_Normal(builtins.GetVectorParam(kShaderVecBillboardNormal))
    , m_CameraParams(builtins.GetVectorParam(kShaderVecBillboardCameraParams))
    , m_FaceCameraPosition(g_FaceCameraPosKeyword >= 0 && keywords.IsEnabled(g_FaceCameraPosKeyword))
{
}

BillboardParamsScope::~BillboardParamsScope()
{
    // Without a Set call, anything others wrote during the scope is left alone.
    if (!m_Changed)
        return;
    if (g_FaceCameraPosKeyword >= 0)
    {
        if (m_FaceCameraPosition)
            m_Keywords->Enable(g_FaceCameraPosKeyword);
        else
            m_Keywords->Disable(g_FaceCameraPosKeyword);
    }
    m_Builtins->SetVectorParam(kShaderVecBillboardTangent, m_Tangent);
    m_Builtins->SetVectorParam(kShaderVecBillboardNormal, m_Normal);
    m_Builtins->SetVectorParam(kShaderVecBillboardCameraParams, m_CameraParams);
}

void BillboardParamsScope::Set(bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition)
{
    SetBillboardParameters(*m_Keywords, *m_Builtins, faceCameraPosition, viewMatrix, cameraPosition);
    // Arms the destructor; the angle returned by the call above is not needed here.
    m_Changed = true;
}
