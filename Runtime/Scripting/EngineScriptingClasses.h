/*
 * One macro table drives three expansions: the fields of the record declared below, a compile-time
 * count of the entries, and the lookups that fill the fields. Because they share the table, a new
 * row adds its own field and its own lookup, but the counts asserted beside the lookup code must
 * be raised with it. Native code reaches the record through the getter, which builds it when there
 * is none, or through the finder, which may answer null. Both read one atomic pointer, and a
 * rebuild swaps in a new record and frees the old one, so a reference must not be kept across an
 * assembly load.
 */
#pragma once

// The engine assembly's classes and methods that native code needs by name, looked up
// once into one record instead of by name on every use. Built on first use and rebuilt
// after every load of the assemblies (its init function is a class-cache callback).

#include "Runtime/Scripting/ScriptingTypes.h"

// Every entry in lookup order: a class entry, then the methods of that row. A required
// entry that is missing is logged ("Unable to find type [%s]%s.%s" / "Unable to find
// method %s in [%s]%s.%s"); an optional one stays null silently.
//   CLASS(required, namespace, class, field)
//   METHOD(required, namespace, class, method, field)
#define TALVO_ENGINE_SCRIPTING_ENTRIES(CLASS, METHOD)                                                                  \
    CLASS(false, "TalvoEngine", "_AndroidJNIHelper", underscoreAndroidJNIHelper)                                       \
    CLASS(false, "TalvoEngine", "AndroidJNIHelper", androidJNIHelper)                                                  \
    CLASS(true, "TalvoEngine", "AnimationCurve", animationCurve)                                                       \
    CLASS(false, "TalvoEngine", "AnimationEvent", animationEvent)                                                      \
    CLASS(false, "TalvoEngine", "AnimationState", animationState)                                                      \
    CLASS(false, "TalvoEngine", "Animator", animator)                                                                  \
    METHOD(true, "TalvoEngine", "Application", "CallLogCallback", callLogCallback)                                     \
    CLASS(true, "TalvoEngine", "AssemblyIsEditorAssembly", assemblyIsEditorAssembly)                                   \
    CLASS(true, "TalvoEngine", "AssetBundleCreateRequest", assetBundleCreateRequest)                                   \
    CLASS(true, "TalvoEngine", "AssetBundleRequest", assetBundleRequest)                                               \
    CLASS(true, "TalvoEngine", "AsyncOperation", asyncOperation)                                                       \
    METHOD(true, "TalvoEngine", "AttributeHelperEngine", "CheckIsEditorScript", checkIsEditorScript)                   \
    METHOD(true, "TalvoEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion",                  \
           getParentTypeDisallowingMultipleInclusion)                                                                  \
    METHOD(true, "TalvoEngine", "AttributeHelperEngine", "GetRequiredComponents", getRequiredComponents)               \
    METHOD(true, "TalvoEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged", invokeOnAudioConfigurationChanged) \
    CLASS(true, "TalvoEngine", "BitStream", bitStream)                                                                 \
    CLASS(false, "TalvoEngine", "BoneWeight", boneWeight)                                                              \
    CLASS(false, "TalvoEngine", "Bounds", bounds)                                                                      \
    CLASS(false, "TalvoEngine", "CacheIndex", cacheIndex)                                                              \
    CLASS(false, "TalvoEngine", "Camera", camera)                                                                      \
    METHOD(true, "TalvoEngine", "Camera", "FireOnPostRender", fireOnPostRender)                                        \
    METHOD(true, "TalvoEngine", "Camera", "FireOnPreCull", fireOnPreCull)                                              \
    METHOD(true, "TalvoEngine", "Camera", "FireOnPreRender", fireOnPreRender)                                          \
    CLASS(false, "TalvoEngine", "Color", color)                                                                        \
    CLASS(false, "TalvoEngine", "Color32", color32)                                                                    \
    CLASS(true, "TalvoEngine", "Component", component)                                                                 \
    CLASS(true, "TalvoEngine", "Coroutine", coroutine)                                                                 \
    METHOD(true, "TalvoEngine", "CullingGroup", "SendEvents", sendEvents)                                              \
    CLASS(false, "TalvoEngine", "Display", display)                                                                    \
    METHOD(true, "TalvoEngine", "Display", "FireDisplaysUpdated", fireDisplaysUpdated)                                 \
    METHOD(true, "TalvoEngine", "Display", "RecreateDisplayList", recreateDisplayList)                                 \
    CLASS(true, "TalvoEngine.Experimental.Director", "Playable", playable)                                             \
    CLASS(true, "TalvoEngine", "Gradient", gradient)                                                                   \
    CLASS(false, "TalvoEngine", "GradientAlphaKey", gradientAlphaKey)                                                  \
    CLASS(false, "TalvoEngine", "GradientColorKey", gradientColorKey)                                                  \
    CLASS(false, "TalvoEngine", "HideInInspector", hideInInspector)                                                    \
    CLASS(true, "TalvoEngine", "HostData", hostData)                                                                   \
    CLASS(false, "TalvoEngine", "ImageEffectOpaque", imageEffectOpaque)                                                \
    CLASS(false, "TalvoEngine", "ImageEffectTransformsToLDR", imageEffectTransformsToLDR)                              \
    CLASS(true, "TalvoEngine.iOS", "ADBannerView", adBannerView)                                                       \
    METHOD(true, "TalvoEngine.iOS", "ADBannerView", "FireBannerFailedToLoad", fireBannerFailedToLoad)                  \
    METHOD(true, "TalvoEngine.iOS", "ADBannerView", "FireBannerWasClicked", fireBannerWasClicked)                      \
    METHOD(true, "TalvoEngine.iOS", "ADBannerView", "FireBannerWasLoaded", fireBannerWasLoaded)                        \
    CLASS(true, "TalvoEngine.iOS", "ADInterstitialAd", adInterstitialAd)                                               \
    METHOD(true, "TalvoEngine.iOS", "ADInterstitialAd", "FireInterstitialWasLoaded", fireInterstitialWasLoaded)        \
    METHOD(true, "TalvoEngine.iOS", "ADInterstitialAd", "FireInterstitialWasViewed", fireInterstitialWasViewed)        \
    CLASS(true, "TalvoEngine.iOS", "LocalNotification", localNotification)                                             \
    CLASS(false, "TalvoEngine.iOS", "OnDemandResourcesRequest", onDemandResourcesRequest)                              \
    CLASS(true, "TalvoEngine.iOS", "RemoteNotification", remoteNotification)                                           \
    CLASS(true, "TalvoEngine", "ISerializationCallbackReceiver", iSerializationCallbackReceiver)                       \
    METHOD(false, "TalvoEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize", onAfterDeserialize)           \
    METHOD(false, "TalvoEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize", onBeforeSerialize)             \
    CLASS(true, "TalvoEngine", "Keyframe", keyframe)                                                                   \
    CLASS(false, "TalvoEngine", "LayerMask", layerMask)                                                                \
    CLASS(false, "TalvoEngine", "LOD", lod)                                                                            \
    CLASS(false, "TalvoEngine", "Matrix4x4", matrix4x4)                                                                \
    CLASS(true, "TalvoEngine", "MonoBehaviour", monoBehaviour)                                                         \
    CLASS(true, "TalvoEngine", "NetworkMessageInfo", networkMessageInfo)                                               \
    CLASS(true, "TalvoEngine", "NetworkPlayer", networkPlayer)                                                         \
    CLASS(true, "TalvoEngine", "NetworkViewID", networkViewID)                                                         \
    CLASS(true, "TalvoEngine", "Object", object)                                                                       \
    CLASS(false, "TalvoEngine", "ProceduralPropertyDescription", proceduralPropertyDescription)                        \
    CLASS(false, "TalvoEngine", "Quaternion", quaternion)                                                              \
    CLASS(false, "TalvoEngine", "Rect", rect)                                                                          \
    CLASS(false, "TalvoEngine", "RectOffset", rectOffset)                                                              \
    METHOD(true, "TalvoEngine", "RectTransform", "SendReapplyDrivenProperties", sendReapplyDrivenProperties)           \
    CLASS(false, "TalvoEngine.Rendering", "CommandBuffer", commandBuffer)                                              \
    CLASS(false, "TalvoEngine.Rendering", "GraphicsDeviceType", graphicsDeviceType)                                    \
    CLASS(false, "TalvoEngine.Rendering", "ReflectionProbeBlendInfo", reflectionProbeBlendInfo)                        \
    CLASS(false, "TalvoEngine.Rendering", "SphericalHarmonicsL2", sphericalHarmonicsL2)                                \
    CLASS(false, "TalvoEngine", "RenderTexture", renderTexture)                                                        \
    CLASS(false, "TalvoEngine", "Resolution", resolution)                                                              \
    CLASS(true, "TalvoEngine", "ResourceRequest", resourceRequest)                                                     \
    CLASS(true, "TalvoEngine", "RPC", rpc)                                                                             \
    CLASS(true, "TalvoEngine", "ScriptableObject", scriptableObject)                                                   \
    METHOD(true, "TalvoEngine", "SendMouseEvents", "DoSendMouseEvents", doSendMouseEvents)                             \
    METHOD(true, "TalvoEngine", "SendMouseEvents", "SetMouseMoved", setMouseMoved)                                     \
    CLASS(true, "TalvoEngine.Serialization", "FormerlySerializedAsAttribute", formerlySerializedAsAttribute)           \
    CLASS(true, "TalvoEngine", "SerializeField", serializeField)                                                       \
    CLASS(true, "TalvoEngine", "SerializePrivateVariables", serializePrivateVariables)                                 \
    CLASS(true, "TalvoEngine", "SetupCoroutine", setupCoroutine)                                                       \
    METHOD(true, "TalvoEngine", "SetupCoroutine", "InvokeMember", invokeMember)                                        \
    METHOD(true, "TalvoEngine", "SetupCoroutine", "InvokeMoveNext", invokeMoveNext)                                    \
    CLASS(true, "TalvoEngine", "SharedBetweenAnimatorsAttribute", sharedBetweenAnimatorsAttribute)                     \
    CLASS(true, "TalvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", gameCenterPlatform)                    \
    TALVO_GAME_CENTER_PLATFORM_METHODS(METHOD)                                                                         \
    CLASS(true, "TalvoEngine.SocialPlatforms.GameCenter", "GcAchievementData", gcAchievementData)                      \
    CLASS(true, "TalvoEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", gcAchievementDescriptionData) \
    CLASS(true, "TalvoEngine.SocialPlatforms.GameCenter", "GcScoreData", gcScoreData)                                  \
    CLASS(true, "TalvoEngine.SocialPlatforms.GameCenter", "GcUserProfileData", gcUserProfileData)                      \
    METHOD(true, "TalvoEngine", "StackTraceUtility", "ExtractStackTrace", extractStackTrace)                           \
    METHOD(true, "TalvoEngine", "StackTraceUtility", "PostprocessStacktrace", postprocessStacktrace)                   \
    METHOD(true, "TalvoEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal",                             \
           extractStringFromExceptionInternal)                                                                         \
    METHOD(true, "TalvoEngine", "StackTraceUtility", "SetProjectFolder", setProjectFolder)                             \
    CLASS(true, "TalvoEngine", "StateMachineBehaviour", stateMachineBehaviour)                                         \
    METHOD(true, "TalvoEngine", "UnhandledExceptionHandler", "RegisterUECatcher", registerUECatcher)                   \
    CLASS(true, "TalvoEngine", "TalvoException", talvoException)                                                       \
    CLASS(false, "TalvoEngine", "Vector2", vector2)                                                                    \
    CLASS(false, "TalvoEngine", "Vector3", vector3)                                                                    \
    CLASS(false, "TalvoEngine", "Vector4", vector4)                                                                    \
    CLASS(true, "TalvoEngine", "WaitForEndOfFrame", waitForEndOfFrame)                                                 \
    CLASS(true, "TalvoEngine", "WaitForFixedUpdate", waitForFixedUpdate)                                               \
    CLASS(true, "TalvoEngine", "WaitForSeconds", waitForSeconds)                                                       \
    CLASS(false, "TalvoEngine", "WWW", www)

