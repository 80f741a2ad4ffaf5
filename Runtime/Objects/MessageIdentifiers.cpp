/*
 * Defines the engine's built-in messages and keeps the list of definitions that take part in
 * dispatch. The definition objects have static storage and the list holds only pointers to them,
 * so an ID written through the list is seen by code that names the global directly. Start-up
 * appends the built-ins, and other modules may append their own before or after that, since
 * whichever call comes first creates the list. Shut-down resets the listed IDs to -1 and then
 * frees the list, but not the definitions.
 */
#include "Runtime/Objects/MessageIdentifiers.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"

// Arguments are name, payload kind and option bits. Here 56 is below 100000, so it is an engine
// class ID and the payload's value word holds a pointer; options 1 is kMessageSendToScripts. The
// constructor is constexpr with constant arguments, so these globals are ready before any dynamic
// initializer runs. Each starts with ID -1, which HasBit answers with false.
MessageDefinition kOnTriggerEnter("OnTriggerEnter", 56, 1);
MessageDefinition kOnTriggerExit("OnTriggerExit", 56, 1);
MessageDefinition kOnTriggerStay("OnTriggerStay", 56, 1);
// Kind 100004 is kMessageParameterCollision, not a class ID.
MessageDefinition kOnCollisionEnter("OnCollisionEnter", 100004, 1);
MessageDefinition kOnCollisionExit("OnCollisionExit", 100004, 1);
MessageDefinition kOnCollisionStay("OnCollisionStay", 100004, 1);
// The 2D variants have their own kind, 100007, so a handler for one family must not read the
// other's payload. In byte order a name sorts before its own extension, so OnCollisionEnter is
// numbered ahead of OnCollisionEnter2D.
MessageDefinition kOnCollisionEnter2D("OnCollisionEnter2D", 100007, 1);
MessageDefinition kOnCollisionExit2D("OnCollisionExit2D", 100007, 1);
MessageDefinition kOnCollisionStay2D("OnCollisionStay2D", 100007, 1);
MessageDefinition kOnTriggerEnter2D("OnTriggerEnter2D", 53, 1);
MessageDefinition kOnTriggerExit2D("OnTriggerExit2D", 53, 1);
MessageDefinition kOnTriggerStay2D("OnTriggerStay2D", 53, 1);
MessageDefinition kOnJointBreak2D("OnJointBreak2D", 230, 1);
// The payload is an inline float (100002), while the 2D counterpart above carries class ID 230.
MessageDefinition kOnJointBreak("OnJointBreak", 100002, 1);
// An integer payload with no option bits: without kMessageSendToScripts it is not meant for the
// script catch-all handler.
MessageDefinition kOnTransformChanged("OnTransformChanged", 100000, 0);
// Kind 0 means the message carries no parameter.
MessageDefinition kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", 0, 1);
MessageDefinition kOnTransformParentChanged("OnTransformParentChanged", 0, 1);
MessageDefinition kOnTransformChildrenChanged("OnTransformChildrenChanged", 0, 1);
MessageDefinition kOnParticleCollision("OnParticleCollision", 1, 1);
MessageDefinition kOnDidModifyMeshValidity("OnDidModifyMeshValidity", 0, 0);
// Unlike the neighbouring mesh messages, this one has a payload, of class ID 43.
MessageDefinition kOnDidModifyMeshDelete("OnDidModifyMeshDelete", 43, 0);
MessageDefinition kOnDidModifyMeshBounds("OnDidModifyMeshBounds", 0, 0);
MessageDefinition kOnDidModifyMesh("OnDidModifyMesh", 0, 0);
MessageDefinition kOnLayersChanged("OnLayersChanged", 0, 0);
// Options 2 is kMessageNotNumbered, so this message gets no ID and stays out of the dispatch
// table.
MessageDefinition kOnDestroyedComponent("OnDestroyedComponent", 0, 2);
MessageDefinition kOnDidAddComponent("OnDidAddComponent", 2, 0);
MessageDefinition kOnDidRemoveComponent("OnDidRemoveComponent", 2, 0);
MessageDefinition kOnBecameVisible("OnBecameVisible", 0, 1);
MessageDefinition kOnBecameInvisible("OnBecameInvisible", 0, 1);
// Options 5 is 1 | 4: sent to scripts, but skipped for a disabled script component.
MessageDefinition kOnWillRenderObject("OnWillRenderObject", 0, 5);
MessageDefinition kOnPreCull("OnPreCull", 0, 5);
MessageDefinition kOnPostRender("OnPostRender", 0, 5);
MessageDefinition kOnPreRender("OnPreRender", 0, 5);
// Kind 100003 travels in the payload's scriptingObject member; the value word stays 0.
MessageDefinition kOnControllerColliderHit("OnControllerColliderHit", 100003, 1);
MessageDefinition kOnAnimatorMove("OnAnimatorMove", 0, 5);
// Separate from OnAnimatorMove: it carries a root motion payload (100006) and lacks the script
// bit.
MessageDefinition kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", 100006, 0);
MessageDefinition kOnAnimatorIK("OnAnimatorIK", 100000, 5);
// The one built-in whose name does not start with "On". IDs follow byte order and 'F' sorts before
// 'O', so it is numbered ahead of the other built-ins despite its place here.
MessageDefinition kForceRecreateCollider("ForceRecreateCollider", 0, 0);
// The fourth argument fills scriptParameterName. The payload itself is still the integer kind
// 100000.
MessageDefinition kOnServerInitialized("OnServerInitialized", 100000, 1, "NetworkPlayer");
MessageDefinition kOnPlayerConnected("OnPlayerConnected", 100000, 1, "NetworkPlayer");
MessageDefinition kOnConnectedToServer("OnConnectedToServer", 0, 1);
MessageDefinition kOnPlayerDisconnected("OnPlayerDisconnected", 100000, 1, "NetworkPlayer");
MessageDefinition kOnDisconnectedFromServer("OnDisconnectedFromServer", 100000, 1, "NetworkDisconnection");
MessageDefinition kOnFailedToConnect("OnFailedToConnect", 100000, 1, "NetworkConnectionError");
MessageDefinition kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", 100000, 1,
                                                   "NetworkConnectionError");
