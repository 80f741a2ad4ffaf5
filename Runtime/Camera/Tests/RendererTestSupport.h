#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"

namespace camera_test
{
// A renderer of the tests' own: fixed bounds, layer and materials; it records what the
// scene tells it and keeps its scene handle as the renderer component would.
class TestRenderer : public BaseRenderer
{
public:
    explicit TestRenderer(std::string name, const AABB& bounds = AABB(Vector3f::zero, Vector3f(1, 1, 1)))
        : BaseRenderer(1), name(std::move(name)), bounds(bounds)
    {
    }

    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return layer; }
    int32_t GetMaterialCount() const override { return static_cast<int32_t>(materials.size()); }
    Object* GetMaterial(int32_t index) const override { return materials[index]; }
    bool CanRenderBatched() const override { return batched; }
    void UpdateTransformInfo() override
    {
        ++transformUpdates;
        m_WorldMatrix.SetTranslate(bounds.GetCenter());
        m_WorldAABB = bounds;
        m_LocalAABB = AABB(Vector3f::zero, bounds.GetExtent());
        m_TransformType = 0;
    }
    void BecameVisible() override
    {
        BaseRenderer::BecameVisible();
        events.push_back(name + ":visible");
        if (onVisible)
            onVisible(*this);
    }
    void BecameInvisible() override
    {
        BaseRenderer::BecameInvisible();
        events.push_back(name + ":invisible");
    }

    // Joins the scene and keeps the handle.
    void AddToScene(RendererScene& scene) { handle = scene.TryAddRenderer(*this); }
    // Leaves the scene; the handle is -1 right after, queued or not.
    void RemoveFromScene(RendererScene& scene)
    {
        if (handle >= 0)
            scene.RemoveRenderer(handle);
        handle = kInvalidSceneHandle;
    }

    static std::vector<std::string>& Events()
    {
        static std::vector<std::string> all;
        return all;
    }

    std::string name;
    AABB bounds;
    int32_t layer = 0;
    bool batched = false;
    std::vector<Object*> materials;
    SceneHandle handle = kInvalidSceneHandle;
    int32_t transformUpdates = 0;
    std::vector<std::string>& events = Events();
    std::function<void(TestRenderer&)> onVisible;
};

inline void TestRendererHandleChanged(BaseRenderer& renderer, SceneHandle handle)
{
    static_cast<TestRenderer&>(renderer).handle = handle;
}
} // namespace camera_test
