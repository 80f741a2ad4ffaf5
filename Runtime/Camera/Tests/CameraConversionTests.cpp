/*
 * Checks how a Camera maps points between screen, viewport, camera and world space, and which
 * projection, near and far values it reports. Each test makes its own camera through the shared
 * fixture, changes settings or the simulated screen size, and compares results with values worked
 * out by hand. The expected numbers rest on the fixture's 100 by 100 screen and a camera at the
 * origin looking along +z, so a change to those defaults breaks many tests at once.
 */
#include <cmath>

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Math/Quaternion.h"

using namespace camera_test;

namespace
{
class CameraConversionTest : public CameraFixture
{
};

// Compares each component on its own with an absolute tolerance, so distant points and pixel
// values need a wider one than unit directions.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-3f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}
} // namespace

TEST_F(CameraConversionTest, PerspectiveScreenAndWorldAgree)
{
    Camera* camera = MakeCamera("Cam");
    EXPECT_EQ(1.0f, camera->GetAspect());
    // Pixel (50, 50) is the middle of the screen, so it lands on the view axis, and z is the
    // distance in front of the camera.
    ExpectNear(Vector3f(0, 0, 10), camera->ScreenToWorldPoint(Vector3f(50, 50, 10)));
    bool ok = false;
    ExpectNear(Vector3f(50, 50, 10), camera->WorldToScreenPoint(Vector3f(0, 0, 10), &ok));
    EXPECT_TRUE(ok);
    // A point behind the camera: negative distance, mirrored x and y.
    const Vector3f behind = camera->WorldToScreenPoint(Vector3f(1, 1, -10), &ok);
    // Success does not mean that the point is in front: only the sign of z tells that.
    EXPECT_TRUE(ok);
    EXPECT_LT(behind.z, 0.0f);
    const Vector3f front = camera->WorldToScreenPoint(Vector3f(1, 1, 10));
    // Dividing by a negative depth flips the offset from the centre, so the two x values lie
    // equally far on either side of 50 and add up to 100.
    EXPECT_NEAR(100.0f - front.x, behind.x, 1e-3f);
    EXPECT_NEAR(100.0f - front.y, behind.y, 1e-3f);

    // Round trips at several pixels and distances, also for a moved and turned camera.
    TransformOf(*camera).SetPosition(Vector3f(3, -2, 5));
    TransformOf(*camera).SetRotation(AxisAngleToQuaternion(Normalize(Vector3f(0.3f, 1, 0.2f)), 0.7f));
    for (const Vector3f& screen : {Vector3f(0, 0, 1), Vector3f(100, 100, 20), Vector3f(12.5f, 80, 300)})
    {
        const Vector3f world = camera->ScreenToWorldPoint(screen);
        // The tolerance is in pixels and wider than the default, because float error grows over
        // the trip through two matrices at distances up to 300.
        ExpectNear(screen, camera->WorldToScreenPoint(world), 2e-2f);
        ExpectNear(Vector3f(screen.x / 100, screen.y / 100, screen.z), camera->WorldToViewportPoint(world), 2e-3f);
    }
    // The viewport form goes through the screen form.
    ExpectNear(camera->ScreenToWorldPoint(Vector3f(25, 75, 4)), camera->ViewportToWorldPoint(Vector3f(0.25f, 0.75f, 4)));
}

TEST_F(CameraConversionTest, OrthographicScreenToWorldIsLinear)
{
    ScreenWidth() = 200;
    Camera* camera = MakeCamera("Ortho");
    camera->SetOrthographic(true);
    EXPECT_EQ(2.0f, camera->GetAspect());
    // The size is 5, half the view height, and the aspect is 200 / 100 = 2. The view therefore
    // spans -5 to 5 in y and -10 to 10 in x, while z passes through unchanged.
    ExpectNear(Vector3f(-10, -5, 3), camera->ScreenToWorldPoint(Vector3f(0, 0, 3)));
    ExpectNear(Vector3f(10, 5, 3), camera->ScreenToWorldPoint(Vector3f(200, 100, 3)));
    // One pixel is 2 x size / height world units.
    const Vector3f a = camera->ScreenToWorldPoint(Vector3f(40, 40, 1));
    const Vector3f b = camera->ScreenToWorldPoint(Vector3f(41, 40, 1));
    // With size 5 and height 100 this is 2 x 5 / 100 = 0.1.
    EXPECT_NEAR(0.1f, b.x - a.x, 1e-4f);

    // Parallel rays starting on the near plane.
    const Ray r1 = camera->ScreenPointToRay(Vector2f(10, 10));
    const Ray r2 = camera->ScreenPointToRay(Vector2f(150, 60));
    ExpectNear(Vector3f(0, 0, 1), r1.direction, 1e-5f);
    ExpectNear(r1.direction, r2.direction, 1e-6f);
    EXPECT_NEAR(camera->GetNear(), r1.origin.z, 1e-4f);
    EXPECT_NEAR(camera->GetNear(), r2.origin.z, 1e-4f);
}

