#pragma once

// The particles of one system as parallel arrays, one per attribute; particle i is
// element i of every array that exists. Optional arrays are created on first need and
// kept. The live record is shared by reference count with the drawing, which may hold
// it after its system is gone.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

// One particle's contact with a collider, in world space; the receiver is the collider's
// rigid body, or the collider itself without one.
struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID = 0;
    int32_t receiverInstanceID = 0;
};

// The events of the update being filled and those of the update before it.
struct ParticleCollisionEventBuffer
{
    dynamic_array<ParticleCollisionEvent> events[2];
    int32_t filling = 0;

    void Add(const ParticleCollisionEvent& event);
    // The events being filled, by receiver (ascending).
    void SortCurrent();
    // The filled events become the previous ones; the array to fill next starts empty.
    void Swap();
    void Clear();
    const dynamic_array<ParticleCollisionEvent>& Current() const { return events[filling]; }
    const dynamic_array<ParticleCollisionEvent>& Previous() const { return events[(filling + 1) % 2]; }
};

class ParticleSystemParticles
{
public:
    ParticleSystemParticles();

    size_t Count() const { return position.size(); }

    void Resize(size_t n);
    void SetCapacity(size_t n);
    void CopyParticle(size_t dst, size_t src);
    void SwapParticles(size_t i, size_t j);
    // Copies every particle of other to [at, at + other.Count()); the caller resized first.
    void AppendFrom(const ParticleSystemParticles& other, size_t at, bool withAxis, bool withAccumulators);
    void SetNumEmitAccumulators(int32_t k);
    void EnableAxisOfRotation();
    void EnableRotationalSpeed();
    void Enable3DRotation();
    void EnableInitialEmitterVelocity();
    void SetUsesCollisionEvents(bool on);
    bool UsesCollisionEvents() const { return usesCollisionEvents != 0; }
    // Removes particle i of a live range of count by copying the last one over it.
    void Kill(size_t i, size_t& count);

    // Shared ownership with the drawing; the caller that releases the last reference
    // owns the destruction.
    void AddRef() { refCount.fetch_add(1, std::memory_order_acq_rel); }
    // True when this was the last reference.
    bool Release() { return refCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> initialEmitterVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotationX;
    dynamic_array<float> rotationY;
    dynamic_array<float> rotation;
    dynamic_array<float> rotationalSpeedX;
    dynamic_array<float> rotationalSpeedY;
    dynamic_array<float> rotationalSpeed;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> agePercent;
    dynamic_array<float> invStartLifetime;
    dynamic_array<float> emitAccumulator[2];
    ParticleCollisionEventBuffer collisionEvents;
    bool usesAxisOfRotation = false;
    bool usesRotationalSpeed = false;
    bool uses3DRotation = false;
    bool usesInitialEmitterVelocity = false;
    int32_t usesCollisionEvents = 0;
    int32_t numEmitAccumulators = 0;
    std::atomic<int32_t> refCount{1};

    // Called by Kill before particle i goes (the death sub-emitters); may be null.
    void (*onKill)(void* context, ParticleSystemParticles& particles, size_t index) = nullptr;
    void* onKillContext = nullptr;

private:
    // Calls f(array) for every array that is present.
    template <class F>
    void ForEachArray(F&& f);
};
