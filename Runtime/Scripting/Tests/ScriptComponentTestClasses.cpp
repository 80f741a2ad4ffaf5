/*
 * Gives the script tests a small managed world: fake engine classes, fake game scripts and the two
 * images that hold them. The game methods defined here all end in NoteFor, which adds a line to a
 * shared journal and then runs the action a test may have set. Tests read the journal to learn
 * which methods ran, on which object and in what order. The class definitions describe names,
 * methods, fields and attributes to the runtime, and the registration at the end has to run before
 * these classes can be found by name.
 */
#include "Runtime/Scripting/Tests/ScriptComponentTestClasses.h"

#include <cstdio>

namespace ScriptingTests
{
// Built on first use, so it works whatever order static objects are set up in. The lines stay
// until a test takes or clears them.
std::vector<std::string>& ScriptJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// One slot for the whole program, and null means no action. An action stays set until it is
// replaced, so a test that sets one has to reset it, or it runs in later tests too.
ScriptAction& ScriptActionSlot()
{
    static ScriptAction action = nullptr;
    return action;
}

// Kept apart from ScriptJournal so that calls through InvokeMember do not mix with the messages
// the scripts note themselves.
std::vector<std::string>& InvokeMemberJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

namespace
{
// Writes the line first, for example "Ping 12" for instance 12, so anything the action sets off is
// recorded after its cause. The action is copied out of the slot and may therefore clear or
// replace it while running. Nothing is read from self once the action has started.
void NoteFor(TalvoEngine::Object* self, const std::string& what)
{
    ScriptJournal().push_back(what + " " + std::to_string(self->m_InstanceID));
    if (ScriptAction action = ScriptActionSlot())
        action(self, what);
}

// Six significant digits without trailing zeros: 3.0 gives "3", 2.5 gives "2.5" and 1000000 gives
// "1e+06". Numbers that differ only beyond the sixth digit look the same in the journal.
std::string FormatNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}
} // namespace
} // namespace ScriptingTests

namespace TalvoEngine
{
// Records the request without calling the member. A call for "Fade" without an argument adds "Fade
// null"; otherwise the name of the argument's class follows the member's name.
System::Object* SetupCoroutine::InvokeMember(System::Object* behaviour, System::String* name, System::Object* argument)
{
    const char* argumentClass = argument != nullptr ? aot::ClassGetName(argument->GetClass()) : "null";
    ScriptingTests::InvokeMemberJournal().push_back(aot::StringToUTF8(name) + " " + argumentClass);
    return nullptr;
}

// Writes exactly one byte, 1 while the enumerator has more to run and 0 at its end. A caller that
// reads a wider value has to zero it first.
void SetupCoroutine::InvokeMoveNext(System::Collections::IEnumerator* enumerator, void* returnValueAddress)
{
    *static_cast<uint8_t*>(returnValueAddress) = aot::Checked(enumerator)->MoveNext() ? 1 : 0;
}

// Starts at the type itself and climbs through its parents, returning the first class that has the
// attribute. The result can thus be a base of the type asked about; null means that no class on
// the way has it.
System::Type* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(System::Type* type)
{
    for (aot::Class* klass = aot::ClassFromSystemType(type); klass != nullptr; klass = klass->parent)
    {
        if (aot::ClassHasAttribute(klass, DisallowMultipleComponent::StaticClass()))
            return aot::ClassGetSystemType(klass);
    }
    return nullptr;
}

// Yields null, not an empty array, when nothing is required. Only the first type of each attribute
// is taken, so NeedsProbe gives an array of one, Probe.
aot::Array<System::Type*>* AttributeHelperEngine::GetRequiredComponents(System::Type* type)
{
    std::vector<System::Type*> required;
    for (System::Object* attribute : aot::ClassGetAttributes(aot::ClassFromSystemType(type)))
    {
        // The exact comparison makes the cast below valid, but it also passes over classes derived
        // from RequireComponent.
        if (attribute->GetClass() == RequireComponent::StaticClass())
            required.push_back(static_cast<RequireComponent*>(attribute)->m_Type0);
    }
    if (required.empty())
        return nullptr;
    // The managed array gets its length when it is created, hence the vector that gathers the
    // types first.
    auto* array = aot::Array<System::Type*>::New(static_cast<int32_t>(required.size()));
    for (size_t i = 0; i < required.size(); ++i)
        (*array)[static_cast<int32_t>(i)] = required[i];
    return array;
}

// No class counts as an editor script in these tests, whatever type is passed.
bool AttributeHelperEngine::CheckIsEditorScript(System::Type*)
{
    return false;
}
} // namespace TalvoEngine

