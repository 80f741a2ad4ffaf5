/*
 * Gives behaviour tests a fixture that builds the object model, a behaviour class that logs its
 * callbacks, and one journal shared by both. A test creates game objects and attaches behaviours
 * through the fixture. An active and enabled behaviour links its nodes into the three managers,
 * and a manager's Update then reaches Record, which appends to the journal. TakeJournal hands the
 * entries to the test and empties the journal. The class registrations in SetUp must come before
 * InitializeEngineClasses, and TearDown destroys the loaded objects before it takes the model
 * apart.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace behaviour_test
{
// The static lives until the program ends, so entries would carry over from one test to the next
// if SetUp did not clear them.
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// A behaviour that joins all three per-frame managers at its execution order and
// records every call under its name; a test may hook extra work into its calls.
class TestBehaviour : public Behaviour
{
    TALVO_OBJECT_CLASS(TestBehaviour, Behaviour, 114, false)

public:
    TestBehaviour(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this)
    {
    }

    void Update() override { Record("update"); }
    void FixedUpdate() override { Record("fixed"); }
    void LateUpdate() override { Record("late"); }

    // The execution order is read here, so a change to it while the behaviour is listed has no
    // effect until the next add.
    void AddToManager() override
    {
        ++addCalls;
        GetBehaviourManager().AddBehaviour(m_UpdateNode, executionOrder);
        GetFixedBehaviourManager().AddBehaviour(m_FixedNode, executionOrder);
        GetLateBehaviourManager().AddBehaviour(m_LateNode, executionOrder);
    }
    // Works through the nodes alone and never asks for a manager, so a test may call it after the
    // managers were destroyed.
    void RemoveFromManager() override
    {
        ++removeCalls;
        m_UpdateNode.Unlink();
        m_FixedNode.Unlink();
        m_LateNode.Unlink();
    }

    std::string label;
    int32_t executionOrder = 0;
    int32_t addCalls = 0;
    int32_t removeCalls = 0;
    std::function<void(TestBehaviour&)> onCall;

private:
    // The entry goes in before the hook runs, so whatever the hook causes is logged after its own
    // caller: a nested pass started by b follows "b:update".
    void Record(const char* what)
    {
        Journal().push_back(label + ":" + what);
        if (onCall)
            onCall(*this);
    }

    BehaviourUpdateNode m_UpdateNode;
    BehaviourUpdateNode m_FixedNode;
    BehaviourUpdateNode m_LateNode;
};

class TestDelayedCallManager : public DelayedCallManager
{
public:
    using DelayedCallManager::DelayedCallManager;
};

inline void RegisterTestBehaviour()
{
    RegisterClass<TestBehaviour>();
}

// Object model with game objects, behaviours (and their managers) and the delayed call
// manager registered; the table's class IDs are filled.
class BehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Journal().clear();
        InitializeObjectModel();
        RegisterGameObjectClasses();
        RegisterBehaviourClassCallbacks();
        RegisterClassCallbacks(TestBehaviour::kClassID, &RegisterTestBehaviour, nullptr, nullptr, nullptr);
        RegisterDelayedCallManagerClass();
        RegisterExtraClasses();
        InitializeEngineClasses();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        RunClassInitCallbacks();
        BuildMessageDispatchTable();
        FillManagerTableClassIDs();
        // The default clock outlives the fixture, so times set by an earlier test are overwritten
        // here.
        GetDefaultDelayedCallClock() = ManualDelayedCallClock();
        SetDelayedCallClock(nullptr);
    }

    // Runs before InitializeEngineClasses, so classes registered by a derived fixture are set up
    // together with the built-in ones.
    virtual void RegisterExtraClasses() {}

    void TearDown() override
    {
        // By ID: destroying one object (a game object, the delayed call manager) may
        // take others with it.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
        for (int32_t id : ids)
            DestroyObjectByInstanceID(id);
        for (int32_t slot = 0; slot < kGameManagerSlotCount; ++slot)
            SetGameManager(slot, nullptr);
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        // This frees the callback table, so the next SetUp can register the same class IDs without
        // the duplicate message.
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    template <class T>
    static T* Create()
    {
        // ID 0 asks for a generated instance ID. The result is null for an abstract or
        // unregistered class, so T must be concrete and registered before SetUp ends.
        return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    GameObject* MakeGameObject(const char* name, bool active)
    {
        GameObject* gameObject = Create<GameObject>();
        gameObject->SetName(name);
        if (active)
            gameObject->Activate();
        return gameObject;
    }

    // The fields are filled before the behaviour is attached, because attaching to an active game
    // object may add it to the managers at once, with the order and enabled flag it has then.
    TestBehaviour* AddBehaviour(GameObject* gameObject, const char* label, int32_t order = 0, bool enabled = true)
    {
        TestBehaviour* behaviour = Create<TestBehaviour>();
        behaviour->label = label;
        behaviour->executionOrder = order;
        behaviour->GetEnabledField() = enabled ? 1 : 0;
        gameObject->AddComponentInternal(behaviour);
        return behaviour;
    }

    static std::vector<std::string> TakeJournal()
    {
        std::vector<std::string> out;
        out.swap(Journal());
        return out;
    }
};
} // namespace behaviour_test
