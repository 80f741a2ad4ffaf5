/*
 * Collects elements that need a rebuild and works them off once per canvas render notification,
 * and separately maps each canvas to its graphics. The registry's constructor hooks PerformRebuild
 * to that notification; static calls fill two queues, which PerformRebuild then prunes, sorts for
 * layout, runs stage by stage and empties. Two flags record which pass is running, and the static
 * calls read them to decide whether a queue may be touched. UiGraphicRegistry shares no state with
 * the rebuild queues. Both singletons are made on first use.
 */
#include "Managed/TalvoEngine.UI/UiRebuildRegistry.h"

#include "Managed/TalvoEngine.UI/UiGraphic.h"
#include "Managed/TalvoEngine.UI/UiMasking.h"

namespace TalvoEngine::UI
{
using System::Collections::Generic::Dictionary;

UiRebuildRegistry* UiRebuildRegistry::s_Instance = nullptr;
UiRebuildRegistry::Comparison* UiRebuildRegistry::s_CompareByDepth = nullptr;
UiGraphicRegistry* UiGraphicRegistry::s_Instance = nullptr;
UiGraphicRegistry::GraphicSet* UiGraphicRegistry::s_Empty = nullptr;

namespace
{
void LogRefused(System::String* format, UiRebuildElement* element)
{
    Debug::LogError(System::String::Format(format, aot::ToObject(element)));
}

// Used while an exception is already being logged. get_transform may itself throw on a broken
// element, and a second exception there would end the whole pass, so it is turned into a missing
// context.
TalvoEngine::Object* ContextOf(UiRebuildElement* element)
{
    try
    {
        return element != nullptr ? element->get_transform() : nullptr;
    }
    catch (const aot::ManagedException&)
    {
        return nullptr;
    }
}
} // namespace

UiRebuildRegistry::UiRebuildRegistry()
{
    layoutQueue = aot::New<ElementSet>();
    graphicQueue = aot::New<ElementSet>();
    Canvas::add_willRenderCanvases(aot::BindDelegate<Canvas::WillRenderCanvases, &UiRebuildRegistry::PerformRebuild>(this));
}

UiRebuildRegistry* UiRebuildRegistry::get_instance()
{
    if (s_Instance == nullptr)
        s_Instance = aot::New<UiRebuildRegistry>();
    return s_Instance;
}

// Not refused during the layout pass. RunStages reads the count afresh on each step, so an element
// added during Layout is still picked up by AfterLayout, though BeforeLayout has passed for it.
// False means it was already queued.
bool UiRebuildRegistry::TryRegisterForLayoutRebuild(UiRebuildElement* element)
{
    UiRebuildRegistry* registry = get_instance();
    if (registry->layoutQueue->Contains(element))
        return false;
    return registry->layoutQueue->AddIfAbsent(element);
}

bool UiRebuildRegistry::TryRegisterForGraphicRebuild(UiRebuildElement* element)
{
    UiRebuildRegistry* registry = get_instance();
    // False therefore has two meanings for the caller: refused here, or already queued below. Only
    // the refusal is logged.
    if (registry->inGraphicPass)
    {
        LogRefused(AOT_STRING("Cannot queue {0} for a graphic rebuild while the graphic pass runs; the request is refused."), element);
        return false;
    }
    return registry->graphicQueue->AddIfAbsent(element);
}

void UiRebuildRegistry::UnregisterFromRebuild(UiRebuildElement* element)
{
    UiRebuildRegistry* registry = get_instance();
    System::String* refused = AOT_STRING("Cannot take {0} out of a rebuild queue while that queue's pass runs; it stays queued.");
    // The two queues are judged separately: during the layout pass an element keeps its layout
    // entry but still leaves the graphic queue. Removing from the running queue would shift items
    // under the index that RunStages and SendDone walk with.
    if (registry->inLayoutPass)
    {
        LogRefused(refused, element);
    }
    else
    {
        // The done call is made whether or not the element was queued, so implementations must
        // accept it without a preceding rebuild.
        aot::Checked(element)->LayoutRebuildDone();
        registry->layoutQueue->Remove(element);
    }
    if (registry->inGraphicPass)
    {
        LogRefused(refused, element);
    }
    else
    {
        aot::Checked(element)->GraphicRebuildDone();
        registry->graphicQueue->Remove(element);
    }
}

// Counts the parents above a transform: 0 for a root, 2 for a grandchild of a root. A null or
// destroyed transform also gives 0 and sorts with the roots.
int32_t UiRebuildRegistry::AncestorCount(Transform* transform)
{
    if (!Alive(transform))
        return 0;
    int32_t count = 0;
    for (Transform* parent = transform->get_parent(); parent != nullptr; parent = parent->get_parent())
        ++count;
    return count;
}

int32_t UiRebuildRegistry::CompareByDepth(UiRebuildElement* x, UiRebuildElement* y)
{
    // A negative result puts x first, so ancestors are laid out before their descendants: depths 1
    // and 3 give -2. Both counts start at 0, so the subtraction cannot overflow.
    return AncestorCount(aot::Checked(x)->get_transform()) - AncestorCount(aot::Checked(y)->get_transform());
}

bool UiRebuildRegistry::IsValidForRebuild(UiRebuildElement* element)
{
    if (element == nullptr)
        return false;
    auto* engineObject = aot::As<TalvoEngine::Object*>(aot::ToObject(element));
    // An element that is not an engine object has no native lifetime to check and counts as valid;
    // the others must still be alive.
    return engineObject == nullptr || Alive(engineObject);
}

void UiRebuildRegistry::DropInvalidElements()
{
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        ElementSet* queue = pass == 0 ? layoutQueue : graphicQueue;
        // Walks backwards so that RemoveAt only shifts entries already visited.
        for (int32_t i = queue->get_Count() - 1; i >= 0; --i)
        {
            UiRebuildElement* element = queue->get_Item(i);
            if (element == nullptr)
            {
                queue->RemoveAt(i);
                continue;
            }
            if (!element->IsGone())
                continue;
            queue->RemoveAt(i);
            if (pass == 0)
                element->LayoutRebuildDone();
            else
                element->GraphicRebuildDone();
        }
    }
}

