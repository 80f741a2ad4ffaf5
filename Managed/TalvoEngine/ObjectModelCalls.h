/*
 * Holds string constants and nothing that runs, grouped in one struct per managed class. Each text
 * is made of the namespace and class, two colons, the method name and the parameter types in
 * brackets, with commas but no spaces between them. Neither the return type nor the instance of a
 * non-static method appears in the text, so a caller has to supply both through the function
 * pointer type it passes along with the constant.
 */
#pragma once

// Full names of the internal calls of the managed object model, exactly as the engine
// knows them (it registers each under the text before "("). The classes that use them
// pass these constants to AOT_ICALL; a changed character here breaks the binding.

namespace TalvoEngine
{
// One constant's name may begin another's, as FindObjectsOfType begins
// FindObjectsOfTypeIncludingAssets. They stay apart because the whole text up to the bracket
// counts, and that text is unique within this group.
struct ObjectCalls
{
    // The object is written out as a parameter here, whereas get_name() below has empty brackets
    // and its object has to come in as an extra first argument.
    static constexpr char Internal_CloneSingle[] = "TalvoEngine.Object::Internal_CloneSingle(TalvoEngine.Object)";
    // The & marks structs passed by address, so the function pointer needs Vector3* and
    // Quaternion* in these places. The INTERNAL_CALL_ prefix belongs to the key: without it the
    // text names a different call.
    static constexpr char Internal_InstantiateSingle[] =
        "TalvoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(TalvoEngine.Object,TalvoEngine.Vector3&,TalvoEngine.Quaternion&)";
    // System.Single is a 32-bit float, so the pointer type must say float; a double would be
    // passed differently.
    static constexpr char Destroy[] = "TalvoEngine.Object::Destroy(TalvoEngine.Object,System.Single)";
    // The second argument is a Boolean here and a float in Destroy, so the two calls cannot share
    // one function pointer type.
    static constexpr char DestroyImmediate[] = "TalvoEngine.Object::DestroyImmediate(TalvoEngine.Object,System.Boolean)";
    static constexpr char FindObjectsOfType[] = "TalvoEngine.Object::FindObjectsOfType(System.Type)";
    static constexpr char get_name[] = "TalvoEngine.Object::get_name()";
    static constexpr char set_name[] = "TalvoEngine.Object::set_name(System.String)";
    static constexpr char DontDestroyOnLoad[] = "TalvoEngine.Object::DontDestroyOnLoad(TalvoEngine.Object)";
    static constexpr char get_hideFlags[] = "TalvoEngine.Object::get_hideFlags()";
    static constexpr char set_hideFlags[] = "TalvoEngine.Object::set_hideFlags(TalvoEngine.HideFlags)";
    static constexpr char DestroyObject[] = "TalvoEngine.Object::DestroyObject(TalvoEngine.Object,System.Single)";
    static constexpr char FindSceneObjectsOfType[] = "TalvoEngine.Object::FindSceneObjectsOfType(System.Type)";
    static constexpr char FindObjectsOfTypeIncludingAssets[] = "TalvoEngine.Object::FindObjectsOfTypeIncludingAssets(System.Type)";
    static constexpr char ToString[] = "TalvoEngine.Object::ToString()";
    // Takes the instance ID as a 32-bit integer, so the question can be asked without holding a
    // reference to the object.
    static constexpr char DoesObjectWithInstanceIDExist[] = "TalvoEngine.Object::DoesObjectWithInstanceIDExist(System.Int32)";
};

// Several constants here are named like ones in ComponentCalls. All are plain character arrays, so
// taking one from the wrong struct still compiles and binds another function.
struct GameObjectCalls
{
    static constexpr char Internal_CreateGameObject[] = "TalvoEngine.GameObject::Internal_CreateGameObject(TalvoEngine.GameObject,System.String)";
    static constexpr char GetComponent[] = "TalvoEngine.GameObject::GetComponent(System.Type)";
    // System.IntPtr is a pointer-sized integer, 8 bytes in a 64-bit process and 4 in a 32-bit one,
    // so a fixed 32-bit parameter would not fit everywhere.
    static constexpr char GetComponentFastPath[] = "TalvoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)";
    static constexpr char GetComponentInChildren[] = "TalvoEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)";
    static constexpr char GetComponentInParent[] = "TalvoEngine.GameObject::GetComponentInParent(System.Type)";
    // Four Booleans in a row stand between the type and the last object. Swapping two of them in a
    // caller still fits the signature, so their order has to be checked by hand.
    static constexpr char GetComponentsInternal[] =
        "TalvoEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)";
    static constexpr char get_transform[] = "TalvoEngine.GameObject::get_transform()";
    static constexpr char get_layer[] = "TalvoEngine.GameObject::get_layer()";
    static constexpr char set_layer[] = "TalvoEngine.GameObject::set_layer(System.Int32)";
    static constexpr char SetActive[] = "TalvoEngine.GameObject::SetActive(System.Boolean)";
    static constexpr char get_activeSelf[] = "TalvoEngine.GameObject::get_activeSelf()";
    static constexpr char get_activeInHierarchy[] = "TalvoEngine.GameObject::get_activeInHierarchy()";
    static constexpr char get_tag[] = "TalvoEngine.GameObject::get_tag()";
    static constexpr char set_tag[] = "TalvoEngine.GameObject::set_tag(System.String)";
    static constexpr char FindGameObjectWithTag[] = "TalvoEngine.GameObject::FindGameObjectWithTag(System.String)";
    static constexpr char SendMessage[] = "TalvoEngine.GameObject::SendMessage(System.String,System.Object,TalvoEngine.SendMessageOptions)";
    static constexpr char Internal_AddComponentWithType[] = "TalvoEngine.GameObject::Internal_AddComponentWithType(System.Type)";
};

struct ComponentCalls
{
    static constexpr char get_transform[] = "TalvoEngine.Component::get_transform()";
    static constexpr char get_gameObject[] = "TalvoEngine.Component::get_gameObject()";
    static constexpr char GetComponentFastPath[] = "TalvoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)";
    // Looks up by a string, while the constant of the same name in GameObjectCalls needs a
    // System.Type.
    static constexpr char GetComponent[] = "TalvoEngine.Component::GetComponent(System.String)";
    // The list is typed just as System.Object, so the signature does not tell a caller which
    // element type is expected.
    static constexpr char GetComponentsForListInternal[] = "TalvoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)";
    static constexpr char CompareTag[] = "TalvoEngine.Component::CompareTag(System.String)";
    // This call and the two below share one parameter list, so the parameter types would not
    // reveal a mixed-up constant.
    static constexpr char SendMessageUpwards[] = "TalvoEngine.Component::SendMessageUpwards(System.String,System.Object,TalvoEngine.SendMessageOptions)";
    static constexpr char SendMessage[] = "TalvoEngine.Component::SendMessage(System.String,System.Object,TalvoEngine.SendMessageOptions)";
    static constexpr char BroadcastMessage[] = "TalvoEngine.Component::BroadcastMessage(System.String,System.Object,TalvoEngine.SendMessageOptions)";
};

struct BehaviourCalls
{
    static constexpr char get_enabled[] = "TalvoEngine.Behaviour::get_enabled()";
    static constexpr char set_enabled[] = "TalvoEngine.Behaviour::set_enabled(System.Boolean)";
    static constexpr char get_isActiveAndEnabled[] = "TalvoEngine.Behaviour::get_isActiveAndEnabled()";
};

// The script behaviour's invoke and coroutine families.
struct MonoBehaviourCalls
{
    // The forms without a parameter need names of their own. CancelInvoke() and
    // CancelInvoke(System.String) would both shorten to TalvoEngine.MonoBehaviour::CancelInvoke at
    // the bracket and collide.
    static constexpr char Internal_CancelInvokeAll[] = "TalvoEngine.MonoBehaviour::Internal_CancelInvokeAll()";
    static constexpr char Internal_IsInvokingAll[] = "TalvoEngine.MonoBehaviour::Internal_IsInvokingAll()";
    static constexpr char Invoke[] = "TalvoEngine.MonoBehaviour::Invoke(System.String,System.Single)";
    static constexpr char InvokeRepeating[] = "TalvoEngine.MonoBehaviour::InvokeRepeating(System.String,System.Single,System.Single)";
    static constexpr char CancelInvoke[] = "TalvoEngine.MonoBehaviour::CancelInvoke(System.String)";
    static constexpr char IsInvoking[] = "TalvoEngine.MonoBehaviour::IsInvoking(System.String)";
    static constexpr char StartCoroutine_Auto[] = "TalvoEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)";
    static constexpr char StartCoroutine[] = "TalvoEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)";
    static constexpr char StopCoroutine[] = "TalvoEngine.MonoBehaviour::StopCoroutine(System.String)";
    // The stop calls with a parameter differ in what it is: a string, an enumerator or a Coroutine
    // object. Each is a single reference, so a wrong pointer type would still compile.
    static constexpr char StopCoroutineViaEnumerator_Auto[] =
        "TalvoEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)";
    static constexpr char StopCoroutine_Auto[] = "TalvoEngine.MonoBehaviour::StopCoroutine_Auto(TalvoEngine.Coroutine)";
    static constexpr char StopAllCoroutines[] = "TalvoEngine.MonoBehaviour::StopAllCoroutines()";
    static constexpr char get_useGUILayout[] = "TalvoEngine.MonoBehaviour::get_useGUILayout()";
    static constexpr char set_useGUILayout[] = "TalvoEngine.MonoBehaviour::set_useGUILayout(System.Boolean)";
};

struct ScriptableObjectCalls
{
    // Takes a ScriptableObject as its argument, while the two calls below start from a string or a
    // System.Type.
    static constexpr char Internal_CreateScriptableObject[] =
        "TalvoEngine.ScriptableObject::Internal_CreateScriptableObject(TalvoEngine.ScriptableObject)";
    static constexpr char CreateInstance[] = "TalvoEngine.ScriptableObject::CreateInstance(System.String)";
    static constexpr char CreateInstanceFromType[] = "TalvoEngine.ScriptableObject::CreateInstanceFromType(System.Type)";
};

struct ResourcesCalls
{
    static constexpr char Load[] = "TalvoEngine.Resources::Load(System.String,System.Type)";
    // The parameters equal those of Load and the text says nothing about the result, so the
    // function pointer type is where a caller states what comes back.
    static constexpr char LoadAsync[] = "TalvoEngine.Resources::LoadAsync(System.String,System.Type)";
};

struct CoroutineCalls
{
    // With empty brackets, the coroutine itself is the sole argument.
    static constexpr char ReleaseCoroutine[] = "TalvoEngine.Coroutine::ReleaseCoroutine()";
};
} // namespace TalvoEngine
