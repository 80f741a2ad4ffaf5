#pragma once

#include <gtest/gtest.h>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/ClassRegistry.h"

// An input manager in slot 1 of the manager table, made through the class registry.
class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(InputManager::kClassID, &RegisterClass<InputManager>, &InputManager::InitializeClass,
                               nullptr, &InputManager::CleanupClass);
        InitializeEngineClasses();
        manager = Make();
        SetGameManager(kInputManagerManagerSlot, manager);
    }

    void TearDown() override
    {
        SetInputDeltaTimeSource(nullptr);
        SetGameManager(kInputManagerManagerSlot, nullptr);
        for (InputManager* made : others)
            DestroyObject(made);
        DestroyObject(manager);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    InputManager* Make()
    {
        return static_cast<InputManager*>(
            CreateObjectOfClass(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    InputManager* MakeOther()
    {
        others.push_back(Make());
        return others.back();
    }

    // One frame as the player loop runs it: input events, processing, end of frame.
    void Frame(float deltaTime = 1.0f / 60.0f)
    {
        manager->ProcessInput(deltaTime);
        manager->ClearFrameState();
    }

    InputManager* manager = nullptr;
    std::vector<InputManager*> others;
};
