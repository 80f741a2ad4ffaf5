// Image filter chains and Blit on a recording device: filter order, removal, components
// that went away, Blit's passes and messages.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"

using namespace camera_test;
using Talvo::Material;

namespace
{
// The log is a function-local static shared by both callbacks and kept for the whole process, so
// entries from one test are still there in the next. A test that reads it clears it just before
// the run it wants to observe.
std::vector<std::string>& FilterLog()
{
    static std::vector<std::string> log;
    return log;
}

// Records a letter and the instance ID, so ID 12 gives "A12". Both textures are ignored, which
// lets tests run a chain with null targets.
void LogFilterA(Object& component, RenderTexture*, RenderTexture*)
{
    FilterLog().push_back("A" + std::to_string(component.GetInstanceID()));
}

// Does the same under another address, so two filters on one component can differ by callback
// alone.
void LogFilterB(Object& component, RenderTexture*, RenderTexture*)
{
    FilterLog().push_back("B" + std::to_string(component.GetInstanceID()));
}

class ImageFilterTest : public CameraRenderFixture
{
protected:
    // A game object with a transform and `count` more components (cameras), so filters
    // can sit at known component indices 1..count.
    std::vector<Object*> MakeComponents(int count)
    {
        // The returned vector starts at 0 while component indices start at 1, so c[i] sits at
        // component index i + 1.
        Camera* first = MakeCamera("filtered");
        std::vector<Object*> components{first};
        for (int i = 1; i < count; ++i)
        {
            auto* extra = static_cast<Camera*>(
                CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            extra->Reset();
            // The enabled field is zeroed before the camera is attached, so it joins the object
            // already switched off.
            extra->GetEnabledField() = 0;
            first->GetGameObject().AddComponentInternal(extra);
            components.push_back(extra);
        }
        return components;
    }

    static ImageFilter Filter(Object* component, ImageFilterCallback callback, bool opaque = false)
    {
        ImageFilter filter;
        // The filter carries the component's instance ID and no pointer, so it can outlive the
        // component.
        filter.componentInstanceID = component->GetInstanceID();
        filter.callback = callback;
        filter.opaque = opaque;
        return filter;
    }

    static std::vector<int32_t> Components(const dynamic_array<ImageFilter>& list)
    {
        std::vector<int32_t> ids;
        for (const ImageFilter& filter : list)
            ids.push_back(filter.componentInstanceID);
        return ids;
    }
};

// Filters are added at component indices 5, 2, 5, 3 and 1, out of order on purpose. The opaque
// flag sends 3 and 1 to the other list, which leaves 2, 5, 5 in the final list and 1, 3 in the
// opaque one.
TEST_F(ImageFilterTest, FiltersKeepComponentOrderAndRemovalTakesEveryDuplicate)
{
    std::vector<Object*> c = MakeComponents(5); // component indices 1..5
    ImageFilterChain chain;
    chain.AddFilter(Filter(c[4], &LogFilterA));
    chain.AddFilter(Filter(c[1], &LogFilterA));
    chain.AddFilter(Filter(c[4], &LogFilterB)); // equal index: after the first one
    chain.AddFilter(Filter(c[2], &LogFilterA, true));
    chain.AddFilter(Filter(c[0], &LogFilterA, true));
    const int32_t id0 = c[0]->GetInstanceID();
    const int32_t id1 = c[1]->GetInstanceID();
    const int32_t id2 = c[2]->GetInstanceID();
    const int32_t id4 = c[4]->GetInstanceID();
    EXPECT_EQ((std::vector<int32_t>{id1, id4, id4}), Components(chain.GetFinalFilters()));
    // Both entries for c[4] have the same ID, so only their callbacks show that equal indices keep
    // the order in which they were added.
    EXPECT_EQ(&LogFilterA, chain.GetFinalFilters()[1].callback);
    EXPECT_EQ(&LogFilterB, chain.GetFinalFilters()[2].callback);
    EXPECT_EQ((std::vector<int32_t>{id0, id2}), Components(chain.GetOpaqueFilters()));

    // Removal compares component and callback, in both lists, every duplicate.
    chain.AddFilter(Filter(c[1], &LogFilterA));
    // The final list holds this pair twice at this point, and one call must take out both.
    chain.RemoveFilter(Filter(c[1], &LogFilterA));
    EXPECT_EQ((std::vector<int32_t>{id4, id4}), Components(chain.GetFinalFilters()));
    // The LogFilterA entry of the same component has to stay, because the callback is part of the
    // match.
    chain.RemoveFilter(Filter(c[4], &LogFilterB));
    EXPECT_EQ((std::vector<int32_t>{id4}), Components(chain.GetFinalFilters()));
    // This filter is built with opaque left false although it was registered as opaque. It is
    // still removed, so the flag plays no part in the match.
    chain.RemoveFilter(Filter(c[2], &LogFilterA));
    EXPECT_EQ((std::vector<int32_t>{id0}), Components(chain.GetOpaqueFilters()));
}

TEST_F(ImageFilterTest, AFilterWhoseComponentIsGoneIsSkipped)
{
    GetGraphicsCaps().hasRenderTextures = 1;
    GetGraphicsCaps().npotRenderTextureSupport = 2;
    std::vector<Object*> c = MakeComponents(3);
    // c[0] has two roles here: its camera owns the chain, and it is also the component of the
    // first filter.
    Camera& camera = *static_cast<Camera*>(c[0]);
    camera.AddImageFilter(Filter(c[0], &LogFilterA));
    camera.AddImageFilter(Filter(c[1], &LogFilterA));
    camera.AddImageFilter(Filter(c[2], &LogFilterA));
    // The IDs are read while all the components are alive; after the destroy, c[1] is a dangling
    // pointer and must not be used.
    const int32_t id0 = c[0]->GetInstanceID();
    const int32_t id2 = c[2]->GetInstanceID();
    // The middle component is destroyed without unregistering its filter.
    DestroyObject(c[1]);
    FilterLog().clear();
    // Run works here without a Prepare before it. The surviving filters keep their order around
    // the gap.
    camera.GetRenderLoop().GetImageFilters().Run(nullptr, false, false, false, false);
    EXPECT_EQ((std::vector<std::string>{"A" + std::to_string(id0), "A" + std::to_string(id2)}), FilterLog());
}

TEST_F(ImageFilterTest, FiltersNeverRunWithoutNpotRenderTexturesAndSayItOnce)
{
    std::vector<Object*> c = MakeComponents(1);
    ImageFilterChain chain;
    chain.AddFilter(Filter(c[0], &LogFilterA));
    FilterLog().clear();
    GetGraphicsCaps().hasRenderTextures = 1;
    GetGraphicsCaps().npotRenderTextureSupport = 0;
    // Prepare is called twice to give the message a chance to repeat.
    chain.Prepare(false, false, 1);
    chain.Prepare(false, false, 1);
    chain.Run(nullptr, false, false, false, false);
    EXPECT_TRUE(FilterLog().empty());
    const size_t messages =
        std::count(CameraLog().begin(), CameraLog().end(), std::string(kImageFiltersUnsupportedError));
    // The bound is at most one, not exactly one: if another test in the same process has already
    // triggered the message, none appears here.
    EXPECT_LE(messages, 1u) << "logged once in the process";
    EXPECT_EQ(nullptr, chain.GetSceneTexture());
}

TEST_F(ImageFilterTest, TheSceneTextureGetsA24BitDepthBufferAndTheAfterOpaqueTextureNone)
{
    // The pool must exist before Prepare asks for the scene texture, and it goes away only after
    // Run has returned the textures.
    CreateTempRenderTexturePool();
    GetGraphicsCaps().hasRenderTextures = 1;
    GetGraphicsCaps().npotRenderTextureSupport = 2;
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    GetGraphicsCaps().supportsRenderTextureFormat[0] = 1;
    // The pool sizes "-1" by the current camera's pixels.
    const RenderTextureHooks original = GetRenderTextureHooks();
    RenderTextureHooks cameraSize = original;
    cameraSize.currentCameraPixelRect = [](bool, RectInt& rect)
    {
        rect = RectInt(0, 0, 64, 32);
        return true;
    };
    SetRenderTextureHooks(cameraSize);
    std::vector<Object*> c = MakeComponents(2);
    ImageFilterChain chain;
    // One filter of each kind is needed. With no opaque filter, or no final one, the target after
    // opaque is the scene texture itself and there would be no second texture to check.
    chain.AddFilter(Filter(c[0], &LogFilterA, true));
    chain.AddFilter(Filter(c[1], &LogFilterB));
    // Clearing here makes the later count of depth format messages cover just Prepare and
    // GetTargetAfterOpaque.
    CameraLog().clear();
    chain.Prepare(false, false, 1);
    ASSERT_NE(nullptr, chain.GetSceneTexture());
    EXPECT_EQ(kDepthFormat24, chain.GetSceneTexture()->GetDepthFormat());
    RenderTexture* afterOpaque = chain.GetTargetAfterOpaque(false, false);
    ASSERT_NE(nullptr, afterOpaque);
    ASSERT_NE(chain.GetSceneTexture(), afterOpaque);
    EXPECT_EQ(kDepthFormatNone, afterOpaque->GetDepthFormat());
    EXPECT_EQ(0, std::count(CameraLog().begin(), CameraLog().end(), std::string("Invalid DepthBufferFormat!")));
    // The frame's last run gives both back.
    chain.Run(nullptr, false, false, false, false);
    EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount());
    DestroyTempRenderTexturePool();
    SetRenderTextureHooks(original);
}

TEST_F(ImageFilterTest, TargetAfterOpaqueFollowsTheListsAndFlags)
{
    std::vector<Object*> c = MakeComponents(1);
    ImageFilterChain chain;
    // No opaque filters: the scene texture, whatever the flags (null here).
    EXPECT_EQ(chain.GetSceneTexture(), chain.GetTargetAfterOpaque(true, false));
    chain.AddFilter(Filter(c[0], &LogFilterA, true));
    // An opaque filter alone does not earn a separate target. Prepare has not run, so the test
    // compares with GetSceneTexture rather than expecting a particular texture.
    EXPECT_EQ(chain.GetSceneTexture(), chain.GetTargetAfterOpaque(false, false)) << "no final filters";
}

TEST_F(ImageFilterTest, BlitDrawsEveryPassOrOneAndRefusesABadPass)
{
    Shader* shader = MakeShader("Test/ThreePasses", 3);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetName("Three");
    struct Case
    {
        int32_t pass;
        size_t draws;
        const char* error;
    };
    // With three passes the valid numbers are 0 to 2, and -1 asks for all of them. 3 is the first
    // number too high, and -2 shows that -1 is the only negative with a meaning.
    const Case cases[] = {
        {-1, 3, nullptr},
        {0, 1, nullptr},
        {2, 1, nullptr},
        {3, 0, "Invalid pass number (3) for Graphics.Blit. Material=Three, npasses=3"},
        {-2, 0, "Invalid pass number (-2) for Graphics.Blit. Material=Three, npasses=3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pass);
        // Each applied pass adds one entry, so both logs are emptied per case to count that case
        // alone.
        language.applied.clear();
        CameraLog().clear();
        Graphics::Blit(nullptr, nullptr, material, c.pass, false, -1, Vector2f(1, 1), Vector2f(0, 0));
        EXPECT_EQ(c.draws, language.applied.size());
        if (c.error != nullptr)
        {
            // This has to be an ASSERT, because the next line reads element 0.
            ASSERT_EQ(1u, CameraLog().size());
            EXPECT_EQ(c.error, CameraLog()[0]);
        }
        else
        {
            EXPECT_TRUE(CameraLog().empty());
        }
    }
    // A null source leaves the material's main texture alone; matrices come back.
    EXPECT_FALSE(material->HasProperty(GetPropertyNameID("_MainTex")));
}

TEST_F(ImageFilterTest, BlitCopyNeedsTheCopyShader)
{
    CameraLog().clear();
    EXPECT_EQ(nullptr, GetBlitCopyMaterial());
    Graphics::BlitCopy(nullptr, nullptr);
    // The direct lookup logs the first message and BlitCopy logs the second through a lookup of
    // its own, so a failure is not remembered.
    ASSERT_EQ(2u, CameraLog().size()) << "every attempt looks again";
    EXPECT_EQ("Unable to use Blit. Shader is not yet initialized!", CameraLog()[0]);

    Shader* copy = MakeShader("Hidden/BlitCopy");
    // Once the shader is mapped the next lookup succeeds with nothing reset in between, although
    // earlier ones failed.
    MapShaders({copy});
    Material* material = GetBlitCopyMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(copy, material->GetShader());
    EXPECT_EQ(61u, material->GetHideFlags());
    EXPECT_EQ(material, GetBlitCopyMaterial()) << "made once";
    language.applied.clear();
    Graphics::BlitCopy(nullptr, nullptr);
    EXPECT_EQ(1u, language.applied.size());
}
} // namespace