TEST_F(CameraConversionTest, PerspectiveRaysStartOnTheNearPlane)
{
    Camera* camera = MakeCamera("Cam");
    for (const Vector2f& pixel : {Vector2f(0, 0), Vector2f(50, 50), Vector2f(90, 10)})
    {
        const Ray ray = camera->ScreenPointToRay(pixel);
        // The origin is the pixel's point on the near plane, not the camera position; the camera
        // has no rotation, so world z equals depth.
        EXPECT_NEAR(camera->GetNear(), ray.origin.z, 1e-4f);
        EXPECT_NEAR(1.0f, Magnitude(ray.direction), 1e-5f);
        // Away from the camera position, through the origin.
        EXPECT_GT(Dot(ray.direction, ray.origin), 0.0f);
        // The camera is at the world origin, so the ray's start point, taken as a vector, already
        // points along the ray.
        ExpectNear(Normalize(ray.origin), ray.direction, 1e-3f);
    }
}

TEST_F(CameraConversionTest, EmptyPixelRectGivesTheFailureResults)
{
    Camera* camera = MakeCamera("Cam");
    TransformOf(*camera).SetPosition(Vector3f(1, 2, 3));
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    // Starts as true so that the check below proves the failing call wrote false.
    bool ok = true;
    EXPECT_EQ(Vector3f::zero, camera->ScreenToWorldPoint(Vector3f(10, 10, 5), &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(Vector3f::zero, camera->ScreenToViewportPoint(Vector3f(10, 10, 5)));
    EXPECT_EQ(Vector3f::zero, camera->WorldToViewportPoint(Vector3f(0, 0, 5)));
    const Ray ray = camera->ScreenPointToRay(Vector2f(10, 10));
    // With no pixels to map, the ray falls back to the camera's position and forward direction
    // instead of zero.
    EXPECT_EQ(Vector3f(1, 2, 3), ray.origin);
    EXPECT_EQ(Vector3f(0, 0, 1), ray.direction);
    EXPECT_FALSE(std::isnan(camera->CalculateFarPlaneWorldSpaceLength()));

    // A screen of no height gives the same.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    ScreenHeight() = 0;
    // The comma operator makes the reset run before the aspect is read. With height 0 the aspect
    // becomes 1 instead of a division by zero.
    EXPECT_EQ(1.0f, (camera->ResetAspect(), camera->GetAspect()));
    EXPECT_EQ(Vector3f::zero, camera->ScreenToWorldPoint(Vector3f(10, 0, 5)));
}

TEST_F(CameraConversionTest, PixelRectIsClippedAndRounded)
{
    // The edges are rounded, not the size: x runs from 10.5 to 110.1, giving 11 and 110, so the
    // width is 99 although 99.6 alone would round to 100.
    EXPECT_EQ(RectInt(11, 0, 99, 101), RoundRectToRectInt(Rectf(10.5f, 0.4f, 99.6f, 100.2f)));
    EXPECT_EQ(RectInt(-1, -2, 3, 4), RoundRectToRectInt(Rectf(-1.2f, -1.6f, 3.0f, 4.0f)));
    Camera* camera = MakeCamera("Cam");
    camera->SetNormalizedViewportRect(Rectf(-0.25f, 0.5f, 1.0f, 1.0f));
    // In x the viewport spans -0.25 to 0.75 and is cut to 0 to 75 pixels; in y it spans 0.5 to 1.5
    // and is cut to 50 to 100. The aspect follows the clipped rectangle: 75 / 50 = 1.5.
    EXPECT_EQ(Rectf(0, 50, 75, 50), camera->GetPixelRect());
    EXPECT_EQ(1.5f, camera->GetAspect());
}

TEST_F(CameraConversionTest, ValidityNeedsAreaPlanesAndSize)
{
    struct Case
    {
        Rectf viewport;
        bool orthographic;
        float nearClip, farClip, fov, size;
        bool valid;
    };
    // Each failing row breaks one condition. Viewports starting at x 1 or -1 only touch the screen
    // edge, so they clip to no width. The orthographic rows show that a negative near plane and a
    // zero field of view are fine there, while a zero size is not.
    const Case cases[] = {
        {Rectf(0, 0, 1, 1), false, 0.3f, 1000, 60, 5, true},
        {Rectf(0, 0, 0, 1), false, 0.3f, 1000, 60, 5, false},
        {Rectf(1, 0, 1, 1), false, 0.3f, 1000, 60, 5, false},
        {Rectf(-1, 0, 1, 1), false, 0.3f, 1000, 60, 5, false},
        {Rectf(0, 0, 1, 1), false, 0.0f, 1000, 60, 5, false},
        {Rectf(0, 0, 1, 1), false, 0.3f, 0.3f, 60, 5, false},
        {Rectf(0, 0, 1, 1), false, 0.3f, 1000, 0, 5, false},
        {Rectf(0, 0, 1, 1), true, -5.0f, 10, 0, 5, true},
        {Rectf(0, 0, 1, 1), true, 0.3f, 1000, 60, 0, false},
    };
    Camera* camera = MakeCamera("Cam");
    for (const Case& c : cases)
    {
        // The camera is shared by all rows, so every setting is written again and nothing carries
        // over from the row before.
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearClip);
        camera->SetFar(c.farClip);
        camera->SetFieldOfView(c.fov);
        camera->SetOrthographicSize(c.size);
        EXPECT_EQ(c.valid, camera->IsValidToRender()) << c.viewport.x << " " << c.nearClip << " " << c.fov;
    }
}

TEST_F(CameraConversionTest, CustomProjectionsAndSkybox)
{
    Camera* camera = MakeCamera("Cam");
    Matrix4x4f implicitSky;
    camera->GetSkyboxProjectionMatrix(0.1f, implicitSky);
    // Element 10 is the depth scale, built from the requested near 0.1 and the camera's far 1000.
    // Element 0 does not depend on the near plane, so it must match the normal projection.
    EXPECT_NEAR(-(0.1f + 1000.0f) / (1000.0f - 0.1f), implicitSky[10], 1e-5f);
    EXPECT_FLOAT_EQ(camera->GetProjectionMatrix()[0], implicitSky[0]);

    // A custom symmetric projection: its planes come from the matrix.
    Matrix4x4f symmetric;
    symmetric.SetPerspective(50.0f, 1.25f, 0.5f, 50.0f);
    camera->SetProjectionMatrix(symmetric);
    EXPECT_NEAR(0.5f, camera->GetProjectionNear(), 1e-4f);
    EXPECT_NEAR(50.0f, camera->GetProjectionFar(), 1e-2f);

    Matrix4x4f custom;
    // The x extents -0.2 and 0.4 are not symmetric, which puts the frustum off centre. Its near of
    // 0.5 also differs from the camera's own 0.3, so the checks can tell which of the two is
    // reported.
    custom.SetFrustum(-0.2f, 0.4f, 0.3f, -0.1f, 0.5f, 50.0f);
    camera->SetProjectionMatrix(custom);
    EXPECT_EQ(custom, camera->GetProjectionMatrix());
    // The aspect setter still dirties the projection, which stays custom.
    camera->SetAspect(3.0f);
    EXPECT_EQ(custom, camera->GetProjectionMatrix());
    // Off-centre: the stored planes answer.
    EXPECT_EQ(0.3f, camera->GetProjectionNear());
    // Elements 2 and 6 are zero: the skybox follows the custom frustum, scaled to its near.
    camera->SetNear(0.5f);
    camera->SetFar(50.0f);
    Matrix4x4f sky;
    camera->GetSkyboxProjectionMatrix(0.25f, sky);
    Matrix4x4f expected;
    // The new near is 0.25 / 0.5 = half the old one, so all four extents halve, for example 0.4 to
    // 0.2, which keeps the view angles. The far plane stays at 50.
    expected.SetFrustum(-0.1f, 0.2f, 0.15f, -0.05f, 0.25f, 50.0f);
    EXPECT_TRUE(CompareApproximately(expected, sky, 1e-4f));

    // An oblique near plane leaves the skybox projection at the last non-oblique one.
    Matrix4x4f oblique = custom;
    // Element 2 makes depth depend on x, which tilts the near plane.
    oblique[2] = 0.3f;
    camera->SetProjectionMatrix(oblique);
    Matrix4x4f skyAfter;
    camera->GetSkyboxProjectionMatrix(0.25f, skyAfter);
    EXPECT_TRUE(CompareApproximately(expected, skyAfter, 1e-4f));
    // With an off-diagonal term the stored planes answer.
    EXPECT_EQ(0.5f, camera->GetProjectionNear());

    // The saved state puts everything back, implicit flags included.
    CameraMatrixStateAll state;
    camera->GetCameraMatrixStateAll(state);
    // The projection was set by hand, so it must not be recorded as implicit.
    EXPECT_FALSE(state.implicitProjection);
}

TEST_F(CameraConversionTest, ViewportToCameraPointAndFarPlaneLength)
{
    Camera* camera = MakeCamera("Cam");
    camera->SetFieldOfView(90.0f);
    const Vector3f centre = camera->ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 2.0f));
    EXPECT_NEAR(0.0f, centre.x, 1e-4f);
    EXPECT_NEAR(0.0f, centre.y, 1e-4f);
    EXPECT_EQ(2.0f, centre.z);
    // Field of view 90 and aspect 1: the far plane is twice the far distance wide.
    EXPECT_NEAR(2000.0f, camera->CalculateFarPlaneWorldSpaceLength(), 1.0f);
    const Vector2f shadow = camera->GetShadowDistance();
    EXPECT_EQ(0.0f, shadow.x); // no quality settings: distance 0
    EXPECT_EQ(1000.0f, shadow.y);
}
