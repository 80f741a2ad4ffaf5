/*
 * Runs the engine's native side in memory, so that game scripts work in a test without the engine.
 * Stubs replace the native calls and act on two tables keyed by instance id: one holds the managed
 * wrappers, the other an Entity with each object's state. Tests build objects through the same
 * stubs, send script messages by hand and then read the entities, preferences and logs. Destroying
 * only queues an object, and Flush carries it out. GameWorld::Reset must run before each test,
 * since it installs the stubs and empties the shared state.
 */
#include "Game/Tests/GameWorld.h"

#include "Game/Localization.h"
#include "Game/WorkPieceCapture.h"
#include "Game/WorkPieceInputController.h"
#include "Game/WorkPieceView.h"

#include <algorithm>
#include <deque>

#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/iOS.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/RectTransform.h"
#include "Managed/TalvoEngine/SceneManager.h"

using ManagedTests::Stub;
using TalvoEngine::Color;
using TalvoEngine::Vector2;
using TalvoEngine::Vector3;

namespace GameTests
{
namespace
{
// Every wrapper the world made, so the collector keeps them (statics are roots).
System::Collections::Generic::List<System::Object*>* s_Kept = nullptr;
// Maps instance ids to wrappers. Its pointers don't keep the objects alive; Bind also passes each
// one to Keep for that. The map is ordered by id, so walking it visits objects in the order they
// were made.
std::map<int32_t, System::Object*>& Wrappers()
{
    static std::map<int32_t, System::Object*> wrappers;
    return wrappers;
}
// Ids wait here between the Destroy call and Flush. An id may be queued twice, as DestroyNow skips
// what is already destroyed.
std::deque<int32_t>& PendingDestroys()
{
    static std::deque<int32_t> pending;
    return pending;
}
// The first id given out is 1002. Reset does not rewind the counter, so ids are not reused between
// tests, and 0 stays free to mean "none" for parents, materials and meshes.
int32_t s_NextId = 1000;

template <typename T>
T* WrapperOf(int32_t id)
{
    // An unknown id gives null. This includes 0, so asking for the parent of a root object returns
    // null.
    auto it = Wrappers().find(id);
    return it != Wrappers().end() ? aot::FromObject<T*>(it->second) : nullptr;
}

// Ties a wrapper to an id. The native pointer only has to be non-null and distinct, as the stubs
// test it but don't read through it: id 1002 gives 0x100000 + 16032 = 0x103EA0. The Entity is not
// filled here; OfId makes it on first use.
void Bind(System::Object* object, int32_t id)
{
    auto* wrapper = static_cast<TalvoEngine::Object*>(object);
    wrapper->m_InstanceID = id;
    wrapper->m_CachedPtr = reinterpret_cast<void*>(static_cast<uintptr_t>(0x100000 + id * 16));
    Wrappers()[id] = object;
    GameWorld::Keep(object);
}

bool IsScript(const aot::Class* klass)
{
    return aot::ClassIsAssignableFrom(TalvoEngine::MonoBehaviour::StaticClass(), klass);
}

// Sends a script message by name, looking through the base classes too. A script without the
// method, or with a different number of parameters, is passed over silently, so a misspelt message
// in a test does nothing.
void CallMessage(System::Object* target, const char* message, void** arguments)
{
    aot::Method* method = aot::FindMethodInHierarchy(aot::ObjectGetClass(target), message, aot::kSearchInstanceOnly);
    if (method != nullptr && aot::MethodGetParameterCount(method) == (arguments != nullptr ? 1 : 0))
        aot::MethodInvoke(method, target, arguments, nullptr);
}

// A component of the class on the game object, made as the engine makes one: scripts run
// their constructor and then wake up.
TalvoEngine::Component* NewComponent(aot::Class* klass, int32_t owner, bool awake = true)
{
    System::Object* object = aot::ObjectNew(klass);
    if (IsScript(klass))
        aot::ObjectConstruct(object);
    int32_t id = GameWorld::NextId();
    Bind(object, id);
    // Entities live in a std::map, so this reference stays valid when the owner's lookup below
    // adds another entry.
    Entity& entity = GameWorld::OfId(id);
    entity.owner = owner;
    GameWorld::OfId(owner).components.push_back(id);
    // An inactive owner's scripts are not woken. Clone passes awake as false because its fields
    // are not filled in yet at this point.
    if (awake && IsScript(klass) && GameWorld::OfId(owner).active)
        CallMessage(object, "Awake", nullptr);
    return static_cast<TalvoEngine::Component*>(object);
}

// The class of the transform the next game object gets.
aot::Class* s_TransformClass = nullptr;

// Called from the GameObject constructor, so the wrapper exists already and only needs an id and
// its entity.
TalvoEngine::GameObject* NewGameObject(TalvoEngine::GameObject* self, const std::string& name)
{
    int32_t id = GameWorld::NextId();
    Bind(self, id);
    Entity& entity = GameWorld::OfId(id);
    entity.isGameObject = true;
    entity.name = name;
    // The transform has to be the first component: the get_transform stubs take the front of the
    // list.
    NewComponent(s_TransformClass != nullptr ? s_TransformClass : TalvoEngine::Transform::StaticClass(), id);
    return self;
}

// Returns the first live match in the order of adding, and a derived class counts as a match.
// Destroyed components stay in the owner's list, so they have to be skipped here.
TalvoEngine::Component* FindComponent(int32_t owner, System::Type* type)
{
    aot::Class* wanted = aot::ClassFromSystemType(type);
    for (int32_t id : GameWorld::OfId(owner).components)
    {
        System::Object* wrapper = Wrappers()[id];
        if (!GameWorld::OfId(id).destroyed && aot::ClassIsAssignableFrom(wanted, aot::ObjectGetClass(wrapper)))
            return static_cast<TalvoEngine::Component*>(wrapper);
    }
    return nullptr;
}

// A game object owns itself and a component belongs to its game object, so callers can pass either
// kind.
int32_t OwnerOf(TalvoEngine::Object* receiver)
{
    Entity& entity = GameWorld::Of(receiver);
    return entity.isGameObject ? entity.id : entity.owner;
}

// Whether a field is one the engine copies with a prefab: public or marked to be
// serialized, not static, not marked as not serialized, and declared by a script class.
bool CopiedWithPrefab(const aot::Field* field)
{
    if ((field->flags & (aot::kFieldStatic | aot::kFieldNotSerialized)) != 0)
        return false;
    // This leaves out the instance id and native pointer too. Copied, they would make the clone
    // answer for the original.
    if (aot::ClassIsAssignableFrom(field->parent, TalvoEngine::MonoBehaviour::StaticClass()))
        return false; // the engine's own base classes
    return (field->flags & aot::kFieldAccessMask) == aot::kFieldPublic || aot::FieldHasAttribute(field, TalvoEngine::SerializeField::StaticClass());
}

// Copies a game object in three passes: make all components, copy their fields, then wake the
// scripts. The order matters, since a reference can only be redirected once every new component
// exists, and Awake must find the fields filled.
TalvoEngine::Object* Clone(TalvoEngine::Object* original)
{
    auto* source = aot::As<TalvoEngine::GameObject*>(original);
    if (source == nullptr)
        return nullptr; // only game objects are copied here
    Entity& from = GameWorld::Of(source);
    // Made without its constructor, which would add a transform of its own; the loop below already
    // makes one from the original's list.
    auto* copy = static_cast<TalvoEngine::GameObject*>(aot::ObjectNew(TalvoEngine::GameObject::StaticClass()));
    int32_t copyId = GameWorld::NextId();
    Bind(copy, copyId);
    Entity& to = GameWorld::OfId(copyId);
    to.isGameObject = true;
    to.name = from.name + "(Clone)";
    to.tag = from.tag;
    to.layer = from.layer;
    to.active = from.active;
    // Pairs each original with its copy. The game object is entered first so that fields pointing
    // at it are redirected as well.
    std::map<System::Object*, System::Object*> mapped{{source, copy}};
    std::vector<int32_t> originals = from.components;
    for (int32_t id : originals)
    {
        System::Object* wrapper = Wrappers()[id];
        TalvoEngine::Component* made = NewComponent(aot::ObjectGetClass(wrapper), copyId, false);
        Entity& madeEntity = GameWorld::Of(made);
        // Only position, scale and colour are carried over from a component's entity; the links to
        // parent and children are not.
        madeEntity.position = GameWorld::OfId(id).position;
        madeEntity.localScale = GameWorld::OfId(id).localScale;
        madeEntity.color = GameWorld::OfId(id).color;
        mapped[wrapper] = made;
    }
    for (auto [old, made] : mapped)
    {
        // The game object's own pair is there for lookups; only components have fields copied.
        if (old == source)
            continue;
        std::vector<aot::Field*> fields;
        // Each class lists just the fields it declares, so the base classes are walked as well.
        for (const aot::Class* c = aot::ObjectGetClass(old); c != nullptr; c = c->parent)
            for (aot::Field* field : c->fields)
                fields.push_back(field);
        for (aot::Field* field : fields)
        {
            if (!CopiedWithPrefab(field))
                continue;
            const aot::Class* type = field->type->klass;
            // A value type's instance size counts the object header that only a boxed value has,
            // so it is taken off. For a reference, just the pointer is copied.
            size_t size = aot::ClassIsValueType(type) ? static_cast<size_t>(type->instanceSize - aot::kObjectHeaderSize) : sizeof(void*);
            uint8_t* at = reinterpret_cast<uint8_t*>(made) + field->offset;
            std::memcpy(at, reinterpret_cast<uint8_t*>(old) + field->offset, size);
            if (!aot::ClassIsValueType(type))
            {
                System::Object*& reference = *reinterpret_cast<System::Object**>(at);
                // A reference to a part of the original now points to the copy's own part: a
                // cloned dot's dotTransform becomes the clone's transform. References to anything
                // else, such as a shared material, stay as they are.
                auto it = mapped.find(reference);
                if (it != mapped.end())
                    reference = it->second;
            }
        }
    }
    // A copy of an inactive prefab is inactive too and its scripts are not woken.
    if (to.active)
        for (int32_t id : GameWorld::OfId(copyId).components)
            if (IsScript(aot::ObjectGetClass(Wrappers()[id])))
                CallMessage(Wrappers()[id], "Awake", nullptr);
    return copy;
}

// The entity and wrapper stay in their tables, so a test can still read the state of a destroyed
// object. The cleared native pointer is what marks the wrapper as destroyed.
void MarkDestroyed(int32_t id)
{
    Entity& entity = GameWorld::OfId(id);
    entity.destroyed = true;
    if (auto* wrapper = WrapperOf<TalvoEngine::Object>(id))
        wrapper->m_CachedPtr = nullptr;
}

void DestroyNow(int32_t id)
{
    // Unknown ids and repeated destroys end here, so OnDestroy is sent at most once per script.
    if (!GameWorld::Has(id) || GameWorld::OfId(id).destroyed)
        return;
    // The list is copied because an OnDestroy handler may add components and change the original
    // while it is being walked.
    std::vector<int32_t> targets;
    if (GameWorld::OfId(id).isGameObject)
        targets = GameWorld::OfId(id).components;
    else
        targets.push_back(id);
    // All OnDestroy messages go out before anything is marked, so a handler can still use the
    // other components of its object.
    for (int32_t target : targets)
        if (IsScript(aot::ObjectGetClass(Wrappers()[target])) && !GameWorld::OfId(target).destroyed)
            CallMessage(Wrappers()[target], "OnDestroy", nullptr);
    for (int32_t target : targets)
        MarkDestroyed(target);
    if (GameWorld::OfId(id).isGameObject)
        MarkDestroyed(id);
}

// Each stub is keyed by the native call's name and must have that call's exact signature. The
// stubs keep no state of their own; everything goes through GameWorld and the tables above.
void InstallStubs()
{
    using namespace TalvoEngine;
    Stub<GameObjectCalls::Internal_CreateGameObject, void(GameObject*, System::String*)>::Set(
        [](GameObject* self, System::String* name) { NewGameObject(self, name != nullptr ? aot::StringToUTF8(name) : "New Game Object"); });
    Stub<GameObjectCalls::Internal_AddComponentWithType, Component*(GameObject*, System::Type*)>::Set(
        [](GameObject* go, System::Type* type) { return NewComponent(aot::ClassFromSystemType(type), GameWorld::Of(go).id); });
    // The caller passes the address just past its result slot, so the result is written one
    // pointer before it. A missing component writes null.
    Stub<GameObjectCalls::GetComponentFastPath, void(GameObject*, System::Type*, void*)>::Set(
        [](GameObject* go, System::Type* type, void* spare) { static_cast<System::Object**>(spare)[-1] = FindComponent(GameWorld::Of(go).id, type); });
    Stub<ComponentCalls::GetComponentFastPath, void(Component*, System::Type*, void*)>::Set(
        [](Component* c, System::Type* type, void* spare) { static_cast<System::Object**>(spare)[-1] = FindComponent(OwnerOf(c), type); });
    Stub<ComponentCalls::get_gameObject, GameObject*(Component*)>::Set([](Component* c) { return WrapperOf<GameObject>(OwnerOf(c)); });
    Stub<ComponentCalls::get_transform, Transform*(Component*)>::Set(
        [](Component* c) { return WrapperOf<Transform>(GameWorld::OfId(OwnerOf(c)).components.front()); });
    Stub<GameObjectCalls::get_transform, Transform*(GameObject*)>::Set(
        [](GameObject* go) { return WrapperOf<Transform>(GameWorld::Of(go).components.front()); });
    Stub<GameObjectCalls::set_layer, void(GameObject*, int32_t)>::Set([](GameObject* go, int32_t layer) { GameWorld::Of(go).layer = layer; });
    Stub<GameObjectCalls::get_layer, int32_t(GameObject*)>::Set([](GameObject* go) { return GameWorld::Of(go).layer; });
    Stub<GameObjectCalls::set_tag, void(GameObject*, System::String*)>::Set(
        [](GameObject* go, System::String* tag) { GameWorld::Of(go).tag = aot::StringToUTF8(tag); });
    Stub<GameObjectCalls::SetActive, void(GameObject*, icall::Bool)>::Set([](GameObject* go, icall::Bool on) { GameWorld::Of(go).active = on != 0; });
    // This is the object's own flag; the parents' state plays no part.
    Stub<GameObjectCalls::get_activeSelf, int32_t(GameObject*)>::Set([](GameObject* go) { return GameWorld::Of(go).active; });
    Stub<BehaviourCalls::set_enabled, void(TalvoEngine::Behaviour*, icall::Bool)>::Set(
        [](TalvoEngine::Behaviour* behaviour, icall::Bool on) { GameWorld::Of(behaviour).enabled = on != 0; });
    Stub<BehaviourCalls::get_enabled, int32_t(TalvoEngine::Behaviour*)>::Set(
        [](TalvoEngine::Behaviour* behaviour) { return GameWorld::Of(behaviour).enabled; });
    // The delay is ignored and the object stays live until Flush, much as the engine waits for the
    // end of the frame. Null and already destroyed targets are dropped.
    Stub<ObjectCalls::Destroy, void(TalvoEngine::Object*, float)>::Set([](TalvoEngine::Object* target, float) {
        if (target != nullptr && target->m_CachedPtr != nullptr)
            PendingDestroys().push_back(target->m_InstanceID);
    });
    Stub<ObjectCalls::Internal_CloneSingle, TalvoEngine::Object*(TalvoEngine::Object*)>::Set(&Clone);
    // Results come in order of creation, and inactive objects are included. They are gathered
    // first because the managed array needs its length when it is made.
    Stub<ObjectCalls::FindObjectsOfType, aot::Array<TalvoEngine::Object*>*(System::Type*)>::Set([](System::Type* type) {
        aot::Class* wanted = aot::ClassFromSystemType(type);
        std::vector<TalvoEngine::Object*> found;
        for (auto& [id, wrapper] : Wrappers())
            if (!GameWorld::OfId(id).destroyed && aot::ClassIsAssignableFrom(wanted, aot::ObjectGetClass(wrapper)))
                found.push_back(static_cast<TalvoEngine::Object*>(wrapper));
        auto* array = aot::Array<TalvoEngine::Object*>::New(static_cast<int32_t>(found.size()));
        std::copy(found.begin(), found.end(), array->Items());
        return array;
    });
    Stub<"TalvoEngine.Transform::INTERNAL_set_position(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set([](Transform* t, Vector3* v) {
        Entity& e = GameWorld::Of(t);
        // Stores the position relative to the parent. Rotation and scale play no part: with the
        // parent at (1, 2, 0), setting (4, 2, 0) stores (3, 0, 0).
        e.position = e.parent != 0 ? *v - GameWorld::WorldPosition(e.parent) : *v;
    });
    Stub<"TalvoEngine.Transform::INTERNAL_get_position(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set(
        [](Transform* t, Vector3* v) { *v = GameWorld::WorldPosition(t->m_InstanceID); });
    Stub<"TalvoEngine.Transform::INTERNAL_set_localPosition(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set(
        [](Transform* t, Vector3* v) { GameWorld::Of(t).position = *v; });
    Stub<"TalvoEngine.Transform::INTERNAL_get_localPosition(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set(
        [](Transform* t, Vector3* v) { *v = GameWorld::Of(t).position; });
    Stub<"TalvoEngine.Transform::get_parentInternal()", Transform*(Transform*)>::Set(
        [](Transform* t) { return WrapperOf<Transform>(GameWorld::Of(t).parent); });
    Stub<"TalvoEngine.Transform::get_childCount()", int32_t(Transform*)>::Set(
        [](Transform* t) { return static_cast<int32_t>(GameWorld::Of(t).children.size()); });
    Stub<"TalvoEngine.Transform::GetChild(System.Int32)", Transform*(Transform*, int32_t)>::Set([](Transform* t, int32_t index) {
        const std::vector<int32_t>& children = GameWorld::Of(t).children;
        // An index outside the children gives null and does not throw.
        return index >= 0 && static_cast<size_t>(index) < children.size() ? WrapperOf<Transform>(children[static_cast<size_t>(index)]) : nullptr;
    });
    using RectTransform = TalvoEngine::RectTransform;
    // The anchored position shares storage with the local position, so setting one moves the
    // other. The setter below leaves z alone.
    Stub<"TalvoEngine.RectTransform::INTERNAL_get_anchoredPosition(TalvoEngine.Vector2&)", void(RectTransform*, Vector2*)>::Set(
        [](RectTransform* t, Vector2* v) { *v = Vector2(GameWorld::Of(t).position.x, GameWorld::Of(t).position.y); });
    Stub<"TalvoEngine.RectTransform::INTERNAL_set_anchoredPosition(TalvoEngine.Vector2&)", void(RectTransform*, Vector2*)>::Set(
        [](RectTransform* t, Vector2* v) {
            GameWorld::Of(t).position.x = v->x;
            GameWorld::Of(t).position.y = v->y;
        });
    Stub<"TalvoEngine.RectTransform::INTERNAL_get_sizeDelta(TalvoEngine.Vector2&)", void(RectTransform*, Vector2*)>::Set(
        [](RectTransform* t, Vector2* v) { *v = GameWorld::Of(t).sizeDelta; });
    Stub<"TalvoEngine.RectTransform::INTERNAL_set_sizeDelta(TalvoEngine.Vector2&)", void(RectTransform*, Vector2*)>::Set(
        [](RectTransform* t, Vector2* v) { GameWorld::Of(t).sizeDelta = *v; });
    // Anchors meet in the middle of the parent, so the size delta is the size.
    Stub<"TalvoEngine.RectTransform::INTERNAL_get_anchorMin(TalvoEngine.Vector2&)", void(RectTransform*, Vector2*)>::Set(
        [](RectTransform*, Vector2* v) { *v = Vector2(0.5f, 0.5f); });
    Stub<"TalvoEngine.RectTransform::INTERNAL_get_anchorMax(TalvoEngine.Vector2&)", void(RectTransform*, Vector2*)>::Set(
        [](RectTransform*, Vector2* v) { *v = Vector2(0.5f, 0.5f); });
    Stub<"TalvoEngine.RectTransform::INTERNAL_get_rect(TalvoEngine.Rect&)", void(RectTransform*, TalvoEngine::Rect*)>::Set(
        [](RectTransform* t, TalvoEngine::Rect* r) {
            Vector2 size = GameWorld::Of(t).sizeDelta;
            *r = TalvoEngine::Rect(-size.x * 0.5f, -size.y * 0.5f, size.x, size.y);
        });
    Stub<"TalvoEngine.Transform::INTERNAL_set_localScale(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set(
        [](Transform* t, Vector3* v) { GameWorld::Of(t).localScale = *v; });
    Stub<"TalvoEngine.Transform::INTERNAL_get_localScale(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set(
        [](Transform* t, Vector3* v) { *v = GameWorld::Of(t).localScale; });
    Stub<"TalvoEngine.SpriteRenderer::INTERNAL_set_color(TalvoEngine.Color&)", void(SpriteRenderer*, Color*)>::Set(
        [](SpriteRenderer* r, Color* c) { GameWorld::Of(r).color = *c; });
    Stub<"TalvoEngine.Renderer::set_sharedMaterial(TalvoEngine.Material)", void(Renderer*, Material*)>::Set(
        [](Renderer* r, Material* m) { GameWorld::Of(r).material = m != nullptr ? m->m_InstanceID : 0; });
    Stub<"TalvoEngine.MeshFilter::set_sharedMesh(TalvoEngine.Mesh)", void(MeshFilter*, Mesh*)>::Set(
        [](MeshFilter* f, Mesh* m) { GameWorld::Of(f).mesh = m != nullptr ? m->m_InstanceID : 0; });
    Stub<"TalvoEngine.Mesh::Internal_Create(TalvoEngine.Mesh)", void(Mesh*)>::Set([](Mesh* m) {
        int32_t id = GameWorld::NextId();
        Bind(m, id);
        GameWorld::OfId(id).name = "Mesh";
    });
    // Empties the mesh data but not meshCalls, which keeps the order of all calls so that a test
    // can check that clearing came before filling.
    Stub<"TalvoEngine.Mesh::Clear(System.Boolean)", void(Mesh*, icall::Bool)>::Set([](Mesh* m, icall::Bool) {
        Entity& e = GameWorld::Of(m);
        e.vertices.clear();
        e.triangles.clear();
        e.uvs.clear();
        e.colors.clear();
        e.meshCalls.push_back("Clear");
    });
    Stub<"TalvoEngine.Mesh::set_vertices(TalvoEngine.Vector3[])", void(Mesh*, aot::Array<Vector3>*)>::Set([](Mesh* m, aot::Array<Vector3>* a) {
        // The values are copied, so later changes to the managed array don't show until it is set
        // again. The other mesh arrays work the same way.
        GameWorld::Of(m).vertices.assign(a->begin(), a->end());
        GameWorld::Of(m).meshCalls.push_back("vertices");
    });
    Stub<"TalvoEngine.Mesh::set_triangles(System.Int32[])", void(Mesh*, aot::Array<int32_t>*)>::Set([](Mesh* m, aot::Array<int32_t>* a) {
        GameWorld::Of(m).triangles.assign(a->begin(), a->end());
        GameWorld::Of(m).meshCalls.push_back("triangles");
    });
    Stub<"TalvoEngine.Mesh::set_uv(TalvoEngine.Vector2[])", void(Mesh*, aot::Array<Vector2>*)>::Set([](Mesh* m, aot::Array<Vector2>* a) {
        GameWorld::Of(m).uvs.assign(a->begin(), a->end());
        GameWorld::Of(m).meshCalls.push_back("uv");
    });
    Stub<"TalvoEngine.Mesh::set_colors(TalvoEngine.Color[])", void(Mesh*, aot::Array<Color>*)>::Set([](Mesh* m, aot::Array<Color>* a) {
        GameWorld::Of(m).colors.assign(a->begin(), a->end());
        GameWorld::Of(m).meshCalls.push_back("colors");
    });
    // Nothing is computed by this and the next two stubs; they just record that the call was made
    // and when.
    Stub<"TalvoEngine.Mesh::RecalculateNormals()", void(Mesh*)>::Set([](Mesh* m) { GameWorld::Of(m).meshCalls.push_back("normals"); });
    Stub<"TalvoEngine.Mesh::Optimize()", void(Mesh*)>::Set([](Mesh* m) { GameWorld::Of(m).meshCalls.push_back("optimize"); });
    Stub<"TalvoEngine.Mesh::RecalculateBounds()", void(Mesh*)>::Set([](Mesh* m) { GameWorld::Of(m).meshCalls.push_back("bounds"); });
    // Writes take effect at once and report success. Save, further down, adds only a count and a
    // log line, so a test can tell a changed value from a saved one.
    Stub<PlayerPrefsCalls::TrySetInt, icall::Bool(System::String*, int32_t)>::Set([](System::String* key, int32_t value) {
        GameWorld::IntPrefs()[aot::StringToUTF8(key)] = value;
        return icall::Bool{1};
    });
    Stub<PlayerPrefsCalls::TrySetFloat, icall::Bool(System::String*, float)>::Set([](System::String* key, float value) {
        GameWorld::FloatPrefs()[aot::StringToUTF8(key)] = value;
        return icall::Bool{1};
    });
    Stub<PlayerPrefsCalls::GetInt, int32_t(System::String*, int32_t)>::Set([](System::String* key, int32_t fallback) {
        auto it = GameWorld::IntPrefs().find(aot::StringToUTF8(key));
        // After a reset every key is absent, so the game sees its own fallbacks, as on a first
        // run.
        return it != GameWorld::IntPrefs().end() ? it->second : fallback;
    });
    Stub<PlayerPrefsCalls::GetFloat, float(System::String*, float)>::Set([](System::String* key, float fallback) {
        auto it = GameWorld::FloatPrefs().find(aot::StringToUTF8(key));
        return it != GameWorld::FloatPrefs().end() ? it->second : fallback;
    });
    Stub<PlayerPrefsCalls::Save, void()>::Set([] {
        ++GameWorld::PrefsSaves();
        // The count tells how often preferences were saved; the log line tells when, relative to
        // the other messages.
        GameWorld::Log().push_back("preferences saved");
    });
    Stub<ApplicationCalls::get_persistentDataPath, System::String*()>::Set([] { return System::String::New(GameWorld::DataPath().c_str()); });
    Stub<"TalvoEngine.Random::RandomRangeInt(System.Int32,System.Int32)", int32_t(int32_t, int32_t)>::Set([](int32_t low, int32_t high) {
        GameWorld::RandomRanges().emplace_back(low, high);
        // The upper bound is exclusive: a range of 0 to 4 gives 0, or 3 when the highest is asked
        // for. An empty range gives its lower bound.
        return GameWorld::RandomTakesHighest() && high > low ? high - 1 : low;
    });
    Stub<LoggingCalls::Internal_Log, void(LogType, System::String*, TalvoEngine::Object*)>::Set(
        [](LogType type, System::String* message, TalvoEngine::Object*) {
            // Lines have the form "type|message", with the log type as a number.
            GameWorld::Log().push_back(std::to_string(static_cast<int>(type)) + "|" + aot::StringToUTF8(message));
        });
    Stub<"TalvoEngine.iOS.Device::get_generation()", TalvoEngine::iOS::DeviceGeneration()>::Set(
        [] { return static_cast<TalvoEngine::iOS::DeviceGeneration>(GameWorld::DeviceGeneration()); });
    Stub<SceneManagement::SceneManagerCalls::LoadSceneAsyncNameIndexInternal, AsyncOperation*(System::String*, int32_t, icall::Bool, icall::Bool)>::Set(
        [](System::String* name, int32_t, icall::Bool, icall::Bool) {
            // Only the name is recorded. No scene is loaded, and the caller gets a null operation.
            GameWorld::LoadedScenes().push_back(aot::StringToUTF8(name));
            return static_cast<AsyncOperation*>(nullptr);
        });
}
} // namespace

