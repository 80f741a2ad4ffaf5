/*
 * Registers the UI classes with the runtime as one image named TalvoEngine.UI.dll. The single
 * function hands aot::RegisterImage a list of class accessors, grouped by subject from pools and
 * events through input, graphics and layout to the controls. The includes are needed because
 * naming a class's StaticClass member requires its full definition, so a type added to the list
 * may need its header added here too.
 */
#include "Managed/TalvoEngine.UI/TalvoEngineUIImage.h"

#include "Managed/TalvoEngine.UI/Button.h"
#include "Managed/TalvoEngine.UI/CanvasScaler.h"
#include "Managed/TalvoEngine.UI/DefaultControls.h"
#include "Managed/TalvoEngine.UI/Dropdown.h"
#include "Managed/TalvoEngine.UI/GraphicRaycaster.h"
#include "Managed/TalvoEngine.UI/Image.h"
#include "Managed/TalvoEngine.UI/InputField.h"
#include "Managed/TalvoEngine.UI/InputModules.h"
#include "Managed/TalvoEngine.UI/LayoutGroups.h"
#include "Managed/TalvoEngine.UI/MeshEffects.h"
#include "Managed/TalvoEngine.UI/UiMasking.h"
#include "Managed/TalvoEngine.UI/UiText.h"
#include "Managed/TalvoEngine.UI/Raycasters.h"
#include "Managed/TalvoEngine.UI/ScrollRect.h"
#include "Managed/TalvoEngine.UI/Slider.h"
#include "Managed/TalvoEngine.UI/Toggle.h"
#include "Managed/TalvoEngine.UI/UiEventDispatcher.h"
#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/TextGenerator.h"

// Defined outside any namespace, with the two using directives kept inside the body so that the
// list can use short names without affecting the rest of the file. The caller receives whatever
// image pointer RegisterImage returns.
aot::Image* RegisterTalvoEngineUIImage()
{
    using namespace TalvoEngine;
    using namespace TalvoEngine::UI;
    // The list holds functions, not finished classes: taking the address of StaticClass does not
    // call it. Types reached through aot::ClassOf, such as NavDirection, are wrapped in lambdas
    // that capture nothing and can therefore convert to plain function pointers like their
    // neighbours. Template classes are entered once per instantiation, so UiListPool<Vector2> and
    // UiListPool<Vector3> are separate entries and a new element type needs its own. A declaring
    // class does not have to come first: SliderEvent stands before Slider, which its definition
    // names as its declaring class.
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
                                  &UiListPool<Canvas*>::StaticClass,
                                  &UiListPool<RectMask2D*>::StaticClass,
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
                                  &GraphicRaycaster::StaticClass,
                                  [] { return aot::ClassOf<GraphicRaycaster::RaycastBlockers>(); },
                                  // Tweens.
                                  &ColorTweenCallback::StaticClass,
                                  &FloatTweenCallback::StaticClass,
                                  [] { return aot::ClassOf<ColorTween::Mode>(); },
                                  &ColorTween::StaticClass,
                                  &FloatTween::StaticClass,
                                  &TweenRunner<ColorTween>::StaticClass,
                                  &TweenRunner<FloatTween>::StaticClass,
                                  // Rebuilds, graphics and their meshes.
                                  [] { return aot::ClassOf<UiRebuildStage>(); },
                                  &UiRebuildElement::StaticClass,
                                  &UiRebuildRegistry::StaticClass,
                                  &UiGraphicRegistry::StaticClass,
                                  &UiIndexedSet<UiRebuildElement*>::StaticClass,
                                  &UiIndexedSet<UiGraphic*>::StaticClass,
                                  &UiIndexedSet<UiClipper*>::StaticClass,
                                  &VertexHelper::StaticClass,
                                  &IMeshModifier::StaticClass,
                                  &UiMaterialModifier::StaticClass,
                                  &UiGraphic::StaticClass,
                                  &BaseMeshEffect::StaticClass,
                                  &Shadow::StaticClass,
                                  &Outline::StaticClass,
                                  &PositionAsUV1::StaticClass,
                                  // Masking and clipping.
                                  &UiClippable::StaticClass,
                                  &UiMaskable::StaticClass,
                                  &UiClipper::StaticClass,
                                  &UiCullStateEvent::StaticClass,
                                  &UiMaskableGraphic::StaticClass,
                                  &Mask::StaticClass,
                                  &UiRectVertexClipper::StaticClass,
                                  &RectMask2D::StaticClass,
                                  &UiStencilCacheEntry::StaticClass,
                                  &UiStencilMaterialCache::StaticClass,
                                  &UiClipperRegistry::StaticClass,
                                  &UiClipUtility::StaticClass,
                                  &UiMaskUtility::StaticClass,
                                  &UiObjectDisposal::StaticClass,
                                  // Layout and scaling.
                                  &LayoutRebuildEntry::StaticClass,
                                  &ILayoutSizeSource::StaticClass,
                                  &ILayoutApplier::StaticClass,
                                  &ISelfLayoutApplier::StaticClass,
                                  &IChildLayoutApplier::StaticClass,
                                  &ILayoutExclusion::StaticClass,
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
                                  // Images.
                                  [] { return aot::ClassOf<ImageDrawMode>(); },
                                  [] { return aot::ClassOf<ImageFillShape>(); },
                                  &Image::StaticClass,
                                  &RawImage::StaticClass,
                                  // Text.
                                  &UiFontSettings::StaticClass,
                                  &UiFontUpdateTracker::StaticClass,
                                  &Text::StaticClass,
                                  // Controls.
                                  &PropertySetter::StaticClass,
                                  [] { return aot::ClassOf<Navigation::Mode>(); },
                                  &Navigation::StaticClass,
                                  &ColorBlock::StaticClass,
                                  &SpriteState::StaticClass,
                                  &AnimationTriggers::StaticClass,
                                  [] { return aot::ClassOf<SelectableTransition>(); },
                                  [] { return aot::ClassOf<SelectionState>(); },
                                  &Selectable::StaticClass,
                                  &ButtonClickedEvent::StaticClass,
                                  &Button::StaticClass,
                                  &ToggleEvent::StaticClass,
                                  [] { return aot::ClassOf<ToggleTransition>(); },
                                  &Toggle::StaticClass,
                                  &ToggleGroup::StaticClass,
                                  [] { return aot::ClassOf<SlideDirection>(); },
                                  &ScrollEvent::StaticClass,
                                  &Scrollbar::StaticClass,
                                  &ScrollRectEvent::StaticClass,
                                  [] { return aot::ClassOf<ScrollMovement>(); },
                                  [] { return aot::ClassOf<ScrollbarVisibility>(); },
                                  &ScrollRect::StaticClass,
                                  &SliderEvent::StaticClass,
                                  &Slider::StaticClass,
                                  [] { return aot::ClassOf<InputFieldContentType>(); },
                                  [] { return aot::ClassOf<InputFieldInputType>(); },
                                  [] { return aot::ClassOf<InputFieldLineType>(); },
                                  [] { return aot::ClassOf<InputFieldCharacterValidation>(); },
                                  [] { return aot::ClassOf<EditResult>(); },
                                  &EndEditEvent::StaticClass,
                                  &ValueChangedEvent::StaticClass,
                                  &ValidateInputCallback::StaticClass,
                                  &InputField::StaticClass,
                                  &OptionData::StaticClass,
                                  &OptionDataList::StaticClass,
                                  &DropdownEvent::StaticClass,
                                  &DropdownItem::StaticClass,
                                  &Dropdown::StaticClass,
                                  &DefaultControls::StaticClass,
                              });
}