void UiRebuildRegistry::RunStages(ElementSet* queue, UiRebuildStage first, UiRebuildStage last)
{
    // The stage is the outer loop: the whole queue finishes one stage before the next begins. With
    // A and B queued for layout the order is A0 B0 A1 B1 A2 B2.
    for (int32_t stage = static_cast<int32_t>(first); stage <= static_cast<int32_t>(last); ++stage)
        for (int32_t i = 0; i < queue->get_Count(); ++i)
        {
            UiRebuildElement* element = queue->get_Item(i);
            // Checked again in every stage, because an element may be destroyed by what ran
            // earlier in the same pass.
            if (!IsValidForRebuild(element))
                continue;
            // Caught per element, so one that throws does not keep the rest of the queue from its
            // stages, and it is still called for later stages itself.
            try
            {
                element->RunRebuildStage(static_cast<UiRebuildStage>(stage));
            }
            catch (const aot::ManagedException& thrown)
            {
                Debug::LogException(thrown.Get(), ContextOf(queue->get_Item(i)));
            }
        }
}

void UiRebuildRegistry::SendDone(ElementSet* queue, bool layout)
{
    // There is no validity test here, so elements destroyed during the pass are told as well.
    for (int32_t i = 0; i < queue->get_Count(); ++i)
    {
        UiRebuildElement* element = queue->get_Item(i);
        try
        {
            if (layout)
                aot::Checked(element)->LayoutRebuildDone();
            else
                aot::Checked(element)->GraphicRebuildDone();
        }
        catch (const aot::ManagedException& thrown)
        {
            Debug::LogException(thrown.Get(), ContextOf(element));
        }
    }
}