// The list is made on first use, since managed objects can't exist before the runtime has started
// and Reset lets go of the old list.
void GameWorld::Keep(System::Object* object)
{
    if (s_Kept == nullptr)
        s_Kept = aot::New<System::Collections::Generic::List<System::Object*>>();
    s_Kept->Add(object);
}

// Registers a wrapper the caller has made as a named entity of its own, with no owner and no
// components.
int32_t GameWorld::BindNew(TalvoEngine::Object* wrapper, const char* name)
{
    int32_t id = NextId();
    Bind(wrapper, id);
    Entity& entity = OfId(id);
    entity.id = id;
    entity.name = name;
    return id;
}

int32_t GameWorld::NextId()
{
    return s_NextId += 2;
}

// References into a std::map survive later insertions, and the code above relies on that when it
// holds one Entity while making others.
std::map<int32_t, Entity>& GameWorld::Entities()
{
    static std::map<int32_t, Entity> entities;
    return entities;
}

// Makes the entity if the id is new, so a lookup never fails. Where that would be wrong, as in
// DestroyNow and WorldPosition, Has is asked first.
Entity& GameWorld::OfId(int32_t id)
{
    Entity& entity = Entities()[id];
    entity.id = id;
    return entity;
}

Entity& GameWorld::Of(const TalvoEngine::Object* wrapper)
{
    // The id stays on a destroyed wrapper, so its entity can still be read here.
    return OfId(aot::Checked(wrapper)->m_InstanceID);
}

