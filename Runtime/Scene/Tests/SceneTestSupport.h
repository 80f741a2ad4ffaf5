/*
 * Gives scene tests a working object model and small component classes that write down what
 * happens to them. SceneTest::SetUp registers the classes, prepares messaging and puts a delayed
 * call manager in its slot; a test then builds game objects with Make and Add and reads the
 * outcome from Journal, MessageLog or ClassesOf. Both logs are function-local statics that outlive
 * a single test, so SetUp empties them first. Delayed calls are driven by hand: set the time, then
 * run them.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace scene_test
{
// What the test components saw, in order, across all of them.
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Returns a reference to the stored function pointer, so a test installs its hook by assignment,
// as in OnDeactivate() = &callback. Null means no hook.
inline void (*&OnDeactivate())(class Recorder*)
{
    static void (*callback)(class Recorder*) = nullptr;
    return callback;
}

// A component that records its callbacks under its game object's name.
class Recorder : public Component
{
public:
    Recorder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void AwakeAfterLoad(int32_t mode) override { Note("awake" + std::to_string(mode)); }
    void Deactivate(int32_t mode) override
    {
        // The entry is written before the hook runs, so whatever the hook causes to be recorded
        // comes after this deactivation in the journal.
        Note("deactivate" + std::to_string(mode));
        if (OnDeactivate() != nullptr)
            OnDeactivate()(this);
    }
    void WillDestroyComponent() override { Note("willdestroy"); }
    void Note(const std::string& what)
    {
        // For a Camera on a game object named "a", AwakeAfterLoad(0) adds "a:Camera:awake0". Tests
        // compare these strings, so a change of format here breaks their expectations.
        Journal().push_back(std::string(GetName()) + ":" + GetClassName() + ":" + what);
    }
};

// The C++ base and the registered parent are both PARENT here. Classes whose registered parent is
// Component while their C++ base is Recorder cannot use this macro and are written out in full.
// The expansion already ends in a semicolon.
#define SCENE_TEST_CLASS(NAME, PARENT, ID, ABSTRACT)                                                                   \
    class NAME : public PARENT                                                                                         \
    {                                                                                                                  \
        TALVO_OBJECT_CLASS(NAME, PARENT, ID, ABSTRACT)                                                                 \
    public:                                                                                                            \
        NAME(MemoryLabel label, ObjectCreationMode mode) : PARENT(label, mode) {}                                      \
    };

class Behaviour : public Recorder
{
    // Registered under Component although the C++ base is Recorder: Recorder has no class ID, so
    // the registered hierarchy skips it.
    TALVO_OBJECT_CLASS(Behaviour, Component, 8, true)
public:
    Behaviour(MemoryLabel label, ObjectCreationMode mode) : Recorder(label, mode) {}
    bool enabled = true;
};
SCENE_TEST_CLASS(Camera, Behaviour, 20, false)
SCENE_TEST_CLASS(Light, Behaviour, 108, false)
SCENE_TEST_CLASS(GUILayer, Behaviour, 92, false)
SCENE_TEST_CLASS(FlareLayer, Behaviour, 124, false)
SCENE_TEST_CLASS(MonoBehaviour, Behaviour, 114, false)
SCENE_TEST_CLASS(AudioBehaviour, Behaviour, 180, true)
SCENE_TEST_CLASS(AudioSource, AudioBehaviour, 82, false)
// Needs some audio behaviour, an abstract class.
SCENE_TEST_CLASS(AudioFilter, Behaviour, 169, false)
class Renderer : public Recorder
{
    TALVO_OBJECT_CLASS(Renderer, Component, 25, true)
public:
    Renderer(MemoryLabel label, ObjectCreationMode mode) : Recorder(label, mode) {}
};
SCENE_TEST_CLASS(MeshRenderer, Renderer, 23, false)
SCENE_TEST_CLASS(SpriteRenderer, Renderer, 212, false)
class MeshFilter : public Recorder
{
    TALVO_OBJECT_CLASS(MeshFilter, Component, 33, false)
public:
    MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Recorder(label, mode) {}
};
// A component that requires an abstract class no registered component derives from.
class Collider : public Recorder
{
    TALVO_OBJECT_CLASS(Collider, Component, 56, true)
public:
    Collider(MemoryLabel label, ObjectCreationMode mode) : Recorder(label, mode) {}
};
SCENE_TEST_CLASS(BoxCollider, Collider, 65, false)
// The real rectangle transform: the hierarchy code calls into it.
using RectTransform = UI::RectTransform;
// Has a class ID but does not derive from Component, which lets a test offer a valid class of the
// wrong kind. It is no Recorder either, so it writes nothing to the journal.
class NotAComponent : public EditorExtension
{
    TALVO_OBJECT_CLASS(NotAComponent, EditorExtension, 49, false)
public:
    NotAComponent(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

// Handlers of the transform messages, recorded on MessageLog.
struct MessageRecord
{
    std::string gameObject;
    std::string message;
    int32_t mask;
};
inline std::vector<MessageRecord>& MessageLog()
{
    static std::vector<MessageRecord> log;
    return log;
}
// The mask is read as an integer only when the payload is tagged as one; other payloads are logged
// with -1.
inline void RecordMessage(Object* receiver, int32_t messageID, MessagePayload& payload)
{
    MessageLog().push_back(MessageRecord{receiver->GetName(), GetMessageDispatchTable()->GetMessageName(messageID),
                                         payload.parameterClassID == kMessageParameterInt ? payload.GetInt() : -1});
}

template <class T>
void RegisterOne()
{
    RegisterClassCallbacks(T::kClassID, &RegisterClass<T>, nullptr, nullptr, nullptr);
}

// The delayed calls run on the manager in slot 8 against the built-in manual clock.
inline void SetDelayedCallTime(double seconds)
{
    GetDefaultDelayedCallClock().SetTime(seconds);
}
// Moving the clock with SetDelayedCallTime runs nothing by itself; this Update does. It needs the
// manager that SetUp creates, whereas ClearDelayedCalls also copes with there being none.
inline void RunDelayedCalls(int32_t modeMask)
{
    GetDelayedCallManager().Update(modeMask);
}
inline void ClearDelayedCalls()
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->ClearAll();
}

inline void RegisterTransformCallback()
{
    Transform::RegisterClassAndHooks();
}

class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Journal().clear();
        MessageLog().clear();
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &RegisterTransformCallback, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(RectTransform::kClassID, &RectTransform::RegisterClassAndParent, nullptr, nullptr,
                               nullptr);
        // A new concrete test component needs its own line here. The abstract Behaviour,
        // AudioBehaviour, Renderer and Collider are not listed.
        RegisterOne<Camera>();
        RegisterOne<Light>();
        RegisterOne<GUILayer>();
        RegisterOne<FlareLayer>();
        RegisterOne<MonoBehaviour>();
        RegisterOne<AudioSource>();
        RegisterOne<AudioFilter>();
        RegisterOne<MeshRenderer>();
        RegisterOne<SpriteRenderer>();
        RegisterOne<MeshFilter>();
        RegisterOne<BoxCollider>();
        RegisterOne<NotAComponent>();
        RegisterDelayedCallManagerClass();
        InitializeEngineClasses();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        RectTransform::InitializeClass();
        // Called between creating the dispatch table and building it, so the handlers an override
        // adds are there when the table is built.
        RegisterMessageHandlers();
        BuildMessageDispatchTable();
        SetDelayedCallClock(nullptr);
        // The built-in clock is shared between tests; assigning a new one drops the time an
        // earlier test left on it.
        GetDefaultDelayedCallClock() = ManualDelayedCallClock();
        // Comes after InitializeEngineClasses because the manager is created through its class ID,
        // which has to be registered by then.
        SetGameManager(kDelayedCallManagerSlot, static_cast<GameManager*>(CreateObjectOfClass(
                                                    DelayedCallManager::kClassID, 0, kMemBaseObject,
                                                    kCreateObjectDefault)));
    }

    // Tests that want handlers override this.
    virtual void RegisterMessageHandlers() {}

    void TearDown() override
    {
        // Pending calls go first, before the loop below destroys the objects they may refer to.
        ClearDelayedCalls();
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        // Collects the objects into a separate array before destroying them, so the loop does not
        // walk the registry while it changes.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(kClassIDObject, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
        ResetComponentRequirements();
        SetTransformHierarchyHooks(nullptr);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    // A named, active game object with a transform, optionally under a parent.
    static GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        // The component names form a list that ends with nullptr. SetParent gets false, so the
        // child keeps its local values: under a parent at (10, 0, 0), a new child with local
        // position (0, 0, 0) appears at (10, 0, 0) in the world.
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            Tr(go)->SetParent(Tr(parent), false);
        return go;
    }

    static Transform* Tr(GameObject* go) { return static_cast<Transform*>(go->GetTransform()); }

    // Adds by class ID, and the cast back to T relies on that ID belonging to T. A refusal shows
    // up as error text, which fails the test without stopping it, so the caller still gets a
    // return value.
    template <class T>
    static T* Add(GameObject* go)
    {
        EngineString error;
        Component* component = AddComponent(*go, T::kClassID, nullptr, &error);
        EXPECT_TRUE(error.empty()) << error.c_str();
        return static_cast<T*>(component);
    }

    // Lists class names in component order, so a test can check both which components exist and
    // where they sit.
    static std::vector<std::string> ClassesOf(GameObject* go)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < go->GetComponentCount(); ++i)
            names.push_back(go->GetComponentAtIndex(i).GetClassName());
        return names;
    }
};
} // namespace scene_test
