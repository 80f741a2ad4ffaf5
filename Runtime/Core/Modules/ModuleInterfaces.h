#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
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

TALVO_DECLARE_MODULE_INTERFACE(IParticleSystem)
TALVO_DECLARE_MODULE_INTERFACE(ITerrainManager)
TALVO_DECLARE_MODULE_INTERFACE(IOcclusionCulling)
TALVO_DECLARE_MODULE_INTERFACE(IVRDevice)
TALVO_DECLARE_MODULE_INTERFACE(IOptionalPlayerHooks)
TALVO_DECLARE_MODULE_INTERFACE(IOptionalFrameHooks)

class GameObject;
class Object;

// One animation state as legacy networking exchanges it.
struct AnimationStateRecord
{
    uint8_t enabled = 0;
    float weight = 0.0f;
    float time = 0.0f;
};

// Legacy networking reads and writes the states of a legacy Animation component through
// this. The count of GetStateCount describes exactly the records the other two walk;
// SetStates applies enabled, then weight, then time.
class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() = default;
    virtual int32_t GetStateCount(Object& animation) = 0;
    virtual void GetStates(Object& animation, AnimationStateRecord* records, int32_t count) = 0;
    virtual void SetStates(Object& animation, const AnimationStateRecord* records, int32_t count) = 0;
};
class Collider;
struct RaycastSegment;

// The native form of a script raycast hit: the collider is the engine's own.
struct RaycastHitRecord
{
    Vector3f point;
    Vector3f normal;
    // The triangle's index in the source mesh for mesh colliders, else 0xFFFFFFFF.
    uint32_t faceIndex = 0xFFFFFFFFu;
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;
    Collider* collider = nullptr;
};

// One hit of a batch of rays: the ray's index, where it hit, the collider's instance ID
// and that of its rigid body (the collider's own when it has none).
struct RaycastBatchHit
{
    int32_t rayIndex = 0;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID = 0;
    int32_t bodyInstanceID = 0;
};

// Ray queries of the 3D physics module. Directions are unit vectors; the trigger
// interaction is 0 (the physics settings decide), 1 (ignore triggers) or 2 (hit them).
class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // Many short segments at once (particles): the colliders near all of them are gathered
    // once (at most maxShapes), then each segment keeps its nearest hit. Answers the
    // count of hits written; hits has room for one per ray.
    virtual int32_t BatchRaycast(const RaycastSegment* rays, int32_t rayCount, RaycastBatchHit* hits,
                                 uint32_t layerMask, bool includeDynamic, int32_t maxShapes,
                                 int32_t triggerInteraction, bool acceptZeroDistance) = 0;
    virtual bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, RaycastHitRecord& hit,
                                uint32_t layerMask, int32_t triggerInteraction, float maxDistance) = 0;
    // Every hit along the ray, appended to hits.
    virtual void RaycastAll(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                            int32_t triggerInteraction, float maxDistance, dynamic_array<RaycastHitRecord>& hits) = 0;
    // The game object of the hit collider's rigid body, else the collider's own.
    virtual GameObject* GetHitGameObject(const RaycastHitRecord& hit) = 0;

    // The game object of the first collider hit along the ray within the distance among
    // the layers of the mask; triggers as the interaction says (0: as the physics settings
    // say); null for none.
    GameObject* RaycastFirstGameObject(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                       uint32_t layerMask, int32_t triggerInteraction = 0)
    {
        RaycastHitRecord hit;
        if (!RaycastClosest(origin, direction, hit, layerMask, triggerInteraction, maxDistance))
            return nullptr;
        return GetHitGameObject(hit);
    }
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
class WWW;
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

class Behaviour;
class Matrix4x4f;
class SharedMeshData;
struct JobFence;

// The skin-matrix job of a skinned renderer bound to an animator's skeleton. The renderer
// fills it and frees it (with its mesh-data reference) once the skinning hook returns.
struct AnimatorSkinJobData
{
    Behaviour* animator;
    const uint16_t* boneIndices; // one skeleton node per bone
    int32_t rootIndex;           // the skeleton node of the renderer's root
    int32_t boneCount;
    SharedMeshData* meshData; // the mesh's bind poses (a reference of the record), or null
    uint8_t worldOnly;        // 1: each bone's world matrix; 0: the skin matrix itself
    Matrix4x4f* output;       // boneCount matrices
};

// What skinning reads of an animator's pose: the fence of the animator's last batch of
// jobs (null: none), so that skinning waits for the pose and later animator work waits for
// skinning. The animator owns it.
struct AnimatorSkinningData
{
    JobFence* jobFence;
};

class IAnimation
{
public:
    virtual ~IAnimation() = default;
    // The skeleton node of each bone-name hash; false when the animator has no skeleton
    // to bind (the module logs a hash the skeleton lacks). A count of 0 binds.
    virtual bool GetBoneSkeletonIndices(Behaviour& animator, const uint32_t* boneHashes, size_t count,
                                        uint16_t* outIndices)
    {
        return false;
    }
    // The binding serves the animatable properties of the class under the custom type.
    virtual void RegisterAnimationBinding(int32_t classID, int32_t customType, IAnimationBinding* binding) {}
    // Null for a behaviour that is no animator.
    virtual const AnimatorSkinningData* GetAnimatorSkinningData(Behaviour& animator) { return nullptr; }
};

// The skinning callback the animation module installs while it runs (null otherwise):
// on a job worker, job.boneCount matrices from the animator's pose into job.output.
typedef void (*AnimatorSkinningHook)(const AnimatorSkinJobData& job);
AnimatorSkinningHook GetAnimatorSkinningHook();
void SetAnimatorSkinningHook(AnimatorSkinningHook hook);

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

