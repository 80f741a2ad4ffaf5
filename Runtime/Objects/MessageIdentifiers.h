#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

// Option bits of a message.
enum MessageOptions : int32_t
{
    kMessageSendToScripts = 1 << 0,       // script components get it through their catch-all handler
    kMessageNotNumbered = 1 << 1,         // no ID, takes no part in dispatch
    kMessageSkipDisabledScripts = 1 << 2, // not delivered to a disabled script component
};

// Payload kinds from 100000 up; smaller nonzero values are engine class IDs.
enum MessageParameterKind : int32_t
{
    kMessageParameterNone = 0,
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    kMessageParameterFloat = 100002,
    kMessageParameterScriptingObject = 100003,
    kMessageParameterCollision = 100004,
    kMessageParameterVelocity = 100005,
    kMessageParameterRootMotion = 100006,
    kMessageParameterCollision2D = 100007,
    kMessageParameterAudioMixerFloat = 100008,
    kMessageParameterAudioMixerGroup = 100009,
    kMessageParameterCollider2DUpdate = 100010,
};

// One engine message. The name is also the script method that receives it. The ID is
// -1 until the dispatch table numbers the messages (in byte order of their names).
struct MessageDefinition
{
    constexpr MessageDefinition(const char* messageName, int32_t parameterKind, int32_t messageOptions,
                                const char* scriptParameterTypeName = nullptr)
        : name(messageName), scriptParameterName(scriptParameterTypeName), messageID(-1),
          parameterClassID(parameterKind), options(messageOptions)
    {
    }

    const char* name;
    const char* scriptParameterName;
    int32_t messageID;
    int32_t parameterClassID;
    int32_t options;
};

typedef dynamic_array<MessageDefinition*> MessageDefinitionList;

// Start-up: lists the built-in definitions (creating the list when missing), and frees
// the list at shut-down. Registered with the start-up registry at order 0.
void RegisterMessageDefinitions();
void ReleaseMessageDefinitions();
// Appends one more definition (a module's own message); it must outlive the list.
void AddMessageDefinition(MessageDefinition& definition);
// Null before RegisterMessageDefinitions.
MessageDefinitionList* GetMessageDefinitionList();

// The built-in messages, in declaration order.
extern MessageDefinition kOnTriggerEnter;
extern MessageDefinition kOnTriggerExit;
extern MessageDefinition kOnTriggerStay;
extern MessageDefinition kOnCollisionEnter;
extern MessageDefinition kOnCollisionExit;
extern MessageDefinition kOnCollisionStay;
extern MessageDefinition kOnCollisionEnter2D;
extern MessageDefinition kOnCollisionExit2D;
extern MessageDefinition kOnCollisionStay2D;
extern MessageDefinition kOnTriggerEnter2D;
extern MessageDefinition kOnTriggerExit2D;
extern MessageDefinition kOnTriggerStay2D;
extern MessageDefinition kOnJointBreak2D;
extern MessageDefinition kOnJointBreak;
extern MessageDefinition kOnTransformChanged;
extern MessageDefinition kOnBeforeTransformParentChanged;
extern MessageDefinition kOnTransformParentChanged;
extern MessageDefinition kOnTransformChildrenChanged;
extern MessageDefinition kOnParticleCollision;
extern MessageDefinition kOnDidModifyMeshValidity;
extern MessageDefinition kOnDidModifyMeshDelete;
extern MessageDefinition kOnDidModifyMeshBounds;
extern MessageDefinition kOnDidModifyMesh;
extern MessageDefinition kOnLayersChanged;
extern MessageDefinition kOnDestroyedComponent;
extern MessageDefinition kOnDidAddComponent;
extern MessageDefinition kOnDidRemoveComponent;
extern MessageDefinition kOnBecameVisible;
extern MessageDefinition kOnBecameInvisible;
extern MessageDefinition kOnWillRenderObject;
extern MessageDefinition kOnPreCull;
extern MessageDefinition kOnPostRender;
extern MessageDefinition kOnPreRender;
extern MessageDefinition kOnControllerColliderHit;
extern MessageDefinition kOnAnimatorMove;
extern MessageDefinition kOnAnimatorMoveBuiltin;
extern MessageDefinition kOnAnimatorIK;
extern MessageDefinition kForceRecreateCollider;
extern MessageDefinition kOnServerInitialized;
extern MessageDefinition kOnPlayerConnected;
extern MessageDefinition kOnConnectedToServer;
extern MessageDefinition kOnPlayerDisconnected;
extern MessageDefinition kOnDisconnectedFromServer;
extern MessageDefinition kOnFailedToConnect;
extern MessageDefinition kOnFailedToConnectToMasterServer;
extern MessageDefinition kOnDisconnectedFromMasterServer;
extern MessageDefinition kOnMasterServerEvent;
extern MessageDefinition kOnLevelWasLoaded;
extern MessageDefinition kOnApplicationPause;
extern MessageDefinition kOnApplicationFocus;
extern MessageDefinition kOnApplicationQuit;
extern MessageDefinition kOnTerrainChanged;
extern MessageDefinition kOnDidModifyAnimatorController;
extern MessageDefinition kOnDidModifyMotion;
extern MessageDefinition kOnDidDeleteMotion;
extern MessageDefinition kOnDidVelocityChange;
extern MessageDefinition kOnDidModifyAvatar;
extern MessageDefinition kOnRectTransformRemoved;
extern MessageDefinition kOnDidModifyAudioMixer;
extern MessageDefinition kOnChangeAudioMixerFloat;
extern MessageDefinition kOnChangeAudioMixerMute;
extern MessageDefinition kOnChangeAudioMixerSolo;
extern MessageDefinition kOnChangeAudioMixerBypassGroupEffects;
extern MessageDefinition kOnChangeAudioMixerBypassSingleEffect;
extern MessageDefinition kOnRectTransformDimensionsChange;
extern MessageDefinition kOnMovieEvent;
extern MessageDefinition kOnCanvasGroupChanged;
extern MessageDefinition kOnCanvasHierarchyChanged;
extern MessageDefinition kOnDidDeleteBillboard;
extern MessageDefinition kOnDidModifyBillboardBounds;
extern MessageDefinition kOnUpdateCollider2D;
