/*
 * Keeps the attribute arrays of one particle record in step. ForEachArray picks the arrays that
 * the flags and the accumulator count switch on; resizing, copying and swapping go through it, so
 * index i means the same particle in each of them. The Enable methods size a newly used array to
 * Count(), so an attribute can be switched on while particles are alive. AppendFrom names its
 * arrays itself and depends on an earlier Resize. Collision events live apart, in two arrays that
 * trade places at each Swap.
 */
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace
{
// New elements are left for the emitter to fill where the type allows it.
template <class T>
void ResizeLeavingNew(dynamic_array<T>& array, size_t n)
{
    // Uninitialized growth needs both traits: no constructor runs for the new elements, so the
    // type must not depend on one, nor on a destructor.
    if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>)
        array.resize_uninitialized(n);
    else
        array.resize(n);
}

// Overwrites the whole array, not just its new part, so values left from an earlier use cannot
// show through.
template <class T>
void SizeAndFill(dynamic_array<T>& array, size_t n, const T& value)
{
    ResizeLeavingNew(array, n);
    std::fill(array.begin(), array.end(), value);
}

// Grows to exactly n when short (the emitter reserves in steps of its own).
template <class T>
void ResizeExact(dynamic_array<T>& array, size_t n)
{
    if (array.capacity() < n)
        array.reserve(n);
    ResizeLeavingNew(array, n);
}
} // namespace

ParticleSystemParticles::ParticleSystemParticles() = default;

// An array added to the class has to be listed here as well, or Resize, Kill and sorting would
// leave it behind. The X and Y speeds need both flags, as they exist only for particles that spin
// in 3D.
template <class F>
void ParticleSystemParticles::ForEachArray(F&& f)
{
    f(position);
    f(velocity);
    f(animatedVelocity);
    f(rotation);
    f(size);
    f(color);
    f(randomSeed);
    f(agePercent);
    f(invStartLifetime);
    if (usesInitialEmitterVelocity)
        f(initialEmitterVelocity);
    if (usesAxisOfRotation)
        f(axisOfRotation);
    if (uses3DRotation)
    {
        f(rotationX);
        f(rotationY);
    }
    if (usesRotationalSpeed)
    {
        f(rotationalSpeed);
        if (uses3DRotation)
        {
            f(rotationalSpeedX);
            f(rotationalSpeedY);
        }
    }
    for (int32_t k = 0; k < numEmitAccumulators && k < 2; ++k)
        f(emitAccumulator[k]);
}

void ParticleSystemParticles::Resize(size_t n)
{
    ForEachArray([n](auto& array) { ResizeExact(array, n); });
}

// Only reserves: Count() is unchanged and a smaller n does nothing.
void ParticleSystemParticles::SetCapacity(size_t n)
{
    ForEachArray(
        [n](auto& array)
        {
            if (array.capacity() < n)
                array.reserve(n);
        });
}

void ParticleSystemParticles::CopyParticle(size_t dst, size_t src)
{
    ForEachArray([dst, src](auto& array) { array[dst] = array[src]; });
}

void ParticleSystemParticles::SwapParticles(size_t i, size_t j)
{
    ForEachArray([i, j](auto& array) { std::swap(array[i], array[j]); });
}

// The two flags let the caller leave out the axis and the accumulators. With at = 10 and 5
// particles in other, elements 10 to 14 are written.
void ParticleSystemParticles::AppendFrom(const ParticleSystemParticles& other, size_t at, bool withAxis,
                                         bool withAccumulators)
{
    const size_t n = other.Count();
    if (n == 0)
        return;
    const auto copy = [n, at](auto& dst, const auto& src)
    {
        // An array that is missing or too short on either side is skipped, so the two records may
        // have different optional attributes.
        if (src.size() < n || dst.size() < at + n)
            return;
        std::copy(src.begin(), src.begin() + n, dst.begin() + at);
    };
    copy(position, other.position);
    copy(velocity, other.velocity);
    copy(animatedVelocity, other.animatedVelocity);
    copy(rotation, other.rotation);
    if (uses3DRotation)
    {
        copy(rotationX, other.rotationX);
        copy(rotationY, other.rotationY);
    }
    if (usesRotationalSpeed)
    {
        copy(rotationalSpeed, other.rotationalSpeed);
        if (uses3DRotation)
        {
            copy(rotationalSpeedX, other.rotationalSpeedX);
            copy(rotationalSpeedY, other.rotationalSpeedY);
        }
    }
    if (usesInitialEmitterVelocity)
        copy(initialEmitterVelocity, other.initialEmitterVelocity);
    copy(size, other.size);
    copy(color, other.color);
    copy(randomSeed, other.randomSeed);
    copy(agePercent, other.agePercent);
    copy(invStartLifetime, other.invStartLifetime);
    if (withAxis)
        copy(axisOfRotation, other.axisOfRotation);
    if (withAccumulators)
        for (int32_t k = 0; k < numEmitAccumulators && k < 2; ++k)
            copy(emitAccumulator[k], other.emitAccumulator[k]);
}

