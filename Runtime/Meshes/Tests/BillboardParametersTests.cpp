// Billboard vectors and keyword per camera, the shadow-view scope that restores them,
// and the start-up names, keyword and vertex format.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Meshes/BillboardParameters.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
class BillboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitPropertyNameTable();
        InitShaderKeywords();
        InitBillboardParameters();
        keyword = GetBillboardFaceCameraPosKeyword();
        ASSERT_GE(keyword, 0);
    }
    // The name table stays for the process, as in the player: the names registered by
    // static initialisers are interned only when the table is first built.
    void TearDown() override
    {
        CleanupBillboardParameters();
        CleanupShaderKeywords();
    }

    // World to camera of a camera at the origin whose z axis (forward) is given.
    static Matrix4x4f ViewLookingAlong(const Vector3f& forward, const Vector3f& right)
    {
        const Vector3f up = Cross(forward, right);
        Matrix4x4f view;
        view.SetIdentity();
        for (int c = 0; c < 3; ++c)
        {
            view.Get(0, c) = right[c];
            view.Get(1, c) = up[c];
            view.Get(2, c) = forward[c];
        }
        return view;
    }

    static void ExpectVector(const Vector4f& actual, const Vector4f& expected)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
    }

    ShaderKeywordSet keywords;
    BuiltinShaderParamValues builtins;
    int32_t keyword = -1;
};

TEST_F(BillboardTest, TangentNormalAndAnglePerView)
{
    struct Case
    {
        const char* what;
        Matrix4x4f view;
        Vector3f tangent;
        Vector3f normal;
        float angle;
    };
    Matrix4x4f identity;
    identity.SetIdentity();
    const float halfPi = 1.5707964f;
    const Case cases[] = {
        {"identity", identity, {-1, 0, 0}, {0, 0, 1}, halfPi},
        // z axis along -z: tangent +x, angle 3 pi / 2 after wrapping.
        {"along -z", ViewLookingAlong({0, 0, -1}, {-1, 0, 0}), {1, 0, 0}, {0, 0, -1}, 3.0f * halfPi},
        {"along +x", ViewLookingAlong({1, 0, 0}, {0, 0, -1}), {0, 0, 1}, {1, 0, 0}, 0.0f},
        // Looking straight up: the camera's x axis (scaled by 2 here) is taken unnormalised.
        {"straight up", ViewLookingAlong({0, 1, 0}, {2, 0, 0}), {2, 0, 0}, {0, 0, -1}, 3.0f * halfPi},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Vector3f tangent;
        Vector3f normal;
        const float angle = CalculateBillboardProperties(c.view, tangent, normal);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(tangent[i], c.tangent[i], 1e-5f);
            EXPECT_NEAR(normal[i], c.normal[i], 1e-5f);
        }
        EXPECT_NEAR(angle, c.angle, 1e-5f);
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, 6.2831855f);
    }
}

TEST_F(BillboardTest, ParametersLandInTheBuiltinVectorsAndTheKeyword)
{
    EXPECT_STREQ("talvo_BillboardNormal", GetBuiltinVectorParamName(kShaderVecBillboardNormal));
    EXPECT_STREQ("talvo_BillboardTangent", GetBuiltinVectorParamName(kShaderVecBillboardTangent));
    EXPECT_STREQ("talvo_BillboardCameraParams", GetBuiltinVectorParamName(kShaderVecBillboardCameraParams));

    Matrix4x4f identity;
    identity.SetIdentity();
    const float angle = SetBillboardParameters(keywords, builtins, true, identity, Vector3f(1, 2, 3));
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    ExpectVector(builtins.GetVectorParam(kShaderVecBillboardTangent), Vector4f(-1, 0, 0, 0));
    ExpectVector(builtins.GetVectorParam(kShaderVecBillboardNormal), Vector4f(0, 0, 1, 0));
    ExpectVector(builtins.GetVectorParam(kShaderVecBillboardCameraParams), Vector4f(1, 2, 3, angle));
    // Facing the view plane clears the keyword again.
    SetBillboardParameters(keywords, builtins, false, identity, Vector3f(1, 2, 3));
    EXPECT_FALSE(keywords.IsEnabled(keyword));
}

TEST_F(BillboardTest, AScopeRestoresOnlyWhatItChanged)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    SetBillboardParameters(keywords, builtins, true, identity, Vector3f(5, 6, 7));
    const BuiltinShaderParamValues camera = builtins;
    {
        BillboardParamsScope scope(keywords, builtins);
        scope.Set(false, ViewLookingAlong({1, 0, 0}, {0, 0, -1}), Vector3f(-1, -1, -1));
        EXPECT_FALSE(keywords.IsEnabled(keyword));
        ExpectVector(builtins.GetVectorParam(kShaderVecBillboardTangent), Vector4f(0, 0, 1, 0));
    }
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    for (int32_t v : {kShaderVecBillboardTangent, kShaderVecBillboardNormal, kShaderVecBillboardCameraParams})
        ExpectVector(builtins.GetVectorParam(v), camera.GetVectorParam(v));

    // A scope never set writes nothing back, even when the values changed meanwhile.
    {
        BillboardParamsScope scope(keywords, builtins);
        keywords.Disable(keyword);
        builtins.SetVectorParam(kShaderVecBillboardTangent, Vector4f(9, 9, 9, 9));
    }
    EXPECT_FALSE(keywords.IsEnabled(keyword));
    ExpectVector(builtins.GetVectorParam(kShaderVecBillboardTangent), Vector4f(9, 9, 9, 9));
}

TEST_F(BillboardTest, StartUpNamesKeywordAndVertexFormat)
{
    const BillboardPropertyNames& names = GetBillboardPropertyNames();
    // The first three are the device's built-in vectors; the others user names.
    auto builtinVector = [](int32_t number)
    { return static_cast<int32_t>(kPropertyNameKindBuiltinVector | static_cast<uint32_t>(number)); };
    EXPECT_EQ(names.tangent.index, builtinVector(kShaderVecBillboardTangent));
    EXPECT_EQ(names.normal.index, builtinVector(kShaderVecBillboardNormal));
    EXPECT_EQ(names.cameraParams.index, builtinVector(kShaderVecBillboardCameraParams));
    EXPECT_STREQ("talvo_BillboardInfo", FastPropertyName::GetName(names.info));
    EXPECT_STREQ("talvo_BillboardSize", FastPropertyName::GetName(names.size));
    EXPECT_STREQ("talvo_BillboardImageTexCoords0", FastPropertyName::GetName(names.imageTexCoords[0]));
    EXPECT_STREQ("talvo_BillboardImageTexCoords15", FastPropertyName::GetName(names.imageTexCoords[15]));
    EXPECT_FALSE(names.info.IsBuiltin());

    EXPECT_EQ(keyword, GetShaderKeywordIndex("BILLBOARD_FACE_CAMERA_POS"));
    EXPECT_EQ(36u, GetBillboardVertexStride());
    MeshVertexFormat* format = GetBillboardVertexFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(0x19u, format->GetAvailableChannels());
}
} // namespace
