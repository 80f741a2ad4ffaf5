/*
 * Paints textures pixel by pixel from formulas. Each public function hands a colour formula to
 * DrawTexture, which makes the texture through the build, samples the formula once per pixel and
 * stores the result as RGBA bytes. Wood and smoke also draw on a seeded value noise that keeps no
 * state between calls, so the same arguments give the same picture. A failure in DrawTexture
 * reaches the caller as null.
 */
#include "Tools/DataBuilder/Textures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tools/DataBuilder/PlayerDataBuild.h"

namespace
{
struct Rgba
{
    float r, g, b, a;
};

// Rounds to the nearest byte: 0.5 becomes 128 and 1.0 becomes 255. The clamp has to come first, as
// converting a float outside the byte's range is undefined.
uint8_t ToByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Fills an RGBA texture of size x size with colour(u, v), u and v in [0, 1).
Object* DrawTexture(PlayerDataBuild& build, int32_t size, const char* name,
                    const std::function<Rgba(float, float)>& colour)
{
    Texture2D* texture = build.Make<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    ImageReference image;
    // The order counts: the texture needs its storage before an image of it can be had for
    // writing, and the || skips the second call when the first fails.
    if (!texture->InitTexture(size, size, kTexFormatRGBA32, 0) || !texture->GetWriteImageReference(image, 0, 0))
    {
        build.Fail(std::string("cannot make the texture '") + name + "'");
        return nullptr;
    }
    for (int32_t y = 0; y < size; ++y)
    {
        // The row's start is asked of the image instead of worked out from `size`, so rows may lie
        // further apart than their pixels need.
        uint8_t* row = image.GetRowPtr(y);
        for (int32_t x = 0; x < size; ++x)
        {
            // Samples at pixel centres: a size of 4 gives 0.125, 0.375, 0.625 and 0.875. The
            // picture is thus symmetric about the middle.
            const Rgba c = colour((x + 0.5f) / size, (y + 0.5f) / size);
            row[x * 4 + 0] = ToByte(c.r);
            row[x * 4 + 1] = ToByte(c.g);
            row[x * 4 + 2] = ToByte(c.b);
            row[x * 4 + 3] = ToByte(c.a);
        }
    }
    return texture;
}

// Smooth value noise on a lattice, deterministic for the seed.
float Lattice(int32_t x, int32_t y, uint32_t seed)
{
    // Unsigned arithmetic, so negative lattice points and overflowing products simply wrap round.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // The low 16 bits over 65535 give a value from 0 to 1, both included.
    return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

// Blends the four lattice values around the point. The weights follow 3t² - 2t³, which is flat at
// both ends, so cells join without visible creases. The result stays within 0 to 1.
float Noise(float x, float y, uint32_t seed)
{
    // floor, not a plain cast, keeps the fraction in range below zero: -0.25 lies in cell -1 with
    // a fraction of 0.75.
    const int32_t ix = static_cast<int32_t>(std::floor(x));
    const int32_t iy = static_cast<int32_t>(std::floor(y));
    const float fx = x - ix;
    const float fy = y - iy;
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const float top = Lattice(ix, iy, seed) * (1.0f - sx) + Lattice(ix + 1, iy, seed) * sx;
    const float bottom = Lattice(ix, iy + 1, seed) * (1.0f - sx) + Lattice(ix + 1, iy + 1, seed) * sx;
    return top * (1.0f - sy) + bottom * sy;
}

// Light and dark tones of each kind of wood, from pale birch to walnut.
constexpr Rgba kWoodTones[][2] = {
    {{0.93f, 0.84f, 0.68f, 1}, {0.80f, 0.66f, 0.47f, 1}}, {{0.90f, 0.78f, 0.58f, 1}, {0.74f, 0.58f, 0.38f, 1}},
    {{0.87f, 0.72f, 0.52f, 1}, {0.69f, 0.51f, 0.32f, 1}}, {{0.84f, 0.68f, 0.47f, 1}, {0.64f, 0.46f, 0.28f, 1}},
    {{0.95f, 0.88f, 0.74f, 1}, {0.84f, 0.72f, 0.55f, 1}}, {{0.82f, 0.62f, 0.43f, 1}, {0.60f, 0.40f, 0.24f, 1}},
    {{0.78f, 0.57f, 0.38f, 1}, {0.55f, 0.35f, 0.20f, 1}}, {{0.90f, 0.80f, 0.62f, 1}, {0.76f, 0.62f, 0.42f, 1}},
    {{0.74f, 0.52f, 0.35f, 1}, {0.50f, 0.31f, 0.18f, 1}}, {{0.88f, 0.75f, 0.60f, 1}, {0.70f, 0.55f, 0.40f, 1}},
    {{0.68f, 0.49f, 0.33f, 1}, {0.45f, 0.29f, 0.17f, 1}}, {{0.92f, 0.82f, 0.64f, 1}, {0.78f, 0.64f, 0.44f, 1}},
    {{0.89f, 0.76f, 0.57f, 1}, {0.72f, 0.56f, 0.36f, 1}},
};
constexpr int32_t kWoodKinds = static_cast<int32_t>(sizeof(kWoodTones) / sizeof(kWoodTones[0]));
} // namespace

Object* MakeWoodTexture(PlayerDataBuild& build, int32_t index, int32_t size, const char* name)
{
    // Brings any index into the table, negative ones too: with 13 kinds, 13 gives 0 and -1 gives
    // 12.
    const int32_t kind = ((index % kWoodKinds) + kWoodKinds) % kWoodKinds;
    const Rgba light = kWoodTones[kind][0];
    const Rgba dark = kWoodTones[kind][1];
    const uint32_t seed = static_cast<uint32_t>(kind) + 1;
    // Between 6 and 14 rings, repeating every five kinds.
    const float rings = 6.0f + static_cast<float>(kind % 5) * 2.0f;
    return DrawTexture(build, size, name, [&](float u, float v) {
        // Grain runs along v: rings bent by noise, with fine fibres across them.
        const float bend = Noise(u * 3.0f, v * 1.5f, seed) * 2.5f;
        const float grain = 0.5f + 0.5f * std::sin((u * rings + bend) * 6.2831853f);
        // 64 cells across but only 4 along draw the noise out into thin lines. The other seed
        // keeps it independent of the bend.
        const float fibre = Noise(u * 64.0f, v * 4.0f, seed + 100) * 0.25f;
        const float t = std::clamp(grain * 0.75f + fibre, 0.0f, 1.0f);
        return Rgba{light.r + (dark.r - light.r) * t, light.g + (dark.g - light.g) * t,
                    light.b + (dark.b - light.b) * t, 1.0f};
    });
}

Object* MakeDotTexture(PlayerDataBuild& build, int32_t size, const char* name)
{
    return DrawTexture(build, size, name, [](float u, float v) {
        // 0 in the middle and 1 halfway along a side; corners exceed 1 and are clamped to clear
        // below.
        const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
        const float alpha = std::clamp(1.0f - d, 0.0f, 1.0f);
        return Rgba{1.0f, 1.0f, 1.0f, alpha * alpha * (3.0f - 2.0f * alpha)};
    });
}

Object* MakeSmokeTexture(PlayerDataBuild& build, int32_t size, const char* name)
{
    return DrawTexture(build, size, name, [](float u, float v) {
        const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
        // Lies between 0.5 and 1, so the noise takes away at most half of the alpha.
        const float cloud = Noise(u * 6.0f, v * 6.0f, 77) * 0.5f + 0.5f;
        const float alpha = std::clamp((1.0f - d) * cloud, 0.0f, 1.0f);
        return Rgba{0.55f, 0.55f, 0.55f, alpha};
    });
}

Object* MakeSoftSpotTexture(PlayerDataBuild& build, int32_t size, const char* name)
{
    return DrawTexture(build, size, name, [](float u, float v) {
        const float d = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
        const float falloff = std::clamp(1.0f - d, 0.0f, 1.0f);
        // Squaring falls faster than the dot's curve: halfway out this gives 0.25, the dot 0.5.
        return Rgba{1.0f, 1.0f, 1.0f, falloff * falloff};
    });
}

Object* MakePanelTexture(PlayerDataBuild& build, int32_t size, const char* name, const ColorRGBAf& fill,
                         const ColorRGBAf& edge)
{
    const float pixel = 1.0f / static_cast<float>(size);
    return DrawTexture(build, size, name, [&](float u, float v) {
        // At size 8 the first centre, 0.0625, is below 0.125 and the second, 0.1875, is not, so
        // the edge is exactly one pixel wide.
        const bool border = u < pixel || v < pixel || u > 1.0f - pixel || v > 1.0f - pixel;
        const ColorRGBAf& c = border ? edge : fill;
        return Rgba{c.r, c.g, c.b, c.a};
    });
}
