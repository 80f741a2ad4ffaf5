/*
 * Holds the process-wide state of the shader language: the service table, the parser's name text,
 * the global maximum LOD and the tag registry. Tag texts become integer IDs on first lookup, and a
 * mutex guards both directions of that lookup. The other globals are plain values read and written
 * without a lock.
 */
#include "Runtime/Graphics/ShaderLanguage.h"

#include <algorithm>
#include <climits>
#include <map>
#include <deque>
#include <mutex>

namespace
{
ShaderLanguageServices g_Services;
std::string g_ParserNameText;
int32_t g_GlobalMaximumLOD = INT_MAX;
// Keeps a repeated init from undoing a LOD limit set since the first one; the reset clears it so
// that the next init restores INT_MAX.
bool g_ParserGlobalsInitialized = false;

// Tag texts compare ASCII case-insensitively: "Queue" and "QUEUE" are one tag.
struct TagTextLess
{
    // When one text is a prefix of the other, the shorter sorts first, so "Vertex" and "VertexLM"
    // stay distinct tags.
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t count = std::min(a.size(), b.size());
        for (size_t i = 0; i < count; ++i)
        {
            const int x = ToLowerASCII(a[i]);
            const int y = ToLowerASCII(b[i]);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
    static int ToLowerASCII(char c)
    {
        // Through unsigned char, bytes above 127 stay positive and pass unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    }
};

struct TagRegistry
{
    std::mutex mutex;
    // A deque keeps each text where it is, so names handed out stay valid.
    std::deque<std::string> names;
    std::map<std::string, int32_t, TagTextLess> ids;

    // The caller holds the mutex, except while the registry is being built. The ID is the text's
    // position in names, and the first spelling is the one kept: looking up "Queue" gives 7, whose
    // name reads back as "QUEUE".
    int32_t Intern(const std::string& name)
    {
        auto found = ids.find(name);
        if (found != ids.end())
            return found->second;
        const int32_t id = static_cast<int32_t>(names.size());
        names.push_back(name);
        ids.emplace(name, id);
        return id;
    }
};

// Made on first use and kept for the process: tag IDs are stored in materials and passes
// that may outlive any clean-up order. The fixed tags go first so their IDs never move.
TagRegistry& GetTagRegistry()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // the fixed tags are in place before any other text is interned.
    static TagRegistry* s_Registry = []
    {
        TagRegistry* registry = new TagRegistry();
        static const char* const kFixed[kShaderTagFixedCount] = {
            "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM",
            "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT"};
        for (const char* text : kFixed)
            registry->Intern(text);
        return registry;
    }();
    return *s_Registry;
}
} // namespace

void SetShaderLanguageServices(const ShaderLanguageServices& services)
{
    g_Services = services;
}

const ShaderLanguageServices& GetShaderLanguageServices()
{
    return g_Services;
}

const std::string& GetShaderParserNameText()
{
    return g_ParserNameText;
}

void SetShaderParserNameText(const std::string& name)
{
    g_ParserNameText = name;
}

int32_t GetShaderGlobalMaximumLOD()
{
    return g_GlobalMaximumLOD;
}

void SetShaderGlobalMaximumLOD(int32_t lod)
{
    g_GlobalMaximumLOD = lod;
}

void InitShaderParserGlobals()
{
    if (g_ParserGlobalsInitialized)
        return;
    g_GlobalMaximumLOD = INT_MAX;
    g_ParserGlobalsInitialized = true;
}

void ResetShaderParserGlobals()
{
    g_ParserNameText.clear();
    g_ParserGlobalsInitialized = false;
}

int32_t GetShaderTagID(const std::string& name)
{
    TagRegistry& registry = GetTagRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.Intern(name);
}

// The pointer stays usable after the lock is released, since stored texts are neither moved,
// changed nor removed.
const char* GetShaderTagName(int32_t id)
{
    TagRegistry& registry = GetTagRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (id < 0 || static_cast<size_t>(id) >= registry.names.size())
        return "<unknown tag>";
    return registry.names[static_cast<size_t>(id)].c_str();
}
