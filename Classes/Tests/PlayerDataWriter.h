#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

class SerializedFileWriter;

// What a test adds to the data: an assembly the scripting manager loads after the
// engine's (its image must be registered in the child before the data is written and
// in the player before it starts, so that the metadata file matches), and objects of the
// second scene, whose file is then written without type trees, as a player build's.
struct PlayerDataExtras
{
    std::string assembly;
    std::function<void(SerializedFileWriter&)> secondScene;
    // The first scene's objects ("level0"; empty without).
    std::function<void(SerializedFileWriter&)> firstScene;
    // The audio settings (slot 3) among the global managers, with their defaults.
    bool audioManager = false;
    // The network manager (slot 13) and the master-server interface (slot 14).
    bool networkManagers = false;
};

// The texts of the shaders in the player data below: the engine's error shader (a built-in
// resource) and a wood shader (in the managers' assets, with a material and in the shader
// name map as "Custom/Wood").
// Shader texts in the shader language; their one pass carries text-form programs.
constexpr const char* kErrorShaderText =
    "Shader \"Hidden/InternalErrorShader\" { SubShader { Pass {\n"
    "  Program \"vp\" { SubProgram { \"vertex\" } } Program \"fp\" { SubProgram { \"fragment\" } } } } }\n";
constexpr const char* kWoodShaderText =
    "Shader \"Custom/Wood\" { Properties { _Burn (\"Burn\", Range (0, 1)) = 0.25 }\n"
    "  SubShader { Tags { \"Queue\" = \"Geometry\" } Pass { Name \"Base\" ZWrite On Cull [_Cull]\n"
    "  Program \"vp\" { SubProgram { \"vertex\" } } Program \"fp\" { SubProgram { \"fragment\" } } } } }\n";

// A Data folder as the player-data builder would make it, written in code: the global
// managers (two scenes, player settings with analytics on, the linear colour space and
// automatic rotation among every orientation but portrait), their assets, both scenes
// with their shared assets, the managed metadata of this program's images, and an asset
// bundle at bundlePath. Starts the engine's runtime: call it in a child process.
void WritePlayerData(const std::string& data, const std::string& bundlePath, const PlayerDataExtras& extras = {});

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
