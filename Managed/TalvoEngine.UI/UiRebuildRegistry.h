#pragma once

// The queues of elements rebuilt once per frame before the canvases draw: the layout
// pass first, then the graphic pass.

#include "Managed/TalvoEngine.UI/UiCollections.h"
#include "Managed/TalvoEngine/Transform.h"

namespace TalvoEngine::UI
{
enum class UiRebuildStage : int32_t
{
    BeforeLayout = 0,
    Layout = 1,
    AfterLayout = 2,
    BeforeRender = 3,
    LateBeforeRender = 4,
};
AOT_ENUM(UiRebuildStage)

class UiRebuildElement
{
    AOT_INTERFACE(UiRebuildElement)
    virtual void RunRebuildStage(UiRebuildStage stage) = 0;
    virtual Transform* get_transform() = 0;
    virtual void LayoutRebuildDone() = 0;
    virtual void GraphicRebuildDone() = 0;
    virtual bool IsGone() = 0;
};

class UiRebuildRegistry final : public System::Object
{
    AOT_CLASS(UiRebuildRegistry, System::Object)
    using Queue = UiIndexedSet<UiRebuildElement*>;
    UiRebuildRegistry();

    static UiRebuildRegistry* instance();
    static bool TryRegisterForLayoutRebuild(UiRebuildElement* element);
    static bool IsRebuildingLayout() { return instance()->inLayoutPass; }
    static bool IsRebuildingGraphics() { return instance()->inGraphicPass; }
    static void PerformRebuild();

    Queue* layoutQueue;
    Queue* graphicQueue;
    bool inLayoutPass;
    bool inGraphicPass;
    static UiRebuildRegistry* s_Instance;
};
} // namespace TalvoEngine::UI