// The Game Center answers, all required.
#define TALVO_GAME_CENTER_METHOD(METHOD, NAME, FIELD)                                                                  \
    METHOD(true, "TalvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", NAME, FIELD)
// These 21 rows are part of the 47 required methods that the lookup code asserts, so adding or
// removing one here means changing that number too. METHOD is the name of whichever helper macro
// the caller passes in, handed on unchanged through two levels. With the field helper, the
// ClearFriends row becomes "ScriptingMethodRef clearFriends = nullptr;"; with the lookup helper it
// becomes an assignment to classes.clearFriends. Name and field are separate arguments because the
// preprocessor cannot turn a string literal into an identifier. The table above may use this macro
// before its definition, since macros are expanded only where the table itself is used.
#define TALVO_GAME_CENTER_PLATFORM_METHODS(METHOD)                                                                     \
    TALVO_GAME_CENTER_METHOD(METHOD, "AchievementCallbackWrapper", achievementCallbackWrapper)                         \
    TALVO_GAME_CENTER_METHOD(METHOD, "AuthenticateCallbackWrapper", authenticateCallbackWrapper)                       \
    TALVO_GAME_CENTER_METHOD(METHOD, "ClearAchievementDescriptions", clearAchievementDescriptions)                     \
    TALVO_GAME_CENTER_METHOD(METHOD, "ClearFriends", clearFriends)                                                     \
    TALVO_GAME_CENTER_METHOD(METHOD, "ClearUsers", clearUsers)                                                         \
    TALVO_GAME_CENTER_METHOD(METHOD, "LeaderboardCallbackWrapper", leaderboardCallbackWrapper)                         \
    TALVO_GAME_CENTER_METHOD(METHOD, "PopulateLocalUser", populateLocalUser)                                           \
    TALVO_GAME_CENTER_METHOD(METHOD, "ProgressCallbackWrapper", progressCallbackWrapper)                               \
    TALVO_GAME_CENTER_METHOD(METHOD, "SafeSetUserImage", safeSetUserImage)                                             \
    TALVO_GAME_CENTER_METHOD(METHOD, "ScoreCallbackWrapper", scoreCallbackWrapper)                                     \
    TALVO_GAME_CENTER_METHOD(METHOD, "ScoreLoaderCallbackWrapper", scoreLoaderCallbackWrapper)                         \
    TALVO_GAME_CENTER_METHOD(METHOD, "SetAchievementDescription", setAchievementDescription)                           \
    TALVO_GAME_CENTER_METHOD(METHOD, "SetAchievementDescriptionImage", setAchievementDescriptionImage)                 \
    TALVO_GAME_CENTER_METHOD(METHOD, "SetFriendImage", setFriendImage)                                                 \
    TALVO_GAME_CENTER_METHOD(METHOD, "SetFriends", setFriends)                                                         \
    TALVO_GAME_CENTER_METHOD(METHOD, "SetUser", setUser)                                                               \
    TALVO_GAME_CENTER_METHOD(METHOD, "SetUserImage", setUserImage)                                                     \
    TALVO_GAME_CENTER_METHOD(METHOD, "TriggerAchievementDescriptionCallback", triggerAchievementDescriptionCallback)   \
    TALVO_GAME_CENTER_METHOD(METHOD, "TriggerFriendsCallbackWrapper", triggerFriendsCallbackWrapper)                   \
    TALVO_GAME_CENTER_METHOD(METHOD, "TriggerResetAchievementCallback", triggerResetAchievementCallback)               \
    TALVO_GAME_CENTER_METHOD(METHOD, "TriggerUsersCallbackWrapper", triggerUsersCallbackWrapper)

