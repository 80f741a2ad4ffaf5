/*
 * Lists the types that make up the two managed images, "TalvoEngine.dll" and
 * "TalvoScript.Lang.dll", and hands each list to the ahead-of-time runtime. An entry is a function
 * that yields a class description, not the description itself, so building a list calls none of
 * them. The functions keep no state of their own and return the image that the runtime gives back.
 * The long include list is there because naming a type's StaticClass needs its full declaration.
 */
#include "Managed/TalvoEngine/TalvoEngineImage.h"

#include "Managed/TalvoEngine/Animation.h"
#include "Managed/TalvoEngine/AnimationCurve.h"
#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/AsyncOperation.h"
#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/Collision.h"
#include "Managed/TalvoEngine/Coroutine.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/Graphics.h"
#include "Managed/TalvoEngine/IMGUI.h"
#include "Managed/TalvoEngine/IMGUILayout.h"
#include "Managed/TalvoEngine/IMGUITextEditor.h"
#include "Managed/TalvoEngine/Input.h"
#include "Managed/TalvoEngine/iOS.h"
#include "Managed/TalvoEngine/Keyframe.h"
#include "Managed/TalvoEngine/Mesh.h"
#include "Managed/TalvoEngine/NetworkRecords.h"
#include "Managed/TalvoEngine/Playable.h"
#include "Managed/TalvoEngine/QualitySettings.h"
#include "Managed/TalvoEngine/Physics.h"
#include "Managed/TalvoEngine/Physics2D.h"
#include "Managed/TalvoEngine/Quaternion.h"
#include "Managed/TalvoEngine/RaycastHit.h"
#include "Managed/TalvoEngine/RectTransform.h"
#include "Managed/TalvoEngine/ScriptArray.h"
#include "Managed/TalvoEngine/SceneManager.h"
#include "Managed/TalvoEngine/ScriptEvent.h"
#include "Managed/TalvoEngine/SendMouseEvents.h"
#include "Managed/TalvoEngine/ParticleSystem.h"
#include "Managed/TalvoEngine/Sprite.h"
#include "Managed/TalvoEngine/Audio.h"
#include "Managed/TalvoEngine/StackTraceUtility.h"
#include "Managed/TalvoEngine/TalvoException.h"
#include "Managed/TalvoEngine/WWW.h"
#include "Managed/TalvoEngine/GameCenter.h"