void UiRebuildRegistry::PerformRebuild()
{
    DropInvalidElements();

    // Raised before the sort and lowered after the queue is cleared, so UnregisterFromRebuild
    // cannot alter the queue in between, not even from a done callback.
    inLayoutPass = true;
    if (s_CompareByDepth == nullptr)
        s_CompareByDepth = aot::BindStaticDelegate<Comparison, &UiRebuildRegistry::CompareByDepth>();
    try
    {
        layoutQueue->Sort(s_CompareByDepth);
        RunStages(layoutQueue, UiRebuildStage::BeforeLayout, UiRebuildStage::AfterLayout);
        SendDone(layoutQueue, true);
    }
    catch (...)
    {
        // Whatever escapes must not leave the flag up, or each later unregister would be refused.
        // The rethrow skips culling and the graphic pass for this run; the graphic queue keeps its
        // entries for the next one.
        layoutQueue->Clear();
        inLayoutPass = false;
        throw;
    }
    layoutQueue->Clear();
    inLayoutPass = false;

    // Runs after layout, when the rectangles have been set, and before the graphic flag goes up,
    // so graphic rebuilds queued by the culling are accepted and run just below.
    UiClipperRegistry::CullAll();

    inGraphicPass = true;
    try
    {
        // Unlike the layout queue this one is not sorted by depth; elements run in the order the
        // set holds them.
        RunStages(graphicQueue, UiRebuildStage::BeforeRender, UiRebuildStage::LateBeforeRender);
        SendDone(graphicQueue, false);
    }
    catch (...)
    {
        graphicQueue->Clear();
        inGraphicPass = false;
        throw;
    }
    graphicQueue->Clear();
    inGraphicPass = false;
}

// The numbers must match the enum in the header, since RunStages steps through them as consecutive
// integers.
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
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(layoutQueue).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
    AOT_FIELD(graphicQueue).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
    AOT_FIELD(inLayoutPass).Flags(aot::kFieldPrivate);
    AOT_FIELD(inGraphicPass).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Instance).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_STATIC_FIELD(s_CompareByDepth).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(get_instance);
    AOT_METHOD(RegisterForLayoutRebuild);
    AOT_METHOD(TryRegisterForLayoutRebuild);
    AOT_METHOD(RegisterForGraphicRebuild);
    AOT_METHOD(TryRegisterForGraphicRebuild);
    AOT_METHOD(UnregisterFromRebuild);
    AOT_METHOD(IsRebuildingLayout);
    AOT_METHOD(IsRebuildingGraphics);
    AOT_METHOD(PerformRebuild);
}

// ---- UiGraphicRegistry -----------------------------------------------------------------

UiGraphicRegistry::UiGraphicRegistry()
{
    graphicsByCanvas = aot::New<Dictionary<Canvas*, GraphicSet*>>();
}

UiGraphicRegistry* UiGraphicRegistry::get_instance()
{
    if (s_Instance == nullptr)
        s_Instance = aot::New<UiGraphicRegistry>();
    return s_Instance;
}

void UiGraphicRegistry::AddGraphic(Canvas* canvas, UiGraphic* graphic)
{
    if (!Alive(canvas))
        return;
    UiGraphicRegistry* registry = get_instance();
    GraphicSet* graphics = nullptr;
    if (registry->graphicsByCanvas->TryGetValue(canvas, graphics))
    {
        graphics->AddIfAbsent(graphic);
        return;
    }
    graphics = aot::New<GraphicSet>();
    // A plain Add is enough, as the set was created just above and cannot hold a duplicate.
    graphics->Add(graphic);
    registry->graphicsByCanvas->Add(canvas, graphics);
}

void UiGraphicRegistry::RemoveGraphic(Canvas* canvas, UiGraphic* graphic)
{
    if (!Alive(canvas))
        return;
    GraphicSet* graphics = nullptr;
    // An emptied set stays in the table and is reused when the canvas gets its next graphic.
    if (get_instance()->graphicsByCanvas->TryGetValue(canvas, graphics))
        graphics->Remove(graphic);
}

UiGraphicRegistry::GraphicSet* UiGraphicRegistry::GraphicsOf(Canvas* canvas)
{
    GraphicSet* graphics = nullptr;
    // Tests for null only, so a destroyed canvas that still has an entry gets its set. The null
    // test must come first because a dictionary does not accept a null key.
    if (canvas != nullptr && get_instance()->graphicsByCanvas->TryGetValue(canvas, graphics))
        return graphics;
    // One set serves all canvases without an entry, so callers must not add to the result: the
    // addition would show up under each of those canvases.
    if (s_Empty == nullptr)
        s_Empty = aot::New<GraphicSet>();
    return s_Empty;
}

AOT_DEFINE_CLASS(UiGraphicRegistry, "TalvoEngine.UI", "UiGraphicRegistry")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(graphicsByCanvas).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
    AOT_STATIC_FIELD(s_Instance).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_STATIC_FIELD(s_Empty).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(get_instance);
    AOT_METHOD(AddGraphic);
    AOT_METHOD(RemoveGraphic);
    AOT_METHOD(GraphicsOf);
}
} // namespace TalvoEngine::UI
