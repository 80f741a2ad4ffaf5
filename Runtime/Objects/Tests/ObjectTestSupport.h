/*
 * Supplies a small class tree and the fixture that gives each test a working object model. Set-up
 * initializes the model, registers the classes and then initializes them; tear-down undoes this in
 * the reverse sense, destroying objects while the map and registry still exist. Tests obtain
 * objects through the fixture's creation helper and may leave them behind. Components also keep a
 * list of text lines that message handlers fill and tests read back.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

// A small class tree of the tests' own, using the engine's class IDs so that the
// registry, the derived-from matrix and the message tables see realistic shapes.
namespace objects_test
{
// Derives from EditorExtension without being a Component, so it has no received list and must not
// be given one of the recording message handlers.
class GameObject : public EditorExtension
{
    TALVO_OBJECT_CLASS(GameObject, EditorExtension, 1, false)
public:
    GameObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

class Component : public EditorExtension
{
    TALVO_OBJECT_CLASS(Component, EditorExtension, 2, false)
public:
    Component(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // What the test handlers saw, in order.
    std::vector<std::string> received;
};

class Transform : public Component
{
    TALVO_OBJECT_CLASS(Transform, Component, 4, false)
public:
    Transform(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
};

// Its ID, 224, is the highest in this tree and so sets the class count of 225 that the message
// tests expect. Adding a class with a higher ID changes that number.
class RectTransform : public Transform
{
    TALVO_OBJECT_CLASS(RectTransform, Transform, 224, false)
public:
    RectTransform(MemoryLabel label, ObjectCreationMode mode) : Transform(label, mode) {}
};

class Behaviour : public Component
{
    TALVO_OBJECT_CLASS(Behaviour, Component, 8, true)
public:
    Behaviour(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
};

class Camera : public Behaviour
{
    TALVO_OBJECT_CLASS(Camera, Behaviour, 20, false)
public:
    Camera(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};

class Light : public Behaviour
{
    TALVO_OBJECT_CLASS(Light, Behaviour, 108, false)
public:
    Light(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};

class MonoBehaviour : public Behaviour
{
    TALVO_OBJECT_CLASS(MonoBehaviour, Behaviour, 114, false)
public:
    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    bool IsScriptComponent() const override { return true; }
};

// The base has ID 180 while its subclass AudioSource has 82, so ancestry cannot be inferred from
// the order of the IDs.
class AudioBehaviour : public Behaviour
{
    TALVO_OBJECT_CLASS(AudioBehaviour, Behaviour, 180, true)
public:
    AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};

class AudioSource : public AudioBehaviour
{
    TALVO_OBJECT_CLASS(AudioSource, AudioBehaviour, 82, false)
public:
    AudioSource(MemoryLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode) {}
};

class Renderer : public Component
{
    TALVO_OBJECT_CLASS(Renderer, Component, 25, true)
public:
    Renderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
};

class MeshRenderer : public Renderer
{
    TALVO_OBJECT_CLASS(MeshRenderer, Renderer, 23, false)
public:
    MeshRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode) {}
};

class SpriteRenderer : public Renderer
{
    TALVO_OBJECT_CLASS(SpriteRenderer, Renderer, 212, false)
public:
    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode) {}
};

// Derives straight from Object, which gives the tree a branch that bypasses EditorExtension.
class GameManager : public Object
{
    TALVO_OBJECT_CLASS(GameManager, Object, 9, true)
public:
    GameManager(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};

class LevelGameManager : public GameManager
{
    TALVO_OBJECT_CLASS(LevelGameManager, GameManager, 3, true)
public:
    LevelGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
};

// Every class above, registered in an order that lists descendants before ancestors.
inline void RegisterTestClasses()
{
    // Bases such as Transform, Behaviour and Renderer are not listed; they are reached as
    // ancestors of listed classes, and Transform can still be created by its ID.
    RegisterClassCallbacks(LevelGameManager::kClassID, &RegisterClass<LevelGameManager>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SpriteRenderer::kClassID, &RegisterClass<SpriteRenderer>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MeshRenderer::kClassID, &RegisterClass<MeshRenderer>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(RectTransform::kClassID, &RegisterClass<RectTransform>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Light::kClassID, &RegisterClass<Light>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MonoBehaviour::kClassID, &RegisterClass<MonoBehaviour>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioSource::kClassID, &RegisterClass<AudioSource>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(GameObject::kClassID, &RegisterClass<GameObject>, nullptr, nullptr, nullptr);
}

// A fresh object model per test: map, registry and the test classes; everything,
// objects left behind included, is torn down afterwards.
class ObjectModelTest : public ::testing::Test
{
protected:
    // The order matters: the registry must exist before classes are added, and they must all be
    // added before initialization processes them. A fixture that overrides this has to call it
    // before its own steps.
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterTestClasses();
        InitializeEngineClasses();
    }

    void TearDown() override
    {
        // Also runs after tests that never created a message table or registered definitions, so
        // both calls must cope with there being none.
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        // Objects go before the class callbacks and the model, because finding and destroying them
        // still needs the map and the class data.
        DestroyAllLoadedObjects();
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    static void DestroyAllLoadedObjects()
    {
        // The objects are gathered first since destroying one removes its map entry, which would
        // disturb a walk over the map itself. Each gathered pointer must still be alive when its
        // turn comes.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(kClassIDObject, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
    }

    template <class T>
    static T* Create(MemoryLabel label = kMemBaseObject)
    {
        // An instance ID of 0 asks for a fresh runtime ID. The cast is sound because the object is
        // created from T's own class ID, so T must be registered.
        return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, label, kCreateObjectDefault));
    }
};
} // namespace objects_test