// Brings all shared state back to that of a first run, except the id counter and DataPath; the
// test fixture sets the path right after this call.
void GameWorld::Reset()
{
    // Stubs are cleared before the standard ones go in, so a test that wants its own version of a
    // call has to set it after the reset.
    ManagedTests::ResetStubs();
    InstallStubs();
    Entities().clear();
    Wrappers().clear();
    PendingDestroys().clear();
    // Dropping the list lets the collector free the last test's objects.
    s_Kept = nullptr;
    IntPrefs().clear();
    FloatPrefs().clear();
    PrefsSaves() = 0;
    RandomTakesHighest() = false;
    RandomRanges().clear();
    Log().clear();
    LoadedScenes().clear();
    DeviceGeneration() = 0;
    // The singletons would otherwise hand the next test objects whose ids are no longer in the
    // tables.
    Game::DrawingSettings::ResetInstance();
    Game::GameSingleton<Game::BurnMarkManager>::instance = nullptr;
    Game::GameSingleton<Game::WorkPieceView>::instance = nullptr;
    Game::GameSingleton<Game::WorkPieceInputController>::instance = nullptr;
    Game::GameSingleton<Game::WorkPieceCapture>::instance = nullptr;
    Game::Localization::ResetInstance();
    // The limits are globals that tests and StartupDeviceSetup change, so they go back to the
    // tablet's 8 and 16 here.
    Game::BrushSizeLimits::Min = 8.0f;
    Game::BrushSizeLimits::Max = 16.0f;
}

