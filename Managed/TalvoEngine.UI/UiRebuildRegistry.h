#pragma once

// Changes to UI elements only mark them dirty and queue them here; once a frame, just
// before the canvases are batched, the registry runs the layout pass, lets the rectangle
// masks clip, then runs the graphic pass. Which graphics each canvas owns is kept beside
// it for the graphic raycaster.

#include "Managed/TalvoEngine.UI/UiCollections.h"
#include "Managed/TalvoEngine.UI/UiComponent.h"
#include "Managed/TalvoEngine/Canvas.h"

namespace TalvoEngine::UI
{
class UiGraphic;

// The stage numbers handed to RunRebuildStage: the layout pass runs 0 to 2, the graphic
// pass 3 and 4.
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
    // Orders the layout queue and is the context of logged errors.
    virtual Transform* get_transform() = 0;
    // The pass that included the element is over, or it left the queue.
    virtual void LayoutRebuildDone() = 0;
    virtual void GraphicRebuildDone() = 0;
    // To be dropped from the queues without being run.
    virtual bool IsGone() = 0;
};

class UiRebuildRegistry final : public System::Object
{
    AOT_CLASS(UiRebuildRegistry, System::Object)
    using ElementSet = UiIndexedSet<UiRebuildElement*>;
    using Comparison = UiComparison<UiRebuildElement*>;

    UiRebuildRegistry();

    // Made on first use; making it subscribes the per-frame run to the canvases'
    // will-render notification, so nothing rebuilds before someone touches the registry.
    static UiRebuildRegistry* get_instance();

    static void RegisterForLayoutRebuild(UiRebuildElement* element) { TryRegisterForLayoutRebuild(element); }
    static bool TryRegisterForLayoutRebuild(UiRebuildElement* element);
    static void RegisterForGraphicRebuild(UiRebuildElement* element) { TryRegisterForGraphicRebuild(element); }
    // Refused, with a logged error, while the graphic pass runs.
    static bool TryRegisterForGraphicRebuild(UiRebuildElement* element);
    // Leaves both queues; leaving a queue during its own pass is refused with an error.
    static void UnregisterFromRebuild(UiRebuildElement* element);
    static bool IsRebuildingLayout() { return get_instance()->inLayoutPass; }
    static bool IsRebuildingGraphics() { return get_instance()->inGraphicPass; }

    void PerformRebuild();

    static int32_t AncestorCount(Transform* transform);
    static int32_t CompareByDepth(UiRebuildElement* x, UiRebuildElement* y);
    static bool IsValidForRebuild(UiRebuildElement* element);

    ElementSet* layoutQueue;
    ElementSet* graphicQueue;
    bool inLayoutPass;
    bool inGraphicPass;

    static UiRebuildRegistry* s_Instance;
    static Comparison* s_CompareByDepth;

private:
    void DropInvalidElements();
    static void RunStages(ElementSet* queue, UiRebuildStage first, UiRebuildStage last);
    // The done notifications; what they raise is logged and the passes still end.
    static void SendDone(ElementSet* queue, bool layout);
};

class UiGraphicRegistry final : public System::Object
{
    AOT_CLASS(UiGraphicRegistry, System::Object)
    using GraphicSet = UiIndexedSet<UiGraphic*>;
    using GraphicList = System::Collections::Generic::List<UiGraphic*>;

    UiGraphicRegistry();

    static UiGraphicRegistry* get_instance();
    static void AddGraphic(Canvas* canvas, UiGraphic* graphic);
    static void RemoveGraphic(Canvas* canvas, UiGraphic* graphic);
    // Read by index; a canvas without an entry gets the shared empty list.
    static GraphicSet* GraphicsOf(Canvas* canvas);

    System::Collections::Generic::Dictionary<Canvas*, GraphicSet*>* graphicsByCanvas;

    static UiGraphicRegistry* s_Instance;
    static GraphicSet* s_Empty;
};
} // namespace TalvoEngine::UI
