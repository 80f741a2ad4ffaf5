/*
 * Gives animation clip tests a fixture that brings up an object model before each test and takes
 * it down afterwards, with two serializable probe components whose fields can be bound. The
 * fixture registers transforms, clips and probes through class callbacks before the engine classes
 * are initialized. The static helpers then build game objects, components and clips inside that
 * model. Tests need not delete what they create, because TearDown destroys whatever is still
 * loaded.
 */
#pragma once

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"

namespace clips_test
{
// A component with one field of each animatable kind, and two that must not bind.
class BindingProbe : public Component
{
    TALVO_OBJECT_CLASS(BindingProbe, Component, 319, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    BindingProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    float m_Speed = 1.5f;
    bool m_Flag = false;
    uint8_t m_Check = 0;
    uint8_t m_Plain = 0;
    float m_Locked = 0.0f;
    int32_t m_Count = 0;
};

// m_Check and m_Plain share a type but only the first carries kMetaCheckBox, and m_Speed and
// m_Locked are both floats but only the second carries kMetaBit23. Keep those flags as they are,
// since they are what tells the paired fields apart.
template <class TransferFunction>
void BindingProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Flag, "m_Flag");
    transfer.Transfer(m_Check, "m_Check", kMetaCheckBox);
    transfer.Transfer(m_Plain, "m_Plain");
    // One float and three one-byte fields come to 7 bytes, so the stream is padded here before the
    // next float.
    transfer.Align();
    transfer.Transfer(m_Locked, "m_Locked", kMetaBit23);
    transfer.Transfer(m_Count, "m_Count");
}

// A probe with one field more, past the end of the base probe.
class DerivedBindingProbe : public BindingProbe
{
    TALVO_OBJECT_CLASS(DerivedBindingProbe, BindingProbe, 318, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    DerivedBindingProbe(MemoryLabel label, ObjectCreationMode mode) : BindingProbe(label, mode) {}

    float m_Extra = 0.0f;
};

template <class TransferFunction>
void DerivedBindingProbe::Transfer(TransferFunction& transfer)
{
    // The base fields go first, so m_Extra follows them in the serialized order.
    Super::Transfer(transfer);
    transfer.Transfer(m_Extra, "m_Extra");
}

inline void RegisterBindingProbe()
{
    // The lookup turns a repeated call into a no-op instead of a second registration.
    if (FindClassInfo(BindingProbe::kClassID) == nullptr)
        RegisterClass<BindingProbe>();
}

inline void RegisterDerivedBindingProbe()
{
    if (FindClassInfo(DerivedBindingProbe::kClassID) == nullptr)
        RegisterClass<DerivedBindingProbe>();
}

inline void RegisterTransformClass()
{
    Transform::RegisterClassAndHooks();
}

// Object model with transforms, game objects, clips and the probe component.
class ClipsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &RegisterTransformClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(AnimationClip::kClassID, &RegisterAnimationClipClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(BindingProbe::kClassID, &RegisterBindingProbe, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(DerivedBindingProbe::kClassID, &RegisterDerivedBindingProbe, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        BuildMessageDispatchTable();
        CreateAnimationBindingCache();
    }

    void TearDown() override
    {
        DestroyAnimationBindingCache();
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        // Objects go while their classes and the object model still exist. The list is gathered
        // first, so destroying an object does not disturb the search.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(kClassIDObject, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
        ResetComponentRequirements();
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    static GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            Tr(go)->SetParent(Tr(parent), false);
        return go;
    }
    static Transform* Tr(GameObject* go) { return static_cast<Transform*>(go->GetTransform()); }
    template <class T>
    static T* Add(GameObject* go)
    {
        // A failed add is recorded with EXPECT, which lets this value-returning function carry on,
        // so the caller may still receive null.
        EngineString error;
        Component* component = AddComponent(*go, T::kClassID, nullptr, &error);
        EXPECT_TRUE(error.empty()) << error.c_str();
        return static_cast<T*>(component);
    }
    static AnimationClip* NewClip(const char* name = "clip")
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        return clip;
    }
};
} // namespace clips_test
