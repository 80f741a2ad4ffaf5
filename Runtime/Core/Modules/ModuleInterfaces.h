#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

// The core reaches optional modules only through these interfaces. A module registers its
// implementation with the setter from its start-up registration; callers ask the getter
// and treat null as "module absent". The interfaces grow their operations with the modules.
#define TALVO_DECLARE_MODULE_INTERFACE(Name)                                                                           \
    class Name                                                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        virtual ~Name() = default;                                                                                     \
    };

TALVO_DECLARE_MODULE_INTERFACE(IAnimationStateNetworkProvider)
TALVO_DECLARE_MODULE_INTERFACE(IParticleSystem)
TALVO_DECLARE_MODULE_INTERFACE(ITerrainManager)
TALVO_DECLARE_MODULE_INTERFACE(IOcclusionCulling)
TALVO_DECLARE_MODULE_INTERFACE(IVRDevice)
TALVO_DECLARE_MODULE_INTERFACE(IOptionalPlayerHooks)
TALVO_DECLARE_MODULE_INTERFACE(IOptionalFrameHooks)

class GameObject;

// Ray queries of the physics modules: the game object of the first collider hit along a
// ray (origin, normalized direction) within a distance, among the layers of the mask;
// the attached body's game object when the collider has one. Null when nothing is hit.
class IRaycast
{
public:
    virtual ~IRaycast() = default;
    virtual GameObject* RaycastFirstGameObject(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                               uint32_t layerMask) = 0;
};

namespace TextRendering
{
TALVO_DECLARE_MODULE_INTERFACE(ITextRendering)
}

#undef TALVO_DECLARE_MODULE_INTERFACE

// The operations below are those the script components call (the scripting bridge);
// each has a do-nothing default so that a module overrides what it provides.
class Object;
class MonoBehaviour;
struct BehaviourListNode;
struct MessagePayload;
class AudioCustomFilter;
namespace aot
{
struct Class;
struct Method;
} // namespace aot
namespace System
{
class Object;
}

// What the animation module keeps of a curve once its attribute text is parsed (the
// binding's word) and once it is bound to a target object.
// The whole description of what one curve drives: the CRC-32 of the target's path below
// the animated root, the attribute (a hash, a channel code or the word a custom binding
// stored), the script that selects a script component, the component's class and the
// custom binding type (0 for built-in resolution).
struct GenericBinding
{
    int32_t attribute = 0;
    bool isObjectReference = false;
    uint8_t customType = 0;
    uint16_t classID = 0;
    uint32_t path = 0;
    int32_t script = 0;
};
struct BoundCurve
{
    int32_t attribute = 0;
    Object* targetObject = nullptr;
};

// A property of an engine class that animation curves can drive. Bindings are stateless:
// everything a curve needs is in its word and its target.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    virtual float GetFloatValue(const BoundCurve& bound) const { return 0.0f; }
    virtual void SetFloatValue(const BoundCurve& bound, float value) const {}
    virtual void SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const {}
    virtual int32_t GetObjectReferenceValue(const BoundCurve& bound) const { return 0; }
    // Whether a curve of this attribute binds to the property; on success the binding's
    // word is stored.
    virtual bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const
    {
        return false;
    }
    // Prepares the bound word for target; answers the type of the value (a class ID for
    // references, a pseudo class ID for plain values).
    virtual int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const { return 0; }
    // The binding described as text, for tools; empty where a binding has nothing to say.
    virtual const char* DescribeAttribute(const GenericBinding& binding) const { return ""; }
    virtual const char* DescribeProperty(Object& target, const GenericBinding& binding) const { return ""; }
};

class IAnimation
{
public:
    virtual ~IAnimation() = default;
    virtual void RegisterBinding(int32_t classID, int32_t bindingKind, IAnimationBinding* binding) {}
};

// The real-time global illumination module, as renderers reach it.
class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // A renderer's emission colour changed (its property block's "_EmissionColor").
    virtual bool SetRendererEmission(Object& renderer, const float color[4]) { return false; }
    virtual bool UpdateRendererMaterials(int32_t rendererInstanceID) { return false; }
    // A scene was loaded: its GI data is loaded and registered.
    virtual void LoadSceneGI(int32_t sceneHandle) {}
    // Brings the loaded GI data in line with the scenes' mapping (empty folder: unload only).
    virtual void SyncGIData(const char* folder) {}
    virtual void UpdateAllMaterials() {}
};

