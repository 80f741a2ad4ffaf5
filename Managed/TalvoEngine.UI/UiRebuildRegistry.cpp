#include "Managed/TalvoEngine.UI/UiRebuildRegistry.h"

#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/Debug.h"

namespace TalvoEngine::UI
{
UiRebuildRegistry* UiRebuildRegistry::s_Instance = nullptr;

UiRebuildRegistry::UiRebuildRegistry()
{
    layoutQueue = aot::New<Queue>();
    graphicQueue = aot::New<Queue>();
    inLayoutPass = false;
    inGraphicPass = false;
}

UiRebuildRegistry* UiRebuildRegistry::instance()
{
    if (s_Instance == nullptr)
    {
        s_Instance = aot::New<UiRebuildRegistry>();
        Canvas::add_willRenderCanvases(aot::BindStaticDelegate<Canvas::WillRenderCanvases, &UiRebuildRegistry::PerformRebuild>());
    }
    return s_Instance;
}

bool UiRebuildRegistry::TryRegisterForLayoutRebuild(UiRebuildElement* element)
{
    return instance()->layoutQueue->AddIfAbsent(element);
}

void UiRebuildRegistry::PerformRebuild()
{
    UiRebuildRegistry* self = instance();
    Queue* queue = self->layoutQueue;
    self->inLayoutPass = true;
    for (int32_t stage = 0; stage < 3; ++stage)
        for (int32_t i = 0; i < queue->get_Count(); ++i)
        {
            UiRebuildElement* element = queue->get_Item(i);
            if (element == nullptr || element->IsGone())
                continue;
            try
            {
                element->RunRebuildStage(static_cast<UiRebuildStage>(stage));
            }
            catch (const aot::ManagedException& thrown)
            {
                Debug::LogException(thrown.Get());
            }
        }
    for (int32_t i = 0; i < queue->get_Count(); ++i)
        if (UiRebuildElement* element = queue->get_Item(i))
            element->LayoutRebuildDone();
    queue->Clear();
    self->inLayoutPass = false;
}

AOT_DEFINE_ENUM(UiRebuildStage, "TalvoEngine.UI", "UiRebuildStage", {"BeforeLayout", 0}, {"Layout", 1}, {"AfterLayout", 2},
                {"BeforeRender", 3}, {"LateBeforeRender", 4})

AOT_DEFINE_CLASS(UiRebuildElement, "TalvoEngine.UI", "UiRebuildElement")
{
    AOT_METHOD(RunRebuildStage);
    AOT_METHOD(get_transform);
    AOT_METHOD(LayoutRebuildDone);
    AOT_METHOD(GraphicRebuildDone);
    AOT_METHOD(IsGone);
}

AOT_DEFINE_CLASS(UiRebuildRegistry, "TalvoEngine.UI", "UiRebuildRegistry")
{
    AOT_FIELD(layoutQueue);
    AOT_FIELD(graphicQueue);
    AOT_FIELD(inLayoutPass);
    AOT_FIELD(inGraphicPass);
    AOT_STATIC_FIELD(s_Instance);
    AOT_METHOD(TryRegisterForLayoutRebuild);
    AOT_METHOD(IsRebuildingLayout);
    AOT_METHOD(IsRebuildingGraphics);
    AOT_METHOD(PerformRebuild);
}
} // namespace TalvoEngine::UI
