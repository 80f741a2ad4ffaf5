#include "Managed/TalvoEngine/TalvoEngineImage.h"

#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/NetworkRecords.h"
#include "Managed/TalvoEngine/ScriptArray.h"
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
                                  // Value types.
                                  &Vector3::StaticClass,
                                  &Quaternion::StaticClass,
                              });
}

aot::Image* RegisterTalvoScriptLangImage()
{
    return aot::RegisterImage("TalvoScript.Lang.dll", {&TalvoScript::Lang::Builtins::StaticClass, &TalvoScript::Lang::Array::StaticClass});
}