// The immediate-mode GUI, as script components use it. The GUI state of a behaviour is
// the module's own record; the behaviour only creates, passes and frees it.
class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
    virtual void* CreateGUIState() { return nullptr; }
    virtual void DestroyGUIState(void* state) {}
    // Runs the behaviour's OnGUI for one GUI pass (the pass's three values come from the
    // module's GUI manager and go back unchanged); true when the event was used.
    virtual bool DoGUI(MonoBehaviour& behaviour, int32_t layoutType, int32_t skinMode, int32_t targetDisplay,
                       void* guiState, aot::Method* onGUI, bool useGUILayout, int32_t instanceID)
    {
        return false;
    }
    virtual void AddToGUIList(BehaviourListNode& node) {}
    virtual aot::Class* GetGUIStyleClass() { return nullptr; }
    // The displays a script class's OnGUI draws on (its GUI target attribute; 1 without).
    virtual int32_t GetGUITargetDisplays(aot::Class* scriptClass) { return 1; }
};

// Collision payloads of engine messages become managed collision objects here.
class IPhysics
{
public:
    virtual ~IPhysics() = default;
    virtual System::Object* ConvertCollisionToScripting(const MessagePayload& payload) { return nullptr; }
};

// The 2D physics module: collision payloads as above, and the ray query of IRaycast.
class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    virtual System::Object* ConvertCollisionToScripting(const MessagePayload& payload) { return nullptr; }
    virtual GameObject* RaycastFirstGameObject(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                               uint32_t layerMask) = 0;
};

// Custom filters: a script component's OnAudioFilterRead inserted into the mix.
class IAudio
{
public:
    virtual ~IAudio() = default;
    virtual AudioCustomFilter* CreateCustomFilter(MonoBehaviour& behaviour) { return nullptr; }
    virtual void ReleaseCustomFilter(AudioCustomFilter* filter) {}
    virtual void SetCustomFilterBypass(AudioCustomFilter* filter, bool bypass) {}
    // What the mixer processes for the filter.
    virtual void* GetCustomFilterProcessing(AudioCustomFilter* filter) { return nullptr; }

    // The player loop and the platform layer: the listener's and the player's pause,
    // the fixed-step and frame updates, the settings and the output device.
    virtual void SetListenerPause(bool pause) {}
    virtual void SetPause(bool pause) {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    // The end of a frame the device rendered (the player loop's script-message phase);
    // nothing until the mixer has end-of-frame work.
    virtual void EndOfFrameUpdate() {}
    virtual bool IsFormatSupported(const char* name) { return false; }
    virtual void ApplySettings(int32_t mode) {}
    // identifier: 16 bytes, or null for the default device.
    virtual bool SetOutputDevice(const void* identifier) { return false; }
    virtual void SetPreferredOutputDevice(const void* identifier) {}
    virtual int32_t GetNumOutputDrivers() { return 0; }
};

IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module);
IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* module);
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* module);
IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* module);
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* module);
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* module);
TextRendering::ITextRendering* GetITextRendering();
void SetITextRendering(TextRendering::ITextRendering* module);
IRaycast* GetIRaycast();
void SetIRaycast(IRaycast* module);
IAudio* GetIAudio();
void SetIAudio(IAudio* module);
IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* module);

// No module provides these on this platform: the getters always answer null and callers
// skip the work that would use them.
ITerrainManager* GetITerrainManager();
IOcclusionCulling* GetIOcclusionCulling();
IVRDevice* GetIVRDevice();
IOptionalPlayerHooks* GetIOptionalPlayerHooks();
IOptionalFrameHooks* GetIOptionalFrameHooks();

// The active colour space. The platform layer installs the source that reads the player
// settings; without it (settings not loaded) the answer is -1 and the cache is left alone.
struct ActiveColorSpaceSource
{
    bool (*playerSettingsLoaded)();
    int32_t (*playerSettingsColorSpace)();
    bool (*graphicsSupportsSRGB)();
};
void SetActiveColorSpaceSource(const ActiveColorSpaceSource* source);
int32_t GetActiveColorSpace();
int32_t GetCachedActiveColorSpace();
void ResetCachedActiveColorSpace();

// Without a VR device the value passes through unchanged.
int32_t AdjustForVRDevice(int32_t value);

// The raycast interface's candidate culling for batches of rays.
struct RaycastSegment
{
    float leading;
    Vector3f start;
    Vector3f end;
    float trailing;
};

struct SegmentBoundsBox
{
    Vector3f center;
    Vector3f extent;
};

// The box around every segment's end points, as minimum and maximum; an empty array gives
// the inverted box (+infinity minimum, -infinity maximum).
void ComputeSegmentsBounds(const RaycastSegment* segments, size_t count, Vector3f& outMin, Vector3f& outMax);
// True as soon as the segment's box overlaps one of the boxes; touching faces overlap.
bool SegmentBoundsOverlapAny(const RaycastSegment& segment, const SegmentBoundsBox* boxes, size_t count);