namespace Game
{
void Recorder::Note(const std::string& what)
{
    ScriptingTests::NoteFor(this, what);
}

void Settings::Note(const char* what)
{
    ScriptingTests::NoteFor(this, what);
}

void Messenger::TakesFloat(float value)
{
    ScriptingTests::NoteFor(this, "TakesFloat(" + ScriptingTests::FormatNumber(value) + ")");
}
void Messenger::TakesDouble(double value)
{
    ScriptingTests::NoteFor(this, "TakesDouble(" + ScriptingTests::FormatNumber(value) + ")");
}
void Messenger::TakesInt(int32_t value)
{
    ScriptingTests::NoteFor(this, "TakesInt(" + std::to_string(value) + ")");
}
void Messenger::TakesString(System::String* text)
{
    ScriptingTests::NoteFor(this, "TakesString(" + aot::StringToUTF8(text) + ")");
}
// Tells only whether an object arrived, not which one.
void Messenger::TakesObject(System::Object* value)
{
    ScriptingTests::NoteFor(this, std::string("TakesObject(") + (value != nullptr ? "set" : "null") + ")");
}
void Messenger::NoParameter()
{
    ScriptingTests::NoteFor(this, "NoParameter");
}
void Messenger::TwoParameters(int32_t, int32_t)
{
    ScriptingTests::NoteFor(this, "TwoParameters");
}
void Messenger::Ping()
{
    ScriptingTests::NoteFor(this, "Ping");
}

// The text names the class because both twins have an Update. If their caches were mixed up, the
// journal would show the wrong name beside the instance ID.
void Twin003136::Update()
{
    ScriptingTests::NoteFor(this, "Twin003136.Update");
}
void Twin041cd7::Update()
{
    ScriptingTests::NoteFor(this, "Twin041cd7.Update");
}
} // namespace Game

AOT_DEFINE_CLASS(TalvoEngine::ScriptableObject, "TalvoEngine", "ScriptableObject") {}
AOT_DEFINE_CLASS(TalvoEngine::StateMachineBehaviour, "TalvoEngine", "StateMachineBehaviour") {}
AOT_DEFINE_CLASS(TalvoEngine::GameObject, "TalvoEngine", "GameObject") {}
AOT_DEFINE_CLASS(TalvoEngine::IMarked, "TalvoEngine", "IMarked") {}
AOT_DEFINE_CLASS(TalvoEngine::Transform, "TalvoEngine", "Transform")
{
    d.Interface<TalvoEngine::IMarked>();
}
AOT_DEFINE_CLASS(TalvoEngine::RenderTexture, "TalvoEngine", "RenderTexture") {}
AOT_DEFINE_CLASS(TalvoEngine::BitStream, "TalvoEngine", "BitStream") {}
AOT_DEFINE_CLASS(TalvoEngine::NetworkMessageInfo, "TalvoEngine", "NetworkMessageInfo")
{
    AOT_FIELD(timestamp);
}
AOT_DEFINE_CLASS(TalvoEngine::NetworkPlayer, "TalvoEngine", "NetworkPlayer")
{
    AOT_FIELD(index);
}
AOT_DEFINE_CLASS(TalvoEngine::RPC, "TalvoEngine", "RPC") {}
AOT_DEFINE_CLASS(TalvoEngine::ImageEffectOpaque, "TalvoEngine", "ImageEffectOpaque") {}
AOT_DEFINE_CLASS(TalvoEngine::SharedBetweenAnimatorsAttribute, "TalvoEngine", "SharedBetweenAnimatorsAttribute") {}
AOT_DEFINE_CLASS(TalvoEngine::DisallowMultipleComponent, "TalvoEngine", "DisallowMultipleComponent") {}
AOT_DEFINE_CLASS(TalvoEngine::RequireComponent, "TalvoEngine", "RequireComponent")
{
    AOT_FIELD(m_Type0);
}
AOT_DEFINE_CLASS(TalvoEngine::SetupCoroutine, "TalvoEngine", "SetupCoroutine")
{
    AOT_METHOD(InvokeMember);
    AOT_METHOD(InvokeMoveNext);
}
AOT_DEFINE_CLASS(TalvoEngine::AttributeHelperEngine, "TalvoEngine", "AttributeHelperEngine")
{
    AOT_METHOD(GetParentTypeDisallowingMultipleInclusion);
    AOT_METHOD(GetRequiredComponents);
    AOT_METHOD(CheckIsEditorScript);
}