// A type belongs to this image by having an entry here, so a new engine type needs its header
// included above and a line in the list. Nested types are listed on their own beside their owner,
// as with Transform and Transform::Enumerator, because an entry stands for a single class. Each
// call goes through RegisterImage again; no result is kept here.
aot::Image* RegisterTalvoEngineImage()
{
    using namespace TalvoEngine;
    // Entries take two forms. A class gives the address of its own StaticClass. An enum can't have
    // member functions, so a lambda without captures asks ClassOf for it; the generic definitions
    // also use lambdas, to fix the number of type parameters, as in ScriptEventDefinition(2). Some
    // names repeat the TalvoEngine:: qualifier despite the using directive, which pins them to
    // this namespace even where another visible name is spelled the same. Among the script events,
    // value types such as bool or Color have an instance each, while reference types share the
    // SharedArgument form for their number of parameters.
    return aot::RegisterImage("TalvoEngine.dll",
                              {
                                  // The object model.
                                  &TalvoEngine::Object::StaticClass,
                                  [] { return aot::ClassOf<HideFlags>(); },
                                  &ScriptableObject::StaticClass,
                                  &YieldInstruction::StaticClass,
                                  &AsyncOperation::StaticClass,
                                  &ResourceRequest::StaticClass,
                                  &Resources::StaticClass,
                                  &Component::StaticClass,
                                  &Behaviour::StaticClass,
                                  &MonoBehaviour::StaticClass,
                                  &Transform::StaticClass,
                                  &Transform::Enumerator::StaticClass,
                                  [] { return aot::ClassOf<Space>(); },
                                  &TrackedReference::StaticClass,
                                  &RectOffset::StaticClass,
                                  &RectTransform::StaticClass,
                                  [] { return aot::ClassOf<RectTransform::Edge>(); },
                                  [] { return aot::ClassOf<RectTransform::Axis>(); },
                                  &RectTransform::ReapplyDrivenProperties::StaticClass,
                                  &RectTransformUtility::StaticClass,
                                  // Canvases and text.
                                  &UiRaycastFilter::StaticClass,
                                  &Canvas::StaticClass,
                                  &Canvas::WillRenderCanvases::StaticClass,
                                  &CanvasGroup::StaticClass,
                                  &CanvasRenderer::StaticClass,
                                  &DrivenPropertyTracker::StaticClass,
                                  &UIVertex::StaticClass,
                                  &UICharInfo::StaticClass,
                                  &UILineInfo::StaticClass,
                                  [] { return aot::ClassOf<FontStyle>(); },
                                  [] { return aot::ClassOf<TextAnchor>(); },
                                  &Font::StaticClass,
                                  &Font::FontTextureRebuildCallback::StaticClass,
                                  &Font::TextureRebuiltHandler::StaticClass,
                                  &TextGenerationSettings::StaticClass,
                                  &TextGenerator::StaticClass,
                                  &GameObject::StaticClass,
                                  [] { return aot::ClassOf<SendMessageOptions>(); },
                                  // Attributes.
                                  &DisallowMultipleInclusionAttribute::StaticClass,
                                  &EditorScriptAttribute::StaticClass,
                                  &RequiredComponentAttribute::StaticClass,
                                  &AddComponentMenu::StaticClass,
                                  &SerializeField::StaticClass,
                                  &SerializePrivateVariables::StaticClass,
                                  &HideInInspector::StaticClass,
                                  &ImageEffectOpaque::StaticClass,
                                  &ImageEffectTransformsToLDR::StaticClass,
                                  &RangeAttribute::StaticClass,
                                  [] { return aot::ClassOf<ResultTypeRule>(); },
                                  &ResultTypeRuleAttribute::StaticClass,
                                  &NativeCallAttribute::StaticClass,
                                  &RunsInEditModeAttribute::StaticClass,
                                  &SelectionRootAttribute::StaticClass,
                                  &EngineApiAttribute::StaticClass,
                                  &ThreadSafeAttribute::StaticClass,
                                  &ObsoleteInPlayerAttribute::StaticClass,
                                  &Serialization::FormerlySerializedAsAttribute::StaticClass,
                                  &AttributeHelperEngine::StaticClass,
                                  // Errors and records.
                                  &TalvoException::StaticClass,
                                  &NetworkPlayer::StaticClass,
                                  &NetworkViewID::StaticClass,
                                  &NetworkMessageInfo::StaticClass,
                                  &HostData::StaticClass,
                                  &TalvoEngine::RPC::StaticClass,
                                  // Math and geometry.
                                  &Vector2::StaticClass,
                                  &Vector3::StaticClass,
                                  &Vector4::StaticClass,
                                  &Quaternion::StaticClass,
                                  &Matrix4x4::StaticClass,
                                  &MathfLimits::StaticClass,
                                  &Mathf::StaticClass,
                                  &TalvoEngine::Random::StaticClass,
                                  &TalvoEngine::Time::StaticClass,
                                  &TextFormatter::StaticClass,
                                  &Color::StaticClass,
                                  &Color32::StaticClass,
                                  &Rect::StaticClass,
                                  &Bounds::StaticClass,
                                  &Ray::StaticClass,
                                  &Plane::StaticClass,
                                  &Collider::StaticClass,
                                  &Rigidbody::StaticClass,
                                  &Physics::StaticClass,
                                  &Collider2D::StaticClass,
                                  &Rigidbody2D::StaticClass,
                                  &RaycastHit::StaticClass,
                                  &RaycastHit2D::StaticClass,
                                  &ContactPoint2D::StaticClass,
                                  &Collision2D::StaticClass,
                                  &Physics2D::StaticClass,
                                  &ContactPoint::StaticClass,
                                  &Collision::StaticClass,
                                  &Collision::ContactEnumerator::StaticClass,
                                  &ControllerColliderHit::StaticClass,
                                  &ClothSphereColliderPair::StaticClass,
                                  [] { return aot::ClassOf<QueryTriggerInteraction>(); },
                                  &Keyframe::StaticClass,
                                  &AnimationCurve::StaticClass,
                                  &TalvoEngine::Animation::StaticClass,
                                  &TalvoEngine::AnimationState::StaticClass,
                                  &TalvoEngine::AnimationEvent::StaticClass,
                                  &TalvoEngine::AnimatorStateInfo::StaticClass,
                                  &TalvoEngine::AnimatorClipInfo::StaticClass,
                                  &LayerMask::StaticClass,
                                  // Rendering: cameras, materials and textures, meshes,
                                  // renderers and sprites, gradients and culling groups.
                                  &Camera::StaticClass,
                                  &Camera::CameraCallback::StaticClass,
                                  &Shader::StaticClass,
                                  &Material::StaticClass,
                                  [] { return aot::ClassOf<TextureFormat>(); },
                                  [] { return aot::ClassOf<RenderTextureFormat>(); },
                                  &Texture::StaticClass,
                                  &Texture2D::StaticClass,
                                  &RenderTexture::StaticClass,
                                  &QualitySettings::StaticClass,
                                  &Mesh::StaticClass,
                                  &MeshFilter::StaticClass,
                                  &Renderer::StaticClass,
                                  &MeshRenderer::StaticClass,
                                  &Light::StaticClass,
                                  &SortingLayer::StaticClass,
                                  [] { return aot::ClassOf<SpriteMeshType>(); },
                                  &Sprite::StaticClass,
                                  &SpriteRenderer::StaticClass,
                                  &Sprites::DataUtility::StaticClass,
                                  &AudioClip::StaticClass,
                                  &AudioBehaviour::StaticClass,
                                  &AudioSource::StaticClass,
                                  &AudioListener::StaticClass,
                                  &ParticleSystem::StaticClass,
                                  // Web downloads.
                                  &TalvoEngine::WWW::StaticClass,
                                  // Game Center.
                                  &SocialPlatforms::GameCenter::GameCenterPlatform::StaticClass,
                                  &SocialPlatforms::GameCenter::GameCenterPlatform::ResultCallback::StaticClass,
                                  &SocialPlatforms::GameCenter::GcAchievementData::StaticClass,
                                  &InternalDrawTextureArguments::StaticClass,
                                  &Graphics::StaticClass,
                                  &Gizmos::StaticClass,
                                  &Gradient::StaticClass,
                                  &CullingGroupEvent::StaticClass,
                                  &CullingGroup::StaticClass,
                                  &CullingGroup::StateChanged::StaticClass,
                                  // Script behaviours and coroutines.
                                  &WaitForSeconds::StaticClass,
                                  &WaitForEndOfFrame::StaticClass,
                                  &WaitForFixedUpdate::StaticClass,
                                  &Coroutine::StaticClass,
                                  &SetupCoroutine::StaticClass,
                                  &StateMachineBehaviour::StaticClass,
                                  &ISerializationCallbackReceiver::StaticClass,
                                  // Script events: the generic definitions first (lookups by name find
                                  // them), then the compiled instances, reference types by the shared form.
                                  [] { return aot::ClassOf<Events::ListenerMode>(); },
                                  [] { return aot::ClassOf<Events::ListenerCallState>(); },
                                  [] { return Events::ScriptEventActionDefinition(1); },
                                  [] { return Events::ScriptEventActionDefinition(2); },
                                  [] { return Events::ScriptEventActionDefinition(3); },
                                  [] { return Events::ScriptEventActionDefinition(4); },
                                  [] { return Events::RuntimeListenerDefinition(1); },
                                  [] { return Events::RuntimeListenerDefinition(2); },
                                  [] { return Events::RuntimeListenerDefinition(3); },
                                  [] { return Events::RuntimeListenerDefinition(4); },
                                  &Events::CachedRuntimeListenerDefinition,
                                  [] { return Events::ScriptEventDefinition(1); },
                                  [] { return Events::ScriptEventDefinition(2); },
                                  [] { return Events::ScriptEventDefinition(3); },
                                  [] { return Events::ScriptEventDefinition(4); },
                                  &Events::ScriptEventAction<>::StaticClass,
                                  &Events::ScriptEventAction<bool>::StaticClass,
                                  &Events::ScriptEventAction<int32_t>::StaticClass,
                                  &Events::ScriptEventAction<aot::SharedArgument<0>*>::StaticClass,
                                  &Events::ScriptEventAction<float>::StaticClass,
                                  &Events::ScriptEventAction<Color>::StaticClass,
                                  &Events::ScriptEventAction<Vector2>::StaticClass,
                                  &Events::ScriptEventAction<aot::SharedArgument<0>*, aot::SharedArgument<1>*>::StaticClass,
                                  &Events::ScriptEventAction<aot::SharedArgument<0>*, aot::SharedArgument<1>*, aot::SharedArgument<2>*>::StaticClass,
                                  &Events::ScriptEventAction<aot::SharedArgument<0>*, aot::SharedArgument<1>*, aot::SharedArgument<2>*,
                                                             aot::SharedArgument<3>*>::StaticClass,
                                  &Events::DelegateUtility::StaticClass,
                                  &Events::RuntimeListenerBase::StaticClass,
                                  &Events::RuntimeListener<>::StaticClass,
                                  &Events::RuntimeListener<bool>::StaticClass,
                                  &Events::RuntimeListener<int32_t>::StaticClass,
                                  &Events::RuntimeListener<aot::SharedArgument<0>*>::StaticClass,
                                  &Events::RuntimeListener<float>::StaticClass,
                                  &Events::RuntimeListener<Color>::StaticClass,
                                  &Events::RuntimeListener<Vector2>::StaticClass,
                                  &Events::RuntimeListener<aot::SharedArgument<0>*, aot::SharedArgument<1>*>::StaticClass,
                                  &Events::RuntimeListener<aot::SharedArgument<0>*, aot::SharedArgument<1>*, aot::SharedArgument<2>*>::StaticClass,
                                  &Events::RuntimeListener<aot::SharedArgument<0>*, aot::SharedArgument<1>*, aot::SharedArgument<2>*,
                                                           aot::SharedArgument<3>*>::StaticClass,
                                  &Events::CachedRuntimeListener<bool>::StaticClass,
                                  &Events::CachedRuntimeListener<int32_t>::StaticClass,
                                  &Events::CachedRuntimeListener<aot::SharedArgument<0>*>::StaticClass,
                                  &Events::CachedRuntimeListener<float>::StaticClass,
                                  &Events::RuntimeListenerList::StaticClass,
                                  &Events::ListenerArgument::StaticClass,
                                  &Events::PersistentListener::StaticClass,
                                  &Events::PersistentListenerGroup::StaticClass,
                                  &Events::ScriptEventBase::StaticClass,
                                  &Events::ScriptEvent<>::StaticClass,
                                  &Events::ScriptEvent<bool>::StaticClass,
                                  &Events::ScriptEvent<int32_t>::StaticClass,
                                  &Events::ScriptEvent<aot::SharedArgument<0>*>::StaticClass,
                                  &Events::ScriptEvent<float>::StaticClass,
                                  &Events::ScriptEvent<Color>::StaticClass,
                                  &Events::ScriptEvent<Vector2>::StaticClass,
                                  &Events::ScriptEvent<aot::SharedArgument<0>*, aot::SharedArgument<1>*>::StaticClass,
                                  &Events::ScriptEvent<aot::SharedArgument<0>*, aot::SharedArgument<1>*, aot::SharedArgument<2>*>::StaticClass,
                                  &Events::ScriptEvent<aot::SharedArgument<0>*, aot::SharedArgument<1>*, aot::SharedArgument<2>*,
                                                       aot::SharedArgument<3>*>::StaticClass,
                                  // Application services, scenes, preferences and displays.
                                  [] { return aot::ClassOf<SystemLanguage>(); },
                                  [] { return aot::ClassOf<NetworkReachability>(); },
                                  &Application::StaticClass,
                                  &Application::LogCallback::StaticClass,
                                  &Screen::StaticClass,
                                  &SystemInfo::StaticClass,
                                  &PlayerPrefsException::StaticClass,
                                  &PlayerPrefs::StaticClass,
                                  &Display::StaticClass,
                                  &Display::DisplaysUpdatedDelegate::StaticClass,
                                  [] { return aot::ClassOf<SceneManagement::LoadSceneMode>(); },
                                  &SceneManagement::Scene::StaticClass,
                                  &SceneManagement::SceneManager::StaticClass,
                                  // Input, touches, the on-screen keyboard and mouse events.
                                  [] { return aot::ClassOf<KeyCode>(); },
                                  [] { return aot::ClassOf<TouchPhase>(); },
                                  [] { return aot::ClassOf<TouchType>(); },
                                  [] { return aot::ClassOf<IMECompositionMode>(); },
                                  [] { return aot::ClassOf<TouchScreenKeyboardType>(); },
                                  &Touch::StaticClass,
                                  &LocationService::StaticClass,
                                  &Input::StaticClass,
                                  &TouchScreenKeyboard_InternalConstructorHelperArguments::StaticClass,
                                  &TouchScreenKeyboard::StaticClass,
                                  &GUILayer::StaticClass,
                                  &GUIElement::StaticClass,
                                  &SendMouseEvents::StaticClass,
                                  &SendMouseEvents::HitInfo::StaticClass,
                                  // The device's own services.
                                  [] { return aot::ClassOf<iOS::DeviceGeneration>(); },
                                  [] { return aot::ClassOf<iOS::CalendarUnit>(); },
                                  [] { return aot::ClassOf<iOS::CalendarIdentifier>(); },
                                  &iOS::Device::StaticClass,
                                  &iOS::NotificationHandler::StaticClass,
                                  &iOS::ADBannerView::StaticClass,
                                  &iOS::ADInterstitialAd::StaticClass,
                                  &iOS::LocalNotification::StaticClass,
                                  &iOS::RemoteNotification::StaticClass,
                                  &iOS::NotificationServices::StaticClass,
                                  // Logging, stack traces and crash reports.
                                  [] { return aot::ClassOf<LogType>(); },
                                  &ILogHandler::StaticClass,
                                  &ILogger::StaticClass,
                                  &Logger::StaticClass,
                                  &DebugLogHandler::StaticClass,
                                  &Debug::StaticClass,
                                  &StackTraceUtility::StaticClass,
                                  &UnhandledExceptionHandler::StaticClass,
                                  &CrashReport::StaticClass,
                                  // Asynchronous operations.
                                  &AssetBundleCreateRequest::StaticClass,
                                  &AssetBundleRequest::StaticClass,
                                  // Playable graphs.
                                  [] { return aot::ClassOf<Experimental::Director::PlayState>(); },
                                  &Experimental::Director::FrameData::StaticClass,
                                  &Experimental::Director::Playable::StaticClass,
                                  // The immediate-mode GUI.
                                  [] { return aot::ClassOf<EventType>(); },
                                  [] { return aot::ClassOf<EventModifiers>(); },
                                  [] { return aot::ClassOf<FocusType>(); },
                                  [] { return aot::ClassOf<ImagePosition>(); },
                                  [] { return aot::ClassOf<TextClipping>(); },
                                  [] { return aot::ClassOf<TextureScaleMode>(); },
                                  &Event::StaticClass,
                                  &GUIContent::StaticClass,
                                  &GUIStyleState::StaticClass,
                                  &Internal_DrawArguments::StaticClass,
                                  &GUIStyle::StaticClass,
                                  &GUISettings::StaticClass,
                                  &GUISkin::StaticClass,
                                  &GUITargetAttribute::StaticClass,
                                  &ExitGUIException::StaticClass,
                                  &GUIUtility::StaticClass,
                                  &GUI::StaticClass,
                                  &GUI::WindowFunction::StaticClass,
                                  [] { return aot::ClassOf<GUILayoutConstraintKind>(); },
                                  &GUILayoutConstraint::StaticClass,
                                  &GUILayoutElement::StaticClass,
                                  &GUIWrappedTextElement::StaticClass,
                                  &GUILayoutContainer::StaticClass,
                                  &GUILayoutScrollContainer::StaticClass,
                                  &GUILayoutRecord::StaticClass,
                                  &GUILayoutUtility::StaticClass,
                                  &LayoutWindowCallback::StaticClass,
                                  &GUILayoutControls::StaticClass,
                                  [] { return aot::ClassOf<TextEditOp>(); },
                                  &TextLinesAttribute::StaticClass,
                                  &TextEditor::StaticClass,
                                  &GUIText::StaticClass,
                                  &GUITexture::StaticClass,
                              });
}

// The script language's support types form an image of their own, separate from the engine's, so a
// lookup by image name has to ask for "TalvoScript.Lang.dll" to find them.
aot::Image* RegisterTalvoScriptLangImage()
{
    // Both names are written out in full because the using directive in the function above ends
    // with that function.
    return aot::RegisterImage("TalvoScript.Lang.dll", {&TalvoScript::Lang::Builtins::StaticClass, &TalvoScript::Lang::Array::StaticClass});
}
