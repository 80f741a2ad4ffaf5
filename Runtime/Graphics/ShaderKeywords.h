#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Shader keywords select shader variants. Every keyword the program meets gets an index
// from 0 to 127 in one process-wide registry; a set of enabled keywords is one bit per
// index.
constexpr int kMaxShaderKeywords = 128;
// The answer for a keyword the full registry refuses: it names no bit, so setting or
// clearing it changes no set.
constexpr int32_t kInvalidShaderKeyword = -1;

// Keywords registered when the registry is made, at these fixed indices.
enum BuiltinShaderKeyword : int32_t
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordShadowsOff = 5,
    kKeywordShadowsDepth = 6,
    kKeywordShadowsScreen = 7,
    kKeywordShadowsCube = 8,
    kKeywordShadowsSoft = 9,
    kKeywordShadowsSplitSpheres = 10,
    kKeywordShadowsNative = 11,
    kKeywordShadowsSingleCascade = 12,
    kKeywordLightmapOff = 13,
    kKeywordLightmapOn = 14,
    kKeywordDirLightmapOff = 15,
    kKeywordDirLightmapCombined = 16,
    kKeywordDirLightmapSeparate = 17,
    kKeywordDynamicLightmapOff = 18,
    kKeywordDynamicLightmapOn = 19,
    kKeywordFogLinear = 20,
    kKeywordFogExp = 21,
    kKeywordFogExp2 = 22,
    kKeywordEmission = 23,
    kKeywordVertexLightOn = 24,
    kKeywordSoftParticlesOn = 25,
    kKeywordHDRLightPrepassOn = 26,
    kKeywordEnableLODFade = 27,
    kKeywordHDROn = 28,
    kKeywordLODFadePercentage = 29,
    kKeywordLODFadeCrossfade = 30,
    kKeywordETC1ExternalAlpha = 31,
    kBuiltinShaderKeywordCount = 32,
};

// 128 bits; keyword i is bit (i mod 64) of word (i / 64).
struct ShaderKeywordSet
{
    uint64_t bits[2] = {0, 0};

    // Indices outside 0-127 (kInvalidShaderKeyword) are ignored.
    void Enable(int32_t keyword)
    {
        if (keyword >= 0 && keyword < kMaxShaderKeywords)
            bits[keyword >> 6] |= uint64_t(1) << (keyword & 63);
    }
    void Disable(int32_t keyword)
    {
        if (keyword >= 0 && keyword < kMaxShaderKeywords)
            bits[keyword >> 6] &= ~(uint64_t(1) << (keyword & 63));
    }
    bool IsEnabled(int32_t keyword) const
    {
        return keyword >= 0 && keyword < kMaxShaderKeywords && (bits[keyword >> 6] & (uint64_t(1) << (keyword & 63))) != 0;
    }
    void Reset() { bits[0] = bits[1] = 0; }
    bool IsEmpty() const { return (bits[0] | bits[1]) == 0; }
    friend bool operator==(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
    {
        return a.bits[0] == b.bits[0] && a.bits[1] == b.bits[1];
    }

    // Space-separated names (only the space separates; empty pieces are skipped); names
    // not yet registered are registered.
    static ShaderKeywordSet FromString(const char* text);
    // The enabled keywords' names sorted by byte order.
    static void GetNames(const ShaderKeywordSet& set, std::vector<std::string>& names);
    // The sorted names joined by single spaces: the canonical stored form.
    static void ToString(const ShaderKeywordSet& set, std::string& text);
    static int Count(const ShaderKeywordSet& set);
};

// The registry's start-up pair (the built-in keywords at their indices) and its state.
void InitShaderKeywords(void* userData = nullptr);
void CleanupShaderKeywords(void* userData = nullptr);
bool IsShaderKeywordRegistryCreated();
int GetShaderKeywordCount();

// The keyword's index, registering it when new. With 128 keywords registered a new one is
// refused: the error naming it and every registered keyword is logged once, and the
// answer is kInvalidShaderKeyword.
int32_t GetShaderKeywordIndex(const char* keyword);
// The text of the keyword at index; "" when none has it. Makes the registry when needed.
const char* GetShaderKeywordName(int32_t index);