MessageDefinition kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", 100000, 1, "NetworkDisconnection");
MessageDefinition kOnMasterServerEvent("OnMasterServerEvent", 100000, 1, "MasterServerEvent");
MessageDefinition kOnLevelWasLoaded("OnLevelWasLoaded", 100000, 1);
// Kind 100001 is an inline boolean, stored in the value word as 1 or 0.
MessageDefinition kOnApplicationPause("OnApplicationPause", 100001, 1);
MessageDefinition kOnApplicationFocus("OnApplicationFocus", 100001, 1);
MessageDefinition kOnApplicationQuit("OnApplicationQuit", 0, 1);
MessageDefinition kOnTerrainChanged("OnTerrainChanged", 100000, 1, "TerrainChangedFlags");
MessageDefinition kOnDidModifyAnimatorController("OnDidModifyAnimatorController", 0, 0);
MessageDefinition kOnDidModifyMotion("OnDidModifyMotion", 0, 0);
MessageDefinition kOnDidDeleteMotion("OnDidDeleteMotion", 0, 0);
MessageDefinition kOnDidVelocityChange("OnDidVelocityChange", 100005, 4);
MessageDefinition kOnDidModifyAvatar("OnDidModifyAvatar", 0, 0);
MessageDefinition kOnRectTransformRemoved("OnRectTransformRemoved", 0, 1);
MessageDefinition kOnDidModifyAudioMixer("OnDidModifyAudioMixer", 0, 0);
// Takes the float record kind 100008, while the mute, solo and bypass messages below share the
// group kind 100009.
MessageDefinition kOnChangeAudioMixerFloat("OnChangeAudioMixerFloat", 100008, 0);
MessageDefinition kOnChangeAudioMixerMute("OnChangeAudioMixerMute", 100009, 0);
MessageDefinition kOnChangeAudioMixerSolo("OnChangeAudioMixerSolo", 100009, 0);
MessageDefinition kOnChangeAudioMixerBypassGroupEffects("OnChangeAudioMixerBypassGroupEffects", 100009, 0);
MessageDefinition kOnChangeAudioMixerBypassSingleEffect("OnChangeAudioMixerBypassSingleEffect", 100009, 0);
MessageDefinition kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", 0, 1);
MessageDefinition kOnMovieEvent("OnMovieEvent", 100000, 1);
MessageDefinition kOnCanvasGroupChanged("OnCanvasGroupChanged", 0, 1);
MessageDefinition kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", 0, 1);
MessageDefinition kOnDidDeleteBillboard("OnDidDeleteBillboard", 226, 0);
MessageDefinition kOnDidModifyBillboardBounds("OnDidModifyBillboardBounds", 226, 0);
MessageDefinition kOnUpdateCollider2D("OnUpdateCollider2D", 100010, 0);

