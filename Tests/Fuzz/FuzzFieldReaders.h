#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

// The reader a fuzz input names for an object's stored fields: 0 the stream reader, 1 the
// byte-swapped stream reader, 2 the object's own layout `tree` (bytes as an older build
// stored them; without a tree, the stream reader).
inline void ReadFuzzFields(Object& object, int reader, const TypeTree* tree, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    if (reader == 2 && tree != nullptr)
        ReadFieldsWithTree(object, *tree, bytes);
    else if (reader == 1)
        ReadFields<SwappedStreamReadTransfer>(object, bytes);
    else
        ReadFields<StreamReadTransfer>(object, bytes);
}

// A component's fields read as scene data onto the object it was added to. The stored owner
// reference is the scene's business: the component stays on its object.
inline void ReadFuzzComponentFields(Component& component, GameObject& owner, int reader, const TypeTree* tree,
                                    const uint8_t* data, size_t size)
{
    ReadFuzzFields(component, reader, tree, data, size);
    component.SetGameObjectInternal(&owner);
}

// The stored layout of a component class, taken from one added to an object made for it
// (null when the class cannot be added).
inline TypeTree* BuildComponentTypeTree(int32_t classID)
{
    GameObject* probe = CreateGameObject("probe", "Transform", nullptr);
    Component* component = AddComponent(*probe, classID, nullptr, nullptr);
    TypeTree* tree = nullptr;
    if (component != nullptr)
    {
        tree = new TypeTree();
        BuildObjectTypeTree(*component, *tree, 0);
    }
    DestroyGameObjectHierarchy(*probe);
    return tree;
}
