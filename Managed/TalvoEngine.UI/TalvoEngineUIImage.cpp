#include "Managed/TalvoEngine.UI/TalvoEngineUIImage.h"

#include "Managed/TalvoEngine.UI/CanvasScaler.h"
#include "Managed/TalvoEngine.UI/InputModules.h"
#include "Managed/TalvoEngine.UI/LayoutGroups.h"
#include "Managed/TalvoEngine.UI/Raycasters.h"
#include "Managed/TalvoEngine.UI/UiEventDispatcher.h"
#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/TextGenerator.h"

aot::Image* RegisterTalvoEngineUIImage()
{
    using namespace TalvoEngine;
    using namespace TalvoEngine::UI;
    return aot::RegisterImage("TalvoEngine.UI.dll",
                              {
                                  // Collections and the pools the framework borrows from.
                                  &UiListPool<int32_t>::StaticClass,
                                  &UiListPool<Color32>::StaticClass,
                                  &UiListPool<Vector2>::StaticClass,
                                  &UiListPool<Vector3>::StaticClass,
                                  &UiListPool<Vector4>::StaticClass,
                                  &UiListPool<UIVertex>::StaticClass,
                                  &UiListPool<Component*>::StaticClass,
                                  &UiListPool<Transform*>::StaticClass,
                                  &UiObjectPool<UiEventDispatcher::ReceiverList>::StaticClass,
                                  // Components, records and the event system.
                                  &UiComponent::StaticClass,
                                  [] { return aot::ClassOf<NavDirection>(); },
                                  [] { return aot::ClassOf<PointerButton>(); },
                                  &RaycastResult::StaticClass,
                                  &UiEventArgsBase::StaticClass,
                                  &UiEventArgs::StaticClass,
                                  &MoveEventArgs::StaticClass,
                                  &PointerEventArgs::StaticClass,
                                  &EventSystem::StaticClass,
                                  &RaycasterRegistry::StaticClass,
                                  // Dispatch.
                                  &IUiEventReceiver::StaticClass,
                                  &IPointerEnterReceiver::StaticClass,
                                  &IPointerExitReceiver::StaticClass,
                                  &IPointerDownReceiver::StaticClass,
                                  &IPointerUpReceiver::StaticClass,
                                  &IPointerClickReceiver::StaticClass,
                                  &IDragInitReceiver::StaticClass,
                                  &IDragBeginReceiver::StaticClass,
                                  &IDragReceiver::StaticClass,
                                  &IDragEndReceiver::StaticClass,
                                  &IDropReceiver::StaticClass,
                                  &IScrollReceiver::StaticClass,
                                  &ISelectionUpdateReceiver::StaticClass,
                                  &ISelectReceiver::StaticClass,
                                  &IDeselectReceiver::StaticClass,
                                  &IMoveReceiver::StaticClass,
                                  &ISubmitReceiver::StaticClass,
                                  &ICancelReceiver::StaticClass,
                                  &UiEventDispatcher::StaticClass,
                                  [] { return aot::ClassOf<TriggerEventId>(); },
                                  &TriggerScriptEvent::StaticClass,
                                  &TriggerEntry::StaticClass,
                                  &EventTrigger::StaticClass,
                                  // Input modules.
                                  &InputModuleBase::StaticClass,
                                  [] { return aot::ClassOf<PressPhase>(); },
                                  &ButtonFrameData::StaticClass,
                                  &MouseButtonSlot::StaticClass,
                                  &MouseFrameState::StaticClass,
                                  &PointerModuleBase::StaticClass,
                                  &StandaloneInputModule::StaticClass,
                                  &TouchInputModule::StaticClass,
                                  // Raycasters.
                                  &RaycasterBase::StaticClass,
                                  &PhysicsRaycaster::StaticClass,
                                  &Physics2DRaycaster::StaticClass,
                                  // Rebuilds, layout and scaling.
                                  [] { return aot::ClassOf<UiRebuildStage>(); },
                                  &UiRebuildElement::StaticClass,
                                  &UiRebuildRegistry::StaticClass,
                                  &ILayoutSizeSource::StaticClass,
                                  &ILayoutApplier::StaticClass,
                                  &ISelfLayoutApplier::StaticClass,
                                  &IChildLayoutApplier::StaticClass,
                                  &ILayoutExclusion::StaticClass,
                                  &LayoutRebuildEntry::StaticClass,
                                  &UiObjectPool<LayoutRebuildEntry>::StaticClass,
                                  &LayoutQuery::StaticClass,
                                  &LayoutElement::StaticClass,
                                  [] { return aot::ClassOf<SizeFitMode>(); },
                                  &ContentSizeFitter::StaticClass,
                                  [] { return aot::ClassOf<AspectFitMode>(); },
                                  &AspectRatioFitter::StaticClass,
                                  &LayoutGroupBase::StaticClass,
                                  &LinearLayoutGroup::StaticClass,
                                  &HorizontalLayoutGroup::StaticClass,
                                  &VerticalLayoutGroup::StaticClass,
                                  [] { return aot::ClassOf<GridStartCorner>(); },
                                  [] { return aot::ClassOf<GridStartAxis>(); },
                                  [] { return aot::ClassOf<GridConstraint>(); },
                                  &GridLayoutGroup::StaticClass,
                                  [] { return aot::ClassOf<CanvasScaleMode>(); },
                                  [] { return aot::ClassOf<ScreenMatchMode>(); },
                                  [] { return aot::ClassOf<PhysicalLengthUnit>(); },
                                  &CanvasScaler::StaticClass,
                              });
}
