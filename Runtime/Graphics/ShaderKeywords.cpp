/*
 * Interns keyword texts as small indices and converts between space-separated text and the bit
 * sets built from those indices. Parsing a set passes each piece through the index lookup, which
 * finds or adds it in one shared registry; writing a set goes back through the name table and
 * sorts. Lookups by text or index first make the registry if it does not exist, so they also work
 * before the start-up init has run. Clean-up ends the life of the indices and name pointers handed
 * out.
 */
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// The position here is the keyword's index, so the order must match BuiltinShaderKeyword: "SPOT"
// is 0 and "ETC1_EXTERNAL_ALPHA" is 31. Inserting an entry in only one of the two lists shifts the
// meaning of every later index.
const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_OFF",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_OFF",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF",
    "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE",
    "DYNAMICLIGHTMAP_OFF",
    "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "HDR_LIGHT_PREPASS_ON",
    "ENABLE_LOD_FADE",
    "TALVO_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
    "ETC1_EXTERNAL_ALPHA",
};

// Without this the map would order its keys by address, and equal texts at different addresses
// would count as different keywords.
struct TextLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Keyword texts in byte order, each an owned copy, with the index it was given. Indices
// are handed out in order of first registration and never reused until clean-up.
struct KeywordRegistry
{
    // Keys are the same pointers as in names, so each copy has two references but is freed once.
    std::map<const char*, int32_t, TextLess> indices;
    const char* names[kMaxShaderKeywords] = {};
    bool limitReported = false;
};

KeywordRegistry* gRegistry = nullptr;

// Looks the text up first, so a known keyword keeps resolving even when the registry is full.
int32_t Register(KeywordRegistry& registry, const char* keyword)
{
    const auto found = registry.indices.find(keyword);
    if (found != registry.indices.end())
        return found->second;

    // The size serves as the next free index because entries are never erased singly. After the 32
    // built-ins the first new keyword gets 32, and the last that fits gets 127.
    const int32_t count = static_cast<int32_t>(registry.indices.size());
    if (count < kMaxShaderKeywords)
    {
        // The caller's text may be temporary, as the piece in FromString is, so the registry keeps
        // its own copy, terminator included.
        const size_t length = std::strlen(keyword);
        char* copy = static_cast<char*>(TALVO_MALLOC_ALIGNED(kMemShader, length + 1, 16));
        std::memcpy(copy, keyword, length + 1);
        registry.indices.emplace(copy, count);
        registry.names[count] = copy;
        return count;
    }

    // A full registry refuses the keyword. Answering any real index would make every use
    // of this keyword switch the keyword that owns that index.
    if (!registry.limitReported)
    {
        // Set on the first refusal, so later refused keywords return without building the long
        // message again.
        registry.limitReported = true;
        std::string message = FormatString(
            "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will have to delete "
            "some shaders or make them use less keywords.\nKeywords used in project now:",
            kMaxShaderKeywords, keyword)
                                  .c_str();
        for (const auto& entry : registry.indices)
        {
            message += ' ';
            message += entry.first;
        }
        LogStringOnce(message.c_str(), kLogFlagErrorWithLocation);
    }
    return kInvalidShaderKeyword;
}

// The registry is made by the start-up registry's inits and freed by its clean-ups, at
// the order of the global pass context below.
InitCleanupRegistration gShaderKeywordsRegistration(&InitShaderKeywords, &CleanupShaderKeywords, -1);
} // namespace

// The global pass context lives beside the registry whose keywords it enables, so that
// every program that resolves keywords also has the context made at start-up.
LazyStaticHolder<ShaderPassContext> g_ShaderPassContext(kMemShader, 16, kLazyStaticCreateAtInit, -1, "Graphics",
                                                        "ShaderPassContext");

void InitShaderKeywords(void*)
{
    // Callers run this before each lookup, so a second call must leave the existing indices alone.
    if (gRegistry != nullptr)
        return;
    gRegistry = TALVO_NEW(KeywordRegistry, kMemShader)();
    for (const char* keyword : kBuiltinKeywords)
        Register(*gRegistry, keyword);
}

void CleanupShaderKeywords(void*)
{
    if (gRegistry == nullptr)
        return;
    // The copies go before the registry that points to them. Destroying the map afterwards
    // compares no keys, so the freed texts are not read.
    for (const auto& entry : gRegistry->indices)
        TALVO_FREE(kMemShader, const_cast<char*>(entry.first));
    TALVO_DELETE(gRegistry, kMemShader);
    // Null lets a later lookup build a fresh registry, where the built-ins regain their indices
    // but other keywords are numbered anew.
    gRegistry = nullptr;
}

bool IsShaderKeywordRegistryCreated()
{
    return gRegistry != nullptr;
}

int GetShaderKeywordCount()
{
    return gRegistry != nullptr ? static_cast<int>(gRegistry->indices.size()) : 0;
}

int32_t GetShaderKeywordIndex(const char* keyword)
{
    if (keyword == nullptr)
        return kInvalidShaderKeyword;
    InitShaderKeywords();
    return Register(*gRegistry, keyword);
}

const char* GetShaderKeywordName(int32_t index)
{
    InitShaderKeywords();
    if (index < 0 || index >= kMaxShaderKeywords || gRegistry->names[index] == nullptr)
        return "";
    return gRegistry->names[index];
}

// Order and repeats in the text do not matter: "FOG_EXP  SPOT" sets bits 21 and 0, giving bits[0]
// = 0x200001, and ToString turns that back into "FOG_EXP SPOT".
ShaderKeywordSet ShaderKeywordSet::FromString(const char* text)
{
    ShaderKeywordSet set;
    if (text == nullptr)
        return set;
    std::string piece;
    const char* cursor = text;
    while (*cursor != '\0')
    {
        const char* space = std::strchr(cursor, ' ');
        const char* end = space != nullptr ? space : cursor + std::strlen(cursor);
        if (end != cursor)
        {
            piece.assign(cursor, end);
            set.Enable(GetShaderKeywordIndex(piece.c_str()));
        }
        // Steps past the space, or onto the terminator after the last piece, which ends the loop.
        cursor = space != nullptr ? space + 1 : end;
    }
    return set;
}

void ShaderKeywordSet::GetNames(const ShaderKeywordSet& set, std::vector<std::string>& names)
{
    names.clear();
    names.reserve(static_cast<size_t>(Count(set)));
    for (int32_t i = 0; i < kMaxShaderKeywords; ++i)
    {
        // Indices follow registration order, which can differ between runs, hence the sort below.
        if (set.IsEnabled(i))
            names.emplace_back(GetShaderKeywordName(i));
    }
    // std::string compares as unsigned bytes, as strcmp does.
    std::sort(names.begin(), names.end());
}

void ShaderKeywordSet::ToString(const ShaderKeywordSet& set, std::string& text)
{
    std::vector<std::string> names;
    GetNames(set, names);
    // Counts one separator per name, one more than is needed, so the joins fit the reserved space.
    size_t total = 0;
    for (const std::string& name : names)
        total += name.size() + 1;
    text.clear();
    text.reserve(total);
    for (const std::string& name : names)
    {
        if (!text.empty())
            text += ' ';
        text += name;
    }
}

int ShaderKeywordSet::Count(const ShaderKeywordSet& set)
{
    return std::popcount(set.bits[0]) + std::popcount(set.bits[1]);
}
