#pragma once

// Managed classes of the script component tests: more of the test "TalvoEngine.dll"
// (script bases, engine object classes, attributes and the helpers the engine calls)
// and script classes of "Game.dll" that note what the engine calls on them.

#include <string>
#include <vector>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Scripting/Tests/ScriptingManagerTestClasses.h"

namespace TalvoEngine
{
class ScriptableObject : public Object
{
    AOT_CLASS(ScriptableObject, Object)
    ScriptableObject() {}
};

class StateMachineBehaviour : public ScriptableObject
{
    AOT_CLASS(StateMachineBehaviour, ScriptableObject)
    StateMachineBehaviour() {}
};

class GameObject final : public Object
{
    AOT_CLASS(GameObject, Object)
    GameObject() {}
};

// An engine interface that both an engine class and a script class implement.
class IMarked
{
    AOT_INTERFACE(IMarked)
    virtual ~IMarked() = default;
};

class Transform final : public Component
{
    AOT_CLASS(Transform, Component)
    Transform() {}
};

class RenderTexture final : public Object
{
    AOT_CLASS(RenderTexture, Object)
    RenderTexture() {}
};

class BitStream final : public System::Object
{
    AOT_CLASS(BitStream, System::Object)
    BitStream() {}
};

struct NetworkMessageInfo
{
    AOT_STRUCT(NetworkMessageInfo)
    double timestamp;
};

struct NetworkPlayer
{
    AOT_STRUCT(NetworkPlayer)
    int32_t index;
};

class RPC final : public System::Attribute
{
    AOT_CLASS(RPC, System::Attribute)
    RPC() {}
};

class ImageEffectOpaque final : public System::Attribute
{
    AOT_CLASS(ImageEffectOpaque, System::Attribute)
    ImageEffectOpaque() {}
};

class SharedBetweenAnimatorsAttribute final : public System::Attribute
{
    AOT_CLASS(SharedBetweenAnimatorsAttribute, System::Attribute)
    SharedBetweenAnimatorsAttribute() {}
};

class DisallowMultipleComponent final : public System::Attribute
{
    AOT_CLASS(DisallowMultipleComponent, System::Attribute)
    DisallowMultipleComponent() {}
};

class RequireComponent final : public System::Attribute
{
    AOT_CLASS(RequireComponent, System::Attribute)
    RequireComponent() {}
    System::Type* m_Type0;
};

// The reflection call of SendMessage (the test's version notes what it was asked) and the
// step of a coroutine (as the engine assembly's: one result byte at the address).
class SetupCoroutine final : public System::Object
{
    AOT_CLASS(SetupCoroutine, System::Object)
    static System::Object* InvokeMember(System::Object* behaviour, System::String* name, System::Object* argument);
    static void InvokeMoveNext(System::Collections::IEnumerator* enumerator, void* returnValueAddress);
};

// The attribute questions of AddComponent.
class AttributeHelperEngine final : public System::Object
{
    AOT_CLASS(AttributeHelperEngine, System::Object)
    static System::Type* GetParentTypeDisallowingMultipleInclusion(System::Type* type);
    static aot::Array<System::Type*>* GetRequiredComponents(System::Type* type);
    static bool CheckIsEditorScript(System::Type* type);
};
} // namespace TalvoEngine

namespace Game
{
// Every message notes "<Message> <instance ID>"; the per-test action runs after the note.
class Recorder : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Recorder, TalvoEngine::MonoBehaviour)
    Recorder() { Note("ctor"); }
    void Awake() { Note("Awake"); }
    void OnEnable() { Note("OnEnable"); }
    void Start() { Note("Start"); }
    void Update() { Note("Update"); }
    void LateUpdate() { Note("LateUpdate"); }
    void FixedUpdate() { Note("FixedUpdate"); }
    void OnDisable() { Note("OnDisable"); }
    void OnDestroy() { Note("OnDestroy"); }
    void OnApplicationPause(bool paused) { Note(paused ? "OnApplicationPause(true)" : "OnApplicationPause(false)"); }
    void OnLevelWasLoaded(int32_t level) { Note("OnLevelWasLoaded(" + std::to_string(level) + ")"); }
    void OnControllerColliderHit(TalvoEngine::BitStream* hit) { Note(hit != nullptr ? "OnControllerColliderHit" : "null"); }
    void OnParticleCollision(TalvoEngine::GameObject* other) { Note(other != nullptr ? "OnParticleCollision" : "null"); }
    void Note(const std::string& what);
};

class Settings final : public TalvoEngine::ScriptableObject
{
    AOT_CLASS(Settings, TalvoEngine::ScriptableObject)
    Settings() {}
    void Awake() { Note("Awake"); }
    void OnEnable() { Note("OnEnable"); }
    void OnDisable() { Note("OnDisable"); }
    void OnDestroy() { Note("OnDestroy"); }
    void Note(const char* what);
};

