#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Tests/Support/PrivateTempFolder.h"

class Object;
class SerializedFileWriter;
class Shader;

// What a test adds to the data: an assembly the scripting manager loads after the
// engine's (its image must be registered in the child before the data is written and
// in the player before it starts, so that the metadata file matches), and objects of the
// second scene, whose file is then written without type trees, as a player build's.
struct PlayerDataExtras
{
    std::string assembly;
    // The UI framework's assembly in the scripting manager's list too (before the test's).
    bool uiAssembly = false;
    std::function<void(SerializedFileWriter&)> secondScene;
    // The audio settings (slot 3) among the global managers, with their defaults.
    bool audioManager = false;
    // The network manager (slot 13) and the master-server interface (slot 14).
    bool networkManagers = false;
    // Objects of the first scene ("level0"), written like the second; empty without it.
    std::function<void(SerializedFileWriter&)> firstScene;
    // Each global manager (its slot and itself) before it is written.
    std::function<void(int32_t slot, Object& manager)> managers;
    // Shaders kept in the managers' assets (at paths 4, 5, ... in order) and known to the
    // shader name map by the names given, made by the function once the engine's classes
    // exist and before the managers (the graphics settings may name them) and the scenes
    // are written.
    std::function<std::vector<std::pair<Shader*, std::string>>()> mappedShaders;
    // More objects of the engine's built-in resources, by path (the engine's table names
    // them; a path the builder's own resources take ends the writer), made once the engine's
    // classes exist.
    std::function<std::vector<std::pair<int64_t, Object*>>()> builtinResources;
    // The 3D physics settings (slot 9), with their defaults.
    bool physicsManager = false;
};

// One object that references to it in written data name: its file (0 the same one) and
// its path there.
struct DataReference
{
    const Object* object;
    int32_t fileID;
    int64_t pathID;
};

// Adds object at pathID with every reference it holds to one of references written as
// that one's (fileID, pathID); objects made in code are in no file, so their references
// are written as the instance ID followed by zeros and rewritten here along the object's
// type tree. The child ends with status 11 when object refers to one not listed.
void AddObjectWithReferences(SerializedFileWriter& writer, int64_t pathID, Object& object,
                             const std::vector<DataReference>& references);

// The text of the wood shader in the player data below (in the managers' assets, with a
// material, and in the shader name map as "Custom/Wood"): one pass of GLSL ES programs, baked
// as player data carries them.
constexpr const char* kWoodShaderText =
    "Shader \"Custom/Wood\" { Properties { _Burn (\"Burn\", Range (0, 1)) = 0.25 }\n"
    "  SubShader { Tags { \"Queue\" = \"Geometry\" } Pass { Name \"Base\" ZWrite On Cull [_Cull]\n"
    "  Program \"vp\" { SubProgram { \"#version 300 es\n#ifdef VERTEX\n"
    "uniform highp mat4 glstate_matrix_mvp;\nin highp vec4 _glesVertex;\n"
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
    "#endif\n#ifdef FRAGMENT\n"
    "uniform lowp float _Burn;\nout lowp vec4 fragColor;\n"
    "void main() { fragColor = vec4(vec3(0.8, 0.6, 0.4) * (1.0 - _Burn), 1.0); }\n"
    "#endif\n\" } } Program \"fp\" { SubProgram { \"\" } } } } }\n";

// A Data folder as the player-data builder would make it, written in code: the global
// managers (two scenes, OpenGL ES 3.0, player settings with analytics on, the linear colour
// space and automatic rotation among every orientation but portrait), their assets, the engine's
// complete built-in resources (the builder's own), both scenes with their shared assets, the
// managed metadata of this program's images, and an asset bundle at bundlePath. Starts the
// engine's runtime: call it in a child process.
void WritePlayerData(const std::string& data, const std::string& bundlePath, const PlayerDataExtras& extras = {});

// Bytes of a stored object as a player build stores them, in this machine's order: values,
// references to objects of the same file (file 0 and the path ID), texts padded to 4.
class StoredBytes
{
public:
    template <class T>
    StoredBytes& Put(T value)
    {
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + sizeof(T));
        std::memcpy(m_Bytes.data() + at, &value, sizeof(T));
        return *this;
    }
    StoredBytes& Reference(int64_t pathID) { return Put<int32_t>(0).Put<int64_t>(pathID); }
    StoredBytes& Text(const std::string& text)
    {
        Put(static_cast<int32_t>(text.size()));
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        return Align();
    }
    StoredBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Runs function in a child process; answers its exit status (-1 when it did not exit).
template <class Function>
int RunInChild(Function function)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        function();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A new folder of the test's own in the temporary folder ("talvo-<name>-<process>"): its
// "Data" written by WritePlayerData in a child (the asset bundle beside it), and the folder
// made the process's HOME, so that the player keeps nothing of its user's elsewhere. The
// folder goes with the object, whatever the test's outcome.
struct PlayerDataFolder
{
    explicit PlayerDataFolder(const std::string& name)
        : owner(name), root(owner.Path()), data((root / "Data").string())
    {
        written = RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); });
        setenv("HOME", root.c_str(), 1);
    }

    PrivateTempFolder owner;
    std::filesystem::path root;
    std::string data;
    int written = -1; // the writing child's exit status
};
inline PlayerDataFolder MakePlayerDataFolder(const std::string& name)
{
    return PlayerDataFolder(name);
}