// C++ has no reflection, so the runtime learns of a method from its line here. A message added to
// the class needs a line too before it can be found by name.
AOT_DEFINE_CLASS(Game::Recorder, "Game", "Recorder")
{
    AOT_METHOD(Awake);
    AOT_METHOD(OnEnable);
    AOT_METHOD(Start);
    AOT_METHOD(Update);
    AOT_METHOD(LateUpdate);
    AOT_METHOD(FixedUpdate);
    AOT_METHOD(OnDisable);
    AOT_METHOD(OnDestroy);
    AOT_METHOD(OnApplicationPause);
    AOT_METHOD(OnLevelWasLoaded);
    AOT_METHOD(OnControllerColliderHit);
    AOT_METHOD(OnParticleCollision);
}
AOT_DEFINE_CLASS(Game::Settings, "Game", "Settings")
{
    AOT_METHOD(Awake);
    AOT_METHOD(OnEnable);
    AOT_METHOD(OnDisable);
    AOT_METHOD(OnDestroy);
}
AOT_DEFINE_CLASS(Game::Messenger, "Game", "Messenger")
{
    AOT_METHOD(TakesFloat);
    AOT_METHOD(TakesDouble);
    AOT_METHOD(TakesInt);
    AOT_METHOD(TakesString);
    AOT_METHOD(TakesObject);
    AOT_METHOD(NoParameter);
    AOT_METHOD(TwoParameters);
    AOT_METHOD(Ping).Attribute<TalvoEngine::RPC>();
}
AOT_DEFINE_CLASS(Game::UpdateBase, "Game", "UpdateBase")
{
    AOT_METHOD(Update);
    AOT_METHOD(LateUpdate);
}
// LateUpdate is left out on purpose of the lookup tests: it has to come from UpdateBase, while
// Update is declared in both classes.
AOT_DEFINE_CLASS(Game::UpdateDerived, "Game", "UpdateDerived")
{
    AOT_METHOD(Update);
}
AOT_DEFINE_CLASS(Game::StaticUpdate, "Game", "StaticUpdate")
{
    AOT_METHOD(Update);
}
AOT_DEFINE_CLASS(Game::CoroutineStart, "Game", "CoroutineStart")
{
    AOT_METHOD(Start);
}
AOT_DEFINE_CLASS(Game::PlainStart, "Game", "PlainStart")
{
    AOT_METHOD(Start);
}
// Eight of these messages are rejected with a logged text. OnAudioFilterRead, OnApplicationFocus,
// OnServerInitialized and OnTransformParentChanged fit and keep their entries.
AOT_DEFINE_CLASS(Game::BadSignatures, "Game", "BadSignatures")
{
    AOT_METHOD(Update);
    AOT_METHOD(LateUpdate);
    AOT_METHOD(OnRenderImage);
    AOT_METHOD(OnNetworkInstantiate);
    AOT_METHOD(OnAudioFilterRead);
    AOT_METHOD(OnCollisionEnter);
    AOT_METHOD(OnBecameVisible);
    AOT_METHOD(OnApplicationPause);
    AOT_METHOD(OnApplicationFocus);
    AOT_METHOD(OnParticleCollision);
    AOT_METHOD(OnServerInitialized);
    AOT_METHOD(OnTransformParentChanged);
    AOT_METHOD(Ping).Attribute<TalvoEngine::RPC>();
    AOT_METHOD(Pong);
}
AOT_DEFINE_CLASS(Game::AbstractScript, "Game", "AbstractScript")
{
    // The runtime goes by this flag, not by whether the C++ class is abstract.
    d.Flags(aot::kTypeAttrAbstract);
}
AOT_DEFINE_CLASS(Game::GenericScript, "Game", "GenericScript")
{
    // A count above zero is what marks the class as generic; it is written straight into the class
    // record.
    d.GetClass()->genericParameterCount = 1;
}
AOT_DEFINE_CLASS(Game::NotAScript, "Game", "NotAScript") {}
AOT_DEFINE_CLASS(Game::Probe, "Game", "Probe") {}
AOT_DEFINE_CLASS(Game::SpecialProbe, "Game", "SpecialProbe") {}
AOT_DEFINE_CLASS(Game::Target, "Game", "Target")
{
    d.Interface<TalvoEngine::IMarked>();
}
AOT_DEFINE_CLASS(Game::Twin003136, "Game", "Twin003136")
{
    AOT_METHOD(Update);
}
AOT_DEFINE_CLASS(Game::Twin041cd7, "Game", "Twin041cd7")
{
    AOT_METHOD(Update);
}
AOT_DEFINE_CLASS(Game::Effects, "Game", "Effects")
{
    AOT_METHOD(OnGUI);
    AOT_METHOD(OnAudioFilterRead);
    AOT_METHOD(OnRenderImage).Attribute<TalvoEngine::ImageEffectOpaque>();
}
// Shares its short name with the engine's Transform but lacks the IMarked interface, so a lookup
// by name alone cannot tell the two apart.
AOT_DEFINE_CLASS(Game::Transform, "Game", "Transform") {}
AOT_DEFINE_CLASS(Game::Unique, "Game", "Unique")
{
    d.Attribute<TalvoEngine::DisallowMultipleComponent>();
}
// Has no attribute of its own, which makes it the case where
// GetParentTypeDisallowingMultipleInclusion has to look further up.
AOT_DEFINE_CLASS(Game::UniqueChild, "Game", "UniqueChild") {}
AOT_DEFINE_CLASS(Game::NeedsProbe, "Game", "NeedsProbe")
{
    // The callback fills in the attribute's field. The plus sign turns the lambda into a plain
    // function pointer, so it cannot capture anything.
    d.Attribute<TalvoEngine::RequireComponent>(
        +[](System::Object* attribute)
        { static_cast<TalvoEngine::RequireComponent*>(attribute)->m_Type0 = aot::ClassGetSystemType(Game::Probe::StaticClass()); });
}

