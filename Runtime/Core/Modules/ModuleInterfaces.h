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
TALVO_DECLARE_MODULE_INTERFACE(IAnimation)
TALVO_DECLARE_MODULE_INTERFACE(IEnlighten)
TALVO_DECLARE_MODULE_INTERFACE(IIMGUI)
TALVO_DECLARE_MODULE_INTERFACE(IPhysics)
TALVO_DECLARE_MODULE_INTERFACE(IAudio)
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

class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    virtual GameObject* RaycastFirstGameObject(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                               uint32_t layerMask) = 0;
};

namespace TextRendering
{
TALVO_DECLARE_MODULE_INTERFACE(ITextRendering)
}

#undef TALVO_DECLARE_MODULE_INTERFACE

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