class Rigidbody;
class Mesh;
class Matrix4x4f;
struct CapsuleShape;
namespace physx
{
struct PxHeightFieldDesc;
}

// A rigid body's pose and motion, as state synchronisation reads and writes it.
struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

// What other modules reach 3D physics by: rigid-body state, gravity, capsule heights,
// the managed collision object of collision messages, collider references, collision
// meshes made from meshes or from cooked bytes and their release, height fields, and the
// cloth's skinned input and world bounds. Mesh and height-field handles are the physics module's own.
class IPhysics
{
public:
    virtual ~IPhysics() = default;
    virtual void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) {}
    virtual void GetRigidbodyState(Rigidbody& body, RigidbodyState& state) {}
    virtual Vector3f GetRigidbodyVelocity(Rigidbody& body) { return Vector3f::zero; }
    virtual Vector3f GetGravity() { return Vector3f(0.0f, -9.81f, 0.0f); }
    virtual void SetCapsuleHeight(CapsuleShape& capsule, float height) {}
    // The payload of a collision message becomes the managed collision object.
    virtual System::Object* ConvertCollisionToScripting(const MessagePayload& payload) { return nullptr; }
    // Instance IDs of a collider's physic material and of a mesh collider's mesh (0: none).
    virtual int32_t GetColliderMaterial(Collider& collider) { return 0; }
    virtual int32_t GetMeshColliderMesh(Collider& collider) { return 0; }
    // A convex (convex set) or triangle collision mesh of the mesh's geometry, moved by the
    // matrix when transformFlags is not 0 (bit 4 also turns the triangles over); null when
    // the mesh cannot give one.
    virtual void* CreateMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t transformFlags)
    {
        return nullptr;
    }
    // The cooked bytes of the mesh's collision mesh for a target platform (empty on failure).
    virtual void CookMeshToBuffer(Mesh& mesh, bool convex, int32_t targetPlatform, dynamic_array<uint8_t>& bytes) {}
    // A skinned renderer hands its cloth the skinned vertices (normals and tangents may be
    // null; stride in bytes); with writeBack the simulated vertices are written back at once.
    virtual void UpdateClothFromSkinnedMesh(Object& cloth, const void* vertices, const void* normals,
                                            const void* tangents, int32_t stride, bool writeBack)
    {
    }
    // The cloth's bounds in world space; false when it has none.
    virtual bool GetClothWorldBounds(Object& cloth, Vector3f& center, Vector3f& extents) { return false; }
    virtual void ReleaseTriangleMesh(void* mesh) {}
    virtual void* CreateHeightField(const physx::PxHeightFieldDesc& desc) { return nullptr; }
    virtual void ReleaseConvexMesh(void* mesh) {}
    virtual void ReleaseHeightField(void* field) {}
    // A collision mesh read back from cooked bytes (files, bundles); null, with an error,
    // for bytes that are not a whole cooked mesh of that kind.
    virtual void* CreateMeshFromCookedData(bool convex, const void* data, size_t length) { return nullptr; }
    // Frees a block of cooked bytes the engine allocator handed out (null does nothing).
    virtual void FreeCookedBytes(void* block) {}
};

// The 2D physics module: its fixed step and interpolation, the managed Collision2D of a 2D
// collision message (payload kind 100007), the camera's 3D ray across the 2D colliders at
// their depths, and the particles' circle casts (records in Physics2DRecords.h and
// ParticleCollisionRecords.h).
struct RaycastHit2DRecord;
struct ParticleCollisionQuery;
struct ParticleCollisionHit;
class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    virtual void FixedUpdate() {}
    virtual void Interpolate() {}
    virtual System::Object* ConvertContactToCollision2D(const MessagePayload& payload) { return nullptr; }
    // The first hit of the ray (origin, normalized direction) within distance, among the
    // layers of the mask; false when nothing is hit (hit is then untouched).
    virtual bool GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance,
                                    uint32_t layerMask, RaycastHit2DRecord& hit)
    {
        return false;
    }
    // The game object of the hit collider's attached body, else the collider's; null without collider.
    virtual GameObject* GetHitGameObject(const RaycastHit2DRecord& hit) { return nullptr; }
    // One circle cast per segment in the XY plane; writes at most maxResults hits and answers their number.
    virtual int32_t CastParticleSegments(const ParticleCollisionQuery* segments, int32_t segmentCount,
                                         ParticleCollisionHit* results, uint32_t layerMask, int32_t maxResults)
    {
        return 0;
    }
};

// Custom filters: a script component's OnAudioFilterRead inserted into the mix.
class IAudio
{
public:
    virtual ~IAudio() = default;
    virtual AudioCustomFilter* CreateCustomFilter(MonoBehaviour& behaviour) { return nullptr; }
    virtual void ReleaseCustomFilter(AudioCustomFilter* filter) {}
    virtual void SetCustomFilterBypass(AudioCustomFilter* filter, bool bypass) {}
    // What the mixer processes for the filter (created on demand), and the same without
    // creating it.
    virtual void* GetCustomFilterProcessing(AudioCustomFilter* filter) { return nullptr; }
    virtual void* GetCustomFilterProcessingIfExists(AudioCustomFilter* filter) { return nullptr; }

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
    // A clip playing a web download (type 0: from the URL); null when it cannot play.
    virtual Object* CreateClipFromDownload(WWW* download, bool stream, bool keepCompressed, int32_t type)
    {
        return nullptr;
    }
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