TalvoEngine::GameObject* GameWorld::MakeRectObject(const char* name, TalvoEngine::GameObject* parent, Vector2 size)
{
    // The GameObject constructor makes the transform at once, so the class must be set before it
    // and cleared right after, or later objects would get a RectTransform as well.
    s_TransformClass = TalvoEngine::RectTransform::StaticClass();
    auto* go = aot::New<TalvoEngine::GameObject>(System::String::New(name));
    s_TransformClass = nullptr;
    Of(go->get_transform()).sizeDelta = size;
    if (parent != nullptr)
        SetParent(go, parent);
    return go;
}

System::Object* GameWorld::WrapperById(int32_t id)
{
    auto it = Wrappers().find(id);
    return it != Wrappers().end() ? it->second : nullptr;
}

// Links the two transforms in both directions. The local position is kept, so the child's world
// position shifts by the parent's. Nothing is removed from an earlier parent, so call it once per
// child.
void GameWorld::SetParent(TalvoEngine::GameObject* child, TalvoEngine::GameObject* parent)
{
    TalvoEngine::Transform* transform = child->get_transform();
    TalvoEngine::Transform* above = parent->get_transform();
    Of(transform).parent = above->m_InstanceID;
    Of(above).children.push_back(transform->m_InstanceID);
}

