#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class Shader;

// Shader names to the shaders of the player data, for code that asks for a shader by name
// and for the shader language resolving fallbacks. Stored: the map from shader to name;
// the map from name to shaders is rebuilt from it after every read.
struct NameToObjectMap
{
    static const char* GetTypeName() { return "NameToObjectMap"; }

    std::map<PPtr<Shader>, EngineString> m_ObjectToName;
    std::multimap<std::string, PPtr<Shader>> m_NameToObject;

    void Rebuild();
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ScriptMapper : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(ScriptMapper, GlobalGameManager, 94, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    // Set by writers whose shader map travels elsewhere: the map is then neither read
    // nor written unless shaders are preloaded.
    static constexpr int32_t kTransferShaderMapElsewhere = 0x02000000;

    ScriptMapper(MemoryLabel label, ObjectCreationMode mode);

    // The live shader of that name; among several, the last one without hide flags 61
    // (the first when all have them). An older name finds its current shader.
    Shader* FindShader(const std::string& name) const;
    // Adds an entry (a shader already present keeps its first name).
    void AddShader(Shader* shader, const std::string& name);
    const NameToObjectMap& GetShaders() const { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    Shader* FindShaderExact(const std::string& name) const;

    bool m_PreloadShaders = false;
    NameToObjectMap m_Shaders;
};

// The manager in slot 4; null when not loaded.
ScriptMapper* GetScriptMapperPtr();
void RegisterScriptMapperClass();

// The current name of an older shader name (exact comparison), or null.
const char* FindCurrentShaderName(const std::string& oldName);

// Used by the shader language for fallbacks and used passes: with searchOnlyList only the
// shaders of list are considered (by declared name, or by the current name of an older
// one); otherwise the name map is asked and a found shader is appended to list once. The
// parser's name text is kept across the look-up.
Shader* FindShaderForDependency(const std::string& name, std::vector<PPtr<Shader>>& list, bool searchOnlyList);
// Parses a shader whose text is waiting, keeping the parser's name text.
void EnsureShaderParsed(Shader* shader);
