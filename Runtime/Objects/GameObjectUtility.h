#pragma once

#include <cstdint>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/MessageHandler.h"

class Object;
class GameObject;
class Component;

constexpr int32_t kClassIDAssetBundle = 142;
constexpr int32_t kClassIDCamera = 20;
constexpr int32_t kMainCameraTag = 5;

// Removal check: false with the reason when another component depends on it.
bool CanRemoveComponent(Component& component, EngineString* error);
// Destroys now, after the refusals that protect activating, destroying and callbacks.
void DestroyObjectImmediate(Object* object, bool skipDependencyCheck);
// Destroys in a later delayed-call pass (mode 67), after delaySeconds.
void DestroyObjectDelayed(Object* object, float delaySeconds);
void DestroyGameObjectHierarchy(GameObject& root);

// Queries.
// The game object of the transform's parent; null for a root or without the hierarchy hooks.
GameObject* GetParentGameObject(GameObject& gameObject);
Component* FindComponentOfExactClassInParents(GameObject& gameObject, int32_t classID);
// A class other than 114 is the game object's FindComponentOfClass. For 114: the first
// script component (list order) with a managed object of the script's class or a class
// derived from it; null without a script or when the script names no class.
Component* FindComponentOfClassAndScript(GameObject& gameObject, int32_t classID, Object* script);
GameObject* FindGameObjectWithTag(uint16_t tag);
// Tells whether a camera is enabled; installed by the camera module.
typedef bool (*CameraEnabledFunction)(Component* camera);
void SetCameraEnabledQuery(CameraEnabledFunction function);
Component* FindMainCamera();
void SendMessageToAllActiveGameObjects(const MessageDefinition& message, MessagePayload& payload);
EngineString DescribeObject(Object* object);
EngineString GetHierarchyPath(Object* object);
EngineString GetSceneHierarchyPathText(Object* object);
void ReadDebuggerAttachFlag();
bool GetDebuggerAttachFlag();