namespace ScriptingTests
{
void RegisterScriptComponentTestImages()
{
    aot::RegisterImage("TalvoEngine.dll",
                       {&TalvoEngine::ScriptableObject::StaticClass, &TalvoEngine::StateMachineBehaviour::StaticClass,
                        &TalvoEngine::GameObject::StaticClass, &TalvoEngine::IMarked::StaticClass,
                        &TalvoEngine::Transform::StaticClass, &TalvoEngine::RenderTexture::StaticClass,
                        &TalvoEngine::BitStream::StaticClass, &TalvoEngine::NetworkMessageInfo::StaticClass,
                        &TalvoEngine::NetworkPlayer::StaticClass, &TalvoEngine::RPC::StaticClass,
                        &TalvoEngine::ImageEffectOpaque::StaticClass, &TalvoEngine::SharedBetweenAnimatorsAttribute::StaticClass,
                        &TalvoEngine::DisallowMultipleComponent::StaticClass, &TalvoEngine::RequireComponent::StaticClass,
                        &TalvoEngine::SetupCoroutine::StaticClass, &TalvoEngine::AttributeHelperEngine::StaticClass});
    // The image name is part of the cache keys, as in "Game.dll:Game:Recorder", so renaming it
    // breaks the tests that spell them out. A new script class needs an entry here besides its
    // definition above.
    aot::RegisterImage("Game.dll", {&Game::Recorder::StaticClass,       &Game::Settings::StaticClass,
                                    &Game::Messenger::StaticClass,      &Game::UpdateBase::StaticClass,
                                    &Game::UpdateDerived::StaticClass,  &Game::StaticUpdate::StaticClass,
                                    &Game::CoroutineStart::StaticClass, &Game::PlainStart::StaticClass,
                                    &Game::BadSignatures::StaticClass,  &Game::AbstractScript::StaticClass,
                                    &Game::GenericScript::StaticClass,  &Game::NotAScript::StaticClass,
                                    &Game::Probe::StaticClass,          &Game::SpecialProbe::StaticClass,
                                    &Game::Target::StaticClass,         &Game::Twin003136::StaticClass,
                                    &Game::Twin041cd7::StaticClass,     &Game::Unique::StaticClass,
                                    &Game::Effects::StaticClass,        &Game::Transform::StaticClass,
                                    &Game::UniqueChild::StaticClass,    &Game::NeedsProbe::StaticClass});
}
} // namespace ScriptingTests
