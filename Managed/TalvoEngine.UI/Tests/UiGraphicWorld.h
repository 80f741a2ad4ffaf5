#pragma once

// The canvas side of the UI tests: rectangles, world placement, canvases, canvas
// renderers, meshes and materials answer their internal calls from records the test sets
// and reads. A mesh handed to a renderer is copied into the renderer's record, so a test
// sees what each graphic drew.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Managed/TalvoEngine.UI/GraphicRaycaster.h"
#include "Managed/TalvoEngine.UI/MeshEffects.h"
#include "Managed/TalvoEngine.UI/Tests/UiTestWorld.h"
#include "Managed/TalvoEngine.UI/UiMasking.h"

namespace UiTests
{
struct MeshRecord
{
    std::vector<Vector3> positions;
    std::vector<Color32> colors;
    std::vector<Vector2> uv0;
    std::vector<Vector2> uv1;
    std::vector<Vector3> normals;
    std::vector<Vector4> tangents;
    std::vector<int32_t> indices;
    int clears = 0;
};

struct RendererRecord
{
    bool cull = false;
    bool hasMoved = true;
    int32_t depth = 0;
    Color color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t materialCount = 0;
    Material* material = nullptr;
    Texture* texture = nullptr;
    bool hasPop = false;
    int32_t popCount = 0;
    Material* popMaterial = nullptr;
    bool clipping = false;
    Rect clipRect;
    int meshesSet = 0;
    int clears = 0;
    MeshRecord mesh;
};

struct CanvasRecord
{
    int32_t renderMode = 0;
    Camera* worldCamera = nullptr;
    bool pixelPerfect = false;
    bool overrideSorting = false;
    int32_t sortingOrder = 0;
    int32_t renderOrder = 0;
    int32_t sortingLayer = 0;
    Canvas* root = nullptr;
};

struct MaterialRecord
{
    std::map<std::string, float> values;
    std::set<std::string> keywords;
    std::string name;
    bool hasStencil = true;
    bool destroyed = false;
};

struct PlaceRecord
{
    Rect rect = Rect(0.0f, 0.0f, 100.0f, 100.0f);
    Vector3 position;
    Quaternion rotation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
};

class UiGraphicWorld : public UiWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A UI object with a canvas renderer; a canvas on the root object when `canvasRoot`.
    static GameObject* MakeUi(const char* name, GameObject* parent = nullptr);
    static Canvas* MakeCanvas(const char* name, GameObject* parent = nullptr);
    template <typename G>
    static G* AddGraphic(GameObject* go)
    {
        Add<CanvasRenderer>(go);
        return Enable(Add<G>(go, false));
    }
    // Enables a component and delivers OnEnable, as the engine does.
    template <typename C>
    static C* Enable(C* component)
    {
        SetEnabled(component, true);
        if (auto* ui = aot::As<UiComponent*>(component))
            ui->OnEnable();
        return component;
    }
    template <typename C>
    static void Disable(C* component)
    {
        SetEnabled(component, false);
        if (auto* ui = aot::As<UiComponent*>(component))
            ui->OnDisable();
    }
    static void RunFrame() { Canvas::SendWillRenderCanvases(); }

    static RendererRecord& RendererOf(UiGraphic* graphic);
    static CanvasRecord& CanvasOf(Canvas* canvas);
    static PlaceRecord& PlaceOf(GameObject* go);
    static MaterialRecord& MaterialOf(Material* material);
    static Material* MakeMaterial(const char* name, bool hasStencil = true);
    static Material* DefaultMaterial();
    static std::map<int, MeshRecord>& Meshes();
    static void SetScreen(int32_t width, int32_t height);
    static void SetGroup(CanvasGroup* group, bool blocksRaycasts, bool ignoresParentGroups);
};

// A graphic that draws the base quad, for the tests.
class TestGraphic final : public UiMaskableGraphic
{
    AOT_CLASS(TestGraphic, UiMaskableGraphic)
    TestGraphic() { useLegacyMeshPath = false; }
};

// Hands out a fixed material in place of the one it receives.
class MaterialSwap final : public MonoBehaviour, public UiMaterialModifier
{
    AOT_CLASS(MaterialSwap, MonoBehaviour)
    MaterialSwap() {}
    Material* ModifyMaterial(Material* baseMaterial) override { return replacement; }
    Material* replacement;
};

// A raycast filter with a fixed answer that counts its questions.
class FixedFilter final : public MonoBehaviour, public UiRaycastFilter
{
    AOT_CLASS(FixedFilter, MonoBehaviour)
    FixedFilter() {}
    bool AcceptsRaycastAt(Vector2, Camera*) override
    {
        ++asked;
        return accepts;
    }
    bool accepts;
    int32_t asked;
};

// A queued element that writes its stages and done notifications to the journal
// ("name:S1", "name:LayoutDone") and can act inside a stage: 1 queue `other` for layout,
// 2 queue `other` for graphics, 3 leave the queues, 4 destroy `other`, 5 throw.
class ProbeElement final : public UiComponent, public UiRebuildElement
{
    AOT_CLASS(ProbeElement, UiComponent)
    ProbeElement()
    {
        actInStage = -1;
        throwInDone = false;
    }

    void RunRebuildStage(UiRebuildStage stage) override;
    Transform* get_transform() override { return Component::get_transform(); }
    void LayoutRebuildDone() override;
    void GraphicRebuildDone() override;
    bool IsGone() override { return UiComponent::IsGone(); }

    int32_t actInStage;
    int32_t action;
    bool throwInDone;
    ProbeElement* other;
};
} // namespace UiTests
