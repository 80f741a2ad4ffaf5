/*
 * Checks the camera's matrix helpers by loading matrices into a recording device, reading them
 * back and sending known points through them. The expected values are worked out by hand for
 * orthographic, pixel and half-texel cases, and by a second calculation for the frustum planes.
 * The graphics caps and the builtin parameter name tables are process-wide, so tests that change
 * them must put them back. The save and restore test depends on scope: leaving a block runs the
 * saver's destructor, and the comparisons come after it.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
class DeviceMatrixUtilitiesTest : public ::testing::Test
{
protected:
    // The half-texel test switches a flag in the global caps; resetting here keeps it from leaking
    // into later tests, even when an assertion ends a test early.
    void TearDown() override { ResetGraphicsCaps(); }

    static Vector3f ClipOf(const Matrix4x4f& projection, const Vector3f& p)
    {
        // The divide by w turns homogeneous clip coordinates into the -1 to 1 range the tests
        // compare against. The point must not project to w = 0.
        const Vector4f clip = projection.MultiplyVector4(Vector4f(p, 1.0f));
        return Vector3f(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
    }

    RecordingGfxDevice device;
};
} // namespace

TEST_F(DeviceMatrixUtilitiesTest, UnitOrthoMapsTheUnitSquare)
{
    LoadUnitOrthoMatrix(0, device, -1.0f, 100.0f);
    const Matrix4x4f& projection = device.GetProjectionMatrix();
    const Vector3f low = ClipOf(projection, Vector3f(0, 0, 0));
    const Vector3f high = ClipOf(projection, Vector3f(1, 1, 0));
    EXPECT_FLOAT_EQ(-1.0f, low.x);
    EXPECT_FLOAT_EQ(-1.0f, low.y);
    EXPECT_FLOAT_EQ(1.0f, high.x);
    EXPECT_FLOAT_EQ(1.0f, high.y);
    // The view has to be identity as well, otherwise unit-square coordinates would be moved before
    // they reach the projection.
    EXPECT_EQ(Matrix4x4f::identity, device.GetViewMatrix());
}

TEST_F(DeviceMatrixUtilitiesTest, HalfTexelOffsetFollowsTheCapsAndViewport)
{
    GetGraphicsCaps().usesHalfTexelOffset = 1;
    device.SetViewport(RectInt(0, 0, 200, 100));
    LoadUnitOrthoMatrix(0, device, -1.0f, 100.0f);
    // In a 200 by 100 viewport half a texel is 0.0025 of the width and 0.005 of the height.
    // Without the correction x = 0.0025 maps to 2 * 0.0025 - 1 = -0.995; the shift of -1/200
    // brings it to -1. In y the shift is -1/100.
    Vector3f low = ClipOf(device.GetProjectionMatrix(), Vector3f(0.5f / 200.0f, 0.5f / 100.0f, 0));
    EXPECT_NEAR(-1.0f, low.x, 1e-6f);
    EXPECT_NEAR(-1.0f, low.y, 1e-6f);
    // Bit 0 of the flags turns the correction off.
    LoadUnitOrthoMatrix(1, device, -1.0f, 100.0f);
    low = ClipOf(device.GetProjectionMatrix(), Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(-1.0f, low.x);
    // A viewport without width gives no horizontal shift.
    device.SetViewport(RectInt(0, 0, 0, 100));
    LoadUnitOrthoMatrix(0, device, -1.0f, 100.0f);
    // The axes are handled separately: x = 0 lands on -1 unshifted, while y still needs its 0.005
    // to get there.
    low = ClipOf(device.GetProjectionMatrix(), Vector3f(0, 0.5f / 100.0f, 0));
    EXPECT_FLOAT_EQ(-1.0f, low.x);
    EXPECT_NEAR(-1.0f, low.y, 1e-6f);

    // The pixel matrix: half a pixel in x.
    Matrix4x4f pixel;
    CalcPixelOrthoMatrix(Rectf(0, 0, 200, 100), pixel);
    // ApplyHalfTexelOffset edits its matrix in place, so each case starts from a fresh copy of the
    // unshifted one.
    Matrix4x4f shifted = pixel;
    ApplyHalfTexelOffset(false, shifted, false);
    // Element 0 scales x and element 12 translates it, so moving by half a pixel adds -0.5 times
    // the scale to the translation. Elements 5 and 13 do the same for y.
    EXPECT_FLOAT_EQ(pixel[12] - 0.5f * pixel[0], shifted[12]);
    EXPECT_FLOAT_EQ(pixel[13] - 0.5f * pixel[5], shifted[13]);
    shifted = pixel;
    ApplyHalfTexelOffset(true, shifted, false);
    // A first argument of true reverses the sign of the y shift.
    EXPECT_FLOAT_EQ(pixel[13] + 0.5f * pixel[5], shifted[13]);
    GetGraphicsCaps().usesHalfTexelOffset = 0;
    shifted = pixel;
    ApplyHalfTexelOffset(false, shifted, false);
    // With the cap off the matrix must come back exactly equal, not just close.
    EXPECT_EQ(pixel, shifted);
}

TEST_F(DeviceMatrixUtilitiesTest, PixelMatrixAndViewportFromRect)
{
    LoadPixelMatrix(Rectf(10, 20, 100, 50), device, true, false);
    // The rect starts at (10, 20) and is 100 by 50, so its far corner is (110, 70), which must
    // reach the clip corner (1, 1).
    const Vector3f corner = ClipOf(device.GetProjectionMatrix(), Vector3f(110, 70, 0));
    EXPECT_FLOAT_EQ(1.0f, corner.x);
    EXPECT_FLOAT_EQ(1.0f, corner.y);
    SetViewportFromRect(device, Rectf(10.5f, 0.4f, 99.6f, 100.2f));
    // The edges are rounded, not the size. In x, 10.5 becomes 11 and 10.5 + 99.6 = 110.1 becomes
    // 110, giving a width of 99; in y, 0.4 becomes 0 and 100.6 becomes 101, giving a height of
    // 101.
    EXPECT_EQ(RectInt(11, 0, 99, 101), device.GetViewport());
}

TEST_F(DeviceMatrixUtilitiesTest, PlanesOfTheIdentityAreTheUnitCube)
{
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(Matrix4x4f::identity, planes);
    // Normals point inwards, so a point is inside when normal · p + distance is not negative: the
    // first plane is x + 1 >= 0, the second 1 - x >= 0. The order here is the order of the plane
    // indices.
    const Plane expected[kFrustumPlaneCount] = {Plane(1, 0, 0, 1), Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1),
                                                Plane(0, -1, 0, 1), Plane(0, 0, 1, 1),  Plane(0, 0, -1, 1)};
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        EXPECT_EQ(expected[i].normal, planes[i].normal) << i;
        EXPECT_EQ(expected[i].distance, planes[i].distance) << i;
    }
}

TEST_F(DeviceMatrixUtilitiesTest, SavedMatricesComeBackWithTheirPlanes)
{
    int clipPlanes = -1;
    // The tables are the process's: built here only when no earlier test built them, and
    // then left as they were found.
    const bool tablesWereBuilt = AreBuiltinParamNameTablesInitialized();
    InitBuiltinParamNameTables();
    ASSERT_TRUE(FindBuiltinVectorParam("talvo_CameraWorldClipPlanes0", clipPlanes));
    EXPECT_EQ(kShaderVecCameraWorldClipPlanes0, clipPlanes);

    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    {
        // The state is captured while the three camera matrices are set; the block then overwrites
        // world, view and projection, so a matrix that was not restored would show.
        DeviceMVPMatricesState saved(device);
        LoadUnitOrthoMatrix(0, device, -1.0f, 100.0f);
        device.SetWorldMatrix(Matrix4x4f::identity);
    }
    EXPECT_EQ(world, device.GetWorldMatrix());
    EXPECT_EQ(view, device.GetViewMatrix());
    EXPECT_EQ(projection, device.GetProjectionMatrix());
    Matrix4x4f viewProjection;
    // The stored planes are compared with ones built from the device's own form of the projection,
    // not from the matrix that was passed in.
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), view, viewProjection);
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(viewProjection, planes);
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        // The planes occupy consecutive vector parameters, with the normal in xyz and the distance
        // in w.
        const Vector4f stored = device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0 + i);
        EXPECT_EQ(planes[i].normal, Vector3f(stored.x, stored.y, stored.z)) << i;
        EXPECT_EQ(planes[i].distance, stored.w) << i;
    }
    // The near plane of the restored camera faces down -z from z = -0.3 in view space.
    EXPECT_GT(planes[kFrustumPlaneNear].GetDistanceToPoint(Vector3f(0, 0, 4)), 0.0f);
    // The view moves z by -5, so world z = 4 is at -1 in view space, beyond the near plane, and
    // world z = 5 is at 0, in front of it.
    EXPECT_LT(planes[kFrustumPlaneNear].GetDistanceToPoint(Vector3f(0, 0, 5)), 0.0f);

    {
        // This saver is tried on view and projection alone; the world matrix is not changed in the
        // block.
        DeviceViewProjectionMatricesState savedViewProjection(device);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetProjectionMatrix(Matrix4x4f::identity);
    }
    EXPECT_EQ(view, device.GetViewMatrix());
    EXPECT_EQ(projection, device.GetProjectionMatrix());
    if (!tablesWereBuilt)
        CleanupBuiltinParamNameTables();
}