// Holds one reference for each table entry and nothing else, so it has no clean-up of its own
// beyond the memory block. The init function allocates that block under the script manager's
// memory label, and the next init or the release function frees it under the same label; callers
// never delete it. An optional field can still be null after a complete lookup, for example www
// when the engine assembly has no WWW class, so code that uses one has to test it first. A field
// read through a reference obtained before a rebuild would touch freed memory, so fetch the record
// again instead of storing it.
struct EngineScriptingClasses
{
// Only the last argument matters here; the others are accepted so that the same rows also fit the
// counting and lookup helpers. The row for Coroutine, for example, becomes "ScriptingClassRef
// coroutine = nullptr;". The null initialiser is needed because the init function makes the new
// record current before it fills it: whoever reads a field that has not been looked up yet finds
// null and not an indeterminate value. Required and optional entries get the same kind of field,
// as the difference only decides which lookup function is called.
#define TALVO_ENGINE_CLASS_FIELD(required, nameSpace, className, field) ScriptingClassRef field = nullptr;
// Takes one argument more than the class helper, the method's name, which is likewise unused here.
// Class and method fields become members of the same struct, so every field identifier in the
// table must be unique and must not be a C++ keyword; a repeated one fails to compile as a
// redeclared member. A method field carries no trace of its class, so if two classes had a method
// of the same name, their rows would need different field identifiers.
#define TALVO_ENGINE_METHOD_FIELD(required, nameSpace, className, methodName, field) ScriptingMethodRef field = nullptr;
    // Expands to 124 members in table order: 40 required and 35 optional classes, 47 required and
    // 2 optional methods. The rows have no separators between them, so each helper has to end its
    // own declaration with a semicolon. The Display rows, for example, give display,
    // fireDisplaysUpdated and recreateDisplayList, one after the other. Moving a row changes the
    // layout of the struct as well as the order of lookups and log messages, so all code that
    // includes this header must be rebuilt together. The helpers are needed for this line alone
    // and are undefined right after it, which keeps them out of every file that includes the
    // header.
    TALVO_ENGINE_SCRIPTING_ENTRIES(TALVO_ENGINE_CLASS_FIELD, TALVO_ENGINE_METHOD_FIELD)
#undef TALVO_ENGINE_CLASS_FIELD
#undef TALVO_ENGINE_METHOD_FIELD
};

// The current record; built (and its rebuild and release registered as class-cache
// callbacks) when there is none.
EngineScriptingClasses& GetEngineScriptingClasses();
// The current record without building one: null before the first build and after release.
const EngineScriptingClasses* FindEngineScriptingClasses();
// A fresh record becomes current and is filled in table order; the one it replaces is freed.
void InitEngineScriptingClasses();
// Frees the current record.
void ReleaseEngineScriptingClasses();