// Receivers of SendMessage.
class Messenger final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Messenger, TalvoEngine::MonoBehaviour)
    Messenger() {}
    void TakesFloat(float value);
    void TakesDouble(double value);
    void TakesInt(int32_t value);
    void TakesString(System::String* text);
    void TakesObject(System::Object* value);
    void NoParameter();
    void TwoParameters(int32_t a, int32_t b);
    void Ping();
};

// The message-method table.
class UpdateBase : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(UpdateBase, TalvoEngine::MonoBehaviour)
    UpdateBase() {}
    void Update() {}
    void LateUpdate() {}
};
class UpdateDerived final : public UpdateBase
{
    AOT_CLASS(UpdateDerived, UpdateBase)
    UpdateDerived() {}
    void Update() {}
};
class StaticUpdate final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(StaticUpdate, TalvoEngine::MonoBehaviour)
    StaticUpdate() {}
    static void Update() {}
};
class CoroutineStart final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(CoroutineStart, TalvoEngine::MonoBehaviour)
    CoroutineStart() {}
    System::Collections::IEnumerator* Start() { return nullptr; }
};
class PlainStart final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(PlainStart, TalvoEngine::MonoBehaviour)
    PlainStart() {}
    void Start() {}
};
class BadSignatures final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(BadSignatures, TalvoEngine::MonoBehaviour)
    BadSignatures() {}
    System::Collections::IEnumerator* Update() { return nullptr; }
    void LateUpdate(int32_t) {}
    void OnRenderImage(int32_t) {}
    void OnNetworkInstantiate(TalvoEngine::BitStream*) {}
    void OnAudioFilterRead(aot::Array<float>*, int32_t) {}
    void OnCollisionEnter(int32_t, int32_t) {}
    void OnBecameVisible(int32_t) {}
    void OnApplicationPause(int32_t) {}
    void OnApplicationFocus(bool) {}
    void OnParticleCollision(TalvoEngine::Component*) {}
    void OnServerInitialized(TalvoEngine::NetworkPlayer) {}
    void OnTransformParentChanged() {}
    void Ping() {}
    void Pong() {}
};

// Kinds that cannot be instantiated.
class AbstractScript final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(AbstractScript, TalvoEngine::MonoBehaviour)
    AbstractScript() {}
};
class GenericScript final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(GenericScript, TalvoEngine::MonoBehaviour)
    GenericScript() {}
};
class NotAScript final : public TalvoEngine::Object
{
    AOT_CLASS(NotAScript, TalvoEngine::Object)
    NotAScript() {}
};

// Queries.
class Probe : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Probe, TalvoEngine::MonoBehaviour)
    Probe() {}
};
class SpecialProbe final : public Probe
{
    AOT_CLASS(SpecialProbe, Probe)
    SpecialProbe() {}
};
class Target final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Target, TalvoEngine::MonoBehaviour)
    Target() {}
};

// Two classes whose script-cache keys hash alike.
class Twin003136 final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Twin003136, TalvoEngine::MonoBehaviour)
    Twin003136() {}
    void Update();
};
class Twin041cd7 final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Twin041cd7, TalvoEngine::MonoBehaviour)
    Twin041cd7() {}
    void Update();
};

// The messages that the optional modules serve.
class Effects final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Effects, TalvoEngine::MonoBehaviour)
    Effects() {}
    void OnGUI() {}
    void OnAudioFilterRead(aot::Array<float>*, int32_t) {}
    void OnRenderImage(TalvoEngine::RenderTexture*, TalvoEngine::RenderTexture*) {}
};

// A script class named like an engine class.
class Transform final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Transform, TalvoEngine::MonoBehaviour)
    Transform() {}
};

// Attributes that AddComponent asks about.
class Unique : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Unique, TalvoEngine::MonoBehaviour)
    Unique() {}
};
class UniqueChild final : public Unique
{
    AOT_CLASS(UniqueChild, Unique)
    UniqueChild() {}
};
class NeedsProbe final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(NeedsProbe, TalvoEngine::MonoBehaviour)
    NeedsProbe() {}
};
} // namespace Game

namespace ScriptingTests
{
// What the scripts noted, in call order: "<what> <instance ID>".
std::vector<std::string>& ScriptJournal();
// Runs after every note of a Recorder, Settings or Messenger (null: nothing).
typedef void (*ScriptAction)(TalvoEngine::Object* self, const std::string& what);
ScriptAction& ScriptActionSlot();
// What the test's reflection call was asked: "<method> <argument class>".
std::vector<std::string>& InvokeMemberJournal();
void RegisterScriptComponentTestImages();
} // namespace ScriptingTests