// Adds up local positions along the parent chain: (1, 0, 0) under (2, 3, 0) under (10, 0, 0) gives
// (13, 3, 0). It ends at parent 0 or an unknown id, so the parents must not form a ring.
Vector3 GameWorld::WorldPosition(int32_t transform)
{
    Vector3 at(0.0f, 0.0f, 0.0f);
    for (int32_t id = transform; id != 0 && Has(id); id = OfId(id).parent)
        at = at + OfId(id).position;
    return at;
}

TalvoEngine::GameObject* GameWorld::MakeDotPrefab()
{
    auto* prefab = aot::New<TalvoEngine::GameObject>(System::String::New("Dot"));
    auto* sprite = prefab->AddComponent<TalvoEngine::SpriteRenderer>();
    auto* dot = prefab->AddComponent<Game::DotMark>();
    // Both references point at the prefab's own parts, and Clone redirects them to the parts of
    // each copy.
    dot->dotTransform = prefab->get_transform();
    dot->spriteRenderer = sprite;
    // Copies take over the inactive state and so start out hidden.
    prefab->SetActive(false);
    return prefab;
}

Game::BurnMarkManager* GameWorld::MakeManager(std::vector<Color> colours, std::vector<float> thresholds, bool start)
{
    auto* manager = MakeWithComponent<Game::BurnMarkManager>("Marks");
    manager->dotPrefab = MakeDotPrefab();
    manager->strokeMaterial = MakeAsset<TalvoEngine::Material>("Stroke");
    manager->levelColors = aot::Array<Color>::New(static_cast<int32_t>(colours.size()));
    std::copy(colours.begin(), colours.end(), manager->levelColors->Items());
    manager->weightThresholds = aot::Array<float>::New(static_cast<int32_t>(thresholds.size()));
    std::copy(thresholds.begin(), thresholds.end(), manager->weightThresholds->Items());
    // Start is sent only after the prefab, material and arrays are set; Awake ran earlier, when
    // the component was made. Passing false lets a test change the set-up before it sends Start
    // itself.
    if (start)
        SendMessage(manager, "Start");
    return manager;
}