// Only accumulators that become active are zeroed. Going from 2 to 1 keeps the second array's
// memory but drops it from ForEachArray; going back to 2 sizes and clears it anew.
void ParticleSystemParticles::SetNumEmitAccumulators(int32_t k)
{
    k = std::clamp(k, 0, 2);
    for (int32_t i = numEmitAccumulators; i < k; ++i)
        SizeAndFill(emitAccumulator[i], Count(), 0.0f);
    numEmitAccumulators = k;
}

void ParticleSystemParticles::EnableAxisOfRotation()
{
    if (usesAxisOfRotation)
        return;
    usesAxisOfRotation = true;
    SizeAndFill(axisOfRotation, Count(), Vector3f(0.0f, 1.0f, 0.0f));
}

// The X and Y speeds are made here if 3D rotation is already on; otherwise Enable3DRotation makes
// them later, so either order of calls works.
void ParticleSystemParticles::EnableRotationalSpeed()
{
    if (usesRotationalSpeed)
        return;
    usesRotationalSpeed = true;
    SizeAndFill(rotationalSpeed, Count(), 0.0f);
    if (uses3DRotation)
    {
        SizeAndFill(rotationalSpeedX, Count(), 0.0f);
        SizeAndFill(rotationalSpeedY, Count(), 0.0f);
    }
}

void ParticleSystemParticles::Enable3DRotation()
{
    if (uses3DRotation)
        return;
    uses3DRotation = true;
    SizeAndFill(rotationX, Count(), 0.0f);
    SizeAndFill(rotationY, Count(), 0.0f);
    if (usesRotationalSpeed)
    {
        SizeAndFill(rotationalSpeed, Count(), 0.0f);
        SizeAndFill(rotationalSpeedX, Count(), 0.0f);
        SizeAndFill(rotationalSpeedY, Count(), 0.0f);
    }
}

void ParticleSystemParticles::EnableInitialEmitterVelocity()
{
    if (usesInitialEmitterVelocity)
        return;
    usesInitialEmitterVelocity = true;
    SizeAndFill(initialEmitterVelocity, Count(), Vector3f(0.0f, 0.0f, 0.0f));
}

void ParticleSystemParticles::SetUsesCollisionEvents(bool on)
{
    const bool was = usesCollisionEvents != 0;
    usesCollisionEvents = on ? 1 : 0;
    if (was && !on)
    {
        collisionEvents.Clear();
    }
}

void ParticleCollisionEventBuffer::Add(const ParticleCollisionEvent& event)
{
    dynamic_array<ParticleCollisionEvent>& current = events[filling];
    // Doubling from one, so that a busy update does not regrow at every contact.
    if (current.size() == current.capacity())
        current.reserve(std::max<size_t>(1, current.capacity() * 2));
    current.push_back(event);
}

// Brings the events of one receiver next to each other. The sort is not stable, so their order
// within a receiver is unspecified.
void ParticleCollisionEventBuffer::SortCurrent()
{
    dynamic_array<ParticleCollisionEvent>& current = events[filling];
    std::sort(current.begin(), current.end(), [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
        return a.receiverInstanceID < b.receiverInstanceID;
    });
}

// With filling at 0, it becomes 1 and events[1] is emptied, while events[0] is now what Previous()
// returns.
void ParticleCollisionEventBuffer::Swap()
{
    filling = (filling + 1) % 2;
    events[filling].clear_dealloc();
}

void ParticleCollisionEventBuffer::Clear()
{
    events[0].clear_dealloc();
    events[1].clear_dealloc();
}

// The callback runs first, while element i still holds the dying particle. With count 5 and i = 1,
// particle 4 is copied over 1 and count becomes 4; the arrays keep their size until the caller
// resizes them. A loop must look at i again, since another particle now sits there.
void ParticleSystemParticles::Kill(size_t i, size_t& count)
{
    if (count == 0 || i >= count)
        return;
    if (onKill != nullptr)
        onKill(onKillContext, *this, i);
    CopyParticle(i, count - 1);
    --count;
}