namespace
{
// A definition missing from this array is not listed by RegisterMessageDefinitions, so a new
// built-in needs an entry here as well as its global and its extern declaration.
MessageDefinition* const kBuiltinMessages[] = {
    &kOnTriggerEnter,
    &kOnTriggerExit,
    &kOnTriggerStay,
    &kOnCollisionEnter,
    &kOnCollisionExit,
    &kOnCollisionStay,
    &kOnCollisionEnter2D,
    &kOnCollisionExit2D,
    &kOnCollisionStay2D,
    &kOnTriggerEnter2D,
    &kOnTriggerExit2D,
    &kOnTriggerStay2D,
    &kOnJointBreak2D,
    &kOnJointBreak,
    &kOnTransformChanged,
    &kOnBeforeTransformParentChanged,
    &kOnTransformParentChanged,
    &kOnTransformChildrenChanged,
    &kOnParticleCollision,
    &kOnDidModifyMeshValidity,
    &kOnDidModifyMeshDelete,
    &kOnDidModifyMeshBounds,
    &kOnDidModifyMesh,
    &kOnLayersChanged,
    &kOnDestroyedComponent,
    &kOnDidAddComponent,
    &kOnDidRemoveComponent,
    &kOnBecameVisible,
    &kOnBecameInvisible,
    &kOnWillRenderObject,
    &kOnPreCull,
    &kOnPostRender,
    &kOnPreRender,
    &kOnControllerColliderHit,
    &kOnAnimatorMove,
    &kOnAnimatorMoveBuiltin,
    &kOnAnimatorIK,
    &kForceRecreateCollider,
    &kOnServerInitialized,
    &kOnPlayerConnected,
    &kOnConnectedToServer,
    &kOnPlayerDisconnected,
    &kOnDisconnectedFromServer,
    &kOnFailedToConnect,
    &kOnFailedToConnectToMasterServer,
    &kOnDisconnectedFromMasterServer,
    &kOnMasterServerEvent,
    &kOnLevelWasLoaded,
    &kOnApplicationPause,
    &kOnApplicationFocus,
    &kOnApplicationQuit,
    &kOnTerrainChanged,
    &kOnDidModifyAnimatorController,
    &kOnDidModifyMotion,
    &kOnDidDeleteMotion,
    &kOnDidVelocityChange,
    &kOnDidModifyAvatar,
    &kOnRectTransformRemoved,
    &kOnDidModifyAudioMixer,
    &kOnChangeAudioMixerFloat,
    &kOnChangeAudioMixerMute,
    &kOnChangeAudioMixerSolo,
    &kOnChangeAudioMixerBypassGroupEffects,
    &kOnChangeAudioMixerBypassSingleEffect,
    &kOnRectTransformDimensionsChange,
    &kOnMovieEvent,
    &kOnCanvasGroupChanged,
    &kOnCanvasHierarchyChanged,
    &kOnDidDeleteBillboard,
    &kOnDidModifyBillboardBounds,
    &kOnUpdateCollider2D,
};

// Null until the first registration or addition, and null again after the release.
MessageDefinitionList* gMessageDefinitions = nullptr;
} // namespace

void RegisterMessageDefinitions()
{
    // The list may already exist with a module's definitions in it, so it is created only when
    // missing.
    if (gMessageDefinitions == nullptr)
        gMessageDefinitions = TALVO_NEW(MessageDefinitionList, kMemPermanent)(kMemPermanent);
    // Nothing checks for duplicates: a second call without a release in between would list each
    // built-in twice.
    for (MessageDefinition* definition : kBuiltinMessages)
        gMessageDefinitions->push_back(definition);
}

void ReleaseMessageDefinitions()
{
    // A later start-up numbers the messages afresh; until then none has an ID.
    if (gMessageDefinitions != nullptr)
    {
        // Writes through the stored pointers, so definitions added by modules must still exist at
        // this point.
        for (MessageDefinition* definition : *gMessageDefinitions)
            definition->messageID = -1;
    }
    TALVO_DELETE(gMessageDefinitions, kMemPermanent);
    gMessageDefinitions = nullptr;
}

void AddMessageDefinition(MessageDefinition& definition)
{
    // Allows adding before RegisterMessageDefinitions has run; the built-ins are then appended
    // after this definition.
    if (gMessageDefinitions == nullptr)
        gMessageDefinitions = TALVO_NEW(MessageDefinitionList, kMemPermanent)(kMemPermanent);
    gMessageDefinitions->push_back(&definition);
}

MessageDefinitionList* GetMessageDefinitionList()
{
    // The list stays owned here, and the pointer is dead once ReleaseMessageDefinitions has run.
    return gMessageDefinitions;
}

namespace
{
void RegisterMessageDefinitionsCallback(void*)
{
    RegisterMessageDefinitions();
}

void ReleaseMessageDefinitionsCallback(void*)
{
    ReleaseMessageDefinitions();
}

// Constructing this object only registers the two callbacks; the list is filled when the start-up
// callback runs. The callbacks exist to fit the registry's void* signature.
InitCleanupRegistration gMessageDefinitionsRegistration(&RegisterMessageDefinitionsCallback,
                                                        &ReleaseMessageDefinitionsCallback, 0);
} // namespace