void GameWorld::SendMessage(TalvoEngine::Object* target, const char* message)
{
    CallMessage(target, message, nullptr);
}

void GameWorld::SendMessage(TalvoEngine::Object* target, const char* message, bool argument)
{
    // The invoke call takes pointers to its arguments, so the bool is held in a one-byte local
    // that lives until the call returns.
    uint8_t value = argument ? 1 : 0;
    void* arguments[1] = {&value};
    CallMessage(target, message, arguments);
}

void GameWorld::Flush()
{
    // The queue is read again on each turn, so objects that an OnDestroy handler destroys go in
    // the same flush. The id is taken off before DestroyNow, which may add to the queue.
    while (!PendingDestroys().empty())
    {
        int32_t id = PendingDestroys().front();
        PendingDestroys().pop_front();
        DestroyNow(id);
    }
}

// Ids come in ascending order, which is the order of making. Inactive objects count as live.
std::vector<int32_t> GameWorld::LiveWithTag(const std::string& tag)
{
    std::vector<int32_t> ids;
    for (auto& [id, entity] : Entities())
        if (entity.isGameObject && !entity.destroyed && entity.tag == tag)
            ids.push_back(id);
    return ids;
}

// The stores from here on are function statics, which keep their values between tests until Reset
// clears them. They return references so that tests can set up values as well as read them.
std::map<std::string, int32_t>& GameWorld::IntPrefs()
{
    static std::map<std::string, int32_t> prefs;
    return prefs;
}
std::map<std::string, float>& GameWorld::FloatPrefs()
{
    static std::map<std::string, float> prefs;
    return prefs;
}
int& GameWorld::PrefsSaves()
{
    static int saves = 0;
    return saves;
}
std::string& GameWorld::DataPath()
{
    static std::string path;
    return path;
}
bool& GameWorld::RandomTakesHighest()
{
    static bool highest = false;
    return highest;
}
// Holds the bounds of each random request in call order, so a test can check what was asked for
// and not just what came back.
std::vector<std::pair<int32_t, int32_t>>& GameWorld::RandomRanges()
{
    static std::vector<std::pair<int32_t, int32_t>> ranges;
    return ranges;
}
std::vector<std::string>& GameWorld::Log()
{
    static std::vector<std::string> log;
    return log;
}
std::vector<std::string>& GameWorld::LoadedScenes()
{
    static std::vector<std::string> scenes;
    return scenes;
}
int32_t& GameWorld::DeviceGeneration()
{
    static int32_t generation = 0;
    return generation;
}

System::Collections::Generic::List<Vector3>* Points(std::initializer_list<Vector3> points)
{
    return ListOf<Vector3>(std::vector<Vector3>(points));
}
} // namespace GameTests
