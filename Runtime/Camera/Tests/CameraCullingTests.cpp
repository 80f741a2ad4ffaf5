/*
 * Runs camera culling on small scenes and checks which renderers come out visible, what their
 * records hold and which callbacks run on the way. Renderers are put into the global scene, a cull
 * call fills a CullResults, and scripts hooked to OnWillRenderObject can interfere while the cull
 * is still going on. Other tests call the plane and shadow setup directly and compare it with
 * values built from the camera's settings. The scene, the LOD manager, the culling group registry
 * and the quality settings slot are global, so what a test adds has to be taken out again before
 * its memory goes.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/Culling/SceneCulling.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
using camera_test::CameraFixture;
using camera_test::CameraLog;
using camera_test::TestRenderer;

// A renderer that asks for "OnWillRenderObject" and runs a step when it gets it.
class WillRenderRenderer : public TestRenderer
{
public:
    using TestRenderer::TestRenderer;
    // Counts the call before running the step, so the count is right even if the step culls again
    // or changes the scene.
    void SendWillRenderObject() override
    {
        ++willRender;
        if (onWillRender)
            onWillRender();
    }
    int willRender = 0;
    std::function<void()> onWillRender;
};

class CameraCullingTest : public CameraFixture
{
protected:
    // The base fixture goes first; the LOD manager and the registry must exist before a test
    // culls.
    void SetUp() override
    {
        CameraFixture::SetUp();
        CreateLODGroupManager();
        CreateCullingGroupRegistry();
    }
    // Renderers leave the scene before they are freed, since the scene refers to them. The two
    // managers then go in reverse order of creation, before the base fixture.
    void TearDown() override
    {
        for (auto& renderer : renderers)
            renderer->RemoveFromScene(GetRendererScene());
        renderers.clear();
        DestroyCullingGroupRegistry();
        DestroyLODGroupManager();
        CameraFixture::TearDown();
    }

    // The returned reference stays valid while more renderers are added, because growing the
    // vector moves the owning pointers and not the renderers. Tests count on visible records
    // coming out in the order of these calls.
    WillRenderRenderer& AddRenderer(const Vector3f& center, bool wantsWillRender = false)
    {
        renderers.push_back(std::make_unique<WillRenderRenderer>("r", AABB(center, Vector3f(1, 1, 1))));
        WillRenderRenderer& renderer = *renderers.back();
        renderer.handle = GetRendererScene().AddRenderer(renderer, 0, renderer.bounds);
        // This flag on the scene node puts a visible renderer on the will-render list; without it
        // the renderer is culled as usual but gets no callback.
        GetRendererScene().GetNode(renderer.handle).wantsWillRenderObject = wantsWillRender ? 1 : 0;
        return renderer;
    }

    // Owns the renderers. Tests may erase an entry during a cull to free that renderer at once.
    std::vector<std::unique_ptr<WillRenderRenderer>> renderers;
};

TEST_F(CameraCullingTest, CullsTheSceneIntoListOneAndBuildsVisibleRecords)
{
    Camera* camera = MakeCamera("Main");
    // The camera sits at the origin looking along its transform's forward (+z).
    WillRenderRenderer& front = AddRenderer(Vector3f(0, 0, 10), true);
    // Lies behind the camera, so only two of the three renderers may show up in the results.
    AddRenderer(Vector3f(0, 0, -10));
    WillRenderRenderer& far = AddRenderer(Vector3f(0, 0, 50));
    CullResults results;
    Camera::CullDefault(*camera, results);
    ASSERT_EQ(1, results.isValid);
    EXPECT_FALSE(camera->GetIsCulling());
    // Without occlusion data no node is static.
    EXPECT_EQ(0, results.visibleLists[kStaticRenderers].size);
    ASSERT_EQ(2, results.visibleLists[kDynamicRenderers].size);
    ASSERT_EQ(2u, results.visibleRenderers.size());
    EXPECT_EQ(&front, results.visibleRenderers[0].renderer);
    EXPECT_EQ(&far, results.visibleRenderers[1].renderer);
    // No LOD group is involved, so there is no fade.
    EXPECT_EQ(0.0f, results.visibleRenderers[0].lodFade);
    EXPECT_EQ(front.bounds.GetCenter(), results.visibleRenderers[0].worldAABB.GetCenter());
    // Row 2, column 3 is the z translation, here the 10 at which the renderer was placed.
    EXPECT_EQ(10.0f, results.visibleRenderers[0].worldMatrix.Get(2, 3));
    // Only the front renderer was added with the flag, although two are visible.
    ASSERT_EQ(1u, results.willRenderObjects.size());
    EXPECT_EQ(1, front.willRender);
    EXPECT_TRUE(front.IsVisibleInScene()) << "the scene heard what is visible";
    EXPECT_FALSE(GetRendererScene().IsBusy());
    // Lights were asked for: the shadow region is built.
    ASSERT_NE(nullptr, results.shadowCullData);
    EXPECT_EQ(camera, results.shadowCullData->camera);
    // No replacement shader was used, which is stored as tag -1.
    EXPECT_EQ(-1, results.replacementTagID);
    // The camera has its LOD data now.
    EXPECT_EQ(1u, GetLODGroupManager()->GetCameraCount());

    // Layer distances: planar, 0 standing for the far clip.
    const SceneCullingParameters& params = results.sceneCullingParameters;
    EXPECT_EQ(kLayerCullPlanar, params.layerCullMode);
    // No layer distance was set, so layer 7 gets the far plane's own distance.
    EXPECT_FLOAT_EQ(params.cullingPlanes[kFrustumPlaneFar].distance, params.layerCullDistances[7]);
}

// The inner cull starts from OnWillRenderObject, while the outer one is still running on the same
// camera. It has to be refused with one log entry, and the outer cull must still finish with valid
// results.
TEST_F(CameraCullingTest, RecursiveCullLogsAndLeavesTheInnerResultsInvalid)
{
    Camera* camera = MakeCamera("Main");
    WillRenderRenderer& renderer = AddRenderer(Vector3f(0, 0, 10), true);
    CullResults inner;
    renderer.onWillRender = [&] { Camera::CullDefault(*camera, inner); };
    CullResults outer;
    Camera::CullDefault(*camera, outer);
    EXPECT_EQ(1, outer.isValid);
    EXPECT_EQ(0, inner.isValid);
    ASSERT_EQ(1u, CameraLog().size());
    EXPECT_EQ("Recursive culling with the same camera is not possible.", CameraLog()[0]);
}

TEST_F(CameraCullingTest, ARendererDestroyedByOnWillRenderObjectIsNotReadAgain)
{
    Camera* camera = MakeCamera("Main");
    WillRenderRenderer& first = AddRenderer(Vector3f(0, 0, 10), true);
    WillRenderRenderer& second = AddRenderer(Vector3f(0, 0, 20));
    // The script destroys the second renderer: it leaves the scene (queued while the scene
    // is busy) and its memory is freed.
    first.onWillRender = [&]
    {
        // The callback runs while the scene is in use, which is why the removal is queued and the
        // node stays until the pending removals are applied.
        EXPECT_TRUE(GetRendererScene().IsBusy());
        second.RemoveFromScene(GetRendererScene());
        auto found = std::find_if(renderers.begin(), renderers.end(), [&](auto& r) { return r.get() == &second; });
        renderers.erase(found);
    };
    CullResults results;
    Camera::CullDefault(*camera, results);
    ASSERT_EQ(1, results.isValid);
    // The destroyed renderer keeps its slot and only its pointer is cleared, so the indices of the
    // other records do not shift.
    ASSERT_EQ(2u, results.visibleRenderers.size());
    EXPECT_EQ(&first, results.visibleRenderers[0].renderer);
    EXPECT_EQ(nullptr, results.visibleRenderers[1].renderer) << "its renderer is gone";
    EXPECT_FALSE(GetRendererScene().IsBusy());
    // The queued removal takes effect here, leaving one of the two nodes.
    GetRendererScene().ApplyPendingRemovals();
    EXPECT_EQ(1, GetRendererScene().GetNodeCount());
}

// Enough records for several copy jobs: fresh renderers are copied by the jobs, stale ones
// refreshed on this thread, and a renderer destroyed by a script is not read.
TEST_F(CameraCullingTest, ManyRecordsGetTheirRenderersCurrentTransforms)
{
    // Shuts the job system down on every way out, also when a failed ASSERT returns early. It is
    // declared first, so it is destroyed after the results and other locals below.
    struct ScopedJobs
    {
        ScopedJobs() { CreateJobSystem("Talvo Job System", "Worker Thread", 3); }
        ~ScopedJobs() { DestroyJobSystem(); }
    } jobs;
    Camera* camera = MakeCamera("Main");
    constexpr int kCount = 2500;
    // Lays out a 50 by 50 grid at z 100, with x and y from -12.5 to 12, small enough at that
    // distance for all to be visible. Only renderer 100 gets the callback.
    for (int i = 0; i < kCount; ++i)
        AddRenderer(Vector3f(0.5f * static_cast<float>(i % 50 - 25), 0.5f * static_cast<float>(i / 50 - 25), 100.0f),
                    i == 100);
    {
        // This first cull brings every renderer's transform up to date once, so that an update
        // count of 2 later marks exactly those refreshed by the second cull.
        CullResults first;
        Camera::CullDefault(*camera, first);
        ASSERT_EQ(static_cast<size_t>(kCount), first.visibleRenderers.size());
    }
    // Move every seventh renderer; the one at 100 destroys the last one (another job's range,
    // and the scene's swap-remove moves no other node for it).
    for (int i = 0; i < kCount; i += 7)
    {
        renderers[static_cast<size_t>(i)]->bounds = AABB(renderers[static_cast<size_t>(i)]->bounds.GetCenter() +
                                                             Vector3f(0.0f, 0.0f, 1.0f),
                                                         Vector3f(1, 1, 1));
        // Marks the transform as stale, so the second cull has to refresh it before the record is
        // filled.
        renderers[static_cast<size_t>(i)]->SetTransformDirty();
    }
    // Kept as a raw pointer because the callback destroys the owning one. Afterwards it serves
    // only as an address to compare with.
    WillRenderRenderer* doomed = renderers.back().get();
    renderers[100]->onWillRender = [&]
    {
        doomed->RemoveFromScene(GetRendererScene());
        auto found = std::find_if(renderers.begin(), renderers.end(), [&](auto& r) { return r.get() == doomed; });
        renderers.erase(found);
    };
    // Remembers the order before the second cull, since the callback erases an entry from the
    // vector.
    std::vector<WillRenderRenderer*> order;
    for (auto& renderer : renderers)
        order.push_back(renderer.get());
    CullResults results;
    Camera::CullDefault(*camera, results);
    ASSERT_EQ(static_cast<size_t>(kCount), results.visibleRenderers.size());
    int refreshed = 0;
    for (size_t k = 0; k < results.visibleRenderers.size(); ++k)
    {
        const VisibleRenderer& record = results.visibleRenderers[k];
        // The doomed renderer is already freed, so it is recognised by address and skipped before
        // anything reads through the pointer.
        if (order[k] == doomed)
        {
            EXPECT_EQ(nullptr, record.renderer);
            continue;
        }
        ASSERT_EQ(order[k], record.renderer) << k;
        // Moved renderers now have z 101 and the others 100, so a record copied from an old
        // transform would fail here.
        const Vector3f center = order[k]->bounds.GetCenter();
        EXPECT_EQ(center, record.worldAABB.GetCenter()) << k;
        EXPECT_EQ(center.z, record.worldMatrix.Get(2, 3)) << k;
        refreshed += order[k]->transformUpdates == 2 ? 1 : 0;
    }
    // Indices 0, 7, ... 2499 were moved, which is 2506 / 7 = 358. The last index, 2499, is a
    // multiple of 7 too, but that renderer was destroyed before its refresh, so 357 remain.
    EXPECT_EQ((kCount + 6) / 7 - ((kCount - 1) % 7 == 0 ? 1 : 0), refreshed) << "only the moved ones were refreshed";
    // The fixture's handles do not follow swap-removes: leave the scene from the back.
    GetRendererScene().ApplyPendingRemovals();
    for (auto it = renderers.rbegin(); it != renderers.rend(); ++it)
        (*it)->RemoveFromScene(GetRendererScene());
    // Emptied here so that TearDown does not take the same renderers out of the scene a second
    // time.
    renderers.clear();
}

// A renderer type's callbacks get the visible renderers of that type, told apart by the
// scene's nodes; a type without callbacks collects none.
TEST_F(CameraCullingTest, TypeCallbacksGetTheVisibleRenderersOfTheirType)
{
    class TypedRenderer : public TestRenderer
    {
    public:
        TypedRenderer(const AABB& bounds, uint8_t type) : TestRenderer("typed", bounds) { m_RendererType = type; }
    };
    // Static because the callback captures nothing and could not reach a local vector. It is
    // cleared below since it outlives a single run of the test.
    static std::vector<BaseRenderer*> received;
    received.clear();
    const RendererTypeCallback callback = [](BaseRenderer* const* list, int32_t count, Camera&) {
        received.insert(received.end(), list, list + count);
    };
    ASSERT_TRUE(GetRendererTypeCallbacks(9)->Empty());
    ASSERT_TRUE(GetRendererTypeCallbacks(9)->Register(callback));
    Camera* camera = MakeCamera("Main");
    std::vector<std::unique_ptr<TypedRenderer>> typed;
    for (int i = 0; i < 6; ++i)
    {
        // Renderers 0 and 3 get type 9 and the other four get type 3, so matching renderers are
        // not neighbours in the scene.
        typed.push_back(std::make_unique<TypedRenderer>(AABB(Vector3f(static_cast<float>(i), 0, 10), Vector3f(1, 1, 1)),
                                                        i % 3 == 0 ? 9 : 3));
        typed.back()->AddToScene(GetRendererScene());
    }
    CullResults results;
    Camera::CullDefault(*camera, results);
    // The callback and the renderers are taken out before the first ASSERT on the results, because
    // a failed ASSERT returns at once and would leave the global list and the scene pointing at
    // things that no longer exist.
    GetRendererTypeCallbacks(9)->Unregister(callback);
    for (auto it = typed.rbegin(); it != typed.rend(); ++it)
        (*it)->RemoveFromScene(GetRendererScene());
    ASSERT_EQ(6u, results.visibleRenderers.size());
    EXPECT_EQ((std::vector<BaseRenderer*>{typed[0].get(), typed[3].get()}), received);
    // Four renderers of type 3 are visible, yet none are collected, as nothing is registered for
    // that type.
    EXPECT_TRUE(results.customCullResults[3].empty());
}

// The default cull leaves the results invalid and empty for a disabled camera, without logging.
// The shader variant does cull, even with a null shader.
TEST_F(CameraCullingTest, DisabledCameraCullsOnlyWithShader)
{
    Camera* camera = MakeCamera("Disabled", 0.0f, false);
    AddRenderer(Vector3f(0, 0, 10));
    CullResults byDefault;
    Camera::CullDefault(*camera, byDefault);
    EXPECT_EQ(0, byDefault.isValid);
    EXPECT_TRUE(byDefault.visibleRenderers.empty());
    CullResults withShader;
    Camera::CullWithShader(*camera, nullptr, -1, withShader);
    EXPECT_EQ(1, withShader.isValid);
    EXPECT_EQ(1u, withShader.visibleRenderers.size());
    EXPECT_TRUE(CameraLog().empty());
}

TEST_F(CameraCullingTest, CustomViewMatrixKeepsItsOwnNearAndFarPlanes)
{
    Camera* camera = MakeCamera("Custom");
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    camera->SetWorldToCameraMatrix(view);
    SceneCullingParameters params;
    Camera::CalculateCullingParameters(*camera, params);
    Plane expected[kFrustumPlaneCount];
    // With a custom view matrix, all planes, near and far included, must come straight from the
    // world-to-clip matrix.
    ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), expected);
    for (int p = 0; p < kFrustumPlaneCount; ++p)
    {
        EXPECT_FLOAT_EQ(expected[p].distance, params.cullingPlanes[p].distance) << p;
        EXPECT_FLOAT_EQ(expected[p].normal.z, params.cullingPlanes[p].normal.z) << p;
    }

    // A camera following its transform gets near and far planes rebuilt from its settings.
    Camera* plain = MakeCamera("Plain");
    TransformOf(*plain).SetPosition(Vector3f(0, 0, 3));
    SceneCullingParameters rebuilt;
    Camera::CalculateCullingParameters(*plain, rebuilt);
    EXPECT_EQ(Vector3f(0, 0, 1), rebuilt.cullingPlanes[kFrustumPlaneNear].normal);
    // A point is inside when normal · point + distance is not negative. The near plane sits at z =
    // 3 + near and faces +z, so its distance is -(3 + near); the far plane faces back, which turns
    // the sign to 3 + far.
    EXPECT_FLOAT_EQ(-3.0f - plain->GetNear(), rebuilt.cullingPlanes[kFrustumPlaneNear].distance);
    EXPECT_EQ(Vector3f(0, 0, -1), rebuilt.cullingPlanes[kFrustumPlaneFar].normal);
    EXPECT_FLOAT_EQ(3.0f + plain->GetFar(), rebuilt.cullingPlanes[kFrustumPlaneFar].distance);
}

TEST_F(CameraCullingTest, CullingGroupsTargetingTheCameraAreEvaluated)
{
    Camera* camera = MakeCamera("Main");
    std::vector<Sphere> spheres = {Sphere(Vector3f(0, 0, 10), 1)};
    CullingGroup group;
    group.SetBoundingSpheres(spheres.data(), 1);
    group.SetTargetCamera(camera->GetInstanceID());
    // The test never evaluates the group itself: the cull has to find it through the registry and
    // match it by the camera's instance ID. The group is a local, so it is gone before TearDown
    // destroys the registry.
    GetCullingGroupRegistry()->Add(group);
    CullResults results;
    Camera::CullDefault(*camera, results);
    EXPECT_EQ(0x80, group.GetCurrentStates()[0]);
    EXPECT_EQ(0x80, group.GetPreviousStates()[0]) << "the change was reported";
}

TEST_F(CameraCullingTest, ShadowRegion)
{
    Camera* camera = MakeCamera("Main");
    ShadowCullData shadow;
    SetupShadowCullData(*camera, camera->GetPosition(), nullptr, -1, nullptr, shadow);
    // A plain perspective camera keeps its own world-to-clip matrix.
    EXPECT_EQ(camera->GetWorldToClipMatrix(), shadow.shadowViewProjection);
    EXPECT_EQ(Vector3f(0, 0, 1), shadow.viewDirection);
    // Without quality settings there is no shadow sphere.
    EXPECT_EQ(0, shadow.useSphereCulling);
    EXPECT_EQ(Vector3f::zero, shadow.sphereCenter);
    // A radius this large stands for no limit, and its square, 1e30, still fits in a float.
    EXPECT_EQ(1e15f, shadow.sphereRadius);
    EXPECT_FLOAT_EQ(1e30f, shadow.sphereRadiusSquared);
    // The camera planes reach the far clip.
    EXPECT_FLOAT_EQ(shadow.farDistanceTerm + camera->GetFar(), shadow.cameraCullPlanes[kFrustumPlaneFar].distance);

    // A projection of the script's own (orthographic here, on a perspective camera) is no
    // frustum from the eye: the shadow code fits one rebuilt from the camera's settings.
    Matrix4x4f ortho;
    ortho.SetOrtho(-5.0f, 5.0f, -5.0f, 5.0f, camera->GetNear(), camera->GetFar());
    camera->SetProjectionMatrix(ortho);
    ShadowCullData custom;
    SetupShadowCullData(*camera, camera->GetPosition(), nullptr, 7, nullptr, custom);
    Matrix4x4f rebuilt;
    camera->CalculateProjectionMatrixFromPlanes(rebuilt, camera->GetNear(), camera->GetFar(), camera->GetFov(),
                                                camera->GetAspect());
    EXPECT_EQ(rebuilt * camera->GetWorldToCameraMatrix(), custom.shadowViewProjection);
    // The camera's own matrix still holds the custom projection, so the two must differ.
    EXPECT_NE(custom.cameraWorldToClip, custom.shadowViewProjection);
    EXPECT_EQ(7, custom.replacementTag);
}
// Runs shadow setup with a quality level in place, with shadow distance 50 and shadow projection
// 1, which is the combination that turns on the culling sphere.
class ShadowSphereTest : public CameraFixture
{
protected:
    // The class has to be registered before SetUp can create a QualitySettings object by its class
    // ID.
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(QualitySettings::kClassID, &RegisterClass<QualitySettings>, nullptr, nullptr, nullptr);
    }
    void SetUp() override
    {
        CameraFixture::SetUp();
        quality = static_cast<QualitySettings*>(
            CreateObjectOfClass(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        QualitySettings::Levels levels;
        levels.push_back(QualitySetting());
        levels[0].shadowDistance = 50.0f;
        levels[0].shadowProjection = 1;
        quality->SetLevels(levels);
        quality->SetCurrentIndex(0);
        SetGameManager(kQualitySettingsManagerSlot, quality);
    }
    void TearDown() override
    {
        // Clears the global slot before the base fixture is torn down, so later tests do not find
        // this object there.
        SetGameManager(kQualitySettingsManagerSlot, nullptr);
        CameraFixture::TearDown();
    }
    QualitySettings* quality = nullptr;
};

TEST_F(ShadowSphereTest, SphereByFieldOfViewAndProjection)
{
    Camera* camera = MakeCamera("Main");
    struct Case
    {
        const char* name;
        bool orthographic;
        float fov;
        // Share of the shadow distance by which the sphere's centre is moved forward; the rest is
        // the radius. The sphere therefore always ends exactly at the shadow distance.
        float factor;
    };
    // For example, factor 0.4 gives centre 20 and radius 30, covering z from -10 to 50, and factor
    // 0.2 gives centre 10 and radius 40, covering -30 to 50. The perspective rows fit 0.4 x (1 -
    // fov / 180), held at 0 beyond 180 degrees.
    const Case cases[] = {
        {"orthographic", true, 60.0f, 0.4f},
        {"fov 90", false, 90.0f, 0.2f},
        {"fov 180", false, 180.0f, 0.0f},
        {"fov 200", false, 200.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        camera->SetOrthographic(c.orthographic);
        camera->SetFieldOfView(c.fov);
        ShadowCullData shadow;
        SetupShadowCullData(*camera, camera->GetPosition(), nullptr, -1, nullptr, shadow);
        ASSERT_EQ(1, shadow.useSphereCulling);
        // The camera looks along +z from the origin; the shadow distance is 50.
        EXPECT_FLOAT_EQ(c.factor * 50.0f, shadow.sphereCenter.z);
        EXPECT_FLOAT_EQ((1.0f - c.factor) * 50.0f, shadow.sphereRadius);
        EXPECT_FLOAT_EQ(shadow.sphereRadius * shadow.sphereRadius, shadow.sphereRadiusSquared);
        EXPECT_FLOAT_EQ(50.0f, shadow.shadowDistance);
    }
    // The sphere bounds what can matter to shadows.
    ShadowCullData shadow;
    camera->SetOrthographic(false);
    // At 180 degrees the sphere is centred on the camera with radius 50, so it reaches as far
    // behind as ahead: a box at z -49 still counts, one at -52 does not.
    camera->SetFieldOfView(180.0f);
    SetupShadowCullData(*camera, camera->GetPosition(), nullptr, -1, nullptr, shadow);
    EXPECT_TRUE(shadow.IntersectAABB(AABB(Vector3f(0, 0, -49), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_FALSE(shadow.IntersectAABB(AABB(Vector3f(0, 0, -52), Vector3f(1, 1, 1))));
    // Without the sphere: the far plane at the shadow distance.
    quality->SetLevels([] {
        QualitySettings::Levels levels;
        levels.push_back(QualitySetting());
        levels[0].shadowDistance = 50.0f;
        // The distance stays at 50 and only this field changes, so it alone decides whether the
        // sphere is used.
        levels[0].shadowProjection = 0;
        return levels;
    }());
    SetupShadowCullData(*camera, camera->GetPosition(), nullptr, -1, nullptr, shadow);
    EXPECT_EQ(0, shadow.useSphereCulling);
    // Nothing limits the region behind the camera now, so even a box at -500 is kept. Ahead, the
    // box at 49.5 reaches inside the plane at 50, while the one at 52 lies wholly beyond it.
    EXPECT_TRUE(shadow.IntersectAABB(AABB(Vector3f(0, 0, -500), Vector3f(1, 1, 1))));
    EXPECT_TRUE(shadow.IntersectAABB(AABB(Vector3f(0, 0, 49.5f), Vector3f(1, 1, 1))));
    EXPECT_FALSE(shadow.IntersectAABB(AABB(Vector3f(0, 0, 52), Vector3f(1, 1, 1))));
}
} // namespace
