#include "Managed/TalvoEngine/TalvoEngineImage.h"

#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/Graphics.h"
#include "Managed/TalvoEngine/Keyframe.h"
#include "Managed/TalvoEngine/Mesh.h"
#include "Managed/TalvoEngine/NetworkRecords.h"
#include "Managed/TalvoEngine/QualitySettings.h"
#include "Managed/TalvoEngine/Quaternion.h"
#include "Managed/TalvoEngine/RaycastHit.h"
#include "Managed/TalvoEngine/ScriptArray.h"
#include "Managed/TalvoEngine/Sprite.h"
#include "Managed/TalvoEngine/TalvoException.h"

aot::Image* RegisterTalvoEngineImage()
{
    using namespace TalvoEngine;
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
                                  &Collider2D::StaticClass,
                                  &Rigidbody2D::StaticClass,
                                  &RaycastHit::StaticClass,
                                  &RaycastHit2D::StaticClass,
                                  [] { return aot::ClassOf<QueryTriggerInteraction>(); },
                                  &Keyframe::StaticClass,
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
                                  &Light::StaticClass,
                                  &SortingLayer::StaticClass,
                                  [] { return aot::ClassOf<SpriteMeshType>(); },
                                  &Sprite::StaticClass,
                                  &SpriteRenderer::StaticClass,
                                  &Sprites::DataUtility::StaticClass,
                                  &InternalDrawTextureArguments::StaticClass,
                                  &Graphics::StaticClass,
                                  &Gizmos::StaticClass,
                                  &Gradient::StaticClass,
                                  &CullingGroupEvent::StaticClass,
                                  &CullingGroup::StaticClass,
                                  &CullingGroup::StateChanged::StaticClass,
                              });
}

aot::Image* RegisterTalvoScriptLangImage()
{
    return aot::RegisterImage("TalvoScript.Lang.dll", {&TalvoScript::Lang::Builtins::StaticClass, &TalvoScript::Lang::Array::StaticClass});
}
