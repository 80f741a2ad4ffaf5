#pragma once

// Random numbers of the particle modules. A module that needs numbers per particle seeds
// a fresh generator with the particle's seed plus a stream identifier of its own, so the
// numbers are independent between modules and stable over a particle's life.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/XorshiftRandom.h"

namespace particles
{
// The float nearest 1/8388607: a draw of 0x7FFFFF maps to exactly 1.
inline float DrawScale()
{
    const uint32_t bits = 0x34000001u;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

inline float FloatOfDraw(uint32_t w)
{
    return static_cast<float>(w & 0x7FFFFFu) * DrawScale();
}

// The generator's next draw as a float in [0, 1].
inline float Draw(XorshiftRandom& random)
{
    return FloatOfDraw(random.Get());
}

inline uint8_t ByteOfDraw(uint32_t w)
{
    return static_cast<uint8_t>((w >> 15) & 0xFFu);
}

inline XorshiftRandom StreamGenerator(uint32_t seed, uint32_t stream)
{
    XorshiftRandom random;
    random.SetSeed(seed + stream);
    return random;
}

// Draw 1 of a particle's stream as a float in [0, 1].
inline float StreamFloat(uint32_t seed, uint32_t stream)
{
    XorshiftRandom random = StreamGenerator(seed, stream);
    return FloatOfDraw(random.Get());
}

inline uint8_t StreamByte(uint32_t seed, uint32_t stream)
{
    XorshiftRandom random = StreamGenerator(seed, stream);
    return ByteOfDraw(random.Get());
}

// A process-wide counter from 4919; the first call answers 4920. Main thread.
uint32_t NextRandomSeed();

// Seeds a module-owned generator from the main settings' seed, or the counter when it is 0.
inline void ResetModuleSeed(XorshiftRandom& random, uint32_t settingsSeed)
{
    random.SetSeed(settingsSeed != 0 ? settingsSeed : NextRandomSeed());
}

// scale = 1 / (max - min), offset = -min x scale.
inline void RangeToScaleOffset(float min, float max, float& scale, float& offset)
{
    scale = 1.0f / (max - min);
    offset = -min * scale;
}

// Stream identifiers.
constexpr uint32_t kStartSpeedStream = 2527743459u;
constexpr uint32_t kRotationSignStream = 4281053604u;
constexpr uint32_t kColorStream = 1494990940u;
constexpr uint32_t kColorBySpeedStream = 1089181156u;
constexpr uint32_t kSizeStream = 2368504881u;
constexpr uint32_t kSizeBySpeedStream = 4085612399u;
constexpr uint32_t kVelocityStream = 3774601268u;
constexpr uint32_t kForceStream = 306581307u;
constexpr uint32_t kClampVelocityStream = 322376503u;
constexpr uint32_t kInheritVelocityStream = 3401255u;
constexpr uint32_t kUVFrameStream = 326370691u;
constexpr uint32_t kUVRowStream = 2941263940u;
constexpr uint32_t kRotationStream = 1793934638u;
constexpr uint32_t kRotationBySpeedStream = 3737431713u;
} // namespace particles
