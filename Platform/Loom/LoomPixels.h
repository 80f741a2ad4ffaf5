#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Loom/LoomFormat.h"

// The kit's pixels: source patterns as float RGBA, channel layouts into RGBA8 levels, and
// the encoders of the block formats.
namespace loom
{
struct PatternInput
{
    uint32_t pattern = kPatternNoise;
    uint32_t frequency = 1;
    uint32_t colourA = 0;
    uint32_t colourB = 0;
    uint32_t seed = 0;
    float time = 0.0f;
    // An image the pattern is multiplied by (RGBA8 rows of rowBytes), or null.
    const uint8_t* tint = nullptr;
    uint32_t tintWidth = 0;
    uint32_t tintHeight = 0;
    uint32_t tintRowBytes = 0;
};

// width x height texels of four floats in [0, 1], row 0 first.
void RenderPattern(const PatternInput& input, uint32_t width, uint32_t height, std::vector<float>& texels);

// One RGBA8 texel of a channel layout from the rendered sources (one per channel).
void ComposeLevel0(const ShuffleDescription& shuffle, const std::vector<const std::vector<float>*>& channelSources,
                   uint32_t width, uint32_t height, uint8_t* rgba);

// Level i+1 of an RGBA8 chain from level i (2 x 2 box; odd sides keep their last texel).
void Downsample(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* destination);

// One level in format from its RGBA8 texels; destination holds GetLevelSize bytes.
void EncodeLevel(uint32_t format, const uint8_t* rgba, uint32_t width, uint32_t height, uint8_t* destination);

uint32_t HashWord(uint32_t value);
uint32_t HashCombine(uint32_t seed, uint32_t value);
} // namespace loom
